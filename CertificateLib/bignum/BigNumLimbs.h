// Internal pieces shared by the big-number rooms (BigNum.cpp, BigNumMul.cpp,
// BigNumDiv.cpp, BigNumExp.cpp, BigNumGcd.cpp, BigNumPrime.cpp).
#pragma once
#include <cstdint>

#include "CertificateLib/bignum/BigNum.h"

namespace bnlimbs {

inline uint64_t limbAt(const BigNum& a, int64_t i)
{
    return (a.limbs && i >= 0 && i < a.count) ? a.limbs[i] : 0;
}

inline int32_t sigLimbs(const BigNum& a) { return bn_topLimbIndex(a) + 1; }

inline uint32_t wordCount(const BigNum& a) { return (bn_bitLength(a) + 31) / 32; }

inline uint32_t bitsOf(uint64_t v)
{
    uint32_t n = 0;
    for (uint32_t step = 32; step; step >>= 1) {
        if (v >> step) {
            v >>= step;
            n += step;
        }
    }
    return n + static_cast<uint32_t>(v);
}

// True when a number has more 32-bit words than the arithmetic core takes.
inline bool tooLong(const BigNum& a) { return wordCount(a) > kBnMaxWords; }

} // namespace bnlimbs
