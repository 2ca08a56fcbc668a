#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <limits>
#include <optional>

namespace tavrin {

// The largest file of a file system that has no limit below 2^63 bytes.
constexpr qint64 noFileSizeLimit = std::numeric_limits<qint64>::max();

// What the file system that holds a folder allows for one file.
struct FileSystemLimit
{
    QString name;                         // "FAT32", "FAT16", "exFAT", "NTFS", "ext2/ext3/ext4"…
    qint64 largestFile = noFileSizeLimit; // in bytes

    bool holds(qint64 fileSize) const { return fileSize <= largestFile; }
};

// The file system of `folder` and the largest file it holds, as the system tells it (or the
// stand-in a test put in place); nullopt when the system cannot tell, for a missing folder say.
std::optional<FileSystemLimit> fileSystemLimit(const QString &folder);

// Puts a stand-in in place of the system's answer, for tests; an empty function puts the system
// back. Returns the stand-in it replaces.
using FileSystemLimitQuery = std::function<std::optional<FileSystemLimit>(const QString &folder)>;
FileSystemLimitQuery setFileSystemLimitQuery(FileSystemLimitQuery query);

// The system's own answer, whatever stand-in is in place (one file per platform).
std::optional<FileSystemLimit> systemFileSystemLimit(const QString &folder);

// The rules the platform files apply, here so that both platforms test them all.
// A FAT volume is FAT12, FAT16 or FAT32 by the count of its clusters alone.
FileSystemLimit fatLimit(qint64 clusterCount);
// A volume by the name Windows gives its file system: "FAT32", "FAT", "exFAT", "NTFS"…
FileSystemLimit namedFileSystemLimit(const QString &name);

} // namespace tavrin
