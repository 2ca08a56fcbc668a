#include "checksumfile.h"

#include "fileservices.h"

#include <QHash>
#include <QIODevice>
#include <QStringDecoder>

#include <algorithm>

namespace tavrin {

namespace {

constexpr qsizetype readChunk = 64 * 1024;

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

} // namespace

ChecksumFileReader::ChecksumFileReader(QIODevice &in, const QString &fileName, int digestSize,
                                       QByteArrayView algorithm)
    : m_in(in)
    , m_fileName(fileName)
    , m_digestSize(digestSize)
    , m_tag(algorithm.toByteArray() + " (")
    , m_decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)
{}

ChecksumFileReader ChecksumFileReader::sfv(QIODevice &in, const QString &fileName)
{
    ChecksumFileReader reader(in, fileName, 4, "CRC32");
    reader.m_format = Format::Sfv;
    return reader;
}

void ChecksumFileReader::fail(const QString &what) const
{
    throw FileError{QStringLiteral("Cannot use the checksum file %1: line %2 %3.")
                        .arg(displayName(m_fileName))
                        .arg(m_lineNumber)
                        .arg(what)};
}

void ChecksumFileReader::failWhole(const QString &why) const
{
    throw FileError{
        QStringLiteral("Cannot use the checksum file %1: %2.").arg(displayName(m_fileName), why)};
}

void ChecksumFileReader::setMostBytes(qint64 most, const QString &why)
{
    m_mostBytes = most;
    m_tooLong = why;
}

// The next line without its LF, read in chunks so that a file without line ends cannot take
// memory without end.
bool ChecksumFileReader::nextRawLine(QByteArray &line)
{
    line.resize(0);
    for (;;) {
        if (m_pos >= m_buffer.size()) {
            if (m_eof)
                break;
            m_buffer.resize(readChunk);
            const qint64 got = m_in.read(m_buffer.data(), readChunk);
            if (got < 0)
                throw FileError{QStringLiteral("Cannot read %1: %2.")
                                    .arg(displayName(m_fileName), m_in.errorString())};
            m_buffer.resize(got);
            m_bytesRead += got;
            if (m_mostBytes >= 0 && m_bytesRead > m_mostBytes)
                failWhole(m_tooLong);
            m_pos = 0;
            m_eof = got == 0;
            continue;
        }
        const qsizetype lf = m_buffer.indexOf('\n', m_pos);
        const qsizetype end = lf < 0 ? m_buffer.size() : lf;
        line.append(m_buffer.constData() + m_pos, end - m_pos);
        m_pos = end;
        if (line.size() > maxLineLength + 1) { // the +1 leaves room for a CR before the LF
            ++m_lineNumber;
            fail(QStringLiteral("is longer than %1 bytes").arg(maxLineLength));
        }
        if (lf >= 0) {
            ++m_pos;
            ++m_lineNumber;
            return true;
        }
    }
    if (line.isEmpty())
        return false;
    ++m_lineNumber;
    return true;
}

std::optional<ChecksumLine> ChecksumFileReader::next()
{
    const std::optional<RawChecksumLine> line = nextRaw();
    if (!line)
        return std::nullopt;
    return decode(*line);
}

std::optional<RawChecksumLine> ChecksumFileReader::nextRaw()
{
    QByteArray &line = m_line;
    while (nextRawLine(line)) {
        if (m_lineNumber == 1 && line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3); // a byte-order mark, as some Windows editors write
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > maxLineLength)
            fail(QStringLiteral("is longer than %1 bytes").arg(maxLineLength));
        if (m_format == Format::Sfv) {
            if (line.trimmed().isEmpty() || line.startsWith(';'))
                continue;
            return parseSfv(line);
        }
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        return parse(line);
    }
    return std::nullopt;
}

RawChecksumLine ChecksumFileReader::parse(QByteArrayView line)
{
    refuseControlCharacters(line);
    const bool escaped = line.startsWith('\\');
    if (escaped)
        line = line.sliced(1);

    const qsizetype hexLength = 2 * qsizetype(m_digestSize);
    const auto isDigest = [hexLength](QByteArrayView hex) {
        return hex.size() == hexLength &&
               std::all_of(hex.begin(), hex.end(), [](char c) { return isHexDigit(c); });
    };
    QByteArrayView hex;
    QByteArrayView name;
    const qsizetype tagEnd = line.startsWith(m_tag) ? line.lastIndexOf(") = ") : -1;
    if (tagEnd >= m_tag.size()) {
        name = line.sliced(m_tag.size(), tagEnd - m_tag.size());
        hex = line.sliced(tagEnd + 4);
        if (!isDigest(hex))
            fail(QStringLiteral("does not end with %1 hexadecimal digits").arg(hexLength));
    } else {
        hex = line.first(std::min(hexLength, line.size()));
        if (!isDigest(hex) || (line.size() > hexLength && isHexDigit(line[hexLength])))
            fail(QStringLiteral("does not start with %1 hexadecimal digits").arg(hexLength));
        if (line.size() < hexLength + 2 || line[hexLength] != ' ' ||
            (line[hexLength + 1] != ' ' && line[hexLength + 1] != '*'))
            fail(QStringLiteral("has no \" *\" or two spaces after its checksum"));
        name = line.sliced(hexLength + 2);
    }
    if (name.isEmpty())
        fail(QStringLiteral("names no file"));

    if (escaped) {
        QByteArray &plain = m_plain;
        plain.resize(0);
        for (qsizetype i = 0; i < name.size(); ++i) {
            if (name[i] != '\\') {
                plain += name[i];
                continue;
            }
            const char next = i + 1 < name.size() ? name[++i] : '\0';
            if (next == '\\')
                plain += '\\';
            else if (next == 'n')
                plain += '\n';
            else if (next == 'r')
                plain += '\r';
            else
                fail(QStringLiteral("holds an unknown escape in its file name "
                                    "(only \\\\, \\n and \\r are known)"));
        }
        name = plain;
    }

    return {name, hex, m_lineNumber};
}

ChecksumLine ChecksumFileReader::decode(const RawChecksumLine &line)
{
    ChecksumLine result;
    result.name = m_decoder(line.name);
    if (m_decoder.hasError())
        fail(QStringLiteral("names a file in text that is not UTF-8"));
    result.digest = QByteArray(line.hex.size() / 2, Qt::Uninitialized);
    line.digestInto(result.digest.data());
    result.lineNumber = line.lineNumber;
    return result;
}

void RawChecksumLine::digestInto(char *bytes) const
{
    for (qsizetype i = 0; i < hex.size() / 2; ++i)
        bytes[i] = char(hexValue(hex[2 * i]) << 4 | hexValue(hex[2 * i + 1]));
}

void ChecksumFileReader::refuseControlCharacters(QByteArrayView line) const
{
    // Control characters other than the tab mean the file is not text.
    const auto control = std::find_if(line.begin(), line.end(), [](char c) {
        return (uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f;
    });
    if (control != line.end())
        fail(QStringLiteral("holds the control character 0x%1, so it is not text")
                 .arg(uchar(*control), 2, 16, QLatin1Char('0')));
}

RawChecksumLine ChecksumFileReader::parseSfv(QByteArrayView line)
{
    refuseControlCharacters(line);
    const qsizetype hexLength = 2 * qsizetype(m_digestSize);
    qsizetype end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t'))
        --end;
    qsizetype blank = end;
    while (blank > 0 && line[blank - 1] != ' ' && line[blank - 1] != '\t')
        --blank;
    const QByteArrayView hex = line.sliced(blank, end - blank);
    if (hex.size() != hexLength ||
        !std::all_of(hex.begin(), hex.end(), [](char c) { return isHexDigit(c); }))
        fail(QStringLiteral("does not end with %1 hexadecimal digits").arg(hexLength));
    qsizetype nameEnd = blank;
    while (nameEnd > 0 && (line[nameEnd - 1] == ' ' || line[nameEnd - 1] == '\t'))
        --nameEnd;
    if (nameEnd == 0)
        fail(QStringLiteral("names no file"));
    return {line.first(nameEnd), hex, m_lineNumber};
}

void ChecksumFileReader::failRepeated(const ChecksumLine &line, qint64 firstLineNumber) const
{
    fail(QStringLiteral("names %1 again, as line %2 did").arg(line.name).arg(firstLineNumber));
}

QList<ChecksumLine> ChecksumFileReader::readAll()
{
    QList<ChecksumLine> lines;
    QHash<QString, qint64> seen;
    while (std::optional<ChecksumLine> line = next()) {
        const qint64 first = seen.value(line->name, 0);
        if (first != 0)
            failRepeated(*line, first);
        seen.insert(line->name, line->lineNumber);
        lines << std::move(*line);
    }
    return lines;
}

QByteArray checksumLine(const QString &name, QByteArrayView digest)
{
    QByteArray utf8 = name.toUtf8();
    const bool escape = utf8.contains('\\') || utf8.contains('\n') || utf8.contains('\r');
    QByteArray line;
    line.reserve(utf8.size() + 2 * digest.size() + 5);
    if (escape) {
        line += '\\';
        utf8.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r");
    }
    line += digest.toByteArray().toHex();
    line += " *";
    line += utf8;
    line += '\n';
    return line;
}

WholeFileChecksum readTotalCommanderCrc(QIODevice &in, const QString &fileName)
{
    // A few short lines; anything much longer is not such a file.
    constexpr qint64 most = 64 * 1024;
    const auto refuse = [&fileName](const QString &what) {
        throw FileError{QStringLiteral("Cannot use the checksum file %1: %2.")
                            .arg(displayName(fileName), what)};
    };
    QByteArray bytes = in.read(most + 1);
    if (bytes.size() > most)
        refuse(QStringLiteral("it is longer than a .crc file can be"));
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);

    WholeFileChecksum sum;
    bool haveSize = false;
    bool haveCrc = false;
    bool haveUtf8Name = false;
    qint64 lineNumber = 0;
    for (QByteArray line : bytes.split('\n')) {
        ++lineNumber;
        const auto refuseLine = [&](const QString &what) {
            refuse(QStringLiteral("line %1 %2").arg(lineNumber).arg(what));
        };
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        for (const char c : std::as_const(line)) {
            if ((uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f)
                refuseLine(QStringLiteral("holds the control character 0x%1, so it is not text")
                               .arg(uchar(c), 2, 16, QLatin1Char('0')));
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            refuseLine(QStringLiteral("is not of the form key=value"));
        const QByteArray key = line.left(equals).trimmed().toLower();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if (key == "size") {
            if (haveSize)
                refuseLine(QStringLiteral("gives the size again"));
            bool number = !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) {
                return c >= '0' && c <= '9';
            });
            sum.size = number ? value.toLongLong(&number) : 0;
            if (!number)
                refuseLine(QStringLiteral("gives a size that is not a number of bytes"));
            haveSize = true;
        } else if (key == "crc32") {
            if (haveCrc)
                refuseLine(QStringLiteral("gives the CRC-32 again"));
            if (value.size() != 8 || !std::all_of(value.begin(), value.end(), isHexDigit))
                refuseLine(QStringLiteral("gives a CRC-32 that is not 8 hexadecimal digits"));
            sum.crc32 = value.toUInt(nullptr, 16);
            haveCrc = true;
        } else if (key == "filenameutf8") {
            sum.fileName = QString::fromUtf8(value);
            haveUtf8Name = true;
        } else if (key == "filename" && !haveUtf8Name) {
            // Written in the code page of the Windows machine that made it.
            sum.fileName = QString::fromLocal8Bit(value);
        }
    }
    if (!haveSize)
        refuse(QStringLiteral("it gives no size= line"));
    if (!haveCrc)
        refuse(QStringLiteral("it gives no crc32= line"));
    return sum;
}

} // namespace tavrin
