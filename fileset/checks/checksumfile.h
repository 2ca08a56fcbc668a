#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <optional>

class QIODevice;

namespace tavrin {

// One line of a checksum file: the file it names and the digest it gives for it.
struct ChecksumLine
{
    QString name;
    QByteArray digest; // raw bytes
    qint64 lineNumber = 0;
};

// The same, as the file gives it: views into the reader's buffers, valid until its next line.
struct RawChecksumLine
{
    QByteArrayView name; // UTF-8, not checked yet, escapes taken out
    QByteArrayView hex;  // hexadecimal digits, two a byte of the digest
    qint64 lineNumber = 0;
    // Writes the digest's bytes, hex.size() / 2 of them.
    void digestInto(char *bytes) const;
};

// Reads checksum files in the format of GNU sha256sum and its kin, one line a file:
//   <hex digest> *<name>     (binary mode, as Tavrin writes it)
//   <hex digest>  <name>     (text mode)
//   SHA256 (<name>) = <hex>  (the BSD form of --tag)
// A line that starts with "\" has its name escaped: \\ for "\", \n for LF, \r for CR. As
// sha256sum does, the reader takes CR LF line ends, upper-case digits, and skips blank lines and
// lines that start with "#". Anything else is refused with a FileError that names the file and
// the line: a digest of the wrong length or with other characters, an unknown escape, a missing
// name, a line longer than 8 KiB, control characters or text that is not UTF-8.
//
// It reads SFV files too (Format::Sfv), the CRC-32 lists of many Windows tools: the name first,
// then blanks and 8 hexadecimal digits; ";" starts a comment; names are not escaped.
class ChecksumFileReader
{
public:
    // A line names one file: a name of 255 characters, each escaped or of 3 UTF-8 bytes, and a
    // digest take less than 2 KiB; 8 KiB leaves room for paths and tools' oddities.
    static constexpr qsizetype maxLineLength = 8 * 1024;

    enum class Format { Sha256Sum, Sfv };

    // `fileName` is for the messages; `algorithm` is the tag of the BSD form.
    ChecksumFileReader(QIODevice &in, const QString &fileName, int digestSize = 32,
                       QByteArrayView algorithm = "SHA256");
    // An SFV file, whose checksums are CRC-32.
    static ChecksumFileReader sfv(QIODevice &in, const QString &fileName);

    // The next line, or nothing at the end of the file.
    std::optional<ChecksumLine> next();
    // The same, before its name is decoded: a reader that compares names as UTF-8 saves the
    // decoding. decode() refuses a name that is not UTF-8.
    std::optional<RawChecksumLine> nextRaw();
    ChecksumLine decode(const RawChecksumLine &line);

    // Every line of the file, in order; a name given twice is refused too.
    QList<ChecksumLine> readAll();

    // Refuses the file, with `why` ("it is longer than …"), once more than `most` bytes of it
    // were read.
    void setMostBytes(qint64 most, const QString &why);

    // Refuses the line read last, saying what is wrong with it ("names … again").
    [[noreturn]] void fail(const QString &what) const;
    [[noreturn]] void failRepeated(const ChecksumLine &line, qint64 firstLineNumber) const;
    [[noreturn]] void failWhole(const QString &why) const;

private:
    bool nextRawLine(QByteArray &line);
    RawChecksumLine parse(QByteArrayView line);
    RawChecksumLine parseSfv(QByteArrayView line);
    void refuseControlCharacters(QByteArrayView line) const;

    QIODevice &m_in;
    QString m_fileName;
    int m_digestSize;
    QByteArray m_tag; // the start of the BSD form: "SHA256 ("
    Format m_format = Format::Sha256Sum;
    QStringDecoder m_decoder;
    QByteArray m_line;
    QByteArray m_plain; // the name of an escaped line
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
    qint64 m_lineNumber = 0;
    qint64 m_bytesRead = 0;
    qint64 m_mostBytes = -1;
    QString m_tooLong;
};

// What Total Commander's .crc file (also written by Double Commander and Krusader) says of the
// file its parts join into: lines "filename=", "filenameutf8=", "size=" and "crc32=", ended by
// CR LF or LF.
struct WholeFileChecksum
{
    QString fileName;
    qint64 size = 0;
    quint32 crc32 = 0;
};
// Throws FileError naming the file and what is wrong: no size or CRC-32, one given twice, a size
// or a CRC-32 that is not a number, a line that is not "key=value", or that is not text.
WholeFileChecksum readTotalCommanderCrc(QIODevice &in, const QString &fileName);

// The line sha256sum --binary writes for a file: lower-case digits, " *", the name (escaped and
// marked with a leading "\" when it holds "\", LF or CR), UTF-8, ended by LF.
QByteArray checksumLine(const QString &name, QByteArrayView digest);

} // namespace tavrin
