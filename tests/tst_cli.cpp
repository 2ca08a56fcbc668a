#include "tavrin_config.h"
#include "testfiles.h"

#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#endif

using namespace testfiles;

// Runs tavrin-cli as scripts and terminals do: its command lines, its messages and exit statuses,
// the files it writes, its progress bar and its interrupts.
class tst_cli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandLines_data();
    void commandLines();
    void checkSets_data();
    void checkSets();
    void checkNamesUnreadablePart();
    void helpAndVersion_data();
    void helpAndVersion();
    void noProgressBarOffTerminal_data();
    void noProgressBarOffTerminal();
    void progressBarOnTerminal_data();
    void progressBarOnTerminal();
    void interrupt_data();
    void interrupt();
    void manPageNamesEveryOption();

private:
    struct Result
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    Result run(const QStringList &arguments, const QString &folder,
               const QString &errorFile = QString());
    QString m_cli;
};

namespace {

// Every file under a folder, by its path relative to it, with its contents.
QMap<QString, QByteArray> tree(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(folder).relativeFilePath(path)] = read(path);
    }
    return files;
}

// What a Windows console program writes ends its lines with CR LF.
QString text(const QByteArray &bytes)
{
    return QString::fromLocal8Bit(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The bytes of a set, joined by hand from its part list.
QByteArray joinedByHand(const QString &listPath)
{
    QByteArray bytes;
    const QString folder = QFileInfo(listPath).path();
    for (const QByteArray &line : read(listPath).split('\n')) {
        const QByteArray name = line.trimmed();
        if (!name.isEmpty())
            bytes += read(folder + u'/' + QString::fromLocal8Bit(name));
    }
    return bytes;
}

} // namespace

void tst_cli::initTestCase()
{
    m_cli = qEnvironmentVariable("TAVRIN_CLI");
    if (m_cli.isEmpty())
        QSKIP("TAVRIN_CLI names no program; run through CTest");
}

tst_cli::Result tst_cli::run(const QStringList &arguments, const QString &folder,
                             const QString &errorFile)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    if (!errorFile.isEmpty())
        process.setStandardErrorFile(errorFile);
    process.start(m_cli, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), text(process.readAllStandardOutput()),
            text(process.readAllStandardError())};
}

void tst_cli::commandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errors");      // standard error, all of it; %DIR% is the folder
    QTest::addColumn<QStringList>("written"); // the files that are new afterwards
    QTest::addColumn<qint64>("firstPart");    // the length of the new set's first part
    QTest::addColumn<QString>("whole");       // the file a new set or target holds the bytes of

    const QString splitComplete = "tavrin-cli: File Split Complete\n";
    const QString joinComplete = "tavrin-cli: File Join Complete\n";
    const QStringList movieSet{"Tavrin.bat", "movie.$$$", "movie.000",
                               "movie.001",  "movie.002", "movie.sha256"};
    const QStringList twoParts{"Tavrin.bat", "movie.$$$", "movie.000", "movie.001", "movie.sha256"};
    QStringList inOut;
    for (const QString &name : twoParts)
        inOut << "out/" + name;
    const QStringList none;

    // The source movie.avi holds 3000 bytes; set.$$$ lists its three parts of 1000.
    QTest::newRow("count, beside the source")
        << QStringList{"split", "movie.avi", "--parts", "3"} << 0 << splitComplete << movieSet
        << qint64(1000) << "movie.avi";
    QTest::newRow("size in K, written with =")
        << QStringList{"split", "movie.avi", "--size=1K"} << 0 << splitComplete << movieSet
        << qint64(1024) << "movie.avi";
    QTest::newRow("fraction of a byte dropped")
        << QStringList{"split", "movie.avi", "-s", "1.1K"} << 0 << splitComplete << movieSet
        << qint64(1126) << "movie.avi";
    QTest::newRow("short count, attached")
        << QStringList{"split", "-n2", "movie.avi"} << 0 << splitComplete << twoParts
        << qint64(1500) << "movie.avi";
    QTest::newRow("options before the command")
        << QStringList{"--quiet", "split", "movie.avi", "--parts", "2"} << 0 << QString()
        << twoParts << qint64(1500) << "movie.avi";
    QTest::newRow("relative destination, script beside the parts")
        << QStringList{"split", "movie.avi", "out/film.mkv", "--parts", "2"} << 0 << splitComplete
        << QStringList{"out/Tavrin.bat", "out/film.$$$", "out/film.000", "out/film.001",
                       "out/film.sha256"}
        << qint64(1500) << "movie.avi";
    QTest::newRow("destination a folder")
        << QStringList{"split", "movie.avi", "out", "--parts", "2"} << 0 << splitComplete << inOut
        << qint64(1500) << "movie.avi";
    QTest::newRow("no checksums") << QStringList{"split", "movie.avi", "-n", "2", "--no-checksums"}
                                  << 0 << splitComplete << twoParts.mid(0, 4) << qint64(1500)
                                  << "movie.avi";
    QTest::newRow("a name with a dash after --")
        << QStringList{"split", "--parts", "2", "--", "-dash.avi"} << 0 << splitComplete
        << QStringList{"-dash.$$$", "-dash.000", "-dash.001", "-dash.sha256", "Tavrin.bat"}
        << qint64(50) << "-dash.avi";
    QTest::newRow("join from the list")
        << QStringList{"join", "set.$$$", "back.bin"} << 0 << joinComplete
        << QStringList{"back.bin"} << qint64(-1) << "movie.avi";
    QTest::newRow("join from a bare part name")
        << QStringList{"join", "set.001", "back.bin"} << 0 << joinComplete
        << QStringList{"back.bin"} << qint64(-1) << "movie.avi";
    QTest::newRow("join quietly into a folder")
        << QStringList{"join", "-q", "set.002", "out/back.bin"} << 0 << QString()
        << QStringList{"out/back.bin"} << qint64(-1) << "movie.avi";

    // Refused by the operation, with the window's message.
    QTest::newRow("one part") << QStringList{"split", "movie.avi", "--parts", "1"} << 1
                              << "tavrin-cli: File count should be greater than 1!\n"
                              << none << qint64(-1) << QString();
    QTest::newRow("a thousand parts")
        << QStringList{"split", "movie.avi", "--parts", "1000"} << 1
        << "tavrin-cli: File count cannot be equal or greater than 1000!\n"
        << none << qint64(-1) << QString();
    QTest::newRow("part as large as the source")
        << QStringList{"split", "movie.avi", "--size", "3000"} << 1
        << "tavrin-cli: File size cannot be equal or greater than file size!\n"
        << none << qint64(-1) << QString();
    // A preset's size, in any case: far larger than this source, so refused as a typed one is.
    QTest::newRow("a preset's size")
        << QStringList{"split", "movie.avi", "--size", "FAT32"} << 1
        << "tavrin-cli: File size cannot be equal or greater than file size!\n"
        << none << qint64(-1) << QString();
    QTest::newRow("quiet, and still told why")
        << QStringList{"split", "-q", "movie.avi", "--size", "3000"} << 1
        << "tavrin-cli: File size cannot be equal or greater than file size!\n"
        << none << qint64(-1) << QString();
    QTest::newRow("no source") << QStringList{"split", "none.avi", "--parts", "2"} << 1
                               << "tavrin-cli: Source file not found at location!\n"
                               << none << qint64(-1) << QString();
    QTest::newRow("source in its own set, destination left out")
        << QStringList{"split", "set.001", "--parts", "3"} << 1
        << "tavrin-cli: The source file is one of the files this split would write (its part "
           "list or one of its parts), so it would be destroyed. Choose another destination.\n"
        << none << qint64(-1) << QString();
    QTest::newRow("not a set") << QStringList{"join", "movie.avi", "back.bin"} << 1
                               << "tavrin-cli: Split information missing! Cannot continue.\n"
                               << none << qint64(-1) << QString();
    QTest::newRow("target one of the parts")
        << QStringList{"join", "set.$$$", "set.001"} << 1
        << "tavrin-cli: The target file is one of the parts being joined (\"%DIR%set.001\"). "
           "Choose another target file.\n"
        << none << qint64(-1) << QString();

    // Usage errors: one line, status 2, nothing written.
    const auto usage = [&](const char *name, const QStringList &arguments, const QString &error,
                           const QString &command = "split") {
        QTest::newRow(name) << arguments << 2
                            << QStringLiteral("tavrin-cli: %1 (try 'tavrin-cli %2--help')\n")
                                   .arg(error, command.isEmpty() ? QString() : command + u' ')
                            << none << qint64(-1) << QString();
    };
    usage("no arguments", {}, "missing command", "");
    usage("unknown command", {"merge", "a", "b"}, "unknown command 'merge'", "");
    usage("unknown option", {"split", "movie.avi", "--parts", "2", "--fast"},
          "unknown option '--fast'");
    usage("no size option", {"split", "movie.avi"},
          "give the number of parts (--parts N) or their size (--size SIZE)");
    usage("no source", {"split", "--parts", "2"}, "missing SOURCE");
    usage("parts and size", {"split", "movie.avi", "--parts", "2", "--size", "1K"},
          "give either --parts or --size, once");
    usage("size twice", {"split", "movie.avi", "-s", "1K", "--size=2K"},
          "give either --parts or --size, once");
    usage("size of 0", {"split", "movie.avi", "--size", "0"},
          "invalid size '0': a part must hold at least 1 byte");
    usage("size under a byte", {"split", "movie.avi", "--size", "0.4"},
          "invalid size '0.4': a part must hold at least 1 byte");
    usage("negative size", {"split", "movie.avi", "--size", "-5"},
          "invalid size '-5': a size cannot be negative");
    usage("size not a number", {"split", "movie.avi", "--size", "big"},
          "invalid size 'big': not a number of bytes");
    usage("size of no preset", {"split", "movie.avi", "--size", "fat3"},
          "invalid size 'fat3': not a number of bytes");
    usage("size in decimal megabytes", {"split", "movie.avi", "--size", "700MB"},
          "invalid size '700MB': write 700M or 700MiB; MB means powers of 1000 to some programs "
          "and of 1024 to others");
    usage("no parts", {"split", "movie.avi", "--parts", "0"},
          "invalid number of parts '0': give a whole number above 0");
    usage("negative parts", {"split", "movie.avi", "--parts", "-2"},
          "invalid number of parts '-2': give a whole number above 0");
    usage("size without its value", {"split", "movie.avi", "--size"},
          "option --size needs a value (SIZE)");
    usage("name starting with a dash", {"split", "-dash.avi", "--parts", "2"},
          "unknown option '-dash.avi'; a file name that starts with '-' goes after '--'");
    usage("standard input", {"split", "-", "--parts", "2"},
          "'-' (standard input or output) is not supported; a file named '-' goes after '--'");
    usage("extra name", {"split", "movie.avi", "a", "b", "--parts", "2"},
          "unexpected argument 'b'");
    usage("flag with a value", {"split", "movie.avi", "--parts", "2", "--quiet=yes"},
          "option --quiet takes no value");
    usage("join without target", {"join", "set.$$$"}, "missing TARGET", "join");
    usage("join with a size", {"join", "set.$$$", "back.bin", "--size", "1K"},
          "join takes no option --size", "join");
    usage("join without checksums", {"join", "set.$$$", "back.bin", "--no-checksums"},
          "join takes no option --no-checksums", "join");
    usage("empty name", {"join", "set.$$$", ""}, "an empty file name names no file", "join");
    usage("check without source", {"check"}, "missing SOURCE", "check");
    usage("check with a size", {"check", "set.$$$", "--size", "1K"}, "check takes no option --size",
          "check");
    usage("check with two names", {"check", "set.$$$", "back.bin"},
          "unexpected argument 'back.bin'", "check");
}

void tst_cli::commandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, errors);
    QFETCH(QStringList, written);
    QFETCH(qint64, firstPart);
    QFETCH(QString, whole);

    QTemporaryDir dir;
    const QByteArray movie = pattern(3000);
    write(dir.filePath("movie.avi"), movie);
    write(dir.filePath("-dash.avi"), pattern(100, 1));
    QVERIFY(QDir(dir.path()).mkdir("out"));
    QByteArray list;
    for (int k = 0; k < 3; ++k) {
        const QString name = QStringLiteral("set.%1").arg(k, 3, 10, QChar(u'0'));
        write(dir.filePath(name), movie.mid(k * 1000, 1000));
        list += name.toLatin1() + "\r\n";
    }
    write(dir.filePath("set.$$$"), list);
    write(dir.filePath("set.sha256"), expectedChecksums(dir.path(), list));
    const QMap<QString, QByteArray> before = tree(dir.path());

    const Result result = run(arguments, dir.path());
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.err, QString(errors).replace(
                             "%DIR%", QDir::toNativeSeparators(dir.path() + QDir::separator())));
    QCOMPARE(result.out, QString());

    const QMap<QString, QByteArray> after = tree(dir.path());
    QStringList added;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            added << it.key();
        else
            QVERIFY2(before[it.key()] == it.value(), qPrintable(it.key() + " changed"));
    }
    added.sort();
    written.sort();
    QCOMPARE(added, written);
    for (const QString &name : std::as_const(added)) {
        const QString path = dir.filePath(name);
        if (name.endsWith(".$$$")) {
            QCOMPARE(joinedByHand(path), read(dir.filePath(whole)));
            const QString checksums = path.chopped(3) + "sha256";
            if (QFile::exists(checksums))
                QCOMPARE(read(checksums), expectedChecksums(QFileInfo(path).path(), read(path)));
        } else if (name.endsWith(".000")) {
            QCOMPARE(QFileInfo(path).size(), firstPart);
        } else if (name.endsWith("back.bin")) {
            QCOMPARE(read(path), read(dir.filePath(whole)));
        }
    }
}

void tst_cli::checkSets_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("changes"); // "~NAME": that file damaged, "-NAME": removed
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // standard output, all of it
    QTest::addColumn<QString>("errors"); // standard error, all of it

    // Tavrin's own set movie.000 … movie.003 with its list and movie.sha256; another tool's
    // volumes film.mkv.001 … film.mkv.004 with film.mkv.sha256, film.mkv.sfv and film.mkv.crc.
    const auto lines = [](const QString &name, const QStringList &results, int first = 0) {
        QString text;
        for (int k = 0; k < results.size(); ++k)
            text += QStringLiteral("%1.%2: %3\n")
                        .arg(name)
                        .arg(k + first, 3, 10, QChar(u'0'))
                        .arg(results[k]);
        return text;
    };
    const QStringList allOk(4, "OK");
    const QString ownDamaged = "FAILED (SHA-256 does not match movie.sha256)";
    const QString checkedOwn = "tavrin-cli: Checked against movie.sha256.\n";

    QTest::newRow("intact set") << QStringList{"check", "movie.$$$"} << QStringList() << 0
                                << lines("movie", allOk)
                                << "tavrin-cli: Check Complete: all 4 parts of the set are whole.\n"
                                   "tavrin-cli: Checked: every part's SHA-256 matches "
                                   "movie.sha256.\n";
    QTest::newRow("intact set, quiet")
        << QStringList{"check", "-q", "movie.001"} << QStringList() << 0 << QString() << QString();
    QTest::newRow("one part damaged")
        << QStringList{"check", "movie.000"} << QStringList{"~movie.002"} << 1
        << lines("movie", {"OK", "OK", ownDamaged, "OK"})
        << "tavrin-cli: The set is not whole: 1 of its 4 parts is damaged.\n" + checkedOwn;
    QTest::newRow("one part missing")
        << QStringList{"check", "movie.$$$"} << QStringList{"-movie.001"} << 1
        << lines("movie", {"OK", "MISSING", "OK", "OK"})
        << "tavrin-cli: The set is not whole: 1 of its 4 parts is missing.\n" + checkedOwn;
    QTest::newRow("several damaged and missing, quiet")
        << QStringList{"check", "--quiet", "movie.$$$"}
        << QStringList{"~movie.000", "-movie.001", "-movie.002", "~movie.003"} << 1
        << lines("movie", {ownDamaged, "MISSING", "MISSING", ownDamaged})
        << "tavrin-cli: The set is not whole: 2 of its 4 parts are damaged and 2 are missing.\n" +
               checkedOwn;
    QTest::newRow("no checksum file")
        << QStringList{"check", "movie.$$$"} << QStringList{"-movie.sha256"} << 1
        << lines("movie", QStringList(4, "NOT CHECKED"))
        << "tavrin-cli: No checksum file came with the set, so its parts could not be checked.\n";
    QTest::newRow("no part list: the parts as numbered volumes")
        << QStringList{"check", "movie.002"} << QStringList{"-movie.$$$"} << 0
        << lines("movie", allOk)
        << "tavrin-cli: Check Complete: all 4 parts of the set are whole.\n"
           "tavrin-cli: Checked: every part's SHA-256 matches movie.sha256.\n";
    QTest::newRow("the part list missing")
        << QStringList{"check", "movie.$$$"} << QStringList{"-movie.$$$"} << 1 << QString()
        << "tavrin-cli: Source file not found at location!\n";
    QTest::newRow("not a set") << QStringList{"check", "notes.txt"} << QStringList() << 1
                               << QString()
                               << "tavrin-cli: Split information missing! Cannot continue.\n";

    QTest::newRow("volumes with sha256, sfv and crc")
        << QStringList{"check", "film.mkv.003"} << QStringList() << 0
        << lines("film.mkv", allOk, 1) + "film.mkv (joined): OK\n"
        << "tavrin-cli: Check Complete: all 4 parts of the set are whole.\n"
           "tavrin-cli: Checked: every part's SHA-256 matches film.mkv.sha256; every part's "
           "CRC-32 matches film.mkv.sfv; the joined file's size and CRC-32 match film.mkv.crc.\n";
    QTest::newRow("volumes, a gap and a damaged one, quiet")
        << QStringList{"check", "-q", "film.mkv.001"}
        << QStringList{"-film.mkv.002", "~film.mkv.004"} << 1
        << "film.mkv.002: MISSING\n"
           "film.mkv.004: FAILED (SHA-256 does not match film.mkv.sha256)\n"
           "film.mkv (joined): NOT CHECKED (a part is missing or cannot be read)\n"
        << "tavrin-cli: The set is not whole: 1 of its 4 parts is damaged and 1 is missing.\n"
           "tavrin-cli: Checked against film.mkv.sha256, film.mkv.sfv and film.mkv.crc.\n";
    QTest::newRow("volumes, the last one missing, from the sfv")
        << QStringList{"check", "film.mkv.sfv"} << QStringList{"-film.mkv.004", "-film.mkv.crc"}
        << 1 << lines("film.mkv", {"OK", "OK", "OK", "MISSING"}, 1)
        << "tavrin-cli: The set is not whole: 1 of its 4 parts is missing.\n"
           "tavrin-cli: Checked against film.mkv.sha256 and film.mkv.sfv.\n";
    QTest::newRow("volumes with only a crc, the last one missing")
        << QStringList{"check", "film.mkv.crc"}
        << QStringList{"-film.mkv.004", "-film.mkv.sha256", "-film.mkv.sfv"} << 1
        << lines("film.mkv", QStringList(3, "NOT CHECKED"), 1) +
               "film.mkv (joined): FAILED (1500 bytes long; film.mkv.crc gives 2000)\n"
        << "tavrin-cli: The set is not whole.\n"
           "tavrin-cli: Joined, the parts are 1500 bytes long, and film.mkv.crc gives 2000 "
           "bytes.\n"
           "tavrin-cli: No checksum file gives the parts' own checksums, so which part is at "
           "fault cannot be told.\n"
           "tavrin-cli: Checked against film.mkv.crc.\n";
}

void tst_cli::checkSets()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, changes);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    QTemporaryDir dir;
    QByteArray list;
    QStringList volumes;
    QList<QByteArray> contents;
    for (int k = 0; k < 4; ++k) {
        const QString part = QStringLiteral("movie.%1").arg(k, 3, 10, QChar(u'0'));
        write(dir.filePath(part), pattern(1000, k));
        list += part.toLatin1() + "\r\n";
        volumes << QStringLiteral("film.mkv.%1").arg(k + 1, 3, 10, QChar(u'0'));
        contents << pattern(500, k + 4);
        write(dir.filePath(volumes.last()), contents.last());
    }
    write(dir.filePath("movie.$$$"), list);
    write(dir.filePath("movie.sha256"), expectedChecksums(dir.path(), list));
    write(dir.filePath("film.mkv.sha256"), sha256sumFixture(volumes, contents));
    write(dir.filePath("film.mkv.sfv"), sfvFixture(volumes, contents));
    write(dir.filePath("film.mkv.crc"), totalCommanderCrc("film.mkv", contents.join()));
    write(dir.filePath("notes.txt"), "notes");
    for (const QString &change : std::as_const(changes)) {
        const QString file = dir.filePath(change.mid(1));
        if (change.startsWith(u'-')) {
            QVERIFY(QFile::remove(file));
            continue;
        }
        QFile part(file);
        QVERIFY(part.open(QIODevice::ReadWrite));
        part.seek(100);
        part.write("!");
    }
    const QMap<QString, QByteArray> before = tree(dir.path());

    const Result result = run(arguments, dir.path());
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, output);
    QCOMPARE(result.err, errors);
    QVERIFY(tree(dir.path()) == before);
}

// A part that cannot be read is named with the system's reason, and the others are still checked.
// strace makes every read of that part fail, as a bad sector would.
void tst_cli::checkNamesUnreadablePart()
{
#ifndef Q_OS_LINUX
    QSKIP("needs strace");
#else
    if (QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is not installed");
    QTemporaryDir dir;
    QByteArray list;
    for (int k = 0; k < 3; ++k) {
        const QString part = QStringLiteral("movie.%1").arg(k, 3, 10, QChar(u'0'));
        write(dir.filePath(part), pattern(200000, k));
        list += part.toLatin1() + "\r\n";
    }
    write(dir.filePath("movie.$$$"), list);
    write(dir.filePath("movie.sha256"), expectedChecksums(dir.path(), list));

    QProcess process;
    process.setWorkingDirectory(dir.path());
    QStringList command = straceCommand();
    command << "-e"
            << "trace=read,pread64"
            << "-e"
            << "inject=read,pread64:error=EIO"
            << "-P" << dir.filePath("movie.001") << m_cli << "check"
            << "movie.$$$";
    process.start(command.takeFirst(), command);
    QVERIFY(process.waitForFinished(120000));
    const QString errors = text(process.readAllStandardError());
    if (errors.startsWith("strace:"))
        QSKIP(qPrintable("strace cannot trace here: " + errors));
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(text(process.readAllStandardOutput()),
             "movie.000: OK\nmovie.001: FAILED (Cannot read \"" + dir.filePath("movie.001") +
                 "\": Input/output error)\nmovie.002: OK\n");
    QCOMPARE(errors, QString("tavrin-cli: The set is not whole: 1 of its 3 parts cannot be read.\n"
                             "tavrin-cli: Checked against movie.sha256.\n"));
#endif
}

void tst_cli::helpAndVersion_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QStringList>("holds");
    QTest::addColumn<QStringList>("lacks");

    const QStringList statuses{"  0  ", "  1  ", "  2  "};
    QTest::newRow("program") << QStringList{"--help"}
                             << "Usage: tavrin-cli COMMAND ARGUMENT... [OPTION]..."
                             << statuses + QStringList{"split SOURCE [DESTINATION] (--parts N | "
                                                       "--size SIZE)",
                                                       "join SOURCE TARGET", "check SOURCE",
                                                       "--quiet"}
                             << QStringList{"--no-checksums"};
    QTest::newRow("split")
        << QStringList{"split", "--help"}
        << "Usage: tavrin-cli split SOURCE [DESTINATION] (--parts N | --size SIZE)"
        << statuses + QStringList{"-n, --parts N", "-s, --size SIZE", "--no-checksums", "KiB",
                                  "1.5G is 1610612736 bytes"}
        << QStringList{"join SOURCE"};
    QTest::newRow("join, short option")
        << QStringList{"join", "-h"} << "Usage: tavrin-cli join SOURCE TARGET [OPTION]..."
        << statuses + QStringList{"--quiet"} << QStringList{"--size", "--no-checksums"};
    QTest::newRow("check") << QStringList{"check", "--help"}
                           << "Usage: tavrin-cli check SOURCE [OPTION]..."
                           << statuses + QStringList{"--quiet", "movie.002: MISSING"}
                           << QStringList{"--size", "--no-checksums"};
    QTest::newRow("command after the option")
        << QStringList{"--help", "join"} << "Usage: tavrin-cli join SOURCE TARGET [OPTION]..."
        << QStringList() << QStringList();
    QTest::newRow("help over a wrong option")
        << QStringList{"split", "--bogus", "--help"}
        << "Usage: tavrin-cli split SOURCE [DESTINATION] (--parts N | --size SIZE)" << QStringList()
        << QStringList();
    QTest::newRow("version") << QStringList{"--version"} << "tavrin-cli (Tavrin) " TAVRIN_VERSION
                             << QStringList() << QStringList();
    QTest::newRow("version of a command")
        << QStringList{"join", "a", "--version"} << "tavrin-cli (Tavrin) " TAVRIN_VERSION
        << QStringList() << QStringList();
}

void tst_cli::helpAndVersion()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    QFETCH(QStringList, holds);
    QFETCH(QStringList, lacks);

    QTemporaryDir dir;
    const Result result = run(arguments, dir.path());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString());
    QCOMPARE(result.out.section(u'\n', 0, 0), firstLine);
    for (const QString &line : result.out.split(u'\n'))
        QVERIFY2(line.size() < 80, qPrintable(line));
    for (const QString &words : holds)
        QVERIFY2(result.out.contains(words), qPrintable(words));
    for (const QString &words : lacks)
        QVERIFY2(!result.out.contains(words), qPrintable(words));
    QVERIFY(tree(dir.path()).isEmpty());
}

void tst_cli::noProgressBarOffTerminal_data()
{
    QTest::addColumn<bool>("toFile");
    QTest::newRow("pipe") << false;
    QTest::newRow("file") << true;
}

void tst_cli::noProgressBarOffTerminal()
{
    QFETCH(bool, toFile);

    QTemporaryDir dir;
    write(dir.filePath("movie.avi"), pattern(3 * 1024 * 1024 + 5));
    const QString errorFile = toFile ? dir.filePath("errors.txt") : QString();
    Result result = run({"split", "movie.avi", "--size", "1M"}, dir.path(), errorFile);
    if (toFile)
        result.err = text(read(errorFile));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QString("tavrin-cli: File Split Complete\n"));
    QVERIFY(QFile::exists(dir.filePath("movie.003")));
}

void tst_cli::progressBarOnTerminal_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("output");

    const QString fullBar = "100% [" + QString(30, u'#') + "]";
    QTest::newRow("drawn") << QStringList() << fullBar;
    QTest::newRow("quiet") << QStringList{"--quiet"} << QString();
}

// `script` (util-linux) gives the program a terminal of its own and records what it writes.
void tst_cli::progressBarOnTerminal()
{
    QFETCH(QStringList, options);
    QFETCH(QString, output);
#ifndef Q_OS_LINUX
    QSKIP("needs script from util-linux");
#endif
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        QSKIP("script (util-linux) is not installed");

    QTemporaryDir dir;
    write(dir.filePath("movie.avi"), pattern(3 * 1024 * 1024 + 5));
    QString command = "'" + m_cli + "' split movie.avi --size 1M";
    for (const QString &option : options)
        command += u' ' + option;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(script, {"-qec", command, "/dev/null"});
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    // The terminal turns each line end into CR LF; the bar is redrawn after a lone CR.
    const QString shown = text(process.readAllStandardOutput());
    if (output.isEmpty()) {
        QCOMPARE(shown, QString());
        return;
    }
    QVERIFY2(shown.startsWith("\r  0% ["), qPrintable(shown));
    const QString last = shown.section(u'\r', -1);
    QVERIFY2(last.startsWith(output), qPrintable(last));
    QVERIFY2(last.endsWith(" left\ntavrin-cli: File Split Complete\n"), qPrintable(last));
    QVERIFY(QFile::exists(dir.filePath("movie.003")));
}

void tst_cli::interrupt_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("ignored"); // by whoever started the program, as nohup does

#ifdef Q_OS_UNIX
    QTest::newRow("split, SIGINT") << "split" << int(SIGINT) << false;
    QTest::newRow("split, SIGTERM") << "split" << int(SIGTERM) << false;
    QTest::newRow("join, SIGINT") << "join" << int(SIGINT) << false;
    QTest::newRow("join, SIGHUP") << "join" << int(SIGHUP) << false;
    QTest::newRow("join, SIGHUP ignored") << "join" << int(SIGHUP) << true;
    // A stop while a part is read is no fault of the part: the check ends there.
    QTest::newRow("check, SIGINT") << "check" << int(SIGINT) << false;
#else
    QTest::newRow("Ctrl-C") << "join" << 0 << false;
#endif
}

// The operation is slowed down by strace, which holds every read of the source or the parts for
// a tenth of a second, so the interrupt comes while it copies, whatever the machine's speed.
void tst_cli::interrupt()
{
#ifndef Q_OS_LINUX
    // A Windows test under Wine cannot send the console's Ctrl-C; tst_cli_interrupt_wine sends
    // Wine's SIGINT, which Wine turns into it, from the Linux side.
    QSKIP("see tst_cli_interrupt_wine");
#else
    QFETCH(QString, operation);
    QFETCH(int, signal);
    const bool join = operation == "join";
    QFETCH(bool, ignored);
    if (QStandardPaths::findExecutable("strace").isEmpty())
        QSKIP("strace is not installed");

    QTemporaryDir dir;
    constexpr qint64 MiB = 1024 * 1024;
    const QByteArray original = pattern(32 * MiB);
    write(dir.filePath("big.bin"), original);
    QVERIFY(QDir(dir.path()).mkdir("set"));
    QStringList slowFiles{dir.filePath("big.bin")};
    QStringList arguments{"split", "big.bin", "set/big", "--size", "4M"};
    if (operation != "split") {
        QCOMPARE(run(arguments, dir.path()).exitCode, 0);
        slowFiles.clear();
        for (int k = 0; k < 8; ++k)
            slowFiles << dir.filePath(QStringLiteral("set/big.%1").arg(k, 3, 10, QChar(u'0')));
        arguments = join ? QStringList{"join", "set/big.$$$", "back.bin"}
                         : QStringList{"check", "set/big.$$$"};
    }

    QStringList command = straceCommand();
    command << "-e"
            << "trace=read,pread64"
            << "-e"
            << "inject=read,pread64:delay_exit=100000";
    for (const QString &file : std::as_const(slowFiles))
        command << "-P" << file;
    command << m_cli << arguments;
    if (ignored)
        command = QStringList{"sh", "-c", "trap '' HUP; exec \"$@\"", "sh"} + command;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(command.takeFirst(), command);
    QVERIFY(process.waitForStarted());

    // Once the copy is under way: the split has finished its first part, the join has made its
    // temporary file, the check has said the first part is whole.
    QString checked;
    const auto copying = [&] {
        if (operation == "check") {
            checked += text(process.readAllStandardOutput());
            return !checked.isEmpty();
        }
        if (!join)
            return QFile::exists(dir.filePath("set/big.001"));
        return !QDir(dir.path()).entryList({".tavrin-*.tmp"}, QDir::Files | QDir::Hidden).isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(copying() || process.state() == QProcess::NotRunning, 60000);
    QVERIFY2(process.state() == QProcess::Running,
             qPrintable(text(process.readAllStandardError())));
    // The program is strace's child.
    const QString tracer = QString::number(process.processId());
    const qint64 pid =
        read(QStringLiteral("/proc/%1/task/%1/children").arg(tracer)).trimmed().toLongLong();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid_t(pid), signal), 0);
    QVERIFY(process.waitForFinished(120000));
    const QString errors = text(process.readAllStandardError());
    if (errors.startsWith("strace:"))
        QSKIP(qPrintable("strace cannot trace here: " + errors));

    if (ignored) {
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(errors, QString("tavrin-cli: File Join Complete\n"));
        QVERIFY(read(dir.filePath("back.bin")) == original);
        return;
    }
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    if (operation == "check") {
        QCOMPARE(errors, QString("tavrin-cli: Check failed: Interrupted.\n"));
        checked += text(process.readAllStandardOutput());
        // Only parts read to their end have a line, and they are whole.
        QVERIFY2(checked.startsWith("big.000: OK\n") && !checked.contains("big.007"),
                 qPrintable(checked));
        QCOMPARE(checked.split(u'\n', Qt::SkipEmptyParts).filter(": OK").size(),
                 checked.count(u'\n'));
        return;
    }
    const QString failed = join ? "tavrin-cli: Join failed: Interrupted. "
                                : "tavrin-cli: Split "
                                  "failed: Interrupted. ";
    QVERIFY2(errors.startsWith(failed) && errors.count(u'\n') == 1, qPrintable(errors));
    const QMap<QString, QByteArray> files = tree(dir.path());
    if (join) {
        // No temporary file, no target.
        QCOMPARE(files.keys().filter(QRegularExpression("^[^/]*$")), QStringList{"big.bin"});
        return;
    }
    // The part list names the parts written completely, and only them; nothing certifies them as
    // a whole set.
    const QByteArray listed = joinedByHand(dir.filePath("set/big.$$$"));
    QVERIFY(!listed.isEmpty() && listed.size() < original.size());
    QVERIFY(original.startsWith(listed));
    QCOMPARE(read(dir.filePath("set/big.sha256")), QByteArray("<missing>"));
#endif
}

// The manual page describes every command and option that the help shows.
void tst_cli::manPageNamesEveryOption()
{
    const QString manPage = qEnvironmentVariable("TAVRIN_CLI_MANPAGE");
    if (manPage.isEmpty())
        QSKIP("TAVRIN_CLI_MANPAGE names no manual page; run through CTest");
    const QString page = QString::fromUtf8(read(manPage));
    QVERIFY(page.startsWith(".\\\""));

    QTemporaryDir dir;
    const QString help = run({"--help"}, dir.path()).out;
    const QStringList commands = help.section("Commands:\n", 1)
                                     .section("\n\n", 0, 0)
                                     .split(u'\n')
                                     .filter(QRegularExpression("^  \\w"));
    QVERIFY(!commands.isEmpty());
    for (const QString &line : commands) {
        const QString command = line.trimmed().section(u' ', 0, 0);
        QVERIFY2(page.contains(".B tavrin-cli " + command + u'\n'), qPrintable(command));
        QVERIFY2(page.contains(".SS " + command + u'\n'), qPrintable(command));
        const QString commandHelp = run({command, "--help"}, dir.path()).out;
        QRegularExpressionMatchIterator it =
            QRegularExpression("(?<=\\s)--[a-z-]+").globalMatch(commandHelp);
        while (it.hasNext()) {
            const QString option = it.next().captured().replace(u'-', QStringLiteral("\\-"));
            QVERIFY2(page.contains(option), qPrintable(option));
        }
    }
}

QTEST_GUILESS_MAIN(tst_cli)
#include "tst_cli.moc"
