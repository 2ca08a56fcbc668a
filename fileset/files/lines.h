#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

class QIODevice;

namespace tavrin {

// Reads text lines: CR LF ends a line, and so does a lone CR or a lone LF, since a list whose
// line ends were changed in transfer (dos2unix, an FTP text mode) is still the same list; a last
// line without a line end still counts. Lines are in the system's 8-bit encoding.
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

// Whether the text survives the system's 8-bit encoding (the ANSI code page on Windows)
// unchanged; textEncodingName() (system.h) names that encoding.
bool fitsTextEncoding(const QString &text);

// Adds one whole line at a time to a file opened for writing: a line that cannot be written whole
// is taken back, so the file always ends after a complete line.
class LineAppender
{
public:
    // Messages name the file as `name` when given (the file a temporary one stands for).
    explicit LineAppender(QFile &file, const QString &name = QString())
        : m_file(file)
        , m_name(name)
    {}
    // Throws FileError naming the file and the reason.
    void append(const QByteArray &line);
    // Takes back the line appended last, as far as the file can still be cut.
    void takeBackLast();
    qint64 lines() const { return m_lines; }

private:
    QFile &m_file;
    QString m_name;
    qint64 m_size = 0;
    qint64 m_lastLength = 0;
    qint64 m_lines = 0;
};

} // namespace tavrin
