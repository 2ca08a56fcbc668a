#pragma once

#include <QtGlobal>

#include <cstddef>

namespace tavrin::recovery {

// dst += factor × src over GF(2^16), word by word: the one operation all the recovery work is
// made of. Regions are little-endian 16-bit words, `bytes` even; src and dst do not overlap.
//
// The portable kernel looks each word's two bytes up in two 256-entry tables of products. The
// SIMD kernels split each word into four nibbles and look them up sixteen (SSSE3) or thirty-two
// (AVX2) at a time with a byte shuffle, in eight 16-entry tables: the low and high byte of the
// product of each nibble position. Where the processor has the Galois-field instructions (GFNI),
// multiplying by the factor is a linear map of the word's 16 bits: four 8×8 bit matrices, each
// applied to thirty-two bytes (sixty-four with AVX-512) at once by one affine transformation.
enum class Kernel { Portable, Ssse3, Avx2, Gfni, Avx512Gfni };

// The fastest kernel the processor runs, chosen once.
Kernel bestKernel();
bool kernelRuns(Kernel kernel);
const char *kernelName(Kernel kernel);

// The products one factor needs, made once and used for as many regions as it multiplies: the
// recovery data multiplies each factor into many slices' worth of bytes, a share at a time.
class RegionMultiplier
{
public:
    explicit RegionMultiplier(quint16 factor = 0);
    quint16 factor() const { return m_factor; }
    void multiplyAdd(const uchar *src, uchar *dst, std::size_t bytes) const;
    void multiplyAdd(Kernel kernel, const uchar *src, uchar *dst, std::size_t bytes) const;
    const quint64 (&matrices() const)[4] { return m_matrices; }

private:
    quint16 m_factor;
    // The low and high bytes of factor × (v << 4k), for v in 0…15: nibbles[2k] and
    // nibbles[2k + 1].
    alignas(16) uchar m_nibbles[8][16];
    // The bit matrices of the product's low byte from the word's low and high bytes, and of its
    // high byte from them, in the affine instruction's layout (row for bit i in byte 7 - i).
    quint64 m_matrices[4];
};

// dst[r] += Σ factor(s, r) × src[s] for every input s and every output r, over `bytes` of each
// region; factor(s, r) is multipliers[s * stride + r]. The recovery data is made of this: many
// inputs into a few outputs at once. The GFNI kernel reads each input once for up to four
// outputs and keeps the sums in registers until every input is in; the others multiply one
// input into one output at a time.
void multiplyAddMany(Kernel kernel, const RegionMultiplier *multipliers, std::size_t stride,
                     const uchar *const *src, std::size_t inputs, uchar *const *dst,
                     std::size_t outputs, std::size_t bytes);

void multiplyAdd(quint16 factor, const uchar *src, uchar *dst, std::size_t bytes);
void multiplyAdd(Kernel kernel, quint16 factor, const uchar *src, uchar *dst, std::size_t bytes);

} // namespace tavrin::recovery
