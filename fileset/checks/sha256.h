#pragma once

#include "digest.h"
#include "systemhash.h"

#include <QByteArrayView>

namespace tavrin {

// A digest the system's own library computes, of any algorithm it offers.
class SystemDigest : public Digest
{
public:
    explicit SystemDigest(SystemHash::Algorithm algorithm);
    ~SystemDigest() override;
    SystemDigest(const SystemDigest &) = delete;
    SystemDigest &operator=(const SystemDigest &) = delete;

    void update(const char *data, qsizetype size) override;
    QByteArray result() override;
    void reset() override;

private:
    SystemHash m_hash;
};

// SHA-256 from the system's own library.
class Sha256 final : public SystemDigest
{
public:
    static constexpr int size = 32;

    Sha256();

    static QByteArray of(QByteArrayView bytes);
    static DigestFactory factory();
};

} // namespace tavrin
