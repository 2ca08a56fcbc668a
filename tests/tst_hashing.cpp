#include "bytecopier.h"
#include "fileservices.h"
#include "hashingpipeline.h"
#include "sha256.h"
#include "testfiles.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <new>
#include <stdexcept>
#include <thread>

using namespace tavrin;
using namespace testfiles;

Q_DECLARE_METATYPE(tavrin::ByteCopier::Method)

// SHA-256 from the system's library, the pipeline that hashes on worker threads, and the copy
// that feeds it.
class tst_hashing : public QObject
{
    Q_OBJECT

private slots:
    void knownDigests_data();
    void knownDigests();
    void streamsComeBackInOrder_data();
    void streamsComeBackInOrder();
    void buffersAreBounded();
    void failedDigestIsReported_data();
    void failedDigestIsReported();
    void stopsWithStreamsInFlight();
    void copyHashesWhatItWrites_data();
    void copyHashesWhatItWrites();
};

namespace {

constexpr qint64 MiB = 1024 * 1024;

// Fails when fed a byte of value 0xEE, as a library error would, with the kind of exception it
// is told to throw.
class FailingDigest : public Digest
{
public:
    enum class Throws { FileError, StandardException, NoMemory, SomethingElse };
    explicit FailingDigest(Throws throws)
        : m_throws(throws)
    {}
    void update(const char *data, qsizetype size) override
    {
        if (QByteArrayView(data, size).contains('\xEE')) {
            switch (m_throws) {
            case Throws::FileError:
                throw FileError{QStringLiteral("the library gave up")};
            case Throws::StandardException:
                throw std::runtime_error("the library gave up");
            case Throws::NoMemory:
                throw std::bad_alloc();
            case Throws::SomethingElse:
                throw 42;
            }
        }
        m_real.update(data, size);
    }
    QByteArray result() override { return m_real.result(); }
    void reset() override { m_real.reset(); }

private:
    Throws m_throws;
    Sha256 m_real;
};

// Feeds `bytes` to a stream in blocks of at most `block` bytes, as the copy does.
void feed(HashingPipeline::Stream &stream, const QByteArray &bytes, qsizetype block)
{
    for (qsizetype at = 0; at < bytes.size(); at += block) {
        const HashingPipeline::Lease lease = stream.acquire();
        const qsizetype size = std::min(block, bytes.size() - at);
        memcpy(lease.data(), bytes.constData() + at, size_t(size));
        stream.add(lease, size);
        // The caller may go on using the block (writing it) while it is hashed; it must not
        // change it, which the digest would show.
    }
}

} // namespace

void tst_hashing::knownDigests_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("empty")
        << QByteArray()
        << QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("abc") << QByteArray("abc")
                         << QByteArray(
                                "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTest::newRow("two blocks")
        << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
        << QByteArray("248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    QTest::newRow("a million a")
        << QByteArray(1000000, 'a')
        << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

void tst_hashing::knownDigests()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, hex);
    QCOMPARE(Sha256::of(bytes).toHex(), hex);
    // Fed in uneven pieces, the digest is the same.
    Sha256 pieces;
    for (qsizetype at = 0, step = 1; at < bytes.size(); at += step, step = step * 3 + 1)
        pieces.update(bytes.constData() + at, std::min(step, bytes.size() - at));
    QCOMPARE(pieces.result().toHex(), hex);
}

void tst_hashing::streamsComeBackInOrder_data()
{
    QTest::addColumn<QList<qint64>>("lengths");
    QTest::addColumn<int>("threads");
    using L = QList<qint64>;
    const qint64 limit = HashingPipeline::inlineLimit;
    QTest::newRow("small parts, hashed where they are copied") << L{0, 1, 100, limit} << 2;
    QTest::newRow("large parts, hashed on the workers")
        << L{limit + 1, 3 * MiB + 7, 2 * MiB, 5 * MiB} << 2;
    QTest::newRow("small and large mixed, more parts than buffers")
        << L{5 * MiB, 10, 0, MiB, limit + 1, 3, 2 * MiB, 1, 1, 1, 1, 1, 1, 1, 1, 1, MiB + 1} << 3;
    QTest::newRow("one worker") << L{2 * MiB, 2 * MiB, 7} << 1;
}

void tst_hashing::streamsComeBackInOrder()
{
    QFETCH(QList<qint64>, lengths);
    QFETCH(int, threads);

    HashingPipeline pipeline(Sha256::factory(), {}, threads);
    QList<QByteArray> expected;
    int taken = 0;
    for (int i = 0; i < lengths.size(); ++i) {
        const QByteArray bytes = pattern(lengths[i], i);
        expected << Sha256::of(bytes);
        HashingPipeline::Stream stream = pipeline.begin(lengths[i]);
        feed(stream, bytes, HashingPipeline::blockSize);
        if (i % 2)
            stream.addZeros(70000);
        stream.end();
        if (i % 2)
            expected.last() = Sha256::of(bytes + QByteArray(70000, '\0'));
        // Take whatever is ready, as the split does after each part.
        while (const auto digest = pipeline.takeResult(false))
            QCOMPARE(digest->toHex(), expected[taken++].toHex());
    }
    while (pipeline.pendingResults() > 0)
        QCOMPARE(pipeline.takeResult(true)->toHex(), expected[taken++].toHex());
    QCOMPARE(taken, lengths.size());
    QVERIFY(!pipeline.takeResult(true));
}

void tst_hashing::buffersAreBounded()
{
    int waits = 0;
    HashingPipeline pipeline(Sha256::factory(), [&waits] {
        if (++waits == 2)
            throw FileError{QStringLiteral("stop waiting")};
    });
    std::vector<HashingPipeline::Lease> held;
    QSet<char *> distinct;
    for (int i = 0; i < HashingPipeline::maxBlocks; ++i) {
        held.push_back(pipeline.acquire());
        distinct << held.back().data();
    }
    QCOMPARE(distinct.size(), HashingPipeline::maxBlocks);
    // Every buffer is leased: the next one waits, and the wait runs the caller's callback.
    QVERIFY_THROWS_EXCEPTION(FileError, pipeline.acquire());
    QCOMPARE(waits, 2);
    held.pop_back();
    QVERIFY(distinct.contains(pipeline.acquire().data()));
}

void tst_hashing::failedDigestIsReported_data()
{
    QTest::addColumn<FailingDigest::Throws>("throws");
    QTest::addColumn<QString>("message");

    QTest::newRow("a file error") << FailingDigest::Throws::FileError << "the library gave up";
    // Anything else a digest throws on a worker thread must reach the operation too, not end
    // the program.
    QTest::newRow("a standard exception") << FailingDigest::Throws::StandardException
                                          << "Cannot compute a checksum: the library gave up.";
    QTest::newRow("no memory") << FailingDigest::Throws::NoMemory
                               << "Cannot compute a checksum: std::bad_alloc.";
    QTest::newRow("something else") << FailingDigest::Throws::SomethingElse
                                    << "Cannot compute a checksum: the checksum library failed.";
}

void tst_hashing::failedDigestIsReported()
{
    QFETCH(FailingDigest::Throws, throws);
    QFETCH(QString, message);

    HashingPipeline pipeline([throws] { return std::make_unique<FailingDigest>(throws); });
    const QByteArray good = pattern(2 * MiB, 1).replace('\xEE', 'x');
    QByteArray bad = good;
    bad[MiB + 3] = '\xEE';
    for (const QByteArray &bytes : {good, bad, good}) {
        HashingPipeline::Stream stream = pipeline.begin(bytes.size());
        feed(stream, bytes, HashingPipeline::blockSize);
        stream.end();
    }
    QCOMPARE(*pipeline.takeResult(true), Sha256::of(good));
    try {
        pipeline.takeResult(true);
        QFAIL("the failure was not reported");
    } catch (const FileError &error) {
        QCOMPARE(error.message, message);
    }
    QCOMPARE(*pipeline.takeResult(true), Sha256::of(good));
}

void tst_hashing::stopsWithStreamsInFlight()
{
    // A copy that fails leaves a stream without an end; the pipeline still stops at once.
    auto pipeline = std::make_unique<HashingPipeline>(Sha256::factory());
    QList<QByteArray> ended;
    for (int i = 0; i < 4; ++i) {
        const QByteArray bytes = pattern(3 * MiB, i);
        HashingPipeline::Stream stream = pipeline->begin(8 * MiB);
        feed(stream, bytes, HashingPipeline::blockSize);
        if (i < 2) {
            stream.end();
            ended << bytes;
        }
    }
    // The streams that ended come back; the third never ends, so nothing more does.
    for (const QByteArray &bytes : std::as_const(ended))
        QCOMPARE(*pipeline->takeResult(true), Sha256::of(bytes));
    QVERIFY(!pipeline->takeResult(false));

    // Stopping must not wait for the streams that never end: a hang fails here, not at CTest's
    // time-out.
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        pipeline.reset();
        stopped = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(stopped, 60000);
    stopper.join();
}

void tst_hashing::copyHashesWhatItWrites_data()
{
    QTest::addColumn<ByteCopier::Method>("method");
    QTest::addColumn<bool>("sparse");
    QTest::newRow("read/write") << ByteCopier::Method::ReadWrite << false;
    QTest::newRow("fastest") << ByteCopier::Method::Fastest << false;
    QTest::newRow("fastest, sparse source") << ByteCopier::Method::Fastest << true;
}

void tst_hashing::copyHashesWhatItWrites()
{
    QFETCH(ByteCopier::Method, method);
    QFETCH(bool, sparse);
    ByteCopier::setMethod(method);
    QTemporaryDir dir;

    const qint64 length = 3 * MiB + 5;
    QFile in(dir.filePath("in.bin"));
    QVERIFY(in.open(QIODevice::ReadWrite));
    if (sparse) {
        QVERIFY(in.resize(length));
        QVERIFY(in.seek(MiB + 100));
        QCOMPARE(in.write(pattern(70000)), qint64(70000));
    } else {
        QCOMPARE(in.write(pattern(length)), length);
    }
    in.close();
    const QByteArray original = read(in.fileName());

    ReadOnlyFile source;
    source.open(in.fileName());
    QFile out(dir.filePath("out.bin"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    HashingPipeline pipeline(Sha256::factory());
    const qint64 offset = 1000;
    HashingPipeline::Stream stream = pipeline.begin(length - offset);
    ByteCopier().copy(source, offset, out, length - offset, &stream);
    stream.end();
    out.close();
    ByteCopier::setMethod(ByteCopier::Method::Fastest);

    QCOMPARE(read(out.fileName()), original.mid(offset));
    QCOMPARE(pipeline.takeResult(true)->toHex(), Sha256::of(original.mid(offset)).toHex());
}

QTEST_GUILESS_MAIN(tst_hashing)
#include "tst_hashing.moc"
