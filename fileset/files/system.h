#pragma once

#include "fileerror.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

// Everything of the file services that differs between the systems, declared once here and
// written once for each: system_unix.cpp (Linux) and system_win.cpp (Windows). CMake picks the
// file; no caller sees which.

namespace tavrin {

// Identifies a file independently of the name it is reached by (links followed).
struct FileIdentity
{
    quint64 device = 0;
    quint64 node = 0;
    bool operator==(const FileIdentity &other) const
    {
        return device == other.device && node == other.node;
    }
    bool operator!=(const FileIdentity &other) const { return !(*this == other); }
};
std::optional<FileIdentity> fileIdentity(const QString &name);

// Whether the system marks the file as its own (Windows' system attribute; never on Linux).
bool isSystemFile(const QString &name);

// Whether a file name given as text reaches the file it was read from. On Linux a name is bytes,
// and bytes that are not valid UTF-8 reach Tavrin as U+FFFD, by which the system would find
// another file (or make one under another name); Windows names are text already.
bool nameSurvivesSystemEncoding(const QString &name);

// What a path names when it is there but is no regular file ("a folder", "a named pipe (FIFO)",
// "a device", "a socket"), links followed; empty for a regular file or nothing at all.
QString specialFileKind(const QString &name);

// A file open for reading, with the path it was opened by and its length as the open file gives
// it: a bare handle, since QFile would measure the file twice more on opening it.
class ReadOnlyFile
{
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile() { close(); }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // Opens the file of that name; throws FileError naming it and the reason.
    void open(const QString &name);
    bool isOpen() const { return m_handle != invalid; }
    const QString &fileName() const { return m_name; }
    qint64 size() const { return m_size; }
    // Reads up to `size` bytes from `offset` on; 0 at the end of the file. Throws FileError
    // naming the file and the reason.
    qint64 readAt(qint64 offset, char *data, qint64 size) const;
    void close();

    // The system's handle: a descriptor on Linux, a HANDLE on Windows.
    qintptr handle() const { return m_handle; }

private:
    friend class FolderFiles;
    static constexpr qintptr invalid = -1;
    QString m_name;
    qint64 m_size = 0;
    qintptr m_handle = invalid;
};

// The files of one folder, reached by their bare names relative to the folder itself: a set of many
// small parts then costs one system call a part to look up, and one to measure once open.
class FolderFiles
{
public:
    explicit FolderFiles(const QString &folder);
    ~FolderFiles();
    FolderFiles(const FolderFiles &) = delete;
    FolderFiles &operator=(const FolderFiles &) = delete;

    struct Info
    {
        FileIdentity identity;
        qint64 length = 0;
        // A symbolic link (on Windows, any reparse point): its identity and length are not
        // looked up, since a set is read from its own folder and no link is followed.
        bool link = false;
    };
    // What fileExists() says of the folder's file `name`, with its identity and length; nothing
    // when it is absent. A link is found as such, not followed.
    std::optional<Info> lookUp(const QString &name) const;
    // Opens the folder's file `name` for reading into `file`, which takes the file's path for
    // its messages; throws FileError naming it and the reason, and for a link.
    void openForReading(const QString &name, ReadOnlyFile &file) const;

private:
    QString pathOf(const QString &name) const;
    QString m_folder;
    qintptr m_handle = -1;
};

// What the copy asks of the system beyond reading and writing.
namespace platform {

// The identity of an open file.
std::optional<FileIdentity> identityOf(const QFile &file);

// Whether the system can copy between files itself, and how.
enum class KernelCopy { CopyFileRange, SendFile };
bool hasKernelCopy();
// Copies up to `length` bytes of `in` from `offset` to the current position of `out` with the
// kernel; the bytes it moved, or -1 when it cannot (the caller reads and writes instead).
qint64 kernelCopy(const ReadOnlyFile &in, qint64 offset, QFile &out, qint64 length, KernelCopy how);

// The data of a sparse file: where the next data begins at or after `offset` (the file's length
// when only a hole is left), and where the next hole begins. Nothing when the system cannot say.
bool mayHaveHoles(const ReadOnlyFile &file);
std::optional<qint64> nextData(const ReadOnlyFile &file, qint64 offset);
std::optional<qint64> nextHole(const ReadOnlyFile &file, qint64 offset);
// Whether `out` is a regular file written at its end, where a hole can be left.
bool appendsToRegularFile(QFile &out);
// Leaves a hole of `length` bytes in `out`, and ends it at its current position; both throw
// FileError naming the file as `name` (the target a temporary file stands for, say).
void skipAhead(QFile &out, qint64 length, const QString &name);
void endHere(QFile &out, const QString &name);

// Writes all of `data` to `out`; throws FileError naming the file as `name`, and the reason.
void writeAll(QFile &out, const char *data, qint64 size, const QString &name);

// Renames `from` over `to`, replacing it; the system's reason when it cannot, else empty.
QString renameOver(const QString &from, const QString &to);

// Gives the open `file` the owner and group of the file `existing`, as far as the process may
// (root may give any; others at most one of their own groups); nothing on Windows, where a file
// takes its folder's access rules.
void keepOwner(QFile &file, const QString &existing);

// The permissions a file created now gets (read and write for all, less the umask on Linux).
QFile::Permissions newFilePermissions();

// Durability. A second handle of an open file, which stays valid once the file is closed; the
// data of a file written through it (and its length) made durable on the device, by fdatasync
// or FlushFileBuffers; and the entries of a folder, after files were created or renamed in it
// (Windows writes those through itself). Each gives the system's reason when it fails, else
// empty.
qintptr duplicateHandle(const QFile &file);
QString syncData(qintptr handle);
void closeHandle(qintptr handle);
QString syncFolder(const QString &folder);

// The names in a folder, "." and ".." left out, in no order, as the system lists them: nothing
// is asked of each entry, so a folder of many thousands of parts is listed quickly. Empty when
// the folder cannot be listed.
QStringList namesIn(const QString &folder);
// Every file of the file system a handle is on made durable at once (syncfs): one journal commit
// for many small files instead of one each. False where the system has no such call (Windows),
// and nothing was done; otherwise `reason` is the system's reason for a failure, else empty.
bool syncFileSystem(qintptr handle, QString &reason);

// Holds an open file for the rest of its opening: for writing, so that no other run may hold
// it at all; for reading, so that no run may hold it for writing meanwhile. A flock on Linux, a
// lock on Windows (LockFileEx, on a byte past any data), both dropped by the system however the
// process ends. False when another run holds the file already.
enum class Hold { Writing, Reading };
bool tryHold(QFile &file, Hold how);

} // namespace platform

// Stopping on request: from catchStopRequests() on, an interrupt (Ctrl-C; on Linux SIGINT,
// SIGTERM and SIGHUP, unless whoever started the program ignores them; on Windows Ctrl-Break,
// closing the console, logging off and shutting down too) only sets the flag stopRequested()
// reads, so that a running operation stops through its failure path and leaves nothing behind.
// A second interrupt ends the program at once. stopHandled() tells a console being closed that
// the clean-up is done.
void catchStopRequests();
bool stopRequested();
void stopHandled();

// A line as the Windows command interpreter reads a batch file: in the console's OEM code page
// (not the ANSI one), ended by CR LF. Empty when the text holds a character that the code page
// cannot carry. Off Windows the code page of the machine that will run the script is unknown, so
// only ASCII is written.
std::optional<QByteArray> batchLine(const QString &text);
// The characters batchLine() can write, for messages: "ASCII" or "code page 850".
QString batchCharacterSet();
// The name of the system's 8-bit encoding (the ANSI code page on Windows), for a message.
QString textEncodingName();

} // namespace tavrin
