#include "filesystemlimits.h"

namespace tavrin {

namespace {

// A FAT32 directory entry keeps a file's length in 32 bits.
constexpr qint64 fat32LargestFile = (qint64(1) << 32) - 1;
// FAT12 and FAT16 volumes are written for systems that keep lengths as signed 32-bit numbers.
constexpr qint64 fat16LargestFile = (qint64(1) << 31) - 1;

FileSystemLimitQuery &standIn()
{
    static FileSystemLimitQuery query;
    return query;
}

} // namespace

std::optional<FileSystemLimit> fileSystemLimit(const QString &folder)
{
    if (const FileSystemLimitQuery &query = standIn())
        return query(folder);
    return systemFileSystemLimit(folder);
}

FileSystemLimitQuery setFileSystemLimitQuery(FileSystemLimitQuery query)
{
    FileSystemLimitQuery previous = std::move(standIn());
    standIn() = std::move(query);
    return previous;
}

FileSystemLimit fatLimit(qint64 clusterCount)
{
    // The thresholds of Microsoft's FAT documentation: fewer than 4,085 clusters is FAT12,
    // fewer than 65,525 FAT16, the rest FAT32.
    if (clusterCount < 4085)
        return {QStringLiteral("FAT12"), fat16LargestFile};
    if (clusterCount < 65525)
        return {QStringLiteral("FAT16"), fat16LargestFile};
    return {QStringLiteral("FAT32"), fat32LargestFile};
}

FileSystemLimit namedFileSystemLimit(const QString &name)
{
    if (name.compare(QLatin1String("FAT32"), Qt::CaseInsensitive) == 0)
        return {name, fat32LargestFile};
    // Windows calls FAT12 and FAT16 volumes both "FAT".
    if (name.compare(QLatin1String("FAT"), Qt::CaseInsensitive) == 0)
        return {name, fat16LargestFile};
    return {name, noFileSizeLimit};
}

} // namespace tavrin
