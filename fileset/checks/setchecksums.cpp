#include "setchecksums.h"

#include "checksumfile.h"
#include "crc32.h"
#include "fileservices.h"
#include "sha256.h"

namespace tavrin {

namespace {

constexpr qint64 headerLines = 64;

} // namespace

SetChecksums::SetChecksums(const QString &path, Kind kind, const QString &parts)
    : m_path(path)
    , m_kind(kind)
    , m_parts(parts)
    , m_file(std::make_unique<QFile>(path))
    , m_digestSize(kind == Kind::Sha256 ? Sha256::size : Crc32::size)
{
    openForReading(*m_file);
}

qint64 SetChecksums::mostBytesFor(qsizetype parts)
{
    return (2 * qint64(parts) + headerLines) * (ChecksumFileReader::maxLineLength + 1);
}

ChecksumFileReader SetChecksums::reader(qsizetype parts)
{
    const qint64 most = mostBytesFor(parts);
    const QString why = QStringLiteral("it is longer than a checksum file of a set of %1 parts can "
                                       "be (%2 bytes)")
                            .arg(parts)
                            .arg(most);
    if (m_file->size() > most)
        throw FileError{
            QStringLiteral("Cannot use the checksum file %1: %2.").arg(displayName(m_path), why)};
    if (!m_file->seek(0))
        throw FileError{
            QStringLiteral("Cannot read %1: %2.").arg(displayName(m_path), m_file->errorString())};
    ChecksumFileReader reader = m_kind == Kind::Sha256
                                    ? ChecksumFileReader(*m_file, m_path, m_digestSize)
                                    : ChecksumFileReader::sfv(*m_file, m_path);
    // The file may grow while it is read.
    reader.setMostBytes(most, why);
    return reader;
}

void SetChecksums::expect(const QString &entry)
{
    m_names += entry.toUtf8();
    m_nameEnds << m_names.size();
}

QByteArrayView SetChecksums::nameAt(qsizetype index) const
{
    const qsizetype start = index == 0 ? 0 : m_nameEnds[index - 1];
    return QByteArrayView(m_names).sliced(start, m_nameEnds[index] - start);
}

qsizetype SetChecksums::indexOf(QByteArrayView name, qsizetype expected)
{
    // Lines come in the parts' order as a rule (Tavrin writes them so, and so do the tools
    // that cut volumes); a sorted file (sha256sum * puts NAME.1000 before NAME.999) finds its
    // parts by name.
    if (expected < m_nameEnds.size() && nameAt(expected) == name)
        return expected;
    if (m_index.isEmpty()) {
        m_index.reserve(m_nameEnds.size());
        for (qsizetype i = 0; i < m_nameEnds.size(); ++i)
            m_index.insert(nameAt(i), i);
    }
    return m_index.value(name, -1);
}

void SetChecksums::match()
{
    const qsizetype parts = m_nameEnds.size();
    ChecksumFileReader in = reader(parts);
    m_lineNumbers.fill(0, parts);
    m_expected.fill('\0', parts * m_digestSize);
    qsizetype expected = 0;
    // Names are compared as the file gives them: one that matches a part is UTF-8.
    while (const std::optional<RawChecksumLine> line = in.nextRaw()) {
        const qsizetype index = indexOf(line->name, expected);
        if (index < 0) // nothing in the rest of the file could make it one of this set
            throw FileError{QStringLiteral("The checksum file %1 names %2 on line %3, but %4 does "
                                           "not name that file.")
                                .arg(displayName(m_path), in.decode(*line).name)
                                .arg(line->lineNumber)
                                .arg(m_parts)};
        if (m_lineNumbers[index] != 0)
            in.failRepeated(in.decode(*line), m_lineNumbers[index]);
        m_lineNumbers[index] = line->lineNumber;
        line->digestInto(m_expected.data() + index * m_digestSize);
        expected = index + 1;
    }
    m_file->close();
    m_index.clear();
    const qsizetype missing = m_lineNumbers.indexOf(0);
    if (missing >= 0)
        throw FileError{QStringLiteral("The checksum file %1 has no line for %2, which %3 names.")
                            .arg(displayName(m_path), QString::fromUtf8(nameAt(missing)), m_parts)};
    m_names = QByteArray();
    m_nameEnds = QList<qsizetype>();
    m_lineNumbers = QList<qint64>();
}

void SetChecksums::forEachName(qsizetype parts, const std::function<void(const QString &)> &take)
{
    ChecksumFileReader in = reader(parts);
    while (const std::optional<ChecksumLine> line = in.next())
        take(line->name);
}

bool SetChecksums::matches(qsizetype index, QByteArrayView digest) const
{
    const qsizetype at = index * m_digestSize;
    return at + m_digestSize <= m_expected.size() &&
           QByteArrayView(m_expected).sliced(at, m_digestSize) == digest;
}

} // namespace tavrin
