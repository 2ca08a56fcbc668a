#include "sha256.h"

#include "fileservices.h"

namespace tavrin {

SystemDigest::SystemDigest(SystemHash::Algorithm algorithm)
    : m_hash(algorithm)
{}

SystemDigest::~SystemDigest() = default;

void SystemDigest::update(const char *data, qsizetype size)
{
    m_hash.update(data, size);
}

QByteArray SystemDigest::result()
{
    return m_hash.result();
}

void SystemDigest::reset()
{
    m_hash.reset();
}

Sha256::Sha256()
    : SystemDigest(SystemHash::Algorithm::Sha256)
{}

QByteArray Sha256::of(QByteArrayView bytes)
{
    Sha256 digest;
    digest.update(bytes.data(), bytes.size());
    return digest.result();
}

DigestFactory Sha256::factory()
{
    return [] {
        return std::make_unique<Sha256>();
    };
}

} // namespace tavrin
