// PAR2 recovery files: the field arithmetic against a bit-by-bit reference, the SIMD kernels
// against the portable one, and the files written against Debian's par2 (par2cmdline), which
// must verify them, repair parts from them, and write the very same packets.

#include "galois16.h"
#include "par2format.h"
#include "recoverywriter.h"
#include "regionkernels.h"
#include "testfiles.h"

#include "fileerror.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QtEndian>
#include <QtTest>

using namespace tavrin::recovery;

namespace {

// Multiplication in GF(2^16) as the definition says: carry-less, reduced by 0x1100B.
quint16 referenceMultiply(quint16 a, quint16 b)
{
    quint32 product = 0;
    for (int bit = 0; bit < 16; ++bit) {
        if (b & (1u << bit))
            product ^= quint32(a) << bit;
    }
    for (int bit = 31; bit >= 16; --bit) {
        if (product & (1u << bit))
            product ^= gf16::polynomial << (bit - 16);
    }
    return quint16(product);
}

QByteArray randomBytes(qint64 length, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i)
        bytes[i] = char(random.bounded(256));
    return bytes;
}

bool hasPar2()
{
    return !QStandardPaths::findExecutable(QStringLiteral("par2")).isEmpty();
}

struct Run
{
    int exitCode = -1;
    QString output;
};

Run runPar2(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("par2"), arguments);
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit)
        return {-1, QStringLiteral("par2 did not finish")};
    return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

// The packets of the PAR2 files of a folder, each once, keyed by their bytes; Creator packets
// left out (they name the program).
QSet<QByteArray> packetsOf(const QString &folder)
{
    QSet<QByteArray> packets;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.par2")}, QDir::Files)) {
        const QByteArray bytes = testfiles::read(dir.filePath(name));
        qint64 at = 0;
        while (at + par2::headerSize <= bytes.size()) {
            if (bytes.mid(at, 8) != QByteArray(par2::magic, 8))
                return {QByteArrayLiteral("bad magic in ") + name.toUtf8()};
            const qint64 length = qFromLittleEndian<qint64>(bytes.constData() + at + 8);
            const QByteArray packet = bytes.mid(at, length);
            if (packet.mid(48, 16) != QByteArray(par2::creatorType, 16))
                packets.insert(packet);
            at += length;
        }
        if (at != bytes.size())
            return {QByteArrayLiteral("trailing bytes in ") + name.toUtf8()};
    }
    return packets;
}

struct PartSpec
{
    QString name;
    qint64 length;
};

// Writes the parts into the folder; their paths.
QStringList writeParts(const QString &folder, const QList<PartSpec> &parts)
{
    QStringList paths;
    quint32 seed = 1;
    for (const PartSpec &part : parts)
        paths << testfiles::write(QDir(folder).filePath(part.name),
                                  randomBytes(part.length, seed++));
    return paths;
}

} // namespace

Q_DECLARE_METATYPE(QList<PartSpec>)

class TestPar2 : public QObject
{
    Q_OBJECT

private slots:
    void fieldArithmetic();
    void inputConstants_data();
    void inputConstants();
    void kernelsAgree_data();
    void kernelsAgree();
    void volumeNames_data();
    void volumeNames();
    void sliceSizes_data();
    void sliceSizes();

    void par2Accepts_data();
    void par2Accepts();
    void samePacketsAsPar2_data();
    void samePacketsAsPar2();
    void refusals_data();
    void refusals();
};

void TestPar2::fieldArithmetic()
{
    QCOMPARE(gf16::exp(16), quint16(0x100B)); // x^16 reduced by the polynomial
    QCOMPARE(gf16::multiply(0x8000, 2), quint16(0x100B));
    QRandomGenerator random(7);
    for (int i = 0; i < 20000; ++i) {
        const auto a = quint16(random.bounded(65536));
        const auto b = quint16(random.bounded(65536));
        QCOMPARE(gf16::multiply(a, b), referenceMultiply(a, b));
        if (b != 0)
            QCOMPARE(gf16::multiply(gf16::divide(a, b), b), a);
        const auto e = quint32(random.bounded(200000));
        quint16 slow = 1;
        for (quint32 k = 0; k < e % 40; ++k)
            slow = referenceMultiply(slow, a);
        QCOMPARE(gf16::power(a, e % 40), slow);
    }
    // 2 generates the whole group: its powers 0…65534 are the 65,535 non-zero elements.
    QSet<quint16> seen;
    for (quint32 n = 0; n < 65535; ++n)
        seen.insert(gf16::exp(n));
    QCOMPARE(seen.size(), 65535);
    QVERIFY(!seen.contains(0));
}

void TestPar2::inputConstants_data()
{
    QTest::addColumn<int>("slice");
    QTest::addColumn<quint32>("log");
    QTest::addColumn<quint16>("constant");
    // The specification's sequence 1, 2, 4, 7, 8, 11, 13, 14, 16, 19 … skips the multiples of
    // 3, 5, 17 and 257.
    QTest::newRow("first") << 0 << 1u << quint16(2);
    QTest::newRow("second") << 1 << 2u << quint16(4);
    QTest::newRow("third") << 2 << 4u << quint16(16);
    QTest::newRow("fourth") << 3 << 7u << quint16(0x80);
    QTest::newRow("past x^16") << 8 << 16u << quint16(0x100B);
    QTest::newRow("tenth") << 9 << 19u << quint16(0x8058);
    QTest::newRow("last of 32768") << 32767 << 65534u << gf16::divide(1, 2);
}

void TestPar2::inputConstants()
{
    QFETCH(int, slice);
    QFETCH(quint32, log);
    QFETCH(quint16, constant);
    QCOMPARE(gf16::inputLog(slice), log);
    QCOMPARE(gf16::coefficient(slice, 1), constant);
    QCOMPARE(gf16::coefficient(slice, 0), quint16(1));
    QCOMPARE(gf16::coefficient(slice, 3),
             referenceMultiply(constant, referenceMultiply(constant, constant)));
}

void TestPar2::kernelsAgree_data()
{
    QTest::addColumn<int>("kernel");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("offset");
    QTest::addColumn<quint16>("factor");
    const QList<Kernel> kernels{Kernel::Portable, Kernel::Ssse3, Kernel::Avx2};
    for (Kernel kernel : kernels) {
        if (!kernelRuns(kernel))
            continue;
        const char *name = kernelName(kernel);
        for (int length : {0, 2, 6, 30, 32, 34, 62, 64, 66, 126, 4098, 65536}) {
            QTest::addRow("%s %d bytes", name, length)
                << int(kernel) << length << 0 << quint16(0x9c3b);
        }
        QTest::addRow("%s unaligned", name) << int(kernel) << 1000 << 3 << quint16(0x1234);
        QTest::addRow("%s factor 0", name) << int(kernel) << 256 << 0 << quint16(0);
        QTest::addRow("%s factor 1", name) << int(kernel) << 256 << 0 << quint16(1);
        QTest::addRow("%s factor ffff", name) << int(kernel) << 256 << 0 << quint16(0xffff);
    }
}

void TestPar2::kernelsAgree()
{
    QFETCH(int, kernel);
    QFETCH(int, length);
    QFETCH(int, offset);
    QFETCH(quint16, factor);
    const QByteArray source = randomBytes(length + offset, 11);
    const QByteArray start = randomBytes(length + offset, 12);
    QByteArray expected = start;
    for (int i = 0; i + 1 < length; i += 2) {
        const auto word = quint16(uchar(source[offset + i]) | uchar(source[offset + i + 1]) << 8);
        const quint16 product = referenceMultiply(factor, word);
        expected[offset + i] = char(expected[offset + i] ^ char(product & 0xff));
        expected[offset + i + 1] = char(expected[offset + i + 1] ^ char(product >> 8));
    }
    QByteArray result = start;
    multiplyAdd(Kernel(kernel), factor,
                reinterpret_cast<const uchar *>(source.constData()) + offset,
                reinterpret_cast<uchar *>(result.data()) + offset, size_t(length));
    QCOMPARE(result, expected);
}

void TestPar2::volumeNames_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("names");
    // As par2 create names them for the same count.
    QTest::newRow("one") << 1 << QStringList{QStringLiteral("m.vol0+1.par2")};
    QTest::newRow("five") << 5
                          << QStringList{QStringLiteral("m.vol0+1.par2"),
                                         QStringLiteral("m.vol1+2.par2"),
                                         QStringLiteral("m.vol3+2.par2")};
    QTest::newRow("sixteen") << 16
                             << QStringList{QStringLiteral("m.vol00+1.par2"),
                                            QStringLiteral("m.vol01+2.par2"),
                                            QStringLiteral("m.vol03+4.par2"),
                                            QStringLiteral("m.vol07+8.par2"),
                                            QStringLiteral("m.vol15+1.par2")};
    QTest::newRow("hundred") << 100 << QStringList{QStringLiteral("m.vol000+01.par2"),
                                                   QStringLiteral("m.vol001+02.par2"),
                                                   QStringLiteral("m.vol003+04.par2"),
                                                   QStringLiteral("m.vol007+08.par2"),
                                                   QStringLiteral("m.vol015+16.par2"),
                                                   QStringLiteral("m.vol031+32.par2"),
                                                   QStringLiteral("m.vol063+37.par2")};
}

void TestPar2::volumeNames()
{
    QFETCH(int, count);
    QFETCH(QStringList, names);
    const QList<par2::Volume> plan = par2::volumePlan(quint32(count));
    QStringList got;
    for (const par2::Volume &volume : plan)
        got << par2::volumeName(QStringLiteral("m"), volume, plan);
    QCOMPARE(got, names);
}

void TestPar2::sliceSizes_data()
{
    QTest::addColumn<QList<qint64>>("lengths");
    QTest::addColumn<int>("most");
    QTest::addColumn<qint64>("size");
    QTest::newRow("one part, one slice") << QList<qint64>{1000} << 1 << qint64(1000);
    QTest::newRow("rounded to four") << QList<qint64>{1001} << 1 << qint64(1004);
    QTest::newRow("even parts") << QList<qint64>{4096, 4096, 4096} << 12 << qint64(1024);
    QTest::newRow("short last part") << QList<qint64>{4096, 4096, 100} << 9 << qint64(1024);
    QTest::newRow("more parts than slices") << QList<qint64>{8, 8, 8} << 2 << qint64(8);
    QTest::newRow("empty part left out") << QList<qint64>{4000, 0} << 2000 << qint64(4);
}

void TestPar2::sliceSizes()
{
    QFETCH(QList<qint64>, lengths);
    QFETCH(int, most);
    QFETCH(qint64, size);
    QCOMPARE(sliceSizeFor(lengths, most), size);
}

void TestPar2::par2Accepts_data()
{
    QTest::addColumn<QList<PartSpec>>("parts");
    QTest::addColumn<qint64>("sliceSize");
    QTest::addColumn<int>("recovery");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("damaged");
    const qint64 big = qint64(256) << 20;
    QTest::newRow("even parts") << QList<PartSpec>{{"movie.001", 40960},
                                                   {"movie.002", 40960},
                                                   {"movie.003", 40960}}
                                << qint64(4096) << 10 << big << 0 << 1 << -1;
    QTest::newRow("short last part")
        << QList<PartSpec>{{"movie.001", 65536}, {"movie.002", 65536}, {"movie.003", 777}}
        << qint64(8192) << 2 << big << 1 << 2 << 1;
    QTest::newRow("groups of recovery slices")
        << QList<PartSpec>{{"movie.001", 30000}, {"movie.002", 30000}, {"movie.003", 1234}}
        << qint64(2048) << 20 << qint64(3 * 2048) << 2 << 0 << 2;
    QTest::newRow("non-ASCII name")
        << QList<PartSpec>{{QStringLiteral("fil\u00e9 \u6587.001"), 20000},
                           {QStringLiteral("fil\u00e9 \u6587.002"), 3000}}
        << qint64(1024) << 4 << big << 0 << 1 << 0;
    QTest::newRow("empty part") << QList<PartSpec>{{"movie.001", 9000}, {"movie.002", 0}}
                                << qint64(1024) << 3 << big << 0 << -1 << 0;
    QTest::newRow("one slice") << QList<PartSpec>{{"movie.001", 4}} << qint64(4) << 1 << big << 0
                               << 0 << -1;
    QTest::newRow("slices over the batch")
        << QList<PartSpec>{{"movie.001", 9 << 20}, {"movie.002", 5 << 20}} << qint64(3 << 20) << 2
        << big << 0 << 1 << -1;
}

// par2 verifies our set, and rebuilds a deleted part and a damaged one from it (as many slices
// as there is recovery data for).
void TestPar2::par2Accepts()
{
    if (!hasPar2())
        QSKIP("par2 is not installed");
    QFETCH(QList<PartSpec>, parts);
    QFETCH(qint64, sliceSize);
    QFETCH(int, recovery);
    QFETCH(qint64, budget);
    QFETCH(int, threads);
    QFETCH(int, deleted);
    QFETCH(int, damaged);
    testfiles::ScratchFolder folder;
    const QStringList paths = writeParts(folder.path(), parts);
    RecoveryRequest request;
    request.parts = paths;
    request.indexPath = folder.path(QStringLiteral("movie.par2"));
    request.sliceSize = sliceSize;
    request.recoverySlices = recovery;
    request.memoryBudget = budget;
    request.threads = threads;
    qint64 lastDone = -1;
    qint64 lastTotal = -1;
    request.progress = [&](qint64 done, qint64 total) {
        QVERIFY(done > lastDone && done <= total);
        lastDone = done;
        lastTotal = total;
    };
    const QStringList written = writeRecoveryFiles(request);
    QCOMPARE(written.first(), request.indexPath);
    QCOMPARE(lastDone, lastTotal);
    for (const QString &name : written)
        QVERIFY2(QFileInfo::exists(name), qPrintable(name));

    Run run = runPar2(folder.path(), {QStringLiteral("verify"), QStringLiteral("movie.par2")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));

    QMap<QString, QByteArray> original;
    for (const QString &path : paths)
        original[path] = testfiles::read(path);
    if (deleted >= 0)
        QVERIFY(QFile::remove(paths[deleted]));
    if (damaged >= 0) {
        QFile file(paths[damaged]);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(file.size() / 2);
        file.write("XXXX", 4);
    }
    run = runPar2(folder.path(), {QStringLiteral("repair"), QStringLiteral("movie.par2")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    for (const QString &path : paths)
        QCOMPARE(testfiles::read(path), original[path]);
}

void TestPar2::samePacketsAsPar2_data()
{
    QTest::addColumn<QList<PartSpec>>("parts");
    QTest::addColumn<qint64>("sliceSize");
    QTest::addColumn<int>("recovery");
    QTest::newRow("three parts") << QList<PartSpec>{{"movie.001", 40000},
                                                    {"movie.002", 40000},
                                                    {"movie.003", 9}}
                                 << qint64(4096) << 6;
    QTest::newRow("many small parts")
        << QList<PartSpec>{{"a.001", 100}, {"a.002", 100}, {"a.003", 100}, {"a.004", 100},
                           {"a.005", 100}, {"a.006", 100}, {"a.007", 100}, {"a.008", 50}}
        << qint64(16) << 40;
    QTest::newRow("one part") << QList<PartSpec>{{"movie.001", 100000}} << qint64(65536) << 1;
}

// Every packet but the Creator's is the same as par2 create writes for the same parts, slice
// size and recovery count, in one volume.
void TestPar2::samePacketsAsPar2()
{
    if (!hasPar2())
        QSKIP("par2 is not installed");
    QFETCH(QList<PartSpec>, parts);
    QFETCH(qint64, sliceSize);
    QFETCH(int, recovery);
    testfiles::ScratchFolder folder({QStringLiteral("ours"), QStringLiteral("theirs")});
    const QStringList ours = writeParts(folder.path(QStringLiteral("ours")), parts);
    const QStringList theirs = writeParts(folder.path(QStringLiteral("theirs")), parts);
    RecoveryRequest request;
    request.parts = ours;
    request.indexPath = folder.path(QStringLiteral("ours/movie.par2"));
    request.sliceSize = sliceSize;
    request.recoverySlices = recovery;
    writeRecoveryFiles(request);

    QStringList arguments{QStringLiteral("create"),
                          QStringLiteral("-q"),
                          QStringLiteral("-s%1").arg(sliceSize),
                          QStringLiteral("-c%1").arg(recovery),
                          QStringLiteral("-n1"),
                          QStringLiteral("movie.par2")};
    for (const PartSpec &part : parts)
        arguments << part.name;
    const Run run = runPar2(folder.path(QStringLiteral("theirs")), arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));

    const QSet<QByteArray> ourPackets = packetsOf(folder.path(QStringLiteral("ours")));
    const QSet<QByteArray> theirPackets = packetsOf(folder.path(QStringLiteral("theirs")));
    QCOMPARE(ourPackets.size(), theirPackets.size());
    QVERIFY(ourPackets == theirPackets);
}

void TestPar2::refusals_data()
{
    QTest::addColumn<QList<PartSpec>>("parts");
    QTest::addColumn<qint64>("sliceSize");
    QTest::addColumn<int>("recovery");
    QTest::addColumn<QString>("message");
    QTest::newRow("too many slices") << QList<PartSpec>{{"movie.001", 32768 * 4 + 4}} << qint64(4)
                                     << 1 << QStringLiteral("more than the 32,768 slices");
    QTest::newRow("slice size not a multiple of 4")
        << QList<PartSpec>{{"movie.001", 100}} << qint64(10) << 1
        << QStringLiteral("multiple of 4");
    QTest::newRow("no recovery slice") << QList<PartSpec>{{"movie.001", 100}} << qint64(4) << 0
                                       << QStringLiteral("recovery slices");
    QTest::newRow("only empty parts")
        << QList<PartSpec>{{"movie.001", 0}} << qint64(4) << 1 << QStringLiteral("no data");
}

// A request that cannot be met is refused before anything is written.
void TestPar2::refusals()
{
    QFETCH(QList<PartSpec>, parts);
    QFETCH(qint64, sliceSize);
    QFETCH(int, recovery);
    QFETCH(QString, message);
    testfiles::ScratchFolder folder;
    RecoveryRequest request;
    request.parts = writeParts(folder.path(), parts);
    request.indexPath = folder.path(QStringLiteral("movie.par2"));
    request.sliceSize = sliceSize;
    request.recoverySlices = recovery;
    const testfiles::FolderSnapshot before({folder.path()});
    try {
        writeRecoveryFiles(request);
        QFAIL("no refusal");
    } catch (const tavrin::FileError &error) {
        QVERIFY2(error.message.contains(message), qPrintable(error.message));
    }
    QCOMPARE(before.changed(), QString());
}

QTEST_GUILESS_MAIN(TestPar2)
#include "tst_par2.moc"
