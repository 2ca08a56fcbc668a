#include "operations.h"
#include "recordingwindow.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace tavrin;
using namespace testfiles;

// The rejoin script as the Windows command interpreter runs it: Tavrin splits a file, the set
// keeps nothing but its parts and the script, and cmd.exe must rebuild the file byte for byte,
// from whatever folder it is started, and must change nothing when it cannot.
// Under Wine this is Wine's cmd.exe, which reads batch files in the OEM code page; the names here
// are ASCII, so the code page does not matter.
class tst_rejoincmd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rebuildsTheFile_data();
    void rebuildsTheFile();
    void changesNothingWhenItCannotRebuild_data();
    void changesNothingWhenItCannotRebuild();

private:
    QString path(const QString &name) const { return m_dir->path(name); }
    // Splits `original`, chosen in in/, into set/`target` by parts of `partSize` bytes.
    void split(const QByteArray &original, const QString &target, const QString &partSize);
    struct Run
    {
        int exitCode = -1;
        QByteArray said;
    };
    // Runs set/Tavrin.bat with cmd.exe, started in the folder `from` as a double-click or a
    // shortcut would.
    Run runScript(const QString &from);

    std::optional<ScratchFolder> m_dir;
};

void tst_rejoincmd::init()
{
    m_dir.emplace(QStringList{"in", "set"});
    QVERIFY(m_dir->isValid());
}

void tst_rejoincmd::cleanup()
{
    m_dir.reset();
}

void tst_rejoincmd::split(const QByteArray &original, const QString &target,
                          const QString &partSize)
{
    const QString source = write(path("in/source.bin"), original);
    // The source was chosen with its Open button, the destination typed: the current folder is
    // the source's, and the script must still land beside the parts.
    QDir::setCurrent(path("in"));
    RecordingWindow window;
    window.setUp(source, QDir::toNativeSeparators(path("set/" + target)), Control::Optbytes,
                 partSize);
    FileSetOperations operations(window);
    QCOMPARE(operations.split(), Outcome::Completed);
    QCOMPARE(window.messageTexts(), QStringList{"File Split Complete"});
    QVERIFY(QFile::exists(path("set/Tavrin.bat")));
    QVERIFY(!QFile::exists(path("in/Tavrin.bat")));
    QDir::setCurrent(m_dir->path());
    // The script needs nothing but the parts.
    QVERIFY(QFile::remove(path("set/" + QFileInfo(operations.listPath).fileName())));
}

tst_rejoincmd::Run tst_rejoincmd::runScript(const QString &from)
{
    QProcess cmd;
    cmd.setWorkingDirectory(path(from));
    cmd.setProcessChannelMode(QProcess::MergedChannels);
    cmd.start(QStringLiteral("cmd.exe"),
              {QStringLiteral("/c"), QDir::toNativeSeparators(path("set/Tavrin.bat"))});
    cmd.closeWriteChannel();
    if (!cmd.waitForFinished(600000) || cmd.exitStatus() != QProcess::NormalExit)
        return {-1, cmd.errorString().toUtf8()};
    return {cmd.exitCode(), cmd.readAll()};
}

void tst_rejoincmd::rebuildsTheFile_data()
{
    QTest::addColumn<QString>("target"); // the destination's file name
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("partSize"); // bytes
    QTest::addColumn<qint64>(
        "existing");                   // length of a file already named like the target; -1: none
    QTest::addColumn<QString>("from"); // the folder cmd.exe starts in

    QTest::newRow("three parts") << "movie.avi" << qint64(1000) << "400" << qint64(-1) << "set";
    QTest::newRow("two parts") << "whole.bin" << qint64(10) << "9" << qint64(-1) << "set";
    QTest::newRow("spaces and a comma")
        << "my movie, 2.avi" << qint64(1000) << "300" << qint64(-1) << "set";
    QTest::newRow("percent signs")
        << "100% %PATH% %1.avi" << qint64(1000) << "300" << qint64(-1) << "set";
    QTest::newRow("ampersand and caret")
        << "Tom & Jerry ^2^.avi" << qint64(1000) << "300" << qint64(-1) << "set";
    QTest::newRow("exclamation marks")
        << "Hey!you!.avi" << qint64(1000) << "300" << qint64(-1) << "set";
    QTest::newRow("parentheses") << "film (1999) [cut].avi" << qint64(1000) << "300" << qint64(-1)
                                 << "set";
    QTest::newRow("all of them") << "a %b% & c^ !d! (e);f=g.bin" << qint64(1000) << "300"
                                 << qint64(-1) << "set";
    QTest::newRow("no extension") << "movie" << qint64(1000) << "300" << qint64(-1) << "set";
    // Numbers pass .999, and the checks and the copy /B line go on in further lines.
    QTest::newRow("1,200 parts") << "many parts.bin" << qint64(1200 * 3) << "3" << qint64(-1)
                                 << "set";
    QTest::newRow("existing longer target")
        << "movie.avi" << qint64(1000) << "300" << qint64(5000) << "set";
    QTest::newRow("existing shorter target")
        << "movie.avi" << qint64(1000) << "300" << qint64(10) << "set";
    // Started from another folder, which holds a file of the target's name: the original the
    // set was cut from.
    QTest::newRow("from the original's folder")
        << "source.bin" << qint64(1000) << "300" << qint64(-1) << "in";
    QTest::newRow("from the original's folder, target there too")
        << "source.bin" << qint64(1000) << "300" << qint64(10) << "in";
}

void tst_rejoincmd::rebuildsTheFile()
{
    QFETCH(QString, target);
    QFETCH(qint64, length);
    QFETCH(QString, partSize);
    QFETCH(qint64, existing);
    QFETCH(QString, from);

    const QByteArray original = pattern(length, 3);
    split(original, target, partSize);
    if (QTest::currentTestFailed())
        return;
    if (existing >= 0)
        write(path("set/" + target), pattern(existing, 7));
    const FolderSnapshot elsewhere({path("in")});

    const Run run = runScript(from);
    QVERIFY2(run.exitCode == 0, run.said.right(2000).constData());
    QVERIFY2(read(path("set/" + target)) == original, run.said.right(2000).constData());
    // The first part is still there, untouched, and nothing is left of the work.
    const QStringList first = QDir(path("set")).entryList({QStringLiteral("*.000")});
    QCOMPARE(first.size(), 1);
    QCOMPARE(read(path("set/" + first[0])), original.left(partSize.toLongLong()));
    QVERIFY(!QFile::exists(path("set/Tavrin.tmp")));
    QVERIFY2(elsewhere.changed().isEmpty(), qPrintable(elsewhere.changed()));
}

void tst_rejoincmd::changesNothingWhenItCannotRebuild_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("said"); // what the script must say

    QTest::newRow("a missing part") << "missing"
                                    << "set"
                                    << "Missing part: \"movie.003\"";
    QTest::newRow("a missing part, from another folder") << "missing"
                                                         << "in"
                                                         << "Missing part: \"movie.003\"";
    QTest::newRow("the first part missing") << "first missing"
                                            << "set"
                                            << "Missing part: \"movie.000\"";
    // Another program holds the part open and lets nobody read it: the copy fails part-way.
    QTest::newRow("an unreadable part") << "unreadable"
                                        << "set"
                                        << "Joining failed: nothing was changed.";
}

void tst_rejoincmd::changesNothingWhenItCannotRebuild()
{
    QFETCH(QString, fault);
    QFETCH(QString, from);
    QFETCH(QString, said);

    const QByteArray original = pattern(1000, 3);
    split(original, QStringLiteral("movie.avi"), QStringLiteral("200"));
    if (QTest::currentTestFailed())
        return;
    // An older file of the target's name, which must survive.
    write(path("set/movie.avi"), pattern(700, 7));
    if (fault == "missing")
        QVERIFY(QFile::remove(path("set/movie.003")));
    if (fault == "first missing")
        QVERIFY(QFile::remove(path("set/movie.000")));
    const FolderSnapshot before({path("set"), path("in")});
    std::optional<HeldFile> held;
    if (fault == "unreadable") {
        held.emplace(path("set/movie.003"), 0);
        QVERIFY(held->isHeld());
    }

    const Run run = runScript(from);
    QVERIFY2(run.said.contains(said.toLatin1()), run.said.constData());
    QVERIFY2(run.exitCode == 1, run.said.constData());
    held.reset();
    QVERIFY2(before.changed().isEmpty(), qPrintable(before.changed()));
}

QTEST_GUILESS_MAIN(tst_rejoincmd)
#include "tst_rejoincmd.moc"
