#pragma once

#include "digest.h"
#include "systemhash.h"

#include <QByteArrayView>

namespace tavrin {

// SHA-256 from the system's own library.
class Sha256 final : public Digest
{
public:
    static constexpr int size = 32;

    Sha256();
    ~Sha256() override;
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void update(const char *data, qsizetype size) override;
    QByteArray result() override;
    void reset() override;

    static QByteArray of(QByteArrayView bytes);
    static DigestFactory factory();

private:
    SystemHash m_hash;
};

} // namespace tavrin
