#pragma once

#include <QtGlobal>

namespace tavrin::recovery {

// The field GF(2^16) of Parchive 2.0: polynomials over GF(2) modulo x^16 + x^12 + x^3 + x + 1
// (0x1100B), with 2 (the polynomial x) generating every non-zero element.
namespace gf16 {

constexpr quint32 polynomial = 0x1100B;
constexpr int order = 65535; // non-zero elements

// 2^n, and n with 2^n = value (value non-zero).
quint16 exp(quint32 n);
quint32 log(quint16 value);

quint16 multiply(quint16 a, quint16 b);
// a / b, b non-zero.
quint16 divide(quint16 a, quint16 b);
quint16 power(quint16 base, quint32 exponent);

// The recovery data of exponent e is the sum over input slices i of c_i^e times slice i, where
// c_i = 2^n_i and n_i is the i-th number (from 0) in 1, 2, 4, 7, 8, 11, … that 3, 5, 17 and 257
// do not divide: the factors of 65535, so that every c_i has the full order. There are exactly
// 32,768 such numbers, and so at most that many input slices.
constexpr int maxInputSlices = 32768;
quint32 inputLog(int slice);
// c_i^e, the factor of input slice i in the recovery slice of exponent e.
quint16 coefficient(int slice, quint32 exponent);

} // namespace gf16

} // namespace tavrin::recovery
