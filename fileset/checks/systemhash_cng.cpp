#include "systemhash.h"

#include "fileservices.h"

#include <algorithm>

#include <qt_windows.h>
// clang-format off
#include <bcrypt.h>
// clang-format on

namespace tavrin {

namespace {

QString statusError(NTSTATUS status, const char *call)
{
    return QStringLiteral("%1 failed with status 0x%2")
        .arg(QLatin1String(call))
        .arg(quint32(status), 8, 16, QLatin1Char('0'));
}

} // namespace

struct SystemHash::State
{
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~State()
    {
        if (hash)
            BCryptDestroyHash(hash);
    }
};

SystemHash::SystemHash(Algorithm algorithm)
    : m_algorithm(algorithm)
    , m_state(std::make_unique<State>())
{
    reset();
}

SystemHash::~SystemHash() = default;

void SystemHash::reset()
{
    // Opening a provider is costly and its handle may be shared by threads, so each is opened
    // once.
    const auto open = [this](LPCWSTR id) {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (const NTSTATUS status = BCryptOpenAlgorithmProvider(&handle, id, nullptr, 0);
            status < 0)
            fail(statusError(status, "BCryptOpenAlgorithmProvider"));
        return handle;
    };
    static const BCRYPT_ALG_HANDLE sha256 = open(BCRYPT_SHA256_ALGORITHM);
    static const BCRYPT_ALG_HANDLE md5 = open(BCRYPT_MD5_ALGORITHM);
    if (m_state->hash)
        BCryptDestroyHash(m_state->hash);
    m_state->hash = nullptr;
    // With no buffer given, CNG keeps the hash object itself.
    if (const NTSTATUS status = BCryptCreateHash(m_algorithm == Algorithm::Sha256 ? sha256 : md5,
                                                 &m_state->hash, nullptr, 0, nullptr, 0, 0);
        status < 0)
        fail(statusError(status, "BCryptCreateHash"));
}

void SystemHash::update(const char *data, qsizetype size)
{
    while (size > 0) {
        const ULONG chunk = ULONG(std::min<qsizetype>(size, 1 << 30));
        if (const NTSTATUS status = BCryptHashData(
                m_state->hash, reinterpret_cast<PUCHAR>(const_cast<char *>(data)), chunk, 0);
            status < 0)
            fail(statusError(status, "BCryptHashData"));
        data += chunk;
        size -= chunk;
    }
}

QByteArray SystemHash::result()
{
    const int size = sizeOf(m_algorithm);
    QByteArray digest(size, Qt::Uninitialized);
    if (const NTSTATUS status = BCryptFinishHash(
            m_state->hash, reinterpret_cast<PUCHAR>(digest.data()), ULONG(size), 0);
        status < 0)
        fail(statusError(status, "BCryptFinishHash"));
    return digest;
}

} // namespace tavrin
