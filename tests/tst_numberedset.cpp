#include "fileservices.h"
#include "numberedset.h"
#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrin;

class tst_numberedset : public QObject
{
    Q_OBJECT

private slots:
    void find_data();
    void find();
    void partNames();
};

void tst_numberedset::find_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("source");
    // "first-last" with the name of the last part, "none", or a text the refusal holds.
    QTest::addColumn<QString>("expected");

    const QStringList film = {"film.mkv.001", "film.mkv.002", "film.mkv.003"};
    QTest::newRow("the first volume") << film << "film.mkv.001"
                                      << "1-3 film.mkv.003";
    QTest::newRow("a later volume") << film << "film.mkv.003"
                                    << "1-3 film.mkv.003";
    QTest::newRow("from zero") << QStringList{"b.000", "b.001"} << "b.001"
                               << "0-1 b.001";
    QTest::newRow("four digits") << QStringList{"b.0001", "b.0002", "b.001"} << "b.0002"
                                 << "1-2 b.0002";
    QTest::newRow("a gap after the chosen volume")
        << QStringList{"b.001", "b.002", "b.004"} << "b.001"
        << "b.003\" is missing";
    QTest::newRow("another width past the end is another set")
        << QStringList{"b.001", "b.002", "b.0004"} << "b.001"
        << "1-2 b.002";
    QTest::newRow("a gap before the chosen volume")
        << QStringList{"b.001", "b.002", "b.004"} << "b.004"
        << "b.003\" is missing";
    QTest::newRow("no first volume") << QStringList{"b.002", "b.003"} << "b.003"
                                     << "b.001\" is missing";
    QTest::newRow("past .999 in full") << QStringList{"b.998", "b.999", "b.1000"} << "b.1000"
                                       << "<built>";
    QTest::newRow("beside its crc file") << (film + QStringList{"film.mkv.crc"}) << "film.mkv.crc"
                                         << "1-3 film.mkv.003";
    QTest::newRow("beside its sfv file, upper case")
        << (film + QStringList{"film.mkv.SFV"}) << "film.mkv.SFV"
        << "1-3 film.mkv.003";
    QTest::newRow("beside a sha256 file of four-digit volumes")
        << QStringList{"b.0000", "b.0001", "b.sha256"} << "b.sha256"
        << "0-1 b.0001";
    QTest::newRow("a checksum file alone") << QStringList{"b.sfv"} << "b.sfv"
                                           << "none";
    QTest::newRow("two digits are no volume") << QStringList{"b.01", "b.02"} << "b.01"
                                              << "none";
    QTest::newRow("another extension") << QStringList{"b.avi", "b.001"} << "b.avi"
                                       << "none";
    QTest::newRow("letters in the number") << QStringList{"b.00a"} << "b.00a"
                                           << "none";
    QTest::newRow("a folder is no volume") << QStringList{"b.001", "b.002/"} << "b.001"
                                           << "1-1 b.001";
}

void tst_numberedset::find()
{
    QFETCH(QStringList, files);
    QFETCH(QString, source);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    if (expected == u"<built>") {
        // .001 … .997 made here, so the row stays short.
        for (int k = 1; k < 998; ++k)
            files << QStringLiteral("b.%1").arg(k, 3, 10, QLatin1Char('0'));
        expected = QStringLiteral("1-1000 b.1000");
    }
    for (const QString &file : std::as_const(files)) {
        if (file.endsWith(u'/'))
            QDir(dir.path()).mkdir(file);
        else
            testfiles::write(dir.filePath(file), "x");
    }

    const QString path = QDir::toNativeSeparators(dir.filePath(source));
    try {
        const std::optional<NumberedSet> set = NumberedSet::find(path);
        if (!set) {
            QCOMPARE(QStringLiteral("none"), expected);
            return;
        }
        QCOMPARE(set->folder(), QDir::toNativeSeparators(dir.path() + u'/'));
        QCOMPARE(QStringLiteral("%1-%2 %3")
                     .arg(set->first())
                     .arg(set->last())
                     .arg(set->partName(set->last())),
                 expected);
    } catch (const FileError &refusal) {
        QVERIFY2(refusal.message.contains(expected), qPrintable(refusal.message));
    }
}

void tst_numberedset::partNames()
{
    QTemporaryDir dir;
    testfiles::write(dir.filePath("a b.c.0001"), "x");
    const std::optional<NumberedSet> set =
        NumberedSet::find(QDir::toNativeSeparators(dir.filePath("a b.c.0001")));
    QVERIFY(set);
    QCOMPARE(set->name(), QStringLiteral("a b.c"));
    QCOMPARE(set->partName(7), QStringLiteral("a b.c.0007"));
    QCOMPARE(set->partName(12345), QStringLiteral("a b.c.12345"));
    QCOMPARE(set->besideSet(QStringLiteral(".crc")),
             QDir::toNativeSeparators(dir.filePath("a b.c.crc")));
}

QTEST_GUILESS_MAIN(tst_numberedset)
#include "tst_numberedset.moc"
