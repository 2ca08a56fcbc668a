#include "fileservices.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#if defined(Q_OS_WIN)
#include <qt_windows.h>
#elif defined(Q_OS_UNIX)
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavrin {

namespace {

constexpr qsizetype readChunk = 64 * 1024;
// No part list holds a line this long; a longer one means the file is something else, and
// reading it whole would cost memory without end.
constexpr qsizetype maxLineLength = 1024 * 1024;

// The system's reason as a clause of a message that ends with its own full stop: Windows ends
// its reasons with one ("Path not found."), Linux does not.
QString clause(QString reason)
{
    while (reason.endsWith(u'.') || reason.endsWith(u' '))
        reason.chop(1);
    return reason;
}

QString reasonOf(const QFile &file)
{
    return clause(file.errorString());
}

} // namespace

QString displayName(const QString &name)
{
    return u'"' + QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath()) + u'"';
}

bool fileExists(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QFileInfo info(name);
    if (!info.isFile() || info.isHidden())
        return false;
#ifdef Q_OS_WIN
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<LPCWSTR>(name.utf16()));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_SYSTEM))
        return false;
#endif
    return true;
}

qint64 fileLength(const QString &name)
{
    QFile file(name);
    openForReading(file);
    const qint64 length = file.size();
    file.close();
    return length;
}

std::optional<FileIdentity> fileIdentity(const QString &name)
{
#if defined(Q_OS_UNIX)
    struct stat st;
    if (::stat(QFile::encodeName(name).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
#elif defined(Q_OS_WIN)
    HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(name.utf16()), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!ok)
        return std::nullopt;
    return FileIdentity{quint64(info.dwVolumeSerialNumber),
                        (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
    const QString canonical = QFileInfo(name).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    return FileIdentity{0, quint64(qHash(canonical))};
#endif
}

FolderFiles::FolderFiles(const QString &folder)
    : m_folder(folder.endsWith(u'/') || folder.endsWith(QDir::separator()) ? folder : folder + u'/')
{
#ifdef Q_OS_LINUX
    m_fd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
}

FolderFiles::~FolderFiles()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

QString FolderFiles::pathOf(const QString &name) const
{
    return m_folder + name;
}

std::optional<FolderFiles::Info> FolderFiles::lookUp(const QString &name) const
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0) {
        // Hidden, as Qt tells it here, is a matter of the name alone.
        if (name.startsWith(u'.'))
            return std::nullopt;
        struct stat st;
        if (::fstatat(m_fd, QFile::encodeName(name).constData(), &st, 0) != 0 ||
            !S_ISREG(st.st_mode))
            return std::nullopt;
        return Info{FileIdentity{quint64(st.st_dev), quint64(st.st_ino)}, qint64(st.st_size)};
    }
#endif
    const QString path = pathOf(name);
    if (!fileExists(path))
        return std::nullopt;
    const std::optional<FileIdentity> identity = fileIdentity(path);
    if (!identity)
        return std::nullopt;
    return Info{*identity, QFileInfo(path).size()};
}

void FolderFiles::openForReading(const QString &name, ReadOnlyFile &file) const
{
    file.close();
    file.m_name = pathOf(name);
#ifdef Q_OS_LINUX
    const QByteArray encoded = QFile::encodeName(m_fd >= 0 ? name : file.m_name);
    file.m_fd = ::openat(m_fd >= 0 ? m_fd : AT_FDCWD, encoded.constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (file.m_fd < 0 || ::fstat(file.m_fd, &st) != 0) {
        const int error = errno;
        file.close();
        throw FileError{QStringLiteral("Cannot open %1 for reading: %2.")
                            .arg(displayName(file.m_name), qt_error_string(error))};
    }
    file.m_size = st.st_size;
#else
    file.m_file.setFileName(file.m_name);
    tavrin::openForReading(file.m_file);
    file.m_size = file.m_file.size();
#endif
}

void ReadOnlyFile::close()
{
#ifdef Q_OS_LINUX
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
#else
    m_file.close();
#endif
}

void openForReading(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileError{QStringLiteral("Cannot open %1 for reading: %2.")
                            .arg(displayName(file.fileName()), reasonOf(file))};
}

void createForWriting(QFile &file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw FileError{QStringLiteral("Cannot create %1: %2.")
                            .arg(displayName(file.fileName()), reasonOf(file))};
}

namespace {

// Closes the file and gives the reason when what was written could not be saved.
QString closeFile(QFile &file)
{
    if (!file.isOpen())
        return {};
    file.unsetError();
    file.close();
    return file.error() == QFileDevice::NoError ? QString() : reasonOf(file);
}

} // namespace

void closeChecked(QFile &file)
{
    const QString reason = closeFile(file);
    if (!reason.isEmpty())
        throw FileError{
            QStringLiteral("Cannot write %1: %2.").arg(displayName(file.fileName()), reason)};
}

LineReader::LineReader(QIODevice &device)
    : m_device(device)
{}

bool LineReader::fill()
{
    if (m_eof)
        return false;
    m_buffer.resize(readChunk);
    const qint64 got = m_device.read(m_buffer.data(), readChunk);
    if (got < 0) {
        const auto *file = qobject_cast<const QFile *>(&m_device);
        throw FileError{
            QStringLiteral("Cannot read %1: %2.")
                .arg(file ? displayName(file->fileName()) : QString(), m_device.errorString())};
    }
    m_buffer.resize(got);
    m_pos = 0;
    m_eof = got == 0;
    return !m_eof;
}

bool LineReader::atEnd()
{
    return m_pos >= m_buffer.size() && !fill();
}

QByteArray LineReader::readLineBytes()
{
    QByteArray line;
    while (!atEnd()) {
        const qsizetype cr = m_buffer.indexOf('\r', m_pos);
        const qsizetype end = cr < 0 ? m_buffer.size() : cr;
        line.append(m_buffer.constData() + m_pos, end - m_pos);
        m_pos = end;
        if (line.size() > maxLineLength) {
            const auto *file = qobject_cast<const QFile *>(&m_device);
            throw FileError{QStringLiteral("Cannot read %1: it holds a line of more than %2 "
                                           "bytes, so it is not a list of file names.")
                                .arg(file ? displayName(file->fileName()) : QString())
                                .arg(maxLineLength)};
        }
        if (cr >= 0) {
            ++m_pos;
            if (!atEnd() && m_buffer[m_pos] == '\n')
                ++m_pos;
            break;
        }
    }
    return line;
}

QString LineReader::readLine()
{
    return QString::fromLocal8Bit(readLineBytes());
}

QByteArray textLine(const QString &text)
{
    return text.toLocal8Bit() + "\r\n";
}

std::optional<QByteArray> batchLine(const QString &text)
{
#ifdef Q_OS_WIN
    const UINT codePage = GetOEMCP();
    QByteArray bytes;
    if (!text.isEmpty()) {
        const auto *wide = reinterpret_cast<LPCWSTR>(text.utf16());
        const int wideLength = int(text.size());
        // No best fit: "é" written as "e" would name another file. UTF-8 takes no such flag.
        const bool utf8 = codePage == CP_UTF8;
        const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
        BOOL usedDefault = FALSE;
        BOOL *const lossy = utf8 ? nullptr : &usedDefault;
        const int length =
            WideCharToMultiByte(codePage, flags, wide, wideLength, nullptr, 0, nullptr, lossy);
        if (length <= 0 || usedDefault)
            return std::nullopt;
        bytes.resize(length);
        WideCharToMultiByte(codePage, flags, wide, wideLength, bytes.data(), length, nullptr,
                            lossy);
        // Only what reads back as it was is written.
        QString back(qsizetype(length), Qt::Uninitialized);
        const int backLength =
            MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.constData(), length,
                                reinterpret_cast<LPWSTR>(back.data()), length);
        if (usedDefault || backLength <= 0 || back.left(backLength) != text)
            return std::nullopt;
    }
    return bytes + "\r\n";
#else
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    return text.toLatin1() + "\r\n";
#endif
}

QString batchCharacterSet()
{
#ifdef Q_OS_WIN
    return QStringLiteral("code page %1").arg(GetOEMCP());
#else
    return QStringLiteral("ASCII");
#endif
}

bool fitsTextEncoding(const QString &text)
{
    // Windows writes what its ANSI code page lacks as "?" or as a look-alike ("a" for "ā");
    // either way the text does not come back.
    return QString::fromLocal8Bit(text.toLocal8Bit()) == text;
}

QString textEncodingName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("code page %1").arg(GetACP());
#else
    return QStringLiteral("UTF-8");
#endif
}

void LineAppender::append(const QByteArray &line)
{
    if (m_file.write(line) != line.size()) {
        const QString reason = m_file.errorString();
        m_file.resize(m_size);
        throw FileError{
            QStringLiteral("Cannot write %1: %2.").arg(displayName(m_file.fileName()), reason)};
    }
    m_size += line.size();
    m_lastLength = line.size();
    ++m_lines;
}

void LineAppender::takeBackLast()
{
    if (m_lines == 0 || !m_file.resize(m_size - m_lastLength))
        return;
    m_size -= m_lastLength;
    m_lastLength = 0;
    --m_lines;
}

ReplacingWriter::ReplacingWriter(const QString &target)
    : m_target(target)
{}

ReplacingWriter::~ReplacingWriter()
{
    discard();
}

void ReplacingWriter::open()
{
    const QFileInfo info(m_target);
    if (info.isDir())
        throw FileError{
            QStringLiteral("Cannot create %1: it is a folder.").arg(displayName(m_target))};
    if (info.exists() && !info.isFile()) {
        // A device or a pipe: there is nothing to replace, and no temporary file belongs there.
        m_direct = true;
        m_file.setFileName(m_target);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            throw FileError{QStringLiteral("Cannot open %1 for writing: %2.")
                                .arg(displayName(m_target), reasonOf(m_file))};
        return;
    }
    // Replace the file a link points to, not the link.
    m_finalPath = info.exists() ? info.canonicalFilePath() : m_target;
    const QFileInfo final(m_finalPath);
    const QString folder = final.absolutePath();
    for (int attempt = 0;; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::global()->generate(), 36);
        m_file.setFileName(folder + QStringLiteral("/.") + final.fileName() +
                           QStringLiteral(".tavrin-") + suffix);
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            return;
        // Only a name that is taken already is worth another try.
        if (attempt == 100 || !QFileInfo::exists(m_file.fileName()))
            throw FileError{QStringLiteral("Cannot create %1: %2.")
                                .arg(displayName(m_target), reasonOf(m_file))};
    }
}

void ReplacingWriter::commit()
{
    if (m_direct) {
        closeChecked(m_file);
        return;
    }
    const QString temporary = m_file.fileName();
    const QString closeReason = closeFile(m_file);
    if (!closeReason.isEmpty())
        throw FileError{
            QStringLiteral("Cannot write %1: %2.").arg(displayName(m_target), closeReason)};
    if (QFileInfo::exists(m_finalPath))
        QFile::setPermissions(temporary, QFile::permissions(m_finalPath));
#if defined(Q_OS_WIN)
    const bool renamed = MoveFileExW(reinterpret_cast<LPCWSTR>(temporary.utf16()),
                                     reinterpret_cast<LPCWSTR>(m_finalPath.utf16()),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    const QString reason = renamed ? QString() : clause(qt_error_string(int(GetLastError())));
#else
    const bool renamed = ::rename(QFile::encodeName(temporary).constData(),
                                  QFile::encodeName(m_finalPath).constData()) == 0;
    const QString reason = renamed ? QString() : qt_error_string(errno);
#endif
    if (!renamed) {
        // It took the target's permissions, and Windows deletes no read-only file.
        QFile::setPermissions(temporary, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(temporary);
        throw FileError{
            QStringLiteral("Cannot replace %1: %2.").arg(displayName(m_target), reason)};
    }
    m_file.setFileName(QString());
}

void ReplacingWriter::discard()
{
    if (m_direct) {
        m_file.close();
        return;
    }
    if (m_file.fileName().isEmpty())
        return;
    m_file.close();
    QFile::remove(m_file.fileName());
    m_file.setFileName(QString());
}

} // namespace tavrin
