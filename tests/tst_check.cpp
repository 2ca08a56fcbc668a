// The check of a set against its checksum files: which parts are whole, damaged or missing, as
// data, for Tavrin's own sets and other tools' numbered volumes; and that it writes nothing.

#include "operations.h"
#include "recordingwindow.h"
#include "testfiles.h"

#include <QDir>
#include <QTest>

#include <optional>

using namespace tavrin;
using namespace testfiles;

class tst_check : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reports_data();
    void reports();
    void refusals_data();
    void refusals();

private:
    QString path(const QString &name) const { return m_dir->path(name); }
    std::optional<ScratchFolder> m_dir;
};

namespace {

using State = CheckReport::Part::State;

// A part's result in a few words, to compare with a table.
QString described(const CheckReport::Part &part)
{
    switch (part.state) {
    case State::Whole:
        return QStringLiteral("whole");
    case State::Damaged:
        return QStringLiteral("damaged %1 %2")
            .arg(QFileInfo(part.checksumFile).fileName(),
                 part.kind == SetChecksums::Kind::Sha256 ? "SHA-256" : "CRC-32");
    case State::Missing:
        return QStringLiteral("missing");
    case State::Unreadable:
        return QStringLiteral("unreadable");
    case State::Unchecked:
        return QStringLiteral("unchecked");
    }
    return {};
}

QString described(const std::optional<CheckReport::WholeFile> &whole)
{
    if (!whole)
        return QStringLiteral("none");
    switch (whole->state) {
    case CheckReport::WholeFile::State::Whole:
        return QStringLiteral("whole");
    case CheckReport::WholeFile::State::Damaged:
        return QStringLiteral("damaged");
    case CheckReport::WholeFile::State::Unchecked:
        return QStringLiteral("unchecked");
    }
    return {};
}

void damage(const QString &file)
{
    QFile part(file);
    QVERIFY(part.open(QIODevice::ReadWrite));
    part.seek(part.size() / 2);
    part.write("!");
}

} // namespace

void tst_check::init()
{
    m_dir.emplace(QStringList{"set"});
    QVERIFY(m_dir->isValid());
}

void tst_check::cleanup()
{
    m_dir.reset();
}

void tst_check::reports_data()
{
    QTest::addColumn<QString>("fixture");       // own: movie.000 … .003 with movie.$$$; volumes:
                                                // film.mkv.001 … .004
    QTest::addColumn<QStringList>("checksums"); // the checksum files written: sha256, sfv, crc
    QTest::addColumn<QStringList>("changes");   // "~2": part 2 damaged, "-2": removed, "sfv~2":
                                                // only the SFV line of part 2 wrong (from 1),
                                                // "-list": the part list removed
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<QString>("wholeFile");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("message"); // a piece of the summary

    const QStringList sha256{"sha256"};
    const QStringList four(4, "whole");
    QTest::newRow("own set, intact")
        << "own" << sha256 << QStringList() << "movie.$$$" << four << "none" << true
        << "Check Complete: all 4 parts of the set are whole.\nChecked: every part's SHA-256 "
           "matches movie.sha256.";
    QTest::newRow("own set from a part, one damaged")
        << "own" << sha256 << QStringList{"~3"} << "movie.001"
        << QStringList{"whole", "whole", "damaged movie.sha256 SHA-256", "whole"} << "none" << false
        << "The set is not whole: 1 of its 4 parts is damaged.\nChecked against "
           "movie.sha256.";
    QTest::newRow("own set, one missing") << "own" << sha256 << QStringList{"-2"} << "movie.$$$"
                                          << QStringList{"whole", "missing", "whole", "whole"}
                                          << "none" << false << "1 of its 4 parts is missing.";
    QTest::newRow("own set, several damaged and missing")
        << "own" << sha256 << QStringList{"~1", "-2", "-3", "~4"} << "movie.$$$"
        << QStringList{"damaged movie.sha256 SHA-256", "missing", "missing",
                       "damaged movie.sha256 SHA-256"}
        << "none" << false << "2 of its 4 parts are damaged and 2 are missing.";
    QTest::newRow("own set, no checksum file")
        << "own" << QStringList() << QStringList() << "movie.$$$" << QStringList(4, "unchecked")
        << "none" << false
        << "No checksum file came with the set, so its parts could not be checked.";
    QTest::newRow("own set, no checksum file, one missing")
        << "own" << QStringList() << QStringList{"-4"} << "movie.$$$"
        << QStringList{"unchecked", "unchecked", "unchecked", "missing"} << "none" << false
        << "The set is not whole: 1 of its 4 parts is missing.\nNo checksum file";
    // Without its list, Tavrin's own set is numbered volumes from .000, with its checksum file.
    QTest::newRow("own set without its list")
        << "own" << sha256 << QStringList{"-list", "~2"} << "movie.003"
        << QStringList{"whole", "damaged movie.sha256 SHA-256", "whole", "whole"} << "none" << false
        << "1 of its 4 parts is damaged.";

    const QStringList all{"sha256", "sfv", "crc"};
    QTest::newRow("volumes, all three checksum files")
        << "volumes" << all << QStringList() << "film.mkv.002" << four << "whole" << true
        << "Checked: every part's SHA-256 matches film.mkv.sha256; every part's CRC-32 matches "
           "film.mkv.sfv; the joined file's size and CRC-32 match film.mkv.crc.";
    QTest::newRow("volumes, only the sfv disagrees")
        << "volumes" << all << QStringList{"sfv~2"} << "film.mkv.sfv"
        << QStringList{"whole", "damaged film.mkv.sfv CRC-32", "whole", "whole"} << "whole" << false
        << "Checked against film.mkv.sha256, film.mkv.sfv and film.mkv.crc.";
    QTest::newRow("volumes, a gap and a damaged one")
        << "volumes" << all << QStringList{"-2", "~3"} << "film.mkv.001"
        << QStringList{"whole", "missing", "damaged film.mkv.sha256 SHA-256", "whole"}
        << "unchecked" << false << "1 of its 4 parts is damaged and 1 is missing.";
    QTest::newRow("volumes, the last never arrived")
        << "volumes" << QStringList{"sfv"} << QStringList{"-4"} << "film.mkv.002"
        << QStringList{"whole", "whole", "whole", "missing"} << "none" << false
        << "1 of its 4 parts is missing.";
    QTest::newRow("volumes, the first missing, from the sfv")
        << "volumes" << QStringList{"sfv"} << QStringList{"-1"} << "film.mkv.sfv"
        << QStringList{"missing", "whole", "whole", "whole"} << "none" << false
        << "1 of its 4 parts is missing.";
    QTest::newRow("volumes, only the crc, intact")
        << "volumes" << QStringList{"crc"} << QStringList() << "film.mkv.crc" << four << "whole"
        << true << "Checked: the joined file's size and CRC-32 match film.mkv.crc.";
    QTest::newRow("volumes, only the crc, damaged")
        << "volumes" << QStringList{"crc"} << QStringList{"~1"} << "film.mkv.003"
        << QStringList(4, "unchecked") << "damaged" << false
        << "The set is not whole.\nJoined, the parts have the CRC-32 checksum";
    QTest::newRow("volumes, only the crc, the last missing")
        << "volumes" << QStringList{"crc"} << QStringList{"-4"} << "film.mkv.001"
        << QStringList(3, "unchecked") << "damaged" << false
        << "Joined, the parts are 300000 bytes long, and film.mkv.crc gives 310000 bytes.";
}

void tst_check::reports()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, checksums);
    QFETCH(QStringList, changes);
    QFETCH(QString, source);
    QFETCH(QStringList, parts);
    QFETCH(QString, wholeFile);
    QFETCH(bool, whole);
    QFETCH(QString, message);

    // Three volumes long enough to be hashed on the pipeline's threads, and a short last one;
    // Tavrin's own parts are short.
    const bool own = fixture == "own";
    const QString name = own ? "movie" : "film.mkv";
    QStringList names;
    QList<QByteArray> contents;
    for (int k = 0; k < 4; ++k) {
        names << QStringLiteral("%1.%2").arg(name).arg(own ? k : k + 1, 3, 10, QChar(u'0'));
        contents << pattern(own ? 250 : k < 3 ? 100000 : 10000, k);
        write(path("set/" + names.last()), contents.last());
    }
    if (own)
        write(path("set/movie.$$$"), (names.join("\r\n") + "\r\n").toUtf8());
    QByteArray sfv = sfvFixture(names, contents);
    for (const QString &change : std::as_const(changes)) {
        if (change.startsWith("sfv~"))
            sfv.replace(sfv.indexOf(names[change.mid(4).toInt() - 1].toUtf8()) + names[0].size() +
                            1,
                        8, "0BADC0DE");
    }
    if (checksums.contains("sha256"))
        write(path("set/" + name + ".sha256"), sha256sumFixture(names, contents));
    if (checksums.contains("sfv"))
        write(path("set/" + name + ".sfv"), sfv);
    if (checksums.contains("crc"))
        write(path("set/" + name + ".crc"), totalCommanderCrc(name, contents.join()));
    for (const QString &change : std::as_const(changes)) {
        const QString part = change == "-list"
                                 ? path("set/movie.$$$")
                                 : path("set/" + names.value(change.mid(1).toInt() - 1));
        if (change.startsWith(u'~'))
            damage(part);
        else if (change.startsWith(u'-'))
            QVERIFY(QFile::remove(part));
    }
    const FolderSnapshot before({m_dir->path(), path("set")});

    RecordingWindow window;
    window.setUp(path("set/" + source), QString(), Control::optmb);
    FileSetOperations operations(window);
    // The results come in the set's order, each before the summary.
    QStringList seen;
    operations.checkResultAdded = [&](const CheckReport &report) {
        QVERIFY(window.messages.isEmpty());
        QVERIFY(qsizetype(report.parts.size()) >= seen.size());
        for (qsizetype i = seen.size(); i < qsizetype(report.parts.size()); ++i)
            seen << report.parts[i].name;
    };
    const CheckReport report = operations.check();

    QStringList states;
    for (const CheckReport::Part &part : report.parts) {
        states << described(part);
        const QFileInfo file(path("set/" + part.name));
        QCOMPARE(part.length, part.state == State::Missing ? -1 : file.size());
    }
    QCOMPARE(states, parts);
    QCOMPARE(seen, names.mid(0, parts.size()));
    QCOMPARE(described(report.wholeFile), wholeFile);
    QCOMPARE(report.outcome, whole ? Outcome::Completed : Outcome::Failed);
    QCOMPARE(report.checksumFiles.size(), size_t(checksums.size()));
    QCOMPARE(window.messages.size(), 1);
    QVERIFY2(window.messages[0].text.contains(message), qPrintable(window.messages[0].text));
    QCOMPARE(window.messages[0].icon, whole ? MessageIcon::Information : MessageIcon::Critical);
    QCOMPARE(window.progressValues.last(), 100.0f);
    QCOMPARE(window.lockChanges(), lockSteps("disable") + lockSteps("enable"));
    QCOMPARE(window.texts[Control::txtSrc], path("set/" + source));
    QVERIFY2(before.changed().isEmpty(), qPrintable(before.changed()));
}

void tst_check::refusals_data()
{
    QTest::addColumn<QString>("file");     // written into "set" beside movie.000 … movie.002 and
                                           // their list
    QTest::addColumn<QByteArray>("bytes"); // its content; <sums> stands for the parts' lines
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("refused"); // or else failed, but still before any part was read
    QTest::addColumn<QString>("message");

    QTest::newRow("no source") << "movie.sha256" << QByteArray("<sums>") << "none.$$$" << true
                               << "Source file not found at location!";
    QTest::newRow("not a set") << "notes.txt" << QByteArray("notes") << "notes.txt" << true
                               << "Split information missing! Cannot continue.";
    QTest::newRow("a malformed checksum line")
        << "movie.sha256" << QByteArray("not a checksum line\n") << "movie.000" << true
        << "line 1 does not start with 64 hexadecimal digits";
    QTest::newRow("a checksum line for a file the list does not name")
        << "movie.sha256" << QByteArray("<sums>" + QByteArray(64, '0') + " *movie.nfo\n")
        << "movie.$$$" << true
        << "names movie.nfo on line 4, but the part list does not name that file";
    QTest::newRow("a part list naming a folder")
        << "movie.$$$" << QByteArray("movie.000\r\n../movie.001\r\n") << "movie.$$$" << true
        << "holds the entry \"../movie.001\", which is not the name of a file in its folder";
    QTest::newRow("a part list naming nothing")
        << "movie.$$$" << QByteArray() << "movie.$$$" << false << "Check failed: The part list";
}

void tst_check::refusals()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, source);
    QFETCH(bool, refused);
    QFETCH(QString, message);

    const QByteArray list = "movie.000\r\nmovie.001\r\nmovie.002\r\n";
    for (int k = 0; k < 3; ++k)
        write(path(QStringLiteral("set/movie.%1").arg(k, 3, 10, QChar(u'0'))), pattern(10, k));
    write(path("set/movie.$$$"), list);
    write(path("set/" + file), bytes.replace("<sums>", expectedChecksums(path("set"), list)));
    const FolderSnapshot before({m_dir->path(), path("set")});

    RecordingWindow window;
    window.setUp(path("set/" + source), QString(), Control::optmb);
    const CheckReport report = FileSetOperations(window).check();
    QCOMPARE(report.outcome, refused ? Outcome::Refused : Outcome::Failed);
    QVERIFY(report.parts.empty());
    QCOMPARE(window.messages.size(), 1);
    QVERIFY2(window.messages[0].text.contains(message), qPrintable(window.messages[0].text));
    QCOMPARE(window.lockChanges(), QStringList());
    QVERIFY2(before.changed().isEmpty(), qPrintable(before.changed()));
}

QTEST_GUILESS_MAIN(tst_check)
#include "tst_check.moc"
