#include "checksumfile.h"
#include "crc32.h"
#include "fileservices.h"
#include "sha256.h"

#include <QBuffer>
#include <QTest>

using namespace tavrin;

// The sha256sum-format reader and writer on their own, in memory; and the digests they carry.
class tst_checksumfile : public QObject
{
    Q_OBJECT

private slots:
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void writes_data();
    void writes();
    void otherDigestSizes();
    void crc32KnownAnswers_data();
    void crc32KnownAnswers();
    void crc32CombinesLongParts();

private:
    static QList<ChecksumLine> readAll(const QByteArray &bytes, int digestSize = 32);
};

namespace {

const QByteArray hexA = "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb";
const QByteArray hexB = "3e23e8160039594a33894f6564e1b1348bbd7a0088d42c4acb73eeaed59c009d";

// "name=hex" pairs, to compare what was read at a glance.
QStringList summary(const QList<ChecksumLine> &lines)
{
    QStringList out;
    for (const ChecksumLine &line : lines)
        out << line.name + u'=' + QString::fromLatin1(line.digest.toHex()) + u'@' +
                   QString::number(line.lineNumber);
    return out;
}

} // namespace

QList<ChecksumLine> tst_checksumfile::readAll(const QByteArray &bytes, int digestSize)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ChecksumFileReader(buffer, QStringLiteral("/sets/movie.sha256"), digestSize).readAll();
}

void tst_checksumfile::reads_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    const QString a = "=" + QString::fromLatin1(hexA);
    const QString b = "=" + QString::fromLatin1(hexB);
    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("binary mode, as Tavrin writes")
        << hexA + " *movie.000\n" + hexB + " *movie.001\n"
        << QStringList{"movie.000" + a + "@1", "movie.001" + b + "@2"};
    QTest::newRow("text mode, as sha256sum writes by default")
        << hexA + "  movie.000\n"
        << QStringList{"movie.000" + a + "@1"};
    QTest::newRow("upper-case digits") << hexA.toUpper() + " *m.000\n"
                                       << QStringList{"m.000" + a + "@1"};
    QTest::newRow("last line without LF") << hexA + " *m.000" << QStringList{"m.000" + a + "@1"};
    QTest::newRow("CR LF line ends") << hexA + " *m.000\r\n" + hexB + " *m.001\r\n"
                                     << QStringList{"m.000" + a + "@1", "m.001" + b + "@2"};
    QTest::newRow("comments and blank lines are skipped, lines still counted")
        << "# made by hand\n\n" + hexA + " *m.000\n"
        << QStringList{"m.000" + a + "@3"};
    QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + hexA + " *m.000\n"
                                     << QStringList{"m.000" + a + "@1"};
    QTest::newRow("BSD form of --tag") << "SHA256 (m.000) = " + hexA + "\n"
                                       << QStringList{"m.000" + a + "@1"};
    QTest::newRow("BSD form, name with parentheses") << "SHA256 (a (1).000) = " + hexA + "\n"
                                                     << QStringList{"a (1).000" + a + "@1"};
    QTest::newRow("escaped backslash, LF and CR") << "\\" + hexA + " *a\\\\b\\nc\\rd\n"
                                                  << QStringList{"a\\b\nc\rd" + a + "@1"};
    QTest::newRow("backslash without the escape mark is literal")
        << hexA + " *a\\nb\n"
        << QStringList{"a\\nb" + a + "@1"};
    QTest::newRow("spaces and a tab in the name") << hexA + " * my movie\t2.000\n"
                                                  << QStringList{" my movie\t2.000" + a + "@1"};
    QTest::newRow("UTF-8 name") << hexA + " *f\xc3\xa9te.000\n"
                                << QStringList{QString::fromUtf8("f\xc3\xa9te.000") + a + "@1"};
    QByteArray longName(ChecksumFileReader::maxLineLength - 66, 'n');
    QTest::newRow("line of exactly 8 KiB") << hexA + " *" + longName + "\n"
                                           << QStringList{QString::fromLatin1(longName) + a + "@1"};
}

void tst_checksumfile::reads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    try {
        QCOMPARE(summary(readAll(bytes)), lines);
    } catch (const FileError &error) {
        QFAIL(qPrintable(error.message));
    }
}

void tst_checksumfile::refuses_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    const QByteArray good = hexA + " *m.000\n";
    QTest::newRow("63 digits") << good + hexA.left(63) + " *m.001\n"
                               << "line 2 does not start with 64 hexadecimal digits";
    QTest::newRow("65 digits") << hexA + "0 *m.000\n"
                               << "line 1 does not start with 64 hexadecimal digits";
    QTest::newRow("a letter that is not hexadecimal")
        << "g" + hexA.mid(1) + " *m.000\n"
        << "line 1 does not start with 64 hexadecimal digits";
    QTest::newRow("leading blank") << " " + good << "line 1 does not start with 64";
    QTest::newRow("one space only") << hexA + " m.000\n"
                                    << "line 1 has no \" *\" or two spaces";
    QTest::newRow("tab instead of space") << hexA + "\t*m.000\n"
                                          << "line 1 has no \" *\"";
    QTest::newRow("digest alone") << hexA + "\n"
                                  << "line 1 has no \" *\" or two spaces";
    QTest::newRow("no name") << hexA + " *\n"
                             << "line 1 names no file";
    QTest::newRow("unknown escape") << good + "\\" + hexB + " *m\\t.001\n"
                                    << "line 2 holds an unknown escape";
    QTest::newRow("escape at the end of the name") << "\\" + hexB + " *m.001\\\n"
                                                   << "line 1 holds an unknown escape";
    QTest::newRow("NUL byte") << good + hexB +
                                     QByteArray(" *m.0\0"
                                                "01\n",
                                                8)
                              << "line 2 holds the control character 0x00";
    QTest::newRow("CR inside a line") << hexB + " *m\r.001\n"
                                      << "line 1 holds the control character 0x0d";
    QTest::newRow("not UTF-8") << hexA + " *f\xe9te.000\n"
                               << "line 1 names a file in text that is not UTF-8";
    QTest::newRow("BSD form with a short digest") << "SHA256 (m.000) = " + hexA.left(10) + "\n"
                                                  << "line 1 does not end with 64";
    QTest::newRow("the same name twice") << good + hexB + " *m.001\n" + hexB + " *m.000\n"
                                         << "line 3 names m.000 again, as line 1 did";
    QTest::newRow("line over 8 KiB")
        << good + hexA + " *" + QByteArray(ChecksumFileReader::maxLineLength, 'n') + "\n"
        << "line 2 is longer than 8192 bytes";
    QTest::newRow("endless line without LF")
        << QByteArray(3 * ChecksumFileReader::maxLineLength, 'f') << "line 1 is longer than";
}

void tst_checksumfile::refuses()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        const auto lines = readAll(bytes);
        QFAIL(qPrintable("read without complaint: " + summary(lines).join(u' ')));
    } catch (const FileError &error) {
        QVERIFY2(error.message.startsWith("Cannot use the checksum file " +
                                          displayName("/sets/movie.sha256") + ": "),
                 qPrintable(error.message));
        QVERIFY2(error.message.contains(message), qPrintable(error.message));
    }
}

void tst_checksumfile::writes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("plain") << "movie.000" << hexA + " *movie.000\n";
    QTest::newRow("spaces and a percent sign")
        << "my 100% movie.000" << hexA + " *my 100% movie.000\n";
    QTest::newRow("backslash") << "a\\b.000"
                               << "\\" + hexA + " *a\\\\b.000\n";
    QTest::newRow("LF and CR") << "a\nb\r.000"
                               << "\\" + hexA + " *a\\nb\\r.000\n";
    QTest::newRow("UTF-8") << QString::fromUtf8("f\xc3\xa9te.000") << hexA + " *f\xc3\xa9te.000\n";
}

void tst_checksumfile::writes()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, line);
    const QByteArray digest = QByteArray::fromHex(hexA);
    QCOMPARE(checksumLine(name, digest), line);
    // What is written reads back as it was.
    const QList<ChecksumLine> back = readAll(line + checksumLine(name + "x", digest));
    QCOMPARE(back.size(), 2);
    QCOMPARE(back[0].name, name);
    QCOMPARE(back[0].digest, digest);
}

void tst_checksumfile::otherDigestSizes()
{
    // The reader serves other digests of the same format, such as sha1sum's.
    const QByteArray sha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
    const QList<ChecksumLine> lines = readAll(sha1 + "  abc\n", 20);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].digest.toHex(), sha1);
    QVERIFY_THROWS_EXCEPTION(FileError, readAll(hexA + "  abc\n", 20));
}

void tst_checksumfile::crc32KnownAnswers_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("crc");

    // The check value of CRC-32 (ISO-HDLC, the one of zip, PNG and SFV).
    QTest::newRow("check value") << QByteArray("123456789") << QByteArray("cbf43926");
    QTest::newRow("nothing") << QByteArray() << QByteArray("00000000");
    QTest::newRow("one zero byte") << QByteArray(1, '\0') << QByteArray("d202ef8d");
    QTest::newRow("the quick brown fox")
        << QByteArray("The quick brown fox jumps over the lazy dog") << QByteArray("414fa339");
}

void tst_checksumfile::crc32KnownAnswers()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, crc);

    Crc32 digest;
    // Fed in two pieces, as a copy feeds it.
    digest.update(bytes.constData(), bytes.size() / 2);
    digest.update(bytes.constData() + bytes.size() / 2, bytes.size() - bytes.size() / 2);
    QCOMPARE(digest.result().toHex(), crc);
    digest.reset();
    digest.update(bytes.constData(), bytes.size());
    QCOMPARE(digest.result().toHex(), crc);
}

void tst_checksumfile::crc32CombinesLongParts()
{
    // A whole file's CRC-32 from its parts' is what Total Commander's .crc is checked with; a
    // part longer than 2^30 bytes takes the combination past zlib's 32-bit lengths.
    const QByteArray head("123456789");
    const qint64 tailLength = (qint64(1) << 30) + (qint64(1) << 29) + 7;
    const QByteArray zeros(16 * 1024 * 1024, '\0');
    Crc32 whole;
    whole.update(head.constData(), head.size());
    Crc32 tail;
    for (qint64 left = tailLength; left > 0; left -= zeros.size()) {
        const qsizetype chunk = qsizetype(std::min<qint64>(left, zeros.size()));
        whole.update(zeros.constData(), chunk);
        tail.update(zeros.constData(), chunk);
    }
    const quint32 combined = Crc32::combine(Crc32::valueOf(QByteArray::fromHex("cbf43926")),
                                            Crc32::valueOf(tail.result()), tailLength);
    QCOMPARE(combined, Crc32::valueOf(whole.result()));
    // And nothing appended changes nothing.
    QCOMPARE(Crc32::combine(combined, 0, 0), combined);
}

QTEST_GUILESS_MAIN(tst_checksumfile)
#include "tst_checksumfile.moc"
