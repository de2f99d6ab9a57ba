// The library's byte-order and rotation helpers: every width in both byte
// orders from an unaligned address, the words made of bytes in constant
// expressions, and rotations at the counts the cores use, 0 and the full
// width included.
#include <gtest/gtest.h>

#include <cstring>

#include "CertificateLib/ByteOrder.h"

namespace {

using namespace byteorder;

// Checked at compile time: the AES and Whirlpool tables are built from these.
static_assert(pack32le(0x01, 0x02, 0x03, 0x04) == 0x04030201u, "first byte is the low byte");
static_assert(rotl32(0x80000001u, 1) == 0x00000003u, "rotation carries the top bit round");
// A shift by the full width is not allowed in a constant expression, so a helper that shifted by
// 32 here would fail to compile.
static_assert(rotl32(0x12345678u, 0) == 0x12345678u && rotr32(0x12345678u, 32) == 0x12345678u,
              "counts 0 and 32 leave the word alone");
static_assert(rotr64(0x0000000000000001ull, 8) == 0x0100000000000000ull, "64-bit right rotation");
static_assert(rotl8(0x81, 1) == 0x03 && rotl8(0x5a, 0) == 0x5a, "8-bit rotation");
// The top nibble 8 wraps to the bottom while the low 1 moves up to 0x0010, giving 0x0018; the
// right rotation undoes it.
static_assert(rotl16(0x8001, 4) == 0x0018 && rotr16(0x0018, 4) == 0x8001, "16-bit rotations");

// Eight bytes at an odd offset, so that no load or store is aligned.
struct Unaligned {
    // An eight-byte access covers raw[3] to raw[10], which leaves three guard bytes before it and
    // six after it.
    uint8_t raw[17] = {};
    uint8_t* at() { return raw + 3; }
};

// All eight values differ, so a swapped or repeated byte changes the loaded word.
const uint8_t kBytes[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

TEST(ByteOrder, LoadsReadEitherOrderFromAnyAddress)
{
    Unaligned u;
    std::memcpy(u.at(), kBytes, 8);
    EXPECT_EQ(load16be(u.at()), 0x0123u);
    EXPECT_EQ(load16le(u.at()), 0x2301u);
    EXPECT_EQ(load32be(u.at()), 0x01234567u);
    EXPECT_EQ(load32le(u.at()), 0x67452301u);
    EXPECT_EQ(load64be(u.at()), 0x0123456789abcdefull);
    EXPECT_EQ(load64le(u.at()), 0xefcdab8967452301ull);
}

TEST(ByteOrder, StoresWriteOnlyTheirWidthInEitherOrder)
{
    struct Case {
        // Lambdas without captures convert to this pointer type, which lets stores of different
        // word types share one table.
        void (*store)(Unaligned&);
        int width;
    };
    // Each constant is picked so that the stored bytes are a prefix of kBytes: 0x0123 big-endian
    // and 0x2301 little-endian both write 01 23.
    const Case cases[] = {
        {[](Unaligned& u) { store16be(u.at(), 0x0123); }, 2},
        {[](Unaligned& u) { store16le(u.at(), 0x2301); }, 2},
        {[](Unaligned& u) { store32be(u.at(), 0x01234567u); }, 4},
        {[](Unaligned& u) { store32le(u.at(), 0x67452301u); }, 4},
        {[](Unaligned& u) { store64be(u.at(), 0x0123456789abcdefull); }, 8},
        {[](Unaligned& u) { store64le(u.at(), 0xefcdab8967452301ull); }, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Unaligned u;
        // The fill value 0xee does not occur in kBytes, so an untouched byte can be told from a
        // written one.
        std::memset(u.raw, 0xee, sizeof u.raw);
        c.store(u);
        EXPECT_EQ(std::memcmp(u.at(), kBytes, static_cast<size_t>(c.width)), 0);
        for (size_t i = 0; i < sizeof u.raw; ++i) {
            if (u.raw + i < u.at() || u.raw + i >= u.at() + c.width) {
                EXPECT_EQ(u.raw[i], 0xee) << "byte " << i;
            }
        }
    }
}

TEST(ByteOrder, RotationsAtEveryCount)
{
    const uint32_t x = 0x9e3779b9u;
    const uint64_t y = 0x0123456789abcdefull;
    for (unsigned n = 0; n <= 32; ++n) {
        // Counts 0 and 32 are handled apart because one of the two shifts would then be by 32,
        // which is undefined for a 32-bit word.
        const uint32_t want = n % 32 == 0 ? x : (x << n) | (x >> (32 - n));
        EXPECT_EQ(rotl32(x, n), want) << n;
        EXPECT_EQ(rotr32(want, n), x) << n;
    }
    for (unsigned n = 0; n <= 64; ++n) {
        const uint64_t want = n % 64 == 0 ? y : (y << n) | (y >> (64 - n));
        EXPECT_EQ(rotl64(y, n), want) << n;
        EXPECT_EQ(rotr64(want, n), y) << n;
    }
    for (unsigned n = 0; n <= 16; ++n) {
        const uint16_t v = 0xa5c3;
        // The operand is promoted to int, so bits shifted past bit 15 survive until the cast drops
        // them: for n = 4, 0xa5c3a becomes 0x5c3a.
        const uint16_t want = n % 16 == 0 ? v : static_cast<uint16_t>((v << n) | (v >> (16 - n)));
        EXPECT_EQ(rotl16(v, n), want) << n;
        EXPECT_EQ(rotr16(want, n), v) << n;
    }
}

TEST(ByteOrder, WordRunsReadLittleEndianWords)
{
    Unaligned u;
    std::memcpy(u.at(), kBytes, 8);
    uint32_t w[2] = {};
    // The last argument counts words, not bytes: 2 reads all eight bytes.
    load32leWords(w, u.at(), 2);
    EXPECT_EQ(w[0], 0x67452301u);
    EXPECT_EQ(w[1], 0xefcdab89u);
}

TEST(ByteOrder, SwapsReverseTheBytes)
{
    EXPECT_EQ(swap16(0x0123), 0x2301u);
    EXPECT_EQ(swap32(0x01234567u), 0x67452301u);
    EXPECT_EQ(swap64(0x0123456789abcdefull), 0xefcdab8967452301ull);
}

} // namespace
