#include "regionkernels.h"

#include "galois16.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define TAVRIN_X86_KERNELS 1
#endif

namespace tavrin::recovery {

namespace {

using Nibbles = uchar[8][16];

void portable(quint16 factor, const Nibbles &nibbles, const uchar *src, uchar *dst,
              std::size_t bytes)
{
    if (factor == 0 || bytes < 2)
        return;
    // A short region (the tail the SIMD kernels leave) looks each nibble up on its own: making
    // the byte tables would cost more than it saves.
    if (bytes < 256) {
        for (std::size_t i = 0; i + 2 <= bytes; i += 2) {
            const uchar lo = src[i];
            const uchar hi = src[i + 1];
            dst[i] ^= uchar(nibbles[0][lo & 15] ^ nibbles[2][lo >> 4] ^ nibbles[4][hi & 15] ^
                            nibbles[6][hi >> 4]);
            dst[i + 1] ^= uchar(nibbles[1][lo & 15] ^ nibbles[3][lo >> 4] ^ nibbles[5][hi & 15] ^
                                nibbles[7][hi >> 4]);
        }
        return;
    }
    // The products of every low and every high byte, from those of their nibbles.
    quint16 low[256];
    quint16 high[256];
    for (int b = 0; b < 256; ++b) {
        low[b] = quint16((nibbles[0][b & 15] ^ nibbles[2][b >> 4]) |
                         (nibbles[1][b & 15] ^ nibbles[3][b >> 4]) << 8);
        high[b] = quint16((nibbles[4][b & 15] ^ nibbles[6][b >> 4]) |
                          (nibbles[5][b & 15] ^ nibbles[7][b >> 4]) << 8);
    }
    std::size_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        const quint32 product = quint32(low[src[i]] ^ high[src[i + 1]]) |
                                quint32(low[src[i + 2]] ^ high[src[i + 3]]) << 16;
        quint32 word;
        std::memcpy(&word, dst + i, 4);
        word ^= qToLittleEndian(product);
        std::memcpy(dst + i, &word, 4);
    }
    for (; i + 2 <= bytes; i += 2) {
        const quint16 product = low[src[i]] ^ high[src[i + 1]];
        dst[i] ^= uchar(product);
        dst[i + 1] ^= uchar(product >> 8);
    }
}

#ifdef TAVRIN_X86_KERNELS

__attribute__((target("ssse3"))) void ssse3(quint16 factor, const Nibbles &nibbles,
                                            const uchar *src, uchar *dst, std::size_t bytes)
{
    if (factor == 0)
        return;
    __m128i table[8];
    for (int k = 0; k < 8; ++k)
        table[k] = _mm_load_si128(reinterpret_cast<const __m128i *>(nibbles[k]));
    const __m128i nibble = _mm_set1_epi8(0x0f);
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 16));
        // The low bytes of the sixteen words in one register, their high bytes in another.
        const __m128i lo = _mm_packus_epi16(_mm_and_si128(a, lowBytes), _mm_and_si128(b, lowBytes));
        const __m128i hi = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        const __m128i n0 = _mm_and_si128(lo, nibble);
        const __m128i n1 = _mm_and_si128(_mm_srli_epi16(lo, 4), nibble);
        const __m128i n2 = _mm_and_si128(hi, nibble);
        const __m128i n3 = _mm_and_si128(_mm_srli_epi16(hi, 4), nibble);
        const __m128i rlo = _mm_xor_si128(
            _mm_xor_si128(_mm_shuffle_epi8(table[0], n0), _mm_shuffle_epi8(table[2], n1)),
            _mm_xor_si128(_mm_shuffle_epi8(table[4], n2), _mm_shuffle_epi8(table[6], n3)));
        const __m128i rhi = _mm_xor_si128(
            _mm_xor_si128(_mm_shuffle_epi8(table[1], n0), _mm_shuffle_epi8(table[3], n1)),
            _mm_xor_si128(_mm_shuffle_epi8(table[5], n2), _mm_shuffle_epi8(table[7], n3)));
        __m128i *out = reinterpret_cast<__m128i *>(dst + i);
        _mm_storeu_si128(out, _mm_xor_si128(_mm_loadu_si128(out), _mm_unpacklo_epi8(rlo, rhi)));
        _mm_storeu_si128(out + 1,
                         _mm_xor_si128(_mm_loadu_si128(out + 1), _mm_unpackhi_epi8(rlo, rhi)));
    }
    portable(factor, nibbles, src + i, dst + i, bytes - i);
}

__attribute__((target("avx2"))) void avx2(quint16 factor, const Nibbles &nibbles, const uchar *src,
                                          uchar *dst, std::size_t bytes)
{
    if (factor == 0)
        return;
    __m256i table[8];
    for (int k = 0; k < 8; ++k)
        table[k] = _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i *>(nibbles[k])));
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i lowBytes = _mm256_set1_epi16(0x00ff);
    std::size_t i = 0;
    // Packing and unpacking work within each 128-bit lane; the two cancel out, so the words
    // come back where they were.
    for (; i + 64 <= bytes; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i + 32));
        const __m256i lo =
            _mm256_packus_epi16(_mm256_and_si256(a, lowBytes), _mm256_and_si256(b, lowBytes));
        const __m256i hi = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
        const __m256i n0 = _mm256_and_si256(lo, nibble);
        const __m256i n1 = _mm256_and_si256(_mm256_srli_epi16(lo, 4), nibble);
        const __m256i n2 = _mm256_and_si256(hi, nibble);
        const __m256i n3 = _mm256_and_si256(_mm256_srli_epi16(hi, 4), nibble);
        const __m256i rlo = _mm256_xor_si256(
            _mm256_xor_si256(_mm256_shuffle_epi8(table[0], n0), _mm256_shuffle_epi8(table[2], n1)),
            _mm256_xor_si256(_mm256_shuffle_epi8(table[4], n2), _mm256_shuffle_epi8(table[6], n3)));
        const __m256i rhi = _mm256_xor_si256(
            _mm256_xor_si256(_mm256_shuffle_epi8(table[1], n0), _mm256_shuffle_epi8(table[3], n1)),
            _mm256_xor_si256(_mm256_shuffle_epi8(table[5], n2), _mm256_shuffle_epi8(table[7], n3)));
        __m256i *out = reinterpret_cast<__m256i *>(dst + i);
        _mm256_storeu_si256(
            out, _mm256_xor_si256(_mm256_loadu_si256(out), _mm256_unpacklo_epi8(rlo, rhi)));
        _mm256_storeu_si256(
            out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), _mm256_unpackhi_epi8(rlo, rhi)));
    }
    ssse3(factor, nibbles, src + i, dst + i, bytes - i);
}

__attribute__((target("avx2,gfni"))) void gfni(quint16 factor, const Nibbles &nibbles,
                                               const quint64 (&matrices)[4], const uchar *src,
                                               uchar *dst, std::size_t bytes)
{
    if (factor == 0)
        return;
    const __m256i lowFromLow = _mm256_set1_epi64x(qint64(matrices[0]));
    const __m256i lowFromHigh = _mm256_set1_epi64x(qint64(matrices[1]));
    const __m256i highFromLow = _mm256_set1_epi64x(qint64(matrices[2]));
    const __m256i highFromHigh = _mm256_set1_epi64x(qint64(matrices[3]));
    const __m256i lowBytes = _mm256_set1_epi16(0x00ff);
    std::size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src + i + 32));
        const __m256i lo =
            _mm256_packus_epi16(_mm256_and_si256(a, lowBytes), _mm256_and_si256(b, lowBytes));
        const __m256i hi = _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
        const __m256i rlo = _mm256_xor_si256(_mm256_gf2p8affine_epi64_epi8(lo, lowFromLow, 0),
                                             _mm256_gf2p8affine_epi64_epi8(hi, lowFromHigh, 0));
        const __m256i rhi = _mm256_xor_si256(_mm256_gf2p8affine_epi64_epi8(lo, highFromLow, 0),
                                             _mm256_gf2p8affine_epi64_epi8(hi, highFromHigh, 0));
        __m256i *out = reinterpret_cast<__m256i *>(dst + i);
        _mm256_storeu_si256(
            out, _mm256_xor_si256(_mm256_loadu_si256(out), _mm256_unpacklo_epi8(rlo, rhi)));
        _mm256_storeu_si256(
            out + 1, _mm256_xor_si256(_mm256_loadu_si256(out + 1), _mm256_unpackhi_epi8(rlo, rhi)));
    }
    ssse3(factor, nibbles, src + i, dst + i, bytes - i);
}

// Up to four outputs for each input read; the sums stay in registers (eight of the sixteen)
// across all the inputs of a 64-byte block, in the packed form, and are unpacked once.
template<int Outputs>
__attribute__((target("avx2,gfni"))) void
gfniMany(const RegionMultiplier *multipliers, std::size_t stride, const uchar *const *src,
         std::size_t inputs, uchar *const *dst, std::size_t blocks)
{
    const __m256i lowBytes = _mm256_set1_epi16(0x00ff);
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t at = block * 64;
        __m256i sumLow[Outputs];
        __m256i sumHigh[Outputs];
        for (int r = 0; r < Outputs; ++r)
            sumLow[r] = sumHigh[r] = _mm256_setzero_si256();
        for (std::size_t s = 0; s < inputs; ++s) {
            const uchar *in = src[s] + at;
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + 32));
            const __m256i lo =
                _mm256_packus_epi16(_mm256_and_si256(a, lowBytes), _mm256_and_si256(b, lowBytes));
            const __m256i hi =
                _mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8));
            const RegionMultiplier *row = multipliers + s * stride;
            for (int r = 0; r < Outputs; ++r) {
                const quint64 *m = row[r].matrices();
                sumLow[r] = _mm256_xor_si256(
                    sumLow[r],
                    _mm256_xor_si256(
                        _mm256_gf2p8affine_epi64_epi8(lo, _mm256_set1_epi64x(qint64(m[0])), 0),
                        _mm256_gf2p8affine_epi64_epi8(hi, _mm256_set1_epi64x(qint64(m[1])), 0)));
                sumHigh[r] = _mm256_xor_si256(
                    sumHigh[r],
                    _mm256_xor_si256(
                        _mm256_gf2p8affine_epi64_epi8(lo, _mm256_set1_epi64x(qint64(m[2])), 0),
                        _mm256_gf2p8affine_epi64_epi8(hi, _mm256_set1_epi64x(qint64(m[3])), 0)));
            }
        }
        for (int r = 0; r < Outputs; ++r) {
            __m256i *out = reinterpret_cast<__m256i *>(dst[r] + at);
            _mm256_storeu_si256(out, _mm256_xor_si256(_mm256_loadu_si256(out),
                                                      _mm256_unpacklo_epi8(sumLow[r], sumHigh[r])));
            _mm256_storeu_si256(out + 1,
                                _mm256_xor_si256(_mm256_loadu_si256(out + 1),
                                                 _mm256_unpackhi_epi8(sumLow[r], sumHigh[r])));
        }
    }
}

// The same with registers twice as wide, and twice as many of them: up to eight outputs for each
// input read, on 128-byte blocks.
template<int Outputs>
__attribute__((target("avx512f,avx512bw,gfni"))) void
avx512GfniMany(const RegionMultiplier *multipliers, std::size_t stride, const uchar *const *src,
               std::size_t inputs, uchar *const *dst, std::size_t blocks)
{
    const __m512i lowBytes = _mm512_set1_epi16(0x00ff);
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t at = block * 128;
        __m512i sumLow[Outputs];
        __m512i sumHigh[Outputs];
        for (int r = 0; r < Outputs; ++r)
            sumLow[r] = sumHigh[r] = _mm512_setzero_si512();
        for (std::size_t s = 0; s < inputs; ++s) {
            const uchar *in = src[s] + at;
            const __m512i a = _mm512_loadu_si512(in);
            const __m512i b = _mm512_loadu_si512(in + 64);
            const __m512i lo =
                _mm512_packus_epi16(_mm512_and_si512(a, lowBytes), _mm512_and_si512(b, lowBytes));
            const __m512i hi =
                _mm512_packus_epi16(_mm512_srli_epi16(a, 8), _mm512_srli_epi16(b, 8));
            const RegionMultiplier *row = multipliers + s * stride;
            for (int r = 0; r < Outputs; ++r) {
                const quint64 *m = row[r].matrices();
                sumLow[r] = _mm512_ternarylogic_epi64(
                    sumLow[r],
                    _mm512_gf2p8affine_epi64_epi8(lo, _mm512_set1_epi64(qint64(m[0])), 0),
                    _mm512_gf2p8affine_epi64_epi8(hi, _mm512_set1_epi64(qint64(m[1])), 0), 0x96);
                sumHigh[r] = _mm512_ternarylogic_epi64(
                    sumHigh[r],
                    _mm512_gf2p8affine_epi64_epi8(lo, _mm512_set1_epi64(qint64(m[2])), 0),
                    _mm512_gf2p8affine_epi64_epi8(hi, _mm512_set1_epi64(qint64(m[3])), 0), 0x96);
            }
        }
        for (int r = 0; r < Outputs; ++r) {
            uchar *out = dst[r] + at;
            _mm512_storeu_si512(out, _mm512_xor_si512(_mm512_loadu_si512(out),
                                                      _mm512_unpacklo_epi8(sumLow[r], sumHigh[r])));
            _mm512_storeu_si512(out + 64,
                                _mm512_xor_si512(_mm512_loadu_si512(out + 64),
                                                 _mm512_unpackhi_epi8(sumLow[r], sumHigh[r])));
        }
    }
}

bool hasGfni()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 7, ECX bit 8.
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (c & (1u << 8)) != 0;
}

#endif

} // namespace

bool kernelRuns(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Portable:
        return true;
#ifdef TAVRIN_X86_KERNELS
    case Kernel::Ssse3:
        return __builtin_cpu_supports("ssse3");
    case Kernel::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("ssse3");
    case Kernel::Gfni:
        return kernelRuns(Kernel::Avx2) && hasGfni();
    case Kernel::Avx512Gfni:
        return kernelRuns(Kernel::Gfni) && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512bw");
#else
    default:
        return false;
#endif
    }
    return false;
}

Kernel bestKernel()
{
    static const Kernel best = kernelRuns(Kernel::Avx512Gfni) ? Kernel::Avx512Gfni
                               : kernelRuns(Kernel::Gfni)     ? Kernel::Gfni
                               : kernelRuns(Kernel::Avx2)     ? Kernel::Avx2
                               : kernelRuns(Kernel::Ssse3)    ? Kernel::Ssse3
                                                              : Kernel::Portable;
    return best;
}

const char *kernelName(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Portable:
        return "portable";
    case Kernel::Ssse3:
        return "SSSE3";
    case Kernel::Avx2:
        return "AVX2";
    case Kernel::Gfni:
        return "GFNI";
    case Kernel::Avx512Gfni:
        return "AVX-512 GFNI";
    }
    return "?";
}

RegionMultiplier::RegionMultiplier(quint16 factor)
    : m_factor(factor)
{
    for (int k = 0; k < 4; ++k) {
        for (int v = 0; v < 16; ++v) {
            const quint16 product = gf16::multiply(factor, quint16(v << (4 * k)));
            m_nibbles[2 * k][v] = uchar(product);
            m_nibbles[2 * k + 1][v] = uchar(product >> 8);
        }
    }
    // Column j of the map is the product of 2^j; matrix (out, in) takes the output's byte `out`
    // from the input's byte `in`.
    quint16 columns[16];
    for (int j = 0; j < 16; ++j)
        columns[j] = gf16::multiply(factor, quint16(1u << j));
    for (int out = 0; out < 2; ++out) {
        for (int in = 0; in < 2; ++in) {
            quint64 matrix = 0;
            for (int i = 0; i < 8; ++i) {
                quint64 row = 0;
                for (int j = 0; j < 8; ++j)
                    row |= quint64((columns[8 * in + j] >> (8 * out + i)) & 1u) << j;
                matrix |= row << (8 * (7 - i));
            }
            m_matrices[2 * out + in] = matrix;
        }
    }
}

void RegionMultiplier::multiplyAdd(Kernel kernel, const uchar *src, uchar *dst,
                                   std::size_t bytes) const
{
    switch (kernel) {
#ifdef TAVRIN_X86_KERNELS
    case Kernel::Gfni:
    case Kernel::Avx512Gfni:
        gfni(m_factor, m_nibbles, m_matrices, src, dst, bytes);
        return;
    case Kernel::Avx2:
        avx2(m_factor, m_nibbles, src, dst, bytes);
        return;
    case Kernel::Ssse3:
        ssse3(m_factor, m_nibbles, src, dst, bytes);
        return;
#endif
    default:
        portable(m_factor, m_nibbles, src, dst, bytes);
    }
}

void RegionMultiplier::multiplyAdd(const uchar *src, uchar *dst, std::size_t bytes) const
{
    multiplyAdd(bestKernel(), src, dst, bytes);
}

void multiplyAdd(Kernel kernel, quint16 factor, const uchar *src, uchar *dst, std::size_t bytes)
{
    RegionMultiplier(factor).multiplyAdd(kernel, src, dst, bytes);
}

void multiplyAddMany(Kernel kernel, const RegionMultiplier *multipliers, std::size_t stride,
                     const uchar *const *src, std::size_t inputs, uchar *const *dst,
                     std::size_t outputs, std::size_t bytes)
{
    std::size_t done = 0;
#ifdef TAVRIN_X86_KERNELS
    if (kernel == Kernel::Avx512Gfni) {
        const std::size_t blocks = bytes / 128;
        for (std::size_t r = 0; r < outputs; r += 8) {
            const RegionMultiplier *first = multipliers + r;
            uchar *const *out = dst + r;
            switch (std::min<std::size_t>(8, outputs - r)) {
            case 8:
                avx512GfniMany<8>(first, stride, src, inputs, out, blocks);
                break;
            case 7:
                avx512GfniMany<7>(first, stride, src, inputs, out, blocks);
                break;
            case 6:
                avx512GfniMany<6>(first, stride, src, inputs, out, blocks);
                break;
            case 5:
                avx512GfniMany<5>(first, stride, src, inputs, out, blocks);
                break;
            case 4:
                avx512GfniMany<4>(first, stride, src, inputs, out, blocks);
                break;
            case 3:
                avx512GfniMany<3>(first, stride, src, inputs, out, blocks);
                break;
            case 2:
                avx512GfniMany<2>(first, stride, src, inputs, out, blocks);
                break;
            default:
                avx512GfniMany<1>(first, stride, src, inputs, out, blocks);
            }
        }
        done = blocks * 128;
    }
    if (kernel == Kernel::Gfni) {
        const std::size_t blocks = bytes / 64;
        for (std::size_t r = 0; r < outputs; r += 4) {
            const RegionMultiplier *first = multipliers + r;
            uchar *const *out = dst + r;
            switch (std::min<std::size_t>(4, outputs - r)) {
            case 4:
                gfniMany<4>(first, stride, src, inputs, out, blocks);
                break;
            case 3:
                gfniMany<3>(first, stride, src, inputs, out, blocks);
                break;
            case 2:
                gfniMany<2>(first, stride, src, inputs, out, blocks);
                break;
            default:
                gfniMany<1>(first, stride, src, inputs, out, blocks);
            }
        }
        done = blocks * 64;
    }
#endif
    if (done == bytes)
        return;
    for (std::size_t r = 0; r < outputs; ++r) {
        for (std::size_t s = 0; s < inputs; ++s)
            multipliers[s * stride + r].multiplyAdd(kernel, src[s] + done, dst[r] + done,
                                                    bytes - done);
    }
}

void multiplyAdd(quint16 factor, const uchar *src, uchar *dst, std::size_t bytes)
{
    multiplyAdd(bestKernel(), factor, src, dst, bytes);
}

} // namespace tavrin::recovery
