#include "filesystemlimits.h"

#include <QFile>

#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>

namespace tavrin {

namespace {

// The types of statfs's f_type that a message may name; the kernel's magic numbers.
QString typeName(unsigned long type)
{
    switch (type) {
    case 0xEF53:
        return QStringLiteral("ext2/ext3/ext4");
    case 0x01021994:
        return QStringLiteral("tmpfs");
    case 0x9123683E:
        return QStringLiteral("btrfs");
    case 0x58465342:
        return QStringLiteral("XFS");
    case 0x2011BAB0:
        return QStringLiteral("exFAT");
    case 0x5346544E:
        return QStringLiteral("NTFS");
    case 0x65735546:
        return QStringLiteral("FUSE");
    case 0x6969:
        return QStringLiteral("NFS");
    case 0xFF534D42:
    case 0xFE534D42:
        return QStringLiteral("SMB");
    case 0x794C7630:
        return QStringLiteral("overlay");
    default:
        return QStringLiteral("type 0x%1").arg(type, 0, 16);
    }
}

constexpr unsigned long msdosMagic = 0x4D44; // vfat and msdos alike

} // namespace

std::optional<FileSystemLimit> systemFileSystemLimit(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct statfs info = {};
    int result;
    do
        result = ::statfs(path.constData(), &info);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        return std::nullopt;

    const auto type = static_cast<unsigned long>(info.f_type);
    // On FAT the kernel counts the blocks in clusters: f_blocks is the volume's cluster count.
    if (type == msdosMagic)
        return fatLimit(static_cast<qint64>(info.f_blocks));

    FileSystemLimit limit{typeName(type), noFileSizeLimit};
    // The C library answers 32 bits for every type it does not know (tmpfs among them), so only
    // an answer between 32 and 64 bits says something.
    const long bits = ::pathconf(path.constData(), _PC_FILESIZEBITS);
    if (bits > 32 && bits < 64)
        limit.largestFile = (qint64(1) << (bits - 1)) - 1;
    return limit;
}

} // namespace tavrin
