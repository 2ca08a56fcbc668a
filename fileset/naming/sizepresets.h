#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tavrin {

// The size option and box a preset fills.
enum class SizeUnit { Bytes, Kilobytes, Megabytes };

// A part size that fits a common destination: a FAT32 stick, a disc, an e-mail. The README
// gives the reason for each number.
struct SizePreset
{
    QString word;    // on the command line: "fat32", "dvd-dl"
    QString caption; // in the window: "FAT32 stick"
    qint64 bytes = 0;
    SizeUnit unit = SizeUnit::Bytes;

    // The bytes of one unit of `unit`: 1, 1024 or 1024 × 1024.
    qint64 unitBytes() const;
    // The number the preset writes into its box; that number times unitBytes() is `bytes`
    // exactly, also when the split multiplies the two as doubles.
    QString boxText() const;
};

// Every preset, in the order of the window's list and of --help.
const std::vector<SizePreset> &sizePresets();

// The preset of a command-line word, in any case ("fat32", "FAT32"), or null.
const SizePreset *findPreset(QStringView word);
std::optional<qint64> presetBytes(QStringView word);

// The preset whose part size is exactly `bytes`, or null.
const SizePreset *presetOfSize(qint64 bytes);

} // namespace tavrin
