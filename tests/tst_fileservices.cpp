#include "fileservices.h"
#include "filesyncer.h"
#include "testfiles.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace tavrin;
using namespace testfiles;

class tst_fileservices : public QObject
{
    Q_OBJECT

private slots:
    void lineReader_data();
    void lineReader();
    void lineReaderRefusesEndlessLine();
    void syncerHoldsFewHandles();
    void existence_data();
    void existence();
    void lengthOfMissingFileFails();
    void identityFollowsLinks();
    void replacingWriter_data();
    void replacingWriter();
    void replacingWriterKeepsOwner();
    void replacingWriterIntoMissingFolder();

private:
    QTemporaryDir m_dir;
};

void tst_fileservices::lineReader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("crlf lines") << QByteArray("a\r\nbb\r\n") << QStringList{"a", "bb"};
    QTest::newRow("last line without end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("cr alone ends a line") << QByteArray("a\rb\r") << QStringList{"a", "b"};
    // A list whose line ends a transfer changed to LF alone.
    QTest::newRow("lf lines") << QByteArray("m.000\nm.001\n") << QStringList{"m.000", "m.001"};
    QTest::newRow("lone lf ends a line") << QByteArray("a\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("only lf") << QByteArray("\n") << QStringList{""};
    QTest::newRow("blank line") << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "", "b"};
    QTest::newRow("cr cr lf") << QByteArray("a\r\r\n") << QStringList{"a", ""};
    QTest::newRow("lf cr") << QByteArray("a\n\r") << QStringList{"a", ""};
#ifdef Q_OS_WIN
    // The ANSI code page; Wine's default, 1252, is assumed.
    if (GetACP() == 1252)
        QTest::newRow("code page 1252")
            << QByteArray("f\xeate.000\r\n") << QStringList{QString::fromUtf8("f\xc3\xaate.000")};
#else
    QTest::newRow("utf-8") << QByteArray("f\xc3\xa9te.000\r\n")
                           << QStringList{QString::fromUtf8("f\xc3\xa9te.000")};
#endif
    // The CR LF pair split across two reads of the underlying file.
    QByteArray across(64 * 1024 - 1, 'x');
    across += "\r\nnext\r\n";
    QTest::newRow("crlf across reads")
        << across << QStringList{QString(64 * 1024 - 1, u'x'), "next"};
    QByteArray longLine(200 * 1024, 'y');
    QTest::newRow("long line") << longLine + "\r\n" << QStringList{QString(200 * 1024, u'y')};
}

void tst_fileservices::lineReader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);

    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineReader reader(buffer);
    QStringList read;
    while (!reader.atEnd())
        read << reader.readLine();
    QCOMPARE(read, lines);
}

void tst_fileservices::lineReaderRefusesEndlessLine()
{
    QByteArray bytes(3 * 1024 * 1024, 'z');
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineReader reader(buffer);
    QVERIFY_THROWS_EXCEPTION(FileError, reader.readLine());
}

void tst_fileservices::existence_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");

    QVERIFY(m_dir.isValid());
    const QString d = m_dir.path();
    write(d + "/plain.bin", "x");
    QDir(d).mkdir("folder");

    QTest::newRow("ordinary file") << d + "/plain.bin" << true;
    QTest::newRow("missing") << d + "/nothing.bin" << false;
    QTest::newRow("empty name") << "" << false;
    QTest::newRow("folder") << d + "/folder" << false;
    QTest::newRow("wildcard is no pattern") << d + "/pl*.bin" << false;
    QTest::newRow("question mark") << d + "/plain.bi?" << false;
    QTest::newRow("trailing separator") << d + "/plain.bin/" << false;
    QTest::newRow("surrounding spaces") << " " + d + "/plain.bin " << false;
#ifdef Q_OS_WIN
    // Windows hides by attribute, and leaves out system files too; a leading dot means nothing.
    write(d + "/hidden.bin", "x");
    setAttributes(d + "/hidden.bin", FILE_ATTRIBUTE_HIDDEN);
    write(d + "/system.bin", "x");
    setAttributes(d + "/system.bin", FILE_ATTRIBUTE_SYSTEM);
    write(d + "/readonly.bin", "x");
    setAttributes(d + "/readonly.bin", FILE_ATTRIBUTE_READONLY);
    write(d + "/.dotted", "x");
    const QString native = QDir::toNativeSeparators(d);
    QTest::newRow("hidden attribute") << d + "/hidden.bin" << false;
    QTest::newRow("system attribute") << d + "/system.bin" << false;
    QTest::newRow("read-only attribute") << d + "/readonly.bin" << true;
    QTest::newRow("leading dot") << d + "/.dotted" << true;
    QTest::newRow("backslashes") << native + "\\plain.bin" << true;
    QTest::newRow("other case") << d + "/PLAIN.BIN" << true;
    QTest::newRow("trailing backslash") << native + "\\plain.bin\\" << false;
    QTest::newRow("device") << "NUL" << false;
    QTest::newRow("device in a folder") << native + "\\NUL" << false;
#else
    write(d + "/.hidden", "x");
    write(d + "/star*.bin", "x");
    QFile::link(d + "/plain.bin", d + "/link.bin");
    QFile::link(d + "/gone.bin", d + "/dangling.bin");
    QFile::link("/dev/null", d + "/device.bin");
    QTest::newRow("link to a file") << d + "/link.bin" << true;
    QTest::newRow("hidden file") << d + "/.hidden" << false;
    QTest::newRow("dangling link") << d + "/dangling.bin" << false;
    QTest::newRow("device") << d + "/device.bin" << false;
    QTest::newRow("wildcard in a real name") << d + "/star*.bin" << true;
    QTest::newRow("other case") << d + "/PLAIN.BIN" << false;
#endif
}

void tst_fileservices::existence()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QCOMPARE(fileExists(name), exists);
}

void tst_fileservices::lengthOfMissingFileFails()
{
    const QString name = m_dir.filePath("nowhere.bin");
    try {
        fileLength(name);
        QFAIL("no failure");
    } catch (const FileError &e) {
        QVERIFY2(e.message.contains(QDir::toNativeSeparators(name)), qPrintable(e.message));
        QVERIFY2(e.message.contains(missingFileReason()), qPrintable(e.message));
        QVERIFY2(e.message.endsWith(u'.') && !e.message.endsWith(".."), qPrintable(e.message));
    }
    QCOMPARE(fileLength(write(m_dir.filePath("five.bin"), "12345")), 5);
}

void tst_fileservices::identityFollowsLinks()
{
    const QString a = write(m_dir.filePath("id-a.bin"), "a");
    const QString b = write(m_dir.filePath("id-b.bin"), "a");
#ifndef Q_OS_WIN // a link from QFile::link is a shortcut file on Windows
    QVERIFY(QFile::link(a, m_dir.filePath("id-link.bin")));
    QCOMPARE(fileIdentity(m_dir.filePath("id-link.bin")), fileIdentity(a));
#endif
    QVERIFY(fileIdentity(a).has_value());
    QVERIFY(hardLink(a, m_dir.filePath("id-hard.bin")));
    QCOMPARE(fileIdentity(m_dir.filePath("id-hard.bin")), fileIdentity(a));
#ifdef Q_OS_WIN // names differing only in case are the same file
    QCOMPARE(fileIdentity(QDir::toNativeSeparators(a).toUpper()), fileIdentity(a).value());
#endif
    QVERIFY(fileIdentity(a) != fileIdentity(b));
    QVERIFY(!fileIdentity(m_dir.filePath("id-missing.bin")).has_value());
}

void tst_fileservices::replacingWriter_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("commit");
    QTest::newRow("new file, committed") << false << true;
    QTest::newRow("new file, discarded") << false << false;
    QTest::newRow("existing file, committed") << true << true;
    QTest::newRow("existing file, discarded") << true << false;
}

void tst_fileservices::replacingWriter()
{
    QFETCH(bool, existing);
    QFETCH(bool, commit);

    QTemporaryDir dir;
    const QString target = dir.filePath("target.bin");
    constexpr QFile::Permissions mine = QFile::ReadOwner | QFile::WriteOwner;
    if (existing) {
        write(target, "old contents, longer than the new");
        QFile::setPermissions(target, mine);
    }
    {
        ReplacingWriter writer(target);
        writer.open();
        QCOMPARE(writer.file().write("new"), 3);
#ifdef Q_OS_UNIX // Windows keeps no such permission bits
        // What is being written is nobody else's to read, whatever the umask lets others read.
        QCOMPARE(QFile::permissions(writer.file().fileName()) & 0xf0ff, mine);
#endif
        // Until the commit, the target is as it was.
        QCOMPARE(read(target), existing ? QByteArray("old contents, longer than the new")
                                        : QByteArray("<missing>"));
        if (commit)
            writer.commit();
    }
    const QByteArray expected = commit     ? QByteArray("new")
                                : existing ? QByteArray("old contents, longer than the new")
                                           : QByteArray("<missing>");
    QCOMPARE(read(target), expected);
    // No temporary file is left behind either way.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(),
             existing || commit ? 1 : 0);
#ifdef Q_OS_UNIX
    // A replaced file keeps its permissions (a private file stays private); a new one gets those
    // of any new file.
    if (existing && commit)
        QCOMPARE(QFile::permissions(target) & 0xf0ff, mine);
    if (!existing && commit) {
        QFile fresh(dir.filePath("fresh.bin"));
        QVERIFY(fresh.open(QIODevice::WriteOnly));
        fresh.close();
        QCOMPARE(QFile::permissions(target), QFile::permissions(fresh.fileName()));
    }
#endif
}

// A file replaced by root (a join run with sudo, say) stays its owner's: a file left to root,
// private to its owner, is one its owner can no longer read.
void tst_fileservices::replacingWriterKeepsOwner()
{
#ifndef Q_OS_UNIX
    QSKIP("Windows files take their folder's access rules");
#else
    if (::geteuid() != 0)
        QSKIP("giving a file to another user needs root");
    const QString target = write(m_dir.filePath("owned.bin"), "another user's file");
    const QByteArray name = QFile::encodeName(target);
    QCOMPARE(::chown(name.constData(), 4321, 4322), 0);
    QCOMPARE(::chmod(name.constData(), 0640), 0);
    ReplacingWriter writer(target);
    writer.open();
    QCOMPARE(writer.file().write("new"), 3);
    writer.commit();
    struct stat st;
    QCOMPARE(::stat(name.constData(), &st), 0);
    QCOMPARE(read(target), QByteArray("new"));
    QCOMPARE(st.st_uid, uid_t(4321));
    QCOMPARE(st.st_gid, gid_t(4322));
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
#endif
}

void tst_fileservices::replacingWriterIntoMissingFolder()
{
    ReplacingWriter writer(m_dir.filePath("no-such-folder/target.bin"));
    try {
        writer.open();
        QFAIL("no failure");
    } catch (const FileError &e) {
        QVERIFY2(e.message.contains("no-such-folder"), qPrintable(e.message));
        QVERIFY2(!e.message.contains(".tavrin-"), qPrintable(e.message));
    }
}

void tst_fileservices::syncerHoldsFewHandles()
{
    // Many small files written faster than they are synced: the files waiting for their sync
    // must not each keep a handle open, or a split of many parts runs out of them.
    const QDir handles(QStringLiteral("/proc/self/fd"));
    if (!handles.exists())
        QSKIP("counts the process's open handles in /proc");
    const auto openHandles = [&handles] {
        return handles.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size();
    };
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("part")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const qsizetype before = openHandles();

    // The syncs wait until the writer has waited for them once.
    std::mutex mutex;
    std::condition_variable changed;
    bool writerWaited = false;
    qsizetype most = 0;
    FileSyncer::setFaultForTests([&](const QString &) -> std::optional<QString> {
        std::unique_lock lock(mutex);
        most = std::max(most, openHandles() - before);
        changed.wait(lock, [&] { return writerWaited; });
        return std::nullopt;
    });
    {
        FileSyncer syncer([&] {
            std::lock_guard lock(mutex);
            writerWaited = true;
            changed.notify_all();
        });
        for (int i = 0; i < 500; ++i)
            syncer.syncData(file);
        syncer.finish();
    }
    FileSyncer::setFaultForTests({});
    QVERIFY2(most <= qsizetype(FileSyncer::maxWaiting) + 2, qPrintable(QString::number(most)));
}

QTEST_GUILESS_MAIN(tst_fileservices)
#include "tst_fileservices.moc"
