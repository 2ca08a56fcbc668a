#pragma once

#include "digest.h"

#include <QByteArrayView>

namespace tavrin {

// SHA-256 from the system's own library: OpenSSL's libcrypto on Linux (it uses the processor's
// SHA instructions where there are any), CNG on Windows.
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
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tavrin
