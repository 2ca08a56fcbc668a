#include "numbers.h"

#include <QLocale>
#include <QTest>

#include <cmath>
#include <limits>

using tavrin::readNumber;

class tst_numbers : public QObject
{
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void decimalPointInEveryLocale();
};

void tst_numbers::reading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("plain") << "1024" << 1024.0;
    QTest::newRow("trailing text") << "12abc" << 12.0;
    QTest::newRow("blank inside") << "1 024" << 1024.0;
    QTest::newRow("tab and line feed inside") << "\t1\n0 2\t4" << 1024.0;
    QTest::newRow("carriage return stops") << "10\r24" << 10.0;
    QTest::newRow("fraction") << "1.44" << 1.44;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("point alone") << "." << 0.0;
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
    QTest::newRow("comma stops") << "1,5" << 1.0;
    QTest::newRow("negative") << "-7" << -7.0;
    QTest::newRow("plus") << "+7" << 7.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("two signs") << "+-5" << 0.0;
    QTest::newRow("blank after sign") << "- 5" << -5.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("exponent upper case, signed") << "25E-1" << 2.5;
    QTest::newRow("exponent D") << "1d2" << 100.0;
    QTest::newRow("exponent without digits") << "7e" << 7.0;
    QTest::newRow("exponent sign without digits") << "7e+x" << 7.0;
    QTest::newRow("blank in exponent") << "1 e 2" << 100.0;
    QTest::newRow("tiny fraction") << "0.0005" << 0.0005;
    QTest::newRow("hex") << "&HFF" << 255.0;
    QTest::newRow("hex lower case, stops") << "&h1fz" << 31.0;
    QTest::newRow("octal") << "&O17" << 15.0;
    QTest::newRow("octal stops at 8") << "&O178" << 15.0;
    QTest::newRow("ampersand alone") << "&" << 0.0;
    QTest::newRow("ampersand other") << "&X1" << 0.0;
    QTest::newRow("blank before hex") << " &H 10" << 16.0;
    QTest::newRow("overflow") << "1e400" << inf;
    QTest::newRow("negative overflow") << "-1e400" << -inf;
    QTest::newRow("underflow") << "1e-400" << 0.0;
    QTest::newRow("huge exponent digits") << "1e99999999999999999999" << inf;
    QTest::newRow("long mantissa") << QString(400, u'9') << inf;
    QTest::newRow("zeros then overflow") << "0.000001e400" << inf;
    QTest::newRow("zero with big exponent") << "0e99999" << 0.0;
}

void tst_numbers::reading()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(readNumber(text), expected);
}

void tst_numbers::decimalPointInEveryLocale()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QCOMPARE(readNumber(u"1.44"), 1.44);
    QCOMPARE(readNumber(u"1,44"), 1.0);
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(before);
}

QTEST_APPLESS_MAIN(tst_numbers)
#include "tst_numbers.moc"
