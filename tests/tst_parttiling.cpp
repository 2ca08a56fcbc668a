/*
 * Table-driven checks that PartTiling cuts a byte length into contiguous parts, either by a part
 * size (bySize) or by a part count (byCount), where the value may be fractional. tiles_data lists
 * the cases, and tiles builds one tiling per row. It then checks both ends, the sum of the part
 * lengths and, where a row gives them, the exact lengths.
 */
#include "parttiling.h"

#include <QTest>

using tavrin::PartTiling;

class tst_parttiling : public QObject
{
    Q_OBJECT

private slots:
    void tiles_data();
    void tiles();
};

void tst_parttiling::tiles_data()
{
    QTest::addColumn<bool>("byCount");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("parts");
    QTest::addColumn<QList<qint64>>("lengths"); // empty: only the tiling itself is checked

    using L = QList<qint64>;
    // Size rows round the count up: 10 bytes at 3 a part is three full parts and a 1-byte
    // remainder, while 9 bytes gives exactly three and no empty fourth.
    QTest::newRow("10 bytes by 3") << false << qint64(10) << 3.0 << qint64(4) << L{3, 3, 3, 1};
    QTest::newRow("9 bytes by 3: no empty part")
        << false << qint64(9) << 3.0 << qint64(3) << L{3, 3, 3};
    QTest::newRow("2100 bytes by 1 KiB")
        << false << qint64(2100) << 1024.0 << qint64(3) << L{1024, 1024, 52};
    QTest::newRow("one byte less than the length")
        << false << qint64(100) << 99.0 << qint64(2) << L{99, 1};
    // Fractional sizes also round the count up: 1000 / 100.5 is about 9.95, so 10 parts, and 1000
    // / 1.001 is just over 999, so 1000 parts.
    QTest::newRow("fractional size") << false << qint64(1000) << 100.5 << qint64(10) << L{};
    QTest::newRow("1.44 MiB floppies")
        << false << qint64(10'000'000) << 1.44 * 1024 * 1024 << qint64(7) << L{};
    QTest::newRow("size just above one") << false << qint64(1000) << 1.001 << qint64(1000) << L{};
    QTest::newRow("size 1") << false << qint64(5) << 1.0 << qint64(5) << L{1, 1, 1, 1, 1};
    // 5 GiB is beyond the range of a 32-bit int, so this row needs the tiling to work in 64 bits.
    QTest::newRow("past 4 GiB, 1 GiB parts")
        << false << (qint64(5) << 30) << double(1 << 30) << qint64(5) << L{};
    // By count, the remainder goes to the last part (10 in 3 is 3, 3, 4), and a part can be empty
    // when the count exceeds the length (1 in 2 is 0, 1).
    QTest::newRow("10 bytes in 2") << true << qint64(10) << 2.0 << qint64(2) << L{5, 5};
    QTest::newRow("10 bytes in 3") << true << qint64(10) << 3.0 << qint64(3) << L{3, 3, 4};
    QTest::newRow("10 bytes in 999") << true << qint64(10) << 999.0 << qint64(999) << L{};
    QTest::newRow("1 byte in 2") << true << qint64(1) << 2.0 << qint64(2) << L{0, 1};
    // A fractional count rounds up: 2.5 parts of 10 bytes is 4 bytes a part, so 4, 4 and a 2-byte
    // last part.
    QTest::newRow("fractional count") << true << qint64(10) << 2.5 << qint64(3) << L{4, 4, 2};
    QTest::newRow("count just above two") << true << qint64(1000) << 2.001 << qint64(3) << L{};
    QTest::newRow("prime length in 7") << true << qint64(1'000'003) << 7.0 << qint64(7) << L{};
    QTest::newRow("huge length in 997")
        << true << (qint64(1) << 62) + 12345 << 997.0 << qint64(997) << L{};
}

void tst_parttiling::tiles()
{
    QFETCH(bool, byCount);
    QFETCH(qint64, length);
    QFETCH(double, value);
    QFETCH(qint64, parts);
    QFETCH(QList<qint64>, lengths);

    const PartTiling tiling =
        byCount ? PartTiling::byCount(length, value) : PartTiling::bySize(length, value);
    QCOMPARE(tiling.partCount(), parts);
    // partStart takes parts, one past the last index, and gives the end of the tiling, so with
    // partStart(0) both ends are pinned.
    QCOMPARE(tiling.partStart(0), 0);
    QCOMPARE(tiling.partStart(parts), length);
    qint64 total = 0;
    QList<qint64> got;
    for (qint64 k = 0; k < parts; ++k) {
        const qint64 len = tiling.partLength(k);
        QVERIFY2(len >= 0, qPrintable(QString("part %1 has length %2").arg(k).arg(len)));
        // Only size rows promise near-equal full parts; count rows such as 0, 1 vary more.
        if (!byCount && k + 1 < parts) {
            // Full parts hold the part size, rounded to a whole byte one way or the other.
            QVERIFY(len >= qint64(value) && len <= qint64(value) + 1);
        }
        total += len;
        if (!lengths.isEmpty())
            got << len;
    }
    QCOMPARE(total, length);
    if (!byCount) {
        // The last part holds the rest: at least one byte, at most a part size.
        QVERIFY(tiling.partLength(parts - 1) >= 1);
        QVERIFY(double(tiling.partLength(parts - 1)) <= value + 1);
    }
    if (!lengths.isEmpty())
        QCOMPARE(got, lengths);
}

QTEST_APPLESS_MAIN(tst_parttiling)
#include "tst_parttiling.moc"
