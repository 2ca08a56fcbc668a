#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <unistd.h>
#endif

namespace testfiles {

// Bytes that differ from their neighbours, so a shifted or repeated range shows.
inline QByteArray pattern(qint64 length, int seed = 0)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i)
        bytes[i] = char((i * 7 + seed + i / 251) % 256);
    return bytes;
}

inline QString write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

inline QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every file of a folder with its contents, to show that nothing changed.
inline QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        files[name] = QFileInfo(dir.filePath(name)).isSymLink()
                          ? "-> " + QFile::symLinkTarget(dir.filePath(name)).toUtf8()
                          : read(dir.filePath(name));
    return files;
}

// A second name for an existing file (a hard link).
inline bool hardLink(const QString &existing, const QString &newName)
{
#ifdef Q_OS_WIN
    return CreateHardLinkW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(newName).utf16()),
                           reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(existing).utf16()),
                           nullptr);
#else
    return ::link(QFile::encodeName(existing).constData(),
                  QFile::encodeName(newName).constData()) == 0;
#endif
}

// Words of the system's reason when a file or a folder is missing.
inline QString missingFileReason()
{
#ifdef Q_OS_WIN
    return QStringLiteral("not found"); // "File not found", "Path not found"
#else
    return QStringLiteral("No such file");
#endif
}

#ifdef Q_OS_WIN
// Holds a file open as another program may: others can read it, but neither write, replace nor
// delete it until this object goes.
class HeldFile
{
public:
    // By default others may still read the file; with share 0 they cannot open it at all.
    explicit HeldFile(const QString &path, DWORD share = FILE_SHARE_READ)
        : m_handle(CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                               GENERIC_READ, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               nullptr))
    {}
    ~HeldFile()
    {
        if (isHeld())
            CloseHandle(m_handle);
    }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    bool isHeld() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

// Sets or clears the hidden and system attributes.
inline bool setAttributes(const QString &path, DWORD attributes)
{
    return SetFileAttributesW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                              attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
}
#endif

// The checksum file a split writes for the parts its part list names, computed here on its own:
// one sha256sum binary-mode line a part, in list order.
inline QByteArray expectedChecksums(const QString &folder, const QByteArray &partList)
{
    QByteArray lines;
    for (const QByteArray &entry : partList.split('\n')) {
        const QByteArray name = entry.chopped(entry.isEmpty() ? 0 : 1);
        if (name.isEmpty())
            continue;
        const QByteArray bytes = read(folder + u'/' + QString::fromUtf8(name));
        lines += QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + " *" + name +
                 '\n';
    }
    return lines;
}

// The files this process has open, to show that an operation closed all of its own. Windows
// counts every kind of handle, which serves as well for a count taken before and after.
inline int openFileCount()
{
#ifdef Q_OS_WIN
    DWORD handles = 0;
    GetProcessHandleCount(GetCurrentProcess(), &handles);
    return int(handles);
#else
    return QDir(QStringLiteral("/proc/self/fd"))
        .entryList(QDir::NoDotAndDotDot | QDir::System)
        .size();
#endif
}

} // namespace testfiles
