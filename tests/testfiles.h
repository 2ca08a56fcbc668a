#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QFileInfo info(dir.filePath(name));
        // A pipe or a device is not read: it would wait, or never end.
        files[name] = info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8()
                      : info.isFile()  ? read(dir.filePath(name))
                                       : QByteArray("<not a regular file>");
    }
    return files;
}

// The files of some folders as they are now, to show later that nothing on disk changed.
class FolderSnapshot
{
public:
    explicit FolderSnapshot(const QStringList &folders)
        : m_folders(folders)
    {
        for (const QString &folder : folders)
            m_files << snapshot(folder);
    }
    // The first folder whose files changed, for a failure message; empty when none did.
    QString changed() const
    {
        for (qsizetype i = 0; i < m_folders.size(); ++i) {
            if (snapshot(m_folders[i]) != m_files[i])
                return m_folders[i] + QStringLiteral(" changed: ") +
                       QStringList(snapshot(m_folders[i]).keys()).join(u' ');
        }
        return {};
    }

private:
    QStringList m_folders;
    QList<QMap<QString, QByteArray>> m_files;
};

// A fresh temporary folder for one test function, with the sub-folders asked for, made the
// current folder (as choosing a file with an Open button makes its folder current) until the
// test function ends.
class ScratchFolder
{
public:
    explicit ScratchFolder(const QStringList &subfolders = {})
        : m_previous(QDir::currentPath())
    {
        for (const QString &folder : subfolders)
            QDir(m_dir.path()).mkpath(folder);
        QDir::setCurrent(m_dir.path());
    }
    ~ScratchFolder() { QDir::setCurrent(m_previous); }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// What a join of one of Tavrin's own sets says when the set came without its checksum file.
inline QString uncertifiedJoin(const QString &checksumFile = QStringLiteral("movie.sha256"))
{
    return QStringLiteral("File Join Complete\n\nNothing certified the set as whole: it has no "
                          "checksum file (%1), which a split writes once every part is written. "
                          "Parts missing from its end would not show.")
        .arg(checksumFile);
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

// CRC-32 bit by bit, as the SFV and .crc files give it, written here apart from the program's own
// (zlib's), so that the expectations do not come from the code under test.
inline quint32 referenceCrc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Total Commander's .crc for a file, with CR LF, as it writes it.
inline QByteArray totalCommanderCrc(const QString &fileName, const QByteArray &bytes)
{
    return "filename=" + fileName.toUtf8() + "\r\nsize=" + QByteArray::number(bytes.size()) +
           "\r\ncrc32=" +
           QByteArray::number(referenceCrc32(bytes), 16).rightJustified(8, '0').toUpper() + "\r\n";
}

// What cksfv -b and sha256sum -b print for the volumes, for where the tools are not installed
// (every run under Wine).
inline QByteArray sfvFixture(const QStringList &volumes, const QList<QByteArray> &contents)
{
    QByteArray text = "; Generated by a test\n";
    for (qsizetype i = 0; i < volumes.size(); ++i)
        text +=
            volumes[i].toUtf8() + ' ' +
            QByteArray::number(referenceCrc32(contents[i]), 16).rightJustified(8, '0').toUpper() +
            '\n';
    return text;
}

inline QByteArray sha256sumFixture(const QStringList &volumes, const QList<QByteArray> &contents)
{
    QByteArray text;
    for (qsizetype i = 0; i < volumes.size(); ++i)
        text += QCryptographicHash::hash(contents[i], QCryptographicHash::Sha256).toHex() + " *" +
                volumes[i].toUtf8() + '\n';
    return text;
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

// The start of a command that runs a program under strace, which then injects faults or delays
// with further options. A traced program cannot run the leak checker of a sanitized build (it
// traces its own threads to stop them), so that checker is off for it; the rest stays on.
inline QStringList straceCommand()
{
    QByteArray sanitizerOptions = qgetenv("ASAN_OPTIONS");
    if (!sanitizerOptions.isEmpty())
        sanitizerOptions += ':';
    return {QStringLiteral("strace"),
            QStringLiteral("-f"),
            QStringLiteral("-o"),
            QStringLiteral("/dev/null"),
            QStringLiteral("-E"),
            QString::fromLocal8Bit("ASAN_OPTIONS=" + sanitizerOptions + "detect_leaks=0")};
}

} // namespace testfiles
