// Byte-order and rotation helpers of the whole library: loads and stores of
// 16-, 32- and 64-bit words in either byte order from unaligned bytes, words
// made of single bytes (usable in constant expressions), and rotations that
// are defined for every count, 0 included.
//
// Everything is inline: the cipher and hash cores call these in their inner
// loops, where each load or store must become one move (and a byte swap).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#if !defined(__BYTE_ORDER__) || (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__ && __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__)
#error "unknown byte order"
#endif

namespace byteorder {

// ---------------------------------------------------------------- rotations
//
// The count is taken modulo the width; a count of 0 returns x unchanged (no
// shift by the full width). With a constant count each becomes one rotate
// instruction.

constexpr uint8_t rotl8(uint8_t x, unsigned n)
{
    return (n & 7) == 0 ? x : static_cast<uint8_t>((x << (n & 7)) | (x >> (8 - (n & 7))));
}

constexpr uint16_t rotl16(uint16_t x, unsigned n)
{
    return (n & 15) == 0 ? x : static_cast<uint16_t>((x << (n & 15)) | (x >> (16 - (n & 15))));
}

constexpr uint16_t rotr16(uint16_t x, unsigned n)
{
    return (n & 15) == 0 ? x : static_cast<uint16_t>((x >> (n & 15)) | (x << (16 - (n & 15))));
}

constexpr uint32_t rotl32(uint32_t x, unsigned n)
{
    return (n & 31) == 0 ? x : ((x << (n & 31)) | (x >> (32 - (n & 31))));
}

constexpr uint32_t rotr32(uint32_t x, unsigned n)
{
    return (n & 31) == 0 ? x : ((x >> (n & 31)) | (x << (32 - (n & 31))));
}

constexpr uint64_t rotl64(uint64_t x, unsigned n)
{
    return (n & 63) == 0 ? x : ((x << (n & 63)) | (x >> (64 - (n & 63))));
}

constexpr uint64_t rotr64(uint64_t x, unsigned n)
{
    return (n & 63) == 0 ? x : ((x >> (n & 63)) | (x << (64 - (n & 63))));
}

// ---------------------------------------------------------------- words of bytes

// b0 is the low byte.
constexpr uint32_t pack32le(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return static_cast<uint32_t>(b0) | (static_cast<uint32_t>(b1) << 8) | (static_cast<uint32_t>(b2) << 16) |
           (static_cast<uint32_t>(b3) << 24);
}

constexpr uint16_t swap16(uint16_t v)
{
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

inline uint32_t swap32(uint32_t v)
{
    return __builtin_bswap32(v);
}

inline uint64_t swap64(uint64_t v)
{
    return __builtin_bswap64(v);
}

// ---------------------------------------------------------------- loads and stores

namespace detail {

template <typename T>
inline T loadNative(const void* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
inline void storeNative(void* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
inline uint16_t fromLe(uint16_t v) { return v; }
inline uint32_t fromLe(uint32_t v) { return v; }
inline uint64_t fromLe(uint64_t v) { return v; }
inline uint16_t fromBe(uint16_t v) { return swap16(v); }
inline uint32_t fromBe(uint32_t v) { return swap32(v); }
inline uint64_t fromBe(uint64_t v) { return swap64(v); }
#else
inline uint16_t fromLe(uint16_t v) { return swap16(v); }
inline uint32_t fromLe(uint32_t v) { return swap32(v); }
inline uint64_t fromLe(uint64_t v) { return swap64(v); }
inline uint16_t fromBe(uint16_t v) { return v; }
inline uint32_t fromBe(uint32_t v) { return v; }
inline uint64_t fromBe(uint64_t v) { return v; }
#endif

} // namespace detail

inline uint16_t load16le(const void* p) { return detail::fromLe(detail::loadNative<uint16_t>(p)); }
inline uint32_t load32le(const void* p) { return detail::fromLe(detail::loadNative<uint32_t>(p)); }
inline uint64_t load64le(const void* p) { return detail::fromLe(detail::loadNative<uint64_t>(p)); }
inline uint16_t load16be(const void* p) { return detail::fromBe(detail::loadNative<uint16_t>(p)); }
inline uint32_t load32be(const void* p) { return detail::fromBe(detail::loadNative<uint32_t>(p)); }
inline uint64_t load64be(const void* p) { return detail::fromBe(detail::loadNative<uint64_t>(p)); }

// The byte swap is its own inverse: a store converts as a load does.
inline void store16le(void* p, uint16_t v) { detail::storeNative(p, detail::fromLe(v)); }
inline void store32le(void* p, uint32_t v) { detail::storeNative(p, detail::fromLe(v)); }
inline void store64le(void* p, uint64_t v) { detail::storeNative(p, detail::fromLe(v)); }
inline void store16be(void* p, uint16_t v) { detail::storeNative(p, detail::fromBe(v)); }
inline void store32be(void* p, uint32_t v) { detail::storeNative(p, detail::fromBe(v)); }
inline void store64be(void* p, uint64_t v) { detail::storeNative(p, detail::fromBe(v)); }

// count little-endian 32-bit words from p: one copy on a little-endian
// machine (the message words of MD5 and RIPEMD-160).
inline void load32leWords(uint32_t* out, const void* p, size_t count)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(out, p, count * 4);
#else
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < count; ++i)
        out[i] = load32le(b + 4 * i);
#endif
}

} // namespace byteorder
