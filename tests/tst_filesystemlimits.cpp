#include "filesystemlimits.h"
#include "partsizelimit.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrin;

namespace {

constexpr qint64 fat32Largest = 4'294'967'295;
constexpr qint64 fat16Largest = 2'147'483'647;

} // namespace

class tst_filesystemlimits : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void fatByClusterCount_data();
    void fatByClusterCount();
    void byWindowsName_data();
    void byWindowsName();
    void thisMachine_data();
    void thisMachine();
    void missingFolder();
    void standIn();
    void message_data();
    void message();
};

void tst_filesystemlimits::cleanup()
{
    setFileSystemLimitQuery({});
}

void tst_filesystemlimits::fatByClusterCount_data()
{
    QTest::addColumn<qint64>("clusters");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("largest");

    QTest::newRow("a floppy") << qint64(2847) << "FAT12" << fat16Largest;
    QTest::newRow("largest FAT12") << qint64(4084) << "FAT12" << fat16Largest;
    QTest::newRow("smallest FAT16") << qint64(4085) << "FAT16" << fat16Largest;
    QTest::newRow("largest FAT16") << qint64(65524) << "FAT16" << fat16Largest;
    QTest::newRow("smallest FAT32") << qint64(65525) << "FAT32" << fat32Largest;
    QTest::newRow("a 64 GB stick") << qint64(1'953'120) << "FAT32" << fat32Largest;
    QTest::newRow("largest FAT32") << qint64(268'435'445) << "FAT32" << fat32Largest;
}

void tst_filesystemlimits::fatByClusterCount()
{
    QFETCH(qint64, clusters);
    QFETCH(QString, name);
    QFETCH(qint64, largest);

    const FileSystemLimit limit = fatLimit(clusters);
    QCOMPARE(limit.name, name);
    QCOMPARE(limit.largestFile, largest);
    QVERIFY(limit.holds(largest));
    QVERIFY(!limit.holds(largest + 1));
}

void tst_filesystemlimits::byWindowsName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("largest");

    QTest::newRow("FAT32") << "FAT32" << fat32Largest;
    QTest::newRow("FAT12 or FAT16") << "FAT" << fat16Largest;
    QTest::newRow("another case") << "fat32" << fat32Largest;
    QTest::newRow("exFAT") << "exFAT" << noFileSizeLimit;
    QTest::newRow("NTFS") << "NTFS" << noFileSizeLimit;
    QTest::newRow("ReFS") << "ReFS" << noFileSizeLimit;
    QTest::newRow("a name not known") << "ZZFS" << noFileSizeLimit;
}

void tst_filesystemlimits::byWindowsName()
{
    QFETCH(QString, name);
    QFETCH(qint64, largest);

    const FileSystemLimit limit = namedFileSystemLimit(name);
    QCOMPARE(limit.name, name);
    QCOMPARE(limit.largestFile, largest);
}

void tst_filesystemlimits::thisMachine_data()
{
    QTest::addColumn<QString>("folder"); // empty: a fresh temporary folder

    QTest::newRow("temporary folder") << "";
#ifdef Q_OS_LINUX
    // The C library answers 32 bits for tmpfs, which holds files far larger than 2 GiB.
    QTest::newRow("tmpfs") << "/dev/shm";
#endif
}

// This machine mounts no FAT volume: ext4, tmpfs (and Wine's NTFS) have no limit below 2^63.
void tst_filesystemlimits::thisMachine()
{
    QFETCH(QString, folder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (folder.isEmpty())
        folder = dir.path();
    else if (!QDir(folder).exists())
        QSKIP("no such folder here");

    const std::optional<FileSystemLimit> limit = fileSystemLimit(folder);
    QVERIFY(limit);
    QVERIFY(!limit->name.isEmpty());
    qInfo("%s is on %s", qPrintable(QDir::toNativeSeparators(folder)), qPrintable(limit->name));
    QCOMPARE(limit->largestFile, noFileSizeLimit);
    QVERIFY(limit->holds(qint64(1) << 40));
}

void tst_filesystemlimits::missingFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(fileSystemLimit(dir.filePath(QStringLiteral("no/such/folder"))), std::nullopt);
}

void tst_filesystemlimits::standIn()
{
    QStringList asked;
    setFileSystemLimitQuery([&asked](const QString &folder) -> std::optional<FileSystemLimit> {
        asked.append(folder);
        return fatLimit(1'000'000);
    });
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::optional<FileSystemLimit> limit = fileSystemLimit(dir.path());
    QVERIFY(limit);
    QCOMPARE(limit->name, QStringLiteral("FAT32"));
    QCOMPARE(limit->largestFile, fat32Largest);
    QCOMPARE(asked, QStringList{dir.path()});
    // The system's answer stays reachable, and comes back when the stand-in goes.
    QCOMPARE(systemFileSystemLimit(dir.path())->largestFile, noFileSizeLimit);
    QVERIFY(setFileSystemLimitQuery({}));
    QCOMPARE(fileSystemLimit(dir.path())->largestFile, noFileSizeLimit);
    QCOMPARE(asked.size(), 1);
}

void tst_filesystemlimits::message_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("largest");
    QTest::addColumn<qint64>("partSize");
    QTest::addColumn<QString>("text");

    QTest::newRow("4,500 MiB onto FAT32")
        << "FAT32" << fat32Largest << qint64(4500) * 1024 * 1024
        << QStringLiteral("Parts of 4,718,592,000 bytes do not fit on the destination: its file "
                          "system, FAT32, holds no file larger than 4,294,967,295 bytes. The "
                          "largest part size that fits is 4,294,967,295 bytes (the part size "
                          "\u201cFAT32 stick\u201d).");
    QTest::newRow("one byte too many for FAT16")
        << "FAT16" << fat16Largest << qint64(2'147'483'648)
        << QStringLiteral("Parts of 2,147,483,648 bytes do not fit on the destination: its file "
                          "system, FAT16, holds no file larger than 2,147,483,647 bytes. The "
                          "largest part size that fits is 2,147,483,647 bytes.");
}

void tst_filesystemlimits::message()
{
    QFETCH(QString, name);
    QFETCH(qint64, largest);
    QFETCH(qint64, partSize);
    QFETCH(QString, text);

    QCOMPARE(partTooLargeMessage(FileSystemLimit{name, largest}, partSize), text);
}

QTEST_APPLESS_MAIN(tst_filesystemlimits)
#include "tst_filesystemlimits.moc"
