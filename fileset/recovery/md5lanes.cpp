#include "md5lanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVRIN_X86_LANES 1
#endif

namespace tavrin::recovery {

namespace {

// The 64 steps: the sine constants, the rotations, and which word of the block each takes.
struct Steps
{
    std::array<quint32, 64> constant{};
    std::array<int, 64> rotation{};
    std::array<int, 64> word{};
    Steps()
    {
        static const int rotations[4][4] = {
            {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
        for (int i = 0; i < 64; ++i) {
            constant[size_t(i)] =
                quint32(std::floor(std::fabs(std::sin(double(i + 1))) * 4294967296.0));
            rotation[size_t(i)] = rotations[i / 16][i % 4];
            const int round = i / 16;
            word[size_t(i)] = round == 0   ? i
                              : round == 1 ? (5 * i + 1) % 16
                              : round == 2 ? (3 * i + 5) % 16
                                           : (7 * i) % 16;
        }
    }
};

const Steps &steps()
{
    static const Steps s;
    return s;
}

constexpr quint32 initial[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

quint32 readWord(const uchar *p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint32 rotate(quint32 x, int n)
{
    return (x << n) | (x >> (32 - n));
}

void scalarBlock(quint32 (&state)[4], const uchar *block)
{
    const Steps &s = steps();
    quint32 w[16];
    for (int j = 0; j < 16; ++j)
        w[j] = readWord(block + 4 * j);
    quint32 a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        quint32 f;
        switch (i / 16) {
        case 0:
            f = (b & c) | (~b & d);
            break;
        case 1:
            f = (d & b) | (~d & c);
            break;
        case 2:
            f = b ^ c ^ d;
            break;
        default:
            f = c ^ (b | ~d);
        }
        f += a + s.constant[size_t(i)] + w[s.word[size_t(i)]];
        a = d;
        d = c;
        c = b;
        b += rotate(f, s.rotation[size_t(i)]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#ifdef TAVRIN_X86_LANES

// The truth table of a function of three bits, as the ternary-logic instruction takes it.
template<typename F>
constexpr int ternary(F f)
{
    int table = 0;
    for (int i = 0; i < 8; ++i) {
        if (f((i >> 2) & 1, (i >> 1) & 1, i & 1))
            table |= 1 << i;
    }
    return table;
}

constexpr int roundF = ternary([](int b, int c, int d) { return (b & c) | ((1 - b) & d); });
constexpr int roundG = ternary([](int b, int c, int d) { return (d & b) | ((1 - d) & c); });
constexpr int roundH = ternary([](int b, int c, int d) { return b ^ c ^ d; });
constexpr int roundI = ternary([](int b, int c, int d) { return c ^ (b | (1 - d)); });

// GCC 12's AVX-512 headers give the unmasked shuffles an undefined source operand, which its
// flow analysis then reports as used uninitialized (GCC bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Sixteen lanes' blocks, a row each, turned into sixteen words of all lanes: 32-bit and then
// 64-bit interleaves within each 128-bit quarter, then the quarters gathered.
__attribute__((target("avx512f"))) void transpose512(quint32 (&w)[16][16], const uchar *const *lane)
{
    __m512i r[16];
    for (int l = 0; l < 16; ++l)
        r[l] = _mm512_loadu_si512(lane[l]);
    __m512i u[16];
    for (int m = 0; m < 4; ++m) {
        const __m512i t0 = _mm512_unpacklo_epi32(r[4 * m], r[4 * m + 1]);
        const __m512i t1 = _mm512_unpackhi_epi32(r[4 * m], r[4 * m + 1]);
        const __m512i t2 = _mm512_unpacklo_epi32(r[4 * m + 2], r[4 * m + 3]);
        const __m512i t3 = _mm512_unpackhi_epi32(r[4 * m + 2], r[4 * m + 3]);
        // In quarter q, word 4q + k of rows 4m to 4m + 3.
        u[4 * m] = _mm512_unpacklo_epi64(t0, t2);
        u[4 * m + 1] = _mm512_unpackhi_epi64(t0, t2);
        u[4 * m + 2] = _mm512_unpacklo_epi64(t1, t3);
        u[4 * m + 3] = _mm512_unpackhi_epi64(t1, t3);
    }
    for (int k = 0; k < 4; ++k) {
        const __m512i even01 = _mm512_shuffle_i32x4(u[k], u[4 + k], 0x88);
        const __m512i odd01 = _mm512_shuffle_i32x4(u[k], u[4 + k], 0xdd);
        const __m512i even23 = _mm512_shuffle_i32x4(u[8 + k], u[12 + k], 0x88);
        const __m512i odd23 = _mm512_shuffle_i32x4(u[8 + k], u[12 + k], 0xdd);
        _mm512_store_si512(w[k], _mm512_shuffle_i32x4(even01, even23, 0x88));
        _mm512_store_si512(w[4 + k], _mm512_shuffle_i32x4(odd01, odd23, 0x88));
        _mm512_store_si512(w[8 + k], _mm512_shuffle_i32x4(even01, even23, 0xdd));
        _mm512_store_si512(w[12 + k], _mm512_shuffle_i32x4(odd01, odd23, 0xdd));
    }
}

template<int Round>
__attribute__((target("avx512f"))) __m512i mix512(__m512i b, __m512i c, __m512i d)
{
    return _mm512_ternarylogic_epi32(b, c, d,
                                     Round == 0   ? roundF
                                     : Round == 1 ? roundG
                                     : Round == 2 ? roundH
                                                  : roundI);
}

template<int Round>
__attribute__((target("avx512f"))) void steps512(__m512i &a, __m512i &b, __m512i &c, __m512i &d,
                                                 const quint32 (&w)[16][16])
{
    const Steps &s = steps();
    for (int i = Round * 16; i < Round * 16 + 16; ++i) {
        __m512i f = mix512<Round>(b, c, d);
        f = _mm512_add_epi32(_mm512_add_epi32(f, a),
                             _mm512_add_epi32(_mm512_set1_epi32(int(s.constant[size_t(i)])),
                                              _mm512_load_si512(w[s.word[size_t(i)]])));
        a = d;
        d = c;
        c = b;
        b = _mm512_add_epi32(b, _mm512_rolv_epi32(f, _mm512_set1_epi32(s.rotation[size_t(i)])));
    }
}

__attribute__((target("avx512f"))) void blocks512(quint32 *const *state, const uchar *const *lane,
                                                  const std::size_t *stride, std::size_t count)
{
    __m512i a = _mm512_loadu_si512(state[0]);
    __m512i b = _mm512_loadu_si512(state[1]);
    __m512i c = _mm512_loadu_si512(state[2]);
    __m512i d = _mm512_loadu_si512(state[3]);
    alignas(64) quint32 w[16][16];
    const uchar *at[16];
    std::copy(lane, lane + 16, at);
    for (std::size_t n = 0; n < count; ++n) {
        transpose512(w, at);
        for (int l = 0; l < 16; ++l)
            at[l] += stride[l];
        const __m512i a0 = a, b0 = b, c0 = c, d0 = d;
        steps512<0>(a, b, c, d, w);
        steps512<1>(a, b, c, d, w);
        steps512<2>(a, b, c, d, w);
        steps512<3>(a, b, c, d, w);
        a = _mm512_add_epi32(a, a0);
        b = _mm512_add_epi32(b, b0);
        c = _mm512_add_epi32(c, c0);
        d = _mm512_add_epi32(d, d0);
    }
    _mm512_storeu_si512(state[0], a);
    _mm512_storeu_si512(state[1], b);
    _mm512_storeu_si512(state[2], c);
    _mm512_storeu_si512(state[3], d);
}

// Words 8h to 8h + 7 (h = offset / 32) of eight lanes' blocks, the same way in 128-bit halves.
__attribute__((target("avx2"))) void transpose256(quint32 (&w)[16][8], const uchar *const *lane,
                                                  int offset)
{
    __m256i r[8];
    for (int l = 0; l < 8; ++l)
        r[l] = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(lane[l] + offset));
    __m256i u[8];
    for (int m = 0; m < 2; ++m) {
        const __m256i t0 = _mm256_unpacklo_epi32(r[4 * m], r[4 * m + 1]);
        const __m256i t1 = _mm256_unpackhi_epi32(r[4 * m], r[4 * m + 1]);
        const __m256i t2 = _mm256_unpacklo_epi32(r[4 * m + 2], r[4 * m + 3]);
        const __m256i t3 = _mm256_unpackhi_epi32(r[4 * m + 2], r[4 * m + 3]);
        u[4 * m] = _mm256_unpacklo_epi64(t0, t2);
        u[4 * m + 1] = _mm256_unpackhi_epi64(t0, t2);
        u[4 * m + 2] = _mm256_unpacklo_epi64(t1, t3);
        u[4 * m + 3] = _mm256_unpackhi_epi64(t1, t3);
    }
    const int first = offset / 4;
    for (int k = 0; k < 4; ++k) {
        _mm256_store_si256(reinterpret_cast<__m256i *>(w[first + k]),
                           _mm256_permute2x128_si256(u[k], u[4 + k], 0x20));
        _mm256_store_si256(reinterpret_cast<__m256i *>(w[first + 4 + k]),
                           _mm256_permute2x128_si256(u[k], u[4 + k], 0x31));
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

template<int Round>
__attribute__((target("avx2"))) __m256i mix256(__m256i b, __m256i c, __m256i d)
{
    if constexpr (Round == 0)
        return _mm256_or_si256(_mm256_and_si256(b, c), _mm256_andnot_si256(b, d));
    else if constexpr (Round == 1)
        return _mm256_or_si256(_mm256_and_si256(d, b), _mm256_andnot_si256(d, c));
    else if constexpr (Round == 2)
        return _mm256_xor_si256(_mm256_xor_si256(b, c), d);
    else
        return _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, _mm256_set1_epi32(-1))));
}

template<int Round>
__attribute__((target("avx2"))) void steps256(__m256i &a, __m256i &b, __m256i &c, __m256i &d,
                                              const quint32 (&w)[16][8])
{
    const Steps &s = steps();
    for (int i = Round * 16; i < Round * 16 + 16; ++i) {
        __m256i f = mix256<Round>(b, c, d);
        f = _mm256_add_epi32(_mm256_add_epi32(f, a),
                             _mm256_add_epi32(_mm256_set1_epi32(int(s.constant[size_t(i)])),
                                              _mm256_load_si256(reinterpret_cast<const __m256i *>(
                                                  w[s.word[size_t(i)]]))));
        a = d;
        d = c;
        c = b;
        const int r = s.rotation[size_t(i)];
        b = _mm256_add_epi32(b, _mm256_or_si256(_mm256_sllv_epi32(f, _mm256_set1_epi32(r)),
                                                _mm256_srlv_epi32(f, _mm256_set1_epi32(32 - r))));
    }
}

__attribute__((target("avx2"))) void blocks256(quint32 *const *state, const uchar *const *lane,
                                               const std::size_t *stride, std::size_t count)
{
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(state[0]));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(state[1]));
    __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(state[2]));
    __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(state[3]));
    alignas(32) quint32 w[16][8];
    const uchar *at[8];
    std::copy(lane, lane + 8, at);
    for (std::size_t n = 0; n < count; ++n) {
        transpose256(w, at, 0);
        transpose256(w, at, 32);
        for (int l = 0; l < 8; ++l)
            at[l] += stride[l];
        const __m256i a0 = a, b0 = b, c0 = c, d0 = d;
        steps256<0>(a, b, c, d, w);
        steps256<1>(a, b, c, d, w);
        steps256<2>(a, b, c, d, w);
        steps256<3>(a, b, c, d, w);
        a = _mm256_add_epi32(a, a0);
        b = _mm256_add_epi32(b, b0);
        c = _mm256_add_epi32(c, c0);
        d = _mm256_add_epi32(d, d0);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(state[0]), a);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(state[1]), b);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(state[2]), c);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(state[3]), d);
}

#endif

} // namespace

bool Md5Lanes::runs(Width width)
{
    switch (width) {
    case Width::Scalar:
        return true;
#ifdef TAVRIN_X86_LANES
    case Width::Avx2:
        return __builtin_cpu_supports("avx2");
    case Width::Avx512:
        return __builtin_cpu_supports("avx512f");
#else
    default:
        return false;
#endif
    }
    return false;
}

Md5Lanes::Width Md5Lanes::widest()
{
    static const Width widest = runs(Width::Avx512) ? Width::Avx512
                                : runs(Width::Avx2) ? Width::Avx2
                                                    : Width::Scalar;
    return widest;
}

Md5Lanes::Width Md5Lanes::widthFor(std::size_t count)
{
    return count <= 2 ? Width::Scalar : widest();
}

Md5Lanes::Md5Lanes(std::size_t count)
    : Md5Lanes(count, widthFor(count))
{}

Md5Lanes::Md5Lanes(Md5Stream *const *streams, std::size_t count)
    : Md5Lanes(streams, count, widthFor(count))
{}

Md5Lanes::Md5Lanes(std::size_t count, Width width)
    : m_count(count)
    , m_width(runs(width) ? width : Width::Scalar)
    , m_pending(count * 64)
{
    // Room for whole groups of lanes, so that a group's vectors load and store in bounds.
    const std::size_t lanes = std::size_t(m_width);
    const std::size_t rounded = (count + lanes - 1) / lanes * lanes;
    for (int k = 0; k < 4; ++k)
        m_state[k].assign(rounded, initial[k]);
}

Md5Lanes::Md5Lanes(Md5Stream *const *streams, std::size_t count, Width width)
    : Md5Lanes(count, width)
{
    m_length = count > 0 ? streams[0]->length : 0;
    m_pendingLength = std::size_t(m_length % 64);
    for (std::size_t i = 0; i < count; ++i) {
        Q_ASSERT(streams[i]->length == m_length);
        for (int k = 0; k < 4; ++k)
            m_state[k][i] = streams[i]->state[k];
        std::memcpy(&m_pending[i * 64], streams[i]->pending, m_pendingLength);
    }
}

void Md5Lanes::store(Md5Stream *const *streams) const
{
    for (std::size_t i = 0; i < m_count; ++i) {
        for (int k = 0; k < 4; ++k)
            streams[i]->state[k] = m_state[k][i];
        std::memcpy(streams[i]->pending, &m_pending[i * 64], m_pendingLength);
        streams[i]->length = m_length;
    }
}

void Md5Lanes::blocks(const uchar *const *data, std::size_t offset, std::size_t count)
{
    const std::size_t lanes = std::size_t(m_width);
    if (m_width == Width::Scalar) {
        for (std::size_t i = 0; i < m_count; ++i) {
            quint32 state[4] = {m_state[0][i], m_state[1][i], m_state[2][i], m_state[3][i]};
            for (std::size_t n = 0; n < count; ++n)
                scalarBlock(state, data[i] + offset + 64 * n);
            for (int k = 0; k < 4; ++k)
                m_state[k][i] = state[k];
        }
        return;
    }
#ifdef TAVRIN_X86_LANES
    // The lanes past the last message of a group read a block of zeros and go nowhere.
    static const uchar zeros[64] = {};
    for (std::size_t first = 0; first < m_count; first += lanes) {
        const uchar *lane[16];
        std::size_t stride[16];
        for (std::size_t l = 0; l < lanes; ++l) {
            const bool used = first + l < m_count;
            lane[l] = used ? data[first + l] + offset : zeros;
            stride[l] = used ? 64 : 0;
        }
        quint32 *state[4] = {&m_state[0][first], &m_state[1][first], &m_state[2][first],
                             &m_state[3][first]};
        if (m_width == Width::Avx512)
            blocks512(state, lane, stride, count);
        else
            blocks256(state, lane, stride, count);
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(offset);
    Q_UNUSED(count);
#endif
}

void Md5Lanes::update(const uchar *const *data, std::size_t length)
{
    std::size_t done = 0;
    if (m_pendingLength > 0) {
        const std::size_t take = std::min(64 - m_pendingLength, length);
        for (std::size_t i = 0; i < m_count; ++i)
            std::memcpy(&m_pending[i * 64 + m_pendingLength], data[i], take);
        m_pendingLength += take;
        done = take;
        if (m_pendingLength == 64) {
            std::vector<const uchar *> pending(m_count);
            for (std::size_t i = 0; i < m_count; ++i)
                pending[i] = &m_pending[i * 64];
            blocks(pending.data(), 0, 1);
            m_pendingLength = 0;
        }
    }
    const std::size_t whole = (length - done) / 64;
    if (whole > 0) {
        blocks(data, done, whole);
        done += whole * 64;
    }
    if (done < length) {
        for (std::size_t i = 0; i < m_count; ++i)
            std::memcpy(&m_pending[i * 64], data[i] + done, length - done);
        m_pendingLength = length - done;
    }
    m_length += length;
}

std::vector<uchar> Md5Lanes::finish()
{
    // A one bit, zeros up to 56 bytes into a block, the length in bits: the same for all.
    const quint64 bits = m_length * 8;
    uchar tail[72] = {0x80};
    const std::size_t zeros = (55 - m_length % 64 + 64) % 64;
    for (int k = 0; k < 8; ++k)
        tail[1 + zeros + std::size_t(k)] = uchar(bits >> (8 * k));
    const std::vector<const uchar *> same(m_count, tail);
    update(same.data(), 1 + zeros + 8);
    std::vector<uchar> digests(m_count * 16);
    for (std::size_t i = 0; i < m_count; ++i) {
        for (int k = 0; k < 4; ++k) {
            for (int b = 0; b < 4; ++b)
                digests[i * 16 + std::size_t(4 * k + b)] = uchar(m_state[k][i] >> (8 * b));
        }
    }
    return digests;
}

} // namespace tavrin::recovery
