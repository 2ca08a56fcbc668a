#include "sha256.h"

#include "fileservices.h"

#include <algorithm>

#ifdef Q_OS_WIN
#include <qt_windows.h>
// clang-format off
#include <bcrypt.h>
// clang-format on
#else
#include <openssl/err.h>
#include <openssl/evp.h>
#endif

namespace tavrin {

namespace {

[[noreturn]] void throwLibraryError(const QString &reason)
{
    throw FileError{QStringLiteral("Cannot compute a SHA-256 checksum: %1.").arg(reason)};
}

#ifdef Q_OS_WIN
void check(NTSTATUS status, const char *call)
{
    if (status < 0)
        throwLibraryError(QStringLiteral("%1 failed with status 0x%2")
                              .arg(QLatin1String(call))
                              .arg(quint32(status), 8, 16, QLatin1Char('0')));
}

// Opening the provider is costly and its handle may be shared by threads, so it is opened once.
BCRYPT_ALG_HANDLE provider()
{
    static const BCRYPT_ALG_HANDLE handle = [] {
        BCRYPT_ALG_HANDLE h = nullptr;
        check(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0),
              "BCryptOpenAlgorithmProvider");
        return h;
    }();
    return handle;
}
#else
// Fetched once: OpenSSL 3 would otherwise look the method up again for every part, which costs
// more than hashing a small one.
const EVP_MD *sha256Method()
{
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    static EVP_MD *const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (fetched)
        return fetched;
#endif
    return EVP_sha256();
}

[[noreturn]] void throwOpenSslError(const char *call)
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    throwLibraryError(
        QStringLiteral("%1 failed: %2").arg(QLatin1String(call), QLatin1String(text)));
}
#endif

} // namespace

#ifdef Q_OS_WIN
struct Sha256::State
{
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State()
    {
        if (hash)
            BCryptDestroyHash(hash);
    }
};

Sha256::Sha256()
    : m_state(std::make_unique<State>())
{
    reset();
}

void Sha256::reset()
{
    if (m_state->hash)
        BCryptDestroyHash(m_state->hash);
    m_state->hash = nullptr;
    // With no buffer given, CNG keeps the hash object itself.
    check(BCryptCreateHash(provider(), &m_state->hash, nullptr, 0, nullptr, 0, 0),
          "BCryptCreateHash");
}

void Sha256::update(const char *data, qsizetype size)
{
    while (size > 0) {
        const ULONG chunk = ULONG(std::min<qsizetype>(size, 1 << 30));
        check(BCryptHashData(m_state->hash, reinterpret_cast<PUCHAR>(const_cast<char *>(data)),
                             chunk, 0),
              "BCryptHashData");
        data += chunk;
        size -= chunk;
    }
}

QByteArray Sha256::result()
{
    QByteArray digest(size, Qt::Uninitialized);
    check(BCryptFinishHash(m_state->hash, reinterpret_cast<PUCHAR>(digest.data()), size, 0),
          "BCryptFinishHash");
    return digest;
}
#else
struct Sha256::State
{
    EVP_MD_CTX *context = nullptr;
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256()
    : m_state(std::make_unique<State>())
{
    m_state->context = EVP_MD_CTX_new();
    if (!m_state->context)
        throwOpenSslError("EVP_MD_CTX_new");
    reset();
}

void Sha256::reset()
{
    if (EVP_DigestInit_ex(m_state->context, sha256Method(), nullptr) != 1)
        throwOpenSslError("EVP_DigestInit_ex");
}

void Sha256::update(const char *data, qsizetype size)
{
    if (size > 0 && EVP_DigestUpdate(m_state->context, data, size_t(size)) != 1)
        throwOpenSslError("EVP_DigestUpdate");
}

QByteArray Sha256::result()
{
    QByteArray digest(size, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_state->context, reinterpret_cast<unsigned char *>(digest.data()),
                           &length) != 1 ||
        length != size)
        throwOpenSslError("EVP_DigestFinal_ex");
    return digest;
}
#endif

Sha256::~Sha256() = default;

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
