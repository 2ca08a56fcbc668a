// What happens between a run and the device, and between two runs: a sync that fails, a second
// run on the same set or target, the temporary files a killed run left behind.

#include "filesyncer.h"
#include "operations.h"
#include "recordingwindow.h"
#include "replacingwriter.h"
#include "system.h"
#include "testfiles.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>

#include <optional>

using namespace tavrin;
using namespace testfiles;

class tst_durability : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void splitSyncFailures_data();
    void splitSyncFailures();
    void joinSyncFailures_data();
    void joinSyncFailures();
    void secondRunIsRefused_data();
    void secondRunIsRefused();
    void staleTemporariesAreRemoved();
    void longTargetName();

private:
    QString path(const QString &name) const { return m_dir->path(name); }
    // Splits a 30,000-byte source into three parts in "set" (with PAR2 recovery files for
    // `recoveryPercent` of the data); the outcome, with the window.
    Outcome split(RecordingWindow &window, int recoveryPercent = 0);
    std::optional<ScratchFolder> m_dir;
};

void tst_durability::init()
{
    m_dir.emplace();
    QVERIFY(QDir(m_dir->path()).mkdir("set"));
}

void tst_durability::cleanup()
{
    FileSyncer::setFaultForTests({});
    m_dir.reset();
}

Outcome tst_durability::split(RecordingWindow &window, int recoveryPercent)
{
    window.setUp(write(path("in.bin"), pattern(30000)), path("set/movie.avi"), Control::OptFile,
                 "3");
    FileSetOperations operations(window);
    operations.recoveryPercent = recoveryPercent;
    return operations.split();
}

// Failing to put a file on the device fails the split, naming the file, however far it got: no
// "Complete", and no checksum file that would certify the set.
void tst_durability::splitSyncFailures_data()
{
    QTest::addColumn<QString>("file"); // the name whose sync fails, relative to the test folder
    QTest::newRow("first part") << "set/movie.000";
    QTest::newRow("last part") << "set/movie.002";
    QTest::newRow("part list") << "set/movie.$$$";
    QTest::newRow("checksum file") << "set/movie.sha256";
    QTest::newRow("rejoin script") << "set/Tavrin.bat";
    QTest::newRow("folder") << "set";
}

void tst_durability::splitSyncFailures()
{
    QFETCH(QString, file);
    const QString failing = QDir::cleanPath(path(file));
    QStringList synced;
    FileSyncer::setFaultForTests([&](const QString &name) -> std::optional<QString> {
        synced << QDir::cleanPath(name);
        if (QDir::cleanPath(name) == failing)
            return QStringLiteral("Input/output error");
        return std::nullopt;
    });
    RecordingWindow window;
    QCOMPARE(split(window), Outcome::Failed);
    QVERIFY2(synced.contains(failing), qPrintable(synced.join(u'\n')));
    expectOneMessage(window,
                     {"Split failed:", "to the device", QDir::toNativeSeparators(failing),
                      "Input/output error", "no checksum file certifies it"},
                     MessageIcon::Critical);
    QVERIFY(!QFile::exists(path("set/movie.sha256")));
}

// A join whose target cannot be put on the device fails, and the target stays as it was.
void tst_durability::joinSyncFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("target") << "joined.bin";
    QTest::newRow("target's folder") << "";
}

void tst_durability::joinSyncFailures()
{
    QFETCH(QString, file);
    RecordingWindow splitting;
    QCOMPARE(split(splitting), Outcome::Completed);
    const QString target = write(path("joined.bin"), "the target as it was");
    const QString failing = QDir::cleanPath(path(file));
    FileSyncer::setFaultForTests([&](const QString &name) -> std::optional<QString> {
        if (QDir::cleanPath(name) == failing)
            return QStringLiteral("Input/output error");
        return std::nullopt;
    });
    RecordingWindow window;
    window.setUp(path("set/movie.$$$"), target, Control::optmb);
    QCOMPARE(FileSetOperations(window).join(), Outcome::Failed);
    expectOneMessage(window, {"Join failed:", "to the device", "Input/output error"},
                     MessageIcon::Critical);
    if (!file.isEmpty()) {
        // The new content never took the target's place.
        QCOMPARE(read(target), QByteArray("the target as it was"));
        QVERIFY2(window.messages[0].text.contains("The target file was left as it was."),
                 qPrintable(window.messages[0].text));
    }
    QCOMPARE(QDir(m_dir->path()).entryList({".tavrin-*"}, QDir::Files | QDir::Hidden),
             QStringList());
}

// Another run holds the set (or the join's target) with the system's lock, as a run of Tavrin
// in another process does; this run is refused, or fails, before it changes anything.
void tst_durability::secondRunIsRefused_data()
{
    QTest::addColumn<bool>("join");
    QTest::addColumn<QString>("held"); // the file the other run holds for writing
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("failure"); // a failure (the lock was taken) rather than a refusal
    // The set has PAR2 files and a part missing: the join must not rebuild it while another run
    // writes the set.
    QTest::addColumn<bool>("repairable");

    QTest::newRow("split into a set being written")
        << false << "set/movie.$$$"
        << "Another run of Tavrin is writing the set" << false << false;
    QTest::newRow("join of a set being written")
        << true << "set/movie.$$$"
        << "Another run of Tavrin is writing the set" << false << false;
    QTest::newRow("join of a set being written, a part to rebuild")
        << true << "set/movie.$$$"
        << "Another run of Tavrin is writing the set" << false << true;
    QTest::newRow("join into a target being written")
        << true << "<temporary>"
        << "another run of Tavrin is writing it now" << true << false;
}

void tst_durability::secondRunIsRefused()
{
    QFETCH(bool, join);
    QFETCH(QString, held);
    QFETCH(QString, message);
    QFETCH(bool, failure);
    QFETCH(bool, repairable);

    RecordingWindow splitting;
    QCOMPARE(split(splitting, repairable ? 50 : 0), Outcome::Completed);
    if (repairable)
        QVERIFY(QFile::remove(path("set/movie.001")));
    const QString target = write(path("joined.bin"), "the target as it was");
    QFile other(held == "<temporary>" ? path(ReplacingWriter::temporaryName("joined.bin"))
                                      : path(held));
    QVERIFY(other.open(QIODevice::ReadWrite));
    QVERIFY(platform::tryHold(other, platform::Hold::Writing));
    const FolderSnapshot before({m_dir->path(), path("set")});

    RecordingWindow window;
    const auto setUp = [&] {
        if (join)
            window.setUp(path("set/movie.$$$"), target, Control::optmb);
        else
            window.setUp(path("in.bin"), path("set/movie.avi"), Control::OptFile, "2");
    };
    setUp();
    FileSetOperations operations(window);
    QCOMPARE(join ? operations.join() : operations.split(),
             failure ? Outcome::Failed : Outcome::Refused);
    expectOneMessage(window, {message},
                     failure || join ? MessageIcon::Critical : MessageIcon::Information);
    QVERIFY2(before.changed().isEmpty(), qPrintable(before.changed()));

    // Once the other run has ended, the same run goes through.
    other.close();
    window.messages.clear();
    setUp();
    const Outcome again = join ? operations.join() : operations.split();
    QVERIFY2(again == Outcome::Completed, qPrintable(window.messageTexts().join(u'\n')));
}

// What killed runs left (a temporary that no live run holds, and the older kind named after the
// target) goes when the next join into that target starts, and is not left by it.
void tst_durability::staleTemporariesAreRemoved()
{
    RecordingWindow splitting;
    QCOMPARE(split(splitting), Outcome::Completed);
    write(path(ReplacingWriter::temporaryName("joined.bin")), "half of a killed join");
    write(path(".joined.bin.tavrin-k3j9x"), "an older kind of temporary file");
    write(path(".other.bin.tavrin-k3j9x"), "another target's");

    RecordingWindow window;
    window.setUp(path("set/movie.$$$"), path("joined.bin"), Control::optmb);
    QCOMPARE(FileSetOperations(window).join(), Outcome::Completed);
    QCOMPARE(read(path("joined.bin")), pattern(30000));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{".other.bin.tavrin-k3j9x", "in.bin", "joined.bin"}));
}

// A target name as long as the file system allows (255 bytes on most) needs a temporary name no
// longer than that.
void tst_durability::longTargetName()
{
    RecordingWindow splitting;
    QCOMPARE(split(splitting), Outcome::Completed);
    const QString name = QString(240, u'n') + QStringLiteral(".joined.bin");
    RecordingWindow window;
    window.setUp(path("set/movie.$$$"), path(name), Control::optmb);
    QCOMPARE(FileSetOperations(window).join(), Outcome::Completed);
    QCOMPARE(read(path(name)), pattern(30000));
}

QTEST_GUILESS_MAIN(tst_durability)
#include "tst_durability.moc"
