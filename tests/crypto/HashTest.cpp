/*
 * Checks the hash code against fixed digests and against itself. Objects come from the registry by
 * number and are driven through update, final, digest and reset; digestOf and piecewise wrap those
 * calls and return hex text, so a mismatch prints readably. The core tests go below the objects to
 * the context structs and compression functions, and the HMAC tests compare MACs over short,
 * block-sized and long keys. The last tests make a chosen allocation fail. That setting outlives a
 * single call, so it must be switched off again before other code runs.
 */
#include <gtest/gtest.h>

#include "tests/crypto/TestBytes.h"

#include <cstring>
#include <string>
#include <vector>

#include "tests/crypto/HashTestUtil.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/hashes/HashAlg.h"
#include "CertificateLib/hashes/HashCores.h"
#include "CertificateLib/platform/Platform.h"

namespace {

// Gives two lower-case digits for each byte, high half first, so 0x0d becomes "0d". The expected
// digests are written in lower case too, and the comparison is an exact string match.
std::string hex(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

std::vector<uint8_t> unhex(const char* s) { return testbytes::hex(s); }

using hashtest::makeHash;

// Hashes the data in one call on a newly made object, so no state can carry over between calls.
// The object's own size decides how many bytes of the buffer are turned into text.
std::string digestOf(HashAlgId id, const void* data, uint32_t len)
{
    // A successful creation can still leave the handle empty when memory runs out, so the pointer
    // is tested as well. The text returned then matches no digest, and the caller's comparison
    // fails instead of the test crashing.
    const cHashAlgHandle h = makeHash(id);
    if (!h.get())
        return "no object";
    // 64 bytes is the largest size the registry test expects of any row, so the buffer holds the
    // digest of each of them.
    uint8_t out[64];
    EXPECT_EQ(hash_digest(h.get(), out, data, len), CR_OK);
    return hex(out, static_cast<size_t>(hash_getSize(h.get())));
}

// ---------------------------------------------------------------- registry

TEST(HashRegistry, CreatesEveryBuiltRowWithItsSize)
{
    // Numbers 8 and 0x80 are separate rows with the same size, and four different numbers share
    // the size 64. The size therefore does not identify the algorithm.
    const struct {
        HashAlgId id;
        int size;
    } rows[] = {{1, 16}, {2, 20}, {3, 20}, {8, 32}, {0x80, 32}, {10, 64}, {0x81, 64}, {0x82, 64}, {0x83, 64}};
    for (const auto& r : rows) {
        const cHashAlgHandle h = makeHash(r.id);
        // An ASSERT, because the next line uses the object. The number is streamed into the
        // message since a failure would not otherwise show which row it belongs to.
        ASSERT_NE(h.get(), nullptr) << r.id;
        EXPECT_EQ(hash_getSize(h.get()), r.size) << r.id;
        // Starts at -1, which no row has as its size, so a call that returned CR_OK without
        // storing anything would be caught.
        int size = -1;
        EXPECT_EQ(hash_getSizeById(&size, r.id), CR_OK);
        EXPECT_EQ(size, r.size) << r.id;
    }
}

TEST(HashRegistry, UnknownNumbersLeaveTheOutputAlone)
{
    // 4, 9 and 0x84 lie just past valid numbers. 0x101 and 0x102 have the low bytes 1 and 2, so a
    // lookup that cut the number down to eight bits would wrongly find a row for them.
    for (HashAlgId id : {0u, 4u, 9u, 0x84u, 0x102u, 0x101u, 0xffffffffu}) {
        int marker = 0;
        // The address of a local serves as a recognisable non-null pointer. It is only compared,
        // never followed, and it shows that a failed creation stores nothing, not even null.
        cHashAlg* obj = reinterpret_cast<cHashAlg*>(&marker);
        EXPECT_EQ(hash_create(&obj, id), CR_UNKNOWN_HASH) << id;
        EXPECT_EQ(obj, reinterpret_cast<cHashAlg*>(&marker));
        int size = 77;
        EXPECT_EQ(hash_getSizeById(&size, id), CR_UNKNOWN_HASH);
        EXPECT_EQ(size, 77);
    }
    hash_destroy(nullptr); // does nothing
}

TEST(HashRegistry, TableAndIdList)
{
    // The order is part of what is tested, and it is not ascending: 0x80 stands before 8, and 0x83
    // before 0x82. Adding or moving a row means changing this list too.
    const HashAlgId order[] = {1, 2, 3, 0x80, 8, 10, 0x81, 0x83, 0x82};
    // Has to be an ASSERT: with a shorter table the loop below would read past its end.
    ASSERT_EQ(kHashRegistrySize, 9u);
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(kHashRegistry[i].id, order[i]);
    // Eight numbers against nine rows: 8 is left out, so of the two SHA-256 numbers only 0x80 is
    // listed. The comparison covers these eight entries and says nothing about what might follow
    // them.
    const HashAlgId ids[] = {1, 2, 3, 0x80, 10, 0x81, 0x82, 0x83};
    EXPECT_EQ(std::memcmp(kHashAlgIds, ids, sizeof ids), 0);
}

TEST(HashRegistry, BaseClassImplementsNothing)
{
    // The base class can be created directly, and each of its operations answers with an error
    // code, GetSize included. A caller of GetSize must therefore not take the result for a length
    // without knowing the object is a real hash.
    cHashAlg base;
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(base.GetSize(), CR_HASH_NOT_IMPLEMENTED);
    EXPECT_EQ(base.Update("x", 1), CR_HASH_NOT_IMPLEMENTED);
    EXPECT_EQ(base.Final(out), CR_HASH_NOT_IMPLEMENTED);
    EXPECT_EQ(base.Reset(), CR_HASH_NOT_IMPLEMENTED);
    // Still 9, so Final did not write its first output byte while reporting the error.
    EXPECT_EQ(out[0], 9);
}

TEST(HashRegistry, BothSha256NumbersGiveTheSameDigest)
{
    // Comparing the two numbers only shows that they agree; the fixed digest on the next line
    // shows that they agree on the right value.
    EXPECT_EQ(digestOf(8, "abc", 3), digestOf(0x80, "abc", 3));
    EXPECT_EQ(digestOf(8, "abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// ------------------------------------------------------- published vectors

// RFC 1321 A.5; FIPS 180-4 / NIST examples; the RIPEMD-160 designers' list.
struct Published {
    HashAlgId id;
    const char* msg;
    // The message is msg written this many times in a row: "1234567890" with 8 gives 80 bytes,
    // which is more than one 64-byte block.
    unsigned repeat;
    const char* digest;
};
// 56 characters, or 448 bits. With the 0x80 byte and an 8-byte length that makes 65 bytes, one too
// many for a 64-byte block, so the padding has to run into a second block.
const char kNist448[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const char kAlnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const Published kPublished[] = {
    {HASH_MD5, "", 1, "d41d8cd98f00b204e9800998ecf8427e"},
    {HASH_MD5, "a", 1, "0cc175b9c0f1b6a831c399e269772661"},
    {HASH_MD5, "abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
    {HASH_MD5, "message digest", 1, "f96b697d7cb7938d525a2f31aaf161d0"},
    {HASH_MD5, "abcdefghijklmnopqrstuvwxyz", 1, "c3fcd3d76192e4007dfb496cca67e13b"},
    {HASH_MD5, kAlnum, 1, "d174ab98d277d9f5a5611c2c9f419d9f"},
    {HASH_MD5, "1234567890", 8, "57edf4a22be3c955ac49da2e2107b67a"},
    {HASH_SHA1, "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {HASH_SHA1, "", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {HASH_SHA1, kNist448, 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {HASH_SHA1, "a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {HASH_SHA256, "abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {HASH_SHA256, "", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {HASH_SHA256, kNist448, 1, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {HASH_SHA256, "a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {HASH_SHA512, "abc", 1,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
    {HASH_SHA512, "", 1,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    {HASH_SHA512,
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmno"
     "ijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     1,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
     "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    {HASH_SHA512, "a", 1000000,
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973eb"
     "de0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    {HASH_RIPEMD160, "", 1, "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {HASH_RIPEMD160, "a", 1, "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
    {HASH_RIPEMD160, "abc", 1, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {HASH_RIPEMD160, "message digest", 1, "5d0689ef49d2fae572b881b123a85ffa21595f36"},
    {HASH_RIPEMD160, "abcdefghijklmnopqrstuvwxyz", 1, "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
    {HASH_RIPEMD160, kNist448, 1, "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {HASH_RIPEMD160, kAlnum, 1, "b0e20b6e3116640286ed3a87a5713079b21f5189"},
    {HASH_RIPEMD160, "1234567890", 8, "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    {HASH_RIPEMD160, "a", 1000000, "52783243c1697bdbe16d37f97f68f08325dc1528"},
};

TEST(HashVectors, PublishedDigests)
{
    // Each message is hashed twice, whole and in units, and both results must equal the published
    // digest. A fault in buffering between calls would show up only in the second.
    for (const Published& v : kPublished) {
        std::string msg;
        for (unsigned i = 0; i < v.repeat; ++i)
            msg += v.msg;
        // Only the first 16 characters of the unit go into the label, which keeps failure messages
        // short for the long vectors.
        const std::string tag = std::to_string(v.id) + " \"" + std::string(v.msg).substr(0, 16) +
                                "\" x" + std::to_string(v.repeat);
        // One call.
        EXPECT_EQ(digestOf(v.id, msg.data(), static_cast<uint32_t>(msg.size())), v.digest) << tag;
        // One Update per repetition of the published unit (the million-'a'
        // message arrives a byte at a time).
        const cHashAlgHandle h = makeHash(v.id);
        ASSERT_NE(h.get(), nullptr);
        // No reset comes first, so this also relies on a new object being ready for input. An
        // empty message still makes one Update call of length zero, which must leave the digest
        // unchanged.
        for (unsigned i = 0; i < v.repeat; ++i)
            ASSERT_EQ(hash_update(h.get(), v.msg, static_cast<uint32_t>(std::strlen(v.msg))), CR_OK);
        uint8_t out[64];
        ASSERT_EQ(hash_final(h.get(), out), CR_OK);
        EXPECT_EQ(hex(out, static_cast<size_t>(hash_getSize(h.get()))), v.digest) << tag;
    }
}

// ------------------------------------- padding boundaries, pieces, no writes

// The first n bytes of kPattern, digests computed with Python's hashlib at
// development time. kPattern lives in read-only storage, so a core that
// wrote its input would fault here as well as fail the comparison.
const uint8_t kPattern[300] = {
    0x0d, 0xb4, 0x5b, 0x02, 0xa9, 0x50, 0xf7, 0x9e, 0x45, 0xec, 0x93, 0x3a, 0xe1, 0x88, 0x2f, 0xd6,
    0x7d, 0x24, 0xcb, 0x72, 0x19, 0xc0, 0x67, 0x0e, 0xb5, 0x5c, 0x03, 0xaa, 0x51, 0xf8, 0x9f, 0x46,
    0xed, 0x94, 0x3b, 0xe2, 0x89, 0x30, 0xd7, 0x7e, 0x25, 0xcc, 0x73, 0x1a, 0xc1, 0x68, 0x0f, 0xb6,
    0x5d, 0x04, 0xab, 0x52, 0xf9, 0xa0, 0x47, 0xee, 0x95, 0x3c, 0xe3, 0x8a, 0x31, 0xd8, 0x7f, 0x26,
    0xcd, 0x74, 0x1b, 0xc2, 0x69, 0x10, 0xb7, 0x5e, 0x05, 0xac, 0x53, 0xfa, 0xa1, 0x48, 0xef, 0x96,
    0x3d, 0xe4, 0x8b, 0x32, 0xd9, 0x80, 0x27, 0xce, 0x75, 0x1c, 0xc3, 0x6a, 0x11, 0xb8, 0x5f, 0x06,
    0xad, 0x54, 0xfb, 0xa2, 0x49, 0xf0, 0x97, 0x3e, 0xe5, 0x8c, 0x33, 0xda, 0x81, 0x28, 0xcf, 0x76,
    0x1d, 0xc4, 0x6b, 0x12, 0xb9, 0x60, 0x07, 0xae, 0x55, 0xfc, 0xa3, 0x4a, 0xf1, 0x98, 0x3f, 0xe6,
    0x8d, 0x34, 0xdb, 0x82, 0x29, 0xd0, 0x77, 0x1e, 0xc5, 0x6c, 0x13, 0xba, 0x61, 0x08, 0xaf, 0x56,
    0xfd, 0xa4, 0x4b, 0xf2, 0x99, 0x40, 0xe7, 0x8e, 0x35, 0xdc, 0x83, 0x2a, 0xd1, 0x78, 0x1f, 0xc6,
    0x6d, 0x14, 0xbb, 0x62, 0x09, 0xb0, 0x57, 0xfe, 0xa5, 0x4c, 0xf3, 0x9a, 0x41, 0xe8, 0x8f, 0x36,
    0xdd, 0x84, 0x2b, 0xd2, 0x79, 0x20, 0xc7, 0x6e, 0x15, 0xbc, 0x63, 0x0a, 0xb1, 0x58, 0xff, 0xa6,
    0x4d, 0xf4, 0x9b, 0x42, 0xe9, 0x90, 0x37, 0xde, 0x85, 0x2c, 0xd3, 0x7a, 0x21, 0xc8, 0x6f, 0x16,
    0xbd, 0x64, 0x0b, 0xb2, 0x59, 0x00, 0xa7, 0x4e, 0xf5, 0x9c, 0x43, 0xea, 0x91, 0x38, 0xdf, 0x86,
    0x2d, 0xd4, 0x7b, 0x22, 0xc9, 0x70, 0x17, 0xbe, 0x65, 0x0c, 0xb3, 0x5a, 0x01, 0xa8, 0x4f, 0xf6,
    0x9d, 0x44, 0xeb, 0x92, 0x39, 0xe0, 0x87, 0x2e, 0xd5, 0x7c, 0x23, 0xca, 0x71, 0x18, 0xbf, 0x66,
    0x0d, 0xb4, 0x5b, 0x02, 0xa9, 0x50, 0xf7, 0x9e, 0x45, 0xec, 0x93, 0x3a, 0xe1, 0x88, 0x2f, 0xd6,
    0x7d, 0x24, 0xcb, 0x72, 0x19, 0xc0, 0x67, 0x0e, 0xb5, 0x5c, 0x03, 0xaa, 0x51, 0xf8, 0x9f, 0x46,
    0xed, 0x94, 0x3b, 0xe2, 0x89, 0x30, 0xd7, 0x7e, 0x25, 0xcc, 0x73, 0x1a,
};
// The lengths sit on both sides of the points where padding changes. With 64-byte blocks, 55 + 1 +
// 8 = 64 just fits and 56 needs another block; SHA-512 has 128-byte blocks and a 16-byte length,
// so 111 + 1 + 16 = 128 fits and 112 does not. 63 to 65 and 127 to 129 surround the block sizes,
// and 300 covers several blocks with 44 bytes left over.
struct Boundary {
    HashAlgId id;
    // Must not exceed 300, the size of kPattern, because the tests read this many bytes from its
    // start.
    uint32_t len;
    const char* digest;
};
const Boundary kBoundaries[] = {
    {HASH_MD5, 0, "d41d8cd98f00b204e9800998ecf8427e"},
    {HASH_MD5, 1, "dcb9be2f604e5df91deb9659bed4748d"},
    {HASH_MD5, 55, "63f2b43e0234f014ba086687f7ec7e4d"},
    {HASH_MD5, 56, "129a7df2069f6dcc689cbeed82142a42"},
    {HASH_MD5, 63, "95ae047ff945b6702ed7bd87e7ccd08d"},
    {HASH_MD5, 64, "0741d4196478884c19bf239ab5442e2f"},
    {HASH_MD5, 65, "913e0b1e4763382ffb6125227bb42e56"},
    {HASH_MD5, 111, "7d7d6b16f16245394550666da6d0ade2"},
    {HASH_MD5, 112, "3f0b51095db3978dfd35d74f57f41775"},
    {HASH_MD5, 127, "1e64802a75fd06dcdc53483bd621a1f3"},
    {HASH_MD5, 128, "4506929ce5cac6afcee12bd44aaf184f"},
    {HASH_MD5, 129, "be04c254e90b4c572685a02d1a10db90"},
    {HASH_MD5, 300, "a5fac3e2066b5e585c073cf7aea79225"},
    {HASH_SHA1, 0, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {HASH_SHA1, 1, "11f4de6b8b45cf8051b1d17fa4cde9ad935cea41"},
    {HASH_SHA1, 55, "f223d32a2821747cda0c953869fd4e80cca94476"},
    {HASH_SHA1, 56, "a4e4673ac7e9635f02f2290c408782276f2b74f3"},
    {HASH_SHA1, 63, "a2659af75500214170228bc208373a7fa71187db"},
    {HASH_SHA1, 64, "03876d2bfc87786e413d3db303deb59e5eb0e44a"},
    {HASH_SHA1, 65, "cc2db95e81ddadc0da1832c505d12f06b2a81582"},
    {HASH_SHA1, 111, "c23ff0a4da588554dc2f77de333e59ff3d78dfc8"},
    {HASH_SHA1, 112, "ffdf910036ef1517ccd5e3ef754ac676bbd95722"},
    {HASH_SHA1, 127, "ed31e9f2976bb919fce07a4e7db6051bb90711e9"},
    {HASH_SHA1, 128, "947f065ae440d3b4d479a77442e8841b94f9a22d"},
    {HASH_SHA1, 129, "e6f246cf931fda6987bd840cf4c98fe93b950714"},
    {HASH_SHA1, 300, "9fc7fd7243bc1dbe79917751ef48026035363719"},
    {HASH_RIPEMD160, 0, "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {HASH_RIPEMD160, 1, "011348d89b8bfe8b016dc36264aa3ed0cb7841ec"},
    {HASH_RIPEMD160, 55, "1a8aae16f7834fa3299cd28650834abbceede63d"},
    {HASH_RIPEMD160, 56, "9abdfcb6ad04c4a418f166ed74af9a110fb8ba65"},
    {HASH_RIPEMD160, 63, "90e62618d43423418bf27baa4876508a11f8184c"},
    {HASH_RIPEMD160, 64, "5be24d35c921d7e81a10357fc0e5d61b2ab5d220"},
    {HASH_RIPEMD160, 65, "d1acf66ff1d95b12c8ccff508d0a388c0cf7e20c"},
    {HASH_RIPEMD160, 111, "f60cac5c710e9bcb8194a7f02e204dad5378df86"},
    {HASH_RIPEMD160, 112, "6c63416ed269ae115447bae87233e1399d14b678"},
    {HASH_RIPEMD160, 127, "ef1babf08b74a08b33aabfb167ad6f8f268565ba"},
    {HASH_RIPEMD160, 128, "9d08697b09d6b400fe26fb7c002ef336005f2094"},
    {HASH_RIPEMD160, 129, "b59909cfbcf90a44e09aabcb3040202063aeeb6e"},
    {HASH_RIPEMD160, 300, "e10d9eb0751e55e04e57fd41799e00524fbe308d"},
    {HASH_SHA256, 0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {HASH_SHA256, 1, "9d1e0e2d9459d06523ad13e28a4093c2316baafe7aec5b25f30eba2e113599c4"},
    {HASH_SHA256, 55, "b2ca0adc388a66d3a5a7f6541239331d5a867eede554e11262241271faaf36c5"},
    {HASH_SHA256, 56, "3768eff44f1df02704a832cf708935fbed9bb74d0714fbe75454c266c4e12856"},
    {HASH_SHA256, 63, "dc06ea9e456da9f9fc2276564018231c36196ff7745bf505fd7f503aec5c67fd"},
    {HASH_SHA256, 64, "b68fe543b0b5a544e32eb08712e697bfcd3a3cb491563c3b1cba112d378f4bdb"},
    {HASH_SHA256, 65, "587cdb9ad9be371721f2f84a84eb09f2b698ec19bbe2d7c222179996547a04a6"},
    {HASH_SHA256, 111, "9905ec11d55cf034f183156b0e03736c10f3374050b17a3c76b50cca3b9be4d0"},
    {HASH_SHA256, 112, "a11fc5c7ba41fca737a1664f29faebe1dc677f44ae1a4147bad8804d9c981d30"},
    {HASH_SHA256, 127, "805f2702e76ff5d578052c965ded05a689d9293fd86c5584b0db399d33e9745c"},
    {HASH_SHA256, 128, "cd77acfc16d0964a4c3ef06f0678a5c88d2d610de00f7b997676fea5b4d2ae9e"},
    {HASH_SHA256, 129, "2c0b373b4a62770395098399a7d08ca18fce440e3b6c35a22e5910eaf515b72c"},
    {HASH_SHA256, 300, "d60bfbf5e755eaa0394dc010e8cba7f0ddc64681fad8b8b0443f8652c4d1ecd6"},
    {HASH_SHA512, 0,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
    {HASH_SHA512, 1,
     "9f7102ccf37b042af0a2f9d84ff258807b205c5c0d99da7ccd44ce0e7ee4d274"
     "65c19f66198a2afef699e0db38b5dfca0437df66e7f9140612296930a4881b2c"},
    {HASH_SHA512, 55,
     "fb03b2e6edc882833224b7cbbe72910f22adb7d02fe74fac695307b069723f4e"
     "a303fcc9a85d506b7aad8e4e976c87b45431f991b8a5a684923c19a3bc9abf57"},
    {HASH_SHA512, 56,
     "b0863748d19be4c5ec1142b477a686e4f117b0086645df0caddc37dc55b8b65b"
     "94bcf47c372cdc856cef5e1e6be41c8eb6f9a19a52efe940cb192ffb62d4dab3"},
    {HASH_SHA512, 63,
     "a28ddceade9f5bf59e408fb9daa0992eb70f67d0b0c45cd72565b67cdf152cd9"
     "94189e90d383458a087a6e1ec21636e498259cdab9bfea856b30b70d6bb13ecc"},
    {HASH_SHA512, 64,
     "6fca7d4ce5af14d7209eac33355d3194a2ab064d3fb5335a8e4106512b3b25c8"
     "f1fc5f805488eb4496b6b591063372d266445e2d9a5f56d7048ffbf8ffda1ff8"},
    {HASH_SHA512, 65,
     "78a0b72f193f69471b71455b9bcb6b3b048717f3aec1da1bc2e86aea1cc09cab"
     "d4c7122a2a49f08f50937b887d8857cf34dbd1843eeb10bbd991620746b5679a"},
    {HASH_SHA512, 111,
     "72c2d5a9772b1473ff5865116426a3794d6cdd76331e67bf3cccf125bd1bfdd8"
     "29904c3bf972e4ce8dc87767bc51cb06ef67a87b59205f0375b9710132c95914"},
    {HASH_SHA512, 112,
     "d058b2b14e3f3a9b8b914576250d7c1b2b92d5131af533368442b630a219c48a"
     "2c97dab22d3faf7554bcae58dc5249fa297bd7c258d6ec4e7158514f46962502"},
    {HASH_SHA512, 127,
     "d1b6418ae53af06b0ef85ee4b7f7b7ac6b300a4be2d2103ebf1662649de8f9c3"
     "7eb66ca338fce74c1b60eb73c7dbf353c4826fbc08ca7d3d58d272f004094793"},
    {HASH_SHA512, 128,
     "73e456928289cc55e5cc09ae1544b43cb3cccba11f383e8d5191c556325fcda7"
     "d6c6bf9acdc750562d7fc0a1ee63b5d7376c14183e3392517270967a28b185e2"},
    {HASH_SHA512, 129,
     "7821a739e1b5dbf18964b2afe6470ace8d02264d1ba1ca845748bd82449dda31"
     "28e732145e83cbdcffb8bc1bfbc137153ed9baa6270c0376b4f8642bdcea808b"},
    {HASH_SHA512, 300,
     "1c756daf7f5a32e28b4eb79220fc69eed28ccab22072ac8b0c6f80120318013c"
     "492b548954207e7f7bb618ae43b32dfa216c3bd0b1c1d7bad00e46fb9bca456b"},
};

// Feeds msg to obj in pieces whose sizes cycle through sizes (zeros
// included); returns the digest.
std::string piecewise(cHashAlg* obj, const uint8_t* msg, uint32_t len, const std::vector<uint32_t>& sizes)
{
    // The caller passes the same object for one split after another, so whatever the previous
    // Final left behind has to be cleared first.
    EXPECT_EQ(hash_reset(obj), CR_OK);
    uint32_t at = 0;
    // k moves on with each piece, at only with the bytes fed. With sizes {0, 1, 0, 2} and len 5
    // the pieces are 0, 1, 0, 2, 0, 1, 0 and then 1, the last 2 being cut to what remains. The
    // list must hold at least one non-zero size: an empty one would divide by zero, and one of
    // zeros alone would never finish.
    for (size_t k = 0; at < len; ++k) {
        uint32_t n = sizes[k % sizes.size()];
        // Written as a subtraction because at never passes len, so it cannot wrap, whereas at + n
        // could for a very large piece.
        if (n > len - at)
            n = len - at;
        EXPECT_EQ(hash_update(obj, msg + at, n), CR_OK);
        at += n;
    }
    // An empty Update after the last byte must not disturb the digest. For len 0 the loop does not
    // run, and this is the only Update the object gets.
    EXPECT_EQ(hash_update(obj, msg + len, 0), CR_OK);
    uint8_t out[64];
    EXPECT_EQ(hash_final(obj, out), CR_OK);
    return hex(out, static_cast<size_t>(hash_getSize(obj)));
}

TEST(HashVectors, PaddingBoundariesInOneCallAndInPieces)
{
    // The sizes are chosen for how they meet the block buffer. {63, 0, 1} and {55, 9, 0, 120} fill
    // a 64-byte block exactly from two parts, {65} overruns it by one byte each time, and {3, 61,
    // 0, 128, 7} first completes a block and then passes 128 bytes starting on a block boundary.
    const std::vector<std::vector<uint32_t>> splits = {
        {1}, {0, 1, 0, 2}, {63, 0, 1}, {64, 0}, {65}, {127, 1, 0}, {55, 9, 0, 120}, {3, 61, 0, 128, 7},
    };
    for (const Boundary& b : kBoundaries) {
        const std::string tag = std::to_string(b.id) + "/" + std::to_string(b.len);
        EXPECT_EQ(digestOf(b.id, kPattern, b.len), b.digest) << tag;
        const cHashAlgHandle h = makeHash(b.id);
        ASSERT_NE(h.get(), nullptr);
        // One object serves all the splits, so state surviving a reset would spoil the next
        // digest. The first size of a split is enough to name it in a message, as no two splits
        // begin alike.
        for (const auto& s : splits)
            EXPECT_EQ(piecewise(h.get(), kPattern, b.len, s), b.digest) << tag << " split " << s[0];
    }
}

TEST(HashVectors, InputIsNeverWritten)
{
    // A writable copy: checked byte for byte after every kind of feeding,
    // including whole aligned blocks that a core could convert in place.
    for (HashAlgId id : {HASH_MD5, HASH_SHA1, HASH_RIPEMD160, HASH_SHA256, HASH_SHA512, HASH_WHIRLPOOL,
                       HASH_KECCAK512, HASH_SKEIN512}) {
        alignas(16) uint8_t buf[300];
        std::memcpy(buf, kPattern, sizeof buf);
        const cHashAlgHandle h = makeHash(id);
        ASSERT_NE(h.get(), nullptr);
        uint8_t out[64];
        ASSERT_EQ(hash_digest(h.get(), out, buf, sizeof buf), CR_OK);
        // The digest returned is ignored, since only the buffer matters here. The leading 5 bytes
        // leave a block partly filled, so the larger pieces that follow straddle block boundaries,
        // unlike the single call above.
        piecewise(h.get(), buf, sizeof buf, {5, 64, 128});
        EXPECT_EQ(std::memcmp(buf, kPattern, sizeof buf), 0) << id;
    }
    uint8_t out[20];
    // 80 bytes is longer than the 64-byte block, so HMAC has to hash the key before using it. The
    // test thus covers the path that reads the key as message data as well.
    uint8_t key[80];
    std::memcpy(key, kPattern, sizeof key);
    uint8_t data[200];
    std::memcpy(data, kPattern + 100, sizeof data);
    ASSERT_EQ(hash_hmacSha1(data, sizeof data, key, sizeof key, out), CR_OK);
    EXPECT_EQ(std::memcmp(key, kPattern, sizeof key), 0);
    EXPECT_EQ(std::memcmp(data, kPattern + 100, sizeof data), 0);
}

TEST(HashObject, DigestStartsAfreshAndFinalNeedsReset)
{
    for (HashAlgId id : {HASH_MD5, HASH_SHA1, HASH_RIPEMD160, HASH_SHA256, HASH_SHA512, HASH_WHIRLPOOL,
                       HASH_KECCAK512, HASH_SKEIN512}) {
        // The reference comes from a separate object that has seen no other input.
        const std::string alone = digestOf(id, "abc", 3);
        const cHashAlgHandle h = makeHash(id);
        ASSERT_NE(h.get(), nullptr);
        // Leaves unfinished input in the object: with a 64-byte block, one block is processed and
        // 36 bytes wait. The digest call that follows must drop all of it, or its result would
        // cover these bytes as well as "abc".
        ASSERT_EQ(hash_update(h.get(), kPattern, 100), CR_OK);
        uint8_t out[64];
        ASSERT_EQ(hash_digest(h.get(), out, "abc", 3), CR_OK);
        EXPECT_EQ(hex(out, static_cast<size_t>(hash_getSize(h.get()))), alone) << id;
        // After Final, a Reset makes the object usable again.
        ASSERT_EQ(hash_reset(h.get()), CR_OK);
        // Splitting "abc" over two calls should reach the same digest as the single call, which
        // shows that the reset brought back a complete starting state.
        ASSERT_EQ(hash_update(h.get(), "ab", 2), CR_OK);
        ASSERT_EQ(hash_update(h.get(), "c", 1), CR_OK);
        ASSERT_EQ(hash_final(h.get(), out), CR_OK);
        EXPECT_EQ(hex(out, static_cast<size_t>(hash_getSize(h.get()))), alone) << id;
    }
}

// ------------------------------------------------------------------- cores

TEST(HashCores, Md5FinalWipesTheContext)
{
    Md5Context c;
    md5_init(&c);
    // 77 bytes are one whole block and 13 more, so the context holds both a changed state and
    // buffered input before Final runs.
    md5_update(&c, kPattern, 77);
    uint8_t out[16];
    EXPECT_EQ(md5_final(&c, out), CR_OK);
    // Looks at the raw bytes of the whole struct, so each member and any gap between members must
    // be zero. A member added to Md5Context has to be wiped too for this to pass.
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&c);
    for (size_t i = 0; i < sizeof c; ++i)
        ASSERT_EQ(p[i], 0) << i;
    // Confirms that the digest was written out correctly even though the state it came from has
    // been cleared.
    EXPECT_EQ(hex(out, 16), digestOf(HASH_MD5, kPattern, 77));
}

TEST(HashCores, Sha1AndRipemdShareInitialWordsNotDigests)
{
    Sha1Context s;
    RipemdContext r;
    sha1_init(&s);
    // sha1_init is used for the RIPEMD-160 context as well, because both algorithms start from the
    // same five words. Only the compression and the byte order of the words differ, which is why
    // the digests of "abc" must not match.
    sha1_init(&r);
    // Compares the members ahead of block only. Nothing is required here of the buffer's contents
    // after init.
    EXPECT_EQ(std::memcmp(&s, &r, offsetof(Sha1Context, block)), 0);
    EXPECT_EQ(s.A, 0x67452301u);
    EXPECT_EQ(s.E, 0xc3d2e1f0u);
    EXPECT_NE(digestOf(HASH_SHA1, "abc", 3), digestOf(HASH_RIPEMD160, "abc", 3));
}

TEST(HashCores, Sha1DigestMatchesTheObject)
{
    // 129 bytes make two full blocks and one byte over, so the direct function handles whole
    // blocks as well as a remainder.
    uint8_t out[20];
    ASSERT_EQ(sha1_digest(kPattern, 129, out), CR_OK);
    EXPECT_EQ(hex(out, 20), digestOf(HASH_SHA1, kPattern, 129));
}

// The word-level compressions agree with a whole-block update.
TEST(HashCores, CompressionsOnWordsMatchBlockUpdates)
{
    // Holds the same pattern bytes as words in the order each algorithm reads them: little-endian
    // for MD5 and RIPEMD-160, big-endian for the SHA family. SHA-512 takes sixteen 64-bit words,
    // so be64 covers 128 bytes of the pattern where the others cover 64.
    uint32_t le[16], be[16];
    uint64_t be64[16];
    for (int i = 0; i < 16; ++i) {
        // memcpy reads the bytes without needing the pattern to be aligned. The plain copy is
        // little-endian, and the swapped one big-endian, only on a little-endian host: bytes 0d b4
        // 5b 02 load as 0x025bb40d and swap to 0x0db45b02.
        std::memcpy(&le[i], kPattern + 4 * i, 4);
        be[i] = __builtin_bswap32(le[i]);
        std::memcpy(&be64[i], kPattern + 8 * i, 8);
        be64[i] = __builtin_bswap64(be64[i]);
    }
    {
        // In this and the following blocks a gets the words directly through the compression
        // function, while b gets the same block as bytes through update. Exactly one full block is
        // fed, so update has to compress it at once for the states to agree.
        Sha1Context a, b;
        sha1_init(&a);
        sha1_init(&b);
        sha1_compress(&a, be);
        sha1_update(&b, kPattern, 64);
        // Stops before countLow, so the chaining words must agree but the length count need not: a
        // was given no length to count.
        EXPECT_EQ(std::memcmp(&a, &b, offsetof(Sha1Context, countLow)), 0);
    }
    {
        RipemdContext a, b;
        sha1_init(&a);
        sha1_init(&b);
        ripemd160_compress(&a, le);
        ripemd160_update(&b, kPattern, 64);
        // Uses the offset from Sha1Context for a RipemdContext, which holds only as long as the
        // two share their layout up to countLow.
        EXPECT_EQ(std::memcmp(&a, &b, offsetof(Sha1Context, countLow)), 0);
    }
    {
        Md5Context a, b;
        md5_init(&a);
        md5_init(&b);
        md5_compress(&a, le);
        md5_update(&b, kPattern, 64);
        EXPECT_EQ(std::memcmp(&a, &b, offsetof(Md5Context, bitsLow)), 0);
    }
    {
        Sha256Context a, b;
        sha256_init(&a);
        sha256_init(&b);
        sha256_compress(&a, be);
        sha256_update(&b, kPattern, 64);
        // Compares the state words alone, leaving the count and the buffer out.
        EXPECT_EQ(std::memcmp(a.H, b.H, sizeof a.H), 0);
    }
    {
        Sha512Context a, b;
        sha512_init(&a);
        sha512_init(&b);
        sha512_compress(&a, be64);
        // 128 bytes here, because a 64-byte update would only fill half of a SHA-512 block and
        // leave b's state at its initial value.
        sha512_update(&b, kPattern, 128);
        EXPECT_EQ(std::memcmp(a.H, b.H, sizeof a.H), 0);
    }
}

// ---------------------------------------------------------------- HMAC-SHA1

struct HmacCase {
    // One unit of the key as hex digits. "aa" with a repeat of 80 gives an 80-byte key, longer
    // than the block.
    const char* keyHex;
    unsigned keyRepeat; // the key is keyHex repeated
    // Appended as a C string, so a unit cannot contain a zero byte. Values above 0x7f, such as
    // "\xdd", are fine.
    const char* data;
    unsigned dataRepeat;
    const char* mac;
};

// RFC 2202, section 3: all seven SHA-1 cases.
const HmacCase kRfc2202[] = {
    {"0b", 20, "Hi There", 1, "b617318655057264e28bc0b6fb378c8ef146be00"},
    {"4a656665", 1, "what do ya want for nothing?", 1, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {"aa", 20, "\xdd", 50, "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
    {"0102030405060708090a0b0c0d0e0f10111213141516171819", 1, "\xcd", 50,
     "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
    {"0c", 20, "Test With Truncation", 1, "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
    {"aa", 80, "Test Using Larger Than Block-Size Key - Hash Key First", 1,
     "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    {"aa", 80, "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data", 1,
     "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
};

TEST(HmacSha1, Rfc2202)
{
    for (const HmacCase& c : kRfc2202) {
        std::vector<uint8_t> key;
        const std::vector<uint8_t> unit = unhex(c.keyHex);
        for (unsigned i = 0; i < c.keyRepeat; ++i)
            key.insert(key.end(), unit.begin(), unit.end());
        std::string data;
        for (unsigned i = 0; i < c.dataRepeat; ++i)
            data += c.data;
        // The full 20-byte MAC is compared in each case, including the one whose text speaks of
        // truncation.
        uint8_t out[20];
        ASSERT_EQ(hash_hmacSha1(data.data(), static_cast<uint32_t>(data.size()), key.data(),
                                static_cast<uint32_t>(key.size()), out),
                  CR_OK);
        EXPECT_EQ(hex(out, 20), c.mac) << c.data;
    }
}

TEST(HmacSha1, KeyLengthsAroundTheBlock)
{
    const char msg[] = "Sample message for keylen=blocklen";
    // Leaves out the terminating zero, which is not part of the message; n is 34.
    const uint32_t n = sizeof msg - 1;
    // One array serves both lengths, so the 65-byte key is the 64-byte key with one more byte at
    // the end.
    uint8_t key[65];
    for (int i = 0; i < 65; ++i)
        key[i] = static_cast<uint8_t>(i);
    uint8_t mac64[20], mac65[20], viaDigest[20], keyDigest[20];
    // 64 bytes: used as it is (Python's hmac module, at development time).
    ASSERT_EQ(hash_hmacSha1(msg, n, key, 64, mac64), CR_OK);
    EXPECT_EQ(hex(mac64, 20), "5fd596ee78d5553c8ff4e72d266dfd192366da29");
    ASSERT_EQ(sha1_digest(key, 64, keyDigest), CR_OK);
    ASSERT_EQ(hash_hmacSha1(msg, n, keyDigest, 20, viaDigest), CR_OK);
    // A key of exactly one block must not be hashed first. Code that tested for "at least 64"
    // instead of "more than 64" would make these two MACs equal.
    EXPECT_NE(hex(mac64, 20), hex(viaDigest, 20));
    // 65 bytes: the same MAC as its SHA-1 digest used as the key.
    ASSERT_EQ(hash_hmacSha1(msg, n, key, 65, mac65), CR_OK);
    ASSERT_EQ(sha1_digest(key, 65, keyDigest), CR_OK);
    ASSERT_EQ(hash_hmacSha1(msg, n, keyDigest, 20, viaDigest), CR_OK);
    // The equality shows how the long key is reduced, and the fixed value on the next line guards
    // against both sides being wrong in the same way.
    EXPECT_EQ(hex(mac65, 20), hex(viaDigest, 20));
    EXPECT_EQ(hex(mac65, 20), "71f22b25314c80adc73b44fd0ebb2ff5bbf8c5cc");
    // Empty key and empty data.
    ASSERT_EQ(hash_hmacSha1("", 0, "", 0, mac64), CR_OK);
    EXPECT_EQ(hex(mac64, 20), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

// ------------------------------------------------------------ out of memory

struct FaultGuard {
    // Runs on each way out of the test, including the early return of a failed ASSERT, so an armed
    // failure cannot reach the tests that follow.
    ~FaultGuard() { plat_testFailAllocation(0); }
};

TEST(HashMemory, Sha1DigestReportsNoMemory)
{
    FaultGuard g;
    uint8_t out[20];
    // A filler pattern, so that any byte written to the output by the failing call shows up in the
    // loop below.
    std::memset(out, 0xa5, sizeof out);
    plat_testFailAllocation(1);
    EXPECT_EQ(sha1_digest("abc", 3, out), CR_NO_MEMORY);
    for (uint8_t b : out)
        EXPECT_EQ(b, 0xa5);
}

TEST(HashMemory, HmacReportsNoMemoryAtEveryAllocation)
{
    // The loop switches the failure off itself; the guard covers leaving the test by some other
    // way.
    FaultGuard g;
    const std::vector<uint8_t> key(80, 0xaa);
    const char* data = "Test Using Larger Than Block-Size Key - Hash Key First";
    int failures = 0;
    // Repeats the same call, failing its first allocation, then its second, and so on, until k is
    // larger than the number it makes and the call succeeds. With four allocations, k = 1 to 4
    // would fail and k = 5 would succeed. The limit of 20 keeps the loop finite if success never
    // comes.
    for (int k = 1; k < 20; ++k) {
        uint8_t out[20];
        plat_testFailAllocation(k);
        const CryptoResult r = hash_hmacSha1(data, static_cast<uint32_t>(std::strlen(data)), key.data(), 80, out);
        // Switched off before the result is examined, because on the successful round the failure
        // was never used up and would otherwise stay armed.
        plat_testFailAllocation(0);
        if (r == CR_OK) {
            // The same key and data as the sixth RFC 2202 case, so the expected MAC is the same.
            // It also shows that the earlier failures left nothing behind that changes a later
            // call.
            EXPECT_EQ(hex(out, 20), "aa4ae5e15272d00e95705637ce8a3b55ed402112");
            break;
        }
        EXPECT_EQ(r, CR_NO_MEMORY) << k;
        ++failures;
    }
    // The key digest, the gathered message and both inner digests allocate.
    EXPECT_GE(failures, 4);
}

TEST(HashMemory, CreateGivesANullObject)
{
    FaultGuard g;
    for (HashAlgId id : {HASH_MD5, HASH_SHA1, HASH_RIPEMD160, HASH_SHA256, HASH_SHA512, HASH_WHIRLPOOL,
                       HASH_KECCAK512, HASH_SKEIN512}) {
        int marker = 0;
        // Starts as a non-null pointer, so finding null afterwards proves that hash_create stored
        // it.
        cHashAlg* obj = reinterpret_cast<cHashAlg*>(&marker);
        plat_testFailAllocation(1);
        // Running out of memory is not reported through the result: the call returns CR_OK and the
        // object is null. Callers have to test the pointer too, as digestOf does. An unknown
        // number behaves the other way round, with an error code and the output left alone.
        EXPECT_EQ(hash_create(&obj, id), CR_OK);
        EXPECT_EQ(obj, nullptr) << id;
        plat_testFailAllocation(0);
        const cHashAlgHandle made(obj); // released, should one have been made
    }
}

} // namespace
