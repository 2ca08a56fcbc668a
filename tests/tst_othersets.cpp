// Joining the sets other tools make: numbered volumes (7-Zip, Total Commander, Double Commander)
// with the checksum files that come with them. The fixtures come from the real tools where this
// machine has them (7zz, cksfv, sha256sum); Total Commander's .crc is written by hand, as it
// writes it.

#include "operations.h"
#include "recordingwindow.h"
#include "testfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrin;
using namespace testfiles;

class tst_othersets : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void joinsAndChecks_data();
    void joinsAndChecks();
    void refusedBeforeWriting_data();
    void refusedBeforeWriting();
    void ownSetTakesPrecedence();
    void sevenZipVolumes();
    void thousandsOfVolumes();

private:
    QString path(const QString &name) const { return m_dir->path(name); }
    // Cuts `bytes` into volumes NAME.001 … of `volumeLength` bytes in folder "set"; the names.
    QStringList makeVolumes(const QByteArray &bytes, qsizetype volumeLength,
                            const QString &name = QStringLiteral("film.mkv"), int first = 1);
    // Runs a tool in folder "set"; its standard output, or a null array when it is not there.
    QByteArray run(const QString &program, const QStringList &arguments);

    std::optional<ScratchFolder> m_dir;
};

void tst_othersets::init()
{
    m_dir.emplace(QStringList{"set"});
    QVERIFY(m_dir->isValid());
}

void tst_othersets::cleanup()
{
    m_dir.reset();
}

QStringList tst_othersets::makeVolumes(const QByteArray &bytes, qsizetype volumeLength,
                                       const QString &name, int first)
{
    QStringList names;
    for (qsizetype at = 0, k = first; at < bytes.size(); at += volumeLength, ++k) {
        names << QStringLiteral("%1.%2").arg(name).arg(k, 3, 10, QLatin1Char('0'));
        write(path("set/" + names.last()), bytes.mid(at, volumeLength));
    }
    return names;
}

QByteArray tst_othersets::run(const QString &program, const QStringList &arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return {};
    QProcess tool;
    tool.setWorkingDirectory(path("set"));
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(program), tool.readAllStandardError().constData());
    return tool.readAllStandardOutput();
}

void tst_othersets::joinsAndChecks_data()
{
    QTest::addColumn<QString>("checksums"); // sfv, sha256, crc, crc wrong size, none
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("damaged");     // the volume to change, or 0
    QTest::addColumn<QString>("message"); // what the completion or the failure says

    QTest::newRow("no checksum file") << "none"
                                      << "film.mkv.001" << 0
                                      << "Joined the 4 volumes film.mkv.001 to film.mkv.004. No "
                                         "checksum file came with the set";
    QTest::newRow("from a later volume") << "none"
                                         << "film.mkv.003" << 0 << "Joined the 4";
    QTest::newRow("sfv from cksfv")
        << "sfv"
        << "film.mkv.001" << 0 << "every part's CRC-32 matches film.mkv.sfv";
    QTest::newRow("sfv, damaged")
        << "sfv"
        << "film.mkv.002" << 2
        << "Join failed: film.mkv.002 is damaged: its CRC-32 checksum does not match "
           "film.mkv.sfv. The target file was left as it was.";
    QTest::newRow("from the sfv file") << "sfv"
                                       << "film.mkv.sfv" << 0 << "Joined the 4";
    QTest::newRow("sha256 from sha256sum")
        << "sha256"
        << "film.mkv.001" << 0 << "every part's SHA-256 matches film.mkv.sha256";
    QTest::newRow("sha256, damaged")
        << "sha256"
        << "film.mkv.001" << 4
        << "film.mkv.004 is damaged: its SHA-256 checksum does not match film.mkv.sha256.";
    QTest::newRow("Total Commander's crc")
        << "crc"
        << "film.mkv.crc" << 0 << "the joined file's size and CRC-32 match film.mkv.crc";
    QTest::newRow("crc, damaged") << "crc"
                                  << "film.mkv.001" << 3
                                  << "The joined file is damaged: its CRC-32 checksum";
    QTest::newRow("crc, a last volume missing")
        << "crc longer"
        << "film.mkv.001" << 0
        << "is damaged or incomplete: it is 1000 bytes long, and film.mkv.crc gives 1250 bytes";
    QTest::newRow("all three") << "sfv sha256 crc"
                               << "film.mkv.001" << 0
                               << "Checked: every part's SHA-256 matches film.mkv.sha256; "
                                  "every part's CRC-32 matches film.mkv.sfv; the joined file's "
                                  "size and CRC-32 match film.mkv.crc.";
}

void tst_othersets::joinsAndChecks()
{
    QFETCH(QString, checksums);
    QFETCH(QString, source);
    QFETCH(int, damaged);
    QFETCH(QString, message);

    const QByteArray film = pattern(1000, 7);
    const QStringList volumes = makeVolumes(film, 250);
    QList<QByteArray> contents;
    for (qsizetype at = 0; at < film.size(); at += 250)
        contents << film.mid(at, 250);
    // The real tools where they are installed, their output written here where they are not.
    if (checksums.contains("sfv")) {
        const QByteArray sfv = run("cksfv", QStringList{"-b"} + volumes);
        write(path("set/film.mkv.sfv"), sfv.isNull() ? sfvFixture(volumes, contents) : sfv);
    }
    if (checksums.contains("sha256")) {
        const QByteArray sums = run("sha256sum", QStringList{"-b"} + volumes);
        write(path("set/film.mkv.sha256"),
              sums.isNull() ? sha256sumFixture(volumes, contents) : sums);
    }
    if (checksums.contains("crc"))
        write(path("set/film.mkv.crc"),
              totalCommanderCrc("film.mkv",
                                checksums.contains("longer") ? film + pattern(250) : film));
    if (damaged) {
        QFile volume(path("set/" + volumes[damaged - 1]));
        QVERIFY(volume.open(QIODevice::ReadWrite));
        volume.seek(100);
        volume.write("!");
    }
    write(path("joined.mkv"), "an existing target");

    RecordingWindow window;
    window.setUp(path("set/" + source), path("joined.mkv"), Control::optmb);
    FileSetOperations operations(window);
    const Outcome outcome = operations.join();
    QCOMPARE(window.messages.size(), 1);
    const QString shown = window.messages[0].text;
    QVERIFY2(shown.contains(message), qPrintable(shown));
    if (!damaged && !checksums.contains("longer")) {
        QCOMPARE(outcome, Outcome::Completed);
        QVERIFY(shown.startsWith("File Join Complete\n"));
        QCOMPARE(read(path("joined.mkv")), film);
        QCOMPARE(window.texts[Control::txtSrc], path("set/" + source.section(u'.', 0, -2)));
    } else {
        QCOMPARE(outcome, Outcome::Failed);
        QCOMPARE(window.messages[0].icon, MessageIcon::Critical);
        QCOMPARE(read(path("joined.mkv")), QByteArray("an existing target"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"joined.mkv"});
    }
}

void tst_othersets::refusedBeforeWriting_data()
{
    QTest::addColumn<QString>("file");     // written into "set" before the join
    QTest::addColumn<QByteArray>("bytes"); // its content
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message");

    const QByteArray sfvStart = "; made by hand\r\nb.001 ";
    QTest::newRow("a missing middle volume") << "-b.002" << QByteArray() << "b.001"
                                             << "joined.bin"
                                             << "have a gap: \"<set>b.002\" is missing";
    QTest::newRow("sfv with a short CRC")
        << "b.sfv" << QByteArray("b.001 1234567\r\n") << "b.001"
        << "joined.bin"
        << "Cannot use the checksum file \"<set>b.sfv\": line 1 does not end with 8 hexadecimal "
           "digits.";
    QTest::newRow("sfv without a volume") << "b.sfv" << QByteArray("b.001 00000000\n") << "b.001"
                                          << "joined.bin"
                                          << "has no line for b.002, which the set names";
    QTest::newRow("sfv naming a last volume that is missing")
        << "b.sfv" << QByteArray("b.001 00000000\nb.002 00000000\nb.003 00000000\nb.004 00000000\n")
        << "b.001"
        << "joined.bin"
        << "names b.004 on line 4, but the set does not name that file";
    QTest::newRow("sfv naming a volume twice")
        << "b.sfv" << QByteArray("b.001 00000000\nb.001 00000000\n") << "b.001"
        << "joined.bin"
        << "line 2 names b.001 again, as line 1 did";
    QTest::newRow("sfv naming another file")
        << "b.sfv" << QByteArray("b.001 00000000\nb.002 00000000\nb.003 00000000\nb.nfo 00000000\n")
        << "b.001"
        << "joined.bin"
        << "names b.nfo on line 4, but the set does not name that file";
    QTest::newRow("crc without its CRC-32")
        << "b.crc" << QByteArray("filename=b\r\nsize=30\r\n") << "b.001"
        << "joined.bin"
        << "\": it gives no crc32= line.";
    QTest::newRow("crc with a size that is no number")
        << "b.crc" << QByteArray("filename=b\r\nsize=3O\r\ncrc32=00000000\r\n") << "b.crc"
        << "joined.bin"
        << "line 2 gives a size that is not a number of bytes";
    QTest::newRow("crc that is not text")
        << "b.crc" << QByteArray("size=30\0crc32=0", 16) << "b.001"
        << "joined.bin"
        << "not text";
    QTest::newRow("sha256 with a bad line")
        << "b.sha256" << QByteArray("not a checksum line\n") << "b.001"
        << "joined.bin"
        << "line 1 does not start with 64 hexadecimal digits";
    QTest::newRow("target is a volume") << "" << QByteArray() << "b.001"
                                        << "set/b.002"
                                        << "The target file is one of the parts";
    QTest::newRow("target is the checksum file")
        << "b.sfv" << QByteArray("b.001 00000000\n") << "b.001"
        << "set/b.sfv"
        << "The target file is the checksum file";
}

void tst_othersets::refusedBeforeWriting()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, message);
    message.replace("<set>", QDir::toNativeSeparators(path("set/")));

    makeVolumes(pattern(30), 10, QStringLiteral("b"));
    if (file.startsWith(u'-'))
        QVERIFY(QFile::remove(path("set/" + file.mid(1))));
    else if (!file.isEmpty())
        write(path("set/" + file), bytes);
    const FolderSnapshot before({m_dir->path(), path("set")});

    RecordingWindow window;
    window.setUp(path("set/" + source), path(target), Control::optmb);
    FileSetOperations operations(window);
    QCOMPARE(operations.join(), Outcome::Refused);
    QCOMPARE(window.messages.size(), 1);
    QVERIFY2(window.messages[0].text.contains(message), qPrintable(window.messages[0].text));
    QCOMPARE(window.lockChanges(), QStringList());
    QVERIFY2(before.changed().isEmpty(), qPrintable(before.changed()));
}

void tst_othersets::ownSetTakesPrecedence()
{
    // Tavrin's own set movie.000 … movie.002 with its list, and a fourth numbered file beside it
    // that the list does not name, with an SFV file that would fail.
    const QStringList parts = makeVolumes(pattern(30), 10, QStringLiteral("movie"), 0);
    write(path("set/movie.$$$"), "movie.000\r\nmovie.001\r\nmovie.002\r\n");
    write(path("set/movie.003"), "not part of the set");
    write(path("set/movie.sfv"), "movie.000 00000000\n");

    RecordingWindow window;
    window.setUp(path("set/movie.001"), path("joined.bin"), Control::optmb);
    FileSetOperations operations(window);
    QCOMPARE(operations.join(), Outcome::Completed);
    QCOMPARE(window.messageTexts(), QStringList{uncertifiedJoin()});
    QCOMPARE(read(path("joined.bin")), pattern(30));
}

void tst_othersets::sevenZipVolumes()
{
    // 7-Zip's volumes of a stored archive are its bytes cut in order: joined, they are the
    // archive, which 7-Zip then reads whole.
    const QByteArray film = pattern(300000, 3);
    write(path("set/film.mkv"), film);
    if (run("7zz", {"a", "-mx0", "-v64k", "film.7z", "film.mkv"}).isNull())
        QSKIP("7zz is not installed");
    QFile::remove(path("set/film.mkv"));
    QVERIFY(QFile::exists(path("set/film.7z.005")));
    QByteArray volumes;
    for (const QString &name : QDir(path("set")).entryList({"film.7z.*"}, QDir::Files))
        volumes += read(path("set/" + name));

    RecordingWindow window;
    window.setUp(path("set/film.7z.003"), path("film.7z"), Control::optmb);
    QCOMPARE(FileSetOperations(window).join(), Outcome::Completed);
    QCOMPARE(read(path("film.7z")), volumes);
    QProcess extract;
    extract.setWorkingDirectory(m_dir->path());
    extract.start("7zz", {"x", "-y", "-oout", "film.7z"});
    QVERIFY(extract.waitForFinished(60000));
    QCOMPARE(extract.exitCode(), 0);
    QCOMPARE(read(path("out/film.mkv")), film);
}

void tst_othersets::thousandsOfVolumes()
{
    // .001 to .5000: past .999 the numbers are written in full. Under Wine each file costs
    // many times what it costs on Linux, and a few volumes past .999 show as much as thousands.
#ifdef Q_OS_WIN
    const int count = 1002;
#else
    const int count = 5000;
#endif
    QByteArray film;
    for (int k = 1; k <= count; ++k) {
        const QByteArray volume = QByteArray::number(k) + '\n';
        write(path(QStringLiteral("set/big.%1").arg(k, 3, 10, QLatin1Char('0'))), volume);
        film += volume;
    }
    RecordingWindow window;
    window.setUp(path(QStringLiteral("set/big.%1").arg(count - 1)), path("big"), Control::optmb);
    QCOMPARE(FileSetOperations(window).join(), Outcome::Completed);
    QCOMPARE(read(path("big")), film);
    QVERIFY(window.messages[0].text.contains(
        QStringLiteral("Joined the %1 volumes big.001 to big.%1.").arg(count)));
}

QTEST_GUILESS_MAIN(tst_othersets)
#include "tst_othersets.moc"
