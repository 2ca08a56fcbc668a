#include "testfiles.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace testfiles;

// Runs the headless program as scripts and benchmarks do.
class tst_bench : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void runs_data();
    void runs();
    void splitThenJoin();

private:
    struct Result
    {
        int exitCode;
        QString out;
    };
    Result run(const QStringList &arguments, const QString &folder);
    QString m_bench;
};

void tst_bench::initTestCase()
{
    m_bench = qEnvironmentVariable("TAVRIN_BENCH");
    if (m_bench.isEmpty())
        QSKIP("TAVRIN_BENCH names no program; run through CTest");
}

tst_bench::Result tst_bench::run(const QStringList &arguments, const QString &folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(m_bench, arguments);
    if (!process.waitForFinished(120000))
        return {-1, QString()};
    // A Windows console program ends its lines with CR LF.
    return {process.exitCode(),
            QString::fromLocal8Bit(process.readAllStandardOutput()).replace("\r\n", "\n")};
}

void tst_bench::runs_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("parts");

    QTest::newRow("10 bytes by 3") << qint64(10) << QStringList{"--bytes", "3"} << 0
                                   << "information: File Split Complete\nprogress: 100\n"
                                   << 4;
    QTest::newRow("six parts") << qint64(60) << QStringList{"--parts", "6"} << 0
                               << "information: File Split Complete\nprogress: 99.99999237060547\n"
                               << 6;
    QTest::newRow("lenient text") << qint64(3000) << QStringList{"--kilobytes", "1 abc"} << 0
                                  << "information: File Split Complete\nprogress: 100\n"
                                  << 3;
    QTest::newRow("refused") << qint64(10) << QStringList{"--megabytes", "0"} << 1
                             << "information: File size should be greater than 0 Mega Byte!\n"
                                "progress: 0\n"
                             << 0;
    QTest::newRow("no size flag") << qint64(10) << QStringList{} << 2 << "" << 0;
    QTest::newRow("two size flags")
        << qint64(10) << QStringList{"--bytes", "3", "--parts", "2"} << 2 << "" << 0;
    QTest::newRow("flag without text") << qint64(10) << QStringList{"--bytes"} << 2 << "" << 0;
    QTest::newRow("no checksums") << qint64(10) << QStringList{"--bytes", "3", "--no-checksums"}
                                  << 0 << "information: File Split Complete\nprogress: 100\n"
                                  << 4;
}

void tst_bench::runs()
{
    QFETCH(qint64, length);
    QFETCH(QStringList, flags);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(int, parts);

    QTemporaryDir dir;
    const QByteArray original = pattern(length);
    write(dir.filePath("in.bin"), original);
    const Result result = run(
        QStringList{"split", dir.filePath("in.bin"), dir.filePath("out.dat")} + flags, dir.path());
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, output);
    if (parts == 0) {
        QVERIFY(!QFile::exists(dir.filePath("out.$$$")));
        return;
    }
    QByteArray joined;
    QByteArray list;
    for (int k = 0; k < parts; ++k) {
        const QString name = QStringLiteral("out.%1").arg(k, 3, 10, QChar('0'));
        joined += read(dir.filePath(name));
        list += name.toLatin1() + "\r\n";
    }
    QCOMPARE(joined, original);
    QCOMPARE(read(dir.filePath("out.$$$")), list);
    QCOMPARE(read(dir.filePath("out.sha256")), flags.contains("--no-checksums")
                                                   ? QByteArray("<missing>")
                                                   : expectedChecksums(dir.path(), list));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.%1").arg(parts, 3, 10, QChar('0')))));
    QVERIFY(
        read(dir.filePath("Tavrin.bat")).contains("MOVE /Y \"Tavrin.tmp\" \"out.dat\" >NUL\r\n"));
}

void tst_bench::splitThenJoin()
{
    QTemporaryDir dir;
    const QByteArray original = pattern(100000);
    write(dir.filePath("in.bin"), original);
    QCOMPARE(run({"split", dir.filePath("in.bin"), dir.filePath("set.avi"), "--bytes", "30000"},
                 dir.path())
                 .exitCode,
             0);
    const Result joined =
        run({"join", dir.filePath("set.002"), dir.filePath("back.bin")}, dir.path());
    QCOMPARE(joined.out, QString("information: File Join Complete\nprogress: 100\n"));
    QCOMPARE(joined.exitCode, 0);
    QCOMPARE(read(dir.filePath("back.bin")), original);

    const Result missing = run({"join", dir.filePath("in.bin"), dir.filePath("x")}, dir.path());
    QCOMPARE(missing.exitCode, 1);
    QCOMPARE(missing.out, QString("critical: Split information missing! Cannot continue.\n"
                                  "progress: 0\n"));
    QCOMPARE(run({"join", dir.filePath("set.$$$")}, dir.path()).exitCode, 2);
    QCOMPARE(run({"join", dir.filePath("set.$$$"), dir.filePath("x"), "--no-checksums"}, dir.path())
                 .exitCode,
             2);

    // A damaged part is named, as in the window.
    QFile part(dir.filePath("set.001"));
    QVERIFY(part.open(QIODevice::ReadWrite));
    part.write("x");
    part.close();
    const Result damaged =
        run({"join", dir.filePath("set.$$$"), dir.filePath("back.bin")}, dir.path());
    QCOMPARE(damaged.exitCode, 1);
    QCOMPARE(damaged.out, QString("critical: Join failed: set.001 is damaged: its SHA-256 checksum "
                                  "does not match set.sha256. The target file was left as it "
                                  "was.\nprogress: 25\n"));

    // Without checksums, an older set's checksum file goes: it would refuse the new parts.
    QCOMPARE(run({"split", dir.filePath("in.bin"), dir.filePath("set.avi"), "--bytes", "30000",
                  "--no-checksums"},
                 dir.path())
                 .exitCode,
             0);
    QVERIFY(!QFile::exists(dir.filePath("set.sha256")));
    QCOMPARE(run({"join", dir.filePath("set.$$$"), dir.filePath("back.bin")}, dir.path()).exitCode,
             0);
    QCOMPARE(run({"merge", "a", "b"}, dir.path()).exitCode, 2);
}

QTEST_GUILESS_MAIN(tst_bench)
#include "tst_bench.moc"
