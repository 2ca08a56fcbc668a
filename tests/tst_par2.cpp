// PAR2 recovery files: the field arithmetic against a bit-by-bit reference, the SIMD kernels
// against the portable one, and the files written against Debian's par2 (par2cmdline), which
// must verify them, repair parts from them, and write the very same packets.

#include "galois16.h"
#include "md5lanes.h"
#include "par2client.h"
#include "par2format.h"
#include "par2reader.h"
#include "recoverywriter.h"
#include "regionkernels.h"
#include "rssolver.h"
#include "setrepair.h"
#include "systemhash.h"
#include "testfiles.h"

#include "fileerror.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QtEndian>
#include <QtTest>

using namespace tavrin::recovery;
using namespace par2client;

namespace {

// Multiplication in GF(2^16) as the definition says: carry-less, reduced by 0x1100B.
quint16 referenceMultiply(quint16 a, quint16 b)
{
    // Carry-less product first: each set bit of b XORs a copy of a shifted by that bit's position,
    // so the result can reach bit 30 and needs 32 bits.
    quint32 product = 0;
    for (int bit = 0; bit < 16; ++bit) {
        if (b & (1u << bit))
            product ^= quint32(a) << bit;
    }
    // Reduces from the top bit down, because the XOR that clears bit `bit` can set bits below it
    // but never above. For example 0x8000 × 2 gives 0x10000; bit 16 is cleared by XOR with
    // 0x1100B, leaving 0x100B, the value fieldArithmetic expects.
    for (int bit = 31; bit >= 16; --bit) {
        if (product & (1u << bit))
            product ^= gf16::polynomial << (bit - 16);
    }
    // Bits 16 to 31 are all clear after the reduction, so the cast loses nothing.
    return quint16(product);
}

// The packets of the PAR2 files of a folder, each once, keyed by their bytes; Creator packets
// left out (they name the program).
QSet<QByteArray> packetsOf(const QString &folder)
{
    // A set, so a packet that several files repeat counts once, and the comparison does not depend
    // on how each writer spreads packet copies across files.
    QSet<QByteArray> packets;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.par2")}, QDir::Files)) {
        const QByteArray bytes = testfiles::read(dir.filePath(name));
        qint64 at = 0;
        // Stops once fewer bytes remain than a packet header holds; anything left over is caught
        // by the check after the loop.
        while (at + par2::headerSize <= bytes.size()) {
            // On an error the function returns a one-element set holding a message instead of
            // packets; it cannot equal the other folder's packet set, so the comparison fails.
            if (bytes.mid(at, 8) != QByteArray(par2::magic, 8))
                return {QByteArrayLiteral("bad magic in ") + name.toUtf8()};
            // The packet length is the 8 bytes after the 8-byte magic, little-endian, and it
            // counts the header too, so adding it to `at` lands on the next packet.
            const qint64 length = qFromLittleEndian<qint64>(bytes.constData() + at + 8);
            const QByteArray packet = bytes.mid(at, length);
            // The type sits at byte 48, after magic (8), length (8), packet hash (16) and set ID
            // (16).
            if (packet.mid(48, 16) != QByteArray(par2::creatorType, 16))
                packets.insert(packet);
            at += length;
        }
        // Catches both stray bytes after the last packet and a last packet whose length runs past
        // the end of the file.
        if (at != bytes.size())
            return {QByteArrayLiteral("trailing bytes in ") + name.toUtf8()};
    }
    return packets;
}

// The packets of a PAR2 file, in order.
QList<QByteArray> packetList(const QByteArray &bytes)
{
    // Unlike packetsOf, it checks no magic and keeps every packet in file order, Creator included;
    // it is used only on files this test wrote itself.
    QList<QByteArray> packets;
    qint64 at = 0;
    while (at + par2::headerSize <= bytes.size()) {
        const qint64 length = qFromLittleEndian<qint64>(bytes.constData() + at + 8);
        packets << bytes.mid(at, length);
        at += length;
    }
    return packets;
}

QByteArray typeOf(const QByteArray &packet)
{
    // The same 16 bytes at offset 48 that packetsOf compares with the Creator type.
    return packet.mid(48, 16);
}

// The name and byte length of one part to be written with random content.
struct PartShape
{
    QString name;
    qint64 length;
};

// Writes the parts into the folder; their paths.
QStringList writeParts(const QString &folder, const QList<PartShape> &parts)
{
    QStringList paths;
    // Each part gets its own seed, counting from 1 in list order, so two calls with the same list
    // pass the same seeds, which samePacketsAsPar2 relies on for its two folders.
    quint32 seed = 1;
    for (const PartShape &part : parts)
        paths << testfiles::write(QDir(folder).filePath(part.name),
                                  randomBytes(part.length, seed++));
    return paths;
}

// A set's description in packets, made from entries a test may spoil first.
struct CraftedSet
{
    // Written only into the Main packet; the entries keep the slice lists they were built with, so
    // a test can make the two disagree.
    quint64 sliceSize = 1024;
    QList<par2::FileEntry> files;
    bool withMain = true;
    bool withDescriptions = true;
    // Negative keeps the file count mainBody wrote; any other value overwrites the 32-bit count at
    // byte 8 of the Main body, right after the 8-byte slice size.
    qint64 mainFileCount = -1;
    // Each slice checksum entry is 20 bytes, an MD5 and a CRC32, so this many entries are cut from
    // the end of every checksum packet.
    int checksumsDropped = 0;

    QByteArray bytes() const
    {
        QList<QByteArray> ids;
        for (const par2::FileEntry &file : files)
            ids << file.fileId;
        QByteArray main = par2::mainBody(sliceSize, ids);
        if (mainFileCount >= 0)
            qToLittleEndian(quint32(mainFileCount), main.data() + 8);
        // The set ID is the MD5 of the Main body, taken after any count was overwritten, so the
        // packets still agree on their set and only the spoiled field differs.
        const QByteArray setId = QCryptographicHash::hash(main, QCryptographicHash::Md5);
        QByteArray out;
        // Without the Main packet the set ID is still computed and used by every other packet.
        if (withMain)
            out += par2::packet(setId, par2::mainType, main);
        for (const par2::FileEntry &file : files) {
            if (withDescriptions)
                out +=
                    par2::packet(setId, par2::fileDescriptionType, par2::fileDescriptionBody(file));
            // Checksum packets are always written, even when descriptions are left out.
            QByteArray checksums = par2::sliceChecksumBody(file);
            checksums.chop(20 * checksumsDropped);
            out += par2::packet(setId, par2::sliceChecksumType, checksums);
        }
        return out;
    }
};

// Builds a file entry for reader tests, with no file data behind it.
par2::FileEntry craftedEntry(const QString &name, quint64 length, quint64 sliceSize)
{
    par2::FileEntry entry;
    entry.name = name;
    entry.length = length;
    // The hashes are fixed filler bytes, not digests of any data; only the reader's checks on
    // names, counts and sizes are under test.
    entry.md5 = QByteArray(16, 'm');
    entry.md5Head = QByteArray(16, 'h');
    // The file ID is derived from the head hash, length and UTF-8 name, so two entries differing
    // only in name get different IDs.
    entry.fileId = par2::fileIdOf(entry.md5Head, length, name.toUtf8());
    // One entry per slice, as sliceCountOf counts them: 5000 bytes in 1024-byte slices gives 5,
    // and 5 GiB plus 3 bytes in 1 GiB slices gives 6, as readsPartsOver4GiB checks.
    for (quint64 s = 0; s < par2::sliceCountOf(length, sliceSize); ++s)
        entry.slices.append({QByteArray(16, 's'), quint32(s)});
    return entry;
}

// Serves packet bytes held in memory to the reader, so tests can feed it hand-made sets without
// files.
class MemorySource final : public PacketSource
{
public:
    explicit MemorySource(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {}
    qint64 size() const override { return m_bytes.size(); }
    qint64 readAt(qint64 offset, char *data, qint64 size) const override
    {
        // Clamps the count to the bytes left after `offset`: a read running past the end returns
        // fewer bytes, and one starting at or past the end returns 0.
        const qint64 n = qBound<qint64>(0, m_bytes.size() - offset, size);
        memcpy(data, m_bytes.constData() + offset, size_t(n));
        return n;
    }
    QString name() const override { return QStringLiteral("memory"); }

private:
    QByteArray m_bytes;
};

} // namespace

// Registers the types so QTest data columns can carry them.
Q_DECLARE_METATYPE(QList<PartShape>)
Q_DECLARE_METATYPE(QList<Damage>)
Q_DECLARE_METATYPE(CraftedSet)

class TestPar2 : public QObject
{
    Q_OBJECT

private slots:
    void fieldArithmetic();
    void inputConstants_data();
    void inputConstants();
    void kernelsAgree_data();
    void kernelsAgree();
    void manyAgree_data();
    void manyAgree();
    void md5LanesAgree_data();
    void md5LanesAgree();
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

    void solver();
    void repairs_data();
    void repairs();
    void singularSystem_data();
    void singularSystem();
    void readerRefuses_data();
    void readerRefuses();
    void readsPartsOver4GiB();
    void linksRefused();
    void par2FilesFound();
};

void TestPar2::fieldArithmetic()
{
    // x^16 reduced by 0x1100B is 0x100B.
    QCOMPARE(gf16::exp(16), quint16(0x100B)); // x^16 reduced by the polynomial
    QCOMPARE(gf16::multiply(0x8000, 2), quint16(0x100B));
    // Fixed seed, so a failing pair comes back on every run.
    QRandomGenerator random(7);
    for (int i = 0; i < 20000; ++i) {
        const auto a = quint16(random.bounded(65536));
        const auto b = quint16(random.bounded(65536));
        QCOMPARE(gf16::multiply(a, b), referenceMultiply(a, b));
        // Division is checked only for a non-zero divisor: dividing by b and then multiplying by b
        // must give a back.
        if (b != 0)
            QCOMPARE(gf16::multiply(gf16::divide(a, b), b), a);
        // The exponent is taken modulo 40 to keep the reference loop short. When it is 0, `slow`
        // stays 1, so power(a, 0) must be 1 even for a = 0.
        const auto e = quint32(random.bounded(200000));
        quint16 slow = 1;
        for (quint32 k = 0; k < e % 40; ++k)
            slow = referenceMultiply(slow, a);
        QCOMPARE(gf16::power(a, e % 40), slow);
    }
    // 2 generates the whole group: its powers 0…65534 are the 65,535 non-zero elements.
    QSet<quint16> seen;
    // 2 to the powers 0 through 65534, the full cycle, since 2^65535 = 1 in a group of 65,535
    // elements.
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
    // The format document's sequence 1, 2, 4, 7, 8, 11, 13, 14, 16, 19 … skips the multiples of
    // 3, 5, 17 and 257.
    QTest::newRow("first") << 0 << 1u << quint16(2);
    // Each row gives the slice index (from 0), the log of its constant, and the constant, which is
    // 2 raised to that log.
    QTest::newRow("second") << 1 << 2u << quint16(4);
    QTest::newRow("third") << 2 << 4u << quint16(16);
    // 6 is skipped as a multiple of 3, so the fourth log is 7 and the constant is 2^7 = 0x80.
    QTest::newRow("fourth") << 3 << 7u << quint16(0x80);
    // The ninth log is 16, giving 2^16, the reduced 0x100B from fieldArithmetic.
    QTest::newRow("past x^16") << 8 << 16u << quint16(0x100B);
    QTest::newRow("tenth") << 9 << 19u << quint16(0x8058);
    // The last slice has log 65534, and since 2^65535 = 1, 2^65534 is the inverse of 2, which is
    // why the constant is 1 divided by 2.
    QTest::newRow("last of 32768") << 32767 << 65534u << gf16::divide(1, 2);
}

void TestPar2::inputConstants()
{
    QFETCH(int, slice);
    QFETCH(quint32, log);
    QFETCH(quint16, constant);
    QCOMPARE(gf16::inputLog(slice), log);
    // coefficient(slice, e) is the slice's constant raised to the recovery exponent e: exponent 1
    // gives the constant itself, 0 gives 1, and 3 its cube by the reference product.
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
    // Kernels this processor cannot run are skipped, so only runnable ones get rows.
    const QList<Kernel> kernels{Kernel::Portable, Kernel::Ssse3, Kernel::Avx2, Kernel::Gfni,
                                Kernel::Avx512Gfni};
    for (Kernel kernel : kernels) {
        if (!kernelRuns(kernel))
            continue;
        const char *name = kernelName(kernel);
        // The lengths sit just below, at and just above multiples of 32 and 64 bytes, plus 0,
        // where the destination must stay as it was.
        for (int length : {0, 2, 6, 30, 32, 34, 62, 64, 66, 126, 4098, 65536}) {
            QTest::addRow("%s %d bytes", name, length)
                << int(kernel) << length << 0 << quint16(0x9c3b);
        }
        // An offset of 3 moves both the source and destination pointers off any even or wider
        // alignment.
        QTest::addRow("%s unaligned", name) << int(kernel) << 1000 << 3 << quint16(0x1234);
        // Factor 0 must leave the destination unchanged; factor 1 XORs the source in as it is;
        // 0xffff is the largest factor.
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
    // Different seeds for source and destination, so XORing in the wrong buffer cannot match by
    // chance.
    const QByteArray source = randomBytes(length + offset, 11);
    const QByteArray start = randomBytes(length + offset, 12);
    QByteArray expected = start;
    // Words are read low byte first. Every length used is even, so no odd byte is left out.
    for (int i = 0; i + 1 < length; i += 2) {
        const auto word = quint16(uchar(source[offset + i]) | uchar(source[offset + i + 1]) << 8);
        const quint16 product = referenceMultiply(factor, word);
        // multiplyAdd adds, which in GF(2^16) means XOR: the product is XORed into the
        // destination, not stored over it.
        expected[offset + i] = char(expected[offset + i] ^ char(product & 0xff));
        expected[offset + i + 1] = char(expected[offset + i + 1] ^ char(product >> 8));
    }
    QByteArray result = start;
    // The same offset is applied to both pointers, so the first `offset` bytes of each buffer take
    // part in neither path and must stay equal too.
    multiplyAdd(Kernel(kernel), factor,
                reinterpret_cast<const uchar *>(source.constData()) + offset,
                reinterpret_cast<uchar *>(result.data()) + offset, size_t(length));
    QCOMPARE(result, expected);
}

// Many inputs into many outputs at once, against one product at a time by the reference: the
// outputs in groups of four and a remainder, and a length that leaves a tail after the blocks.
void TestPar2::manyAgree_data()
{
    QTest::addColumn<int>("kernel");
    QTest::addColumn<int>("inputs");
    QTest::addColumn<int>("outputs");
    QTest::addColumn<int>("length");
    for (Kernel kernel : {Kernel::Portable, Kernel::Avx2, Kernel::Gfni, Kernel::Avx512Gfni}) {
        if (!kernelRuns(kernel))
            continue;
        const char *name = kernelName(kernel);
        // 1 into 1 is the smallest case; 7 into 4 fills exactly one group of four outputs.
        QTest::addRow("%s 1 into 1", name) << int(kernel) << 1 << 1 << 64;
        QTest::addRow("%s 7 into 4", name) << int(kernel) << 7 << 4 << 4096;
        // Nine outputs make two groups of four and a remainder of one, and 5 × 64 + 30 bytes leave
        // 30 after five 64-byte blocks.
        QTest::addRow("%s 3 into 9, with a tail", name) << int(kernel) << 3 << 9 << 64 * 5 + 30;
        // 40 bytes are fewer than one 64-byte block, so all of it is tail.
        QTest::addRow("%s 2 into 3, shorter than a block", name) << int(kernel) << 2 << 3 << 40;
    }
}

void TestPar2::manyAgree()
{
    QFETCH(int, kernel);
    QFETCH(int, inputs);
    QFETCH(int, outputs);
    QFETCH(int, length);
    std::vector<QByteArray> in;
    std::vector<const uchar *> src;
    for (int s = 0; s < inputs; ++s) {
        // `src` points into the byte arrays kept in `in`, which stay alive until the call below.
        in.push_back(randomBytes(length, 20 + s));
        src.push_back(reinterpret_cast<const uchar *>(in.back().constData()));
    }
    std::vector<RegionMultiplier> multipliers;
    for (int k = 0; k < inputs * outputs; ++k)
        multipliers.emplace_back(quint16(0x8001 + 4099 * k));
    std::vector<QByteArray> out;
    std::vector<QByteArray> expected;
    std::vector<uchar *> dst;
    for (int r = 0; r < outputs; ++r) {
        out.push_back(randomBytes(length, 40 + r));
        // `expected` starts as a shared copy of each output's random bytes; the reference XORs
        // products into it.
        expected.push_back(out.back());
    }
    for (int r = 0; r < outputs; ++r) {
        // data() detaches the shared copy, so `expected` keeps the starting bytes. The pointers
        // are taken only after `out` has stopped growing.
        dst.push_back(reinterpret_cast<uchar *>(out[size_t(r)].data()));
        for (int s = 0; s < inputs; ++s) {
            const quint16 factor = multipliers[size_t(s * outputs + r)].factor();
            for (int i = 0; i + 1 < length; i += 2) {
                const auto word =
                    quint16(uchar(in[size_t(s)][i]) | uchar(in[size_t(s)][i + 1]) << 8);
                const quint16 product = referenceMultiply(factor, word);
                QByteArray &e = expected[size_t(r)];
                e[i] = char(e[i] ^ char(product & 0xff));
                e[i + 1] = char(e[i + 1] ^ char(product >> 8));
            }
        }
    }
    // Every input is multiplied by its own factor for each output and summed into that output, all
    // in one call.
    multiplyAddMany(Kernel(kernel), multipliers.data(), size_t(outputs), src.data(), src.size(),
                    dst.data(), dst.size(), size_t(length));
    for (int r = 0; r < outputs; ++r)
        QVERIFY2(out[size_t(r)] == expected[size_t(r)], qPrintable(QString::number(r)));
}

// MD5 in lanes against the system's MD5: every width this processor runs, groups of lanes
// filled and not, lengths around the padding's edges, and bytes fed in uneven pieces.
void TestPar2::md5LanesAgree_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("pieces");
    for (const auto width :
         {Md5Lanes::Width::Scalar, Md5Lanes::Width::Avx2, Md5Lanes::Width::Avx512}) {
        // Widths this processor cannot run are skipped.
        if (!Md5Lanes::runs(width))
            continue;
        const int w = int(width);
        // Counts of 1, 7, 16, 17 and 33 messages leave lane groups both full and partly empty.
        for (int count : {1, 7, 16, 17, 33}) {
            QTest::addRow("%d lanes, %d messages of 1000 bytes", w, count)
                << w << count << QList<int>{1000};
        }
        // MD5 pads with one 0x80 byte and an 8-byte length, so 55 bytes still fit in one 64-byte
        // block and 56 need a second; 119 and 120 are the same edge one block later, and 64 and
        // 128 are whole blocks.
        for (int length : {0, 1, 55, 56, 63, 64, 65, 119, 120, 128}) {
            QTest::addRow("%d lanes, 5 messages of %d bytes", w, length)
                << w << 5 << QList<int>{length};
        }
        // Pieces of 0, 1 and odd sizes split the 5392 bytes off block boundaries.
        QTest::addRow("%d lanes, uneven pieces", w)
            << w << 9 << QList<int>{3, 61, 64, 1, 200, 0, 63, 5000};
    }
}

void TestPar2::md5LanesAgree()
{
    QFETCH(int, width);
    QFETCH(int, count);
    QFETCH(QList<int>, pieces);
    int length = 0;
    // Every message is as long as all its pieces together.
    for (int piece : pieces)
        length += piece;
    std::vector<QByteArray> messages;
    for (int i = 0; i < count; ++i)
        messages.push_back(randomBytes(length, 60 + i));
    // Each piece in lanes of its own, carried on from where the last left the messages.
    std::vector<Md5Stream> streams(static_cast<size_t>(count));
    std::vector<Md5Stream *> stream;
    for (Md5Stream &s : streams)
        stream.push_back(&s);
    int at = 0;
    for (int piece : pieces) {
        std::vector<const uchar *> data;
        for (const QByteArray &message : messages)
            data.push_back(reinterpret_cast<const uchar *>(message.constData()) + at);
        Md5Lanes lanes{stream.data(), size_t(count), Md5Lanes::Width(width)};
        lanes.update(data.data(), size_t(piece));
        lanes.store(stream.data());
        at += piece;
    }
    // A final set of lanes, loaded from the stored states, pads and finishes every message; the
    // digests come back 16 bytes per message in order.
    const std::vector<uchar> digests =
        Md5Lanes{stream.data(), size_t(count), Md5Lanes::Width(width)}.finish();
    for (int i = 0; i < count; ++i) {
        // Each digest must match the system's MD5 of the whole message taken in one go.
        tavrin::SystemHash expected(tavrin::SystemHash::Algorithm::Md5);
        expected.update(messages[size_t(i)].constData(), length);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(digests.data()) + 16 * i, 16),
                 expected.result());
    }
}

void TestPar2::volumeNames_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QStringList>("names");
    // As par2 create names them for the same count.
    QTest::newRow("one") << 1 << QStringList{QStringLiteral("m.vol0+1.par2")};
    // Volumes hold 1, 2, 4 and so on recovery slices, the last holding whatever is left: 5 is 1 +
    // 2 + 2, so the names start at 0, 1 and 3.
    QTest::newRow("five") << 5
                          << QStringList{QStringLiteral("m.vol0+1.par2"),
                                         QStringLiteral("m.vol1+2.par2"),
                                         QStringLiteral("m.vol3+2.par2")};
    // The first numbers are padded to the digits of the largest start (15) and the counts to those
    // of the largest count, so 16 gives two digits and one.
    QTest::newRow("sixteen") << 16
                             << QStringList{QStringLiteral("m.vol00+1.par2"),
                                            QStringLiteral("m.vol01+2.par2"),
                                            QStringLiteral("m.vol03+4.par2"),
                                            QStringLiteral("m.vol07+8.par2"),
                                            QStringLiteral("m.vol15+1.par2")};
    // 1 + 2 + 4 + 8 + 16 + 32 = 63, leaving 37 for the last volume; the largest count, 37, takes
    // two digits.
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
    // The plan is built once and passed to each name, since a name's padding depends on the whole
    // plan.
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
    // Each row lists part lengths, the most slices wanted, and the slice size expected back.
    QTest::newRow("one part, one slice") << QList<qint64>{1000} << 1 << qint64(1000);
    // 1001 bytes in one slice need 1001, rounded up to 1004, the next multiple of 4.
    QTest::newRow("rounded to four") << QList<qint64>{1001} << 1 << qint64(1004);
    // 12,288 bytes in at most 12 slices is 1024 each, four slices a part.
    QTest::newRow("even parts") << QList<qint64>{4096, 4096, 4096} << 12 << qint64(1024);
    // The 100-byte last part still takes a whole slice: 4 + 4 + 1 = 9.
    QTest::newRow("short last part") << QList<qint64>{4096, 4096, 100} << 9 << qint64(1024);
    // Every non-empty part needs at least one slice, so three parts make three slices even when
    // two are asked for; the size is then just enough for one slice a part.
    QTest::newRow("more parts than slices") << QList<qint64>{8, 8, 8} << 2 << qint64(8);
    // The empty part adds no slice; 4000 bytes in 2000 slices would be 2 bytes, rounded up to the
    // smallest size of 4.
    QTest::newRow("empty part left out") << QList<qint64>{4000, 0} << 2000 << qint64(4);
    // 1,000 slices a part at most: 5 GiB / 1,000, up to a multiple of 4.
    QTest::newRow("parts over 4 GiB")
        << QList<qint64>{qint64(5) << 30, qint64(5) << 30} << 2000 << qint64(5368712);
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
    QTest::addColumn<QList<PartShape>>("parts");
    QTest::addColumn<qint64>("sliceSize");
    QTest::addColumn<int>("recovery");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<int>("threads");
    // `deleted` and `damaged` are part indexes, -1 for none; each row's losses fit its recovery
    // count.
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("damaged");
    const qint64 big = qint64(256) << 20;
    // Deleting the second part loses 40960 / 4096 = 10 slices, exactly the 10 recovery slices.
    QTest::newRow("even parts") << QList<PartShape>{{"movie.001", 40960},
                                                    {"movie.002", 40960},
                                                    {"movie.003", 40960}}
                                << qint64(4096) << 10 << big << 0 << 1 << -1;
    // Deleting the 777-byte part loses one slice, and 4 bytes at byte 32768 of the second part hit
    // only the slice starting there, so 2 slices are lost and 2 are recovered.
    QTest::newRow("short last part")
        << QList<PartShape>{{"movie.001", 65536}, {"movie.002", 65536}, {"movie.003", 777}}
        << qint64(8192) << 2 << big << 1 << 2 << 1;
    // A memory budget of three 2048-byte slices, with 20 recovery slices and two threads.
    QTest::newRow("groups of recovery slices")
        << QList<PartShape>{{"movie.001", 30000}, {"movie.002", 30000}, {"movie.003", 1234}}
        << qint64(2048) << 20 << qint64(3 * 2048) << 2 << 0 << 2;
    QTest::newRow("non-ASCII name")
        << QList<PartShape>{{QStringLiteral("fil\u00e9 \u6587.001"), 20000},
                            {QStringLiteral("fil\u00e9 \u6587.002"), 3000}}
        << qint64(1024) << 4 << big << 0 << 1 << 0;
    // Damage at byte 4500 of the 9000-byte part falls in slice 4 alone.
    QTest::newRow("empty part") << QList<PartShape>{{"movie.001", 9000}, {"movie.002", 0}}
                                << qint64(1024) << 3 << big << 0 << -1 << 0;
    QTest::newRow("one slice") << QList<PartShape>{{"movie.001", 4}} << qint64(4) << 1 << big << 0
                               << 0 << -1;
    // The most slices the format numbers.
    QTest::newRow("32,768 slices")
        << QList<PartShape>{{"movie.001", 4 * 32768}} << qint64(4) << 1 << big << 0 << -1 << 0;
    // 3 MiB slices take 3 from the 9 MiB part and 2 from the 5 MiB one; deleting the second part
    // loses those 2.
    QTest::newRow("slices over the batch")
        << QList<PartShape>{{"movie.001", 9 << 20}, {"movie.002", 5 << 20}} << qint64(3 << 20) << 2
        << big << 0 << 1 << -1;
}

// par2 verifies our set, and rebuilds a deleted part and a damaged one from it (as many slices
// as there is recovery data for).
void TestPar2::par2Accepts()
{
    if (!hasPar2())
        QSKIP("par2 is not installed");
    QFETCH(QList<PartShape>, parts);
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
    // Progress must rise strictly and never pass the total; after writing, the last value reported
    // must equal the total.
    request.progress = [&](qint64 done, qint64 total) {
        QVERIFY(done > lastDone && done <= total);
        lastDone = done;
        lastTotal = total;
    };
    const QStringList written = writeRecoveryFiles(request);
    // The index file comes first among the files written.
    QCOMPARE(written.first(), request.indexPath);
    QCOMPARE(lastDone, lastTotal);
    for (const QString &name : written)
        QVERIFY2(QFileInfo::exists(name), qPrintable(name));

    // par2 must accept the set before any damage.
    Run run = runPar2(folder.path(), {QStringLiteral("verify"), QStringLiteral("movie.par2")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));

    // Contents are kept before the damage, to compare after par2's repair.
    QMap<QString, QByteArray> original;
    for (const QString &path : paths)
        original[path] = testfiles::read(path);
    if (deleted >= 0)
        QVERIFY(QFile::remove(paths[deleted]));
    if (damaged >= 0) {
        QFile file(paths[damaged]);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Four bytes in the middle of the part are overwritten, so the length stays the same.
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
    QTest::addColumn<QList<PartShape>>("parts");
    QTest::addColumn<qint64>("sliceSize");
    QTest::addColumn<int>("recovery");
    QTest::newRow("three parts") << QList<PartShape>{{"movie.001", 40000},
                                                     {"movie.002", 40000},
                                                     {"movie.003", 9}}
                                 << qint64(4096) << 6;
    QTest::newRow("many small parts")
        << QList<PartShape>{{"a.001", 100}, {"a.002", 100}, {"a.003", 100}, {"a.004", 100},
                            {"a.005", 100}, {"a.006", 100}, {"a.007", 100}, {"a.008", 50}}
        << qint64(16) << 40;
    QTest::newRow("one part") << QList<PartShape>{{"movie.001", 100000}} << qint64(65536) << 1;
}

// Every packet but the Creator's is the same as par2 create writes for the same parts, slice
// size and recovery count, in one volume.
void TestPar2::samePacketsAsPar2()
{
    if (!hasPar2())
        QSKIP("par2 is not installed");
    QFETCH(QList<PartShape>, parts);
    QFETCH(qint64, sliceSize);
    QFETCH(int, recovery);
    // Two folders get the same parts under the same names, since the file descriptions hold the
    // names.
    testfiles::ScratchFolder folder({QStringLiteral("ours"), QStringLiteral("theirs")});
    const QStringList ours = writeParts(folder.path(QStringLiteral("ours")), parts);
    const QStringList theirs = writeParts(folder.path(QStringLiteral("theirs")), parts);
    RecoveryRequest request;
    request.parts = ours;
    request.indexPath = folder.path(QStringLiteral("ours/movie.par2"));
    request.sliceSize = sliceSize;
    request.recoverySlices = recovery;
    writeRecoveryFiles(request);

    // -s sets the slice size, -c the number of recovery slices and -n1 a single recovery file, to
    // match the request.
    QStringList arguments{QStringLiteral("create"),
                          QStringLiteral("-q"),
                          QStringLiteral("-s%1").arg(sliceSize),
                          QStringLiteral("-c%1").arg(recovery),
                          QStringLiteral("-n1"),
                          QStringLiteral("movie.par2")};
    for (const PartShape &part : parts)
        arguments << part.name;
    const Run run = runPar2(folder.path(QStringLiteral("theirs")), arguments);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));

    const QSet<QByteArray> ourPackets = packetsOf(folder.path(QStringLiteral("ours")));
    const QSet<QByteArray> theirPackets = packetsOf(folder.path(QStringLiteral("theirs")));
    // The sizes are compared first so a mismatch shows the two counts.
    QCOMPARE(ourPackets.size(), theirPackets.size());
    QVERIFY(ourPackets == theirPackets);
}

void TestPar2::refusals_data()
{
    QTest::addColumn<QList<PartShape>>("parts");
    QTest::addColumn<qint64>("sliceSize");
    QTest::addColumn<int>("recovery");
    QTest::addColumn<QString>("message");
    // 131,076 bytes in 4-byte slices make 32,769 slices, one over the limit.
    QTest::newRow("too many slices") << QList<PartShape>{{"movie.001", 32768 * 4 + 4}} << qint64(4)
                                     << 1 << QStringLiteral("more than the 32,768 slices");
    QTest::newRow("slice size not a multiple of 4")
        << QList<PartShape>{{"movie.001", 100}} << qint64(10) << 1
        << QStringLiteral("multiple of 4");
    QTest::newRow("no recovery slice") << QList<PartShape>{{"movie.001", 100}} << qint64(4) << 0
                                       << QStringLiteral("recovery slices");
    QTest::newRow("only empty parts")
        << QList<PartShape>{{"movie.001", 0}} << qint64(4) << 1 << QStringLiteral("no data");
}

// A request that cannot be met is refused before anything is written.
void TestPar2::refusals()
{
    QFETCH(QList<PartShape>, parts);
    QFETCH(qint64, sliceSize);
    QFETCH(int, recovery);
    QFETCH(QString, message);
    testfiles::ScratchFolder folder;
    RecoveryRequest request;
    request.parts = writeParts(folder.path(), parts);
    request.indexPath = folder.path(QStringLiteral("movie.par2"));
    request.sliceSize = sliceSize;
    request.recoverySlices = recovery;
    // The snapshot is taken after the parts are written, so only what writeRecoveryFiles does
    // counts as a change.
    const testfiles::FolderSnapshot before({folder.path()});
    try {
        writeRecoveryFiles(request);
        QFAIL("no refusal");
    } catch (const tavrin::FileError &error) {
        QVERIFY2(error.message.contains(message), qPrintable(error.message));
    }
    // changed() must report nothing, not even a partly written file.
    QCOMPARE(before.changed(), QString());
}

void TestPar2::solver()
{
    // Input slices 1 and 129 (counting from 1) with recovery exponents 0 and 257: the two
    // rows are equal, and a third recovery slice has to stand in.
    QVERIFY(!solveRepair({0, 128}, {0, 257}));
    // With a third recovery slice at hand, the solver takes exponents 0 and 1 and leaves 257 out.
    const std::optional<RepairSolution> spare = solveRepair({0, 128}, {0, 257, 1});
    QVERIFY(spare);
    QCOMPARE(spare->exponents, (QList<quint32>{0, 1}));

    // Indexes are counted from 0; five recovery slices for four lost.
    const QList<int> lost{3, 7, 9, 200};
    const QList<quint32> available{5, 0, 2, 9, 11};
    const std::optional<RepairSolution> solution = solveRepair(lost, available);
    QVERIFY(solution);
    // The first four exponents, in the order given, already make a solvable system, so 11 is not
    // used.
    QCOMPARE(solution->exponents, (QList<quint32>{5, 0, 2, 9}));
    // inverse × A is the identity.
    const int n = int(lost.size());
    // `inverse` is n × n, row by row; the matrix it inverts has one row per chosen exponent and
    // one column per lost slice, holding that slice's coefficient.
    for (int j = 0; j < n; ++j) {
        for (int c = 0; c < n; ++c) {
            quint16 sum = 0;
            for (int r = 0; r < n; ++r)
                sum ^= gf16::multiply(solution->inverse[size_t(j * n + r)],
                                      gf16::coefficient(lost[c], solution->exponents[r]));
            QCOMPARE(sum, quint16(j == c ? 1 : 0));
        }
    }
    // Three lost slices with only two recovery slices cannot be solved.
    QVERIFY(!solveRepair({1, 2, 3}, {0, 1}));
}

namespace {

enum class Direction { Par2MadeTavrinRepairs, TavrinMadePar2Repairs, TavrinMadeTavrinRepairs };

// 3 MiB parts are 12 slices of 256 KiB; the last part, 1.5 MiB plus 1000 bytes, is 6 full slices
// and one of 1000 bytes, 43 slices in all.
const QList<PartShape> repairParts{{"movie.001", 3 << 20},
                                   {"movie.002", 3 << 20},
                                   {"movie.003", 3 << 20},
                                   {"movie.004", (3 << 19) + 1000}};
constexpr qint64 repairSlice = 256 * 1024; // 12, 12, 12 and 7 slices
constexpr int repairRecovery = 24;

} // namespace

// Lets the direction travel in a data column.
Q_DECLARE_METATYPE(Direction)

void TestPar2::repairs_data()
{
    QTest::addColumn<Direction>("direction");
    QTest::addColumn<QList<Damage>>("damage");
    QTest::addColumn<QStringList>("rebuilt");
    QTest::addColumn<int>("lacking");
    QTest::addColumn<qint64>("budget");
    const qint64 big = qint64(256) << 20;
    struct Row
    {
        const char *name;
        QList<Damage> damage;
        QStringList rebuilt;
        int lacking;
        qint64 budget;
    };
    const QList<Row> rows{
        {"intact", {}, {}, 0, big},
        {"one part deleted", {{Damage::Delete, "movie.002"}}, {"movie.002"}, 0, big},
        {"one part deleted, small memory",
         {{Damage::Delete, "movie.002"}},
         {"movie.002"},
         0,
         64 * 1024},
        {"parts deleted up to the limit",
         {{Damage::Delete, "movie.001"}, {Damage::Delete, "movie.003"}},
         {"movie.001", "movie.003"},
         0,
         big},
        {"one slice more than the limit",
         {{Damage::Delete, "movie.001"},
          {Damage::Delete, "movie.003"},
          {Damage::Overwrite, "movie.004", 5, 1}},
         {},
         1,
         big},
        {"1 MiB overwritten",
         {{Damage::Overwrite, "movie.002", (1 << 20) + 100, 1 << 20}},
         {"movie.002"},
         0,
         big},
        {"last part truncated",
         {{Damage::Truncate, "movie.004", (1 << 20) + 3}},
         {"movie.004"},
         0,
         big},
        {"bytes appended to the last part",
         {{Damage::Overwrite, "movie.004", (3 << 19) + 1000, 100}},
         {"movie.004"},
         0,
         big},
        {"index deleted",
         {{Damage::Delete, "movie.par2"}, {Damage::Delete, "movie.001"}},
         {"movie.001"},
         0,
         big},
        {"a volume and a part deleted",
         {{Damage::Delete, "movie.vol15+9.par2"}, {Damage::Delete, "movie.004"}},
         {"movie.004"},
         0,
         big},
        {"a volume and two parts deleted",
         {{Damage::Delete, "movie.vol15+9.par2"},
          {Damage::Delete, "movie.003"},
          {Damage::Delete, "movie.004"}},
         {},
         4,
         big},
        {"corrupt packet header",
         {{Damage::Overwrite, "movie.par2", 8, 8},
          {Damage::Overwrite, "movie.vol00+1.par2", 0, 4},
          {Damage::Delete, "movie.003"}},
         {"movie.003"},
         0,
         big},
    };
    for (const Row &row : rows) {
        QTest::addRow("par2 made, Tavrin repairs: %s", row.name)
            << Direction::Par2MadeTavrinRepairs << row.damage << row.rebuilt << row.lacking
            << row.budget;
        // par2's repair is given no memory budget, so the small-budget row is left out in that
        // direction.
        if (row.budget == big) {
            QTest::addRow("Tavrin made, par2 repairs: %s", row.name)
                << Direction::TavrinMadePar2Repairs << row.damage << row.rebuilt << row.lacking
                << row.budget;
        }
        QTest::addRow("Tavrin made and repairs: %s", row.name)
            << Direction::TavrinMadeTavrinRepairs << row.damage << row.rebuilt << row.lacking
            << row.budget;
    }
}

// Sets made by par2 create repaired by Tavrin and the other way round, over one table of damage.
// `lacking` is how many more recovery slices the refusal asks for.
void TestPar2::repairs()
{
    if (!hasPar2())
        QSKIP("par2 is not installed");
    QFETCH(Direction, direction);
    QFETCH(QList<Damage>, damage);
    QFETCH(QStringList, rebuilt);
    QFETCH(int, lacking);
    QFETCH(qint64, budget);
    testfiles::ScratchFolder folder;
    const QStringList paths = writeParts(folder.path(), repairParts);
    QMap<QString, QByteArray> original;
    for (const QString &path : paths)
        original[QFileInfo(path).fileName()] = testfiles::read(path);
    if (direction == Direction::Par2MadeTavrinRepairs) {
        QStringList arguments{
            QStringLiteral("create"), QStringLiteral("-q"), QStringLiteral("-s%1").arg(repairSlice),
            QStringLiteral("-c%1").arg(repairRecovery), QStringLiteral("movie.par2")};
        for (const PartShape &part : repairParts)
            arguments << part.name;
        const Run run = runPar2(folder.path(), arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    } else {
        RecoveryRequest request;
        request.parts = paths;
        request.indexPath = folder.path(QStringLiteral("movie.par2"));
        request.sliceSize = repairSlice;
        request.recoverySlices = repairRecovery;
        writeRecoveryFiles(request);
    }
    // apply can fail a check; the test then stops here.
    apply(folder.path(), damage);
    if (QTest::currentTestFailed())
        return;
    // Each part expected to be rebuilt is kept as it is after the damage, or left empty if it is
    // gone, to check the copy kept beside the rebuilt one.
    QMap<QString, QByteArray> damaged;
    for (const QString &name : rebuilt)
        damaged[name] = QFileInfo::exists(folder.path(name)) ? testfiles::read(folder.path(name))
                                                             : QByteArray();
    const bool refused = lacking != 0;

    if (direction == Direction::TavrinMadePar2Repairs) {
        const QStringList par2Files =
            QDir(folder.path()).entryList({QStringLiteral("*.par2")}, QDir::Files);
        // par2 is given whichever PAR2 file sorts first by name: the index if it survived,
        // otherwise a volume.
        const Run run = runPar2(folder.path(), {QStringLiteral("repair"), par2Files.first()});
        // par2 must succeed exactly when no refusal is expected.
        QVERIFY2((run.exitCode == 0) != refused, qPrintable(run.output));
    } else {
        // Taken after the damage, so a refusal must leave the folder exactly as damaged.
        const testfiles::FolderSnapshot before({folder.path()});
        RepairOptions options;
        options.memoryBudget = budget;
        SetRepair repair(folder.path(), par2FilesOf(folder.path(), QStringLiteral("movie")),
                         options);
        const Diagnosis &diagnosis = repair.diagnose();
        // Only the intact row, which applies no damage, is diagnosed as whole.
        QCOMPARE(diagnosis.whole(), damage.isEmpty());
        if (refused) {
            try {
                repair.repair();
                QFAIL("repaired without enough recovery data");
            } catch (const tavrin::FileError &error) {
                // The refusal must name how many more recovery slices are needed and list what is
                // missing.
                QVERIFY2(error.message.contains(QStringLiteral(": %1 recovery slice").arg(lacking)),
                         qPrintable(error.message));
                QVERIFY2(error.message.contains(QStringLiteral("Missing: ")),
                         qPrintable(error.message));
            }
            QCOMPARE(before.changed(), QString());
            return;
        }
        // repair() returns the names it rebuilt, matched in order against the row's list.
        QCOMPARE(repair.repair(), rebuilt);
        for (const QString &name : rebuilt) {
            // A damaged part stays beside the rebuilt one; a missing one has nothing to keep.
            if (damaged[name].isEmpty())
                QVERIFY(!QFileInfo::exists(folder.path(name + QStringLiteral(".1"))));
            else
                QCOMPARE(testfiles::read(folder.path(name + QStringLiteral(".1"))), damaged[name]);
        }
        // No file whose name starts with .tavrin- may remain after a repair.
        const QStringList leftovers =
            QDir(folder.path())
                .entryList({QStringLiteral(".tavrin-*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(leftovers, QStringList());
    }
    if (refused)
        return;
    // After any repair that went ahead, every part must match its original bytes, whichever
    // program repaired.
    for (auto it = original.cbegin(); it != original.cend(); ++it)
        QVERIFY2(testfiles::read(folder.path(it.key())) == it.value(), qPrintable(it.key()));
}

void TestPar2::singularSystem_data()
{
    QTest::addColumn<QList<quint32>>("exponents");
    QTest::addColumn<bool>("repaired");
    QTest::newRow("without a spare") << QList<quint32>{0, 257} << false;
    QTest::newRow("with a spare") << QList<quint32>{0, 257, 1} << true;
}

// Input slices 1 and 129 lost with the recovery slices of exponents 0 and 257: their rows are
// equal, so the system is singular unless another recovery slice stands in.
void TestPar2::singularSystem()
{
    QFETCH(QList<quint32>, exponents);
    QFETCH(bool, repaired);
    testfiles::ScratchFolder folder;
    // 600 bytes in 4-byte slices make 150 slices; asking for 258 recovery slices gives exponents 0
    // to 257, so 257 exists.
    const QStringList paths = writeParts(folder.path(), {{"movie.001", 600}});
    const QByteArray original = testfiles::read(paths.first());
    RecoveryRequest request;
    request.parts = paths;
    request.indexPath = folder.path(QStringLiteral("movie.par2"));
    request.sliceSize = 4;
    request.recoverySlices = 258;
    const QStringList written = writeRecoveryFiles(request);
    // One PAR2 file with the description and just the recovery slices asked for.
    QByteArray kept = testfiles::read(request.indexPath);
    for (const QString &name : written) {
        for (const QByteArray &packet : packetList(testfiles::read(name))) {
            // A recovery packet's exponent is the first 4 bytes of its body, right after the
            // 64-byte header.
            if (typeOf(packet) == QByteArray(par2::recoverySliceType, 16) &&
                exponents.contains(qFromLittleEndian<quint32>(packet.constData() + 64)))
                kept += packet;
        }
        QFile::remove(name);
    }
    testfiles::write(request.indexPath, kept);
    // Bytes 0 and 512 fall in slices 0 and 128, whose logs are 1 and 256. With exponent 257 both
    // give 2^257, because 256 × 257 = 1 + 65535 and 2^65535 = 1; with exponent 0 both give 1, so
    // the two equations match.
    apply(folder.path(),
          {{Damage::Overwrite, "movie.001", 0, 4}, {Damage::Overwrite, "movie.001", 512, 4}});

    SetRepair repair(folder.path(), par2FilesOf(folder.path(), QStringLiteral("movie")));
    // The reader must have found exactly the recovery slices kept.
    QCOMPARE(repair.set().recovery.size(), exponents.size());
    QCOMPARE(repair.diagnose().lostSlices, 2);
    if (repaired) {
        QCOMPARE(repair.repair(), QStringList{QStringLiteral("movie.001")});
        QCOMPARE(testfiles::read(paths.first()), original);
    } else {
        try {
            repair.repair();
            QFAIL("repaired from dependent equations");
        } catch (const tavrin::FileError &error) {
            QVERIFY2(error.message.contains(QStringLiteral("depend on each other")),
                     qPrintable(error.message));
        }
        // A refused repair leaves no backup copy of the part beside it.
        QVERIFY(!QFileInfo::exists(folder.path(QStringLiteral("movie.001.1"))));
    }
}

void TestPar2::readerRefuses_data()
{
    QTest::addColumn<CraftedSet>("set");
    QTest::addColumn<QString>("message");
    CraftedSet good;
    // Two valid entries; each row below spoils one field of a copy.
    good.files = {craftedEntry(QStringLiteral("movie.001"), 5000, 1024),
                  craftedEntry(QStringLiteral("movie.002"), 100, 1024)};
    // Replaces the second entry with one of the same length under the given name.
    auto with = [&](const QString &name) {
        CraftedSet set = good;
        set.files[1] = craftedEntry(name, 100, 1024);
        return set;
    };
    QTest::newRow("a path") << with(QStringLiteral("../movie.002"))
                            << QStringLiteral("not a plain name");
    QTest::newRow("an absolute path")
        << with(QStringLiteral("/etc/passwd")) << QStringLiteral("not a plain name");
    QTest::newRow("a Windows path")
        << with(QStringLiteral("..\\movie.002")) << QStringLiteral("not a plain name");
    QTest::newRow("a drive") << with(QStringLiteral("C:movie.002"))
                             << QStringLiteral("not a plain name");
    QTest::newRow("dot dot") << with(QStringLiteral("..")) << QStringLiteral("not a plain name");
    QTest::newRow("empty name") << with(QString()) << QStringLiteral("not a plain name");
    QTest::newRow("control character")
        << with(QStringLiteral("a\nb")) << QStringLiteral("not a plain name");
    // Reusing the first entry's name gives two entries with the same name.
    QTest::newRow("same name twice")
        << with(QStringLiteral("movie.001")) << QStringLiteral("twice");
    CraftedSet set = good;
    set.withMain = false;
    QTest::newRow("no Main packet") << set << QStringLiteral("no Main packet");
    set = good;
    set.withDescriptions = false;
    QTest::newRow("no descriptions") << set << QStringLiteral("lack the description");
    set = good;
    set.mainFileCount = 3;
    // A count of 3 against only 2 file IDs in the Main body.
    QTest::newRow("more files than IDs")
        << set << QStringLiteral("names 3 files in the space of 2");
    set = good;
    set.mainFileCount = 0;
    QTest::newRow("no files") << set << QStringLiteral("names 0 files");
    set = good;
    set.checksumsDropped = 1;
    // Each checksum packet loses its last entry, one short of its file's slices.
    QTest::newRow("checksums short") << set << QStringLiteral("slice checksums for");
    set = good;
    set.sliceSize = 0;
    // Only the Main packet carries the bad size; the entries were built for 1024.
    QTest::newRow("slice size 0") << set << QStringLiteral("slice size of 0 bytes");
    set = good;
    set.sliceSize = 1022;
    QTest::newRow("slice size not a multiple of 4") << set << QStringLiteral("slice size of 1022");
    set = good;
    set.sliceSize = 4;
    // 4 × 32769 bytes in 4-byte slices are 32,769 slices.
    set.files = {craftedEntry(QStringLiteral("movie.001"), 4 * 32769, 4)};
    QTest::newRow("too many slices") << set << QStringLiteral("more than the 32,768 slices");
}

// Fields that would take the repair out of the folder or past its arrays are refused.
void TestPar2::readerRefuses()
{
    QFETCH(CraftedSet, set);
    QFETCH(QString, message);
    Par2Reader reader;
    // The whole crafted set is read from memory; the refusal comes from result(), not read().
    reader.read(MemorySource(set.bytes()), 0);
    try {
        reader.result();
        QFAIL("read");
    } catch (const tavrin::FileError &error) {
        QVERIFY2(error.message.contains(message), qPrintable(error.message));
    }
}

// Lengths past 4 GiB survive the packets: a part of 5 GiB and 3 bytes in slices of 1 GiB.
void TestPar2::readsPartsOver4GiB()
{
    CraftedSet set;
    // The length needs more than 32 bits; the source holds only packets, so no 5 GiB of data is
    // needed.
    const quint64 length = (quint64(5) << 30) + 3;
    set.sliceSize = quint64(1) << 30;
    set.files = {craftedEntry(QStringLiteral("movie.000"), length, set.sliceSize),
                 craftedEntry(QStringLiteral("movie.001"), 100, set.sliceSize)};
    Par2Reader reader;
    reader.read(MemorySource(set.bytes()), 0);
    const Par2Set result = reader.result();
    QCOMPARE(result.sliceSize, quint64(1) << 30);
    // The 5 GiB part takes 6 slices and the 100-byte part 1.
    QCOMPARE(result.sliceCount, 7);
    for (const par2::FileEntry &file : result.files) {
        if (file.name == QLatin1String("movie.000")) {
            QCOMPARE(file.length, length);
            QCOMPARE(file.slices.size(), 6);
        }
    }
}

// A part that is a link is not read through nor replaced.
void TestPar2::linksRefused()
{
    if (QSysInfo::kernelType() == QLatin1String("winnt"))
        QSKIP("symbolic links need privileges on Windows");
    testfiles::ScratchFolder folder({QStringLiteral("elsewhere")});
    const QStringList paths = writeParts(folder.path(), {{"movie.001", 5000}, {"movie.002", 5000}});
    RecoveryRequest request;
    request.parts = paths;
    request.indexPath = folder.path(QStringLiteral("movie.par2"));
    request.sliceSize = 1024;
    request.recoverySlices = 5;
    writeRecoveryFiles(request);
    // The second part is moved to a subfolder and a symbolic link takes its place under the old
    // path.
    QVERIFY(QFile::rename(paths[1], folder.path(QStringLiteral("elsewhere/movie.002"))));
    QVERIFY(QFile::link(folder.path(QStringLiteral("elsewhere/movie.002")), paths[1]));
    // Both folders are watched, so neither the link nor its target may change.
    const testfiles::FolderSnapshot before(
        {folder.path(), folder.path(QStringLiteral("elsewhere"))});
    SetRepair repair(folder.path(), par2FilesOf(folder.path(), QStringLiteral("movie")));
    try {
        // Diagnosis alone must already refuse the link.
        repair.diagnose();
        QFAIL("read through a link");
    } catch (const tavrin::FileError &error) {
        QVERIFY2(error.message.contains(QStringLiteral("is a link")), qPrintable(error.message));
    }
    QCOMPARE(before.changed(), QString());
}

// The PAR2 files of a set among everything else in its folder: the index first, then the
// volumes in order; other sets' files, other names and folders are not taken.
void TestPar2::par2FilesFound()
{
    // A folder named like a volume, so a volume-like name alone is not enough to be taken.
    testfiles::ScratchFolder folder({QStringLiteral("movie.vol9+1.par2")});
    for (const char *name :
         {"movie.vol003+04.par2", "movie.par2", "movie.vol000+01.PAR2", "movie2.par2",
          "movie.vol1+2.par2.bak", "movie.volx+1.par2", "movie.000", "other.par2"})
        testfiles::write(folder.path(QString::fromLatin1(name)), "x");
    const QStringList found = par2FilesOf(folder.path(), QStringLiteral("movie"));
    QStringList names;
    for (const QString &path : found)
        names << QFileInfo(path).fileName();
    // The upper-case extension is taken too, and volumes come in their numeric order after the
    // index.
    QCOMPARE(names, (QStringList{"movie.par2", "movie.vol000+01.PAR2", "movie.vol003+04.par2"}));
    // A folder that does not exist gives an empty list rather than an error.
    QVERIFY(par2FilesOf(folder.path(QStringLiteral("missing")), QStringLiteral("movie")).isEmpty());
}

QTEST_GUILESS_MAIN(TestPar2)
#include "tst_par2.moc"
