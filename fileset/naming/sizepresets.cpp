#include "sizepresets.h"

#include <algorithm>

namespace tavrin {

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;
constexpr qint64 sectorBytes = 2048;

// The whole mebibytes a disc of that many data sectors holds once 2 MiB are left for its file
// system (ISO 9660, Joliet, UDF) and the few small files of the set.
constexpr qint64 discPart(qint64 dataSectors)
{
    return (dataSectors * sectorBytes - 2 * MiB) / MiB * MiB;
}

// The largest attachment whose base64 form (76 characters and CR LF for every 57 bytes) fits a
// mail of `limit` bytes beside 64 KiB of headers and text.
constexpr qint64 mailPart(qint64 limit)
{
    return (limit - 64 * KiB) / 78 * 57;
}

static_assert(discPart(332'850) == 648 * MiB);
static_assert(discPart(359'849) == 700 * MiB);
static_assert(mailPart(25'000'000) == 18'221'304);

std::vector<SizePreset> makePresets()
{
    const auto preset = [](const char *word, const char *caption, qint64 bytes, SizeUnit unit) {
        return SizePreset{QString::fromLatin1(word), QString::fromUtf8(caption), bytes, unit};
    };
    return {
        preset("fat32", "FAT32 stick", 4 * KiB * MiB - 1, SizeUnit::Bytes),
        // 74 minutes of 75 sectors a second, less the first track's 150-sector pregap.
        preset("cd650", "CD-R 650 MB", discPart(74 * 60 * 75 - 150), SizeUnit::Megabytes),
        // The last lead-out start an 80-minute blank can announce, 79:59:74.
        preset("cd700", "CD-R 700 MB", discPart(80 * 60 * 75 - 1 - 150), SizeUnit::Megabytes),
        // The smaller of the two kinds of each disc, so that a part fits both.
        preset("dvd", "DVD±R 4.7 GB", discPart(std::min(2'298'496, 2'295'104)),
               SizeUnit::Megabytes),
        preset("dvd-dl", "DVD±R DL 8.5 GB", discPart(std::min(4'171'712, 4'173'824)),
               SizeUnit::Megabytes),
        // A BD-R formatted with the default spare areas for defect management.
        preset("bd", "BD-R 25 GB", discPart(12'219'392 - (4096 + 8192) * 32), SizeUnit::Megabytes),
        preset("mail10", "E-mail, 10 MB", mailPart(10'000'000), SizeUnit::Bytes),
        preset("mail25", "E-mail, 25 MB", mailPart(25'000'000), SizeUnit::Bytes),
    };
}

} // namespace

qint64 SizePreset::unitBytes() const
{
    switch (unit) {
    case SizeUnit::Kilobytes:
        return KiB;
    case SizeUnit::Megabytes:
        return MiB;
    case SizeUnit::Bytes:
        break;
    }
    return 1;
}

QString SizePreset::boxText() const
{
    return QString::number(bytes / unitBytes());
}

const std::vector<SizePreset> &sizePresets()
{
    static const std::vector<SizePreset> presets = makePresets();
    return presets;
}

const SizePreset *findPreset(QStringView word)
{
    for (const SizePreset &preset : sizePresets())
        if (preset.word.compare(word, Qt::CaseInsensitive) == 0)
            return &preset;
    return nullptr;
}

std::optional<qint64> presetBytes(QStringView word)
{
    if (const SizePreset *preset = findPreset(word))
        return preset->bytes;
    return std::nullopt;
}

const SizePreset *presetOfSize(qint64 bytes)
{
    for (const SizePreset &preset : sizePresets())
        if (preset.bytes == bytes)
            return &preset;
    return nullptr;
}

} // namespace tavrin
