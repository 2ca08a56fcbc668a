#include "systemhash.h"

#include "fileservices.h"

#include <openssl/err.h>
#include <openssl/evp.h>

namespace tavrin {

namespace {

// Fetched once: OpenSSL 3 would otherwise look the method up again for every part, which costs
// more than hashing a small one.
const EVP_MD *method(SystemHash::Algorithm algorithm)
{
    if (algorithm == SystemHash::Algorithm::Md5) {
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
        static EVP_MD *const fetched = EVP_MD_fetch(nullptr, "MD5", nullptr);
        if (fetched)
            return fetched;
#endif
        return EVP_md5();
    }
#if OPENSSL_VERSION_NUMBER >= 0x30000000L
    static EVP_MD *const fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (fetched)
        return fetched;
#endif
    return EVP_sha256();
}

QString openSslError(const char *call)
{
    char text[256] = {};
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return QStringLiteral("%1 failed: %2").arg(QLatin1String(call), QLatin1String(text));
}

} // namespace

struct SystemHash::State
{
    EVP_MD_CTX *context = nullptr;
    ~State() { EVP_MD_CTX_free(context); }
};

SystemHash::SystemHash(Algorithm algorithm)
    : m_algorithm(algorithm)
    , m_state(std::make_unique<State>())
{
    m_state->context = EVP_MD_CTX_new();
    if (!m_state->context)
        fail(openSslError("EVP_MD_CTX_new"));
    reset();
}

SystemHash::~SystemHash() = default;

void SystemHash::reset()
{
    if (EVP_DigestInit_ex(m_state->context, method(m_algorithm), nullptr) != 1)
        fail(openSslError("EVP_DigestInit_ex"));
}

void SystemHash::update(const char *data, qsizetype size)
{
    if (size > 0 && EVP_DigestUpdate(m_state->context, data, size_t(size)) != 1)
        fail(openSslError("EVP_DigestUpdate"));
}

QByteArray SystemHash::result()
{
    const int size = sizeOf(m_algorithm);
    QByteArray digest(size, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_state->context, reinterpret_cast<unsigned char *>(digest.data()),
                           &length) != 1 ||
        int(length) != size)
        fail(openSslError("EVP_DigestFinal_ex"));
    return digest;
}

} // namespace tavrin
