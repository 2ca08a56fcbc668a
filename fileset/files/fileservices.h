#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

class QIODevice;

namespace tavrin {

// A failure the user must hear about; the text names the file and the system's reason.
struct FileError
{
    QString message;
};

// The name as the user should read it in a message: absolute, with native separators, quoted.
QString displayName(const QString &name);

// An ordinary file (links followed) that the system does not hide. Directories, devices, pipes,
// sockets, hidden and system files count as absent. The name is taken as it stands: no trimming,
// no wildcards.
bool fileExists(const QString &name);

// The length of an existing file; throws FileError when it cannot be found or read.
qint64 fileLength(const QString &name);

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

// A file open for reading, with the path it was opened by and its length as the open file gives
// it. On Linux it is a bare descriptor: QFile would measure the file twice more on opening it.
class ReadOnlyFile
{
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile() { close(); }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    const QString &fileName() const { return m_name; }
    qint64 size() const { return m_size; }
    void close();
#ifdef Q_OS_LINUX
    int handle() const
    {
        return m_fd;
    }
#else
    QFile &file()
    {
        return m_file;
    }
#endif

private:
    friend class FolderFiles;
    QString m_name;
    qint64 m_size = 0;
#ifdef Q_OS_LINUX
    int m_fd = -1;
#else
    QFile m_file;
#endif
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
    };
    // What fileExists() says of the folder's file `name`, with its identity and length; nothing
    // when it is absent.
    std::optional<Info> lookUp(const QString &name) const;
    // Opens the folder's file `name` for reading into `file`, which takes the file's path for
    // its messages; throws FileError as openForReading() does.
    void openForReading(const QString &name, ReadOnlyFile &file) const;

private:
    QString pathOf(const QString &name) const;
    QString m_folder;
    int m_fd = -1;
};

// Opening and closing with the reason in the thrown FileError.
void openForReading(QFile &file);
void createForWriting(QFile &file);
void closeChecked(QFile &file);

// Reads text lines: a CR ends a line and an LF right after it is skipped; a lone LF stays in the
// line; a last line without a line end still counts. Lines are in the system's 8-bit encoding.
class LineReader
{
public:
    explicit LineReader(QIODevice &device);
    bool atEnd();
    // The next line without its line end; throws FileError when the device cannot be read.
    QString readLine();
    QByteArray readLineBytes();

private:
    bool fill();
    QIODevice &m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
};

// A text line as written to the part list: 8-bit text and CR LF.
QByteArray textLine(const QString &text);

// A line as the Windows command interpreter reads a batch file: in the console's OEM code page
// (not the ANSI one), ended by CR LF. Empty when the text holds a character that the code page
// cannot carry. Off Windows the code page of the machine that will run the script is unknown, so
// only ASCII is written.
std::optional<QByteArray> batchLine(const QString &text);
// The characters batchLine() can write, for messages: "ASCII" or "code page 850".
QString batchCharacterSet();
// Whether the text survives the system's 8-bit encoding (the ANSI code page on Windows) unchanged,
// and that encoding's name for a message.
bool fitsTextEncoding(const QString &text);
QString textEncodingName();

// Adds one whole line at a time to a file opened for writing: a line that cannot be written whole
// is taken back, so the file always ends after a complete line.
class LineAppender
{
public:
    explicit LineAppender(QFile &file)
        : m_file(file)
    {}
    // Throws FileError naming the file and the reason.
    void append(const QByteArray &line);
    // Takes back the line appended last, as far as the file can still be cut.
    void takeBackLast();
    qint64 lines() const { return m_lines; }

private:
    QFile &m_file;
    qint64 m_size = 0;
    qint64 m_lastLength = 0;
    qint64 m_lines = 0;
};

// Writes a new content for a file and puts it in place only on commit, so a failure leaves an
// existing file as it was and no partial file behind. Devices and pipes are written directly.
class ReplacingWriter
{
public:
    explicit ReplacingWriter(const QString &target);
    ~ReplacingWriter();
    ReplacingWriter(const ReplacingWriter &) = delete;
    ReplacingWriter &operator=(const ReplacingWriter &) = delete;

    void open();
    QFile &file() { return m_file; }
    // True for a device or a pipe, which is written in place.
    bool writesDirectly() const { return m_direct; }
    void commit();
    // Closes and removes the temporary file; the target stays as it was.
    void discard();

private:
    QString m_target;
    QString m_finalPath;
    QFile m_file;
    bool m_direct = false;
};

} // namespace tavrin
