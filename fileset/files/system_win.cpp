// The file services' system layer on Windows: handles, file indexes, attributes, MoveFileEx, and
// the OEM and ANSI code pages. Windows has no kernel copy the copier can use between two open
// files, and shows no holes: every byte is read and written.

#include "system.h"

#include "fileservices.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <io.h>
#include <qt_windows.h>

namespace tavrin {

namespace {

LPCWSTR wide(const QString &text)
{
    return reinterpret_cast<LPCWSTR>(text.utf16());
}

HANDLE handleOf(const ReadOnlyFile &file)
{
    return reinterpret_cast<HANDLE>(file.handle());
}

std::atomic<bool> stopping{false};
// Set once the operation has cleaned up, for a console that is being closed.
HANDLE cleanedUp = nullptr;

// Runs on a thread of its own that Windows starts for the event.
BOOL WINAPI onControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        // A second one goes on to the default handler, which ends the program at once.
        return !stopping.exchange(true);
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Windows ends the program as soon as this returns, and in any case after five seconds:
        // give the operation what time there is to remove its temporary file.
        stopping = true;
        WaitForSingleObject(cleanedUp, 4500);
        return TRUE;
    default:
        return FALSE;
    }
}

QString lastError()
{
    return clause(qt_error_string(int(GetLastError())));
}

// Opens for reading as QFile does: others may go on reading and writing the file.
HANDLE openToRead(const QString &name)
{
    return CreateFileW(wide(QDir::toNativeSeparators(name)), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A symbolic link, a junction or another reparse point, which a set's files must not be.
bool isReparsePoint(const QString &name)
{
    const DWORD attributes = GetFileAttributesW(wide(name));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace

std::optional<FileIdentity> fileIdentity(const QString &name)
{
    HANDLE handle =
        CreateFileW(wide(name), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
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
}

bool isSystemFile(const QString &name)
{
    const DWORD attributes = GetFileAttributesW(wide(name));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_SYSTEM);
}

bool nameSurvivesSystemEncoding(const QString &)
{
    return true;
}

QString specialFileKind(const QString &name)
{
    if (name.isEmpty())
        return {};
    const DWORD attributes = GetFileAttributesW(wide(name));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return QStringLiteral("a folder");
    // NUL, CON, COM1 and the like: names of devices in every folder.
    HANDLE handle = CreateFileW(wide(QDir::toNativeSeparators(name)), 0,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (type == FILE_TYPE_PIPE)
        return QStringLiteral("a named pipe");
    if (type == FILE_TYPE_CHAR)
        return QStringLiteral("a device");
    return {};
}

void ReadOnlyFile::open(const QString &name)
{
    close();
    m_name = name;
    HANDLE handle = openToRead(name);
    LARGE_INTEGER size;
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size)) {
        const QString reason = lastError();
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        throw FileError{
            QStringLiteral("Cannot open %1 for reading: %2.").arg(displayName(name), reason)};
    }
    m_handle = reinterpret_cast<qintptr>(handle);
    m_size = size.QuadPart;
}

qint64 ReadOnlyFile::readAt(qint64 offset, char *data, qint64 size) const
{
    OVERLAPPED at = {};
    at.Offset = DWORD(quint64(offset));
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    DWORD got = 0;
    const DWORD want = DWORD(std::min<qint64>(size, 1 << 30));
    if (!ReadFile(handleOf(*this), data, want, &got, &at)) {
        // Reading at or past the end is no failure: it reads nothing.
        if (GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        throw FileError{
            QStringLiteral("Cannot read %1: %2.").arg(displayName(m_name), lastError())};
    }
    return got;
}

void ReadOnlyFile::close()
{
    if (m_handle != invalid)
        CloseHandle(handleOf(*this));
    m_handle = invalid;
}

FolderFiles::FolderFiles(const QString &folder)
    : m_folder(folder.endsWith(u'/') || folder.endsWith(u'\\') ? folder : folder + u'/')
{}

FolderFiles::~FolderFiles() = default;

QString FolderFiles::pathOf(const QString &name) const
{
    return m_folder + name;
}

std::optional<FolderFiles::Info> FolderFiles::lookUp(const QString &name) const
{
    const QString path = pathOf(name);
    if (!fileExists(path))
        return std::nullopt;
    if (isReparsePoint(path))
        return Info{{}, 0, true};
    const std::optional<FileIdentity> identity = fileIdentity(path);
    if (!identity)
        return std::nullopt;
    return Info{*identity, QFileInfo(path).size()};
}

void FolderFiles::openForReading(const QString &name, ReadOnlyFile &file) const
{
    const QString path = pathOf(name);
    if (isReparsePoint(path))
        throw FileError{QStringLiteral("Cannot open %1 for reading: it is a link, which is not "
                                       "followed.")
                            .arg(displayName(path))};
    file.open(path);
}

namespace platform {

std::optional<FileIdentity> identityOf(const QFile &file)
{
    BY_HANDLE_FILE_INFORMATION info;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    return FileIdentity{quint64(info.dwVolumeSerialNumber),
                        (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

bool hasKernelCopy()
{
    return false;
}

qint64 kernelCopy(const ReadOnlyFile &, qint64, QFile &, qint64, KernelCopy)
{
    return -1;
}

bool mayHaveHoles(const ReadOnlyFile &)
{
    return false;
}

std::optional<qint64> nextData(const ReadOnlyFile &, qint64)
{
    return std::nullopt;
}

std::optional<qint64> nextHole(const ReadOnlyFile &, qint64)
{
    return std::nullopt;
}

bool appendsToRegularFile(QFile &)
{
    return false;
}

// Never called: appendsToRegularFile() says no hole can be left here.
void skipAhead(QFile &, qint64, const QString &name)
{
    throw FileError{QStringLiteral("Cannot write %1: no holes here.").arg(displayName(name))};
}

void endHere(QFile &out, const QString &name)
{
    skipAhead(out, 0, name);
}

void writeAll(QFile &out, const char *data, qint64 size, const QString &name)
{
    if (out.write(data, size) != size)
        throw FileError{QStringLiteral("Cannot write %1: %2.")
                            .arg(displayName(name), clause(out.errorString()))};
}

QString renameOver(const QString &from, const QString &to)
{
    if (MoveFileExW(wide(from), wide(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return lastError();
}

qintptr duplicateHandle(const QFile &file)
{
    HANDLE copy = nullptr;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        return -1;
    return reinterpret_cast<qintptr>(copy);
}

QString syncData(qintptr handle)
{
    if (handle == -1)
        return lastError();
    if (FlushFileBuffers(reinterpret_cast<HANDLE>(handle)))
        return {};
    // A console or a pipe keeps nothing to flush.
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_HANDLE || error == ERROR_INVALID_FUNCTION)
        return {};
    return clause(qt_error_string(int(error)));
}

QStringList namesIn(const QString &folder)
{
    QStringList names;
    const QString pattern =
        QDir::toNativeSeparators(folder.isEmpty() ? QStringLiteral(".") : folder) +
        QStringLiteral("\\*");
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileExW(wide(pattern), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                         FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names << name;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool syncFileSystem(qintptr, QString &)
{
    // Flushing a whole volume takes an administrator's rights.
    return false;
}

void closeHandle(qintptr handle)
{
    if (handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle));
}

QString syncFolder(const QString &)
{
    // NTFS and FAT write a rename or a new entry through (MoveFileEx is asked to as well).
    return {};
}

bool tryHold(QFile &file, Hold how)
{
    // A lock on a byte far past any end of file: it holds the file for other runs without
    // standing in the way of reading and writing its data.
    OVERLAPPED at = {};
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (how == Hold::Writing ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    return LockFileEx(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())), flags, 0, 1, 0, &at);
}

void keepOwner(QFile &, const QString &)
{}

QFile::Permissions newFilePermissions()
{
    return QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
           QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
}

} // namespace platform

void catchStopRequests()
{
    if (!cleanedUp)
        cleanedUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onControl, TRUE);
}

bool stopRequested()
{
    return stopping;
}

void stopHandled()
{
    if (cleanedUp)
        SetEvent(cleanedUp);
}

std::optional<QByteArray> batchLine(const QString &text)
{
    const UINT codePage = GetOEMCP();
    QByteArray bytes;
    if (!text.isEmpty()) {
        const int wideLength = int(text.size());
        // No best fit: "é" written as "e" would name another file. UTF-8 takes no such flag.
        const bool utf8 = codePage == CP_UTF8;
        const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
        BOOL usedDefault = FALSE;
        BOOL *const lossy = utf8 ? nullptr : &usedDefault;
        const int length = WideCharToMultiByte(codePage, flags, wide(text), wideLength, nullptr, 0,
                                               nullptr, lossy);
        if (length <= 0 || usedDefault)
            return std::nullopt;
        bytes.resize(length);
        WideCharToMultiByte(codePage, flags, wide(text), wideLength, bytes.data(), length, nullptr,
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
}

QString batchCharacterSet()
{
    return QStringLiteral("code page %1").arg(GetOEMCP());
}

QString textEncodingName()
{
    return QStringLiteral("code page %1").arg(GetACP());
}

} // namespace tavrin
