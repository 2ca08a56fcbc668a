#include "setchecksums.h"

#include "checksumfile.h"
#include "crc32.h"
#include "fileservices.h"
#include "sha256.h"

#include <QFile>
#include <QFileInfo>

namespace tavrin {

SetChecksums::SetChecksums(const QString &path, Kind kind, const QString &parts)
    : m_path(path)
    , m_kind(kind)
    , m_parts(parts)
    , m_digestSize(kind == Kind::Sha256 ? Sha256::size : Crc32::size)
{
    QFile file(path);
    openForReading(file);
    ChecksumFileReader reader = kind == Kind::Sha256 ? ChecksumFileReader(file, path, m_digestSize)
                                                     : ChecksumFileReader::sfv(file, path);
    // About one line in every 80 bytes, as sha256sum writes them.
    const qsizetype lines = qsizetype(std::min<qint64>(file.size() / 80, 1 << 20));
    m_lines.reserve(lines);
    m_digests.reserve(lines * m_digestSize);
    m_expected.reserve(lines * m_digestSize);
    while (std::optional<ChecksumLine> line = reader.next()) {
        const auto known = m_lines.constFind(line->name);
        if (known != m_lines.cend())
            reader.failRepeated(*line, known->number);
        m_lines.insert(line->name, Line{m_digests.size(), line->lineNumber, false});
        m_digests += line->digest;
    }
}

void SetChecksums::expect(const QString &entry)
{
    const auto line = m_lines.find(entry);
    if (line == m_lines.end())
        throw FileError{QStringLiteral("The checksum file %1 has no line for %2, which %3 names.")
                            .arg(displayName(m_path), entry, m_parts)};
    line->listed = true;
    m_expected += QByteArrayView(m_digests).sliced(line->digestAt, m_digestSize);
}

void SetChecksums::checkEveryLineListed() const
{
    const Line *first = nullptr;
    QString name;
    for (auto line = m_lines.cbegin(); line != m_lines.cend(); ++line) {
        if (!line->listed && (!first || line->number < first->number)) {
            first = &*line;
            name = line.key();
        }
    }
    if (first)
        throw FileError{QStringLiteral("The checksum file %1 names %2 on line %3, but %4 does "
                                       "not name that file.")
                            .arg(displayName(m_path), name)
                            .arg(first->number)
                            .arg(m_parts)};
}

bool SetChecksums::matches(qsizetype index, QByteArrayView digest) const
{
    const qsizetype at = index * m_digestSize;
    return at + m_digestSize <= m_expected.size() &&
           QByteArrayView(m_expected).sliced(at, m_digestSize) == digest;
}

} // namespace tavrin
