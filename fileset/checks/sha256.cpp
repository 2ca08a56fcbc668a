#include "sha256.h"

#include "fileservices.h"

namespace tavrin {

Sha256::Sha256()
    : m_hash(SystemHash::Algorithm::Sha256)
{}

Sha256::~Sha256() = default;

void Sha256::update(const char *data, qsizetype size)
{
    m_hash.update(data, size);
}

QByteArray Sha256::result()
{
    return m_hash.result();
}

void Sha256::reset()
{
    m_hash.reset();
}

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
