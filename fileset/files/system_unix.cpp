// The file services' system layer on Linux: descriptors, fstatat relative to a folder, pread,
// copy_file_range and sendfile, SEEK_DATA and SEEK_HOLE.

#include "system.h"

#include "fileservices.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace tavrin {

namespace {

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

[[noreturn]] void throwErrno(const char *verb, const QString &name, int error)
{
    throw FileError{QStringLiteral("Cannot %1 %2: %3.")
                        .arg(QLatin1String(verb), displayName(name), qt_error_string(error))};
}

int fd(const ReadOnlyFile &file)
{
    return int(file.handle());
}

volatile std::sig_atomic_t stopping = 0;

constexpr int interruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Which of them are caught; the others were ignored by whoever started the program.
bool caught[std::size(interruptSignals)] = {};

extern "C" void onStopSignal(int)
{
    stopping = 1;
    // The next one ends the program at once (sigaction is async-signal-safe).
    struct sigaction fallBack = {};
    fallBack.sa_handler = SIG_DFL;
    for (size_t i = 0; i < std::size(interruptSignals); ++i) {
        if (caught[i])
            sigaction(interruptSignals[i], &fallBack, nullptr);
    }
}

} // namespace

std::optional<FileIdentity> fileIdentity(const QString &name)
{
    struct stat st;
    if (::stat(encoded(name).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

bool isSystemFile(const QString &)
{
    return false;
}

bool nameSurvivesSystemEncoding(const QString &name)
{
    return !name.contains(QChar::ReplacementCharacter) &&
           QFile::decodeName(QFile::encodeName(name)) == name;
}

QString specialFileKind(const QString &name)
{
    struct stat st;
    if (name.isEmpty() || ::stat(encoded(name).constData(), &st) != 0 || S_ISREG(st.st_mode))
        return {};
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("a named pipe (FIFO)");
    if (S_ISSOCK(st.st_mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a device");
}

void ReadOnlyFile::open(const QString &name)
{
    close();
    m_name = name;
    const int descriptor = ::open(encoded(name).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (descriptor < 0 || ::fstat(descriptor, &st) != 0) {
        const int error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        throw FileError{QStringLiteral("Cannot open %1 for reading: %2.")
                            .arg(displayName(name), qt_error_string(error))};
    }
    m_handle = descriptor;
    m_size = st.st_size;
}

qint64 ReadOnlyFile::readAt(qint64 offset, char *data, qint64 size) const
{
    ssize_t got;
    do {
        got = ::pread(fd(*this), data, size_t(size), offset);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        throwErrno("read", m_name, errno);
    return got;
}

void ReadOnlyFile::close()
{
    if (m_handle != invalid)
        ::close(fd(*this));
    m_handle = invalid;
}

FolderFiles::FolderFiles(const QString &folder)
    : m_folder(folder.endsWith(u'/') ? folder : folder + u'/')
{
    m_handle = ::open(encoded(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

FolderFiles::~FolderFiles()
{
    if (m_handle >= 0)
        ::close(int(m_handle));
}

QString FolderFiles::pathOf(const QString &name) const
{
    return m_folder + name;
}

std::optional<FolderFiles::Info> FolderFiles::lookUp(const QString &name) const
{
    // Hidden, as Qt tells it here, is a matter of the name alone.
    if (name.startsWith(u'.'))
        return std::nullopt;
    struct stat st;
    const int at = m_handle >= 0 ? int(m_handle) : AT_FDCWD;
    if (::fstatat(at, encoded(m_handle >= 0 ? name : pathOf(name)).constData(), &st,
                  AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    if (S_ISLNK(st.st_mode))
        return Info{{}, 0, true};
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    return Info{FileIdentity{quint64(st.st_dev), quint64(st.st_ino)}, qint64(st.st_size)};
}

void FolderFiles::openForReading(const QString &name, ReadOnlyFile &file) const
{
    file.close();
    file.m_name = pathOf(name);
    const int descriptor = ::openat(m_handle >= 0 ? int(m_handle) : AT_FDCWD,
                                    encoded(m_handle >= 0 ? name : file.m_name).constData(),
                                    O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st;
    if (descriptor < 0 || ::fstat(descriptor, &st) != 0) {
        const int error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        throw FileError{QStringLiteral("Cannot open %1 for reading: %2.")
                            .arg(displayName(file.m_name), qt_error_string(error))};
    }
    file.m_handle = descriptor;
    file.m_size = st.st_size;
}

namespace platform {

std::optional<FileIdentity> identityOf(const QFile &file)
{
    struct stat st;
    if (::fstat(file.handle(), &st) != 0)
        return std::nullopt;
    return FileIdentity{quint64(st.st_dev), quint64(st.st_ino)};
}

bool hasKernelCopy()
{
    return true;
}

qint64 kernelCopy(const ReadOnlyFile &in, qint64 offset, QFile &out, qint64 length, KernelCopy how)
{
    for (;;) {
        ssize_t moved;
        if (how == KernelCopy::CopyFileRange) {
            loff_t inOffset = offset;
            moved = ::copy_file_range(fd(in), &inOffset, out.handle(), nullptr, size_t(length), 0);
        } else {
            off_t sendOffset = offset;
            moved = ::sendfile(out.handle(), fd(in), &sendOffset, size_t(length));
        }
        if (moved < 0 && errno == EINTR)
            continue;
        // copy_file_range refuses some pairs of files (across file systems on older kernels,
        // devices, append-mode targets); sendfile takes most of those. Whatever neither takes,
        // and every real error, goes to the read/write loop, which names the file at fault or
        // finds the real end of the source.
        return moved > 0 ? qint64(moved) : -1;
    }
}

bool mayHaveHoles(const ReadOnlyFile &file)
{
    struct stat st;
    return ::fstat(fd(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_blocks * 512 < st.st_size;
}

std::optional<qint64> nextData(const ReadOnlyFile &file, qint64 offset)
{
    const off_t data = ::lseek(fd(file), offset, SEEK_DATA);
    if (data >= 0)
        return data;
    if (errno != ENXIO)
        return std::nullopt;
    // No data after the offset: a hole up to the end of the file.
    struct stat st;
    if (::fstat(fd(file), &st) != 0)
        return std::nullopt;
    return std::max<qint64>(offset, st.st_size);
}

std::optional<qint64> nextHole(const ReadOnlyFile &file, qint64 offset)
{
    const off_t hole = ::lseek(fd(file), offset, SEEK_HOLE);
    return hole < 0 ? std::nullopt : std::optional<qint64>(hole);
}

bool appendsToRegularFile(QFile &out)
{
    struct stat st;
    return ::fstat(out.handle(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::lseek(out.handle(), 0, SEEK_CUR) == st.st_size;
}

void skipAhead(QFile &out, qint64 length, const QString &name)
{
    if (::lseek(out.handle(), length, SEEK_CUR) < 0)
        throwErrno("write", name, errno);
}

void endHere(QFile &out, const QString &name)
{
    if (::ftruncate(out.handle(), ::lseek(out.handle(), 0, SEEK_CUR)) != 0)
        throwErrno("write", name, errno);
}

void writeAll(QFile &out, const char *data, qint64 size, const QString &name)
{
    for (qint64 written = 0; written < size;) {
        const ssize_t n = ::write(out.handle(), data + written, size_t(size - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throwErrno("write", name, n < 0 ? errno : ENOSPC);
        written += n;
    }
}

QString renameOver(const QString &from, const QString &to)
{
    if (::rename(encoded(from).constData(), encoded(to).constData()) == 0)
        return {};
    return qt_error_string(errno);
}

qintptr duplicateHandle(const QFile &file)
{
    return ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
}

QString syncData(qintptr handle)
{
    int result;
    do {
        result = ::fdatasync(int(handle));
    } while (result != 0 && errno == EINTR);
    // Pipes and devices keep nothing to sync.
    if (result != 0 && errno != EINVAL && errno != EROFS)
        return qt_error_string(errno);
    return {};
}

QStringList namesIn(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(encoded(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            names << QFile::decodeName(name);
    }
    ::closedir(dir);
    return names;
}

bool syncFileSystem(qintptr handle, QString &reason)
{
    // syncfs reports the write-back errors of the file system since the handle was opened only
    // from Linux 5.8 on; before, it said nothing of them, and each file is synced instead.
    static const bool reportsErrors = [] {
        struct utsname system;
        int major = 0;
        int minor = 0;
        return ::uname(&system) == 0 && std::sscanf(system.release, "%d.%d", &major, &minor) == 2 &&
               (major > 5 || (major == 5 && minor >= 8));
    }();
    if (!reportsErrors)
        return false;
    reason.clear();
    if (::syncfs(int(handle)) != 0)
        reason = qt_error_string(errno);
    return true;
}

void closeHandle(qintptr handle)
{
    if (handle >= 0)
        ::close(int(handle));
}

QString syncFolder(const QString &folder)
{
    const int descriptor = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return qt_error_string(errno);
    int result;
    do {
        result = ::fsync(descriptor);
    } while (result != 0 && errno == EINTR);
    const QString reason = result != 0 && errno != EINVAL ? qt_error_string(errno) : QString();
    ::close(descriptor);
    return reason;
}

bool tryHold(QFile &file, Hold how)
{
    int result;
    do {
        result = ::flock(file.handle(), (how == Hold::Writing ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void keepOwner(QFile &file, const QString &existing)
{
    struct stat old;
    struct stat now;
    if (::stat(encoded(existing).constData(), &old) != 0 || ::fstat(file.handle(), &now) != 0)
        return;
    if (old.st_uid == now.st_uid && old.st_gid == now.st_gid)
        return;
    // Not allowed to give the owner away, a process may still give one of its groups.
    if (::fchown(file.handle(), old.st_uid, old.st_gid) != 0)
        (void)::fchown(file.handle(), uid_t(-1), old.st_gid);
}

QFile::Permissions newFilePermissions()
{
    // umask() can only be read by setting it; nothing else runs between the two calls that
    // creates files with it... except other threads, so it is read once.
    static const mode_t mask = [] {
        const mode_t m = ::umask(0022);
        ::umask(m);
        return m;
    }();
    const mode_t mode = 0666 & ~mask;
    QFile::Permissions permissions;
    const std::pair<mode_t, QFile::Permission> bits[] = {
        {S_IRUSR, QFile::ReadOwner},  {S_IWUSR, QFile::WriteOwner}, {S_IRGRP, QFile::ReadGroup},
        {S_IWGRP, QFile::WriteGroup}, {S_IROTH, QFile::ReadOther},  {S_IWOTH, QFile::WriteOther}};
    for (const auto &[bit, permission] : bits) {
        if (mode & bit)
            permissions |= permission;
    }
    // Qt reports the owner's bits as the user's too.
    if (mode & S_IRUSR)
        permissions |= QFile::ReadUser;
    if (mode & S_IWUSR)
        permissions |= QFile::WriteUser;
    return permissions;
}

} // namespace platform

void catchStopRequests()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : interruptSignals)
        sigaddset(&action.sa_mask, signal);
    // Files are written through to the end, not cut short by the signal.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(interruptSignals); ++i) {
        struct sigaction before = {};
        // A signal ignored by whoever started us (nohup, a background job) stays ignored.
        if (sigaction(interruptSignals[i], nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        caught[i] = true;
        sigaction(interruptSignals[i], &action, nullptr);
    }
}

bool stopRequested()
{
    return stopping != 0;
}

void stopHandled()
{}

std::optional<QByteArray> batchLine(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    return text.toLatin1() + "\r\n";
}

QString batchCharacterSet()
{
    return QStringLiteral("ASCII");
}

QString textEncodingName()
{
    return QStringLiteral("UTF-8");
}

} // namespace tavrin
