#include "partsize.h"
#include "progressline.h"

#include <QTest>

using namespace tavrin;

// The pieces of tavrin-cli that turn text into numbers and numbers into text: the part sizes
// of --size and the progress bar's line.
class tst_cliparts : public QObject
{
    Q_OBJECT

private slots:
    void partSizes_data();
    void partSizes();
    void sizeWords_data();
    void sizeWords();
    void progressLines_data();
    void progressLines();
};

void tst_cliparts::partSizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes"); // 0 when refused
    QTest::addColumn<QString>("error");

    QTest::newRow("bytes") << "1024" << qint64(1024) << QString();
    QTest::newRow("bytes with B") << "1024B" << qint64(1024) << QString();
    QTest::newRow("M") << "700M" << qint64(734003200) << QString();
    QTest::newRow("MiB") << "650MiB" << qint64(681574400) << QString();
    QTest::newRow("lower case") << "650mib" << qint64(681574400) << QString();
    QTest::newRow("G") << "4G" << qint64(4294967296) << QString();
    QTest::newRow("T") << "8T" << qint64(8796093022208) << QString();
    QTest::newRow("exact fraction") << "1.5G" << qint64(1610612736) << QString();
    QTest::newRow("fraction rounded down") << "1.3G" << qint64(1395864371) << QString();
    QTest::newRow("a hair under a whole") << "1.99999999999999999999K" << qint64(2047) << QString();
    QTest::newRow("leading point") << ".5K" << qint64(512) << QString();
    QTest::newRow("trailing point") << "5." << qint64(5) << QString();
    QTest::newRow("fraction of a byte") << "2.9" << qint64(2) << QString();
    QTest::newRow("largest") << "8192T" << (qint64(1) << 53) << QString();

    QTest::newRow("zero") << "0" << qint64(0)
                          << "invalid size '0': a part must hold at least 1 byte";
    QTest::newRow("under a byte") << "0.999" << qint64(0)
                                  << "invalid size '0.999': a part must hold at least 1 byte";
    QTest::newRow("negative") << "-5" << qint64(0)
                              << "invalid size '-5': a size cannot be negative";
    QTest::newRow("plus sign") << "+5" << qint64(0) << "invalid size '+5': not a number of bytes";
    QTest::newRow("empty") << "" << qint64(0) << "invalid size '': not a number of bytes";
    QTest::newRow("word") << "fat32" << qint64(0) << "invalid size 'fat32': not a number of bytes";
    QTest::newRow("blank before") << " 5" << qint64(0)
                                  << "invalid size ' 5': not a number of bytes";
    QTest::newRow("blank before the unit")
        << "5 M" << qint64(0) << "invalid size '5 M': unknown unit ' M' (use B, K, M, G or T)";
    QTest::newRow("exponent") << "1e3" << qint64(0)
                              << "invalid size '1e3': unknown unit 'e3' (use B, K, M, G or T)";
    QTest::newRow("decimal comma") << "1,5G" << qint64(0)
                                   << "invalid size '1,5G': unknown unit ',5G' (use B, K, M, G "
                                      "or T)";
    QTest::newRow("decimal kilobytes")
        << "100kB" << qint64(0)
        << "invalid size '100kB': write 100K or 100KiB; kB means powers of 1000 to some programs "
           "and of 1024 to others";
    QTest::newRow("too large") << "8193T" << qint64(0) << "invalid size '8193T': too large";
    QTest::newRow("too many digits")
        << "99999999999999999999" << qint64(0) << "invalid size '99999999999999999999': too large";
}

void tst_cliparts::partSizes()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    QFETCH(QString, error);

    const PartSize size = readPartSize(text);
    QCOMPARE(size.error, error);
    if (error.isEmpty())
        QCOMPARE(size.bytes, bytes);
}

namespace {

std::optional<qint64> testWords(const QString &word)
{
    if (word == u"stick")
        return 4294967295;
    return std::nullopt;
}

} // namespace

void tst_cliparts::sizeWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes");

    QTest::newRow("a word") << "stick" << qint64(4294967295);
    QTest::newRow("in capitals") << "STICK" << qint64(4294967295);
    QTest::newRow("numbers as before") << "700M" << qint64(734003200);
    QTest::newRow("not a word of the table") << "disc" << qint64(0);
    QTest::newRow("a word with a unit is no number") << "stickM" << qint64(0);
}

// A table of named sizes plugs into the reader; it never changes how numbers are read.
void tst_cliparts::sizeWords()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytes);

    const PartSize size = readPartSize(text, testWords);
    QCOMPARE(size.bytes, bytes);
    QCOMPARE(size.error.isEmpty(), bytes != 0);
}

void tst_cliparts::progressLines_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<qint64>("bytesDone");
    QTest::addColumn<qint64>("totalBytes");
    QTest::addColumn<QString>("line");

    constexpr qint64 MiB = 1024 * 1024;
    const auto bar = [](int filled) {
        return QString(filled, u'#') + QString(30 - filled, u' ');
    };
    QTest::newRow("start") << 0.0 << qint64(0) << qint64(-1) << qint64(-1)
                           << "  0% [" + bar(0) + "]  --:-- left";
    QTest::newRow("from the bar alone")
        << 50.0 << qint64(10000) << qint64(-1) << qint64(-1) << " 50% [" + bar(15) + "]  0:10 left";
    QTest::newRow("speed from the bar and the total")
        << 50.0 << qint64(10000) << qint64(-1) << 200 * MiB
        << " 50% [" + bar(15) + "]  10.0 MiB/s  0:10 left";
    QTest::newRow("within a long part, from the bytes")
        << 0.0 << qint64(5000) << 50 * MiB << 200 * MiB
        << " 25% [" + bar(7) + "]  10.0 MiB/s  0:15 left";
    QTest::newRow("bar ahead of the bytes") << 75.0 << qint64(3000) << 50 * MiB << 200 * MiB
                                            << " 75% [" + bar(22) + "]  16.7 MiB/s  0:01 left";
    QTest::newRow("bytes beyond the total") << 99.0 << qint64(3000) << 201 * MiB << 200 * MiB
                                            << "100% [" + bar(30) + "]  67.0 MiB/s  0:00 left";
    QTest::newRow("bar a hair under 100") << 99.99999237060547 << qint64(2000) << qint64(-1)
                                          << qint64(-1) << "100% [" + bar(30) + "]  0:00 left";
    QTest::newRow("too early to tell") << 10.0 << qint64(900) << 3 * MiB << qint64(-1)
                                       << " 10% [" + bar(3) + "]  3.33 MiB/s  --:-- left";
    QTest::newRow("hours") << 25.0 << qint64(3600000) << qint64(-1) << qint64(-1)
                           << " 25% [" + bar(7) + "]  3:00:00 left";
    QTest::newRow("slow") << 0.0 << qint64(1000) << qint64(1023) << qint64(-1)
                          << "  0% [" + bar(0) + "]    1023 B/s  --:-- left";
    QTest::newRow("fast") << 0.0 << qint64(2000) << 3 * 1024 * MiB << qint64(-1)
                          << "  0% [" + bar(0) + "]  1.50 GiB/s  --:-- left";
}

void tst_cliparts::progressLines()
{
    QFETCH(double, percent);
    QFETCH(qint64, elapsedMs);
    QFETCH(qint64, bytesDone);
    QFETCH(qint64, totalBytes);
    QFETCH(QString, line);

    ProgressState state;
    state.percent = percent;
    state.elapsedMs = elapsedMs;
    state.bytesDone = bytesDone;
    state.totalBytes = totalBytes;
    const QString shown = progressLine(state);
    QCOMPARE(shown, line);
    QVERIFY(shown.size() < 80);
}

QTEST_GUILESS_MAIN(tst_cliparts)
#include "tst_cliparts.moc"
