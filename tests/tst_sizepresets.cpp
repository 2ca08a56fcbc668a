#include "numbers.h"
#include "operations.h"
#include "parttiling.h"
#include "recordingwindow.h"
#include "sizepresets.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace tavrin;

Q_DECLARE_METATYPE(tavrin::SizeUnit)

namespace {

constexpr qint64 MiB = 1024 * 1024;

// The option a preset sets and the box it writes into, as the split reads them.
Control optionOf(SizeUnit unit)
{
    switch (unit) {
    case SizeUnit::Kilobytes:
        return Control::optkb;
    case SizeUnit::Megabytes:
        return Control::optmb;
    case SizeUnit::Bytes:
        break;
    }
    return Control::Optbytes;
}

void addPresetRows()
{
    QTest::addColumn<QString>("word");
    for (const SizePreset &preset : sizePresets())
        QTest::newRow(qPrintable(preset.word)) << preset.word;
}

} // namespace

class tst_sizepresets : public QObject
{
    Q_OBJECT

private slots:
    void entries_data();
    void entries();
    void wordsAndCaptionsAreUnique();
    void words_data();
    void words();
    void boxTextIsExact_data();
    void boxTextIsExact();
    void mailPartsFitOnceEncoded_data();
    void mailPartsFitOnceEncoded();
    void splitCutsExactly_data();
    void splitCutsExactly();
};

// The numbers the README gives and --help prints.
void tst_sizepresets::entries_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<SizeUnit>("unit");
    QTest::addColumn<QString>("boxText");
    QTest::addColumn<qint64>("room"); // what the destination holds

    const qint64 sector = 2048;
    QTest::newRow("fat32") << "fat32" << qint64(4'294'967'295) << SizeUnit::Bytes << "4294967295"
                           << qint64(4'294'967'295);
    QTest::newRow("cd650") << "cd650" << 648 * MiB << SizeUnit::Megabytes << "648"
                           << 333'000 * sector;
    QTest::newRow("cd700") << "cd700" << 700 * MiB << SizeUnit::Megabytes << "700"
                           << 360'000 * sector;
    QTest::newRow("dvd") << "dvd" << 4480 * MiB << SizeUnit::Megabytes << "4480"
                         << 2'295'104 * sector;
    QTest::newRow("dvd-dl") << "dvd-dl" << 8145 * MiB << SizeUnit::Megabytes << "8145"
                            << 4'171'712 * sector;
    QTest::newRow("bd") << "bd" << 23'096 * MiB << SizeUnit::Megabytes << "23096"
                        << 11'826'176 * sector;
    QTest::newRow("mail10") << "mail10" << qint64(7'259'748) << SizeUnit::Bytes << "7259748"
                            << qint64(10'000'000);
    QTest::newRow("mail25") << "mail25" << qint64(18'221'304) << SizeUnit::Bytes << "18221304"
                            << qint64(25'000'000);
}

void tst_sizepresets::entries()
{
    QFETCH(QString, word);
    QFETCH(qint64, bytes);
    QFETCH(SizeUnit, unit);
    QFETCH(QString, boxText);
    QFETCH(qint64, room);

    const SizePreset *preset = findPreset(word);
    QVERIFY(preset);
    QCOMPARE(preset->bytes, bytes);
    QCOMPARE(preset->unit, unit);
    QCOMPARE(preset->boxText(), boxText);
    QCOMPARE(presetBytes(word), std::optional<qint64>(bytes));
    QVERIFY(bytes <= room);
    QVERIFY(!preset->caption.isEmpty());
}

void tst_sizepresets::wordsAndCaptionsAreUnique()
{
    QSet<QString> words;
    QSet<QString> captions;
    QSet<qint64> sizes;
    for (const SizePreset &preset : sizePresets()) {
        words.insert(preset.word);
        captions.insert(preset.caption);
        sizes.insert(preset.bytes);
    }
    const auto count = qsizetype(sizePresets().size());
    QCOMPARE(words.size(), count);
    QCOMPARE(captions.size(), count);
    // A size names its preset in messages (presetOfSize).
    QCOMPARE(sizes.size(), count);
}

void tst_sizepresets::words_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<qint64>("bytes"); // -1: no preset

    QTest::newRow("upper case") << "FAT32" << qint64(4'294'967'295);
    QTest::newRow("mixed case") << "Dvd-DL" << 8145 * MiB;
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("prefix") << "dvd-" << qint64(-1);
    QTest::newRow("longer") << "fat32x" << qint64(-1);
    QTest::newRow("blank around") << " bd" << qint64(-1);
    QTest::newRow("a number") << "700" << qint64(-1);
}

void tst_sizepresets::words()
{
    QFETCH(QString, word);
    QFETCH(qint64, bytes);

    QCOMPARE(presetBytes(word), bytes < 0 ? std::nullopt : std::optional<qint64>(bytes));
    QCOMPARE(findPreset(word) != nullptr, bytes >= 0);
}

void tst_sizepresets::boxTextIsExact_data()
{
    addPresetRows();
}

// The split reads the box as a double and multiplies it by the unit; the tiling must then cut
// parts of exactly the preset's bytes, far into the source too.
void tst_sizepresets::boxTextIsExact()
{
    QFETCH(QString, word);
    const SizePreset &preset = *findPreset(word);

    const double size = readNumber(preset.boxText()) * double(preset.unitBytes());
    QCOMPARE(size, double(preset.bytes));
    QCOMPARE(qint64(size), preset.bytes);
    const qint64 length = 5 * preset.bytes + 3;
    const PartTiling tiling = PartTiling::bySize(length, size);
    QCOMPARE(tiling.partCount(), qint64(6));
    for (qint64 k = 0; k < 5; ++k)
        QCOMPARE(tiling.partLength(k), preset.bytes);
    QCOMPARE(tiling.partLength(5), qint64(3));
}

void tst_sizepresets::mailPartsFitOnceEncoded_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<qint64>("limit");

    QTest::newRow("mail10") << "mail10" << qint64(10'000'000);
    QTest::newRow("mail25") << "mail25" << qint64(25'000'000);
}

// A part of the preset's size, base64-encoded in lines of 76 characters ended by CR LF, fits the
// mail's limit beside 64 KiB of headers and text; one more line of input would not.
void tst_sizepresets::mailPartsFitOnceEncoded()
{
    QFETCH(QString, word);
    QFETCH(qint64, limit);

    const auto encodedLength = [](qint64 bytes) {
        const qint64 characters = QByteArray(bytes, '\xA5').toBase64().size();
        return characters + 2 * ((characters + 75) / 76);
    };
    const qint64 headers = 64 * 1024;
    const qint64 bytes = *presetBytes(word);
    QVERIFY(encodedLength(bytes) + headers <= limit);
    QVERIFY(encodedLength(bytes + 57) + headers > limit);
}

void tst_sizepresets::splitCutsExactly_data()
{
    addPresetRows();
}

// A split in the preset's mode with its box text cuts a source one byte longer than the preset
// into a part of exactly the preset's bytes and a part of one byte. The source is sparse, with
// marked bytes at the cut, and no checksums are written, so holes are skipped where the system
// keeps them.
void tst_sizepresets::splitCutsExactly()
{
    QFETCH(QString, word);
    const SizePreset &preset = *findPreset(word);

#ifndef Q_OS_LINUX
    if (preset.bytes > 64 * MiB)
        QSKIP("only Linux skips the holes of a sparse source; this would copy gigabytes");
#endif
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const qint64 free = QStorageInfo(dir.path()).bytesAvailable();
    if (free < 3 * (preset.bytes + 1))
        QSKIP("not enough free space in case the file system does not keep holes");

    const QString source = dir.filePath(QStringLiteral("big.img"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(preset.bytes + 1));
    QVERIFY(file.seek(preset.bytes - 1));
    QCOMPARE(file.write("LR", 2), qint64(2));
    file.close();

    // The rejoin script is written into the current folder.
    const QString previousFolder = QDir::currentPath();
    QDir::setCurrent(dir.path());
    RecordingWindow window;
    window.setUp(source, dir.filePath(QStringLiteral("part.img")), optionOf(preset.unit),
                 preset.boxText());
    FileSetOperations operations(window);
    operations.writeChecksums = false;
    const Outcome outcome = operations.split();
    QDir::setCurrent(previousFolder);
    QCOMPARE(outcome, Outcome::Completed);

    QFile first(dir.filePath(QStringLiteral("part.000")));
    QCOMPARE(first.size(), preset.bytes);
    QVERIFY(first.open(QIODevice::ReadOnly));
    QVERIFY(first.seek(preset.bytes - 1));
    QCOMPARE(first.read(1), QByteArray("L"));
    QCOMPARE(testfiles::read(dir.filePath(QStringLiteral("part.001"))), QByteArray("R"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("part.002"))));
}

QTEST_GUILESS_MAIN(tst_sizepresets)
#include "tst_sizepresets.moc"
