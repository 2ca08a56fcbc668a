#include "bytecopier.h"
#include "fileservices.h"
#include "filesystemlimits.h"
#include "operations.h"
#include "recordingwindow.h"
#include "testfiles.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <limits>
#include <optional>

using namespace tavrin;
using namespace testfiles;

Q_DECLARE_METATYPE(tavrin::Control)
Q_DECLARE_METATYPE(tavrin::ByteCopier::Method)

class tst_split : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void refusals_data();
    void refusals();
    void splits_data();
    void splits();
    void stepsInOrder();
    void sparseSourceStaysExact_data();
    void sparseSourceStaysExact();
    void refusesToDestroyItsSource_data();
    void refusesToDestroyItsSource();
    void partsTooLargeForTheDestination_data();
    void partsTooLargeForTheDestination();
    void sourceReachedByAnotherName_data();
    void sourceReachedByAnotherName();
    void failures_data();
    void failures();
    void closingStopsAtNextYield();
    void overAnOlderSet();
    void partsPastNumber999();
    void destinationWithoutFolder_data();
    void destinationWithoutFolder();
    void nameOutsideTheCodePage();
    void namesThatCannotBeCarried_data();
    void namesThatCannotBeCarried();
    void checksumFileReadByOtherTools_data();
    void checksumFileReadByOtherTools();

private:
    QString path(const QString &name) const { return m_dir->path(name); }
    std::optional<ScratchFolder> m_dir;
};

void tst_split::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    ByteCopier::setMethod(ByteCopier::Method::Fastest);
}

void tst_split::cleanup()
{
    ByteCopier::setMethod(ByteCopier::Method::Fastest);
    m_dir.reset();
}

void tst_split::refusals_data()
{
    QTest::addColumn<QString>("source");      // a name in the test folder, or a literal text
    QTest::addColumn<qint64>("sourceLength"); // -1: no file is made
    QTest::addColumn<QString>("destination");
    QTest::addColumn<Control>("mode");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Control>("focus");

    const QString dest = "out.avi";
    const Control src = Control::txtSrc;
    const QString notFound = "Source file not found at location!";
    const QString tooBig = "File size cannot be equal or greater than file size!";

    QTest::newRow("empty source") << "" << qint64(-1) << dest << Control::optmb << "1"
                                  << "Source file cannot be empty!" << src;
    QTest::newRow("source of spaces") << "   " << qint64(-1) << dest << Control::optmb << "1"
                                      << "Source file cannot be empty!" << src;
    QTest::newRow("missing source")
        << "missing.bin" << qint64(-1) << dest << Control::optmb << "1" << notFound << src;
    QTest::newRow("source is a folder")
        << "<folder>" << qint64(-1) << dest << Control::optmb << "1"
        << notFound + " \"<folder>\" is a folder, not a file." << src;
#ifdef Q_OS_WIN
    // Windows hides by attribute, not by a leading dot, and leaves out system files too.
    QTest::newRow("hidden source") << "hidden-attribute.bin" << qint64(10) << dest
                                   << Control::Optbytes << "3" << notFound << src;
    QTest::newRow("system source") << "system-attribute.bin" << qint64(10) << dest
                                   << Control::Optbytes << "3" << notFound << src;
#else
    QTest::newRow("hidden source")
        << ".hidden" << qint64(10) << dest << Control::Optbytes << "3" << notFound << src;
#endif
    QTest::newRow("spaces around a real source are kept")
        << " <padded> " << qint64(10) << dest << Control::Optbytes << "3" << notFound << src;
    QTest::newRow("empty destination") << "in.bin" << qint64(10) << "  " << Control::Optbytes << "3"
                                       << "Destination file cannot be empty!" << Control::txtDest;
    QTest::newRow("count abc") << "in.bin" << qint64(10) << dest << Control::OptFile << "abc"
                               << "File count should be greater than 1!" << Control::txtFileNo;
    QTest::newRow("count 1") << "in.bin" << qint64(10) << dest << Control::OptFile << "1.9"
                             << "File count should be greater than 1!" << Control::txtFileNo;
    QTest::newRow("count 1000") << "in.bin" << qint64(10) << dest << Control::OptFile << "1000"
                                << "File count cannot be equal or greater than 1000!"
                                << Control::txtFileNo;
    QTest::newRow("empty source by count")
        << "in.bin" << qint64(0) << dest << Control::OptFile << "2"
        << "The source file is empty: there is nothing to split." << src;
    QTest::newRow("0 bytes") << "in.bin" << qint64(10) << dest << Control::Optbytes << "0"
                             << "File size should be greater than 0 Byte!" << Control::txtfilesize;
    QTest::newRow("0.0005 kilobytes")
        << "in.bin" << qint64(10) << dest << Control::optkb << "0.0005"
        << "File size should be greater than 0 Kilo Byte!" << Control::txtkilobytes;
    QTest::newRow("empty megabytes")
        << "in.bin" << qint64(10) << dest << Control::optmb << ""
        << "File size should be greater than 0 Mega Byte!" << Control::txtmegabytes;
    QTest::newRow("size of the whole source") << "in.bin" << qint64(10) << dest << Control::Optbytes
                                              << "10" << tooBig << Control::txtfilesize;
    QTest::newRow("kilobyte on a smaller source")
        << "in.bin" << qint64(1000) << dest << Control::optkb << "1" << tooBig
        << Control::txtkilobytes;
    QTest::newRow("megabytes beyond a double") << "in.bin" << qint64(1000) << dest << Control::optmb
                                               << "1e305" << tooBig << Control::txtmegabytes;
    QTest::newRow("empty source by size") << "in.bin" << qint64(0) << dest << Control::Optbytes
                                          << "1" << tooBig << Control::txtfilesize;
    QTest::newRow("one-byte source by size") << "in.bin" << qint64(1) << dest << Control::Optbytes
                                             << "1" << tooBig << Control::txtfilesize;
}

void tst_split::refusals()
{
    QFETCH(QString, source);
    QFETCH(qint64, sourceLength);
    QFETCH(QString, destination);
    QFETCH(Control, mode);
    QFETCH(QString, number);
    QFETCH(QString, message);
    QFETCH(Control, focus);

    if (source == "<folder>") {
        QDir(m_dir->path()).mkdir("folder");
        source = path("folder");
        message.replace("<folder>", QDir::toNativeSeparators(source));
    } else if (source == " <padded> ") {
        write(path("padded.bin"), pattern(sourceLength));
        source = " " + path("padded.bin") + " ";
    } else if (sourceLength >= 0) {
        source = write(path(source), pattern(sourceLength));
    }
#ifdef Q_OS_WIN
    if (source.endsWith("hidden-attribute.bin"))
        QVERIFY(setAttributes(source, FILE_ATTRIBUTE_HIDDEN));
    if (source.endsWith("system-attribute.bin"))
        QVERIFY(setAttributes(source, FILE_ATTRIBUTE_SYSTEM));
#endif
    const FolderSnapshot before({m_dir->path()});

    RecordingWindow window;
    window.progressValue = 42;
    window.setUp(source, destination, mode, number);
    FileSetOperations operations(window);
    QCOMPARE(operations.split(), Outcome::Refused);

    QCOMPARE(window.messageTexts(), QStringList{message});
    QCOMPARE(window.messages.first().icon, MessageIcon::Information);
    QCOMPARE(window.focusMoves, QList<Control>{focus});
    QCOMPARE(window.backgrounds, QStringList{"G"});
    QVERIFY(window.progressVisible);
    QCOMPARE(window.progressValue, 42.0f); // the bar keeps the value it last had
    QCOMPARE(window.lockChanges(), QStringList());
    QCOMPARE(window.text(Control::txtDest), destination);
    QVERIFY2(before.changed().isEmpty(), qPrintable(before.changed()));
}

void tst_split::splits_data()
{
    QTest::addColumn<ByteCopier::Method>("method");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<Control>("mode");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QList<qint64>>("parts");
    QTest::addColumn<float>("finalProgress");

    using L = QList<qint64>;
    const std::pair<ByteCopier::Method, const char *> methods[] = {
        {ByteCopier::Method::Fastest, "fastest"},
        {ByteCopier::Method::SendFile, "sendfile"},
        {ByteCopier::Method::ReadWrite, "read/write"}};
    for (const auto &[method, m] : methods) {
        QTest::addRow("10 bytes by 3 bytes, %s", m)
            << method << qint64(10) << Control::Optbytes << "3" << L{3, 3, 3, 1} << 100.0f;
        QTest::addRow("9 bytes by 3 bytes, %s", m)
            << method << qint64(9) << Control::Optbytes << "3" << L{3, 3, 3} << 100.0f;
        QTest::addRow("10 bytes in 2, %s", m)
            << method << qint64(10) << Control::OptFile << "2" << L{5, 5} << 100.0f;
        QTest::addRow("2100 bytes by 1 kilobyte, %s", m)
            << method << qint64(2100) << Control::optkb << "1" << L{1024, 1024, 52} << 100.0f;
        QTest::addRow("3 MiB + 5 by 1 megabyte, %s", m)
            << method << qint64(3 * 1024 * 1024 + 5) << Control::optmb << "1"
            << L{1 << 20, 1 << 20, 1 << 20, 5} << 100.0f;
        QTest::addRow("lenient number, %s", m)
            << method << qint64(10) << Control::Optbytes << " 4 bytes" << L{4, 4, 2} << 100.0f;
    }
    QTest::newRow("six parts end below 100")
        << ByteCopier::Method::Fastest << qint64(60) << Control::OptFile << "6"
        << L{10, 10, 10, 10, 10, 10} << 99.99999237060547f;
    QTest::newRow("one less than the length") << ByteCopier::Method::Fastest << qint64(100)
                                              << Control::Optbytes << "99" << L{99, 1} << 100.0f;
    QTest::newRow("fractional size") << ByteCopier::Method::Fastest << qint64(1000)
                                     << Control::Optbytes << "100.5" << L{} << 100.0f;
    QTest::newRow("fractional count") << ByteCopier::Method::Fastest << qint64(10)
                                      << Control::OptFile << "2.5" << L{4, 4, 2} << 100.0f;
    QTest::newRow("999 parts") << ByteCopier::Method::Fastest << qint64(5000) << Control::OptFile
                               << "999" << L{} << -1.0f;
    QTest::newRow("one-byte source by count")
        << ByteCopier::Method::Fastest << qint64(1) << Control::OptFile << "2" << L{0, 1} << 100.0f;
}

void tst_split::splits()
{
    QFETCH(ByteCopier::Method, method);
    QFETCH(qint64, length);
    QFETCH(Control, mode);
    QFETCH(QString, number);
    QFETCH(QList<qint64>, parts);
    QFETCH(float, finalProgress);

    ByteCopier::setMethod(method);
    const QByteArray original = pattern(length);
    QDir(m_dir->path()).mkdir("out");
    RecordingWindow window;
    window.setUp(write(path("movie.avi"), original), path("out/movie.avi"), mode, number);
    FileSetOperations operations(window);
    QCOMPARE(operations.split(), Outcome::Completed);

    QCOMPARE(window.messageTexts(), QStringList{"File Split Complete"});
    QCOMPARE(window.text(Control::txtDest), path("out/movie"));
    QCOMPARE(operations.listPath, path("out/movie.$$$"));
    QCOMPARE(operations.targetName, QString("movie.avi"));
    QCOMPARE(window.lockChanges(), lockSteps("disable"));

    // The list names the parts in order, and the parts put together are the source.
    const QList<QByteArray> lines = read(path("out/movie.$$$")).split('\n');
    QCOMPARE(lines.last(), QByteArray());
    const qsizetype count = lines.size() - 1;
    if (!parts.isEmpty())
        QCOMPARE(count, parts.size());
    QByteArray joined;
    for (qsizetype k = 0; k < count; ++k) {
        const QString name = QStringLiteral("movie.%1").arg(k, 3, 10, QLatin1Char('0'));
        QCOMPARE(lines[k], name.toLatin1() + '\r');
        const QByteArray part = read(path("out/" + name));
        if (!parts.isEmpty())
            QCOMPARE(part.size(), parts[k]);
        joined += part;
    }
    QCOMPARE(joined, original);
    QVERIFY(!QFile::exists(path(QStringLiteral("out/movie.%1").arg(count, 3, 10, QChar('0')))));
    QCOMPARE(read(path("out/movie.sha256")),
             expectedChecksums(path("out"), read(path("out/movie.$$$"))));

    // One yield before every part but the last, and the bar follows every part.
    QCOMPARE(window.yields, int(count - 1));
    QCOMPARE(window.progressValues.size(), int(count + 1));
    QCOMPARE(window.progressValues.first(), 0.0f);
    if (finalProgress >= 0)
        QCOMPARE(window.progressValue, finalProgress);
    // The script lies beside the parts, not in the current folder.
    QVERIFY(!QFile::exists(path("Tavrin.bat")));
    const QByteArray script = read(path("out/Tavrin.bat"));
    QVERIFY(script.contains("copy \"movie.000\"  \"Tavrin.tmp\" \r\n"));
    QVERIFY(script.contains("MOVE /Y \"Tavrin.tmp\" \"movie.avi\" >NUL\r\n"));
}

void tst_split::stepsInOrder()
{
    RecordingWindow window;
    window.setUp(write(path("ten.bin"), pattern(10)), path("out.avi"), Control::Optbytes, "3");
    FileSetOperations operations(window);
    QCOMPARE(operations.split(), Outcome::Completed);

    const QStringList expected =
        QStringList{"background G", "show Pb", "text txtDest " + path("out")} +
        lockSteps("disable") +
        QStringList{"yield", "yield", "yield", "message File Split Complete"};
    QCOMPARE(window.log, expected);
    QCOMPARE(window.progressValues, (QList<float>{0, 30, 60, 90, 100}));
}

void tst_split::sparseSourceStaysExact_data()
{
    QTest::addColumn<ByteCopier::Method>("method");
    QTest::addColumn<QString>("bytes");
    const std::pair<ByteCopier::Method, const char *> methods[] = {
        {ByteCopier::Method::Fastest, "fastest"}, {ByteCopier::Method::SendFile, "sendfile"}};
    for (const auto &[method, m] : methods) {
        QTest::addRow("parts inside holes and data, %s", m) << method << "100000";
        QTest::addRow("parts of one hole block, %s", m) << method << "4096";
        QTest::addRow("odd part size, %s", m) << method << "333333";
        QTest::addRow("two parts, %s", m) << method << "1600000";
    }
}

void tst_split::sparseSourceStaysExact()
{
    QFETCH(ByteCopier::Method, method);
    QFETCH(QString, bytes);
    ByteCopier::setMethod(method);

    // Holes at the start, in the middle and at the end, with data between them.
    const qint64 length = 3 * 1024 * 1024 + 5;
    QFile sparse(path("sparse.img"));
    QVERIFY(sparse.open(QIODevice::WriteOnly));
    QVERIFY(sparse.resize(length));
    for (const qint64 at : {qint64(200000), qint64(1048576), qint64(2000000)}) {
        QVERIFY(sparse.seek(at));
        QVERIFY(sparse.write(pattern(70000, int(at))) == 70000);
    }
    sparse.close();
    const QByteArray original = read(path("sparse.img"));

    RecordingWindow window;
    window.setUp(path("sparse.img"), path("s.img"), Control::Optbytes, bytes);
    QCOMPARE(FileSetOperations(window).split(), Outcome::Completed);
    QByteArray joined;
    for (const QByteArray &line : read(path("s.$$$")).split('\n')) {
        if (!line.isEmpty())
            joined += read(path(QString::fromLatin1(line.trimmed())));
    }
    QCOMPARE(joined.size(), original.size());
    QVERIFY(joined == original);
    QCOMPARE(read(path("s.sha256")), expectedChecksums(m_dir->path(), read(path("s.$$$"))));
}

void tst_split::refusesToDestroyItsSource_data()
{
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("mode");

    QTest::newRow("the part list") << "movie.$$$"
                                   << "movie.avi"
                                   << "name";
    QTest::newRow("the first part") << "movie.000"
                                    << "movie"
                                    << "name";
    QTest::newRow("the checksum file") << "movie.sha256"
                                       << "movie.avi"
                                       << "name";
    QTest::newRow("a later part") << "movie.002"
                                  << "movie.mkv"
                                  << "name";
    QTest::newRow("a hard link to a part") << "other.bin"
                                           << "movie.avi"
                                           << "hardlink";
#ifndef Q_OS_WIN // QFile::link makes a shortcut on Windows, which the system does not follow
    QTest::newRow("a part that links to the source") << "other.bin"
                                                     << "movie.avi"
                                                     << "symlink";
#endif
}

void tst_split::refusesToDestroyItsSource()
{
    QFETCH(QString, sourceName);
    QFETCH(QString, destination);
    QFETCH(QString, mode);

    QString source = path(sourceName);
    write(source, pattern(100));
    if (mode == "hardlink")
        QVERIFY(hardLink(source, path("movie.001")));
    else if (mode == "symlink")
        QVERIFY(QFile::link(source, path("movie.001")));
    const FolderSnapshot before({m_dir->path()});

    RecordingWindow window;
    window.setUp(source, path(destination), Control::Optbytes, "30");
    FileSetOperations operations(window);
    QCOMPARE(operations.split(), Outcome::Refused);
    QCOMPARE(window.messages.size(), 1);
    QVERIFY2(window.messages[0].text.contains("would be destroyed"),
             qPrintable(window.messages[0].text));
    QCOMPARE(window.focusMoves, QList<Control>{Control::txtDest});
    QCOMPARE(window.lockChanges(), QStringList());
    QVERIFY2(before.changed().isEmpty(), qPrintable(before.changed()));
    QCOMPARE(window.text(Control::txtDest), path(destination));
}

void tst_split::partsTooLargeForTheDestination_data()
{
    QTest::addColumn<QString>("fileSystem"); // what the stand-in says of the destination
    QTest::addColumn<qint64>("largestFile");
    QTest::addColumn<Control>("mode");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message"); // empty: the split goes ahead

    // A 1,000-byte source on a file system that the stand-in makes hold very little.
    QTest::newRow("parts too large") << "FAT32" << qint64(300) << Control::Optbytes << "400"
                                     << "Parts of 400 bytes do not fit on the destination: its "
                                        "file system, FAT32, holds no file larger than 300 "
                                        "bytes. The largest part size that fits is 300 bytes.";
    QTest::newRow("parts that just fit") << "FAT32" << qint64(300) << Control::Optbytes << "300"
                                         << "";
    QTest::newRow("a count that makes them too large")
        << "FAT16" << qint64(300) << Control::OptFile << "3"
        << "Parts of 334 bytes";
    QTest::newRow("no limit") << "ext4" << std::numeric_limits<qint64>::max() << Control::optkb
                              << "0.5"
                              << "";
}

void tst_split::partsTooLargeForTheDestination()
{
    QFETCH(QString, fileSystem);
    QFETCH(qint64, largestFile);
    QFETCH(Control, mode);
    QFETCH(QString, number);
    QFETCH(QString, message);

    QStringList asked;
    setFileSystemLimitQuery([&](const QString &folder) {
        asked << folder;
        return std::optional<FileSystemLimit>(FileSystemLimit{fileSystem, largestFile});
    });
    const auto restore = qScopeGuard([] { setFileSystemLimitQuery({}); });
    QDir().mkpath(path("out"));
    const QString source = write(path("in.bin"), pattern(1000));
    const FolderSnapshot before({m_dir->path(), path("out")});

    RecordingWindow window;
    window.setUp(source, path("out/movie.avi"), mode, number);
    FileSetOperations operations(window);
    const Outcome outcome = operations.split();
    QCOMPARE(asked, QStringList{path("out")});
    if (message.isEmpty()) {
        QCOMPARE(outcome, Outcome::Completed);
        return;
    }
    // Refused before anything was written, with the size box in focus and a size that fits
    // offered to the window.
    QCOMPARE(outcome, Outcome::Refused);
    expectOneMessage(window, {message}, MessageIcon::Information);
    QCOMPARE(window.focusMoves,
             QList<Control>{mode == Control::OptFile ? Control::txtFileNo : Control::txtfilesize});
    QVERIFY(window.log.contains(QStringLiteral("offer %1").arg(largestFile)));
    QCOMPARE(window.lockChanges(), QStringList());
    QVERIFY2(before.changed().isEmpty(), qPrintable(before.changed()));
}

void tst_split::sourceReachedByAnotherName_data()
{
    QTest::addColumn<QString>("how");

    // A second name for the source appears where a part goes after the split looked: the split
    // finds it when it opens the part, before it cuts anything.
    QTest::newRow("a hard link made during the split") << "hard link";
#ifdef Q_OS_LINUX
    // A folder that ignores case (vfat, exFAT, a case-folding ext4 or tmpfs) finds MOVIE.001
    // under the name movie.001, which the split's look at the folder misses.
    QTest::newRow("another case of the name, on a case-folding folder") << "case folding";
#endif
}

void tst_split::sourceReachedByAnotherName()
{
    QFETCH(QString, how);

    QString folder = path("out");
    QVERIFY(QDir().mkpath(folder));
    if (how == "case folding") {
        // Only where the kernel folds case for tmpfs and root may mount one.
        const int mounted =
            QProcess::execute("mount", {"-t", "tmpfs", "-o", "casefold,size=4m", "tmpfs", folder});
        if (mounted != 0)
            QSKIP("no case-folding file system can be mounted here");
        QVERIFY(QProcess::execute("chattr", {"+F", folder}) == 0);
    }
    const QByteArray original = pattern(1000);
    const QString source =
        write(how == "case folding" ? folder + "/MOVIE.001" : path("in.bin"), original);

    RecordingWindow window;
    window.setUp(source, folder + "/movie.avi", Control::Optbytes, "300");
    if (how == "hard link")
        window.onYield = [&](int n) {
            if (n == 1)
                QVERIFY(hardLink(source, folder + "/movie.001"));
        };
    FileSetOperations operations(window);
    const Outcome outcome = operations.split();
    const QString shown = window.messages.value(0).text;
    QCOMPARE(read(source), original);
    if (how == "case folding")
        QProcess::execute("umount", {folder});
    QCOMPARE(outcome, Outcome::Failed);
    QVERIFY2(shown.contains("it is the source file, reached by another name"), qPrintable(shown));
    QVERIFY2(shown.contains("movie.001"), qPrintable(shown));
}

void tst_split::failures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("messageParts");
    QTest::addColumn<QStringList>("listed"); // empty: no list is written
    // A Tavrin.bat lying beside the parts before the split: "", "this set" or "another set".
    QTest::addColumn<QString>("olderScript");

    const QString noScript = QStringLiteral("No rejoin script was written.");
    QTest::newRow("missing destination folder")
        << "nofolder"
        << QStringList{"Split failed: Cannot create", "nofolder", missingFileReason(), noScript}
        << QStringList() << "";
#ifdef Q_OS_WIN
    // Another program holds the second part open.
    const QString fault = "held";
    const QStringList reason{"Split failed: Cannot create", "movie.001", "names the first part"};
#else
    const QString fault = "devfull";
    const QStringList reason{"Split failed: Cannot write", "movie.001", "No space left on device",
                             "names the first part"};
#endif
    QTest::newRow("a part that cannot be written")
        << fault << reason + QStringList{noScript} << QStringList{"movie.000"} << "";
    QTest::newRow("a part that cannot be written, older script of the set")
        << fault << reason + QStringList{"No rejoin script was written, and the older", "removed"}
        << QStringList{"movie.000"} << "this set";
    QTest::newRow("a part that cannot be written, script of another set")
        << fault << reason + QStringList{noScript} << QStringList{"movie.000"} << "another set";
}

void tst_split::failures()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, messageParts);
    QFETCH(QStringList, listed);
    QFETCH(QString, olderScript);

    const QByteArray original = pattern(100);
    QDir(m_dir->path()).mkdir("in");
    const QString source = write(path("in/in.bin"), original);
    QString destination = path("movie.avi");
    if (setup == "nofolder")
        destination = path("nofolder/movie.avi");
    if (setup == "devfull")
        QVERIFY(QFile::link("/dev/full", path("movie.001")));
#ifdef Q_OS_WIN
    std::optional<HeldFile> held;
    if (setup == "held") {
        held.emplace(path("movie.001"));
        QVERIFY(held->isHeld());
    }
#endif
    // Scripts as an earlier split wrote them, one of this set and one of another.
    const QByteArray older =
        olderScript == "this set"
            ? QByteArray("@ECHO OFF\r\nIF EXIST \"movie.avi\" DEL \"movie.avi\"\r\n"
                         "copy \"movie.000\"  \"movie.avi\" \r\n"
                         "copy /B \"movie.avi\" +\"movie.001\"\r\n")
            : QByteArray("@ECHO OFF\r\ncopy \"film.000\"  \"Tavrin.tmp\" \r\n");
    if (!olderScript.isEmpty())
        write(path("Tavrin.bat"), older);
    // The current folder is that of the source, as after choosing it with its Open button.
    QDir::setCurrent(path("in"));

    RecordingWindow window;
    window.setUp(source, destination, Control::Optbytes, "40");
    FileSetOperations operations(window);

    QCOMPARE(operations.split(), Outcome::Failed);
    QCOMPARE(window.messages.size(), 1);
    QCOMPARE(window.messages[0].icon, MessageIcon::Critical);
    for (const QString &part : messageParts)
        QVERIFY2(window.messages[0].text.contains(part), qPrintable(window.messages[0].text));
    QCOMPARE(read(source), original);
    // The lock, once taken, stays.
    QCOMPARE(window.lockChanges(), lockSteps("disable"));
    // No script that would rebuild part of the file, anywhere; another set's stays.
    QVERIFY(!QFile::exists(path("in/Tavrin.bat")));
    if (olderScript == "another set")
        QCOMPARE(read(path("Tavrin.bat")), older);
    else
        QVERIFY(!QFile::exists(path("Tavrin.bat")));
    if (listed.isEmpty()) {
        QVERIFY(operations.listPath.isEmpty());
        return;
    }
    QByteArray expectedList;
    for (const QString &entry : listed)
        expectedList += entry.toLatin1() + "\r\n";
    QCOMPARE(read(path("movie.$$$")), expectedList);
    // Nothing certifies a set that is not whole.
    QCOMPARE(read(path("movie.sha256")), QByteArray("<missing>"));
}

void tst_split::closingStopsAtNextYield()
{
    const QByteArray original = pattern(1000);
    RecordingWindow window;
    window.setUp(write(path("in.bin"), original), path("movie.avi"), Control::Optbytes, "100");
    window.onYield = [&window](int n) {
        if (n == 4)
            window.closing = true;
    };
    FileSetOperations operations(window);
    QCOMPARE(operations.split(), Outcome::Failed);
    QCOMPARE(window.yields, 4);
    QCOMPARE(window.messages.size(), 1);
    QCOMPARE(window.messages[0].icon, MessageIcon::Critical);
    QVERIFY2(window.messages[0].text.contains("closed"), qPrintable(window.messages[0].text));
    QCOMPARE(read(path("movie.$$$")), QByteArray("movie.000\r\nmovie.001\r\nmovie.002\r\n"));
    // Nothing certifies what a stopped split left, and no temporary file of it stays.
    QCOMPARE(read(path("movie.sha256")), QByteArray("<missing>"));
    QVERIFY(QDir(m_dir->path()).entryList({".tavrin-*"}, QDir::Files | QDir::Hidden).isEmpty());
    QVERIFY(!QFile::exists(path("movie.003")));
    QCOMPARE(read(path("in.bin")), original);
}

void tst_split::overAnOlderSet()
{
    for (int k = 0; k < 6; ++k)
        write(path(QStringLiteral("movie.%1").arg(k, 3, 10, QChar('0'))), QByteArray(50, 'o'));
    const QByteArray original = pattern(30);
    RecordingWindow window;
    window.setUp(write(path("in.bin"), original), path("movie.avi"), Control::Optbytes, "10");
    FileSetOperations operations(window);
    QCOMPARE(operations.split(), Outcome::Completed);
    QCOMPARE(read(path("movie.000")) + read(path("movie.001")) + read(path("movie.002")), original);
    // The split deletes nothing, and its list names only its own parts.
    QCOMPARE(read(path("movie.005")), QByteArray(50, 'o'));
    QCOMPARE(read(path("movie.$$$")), QByteArray("movie.000\r\nmovie.001\r\nmovie.002\r\n"));
}

void tst_split::partsPastNumber999()
{
    const QByteArray original = pattern(2002);
    RecordingWindow window;
    window.setUp(write(path("in.bin"), original), path("m.x"), Control::Optbytes, "2");
    FileSetOperations operations(window);
    QCOMPARE(operations.split(), Outcome::Completed);
    QCOMPARE(read(path("m.999")), original.mid(1998, 2));
    QCOMPARE(read(path("m.1000")), original.mid(2000, 2));
    QVERIFY(read(path("m.$$$")).endsWith("m.999\r\nm.1000\r\n"));
}

void tst_split::destinationWithoutFolder_data()
{
    QTest::addColumn<QString>("destination"); // in the current folder, which is the test's own
    QTest::addColumn<QString>("base");

    QTest::newRow("a bare name") << "movie.avi"
                                 << "movie";
#ifdef Q_OS_WIN
    // The current folder of the drive: the part list must still name bare files, which the
    // join takes, and the script goes beside them.
    const QString drive = QDir::currentPath().left(2);
    QTest::newRow("a drive and a name") << drive + "movie.avi" << drive + "movie";
#endif
}

void tst_split::destinationWithoutFolder()
{
    QFETCH(QString, destination);
    QFETCH(QString, base);

    const QByteArray original = pattern(10);
    RecordingWindow window;
    window.setUp(write(path("in.bin"), original), destination, Control::Optbytes, "5");
    FileSetOperations operations(window);
    QCOMPARE(operations.split(), Outcome::Completed);
    QCOMPARE(window.text(Control::txtDest), base);
    // Wherever the system puts a name without a folder, the set lies there whole, with a list
    // of bare names and the script beside it.
    const QString list = QFileInfo(base + ".$$$").absoluteFilePath();
    const QString folder = QFileInfo(list).absolutePath();
    const auto cleanUp = qScopeGuard([&] {
        for (const char *name :
             {"movie.000", "movie.001", "movie.$$$", "movie.sha256", "Tavrin.bat"})
            QFile::remove(folder + u'/' + QLatin1String(name));
    });
    QCOMPARE(read(folder + "/movie.000") + read(folder + "/movie.001"), original);
    QCOMPARE(read(list), QByteArray("movie.000\r\nmovie.001\r\n"));
    QVERIFY(QFile::exists(folder + "/Tavrin.bat"));

    // The set joins from its list, named with its folder.
    RecordingWindow joining;
    joining.setUp(list, path("joined.avi"), Control::optmb);
    QCOMPARE(FileSetOperations(joining).join(), Outcome::Completed);
    QCOMPARE(read(path("joined.avi")), original);
}

// The part list is 8-bit text. On Linux that is UTF-8, which holds every name; a Windows code page
// does not. This case assumes a single-byte ANSI code page (Wine's default is 1252), which has
// no place for the Japanese character.
void tst_split::nameOutsideTheCodePage()
{
    const QString name = QString::fromUtf8("m\xc3\xa9moire \xe5\x90\x8d");
    if (fitsTextEncoding(name))
        QSKIP("this system's 8-bit text holds the name");
    const QString source = write(path("in.bin"), pattern(100));
    const FolderSnapshot before({m_dir->path()});

    RecordingWindow window;
    window.setUp(source, path(name + ".avi"), Control::Optbytes, "30");
    FileSetOperations operations(window);
    QCOMPARE(operations.split(), Outcome::Refused);
    QCOMPARE(window.messages.size(), 1);
    const QString text = window.messages[0].text;
    QVERIFY2(text.contains(QDir::toNativeSeparators(path(name))), qPrintable(text));
    QVERIFY2(text.contains("cannot be listed") && text.contains(textEncodingName()),
             qPrintable(text));
    QCOMPARE(window.focusMoves, QList<Control>{Control::txtDest});
    QCOMPARE(window.lockChanges(), QStringList());
    QVERIFY2(before.changed().isEmpty(), qPrintable(before.changed()));

    // A name the code page holds, accents and all, splits and joins back.
    const QString held = QString::fromUtf8("m\xc3\xa9moire");
    window.setUp(source, path(held + ".avi"), Control::Optbytes, "30");
    QCOMPARE(operations.split(), Outcome::Completed);
    window.setUp(path(held + ".$$$"), path("joined.bin"), Control::optmb);
    QCOMPARE(operations.join(), Outcome::Completed);
    QCOMPARE(read(path("joined.bin")), pattern(100));
}

// Names Tavrin cannot carry unchanged are refused before anything is written: a control character
// would end a line of the part list, and bytes that are not valid in the system's encoding reach
// the program as U+FFFD, by which it would read or write another file.
void tst_split::namesThatCannotBeCarried_data()
{
    QTest::addColumn<bool>("join");
    QTest::addColumn<QByteArray>("source"); // the name's bytes, in the test's folder
    QTest::addColumn<QByteArray>("destination");
    QTest::addColumn<QString>("message");
    QTest::addColumn<Control>("focus");

    const QString control = "their name holds a control character (U+%1)";
    QTest::newRow("carriage return") << false << QByteArray("in.bin") << QByteArray("out\r.avi")
                                     << control.arg("000D") << Control::txtDest;
    QTest::newRow("line feed") << false << QByteArray("in.bin") << QByteArray("out\n.avi")
                               << control.arg("000A") << Control::txtDest;
    QTest::newRow("delete") << false << QByteArray("in.bin") << QByteArray("o\x7fut.avi")
                            << control.arg("007F") << Control::txtDest;
#ifndef Q_OS_WIN
    const QString invalid = "is not valid UTF-8";
    QTest::newRow("source not valid UTF-8")
        << false << QByteArray("a\xfe") << QByteArray("out.avi") << invalid << Control::txtSrc;
    QTest::newRow("destination not valid UTF-8")
        << false << QByteArray("in.bin") << QByteArray("x\xffy.avi") << invalid << Control::txtDest;
    QTest::newRow("join target not valid UTF-8")
        << true << QByteArray("set.$$$") << QByteArray("x\xffy.bin") << invalid << Control::txtDest;
#endif
}

void tst_split::namesThatCannotBeCarried()
{
    QFETCH(bool, join);
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, destination);
    QFETCH(QString, message);
    QFETCH(Control, focus);

    const QByteArray folder = QFile::encodeName(m_dir->path()) + '/';
    // The file the name stands for (made from its bytes, which Qt would not keep), and the one
    // its decoded text would reach.
    std::FILE *file = std::fopen((folder + source).constData(), "wb");
    QVERIFY(file);
    const QByteArray bytes = pattern(100);
    QCOMPARE(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file), size_t(bytes.size()));
    QCOMPARE(std::fclose(file), 0);
    write(path(QFile::decodeName(source)), pattern(50, 1));
    if (join) {
        write(path("set.000"), pattern(10));
        write(path("set.$$$"), "set.000\r\n");
    }
    const FolderSnapshot before({m_dir->path()});

    RecordingWindow window;
    window.setUp(QFile::decodeName(folder + source), QFile::decodeName(folder + destination),
                 Control::Optbytes, "30");
    FileSetOperations operations(window);
    QCOMPARE(join ? operations.join() : operations.split(), Outcome::Refused);
    expectOneMessage(window, {message}, MessageIcon::Information);
    QCOMPARE(window.focusMoves, QList<Control>{focus});
    QCOMPARE(window.lockChanges(), QStringList());
    QVERIFY2(before.changed().isEmpty(), qPrintable(before.changed()));
}

void tst_split::checksumFileReadByOtherTools_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QString>("damagedLine"); // what the tool says of the damaged part

    const struct
    {
        const char *name;
        QStringList command;
        const char *failed;
    } tools[] = {{"sha256sum", {"sha256sum", "-c"}, "%1: FAILED"},
                 {"shasum", {"shasum", "-a", "256", "-c"}, "%1: FAILED"},
                 {"7-Zip", {"7zz", "t"}, "CRC Failed : %1"}};
    for (const auto &tool : tools) {
        for (const char *stem : {"movie", "my movie, 2"}) {
            for (const bool damaged : {false, true})
                QTest::addRow("%s, %s, %s", tool.name, stem, damaged ? "damaged" : "good")
                    << tool.command << stem << damaged << QString(tool.failed);
        }
    }
    // A name with a backslash is written escaped, as coreutils reads it.
    QTest::newRow("sha256sum, escaped name, damaged")
        << QStringList{"sha256sum", "-c"} << "back\\slash" << true << "%1: FAILED";
}

void tst_split::checksumFileReadByOtherTools()
{
    QFETCH(QStringList, command);
    QFETCH(QString, stem);
    QFETCH(bool, damaged);
    QFETCH(QString, damagedLine);
    const QString program = command.takeFirst();
    if (QStandardPaths::findExecutable(program).isEmpty())
        QSKIP(qPrintable(program + " is not installed"));

    RecordingWindow window;
    window.setUp(write(path("in.bin"), pattern(250000)), path(stem + ".avi"), Control::optkb,
                 "100");
    QCOMPARE(FileSetOperations(window).split(), Outcome::Completed);
    if (damaged) {
        QFile part(path(stem + ".001"));
        QVERIFY(part.open(QIODevice::ReadWrite));
        part.seek(5000);
        part.write("x");
    }
    QProcess tool;
    tool.setWorkingDirectory(m_dir->path());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, command << stem + ".sha256");
    QVERIFY(tool.waitForFinished(60000));
    const QString output = QString::fromUtf8(tool.readAll());
    QVERIFY2((tool.exitCode() == 0) == !damaged, qPrintable(output));
    QVERIFY2(output.contains(stem + ".000"), qPrintable(output));
    QCOMPARE(read(path(stem + ".sha256")).startsWith('\\'), stem.contains(u'\\'));
    if (damaged)
        QVERIFY2(output.contains(damagedLine.arg(stem + ".001")), qPrintable(output));
}

QTEST_GUILESS_MAIN(tst_split)
#include "tst_split.moc"
