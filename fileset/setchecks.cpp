#include "setchecks.h"

#include "crc32.h"
#include "fileservices.h"
#include "sha256.h"

#include <QFileInfo>

namespace tavrin {

namespace {

// SHA-256 and CRC-32 of the same bytes at once: the SHA-256 first in the result, when asked for.
class CombinedDigest final : public Digest
{
public:
    CombinedDigest(bool sha256, bool crc32)
    {
        if (sha256)
            m_sha256.emplace();
        if (crc32)
            m_crc32.emplace();
    }
    void update(const char *data, qsizetype size) override
    {
        if (m_sha256)
            m_sha256->update(data, size);
        if (m_crc32)
            m_crc32->update(data, size);
    }
    QByteArray result() override
    {
        QByteArray digest;
        if (m_sha256)
            digest += m_sha256->result();
        if (m_crc32)
            digest += m_crc32->result();
        return digest;
    }
    void reset() override
    {
        if (m_sha256)
            m_sha256->reset();
        if (m_crc32)
            m_crc32->reset();
    }

private:
    std::optional<Sha256> m_sha256;
    std::optional<Crc32> m_crc32;
};

QString hex(quint32 crc)
{
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')).toUpper();
}

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

SetChecks::SetChecks(const QString &parts)
    : m_partsName(parts)
{}

void SetChecks::addPartChecksums(const QString &path, SetChecksums::Kind kind)
{
    m_parts.push_back(PartFile{SetChecksums(path, kind, m_partsName), 0});
    (kind == SetChecksums::Kind::Sha256 ? m_sha256 : m_crc32) = true;
}

void SetChecks::addWholeFileChecksum(const QString &path)
{
    QFile file(path);
    openForReading(file);
    m_whole = WholeFile{path, readTotalCommanderCrc(file, path)};
    m_crc32 = true;
}

QStringList SetChecks::files() const
{
    QStringList paths;
    for (const PartFile &part : m_parts)
        paths << part.checksums.path();
    if (m_whole)
        paths << m_whole->path;
    return paths;
}

void SetChecks::expect(const QString &entry)
{
    for (PartFile &part : m_parts)
        part.checksums.expect(entry);
}

void SetChecks::checkEveryLineListed() const
{
    for (const PartFile &part : m_parts)
        part.checksums.checkEveryLineListed();
}

DigestFactory SetChecks::digestFactory() const
{
    return [sha256 = m_sha256, crc32 = m_crc32] {
        return std::make_unique<CombinedDigest>(sha256, crc32);
    };
}

void SetChecks::check(qsizetype index, const QString &entry, const QByteArray &digest,
                      qint64 length)
{
    const qsizetype crcAt = m_sha256 ? Sha256::size : 0;
    for (const PartFile &part : m_parts) {
        const bool sha256 = part.checksums.kind() == SetChecksums::Kind::Sha256;
        part.checksums.check(
            index, entry,
            QByteArrayView(digest).sliced(sha256 ? 0 : crcAt, part.checksums.digestSize()));
    }
    if (m_whole) {
        const quint32 crc = Crc32::valueOf(digest.sliced(crcAt, Crc32::size));
        m_crc = Crc32::combine(m_crc, crc, length);
        m_length += length;
    }
}

void SetChecks::finish() const
{
    if (!m_whole)
        return;
    const QString name = nameOf(m_whole->path);
    if (m_length != m_whole->expected.size)
        throw FileError{QStringLiteral("The joined file is damaged or incomplete: it is %1 bytes "
                                       "long, and %2 gives %3 bytes.")
                            .arg(m_length)
                            .arg(name)
                            .arg(m_whole->expected.size)};
    if (m_crc != m_whole->expected.crc32)
        throw FileError{QStringLiteral("The joined file is damaged: its CRC-32 checksum %1 does "
                                       "not match %2, which gives %3.")
                            .arg(hex(m_crc), name, hex(m_whole->expected.crc32))};
}

QString SetChecks::summary() const
{
    QStringList checked;
    for (const PartFile &part : m_parts)
        checked << QStringLiteral("every part's %1 matches %2")
                       .arg(part.checksums.kind() == SetChecksums::Kind::Sha256
                                ? QStringLiteral("SHA-256")
                                : QStringLiteral("CRC-32"),
                            nameOf(part.checksums.path()));
    if (m_whole)
        checked << QStringLiteral("the joined file's size and CRC-32 match %1")
                       .arg(nameOf(m_whole->path));
    if (checked.isEmpty())
        return QStringLiteral("No checksum file came with the set, so nothing was checked.");
    return QStringLiteral("Checked: ") + checked.join(QStringLiteral("; ")) + u'.';
}

} // namespace tavrin
