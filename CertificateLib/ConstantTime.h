// Masks for code whose steps must not depend on secret values (the checks of
// a decrypted block): all ones or all zeros, made without a branch, so that
// checks combine by AND and OR and only the final result decides.
#pragma once
#include <cstdint>

// All ones when a == b, else 0.
inline uint32_t ct_maskEqual(uint32_t a, uint32_t b)
{
    const uint32_t x = a ^ b;
    return ((x | (0u - x)) >> 31) - 1u;
}

// All ones when a >= b, else 0 (both below 2^31).
inline uint32_t ct_maskAtLeast(uint32_t a, uint32_t b) { return ((a - b) >> 31) - 1u; }
