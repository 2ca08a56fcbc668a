#include "galois16.h"

#include <array>
#include <memory>

namespace tavrin::recovery::gf16 {

namespace {

struct Tables
{
    // Twice the order long, so a sum of two logarithms needs no reduction.
    std::array<quint16, 2 * order> exp{};
    std::array<quint32, order + 1> log{};
    std::array<quint16, maxInputSlices> inputLog{};

    Tables()
    {
        quint32 value = 1;
        for (int n = 0; n < order; ++n) {
            exp[n] = quint16(value);
            exp[n + order] = quint16(value);
            log[value] = quint32(n);
            value <<= 1;
            if (value & 0x10000)
                value ^= polynomial;
        }
        int slice = 0;
        for (int n = 1; n < order && slice < maxInputSlices; ++n) {
            if (n % 3 != 0 && n % 5 != 0 && n % 17 != 0 && n % 257 != 0)
                inputLog[slice++] = quint16(n);
        }
    }
};

const Tables &tables()
{
    static const auto built = std::make_unique<Tables>();
    return *built;
}

} // namespace

quint16 exp(quint32 n)
{
    return tables().exp[n % order];
}

quint32 log(quint16 value)
{
    return tables().log[value];
}

quint16 multiply(quint16 a, quint16 b)
{
    if (a == 0 || b == 0)
        return 0;
    const Tables &t = tables();
    return t.exp[t.log[a] + t.log[b]];
}

quint16 divide(quint16 a, quint16 b)
{
    if (a == 0 || b == 0)
        return 0;
    const Tables &t = tables();
    return t.exp[t.log[a] + order - t.log[b]];
}

quint16 power(quint16 base, quint32 exponent)
{
    if (exponent == 0)
        return 1;
    if (base == 0)
        return 0;
    return exp(quint32((quint64(log(base)) * exponent) % order));
}

quint32 inputLog(int slice)
{
    return tables().inputLog[slice];
}

quint16 coefficient(int slice, quint32 exponent)
{
    return exp(quint32((quint64(inputLog(slice)) * exponent) % order));
}

} // namespace tavrin::recovery::gf16
