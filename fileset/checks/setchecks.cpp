#include "setchecks.h"

#include "crc32.h"
#include "fileservices.h"
#include "sha256.h"

#include <algorithm>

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

void SetChecks::match()
{
    for (PartFile &part : m_parts)
        part.checksums.match();
}

void SetChecks::forEachName(qsizetype parts, const std::function<void(const QString &)> &take)
{
    for (PartFile &part : m_parts)
        part.checksums.forEachName(parts, take);
}

DigestFactory SetChecks::digestFactory() const
{
    return [sha256 = m_sha256, crc32 = m_crc32] {
        return std::make_unique<CombinedDigest>(sha256, crc32);
    };
}

std::optional<SetChecks::PartMismatch> SetChecks::check(qsizetype index, const QString &entry,
                                                        const QByteArray &digest, qint64 length)
{
    const qsizetype crcAt = m_sha256 ? Sha256::size : 0;
    if (m_whole) {
        const quint32 crc = Crc32::valueOf(digest.sliced(crcAt, Crc32::size));
        m_crc = Crc32::combine(m_crc, crc, length);
        m_length += length;
    }
    for (const PartFile &part : m_parts) {
        const bool sha256 = part.checksums.kind() == SetChecksums::Kind::Sha256;
        if (!part.checksums.matches(index, QByteArrayView(digest).sliced(
                                               sha256 ? 0 : crcAt, part.checksums.digestSize())))
            return PartMismatch{index, entry, part.checksums.path(), part.checksums.kind()};
    }
    return std::nullopt;
}

std::optional<SetChecks::WholeFileMismatch> SetChecks::finish() const
{
    if (!m_whole || (m_length == m_whole->expected.size && m_crc == m_whole->expected.crc32))
        return std::nullopt;
    return WholeFileMismatch{m_whole->path, m_length, m_whole->expected.size, m_crc,
                             m_whole->expected.crc32};
}

std::vector<SetChecks::CheckedFile> SetChecks::checked() const
{
    std::vector<CheckedFile> files;
    for (const PartFile &part : m_parts)
        files.push_back({part.checksums.kind() == SetChecksums::Kind::Sha256
                             ? CheckedFile::What::PartsSha256
                             : CheckedFile::What::PartsCrc32,
                         part.checksums.path()});
    if (m_whole)
        files.push_back({CheckedFile::What::WholeFile, m_whole->path});
    return files;
}

} // namespace tavrin
