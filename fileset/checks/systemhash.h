#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace tavrin {

// A hash the system's own library computes: OpenSSL's libcrypto on Linux (it uses the
// processor's SHA instructions where there are any), CNG on Windows. One file each:
// systemhash_openssl.cpp and systemhash_cng.cpp.
class SystemHash
{
public:
    enum class Algorithm { Sha256, Md5 };

    explicit SystemHash(Algorithm algorithm);
    ~SystemHash();
    SystemHash(const SystemHash &) = delete;
    SystemHash &operator=(const SystemHash &) = delete;

    // All throw FileError when the library fails.
    void update(const char *data, qsizetype size);
    QByteArray result();
    void reset();

    static int sizeOf(Algorithm algorithm) { return algorithm == Algorithm::Sha256 ? 32 : 16; }

private:
    [[noreturn]] void fail(const QString &reason) const;

    struct State;
    Algorithm m_algorithm;
    std::unique_ptr<State> m_state;
};

} // namespace tavrin
