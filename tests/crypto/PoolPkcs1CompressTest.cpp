/*
 * Googletest cases drive a shared random byte pool, PKCS#1 block padding and unpadding, and a
 * compression registry backed by zlib. The PKCS#1 tests build blocks by hand or through the
 * encoder and pass them to decoders of different strictness: one told which type to expect, one
 * for type 2 with a minimum message length, and one that accepts several types. Type-2 blocks also
 * go through the OpenPGP session-key reader, which must give the same verdict. Results are numeric
 * codes with 0 for success, and the compression calls take a capacity in and give a size out
 * through one length argument. The pool is global state, so its test sets it afresh before each
 * group of draws.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <vector>

#include "CertificateLib/CompressAlgs/CompressAlg.h"
#include "CertificateLib/RandomPool.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "CertificateLib/pubkey/Pkcs1.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(RandomPool, DrawsAndShortfalls)
{
    uint8_t bytes[16];
    // Values 1 to 16 make each byte name its position, so out[0] == 11 after a draw of 10 proves
    // that the second draw continued where the first stopped.
    for (int i = 0; i < 16; ++i)
        bytes[i] = static_cast<uint8_t>(i + 1);
    rnd_setPool(bytes, 16);
    uint8_t out[17] = {};
    EXPECT_EQ(rnd_getBytes(out, 10), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[9], 10);
    EXPECT_EQ(rnd_getBytes(out, 6), 0);
    EXPECT_EQ(out[0], 11);
    EXPECT_EQ(rnd_getBytes(out, 1), 35);
    EXPECT_EQ(rnd_pool().missing, 1u);
    EXPECT_EQ(rnd_getBytes(out, 0), 0); // an empty draw always succeeds

    rnd_setPool(bytes, 16);
    EXPECT_EQ(rnd_pool().missing, 1u); // kept until the next failure
    EXPECT_EQ(rnd_getBytes(out, 17), 35);
    // The count recorded is the whole request, not the gap: 17 bytes asked of a pool of 16 gives
    // 17, not 1.
    EXPECT_EQ(rnd_pool().missing, 17u);
    // The cursor equals the caller's own pointer, so the pool reads that array in place and the
    // array must outlive the draws.
    EXPECT_EQ(rnd_pool().cursor, bytes); // a failed draw does not move
    EXPECT_EQ(rnd_getBytes(out, 16), 0);
    EXPECT_EQ(std::memcmp(out, bytes, 16), 0);

    rnd_setPool(bytes, 16);
    // Taking returns a pointer into the pool instead of copying. After 4 bytes 12 remain, so 13
    // gives null and leaves the cursor alone, and the following 12 still start at bytes + 4.
    EXPECT_EQ(rnd_takeBytes(4), bytes);
    EXPECT_EQ(rnd_takeBytes(13), nullptr);
    EXPECT_EQ(rnd_takeBytes(12), bytes + 4);

    // An empty pool: every non-empty draw fails with the count recorded.
    rnd_setPool(nullptr, 0);
    EXPECT_EQ(rnd_getBytes(out, 8), 35);
    EXPECT_EQ(rnd_pool().missing, 8u);
    EXPECT_EQ(rnd_getBytes(out, 0), 0);
}

TEST(Pkcs1, EncodeBoundsAndLayout)
{
    Bytes block(128);
    // 117 is the most a 128-byte block can hold: 128 less the two leading bytes, 8 padding bytes
    // and the zero separator.
    Bytes data(117, 0x41);
    ASSERT_EQ(pkcs1_encode(true, block.data(), 128, data.data(), 117), 0);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 2);
    for (int i = 2; i < 10; ++i)
        EXPECT_NE(block[i], 0) << i;
    EXPECT_EQ(block[10], 0);
    EXPECT_EQ(std::memcmp(block.data() + 11, data.data(), 117), 0);
    Bytes more(118, 0x41);
    // One more data byte would leave 7 padding bytes, so the encoder refuses with 56.
    EXPECT_EQ(pkcs1_encode(true, block.data(), 128, more.data(), 118), 56);

    ASSERT_EQ(pkcs1_encode(false, block.data(), 128, data.data(), 10), 0);
    EXPECT_EQ(block[1], 1);
    // With 10 data bytes the FF padding fills the spare room, indexes 2 to 116, which puts the
    // separator at 117 and the data at 118.
    for (int i = 2; i < 128 - 11; ++i)
        EXPECT_EQ(block[i], 0xFF);
    EXPECT_EQ(block[128 - 11], 0);
    const uint8_t* d = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(pkcs1_decode(false, block.data(), 128, &d, &n), 0);
    EXPECT_EQ(n, 10u);
    // The decoder hands back a pointer into the block, so the result is valid only as long as the
    // block is.
    EXPECT_EQ(d, block.data() + 118);
}

TEST(Pkcs1, RandomPaddingHasNoZeros)
{
    // Large enough that a generator that left zeros would show them.
    Bytes pad(4097);
    // Uniform random bytes would hold about 16 zeros in 4096, so a missing zero filter is very
    // likely to show. The buffer has one byte more than the count, for the separator position
    // checked below.
    ASSERT_TRUE(pkcs1_fillPadding(pad.data(), 4096, true));
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_NE(pad[i], 0) << i;
    EXPECT_EQ(pad[4096], 0);
    // Two fillings differ: the bytes are random, not a fixed pattern.
    Bytes again(4097);
    ASSERT_TRUE(pkcs1_fillPadding(again.data(), 4096, true));
    EXPECT_NE(pad, again);
}

TEST(Pkcs1, DecodeTable)
{
    // The type2 flag picks the one block type accepted, so the same type-1 block appears twice
    // with opposite results. Type 1 has no minimum of 8 here, a single FF is enough, but a padding
    // byte other than FF is refused.
    struct Case {
        Bytes block;
        bool type2;
        CryptoResult rc;
        Bytes data;
    } cases[] = {
        // A type-2 block needs 8 padding bytes: an empty or short padding
        // string is refused.
        {{0x00, 0x02, 0x00, 0x41}, true, 39, {}},
        {{0x00, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0x41}, true, 0, {0x41}},
        {{0x00, 0x02, 0x41, 0x00}, true, 39, {}},
        {{0x00, 0x01, 0xFF, 0x00, 0x41}, true, 39, {}},
        {{0x00, 0x01, 0xFF, 0x00, 0x41}, false, 0, {0x41}},
        {{0x00, 0x02, 0x05, 0x06, 0x00, 0x41, 0x42}, true, 39, {}},
        {{0x00, 0x02, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0x00, 0x41, 0x42}, true, 0, {0x41, 0x42}},
        {{0x00, 0x01, 0xFF, 0xFE, 0x00, 0x41}, false, 39, {}},
        {{0x01, 0x02, 0x00, 0x41}, true, 39, {}},
        {{0x00, 0x02}, true, 39, {}},
        {{0x00, 0x03, 0x00, 0x41}, true, 39, {}},
        {{0x00, 0x02, 0x01, 0x02, 0x03}, true, 39, {}}, // no separator
    };
    int i = 0;
    for (const Case& c : cases) {
        const uint8_t* d = nullptr;
        uint32_t n = 0;
        EXPECT_EQ(pkcs1_decode(c.type2, c.block.data(), static_cast<uint32_t>(c.block.size()), &d, &n), c.rc)
            << i;
        if (c.rc == 0) {
            EXPECT_EQ(Bytes(d, d + n), c.data) << i;
        }
        ++i;
    }
}

// A decryption takes a type-2 block with at least 8 non-zero padding bytes
// and at least the message length asked for; every other block is 39, the
// same code through the same scan.
TEST(Pkcs1, Type2DecryptionTable)
{
    // The sum is A1 + A2 + A3 = 161 + 162 + 163 = 486, or 0x01E6, stored high byte first.
    const Bytes data = {9, 0xA1, 0xA2, 0xA3, 0x01, 0xE6}; // AES-256 id, a 3-byte key, its byte sum
    // 00 02, pad non-zero bytes, 00, data: a block of 12 + data bytes at most.
    auto block = [&](int type, size_t pad, uint8_t padByte) {
        // With 8 padding bytes the separator is at index 10 and the data starts at 11, 17 bytes in
        // total. The rows below rely on this: cutting to 11 leaves no data, and cutting to 13
        // leaves two bytes where three are asked for.
        Bytes b = {0x00, static_cast<uint8_t>(type)};
        b.insert(b.end(), pad, padByte);
        b.push_back(0x00);
        b.insert(b.end(), data.begin(), data.end());
        return b;
    };
    struct Case {
        const char* what;
        Bytes block;
        CryptoResult rc;
    } cases[] = {
        {"type 2, 8 padding bytes", block(2, 8, 0x5A), 0},
        {"type 2, 40 padding bytes", block(2, 40, 0x01), 0},
        {"type 2, 7 padding bytes", block(2, 7, 0x5A), 39},
        {"type 2, no padding", block(2, 0, 0x5A), 39},
        {"type 0", block(0, 8, 0xFF), 39},
        {"type 1, FF padding", block(1, 8, 0xFF), 39},
        {"type 3", block(3, 8, 0x5A), 39},
        {"first byte not 00", [&] { Bytes b = block(2, 8, 0x5A); b[0] = 1; return b; }(), 39},
        {"zero inside the first 8 padding bytes", [&] { Bytes b = block(2, 12, 0x5A); b[6] = 0; return b; }(), 39},
        {"no separator", Bytes{0x00, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, 39},
        {"separator last", [&] { Bytes b = block(2, 8, 0x5A); b.resize(11); return b; }(), 39},
        {"message shorter than asked", [&] { Bytes b = block(2, 8, 0x5A); b.resize(13); return b; }(), 39},
        {"too short for any block", Bytes{0x00, 0x02, 0x00}, 39},
    };
    for (const Case& c : cases) {
        // A starting value that no row expects shows that a failure writes 0 to the offset instead
        // of leaving it untouched.
        uint32_t offset = 77;
        const CryptoResult rc = pkcs1_decodeType2(c.block.data(), static_cast<uint32_t>(c.block.size()), 3, &offset);
        EXPECT_EQ(rc, c.rc) << c.what;
        if (rc == 0) {
            EXPECT_EQ(Bytes(c.block.begin() + offset, c.block.end()), data) << c.what;
        } else {
            EXPECT_EQ(offset, 0u) << c.what;
        }
        // The session-key block reader takes the same blocks only.
        const uint8_t* key = nullptr;
        int32_t keyLen = 0;
        uint8_t alg = 0;
        const CryptoResult sk = pgp_decodeSessionKey(&key, &keyLen, &alg, c.block.data(),
                                                     static_cast<int32_t>(c.block.size()));
        EXPECT_EQ(sk, c.rc) << c.what;
        if (sk == 0) {
            // Of the 6 data bytes the reader strips the id in front and the two sum bytes behind,
            // which leaves the 3-byte key.
            EXPECT_EQ(alg, 9);
            EXPECT_EQ(Bytes(key, key + keyLen), Bytes({0xA1, 0xA2, 0xA3}));
        }
    }
}

TEST(Pkcs1, DecodeAnyTable)
{
    // This decoder is looser than the type-2 one: a single padding byte will do. In these rows a
    // run of FF ends at 00 and a run of 00 ends at FF, so 00 00 00 41 after type 1 has no
    // separator and fails. A separator with no data after it fails too.
    struct Case {
        Bytes block;
        CryptoResult rc;
        Bytes data;
    } cases[] = {
        {{0x00, 0x01, 0x00, 0x00, 0xFF, 0x41}, 0, {0x41}},
        {{0x00, 0x00, 0xFF, 0x00, 0x41}, 0, {0x41}},
        {{0x00, 0x01, 0xFF, 0xFF, 0x00, 0x41, 0x42}, 0, {0x41, 0x42}},
        {{0x00, 0x02, 0x07, 0x00, 0x41}, 0, {0x41}},
        {{0x00, 0x03, 0x00, 0x41}, 39, {}},
        {{0x00, 0x02, 0x07, 0x41, 0x00}, 39, {}},
        {{0x00, 0x01, 0x00, 0x00, 0x00, 0x41}, 39, {}},
        {{0x05, 0x02, 0x07, 0x00, 0x41}, 39, {}},
        {{0x00, 0x02}, 39, {}},
    };
    int i = 0;
    for (const Case& c : cases) {
        const uint32_t len = static_cast<uint32_t>(c.block.size());
        // Without a length pointer the call just checks the block and returns the verdict.
        EXPECT_EQ(pkcs1_decodeAny(nullptr, nullptr, c.block.data(), len), c.rc) << i;
        if (c.rc == 0) {
            uint32_t n = 0;
            // A null output with a length pointer is a size query: it returns 1 and stores the
            // size needed, which the next call passes back as its capacity.
            ASSERT_EQ(pkcs1_decodeAny(nullptr, &n, c.block.data(), len), 1) << i;
            ASSERT_EQ(n, c.data.size());
            Bytes out(n);
            ASSERT_EQ(pkcs1_decodeAny(out.data(), &n, c.block.data(), len), 0);
            EXPECT_EQ(out, c.data) << i;
        }
        ++i;
    }
}

TEST(Compression, RegistryAndNames)
{
    cCompressAlg* alg = nullptr;
    // Ids 1 and 3 have names further down but no implementation, so they are refused like the
    // unknown 0 and 4. The refusal must leave the length and the output bytes as they were.
    for (uint32_t bad : {0u, 1u, 3u, 4u}) {
        EXPECT_EQ(cmp_create(&alg, bad), 0x10004u);
        EXPECT_EQ(alg, nullptr);
        uint8_t out[4] = {9, 9, 9, 9};
        uint32_t n = 4;
        EXPECT_EQ(cmp_decompressById(bad, out, &n, out, 4), 0x10004u);
        EXPECT_EQ(n, 4u);
        EXPECT_EQ(out[0], 9);
        EXPECT_EQ(cmp_getBound(bad, 100), 0u);
    }
    EXPECT_STREQ(cmp_getName(1), "ZIP");
    EXPECT_STREQ(cmp_getName(2), "ZLIB");
    EXPECT_STREQ(cmp_getName(3), "BZip2");
    EXPECT_EQ(cmp_getName(4), nullptr);
    uint32_t count = 0;
    const uint32_t* list = nullptr;
    EXPECT_EQ(cmp_getSupported(&count, &list), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list[0], 2u);
    EXPECT_EQ(cmp_zlibBound(0), 12u);
    // Both results fit n + n/1000 + 12: 1000 + 1 + 12 = 1013, and 12 for empty input.
    EXPECT_EQ(cmp_zlibBound(1000), 1013u);
    EXPECT_EQ(cmp_getBound(2, 1000), 1013u);
    // The base class can be instantiated, and its own Compress and Decompress answer 0x10003.
    cCompressAlg base;
    uint32_t n = 0;
    EXPECT_EQ(base.Compress(nullptr, &n, nullptr, 0), 0x10003u);
    EXPECT_EQ(base.Decompress(nullptr, &n, nullptr, 0), 0x10003u);
}

TEST(Compression, RoundTripAndFailures)
{
    Bytes text;
    // The phrase is 10 characters long, so the index never reaches the terminator, and 500 repeats
    // compress very well.
    for (int i = 0; i < 5000; ++i)
        text.push_back(static_cast<uint8_t>("glyphseal "[i % 10]));
    cCompressAlgHandle alg;
    ASSERT_EQ(cmp_create(alg.out(), 2), 0u);
    uint32_t n = cmp_getBound(2, static_cast<uint32_t>(text.size()));
    Bytes z(n);
    ASSERT_EQ(cmp_compress(alg.get(), z.data(), &n, text.data(), static_cast<uint32_t>(text.size())), 0u);
    // n went in as the capacity and came back as the compressed size. Trimming matters because
    // z.size() is the input length in every later call.
    z.resize(n);
    EXPECT_EQ(z[0], 0x78); // a zlib stream header
    // The object is no longer needed, since the calls below select the algorithm by id. Destroying
    // null must be harmless.
    alg.reset();
    cmp_destroy(nullptr);

    Bytes out(text.size());
    uint32_t m = static_cast<uint32_t>(out.size());
    ASSERT_EQ(cmp_decompressById(2, out.data(), &m, z.data(), static_cast<uint32_t>(z.size())), 0u);
    EXPECT_EQ(m, text.size());
    EXPECT_EQ(out, text);
    // zlib's own decompressor agrees.
    uLongf zl = static_cast<uLongf>(text.size());
    Bytes check(text.size());
    ASSERT_EQ(uncompress(check.data(), &zl, z.data(), static_cast<uLong>(z.size())), Z_OK);
    EXPECT_EQ(check, text);

    // One byte short: 1, and the length stays at the capacity.
    m = static_cast<uint32_t>(text.size() - 1);
    EXPECT_EQ(cmp_decompressById(2, out.data(), &m, z.data(), static_cast<uint32_t>(z.size())), 1u);
    EXPECT_EQ(m, text.size() - 1);
    // Truncated stream: bad data, and fewer bytes than the room.
    m = static_cast<uint32_t>(out.size());
    EXPECT_EQ(cmp_decompressById(2, out.data(), &m, z.data(), static_cast<uint32_t>(z.size() / 2)), 0x10001u);
    EXPECT_LT(m, text.size());
    // Corrupted stream.
    Bytes bad = z;
    bad[bad.size() / 2] ^= 0x55;
    // The last byte belongs to the Adler-32 trailer of a zlib stream, so changing it fails the
    // check even if the compressed data before it were intact.
    bad[bad.size() - 1] ^= 0x55;
    m = static_cast<uint32_t>(out.size());
    EXPECT_EQ(cmp_decompressById(2, out.data(), &m, bad.data(), static_cast<uint32_t>(bad.size())), 0x10001u);
    EXPECT_EQ(cmp_decompressById(2, out.data(), nullptr, z.data(), 4), 0x10001u);

    // Empty input compresses into a valid stream that decompresses to nothing.
    uint32_t e = cmp_getBound(2, 0);
    // The bound gives 12 bytes, enough for the 8 that zlib normally needs for an empty stream. A
    // null input is accepted with length 0.
    Bytes ez(e);
    ASSERT_EQ(cmp_compressById(2, ez.data(), &e, nullptr, 0), 0u);
    EXPECT_GT(e, 0u);
    uint8_t none[1];
    // The capacity of 1 must come back as 0, which shows that the length is really written.
    uint32_t zero = 1;
    EXPECT_EQ(cmp_decompressById(2, none, &zero, ez.data(), e), 0u);
    EXPECT_EQ(zero, 0u);
    // Compressing into too small a room.
    uint32_t tiny = 4;
    // Four bytes cannot hold even the 2-byte header and 4-byte trailer of a zlib stream. The code
    // is 1, as for a short output when decompressing. z serves as the output here, so its stream
    // must not be used after this call.
    EXPECT_EQ(cmp_compressById(2, z.data(), &tiny, text.data(), static_cast<uint32_t>(text.size())), 1u);
}

} // namespace
