#include "filesystemlimits.h"

#include <QDir>

#include <qt_windows.h>

#include <array>

namespace tavrin {

std::optional<FileSystemLimit> systemFileSystemLimit(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    const QString native = QDir::toNativeSeparators(dir.absolutePath());
    // The root of the volume that holds the folder: a drive, a share or a mounted folder.
    std::array<wchar_t, MAX_PATH + 1> root{};
    if (!GetVolumePathNameW(reinterpret_cast<LPCWSTR>(native.utf16()), root.data(),
                            DWORD(root.size())))
        return std::nullopt;
    std::array<wchar_t, MAX_PATH + 1> name{};
    if (!GetVolumeInformationW(root.data(), nullptr, 0, nullptr, nullptr, nullptr, name.data(),
                               DWORD(name.size())))
        return std::nullopt;
    return namedFileSystemLimit(QString::fromWCharArray(name.data()));
}

} // namespace tavrin
