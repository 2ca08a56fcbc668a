// The split with PAR2 recovery files, and the join that rebuilds damaged and missing parts from
// them (its own sets' and other tools'), through the operations the window calls.

#include "operations.h"
#include "par2client.h"
#include "recordingwindow.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

using namespace tavrin;
using namespace testfiles;
using namespace par2client;

// Registers the damage list type so that it can be a QTest data column in both join tests.
Q_DECLARE_METATYPE(QList<Damage>)

class tst_recoverysets : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row, so every row gets a fresh ScratchFolder with a set subfolder;
    // cleanup resets the optional so no row sees another's files.
    void init() { m_dir.emplace(QStringList{QStringLiteral("set")}); }
    void cleanup() { m_dir.reset(); }

    void splitWritesRecoveryFiles_data();
    void splitWritesRecoveryFiles();
    void tooManyPartsRefused();
    void joinRepairs_data();
    void joinRepairs();
    void joinRepairsOtherToolsSet_data();
    void joinRepairsOtherToolsSet();

private:
    // Valid only between init and cleanup, while m_dir holds a folder.
    QString path(const QString &name) const { return m_dir->path(name); }
    std::optional<ScratchFolder> m_dir;
};

void tst_recoverysets::splitWritesRecoveryFiles_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("deleted");
    // At least one part's worth, whatever the percentage.
    QTest::newRow("3 parts, 1 %") << 3 << 1 << 1;
    // deleted is how many parts par2 repair must rebuild: 50 % of 4 parts covers 2, and 100 % of 5
    // covers all 5.
    QTest::newRow("4 parts, 50 %") << 4 << 50 << 2;
    QTest::newRow("5 parts, 100 %") << 5 << 100 << 5;
}

// The split's recovery files pass par2 verify and rebuild as many parts as they promise.
void tst_recoverysets::splitWritesRecoveryFiles()
{
    QFETCH(int, parts);
    QFETCH(int, percent);
    QFETCH(int, deleted);
    const QByteArray original = randomBytes(300000, 3);
    RecordingWindow window;
    // The parts are named movie.000 onward, which the deletions below rely on.
    window.setUp(write(path("original.bin"), original), path("set/movie.avi"), Control::OptFile,
                 QString::number(parts));
    FileSetOperations operations(window);
    operations.recoveryPercent = percent;
    QCOMPARE(operations.split(), Outcome::Completed);
    QCOMPARE(window.messageTexts(), QStringList{"File Split Complete"});
    QVERIFY(QFileInfo::exists(path("set/movie.par2")));
    // The recovery data lies in movie.vol*.par2 volumes beside the index file movie.par2.
    const QStringList volumes = QDir(path("set")).entryList({"movie.vol*.par2"}, QDir::Files);
    QVERIFY(!volumes.isEmpty());
    // Without par2 installed, only the files' presence is checked.
    if (!hasPar2())
        return;
    Run run = runPar2(path("set"), {"verify", "movie.par2"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    // Deletes movie.000 up to the row's count, so the repair must rebuild them from the volumes
    // alone.
    for (int k = 0; k < deleted; ++k)
        QVERIFY(
            QFile::remove(path(QStringLiteral("set/movie.%1").arg(k, 3, 10, QLatin1Char('0')))));
    run = runPar2(path("set"), {"repair", "movie.par2"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
}

// The format numbers at most 32,768 slices, one a part at least: a larger set is refused before
// anything is written.
void tst_recoverysets::tooManyPartsRefused()
{
    // 40,000 bytes at one byte a part (Optbytes with "1") is 40,000 parts, past the 32,768 limit.
    write(path("original.bin"), randomBytes(40000, 4));
    RecordingWindow window;
    window.setUp(path("original.bin"), path("set/movie.avi"), Control::Optbytes, "1");
    FileSetOperations operations(window);
    operations.recoveryPercent = 10;
    // Taken before the split so that changed() reports anything the refused split wrote; an empty
    // string means nothing changed.
    const FolderSnapshot before({path("set")});
    QCOMPARE(operations.split(), Outcome::Refused);
    expectOneMessage(window, {"more than 32,768 parts", "40000 parts"}, MessageIcon::Information);
    QCOMPARE(before.changed(), QString());
}

void tst_recoverysets::joinRepairs_data()
{
    QTest::addColumn<QList<Damage>>("damage");
    QTest::addColumn<QStringList>("message");
    QTest::addColumn<bool>("joins");
    // Four parts of 100,000 bytes and 20 % recovery data: 80,000 bytes' worth of slices, and
    // never less than one part.
    QTest::newRow("intact") << QList<Damage>{} << QStringList{"File Join Complete"} << true;
    QTest::newRow("a part deleted")
        << QList<Damage>{{Damage::Delete, "movie.002"}}
        << QStringList{"Rebuilt from the PAR2 recovery files before the join: movie.002."} << true;
    // A damaged part is kept under a .1 suffix instead of being discarded, and the message names
    // both files.
    QTest::newRow("a part overwritten")
        << QList<Damage>{{Damage::Overwrite, "movie.001", 5000, 3000}}
        << QStringList{"Rebuilt from the PAR2 recovery files before the join: "
                       "movie.001 (the damaged one kept as movie.001.1)."}
        << true;
    QTest::newRow("the last part truncated")
        << QList<Damage>{{Damage::Truncate, "movie.003", 1000}}
        << QStringList{"movie.003 (the damaged one kept as movie.003.1)"} << true;
    // Rows without movie.sha256 show the join falling back on the MD5s in the PAR2 files.
    QTest::newRow("the part list's checksum file gone")
        << QList<Damage>{{Damage::Delete, "movie.sha256"}, {Damage::Delete, "movie.000"}}
        << QStringList{"Rebuilt from the PAR2 recovery files before the join: movie.000."} << true;
    QTest::newRow("the part list's checksum file gone, a part overwritten")
        << QList<Damage>{{Damage::Delete, "movie.sha256"},
                         {Damage::Overwrite, "movie.002", 70000, 10}}
        << QStringList{"Rebuilt from the PAR2 recovery files before the join: movie.002 (the "
                       "damaged one kept as movie.002.1)."}
        << true;
    QTest::newRow("the part list's checksum file gone, the set intact")
        << QList<Damage>{{Damage::Delete, "movie.sha256"}}
        << QStringList{"File Join Complete\n\nChecked: every part's MD5 matches the set's PAR2 "
                       "files."}
        << true;
    // One part's worth of recovery covers a single lost part, so two lost parts, or one lost and
    // one damaged, fail and name every affected part.
    QTest::newRow("two parts deleted")
        << QList<Damage>{{Damage::Delete, "movie.000"}, {Damage::Delete, "movie.002"}}
        << QStringList{"Join failed: ", "Missing: movie.000, movie.002.",
                       "recovery slices are lacking"}
        << false;
    QTest::newRow("a part deleted and one damaged")
        << QList<Damage>{{Damage::Delete, "movie.000"}, {Damage::Overwrite, "movie.002", 10, 1}}
        << QStringList{"Join failed: ", "Damaged: movie.002.", "Missing: movie.000.",
                       "1 recovery slice is lacking"}
        << false;
}

// The join rebuilds what its PAR2 files can rebuild, checks the result against the set's
// checksums, and names what it rebuilt; with too little recovery data it refuses, naming the
// parts, and writes nothing.
void tst_recoverysets::joinRepairs()
{
    QFETCH(QList<Damage>, damage);
    QFETCH(QStringList, message);
    QFETCH(bool, joins);
    const QByteArray original = randomBytes(400000, 5);
    RecordingWindow splitWindow;
    // 400,000 bytes in four parts of 100,000 with 20 % recovery: the set that each row then
    // damages.
    splitWindow.setUp(write(path("original.bin"), original), path("set/movie.avi"),
                      Control::OptFile, "4");
    FileSetOperations splitter(splitWindow);
    splitter.recoveryPercent = 20;
    QCOMPARE(splitter.split(), Outcome::Completed);
    apply(path("set"), damage);
    // If applying the damage failed a check, the row stops here instead of joining a set that is
    // not damaged as described.
    if (QTest::currentTestFailed())
        return;

    RecordingWindow window;
    window.setUp(path("set/movie.$$$"), path("joined.bin"), Control::optmb);
    FileSetOperations operations(window);
    // The output goes outside the set folder, so the snapshot sees only what the join changes
    // inside it.
    const FolderSnapshot before({path("set")});
    const Outcome outcome = operations.join();
    // When the outcome is wrong, the window's log is shown to trace the steps the join took.
    QVERIFY2(outcome == (joins ? Outcome::Completed : Outcome::Failed),
             qPrintable(window.log.join(u'\n')));
    expectOneMessage(window, message, joins ? MessageIcon::Information : MessageIcon::Critical);
    // A failed join must leave no output file and no change in the set, not even a rebuilt or
    // renamed part.
    if (!joins) {
        QVERIFY(!QFileInfo::exists(path("joined.bin")));
        QCOMPARE(before.changed(), QString());
        return;
    }
    QCOMPARE(read(path("joined.bin")), original);
    // Only the undamaged set may end with the bare completion message and nothing else.
    if (damage.isEmpty())
        QCOMPARE(window.messageTexts(), QStringList{"File Join Complete"});
}

void tst_recoverysets::joinRepairsOtherToolsSet_data()
{
    QTest::addColumn<QList<Damage>>("damage");
    QTest::addColumn<QStringList>("message");
    QTest::addColumn<bool>("joins");
    // Three volumes of 100,000 bytes, 30 recovery slices of 4,096 bytes: 122,880 bytes.
    QTest::newRow("intact") << QList<Damage>{}
                            << QStringList{"Checked: every part's MD5 matches the set's PAR2 "
                                           "files."}
                            << true;
    QTest::newRow("a volume deleted")
        << QList<Damage>{{Damage::Delete, "film.mkv.002"}}
        << QStringList{"Rebuilt from the PAR2 recovery files before the join: film.mkv.002."}
        << true;
    // Nothing but the PAR2 files tells this one: its length is right.
    QTest::newRow("a volume overwritten")
        << QList<Damage>{{Damage::Overwrite, "film.mkv.003", 99990, 10}}
        << QStringList{"Rebuilt from the PAR2 recovery files before the join: film.mkv.003 (the "
                       "damaged one kept as film.mkv.003.1)."}
        << true;
    // With two volumes damaged, the 30 slices fall short, so the join fails and names the first
    // volume whose MD5 mismatches.
    QTest::newRow("two volumes overwritten")
        << QList<Damage>{{Damage::Overwrite, "film.mkv.001", 0, 100000},
                         {Damage::Overwrite, "film.mkv.003", 0, 100000}}
        << QStringList{"Join failed: film.mkv.001 is damaged: its MD5 checksum does not match "
                       "the set's PAR2 files.",
                       "Damaged: film.mkv.001, film.mkv.003.", "recovery slices are lacking"}
        << false;
}

// Another tool's numbered volumes with NAME.par2 beside them, made by par2 create, and no
// checksum file: the PAR2 files' MD5s tell a damaged volume, and their recovery data rebuilds it.
void tst_recoverysets::joinRepairsOtherToolsSet()
{
    QFETCH(QList<Damage>, damage);
    QFETCH(QStringList, message);
    QFETCH(bool, joins);
    // The set is made with par2 create, so this test cannot run without par2.
    if (!hasPar2())
        QSKIP("par2 is not installed");
    const QByteArray original = randomBytes(300000, 6);
    QStringList volumes;
    for (int k = 0; k < 3; ++k) {
        // These volumes are numbered from 001, film.mkv.001 to film.mkv.003, unlike the split's
        // own parts, which start at 000.
        volumes << QStringLiteral("film.mkv.%1").arg(k + 1, 3, 10, QLatin1Char('0'));
        write(path("set/" + volumes.last()), original.mid(k * 100000, 100000));
    }
    const Run run = runPar2(
        path("set"), QStringList{"create", "-q", "-s4096", "-c30", "film.mkv.par2"} + volumes);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    apply(path("set"), damage);
    if (QTest::currentTestFailed())
        return;
    RecordingWindow window;
    // The join starts from the first volume, and with no checksum file in the set, damage can only
    // be found through the PAR2 files.
    window.setUp(path("set/film.mkv.001"), path("joined.mkv"), Control::optmb);
    FileSetOperations operations(window);
    QCOMPARE(operations.join(), joins ? Outcome::Completed : Outcome::Failed);
    expectOneMessage(window, message, joins ? MessageIcon::Information : MessageIcon::Critical);
    if (joins)
        QCOMPARE(read(path("joined.mkv")), original);
    else
        QVERIFY(!QFileInfo::exists(path("joined.mkv")));
}

QTEST_GUILESS_MAIN(tst_recoverysets)
#include "tst_recoverysets.moc"
