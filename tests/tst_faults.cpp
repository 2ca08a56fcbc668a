#include "bytecopier.h"
#include "operations.h"
#include "recordingwindow.h"
#include "replacingwriter.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace tavrin;
using namespace testfiles;

// Real faults in the middle of a split or a join: a full file system, a file size limit, a full
// device, a refused permission, an error injected into one system call. Each must give a critical
// message that names the file and the reason, close every file, and lose nothing: the source and
// an existing join target stay as they were, no partial file is passed off as complete, and the
// part list names only complete parts.
class tst_faults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void splitFaults_data();
    void splitFaults();
    void joinFaults_data();
    void joinFaults();
    void writeBackFailures_data();
    void writeBackFailures();

private:
    struct Run
    {
        bool ran = false;
        QString skipReason;
        QList<RecordingWindow::Message> messages;
    };
    QString path(const QString &name) const { return m_dir->path(name); }
    bool mountSmallFileSystem(const QString &folder);
    // An ext4 file system of 64 MiB at `folder`, on a loop device whose backing file lies on a
    // tmpfs of 6 MiB: writes succeed into the page cache and fail when they are written back.
    // Empty when it was set up, else why not.
    QString mountFailingDevice(const QString &folder);
    Run runInProcess(const QString &fault, const std::function<Outcome(FileSetOperations &)> &op,
                     RecordingWindow &window, bool checksums = true);
    // A fault "strace CALL ERROR N FILE [rw]" makes the Nth CALL on FILE (relative to the test
    // folder; "-" for any file) fail with ERROR; "rw" copies with the read/write loop. Where a
    // file is named, only its calls count: the loader and the sanitizers make the same calls.
    Run runBench(const QString &fault, const QStringList &arguments);
    void checkMessage(const Run &run, const QStringList &parts);

    QString m_bench;
    std::optional<ScratchFolder> m_dir;
    QStringList m_mounts;
    QStringList m_loopDevices;
};

static constexpr qint64 MiB = 1024 * 1024;

void tst_faults::initTestCase()
{
    m_bench = qEnvironmentVariable("TAVRIN_BENCH");
}

void tst_faults::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void tst_faults::cleanup()
{
    // The newest first: a file system on a loop device over a tmpfs comes off before the tmpfs.
    for (auto mount = m_mounts.crbegin(); mount != m_mounts.crend(); ++mount)
        ::umount2(qPrintable(*mount), MNT_DETACH);
    m_mounts.clear();
    for (const QString &device : std::as_const(m_loopDevices))
        QProcess::execute("losetup", {"-d", device});
    m_loopDevices.clear();
    QProcess::execute("chmod", {"-R", "u+rwX", m_dir->path()});
    m_dir.reset();
}

bool tst_faults::mountSmallFileSystem(const QString &folder)
{
    QDir().mkpath(folder);
    if (::mount("tmpfs", qPrintable(folder), "tmpfs", 0, "size=8M") != 0)
        return false;
    m_mounts << folder;
    return true;
}

QString tst_faults::mountFailingDevice(const QString &folder)
{
    const QString backing = folder + ".backing";
    QDir().mkpath(backing);
    QDir().mkpath(folder);
    if (::mount("tmpfs", qPrintable(backing), "tmpfs", 0, "size=6M") != 0)
        return QStringLiteral("mounting a small tmpfs is not allowed here");
    m_mounts << backing;
    const QString image = backing + "/device.img";
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(64 * MiB))
        return QStringLiteral("cannot make the device's image");
    file.close();
    QProcess losetup;
    losetup.start("losetup", {"--find", "--show", image});
    if (!losetup.waitForFinished() || losetup.exitCode() != 0)
        return QStringLiteral("no loop device: ") + losetup.readAllStandardError();
    const QString device = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
    m_loopDevices << device;
    // Without a journal, whose failure would make the file system read-only before any sync
    // could tell; lazy initialisation keeps the inode tables from filling the tmpfs now.
    if (QProcess::execute("mkfs.ext4",
                          {"-q", "-O", "^has_journal", "-E", "lazy_itable_init=1", device}) != 0)
        return QStringLiteral("mkfs.ext4 failed");
    if (::mount(qPrintable(device), qPrintable(folder), "ext4", 0, "errors=continue") != 0)
        return QStringLiteral("cannot mount the loop device: ") + qt_error_string(errno);
    m_mounts << folder;
    return {};
}

tst_faults::Run tst_faults::runInProcess(const QString &fault,
                                         const std::function<Outcome(FileSetOperations &)> &op,
                                         RecordingWindow &window, bool checksums)
{
    Run run;
    FileSetOperations operations(window);
    operations.writeChecksums = checksums;
    const int filesBefore = openFileCount();
    if (fault == "fsize") {
        struct rlimit before;
        ::getrlimit(RLIMIT_FSIZE, &before);
        struct rlimit limited = before;
        limited.rlim_cur = 2 * MiB + 512 * 1024;
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limited);
        op(operations);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
    } else {
        op(operations);
    }
    // Every file opened by the operation is closed again.
    if (openFileCount() != filesBefore)
        run.skipReason =
            QStringLiteral("open files: %1 before, %2 after").arg(filesBefore).arg(openFileCount());
    run.ran = true;
    run.messages = window.messages;
    return run;
}

tst_faults::Run tst_faults::runBench(const QString &fault, const QStringList &arguments)
{
    Run run;
    if (m_bench.isEmpty()) {
        run.skipReason = "TAVRIN_BENCH names no program; run through CTest";
        return run;
    }
    QStringList command;
    if (fault.startsWith("eacces")) {
        if (::geteuid() != 0) {
            run.skipReason = "dropping the permission override needs root";
            return run;
        }
        command << "setpriv"
                << "--bounding-set=-dac_override,-dac_read_search"
                << "--inh-caps=-all";
    } else if (fault.startsWith("strace")) {
        if (QStandardPaths::findExecutable("strace").isEmpty()) {
            run.skipReason = "strace is not installed";
            return run;
        }
        const QStringList words = fault.split(u' ');
        command << straceCommand() << "-e"
                << "trace=" + words[1] << "-e"
                << QStringLiteral("inject=%1:error=%2:when=%3").arg(words[1], words[2], words[3]);
        if (words[4] != u"-")
            command << "-P" << path(words[4]);
    }
    command << m_bench << arguments;
    if (fault.endsWith(" rw"))
        command << "--read-write";

    QProcess process;
    process.start(command.takeFirst(), command);
    if (!process.waitForFinished(120000)) {
        run.skipReason = "the program did not finish: " + process.errorString();
        return run;
    }
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    if (process.exitCode() != 1) {
        run.skipReason = QStringLiteral("exit code %1, expected 1; stderr: %2")
                             .arg(process.exitCode())
                             .arg(errors);
        // A sandbox that forbids tracing or dropping capabilities is no fault of the program.
        run.ran = !errors.startsWith("strace:") && !errors.startsWith("setpriv:");
        return run;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("critical: "))
            run.messages << RecordingWindow::Message{QString::fromLocal8Bit(line.mid(10)),
                                                     MessageIcon::Critical};
        else if (line.startsWith("information: "))
            run.messages << RecordingWindow::Message{QString::fromLocal8Bit(line.mid(13)),
                                                     MessageIcon::Information};
    }
    run.ran = true;
    return run;
}

void tst_faults::checkMessage(const Run &run, const QStringList &parts)
{
    QVERIFY2(run.skipReason.isEmpty(), qPrintable(run.skipReason));
    QCOMPARE(run.messages.size(), 1);
    QCOMPARE(run.messages[0].icon, MessageIcon::Critical);
    for (const QString &part : parts)
        QVERIFY2(run.messages[0].text.contains(part), qPrintable(run.messages[0].text));
}

void tst_faults::splitFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("messageParts");
    QTest::addColumn<bool>("checksums");

    // A full destination also says how much the parts need.
    const QString needed = QStringLiteral("The parts need 12582917 bytes in all");
    QTest::newRow("full file system")
        << "tmpfs" << QStringList{"movie.002", "No space left", needed} << true;
    QTest::newRow("full file system, no checksums")
        << "tmpfs" << QStringList{"movie.002", "No space left", needed} << false;
    QTest::newRow("file size limit")
        << "fsize" << QStringList{"movie.000", "File too large"} << true;
    QTest::newRow("part on a full device")
        << "devfull" << QStringList{"movie.001", "No space left on device"} << true;
    QTest::newRow("ENOSPC at the third line of the part list")
        << "strace write ENOSPC 3 out/movie.$$$"
        << QStringList{"movie.$$$", "No space left on device"} << true;
    // The checksum file is written aside until the set is whole.
    const QString checksumFile = "out/" + ReplacingWriter::temporaryName("movie.sha256");
    QTest::newRow("ENOSPC at the second line of the checksum file")
        << "strace write ENOSPC 2 " + checksumFile
        << QStringList{"movie.sha256", "No space left on device"} << true;
    QTest::newRow("checksum file cannot be created")
        << "strace openat EACCES 1 " + checksumFile
        << QStringList{"Cannot create", "movie.sha256", "Permission denied"} << true;
    QTest::newRow("ENOSPC in the middle of a part")
        << "strace write ENOSPC 2 out/movie.002"
        << QStringList{"movie.002", "No space left on device"} << true;
    QTest::newRow("ENOSPC in the middle of a part, read/write loop")
        << "strace write ENOSPC 2 out/movie.002 rw"
        << QStringList{"movie.002", "No space left on device"} << false;
    QTest::newRow("EIO at the second read of the source")
        << "strace pread64 EIO 2 in.bin" << QStringList{"in.bin", "Input/output error"} << true;
    QTest::newRow("unreadable source")
        << "eacces-source" << QStringList{"in.bin", "Permission denied"} << true;
    QTest::newRow("destination folder not writable")
        << "eacces-folder" << QStringList{"movie.$$$", "Permission denied"} << true;
}

void tst_faults::splitFaults()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, messageParts);
    QFETCH(bool, checksums);

    const qint64 partSize = 3 * MiB;
    const QByteArray original = pattern(12 * MiB + 5);
    const QString source = write(path("in.bin"), original);
    QString folder = path("out");
    QDir().mkpath(folder);
    if (fault == "tmpfs" && !mountSmallFileSystem(folder))
        QSKIP("mounting a small tmpfs is not allowed here");
    if (fault == "devfull")
        QVERIFY(QFile::link("/dev/full", folder + "/movie.001"));
    if (fault == "eacces-source")
        QVERIFY(QFile::setPermissions(source, {}));
    if (fault == "eacces-folder")
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const QString destination = folder + "/movie.avi";

    Run run;
    if (fault == "tmpfs" || fault == "fsize" || fault == "devfull") {
        RecordingWindow window;
        window.setUp(source, destination, Control::Optbytes, QString::number(partSize));
        run = runInProcess(
            fault, [](FileSetOperations &o) { return o.split(); }, window, checksums);
    } else {
        QStringList arguments{"split", source, destination, "--bytes", QString::number(partSize)};
        if (!checksums)
            arguments << "--no-checksums";
        run = runBench(fault, arguments);
    }
    if (!run.ran)
        QSKIP(qPrintable(run.skipReason));
    checkMessage(run, QStringList{"Split failed:", "No rejoin script was written."} + messageParts);
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(read(source), original);
    // The list names only parts that hold exactly their bytes of the source; so does the script.
    const QString list = folder + "/movie.$$$";
    if (!QFile::exists(list)) {
        QVERIFY(!QFile::exists(folder + "/Tavrin.bat"));
        return;
    }
    const QByteArray listed = read(list);
    QVERIFY(listed.isEmpty() || listed.endsWith("\r\n"));
    qint64 k = 0;
    for (const QByteArray &line : listed.split('\n')) {
        if (line.isEmpty())
            continue;
        const QString name = QStringLiteral("movie.%1").arg(k, 3, 10, QChar('0'));
        QCOMPARE(line, name.toLatin1() + '\r');
        QVERIFY2(read(folder + '/' + name) == original.mid(k * partSize, partSize),
                 qPrintable(name));
        ++k;
    }
    // Nothing certifies a set that is not whole, and nothing of the checksum file is left.
    QCOMPARE(read(folder + "/movie.sha256"), QByteArray("<missing>"));
    QVERIFY(QDir(folder).entryList({".tavrin-*"}, QDir::Files | QDir::Hidden).isEmpty());
    // No script rebuilds part of the file.
    QVERIFY(!QFile::exists(folder + "/Tavrin.bat"));
    QVERIFY(!QFile::exists(path("Tavrin.bat")));
}

void tst_faults::joinFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("messageParts");
    QTest::addColumn<bool>("checksums"); // whether the set has its checksum file

    const QString failed = "Join failed:";
    QTest::newRow("full file system")
        << "tmpfs" << QStringList{failed, "joined.bin", "No space left"} << false;
    QTest::newRow("full file system, checked")
        << "tmpfs" << QStringList{failed, "joined.bin", "No space left"} << true;
    QTest::newRow("file size limit")
        << "fsize" << QStringList{failed, "joined.bin", "File too large"} << false;
    QTest::newRow("EIO at the second read of a part")
        << "strace pread64 EIO 2 set/movie.001 rw"
        << QStringList{failed, "movie.001", "Input/output error"} << false;
    QTest::newRow("EIO at the second read of a part, checked")
        << "strace pread64 EIO 2 set/movie.001"
        << QStringList{failed, "movie.001", "Input/output error"} << true;
    QTest::newRow("EIO reading the checksum file")
        << "strace read EIO 1 set/movie.sha256"
        << QStringList{"Cannot read", "movie.sha256", "Input/output error", "Cannot continue."}
        << true;
    QTest::newRow("target cannot be put in place")
        << "strace rename,renameat,renameat2 EIO 1 -"
        << QStringList{failed, "Cannot replace", "joined.bin", "Input/output error"} << true;
    QTest::newRow("unreadable part")
        << "eacces-part" << QStringList{failed, "movie.001", "Permission denied"} << false;
    QTest::newRow("target folder not writable")
        << "eacces-folder" << QStringList{failed, "joined.bin", "Permission denied"} << false;
}

void tst_faults::joinFaults()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, messageParts);
    QFETCH(bool, checksums);

    // Four parts of 3 MiB: more than the small file system and the size limit take.
    QDir().mkpath(path("set"));
    QByteArray list;
    for (int k = 0; k < 4; ++k) {
        const QString name = QStringLiteral("movie.%1").arg(k, 3, 10, QChar('0'));
        write(path("set/" + name), pattern(3 * MiB, k));
        list += name.toLatin1() + "\r\n";
    }
    write(path("set/movie.$$$"), list);
    if (checksums)
        write(path("set/movie.sha256"), expectedChecksums(path("set"), list));
    const FolderSnapshot setBefore({path("set")});

    QString folder = path("target");
    QDir().mkpath(folder);
    if (fault == "tmpfs" && !mountSmallFileSystem(folder))
        QSKIP("mounting a small tmpfs is not allowed here");
    const QByteArray existing = "the target as it was before the join";
    const QString target = write(folder + "/joined.bin", existing);
    if (fault == "eacces-part")
        QVERIFY(QFile::setPermissions(path("set/movie.001"), {}));
    if (fault == "eacces-folder")
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    Run run;
    if (fault == "tmpfs" || fault == "fsize") {
        RecordingWindow window;
        window.setUp(path("set/movie.$$$"), target, Control::optmb);
        run = runInProcess(
            fault, [](FileSetOperations &o) { return o.join(); }, window);
    } else {
        run = runBench(fault, {"join", path("set/movie.$$$"), target});
    }
    if (!run.ran)
        QSKIP(qPrintable(run.skipReason));
    checkMessage(run, messageParts);
    QFile::setPermissions(path("set/movie.001"), QFile::ReadOwner | QFile::WriteOwner);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY2(setBefore.changed().isEmpty(), qPrintable(setBefore.changed()));
    QCOMPARE(read(folder + "/joined.bin"), existing);
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QVERIFY2(name == "joined.bin" || name == "full.bin", qPrintable(name));
}

// The device fails as the kernel writes the page cache back, after every write succeeded: only
// the syncs tell. No "Complete" then, and nothing that certifies the set or takes the target's
// place. Tiny parts are synced many at once, and the failure still names a file.
void tst_faults::writeBackFailures_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<qint64>("partSize");
    QTest::newRow("split into parts of 3 MiB") << "split" << 3 * MiB;
    QTest::newRow("split into parts of 4 KiB") << "split" << qint64(4096);
    QTest::newRow("join") << "join" << 3 * MiB;
}

void tst_faults::writeBackFailures()
{
    QFETCH(QString, operation);
    QFETCH(qint64, partSize);
    const QByteArray original = pattern(12 * MiB + 5);
    const QString source = write(path("in.bin"), original);
    const QString folder = path("device");
    if (const QString why = mountFailingDevice(folder); !why.isEmpty())
        QSKIP(qPrintable(why));

    RecordingWindow window;
    FileSetOperations operations(window);
    Outcome outcome;
    if (operation == "split") {
        window.setUp(source, folder + "/movie.avi", Control::Optbytes, QString::number(partSize));
        outcome = operations.split();
    } else {
        RecordingWindow splitting;
        splitting.setUp(source, path("set/movie.avi"), Control::Optbytes,
                        QString::number(partSize));
        QDir().mkpath(path("set"));
        QCOMPARE(FileSetOperations(splitting).split(), Outcome::Completed);
        window.setUp(path("set/movie.$$$"), folder + "/joined.bin", Control::optmb);
        outcome = operations.join();
    }
    QCOMPARE(outcome, Outcome::Failed);
    checkMessage(Run{true, {}, window.messages},
                 {operation == "split" ? "Split failed:" : "Join failed:", "to the device"});
    QVERIFY2(window.messages[0].text.contains(QRegularExpression("(movie|joined)\\.")),
             qPrintable(window.messages[0].text));
    if (operation == "split")
        QVERIFY(!QFile::exists(folder + "/movie.sha256"));
    else
        QVERIFY(!QFile::exists(folder + "/joined.bin"));
}

QTEST_GUILESS_MAIN(tst_faults)
#include "tst_faults.moc"
