// The 128-bit-block ciphers: Twofish, Serpent, Camellia, ARIA and RC6,
// against published vectors, through the registry, and in the modes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/crypto/CipherTestUtil.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ciphers/Aria.h"
#include "CertificateLib/ciphers/Camellia.h"
#include "CertificateLib/ciphers/Rc6.h"
#include "CertificateLib/ciphers/Serpent.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "CertificateLib/ciphers/Twofish.h"

using namespace ciphertest;

namespace {

// Checks each cipher against fixed answers first and then against itself. The fixed answers are
// published vectors and OpenSSL output, reached through the registry and, for single blocks,
// through the block routines directly. The self-checks compare two routes to the same result, such
// as in-place and separate buffers, a short key and its padded form, or library CFB and the
// byte-wise model. The two tables here drive the tests that loop over ciphers, while the last
// suite sets up Twofish keys from several threads at once.
struct Kat {
    SymAlgId id;
    // The three strings are hex, and the length of the key text decides the key length given to
    // the registry, so 48 digits make a 24-byte key.
    const char* key;
    const char* plain;
    const char* cipher;
};

const char kRfcCamelliaKey[] = "0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff";

// The two Twofish numbers take turns in the rows, so both are held to the same table. The first
// three rows are chained: the first ciphertext, 57ff..., is the second plaintext and then the
// first half of the third key.
const Kat kKats[] = {
    // Twofish, the designers' 256-bit table (I = 1, 2, 3, 10, 49).
    {SYM_TWOFISH, "0000000000000000000000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "57ff739d4dc92c1bd7fc01700cc8216f"},
    {SYM_TWOFISH_OWN, "0000000000000000000000000000000000000000000000000000000000000000",
     "57ff739d4dc92c1bd7fc01700cc8216f", "d43bb7556ea32e46f2a282b7d45b4e0d"},
    {SYM_TWOFISH, "57ff739d4dc92c1bd7fc01700cc8216f00000000000000000000000000000000",
     "d43bb7556ea32e46f2a282b7d45b4e0d", "90afe91bb288544f2c32dc239b2635e6"},
    {SYM_TWOFISH_OWN, "dc096bcd99fc72f79936d4c748e75af75ab67a5f8539a4a5fd9f0373ba463466",
     "c5a3e7cee0f1b7260528a68fb4ea05f2", "43d5cec327b24ab90ad34a79d0469151"},
    {SYM_TWOFISH, "248a7f3528b168acfdd1386e3f51e30c2e2158bc3e5fc714c1eeeca0ea696d48",
     "431058f4dbc7f734da4f02f04cc4f459", "37fe26ff1cf66175f5ddf4c33b97a205"},
    // Serpent, NESSIE 256-bit key sets 1 and 3 (vector 0 of each).
    {SYM_SERPENT, "8000000000000000000000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "a223aa1288463c0e2be38ebd825616c0"},
    {SYM_SERPENT, "0000000000000000000000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "49672ba898d98df95019180445491089"},
    // Camellia, RFC 3713 Appendix A.
    {SYM_CAMELLIA128, "0123456789abcdeffedcba9876543210", "0123456789abcdeffedcba9876543210",
     "67673138549669730857065648eabe43"},
    {SYM_CAMELLIA192, "0123456789abcdeffedcba98765432100011223344556677",
     "0123456789abcdeffedcba9876543210", "b4993401b3e996f84ee5cee7d79b09b9"},
    {SYM_CAMELLIA256, kRfcCamelliaKey, "0123456789abcdeffedcba9876543210",
     "9acc237dff16d76c20ef7c919e3a7509"},
    // ARIA, RFC 5794 Appendix A.
    {SYM_ARIA128, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "d718fbd6ab644c739da95f3be6451778"},
    {SYM_ARIA192, "000102030405060708090a0b0c0d0e0f1011121314151617",
     "00112233445566778899aabbccddeeff", "26449c1805dbe7aa25a468ce263a9e79"},
    {SYM_ARIA256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "f92bd7c79fb72e2f2b8f80c1972d24fc"},
    // RC6, the designers' 256-bit vectors.
    {SYM_RC6, "0000000000000000000000000000000000000000000000000000000000000000",
     "00000000000000000000000000000000", "8f5fbd0510d15fa893fa3fda6e857ec2"},
    {SYM_RC6, "0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe",
     "02132435465768798a9bacbdcedfe0f1", "c8241816f0d7e48920ad16a1674e5d48"},
};

// Every number of these ciphers with its registry key length.
struct IdLen {
    SymAlgId id;
    // Counted in bytes, as sym_create expects.
    size_t keyLength;
};
const IdLen kIds[] = {
    {SYM_TWOFISH, 32}, {SYM_TWOFISH_OWN, 32}, {SYM_SERPENT, 32}, {SYM_CAMELLIA128, 16},
    {SYM_CAMELLIA192, 24}, {SYM_CAMELLIA256, 32}, {SYM_ARIA128, 16}, {SYM_ARIA192, 24},
    {SYM_ARIA256, 32}, {SYM_RC6, 32},
};

TEST(Ciphers128, KnownAnswersThroughRegistry)
{
    for (const Kat& v : kKats) {
        SCOPED_TRACE(std::string(v.key) + " id " + std::to_string(v.id));
        const Bytes key = hex(v.key), plain = hex(v.plain), cipher = hex(v.cipher);
        const cSymAlgHandle a = makeCipher(v.id, key);
        // makeCipher reports a failed creation but carries on with an empty handle, so the test
        // has to stop here before the handle is used.
        ASSERT_NE(a.get(), nullptr);
        EXPECT_EQ(sym_getBlockSize(a.get()), 16);
        // The two buffers start with different non-zero fills, so a call that returns success
        // without writing anything cannot pass the comparison.
        Bytes out(16, 0xee), back(16, 0xdd);
        ASSERT_EQ(sym_encryptBlocks(a.get(), out.data(), plain.data(), 16), CR_OK);
        EXPECT_EQ(out, cipher);
        ASSERT_EQ(sym_decryptBlocks(a.get(), back.data(), out.data(), 16), CR_OK);
        EXPECT_EQ(back, plain);
        EXPECT_EQ(out, cipher);  // input left alone
        // In place.
        Bytes buf = plain;
        // With one buffer for both, a routine that wrote output before it had read the whole block
        // would corrupt its own input.
        ASSERT_EQ(sym_encryptBlocks(a.get(), buf.data(), buf.data(), 16), CR_OK);
        EXPECT_EQ(buf, cipher);
        ASSERT_EQ(sym_decryptBlocks(a.get(), buf.data(), buf.data(), 16), CR_OK);
        EXPECT_EQ(buf, plain);
    }
}

// The block routines themselves, with separate buffers, so that a swapped
// (in, out) pair shows: the input must stay as it was.
TEST(Ciphers128, BlockRoutinesArgumentOrder)
{
    {
        const Bytes key = hex(kRfcCamelliaKey), p = hex("0123456789abcdeffedcba9876543210");
        CamelliaKey* rec = nullptr;
        // The key size is in bits here and 0 means success, while aria_setKey below takes bytes. A
        // byte count passed here would be refused or misread.
        ASSERT_EQ(camellia_setKey(&rec, key.data(), 256), 0);
        Bytes in = p, out(16, 0);
        // The destination comes before the source, the reverse of the ARIA, RC6 and Serpent calls
        // below. Both are byte pointers, so the compiler cannot catch a swap; only the unchanged
        // input can.
        EXPECT_EQ(camellia_encrypt(rec, out.data(), in.data()), 0);
        EXPECT_EQ(out, hex("9acc237dff16d76c20ef7c919e3a7509"));
        EXPECT_EQ(in, p);
        Bytes back(16, 0);
        EXPECT_EQ(camellia_decrypt(rec, back.data(), out.data()), 0);
        EXPECT_EQ(back, p);
        EXPECT_EQ(camellia_freeKey(&rec), 0);
        EXPECT_EQ(rec, nullptr);
    }
    {
        const Bytes key = hex("000102030405060708090a0b0c0d0e0f"), p = hex("00112233445566778899aabbccddeeff");
        AriaKey* rec = nullptr;
        ASSERT_EQ(aria_setKey(&rec, key.data(), 16), 0);
        // The round count follows the key length: 12 for 16 bytes here, and 14 for 24 bytes in the
        // key length test.
        EXPECT_EQ(rec->rounds, 12);
        Bytes in = p, out(16, 0), back(16, 0);
        aria_encryptBlock(rec, in.data(), out.data());
        EXPECT_EQ(out, hex("d718fbd6ab644c739da95f3be6451778"));
        EXPECT_EQ(in, p);
        aria_decryptBlock(rec, out.data(), back.data());
        EXPECT_EQ(back, p);
        aria_freeKey(&rec);
        EXPECT_EQ(rec, nullptr);
    }
    {
        const Bytes key = hex("0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe");
        const Bytes p = hex("02132435465768798a9bacbdcedfe0f1");
        SecureBlock<Rc6Key> rec(1);
        // The RC6, Serpent and Twofish set-up functions return 1 on success, where those of
        // Camellia and ARIA return 0, so the results must not be tested alike.
        ASSERT_EQ(rc6_setKey(key.data(), rec.get()), 1);
        Bytes in = p, out(16, 0), back(16, 0);
        // The last argument chooses the direction: 1 encrypts and 0 decrypts.
        rc6_cryptBlock(rec.get(), in.data(), out.data(), 1);
        EXPECT_EQ(out, hex("c8241816f0d7e48920ad16a1674e5d48"));
        EXPECT_EQ(in, p);
        rc6_cryptBlock(rec.get(), out.data(), back.data(), 0);
        EXPECT_EQ(back, p);
        rc6_cryptBlock(rec.get(), out.data(), back.data(), 7);  // any other value decrypts
        EXPECT_EQ(back, p);
    }
    {
        const Bytes key = hex("8000000000000000000000000000000000000000000000000000000000000000");
        SecureBlock<SerpentKey> rec(1);
        ASSERT_EQ(serpent_setKey(key.data(), rec.get()), 1);
        // The key's first byte is 80 and the next three are 00, so a little-endian load gives 0x80
        // where a big-endian one would give 0x80000000.
        EXPECT_EQ(rec.get()->key[0], 0x80u);  // little-endian key words
        const Bytes p(16, 0);
        // The plaintext is all zeros, so the output gets a non-zero fill to keep the two buffers
        // distinct if the arguments are swapped.
        Bytes in = p, out(16, 0x55), back(16, 0);
        serpent_encryptBlock(in.data(), out.data(), rec.get());
        EXPECT_EQ(out, hex("a223aa1288463c0e2be38ebd825616c0"));
        EXPECT_EQ(in, p);
        serpent_decryptBlock(out.data(), back.data(), rec.get());
        EXPECT_EQ(back, p);
    }
    {
        const Bytes key(32, 0);
        SecureBlock<TwofishKey> rec(1);
        ASSERT_EQ(twofish_setKey(key.data(), rec.get()), 1);
        Bytes block(16, 0);
        // This routine takes a single block pointer and works in place, so there is no argument
        // order to check, only the value and the way back.
        twofish_encryptBlock(block.data(), rec.get());
        EXPECT_EQ(block, hex("57ff739d4dc92c1bd7fc01700cc8216f"));
        twofish_decryptBlock(block.data(), rec.get());
        EXPECT_EQ(block, Bytes(16, 0));
    }
}

// CBC over three blocks against `openssl enc -nopad`.
TEST(Ciphers128, CbcMatchesOpenSsl)
{
    struct Case {
        SymAlgId id;
        size_t keyLength;
        const char* cipher;
    };
    const Case cases[] = {
        {SYM_CAMELLIA256, 32, "30f1d2763fad364fdfffb8fa925924c7aad6b237f53f7738b408e71ce08f19343c800a0dcc690f5b6e061ce9b9149b04"},
        {SYM_CAMELLIA128, 16, "1d3722c87afeeb813445b1edb9e2fa46d3b06bb236536aad382038540762793a8238f2f7fd9fb89a554f08cb96eb0ab3"},
        {SYM_ARIA256, 32, "8c43b465fb06679927f3ace9c723d86d04156ba86695cd3099760a26a0126924fca5147d9222208f4f5e6c756d009cc2"},
        {SYM_ARIA192, 24, "a3468677078bfa1279693fff2d8bf9b348bb0c4db5c8d20fde76924a09c789ad651f54b9b1b693e7d64042e92e7c18f1"},
    };
    Bytes key(32);
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<uint8_t>(i);
    const Bytes iv = hex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
    // The cast wraps the byte pattern modulo 256: i = 6 gives 233 and i = 7 gives 270, stored as
    // 14. Since 37 is odd, the 48 bytes are all different and the three blocks differ too.
    Bytes plain(48);
    for (int i = 0; i < 48; ++i)
        plain[i] = static_cast<uint8_t>(i * 37 + 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Shorter keys are prefixes of the one 32-byte key, so a 16-byte case uses bytes 00 to 0f.
        const cSymAlgHandle a = makeCipher(c.id, Bytes(key.begin(), key.begin() + c.keyLength));
        ASSERT_TRUE(a);
        Bytes out(48);
        // The CBC encryption is called through the object's function pointer, which needs the
        // object passed again and takes input before output. sym_cbcDecrypt below takes output
        // first. Both calls receive the same IV.
        ASSERT_EQ(a->blockEncrypt_(a.get(), iv.data(), plain.data(), out.data(), out.size()), CR_OK);
        EXPECT_EQ(out, hex(c.cipher));
        Bytes back(48);
        ASSERT_EQ(sym_cbcDecrypt(a.get(), iv.data(), back.data(), out.data(), out.size()), CR_OK);
        EXPECT_EQ(back, plain);
    }
}

// A thousand chained encryptions of the zero block (the last block of
// `openssl enc -<cipher>-cbc -nopad` over 16000 zero bytes with a zero IV),
// so that most entries of the substitution tables take part, then a
// thousand decryptions back to zero, for every key length.
TEST(Ciphers128, IteratedCamelliaAndAriaMatchOpenSsl)
{
    struct Case {
        SymAlgId id;
        size_t keyLength;
        const char* last;
    };
    const Case cases[] = {
        {SYM_CAMELLIA128, 16, "16825c24135b84871694c9c2c1b2d6fa"},
        {SYM_CAMELLIA192, 24, "26a2dcf6d3ac4c988cf4ee47beb56ecb"},
        {SYM_CAMELLIA256, 32, "1fcb1c9b4771c98979b56bc958ac683b"},
        {SYM_ARIA128, 16, "94e926a29e43ef500abf431ed3e977af"},
        {SYM_ARIA192, 24, "e2812026dc4e92735658a74fbe893260"},
        {SYM_ARIA256, 32, "8cf0f11a4c57e2422698c132b7ce7643"},
    };
    Bytes key(32);
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<uint8_t>(i * 29 + 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const cSymAlgHandle a = makeCipher(c.id, Bytes(key.begin(), key.begin() + c.keyLength));
        ASSERT_TRUE(a);
        Bytes x(16, 0);
        // Each pass encrypts the previous result in place. This equals CBC over zero blocks, where
        // every block is E(0 ^ previous), so pass 1000 gives the last block of 16000 bytes.
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(sym_encryptBlocks(a.get(), x.data(), x.data(), 16), CR_OK);
        EXPECT_EQ(x, hex(c.last));
        // Running back the same number of steps checks decryption on the 1000 different inputs of
        // the chain, not just on one vector.
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(sym_decryptBlocks(a.get(), x.data(), x.data(), 16), CR_OK);
        EXPECT_EQ(x, Bytes(16, 0));
    }
}

// Twofish, Serpent and RC6 always run the 256-bit schedule: a short key is
// the key followed by zero bytes, a long one its first 32 bytes. Keys sit
// in exact-size heap blocks so that a read past their end shows under ASan.
TEST(Ciphers128, ShortAndLongKeysOfFixedKeyCiphers)
{
    const Bytes plain = pattern(32, 3);
    for (SymAlgId id : {SYM_TWOFISH, SYM_TWOFISH_OWN, SYM_SERPENT, SYM_RC6}) {
        // The lengths lie on both sides of 32 and include 0, so padding, cutting and the empty key
        // are all covered.
        for (size_t n : {0, 1, 5, 16, 24, 31, 33, 40}) {
            SCOPED_TRACE(std::to_string(id) + " key " + std::to_string(n));
            const Bytes full = pattern(n, 11);
            // A length of 0 still allocates one byte, which gives sym_create a valid pointer. That
            // byte is left unset, and the length passed stays 0.
            std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
            if (n)
                std::memcpy(exact.get(), full.data(), n);
            cSymAlgHandle shortAlg;
            // Called directly instead of through makeCipher, because the key has to come from the
            // exact-size block and not from a vector.
            ASSERT_EQ(sym_create(shortAlg.out(), id, exact.get(), n), CR_OK);
            Bytes ref = full;
            // One resize handles both cases: a 5-byte key gains 27 zero bytes, and a 40-byte key
            // loses its last 8.
            ref.resize(32, 0);
            const cSymAlgHandle refAlg = makeCipher(id, ref);
            ASSERT_TRUE(refAlg);
            Bytes a(32), b(32);
            ASSERT_EQ(sym_encryptBlocks(shortAlg.get(), a.data(), plain.data(), 32), CR_OK);
            ASSERT_EQ(sym_encryptBlocks(refAlg.get(), b.data(), plain.data(), 32), CR_OK);
            EXPECT_EQ(a, b);
            // The key size starts at -1 so that a reported 0 proves GetSizes wrote it.
            int bs = 0, ks = -1;
            EXPECT_EQ(shortAlg->GetSizes(&bs, &ks), 1);
            EXPECT_EQ(bs, 16);
            // Twofish and Serpent never record a key length; RC6 reports
            // the length given.
            EXPECT_EQ(ks, id == SYM_RC6 ? static_cast<int>(n) : 0);
        }
    }
    // A 16-byte key is not standard Twofish-128: key 0, block 0 gives the
    // 256-bit table's value, not the 128-bit table's 9f589f5cf6122c32....
    const cSymAlgHandle tf = makeCipher(SYM_TWOFISH, Bytes(16, 0));
    Bytes out(16);
    // Both tables start from an all-zero key and block, so the result alone tells which key
    // schedule ran.
    ASSERT_EQ(sym_encryptBlocks(tf.get(), out.data(), Bytes(16, 0).data(), 16), CR_OK);
    EXPECT_EQ(out, hex("57ff739d4dc92c1bd7fc01700cc8216f"));
}

TEST(Ciphers128, CamelliaAndAriaKeyLengths)
{
    // Forty bytes cover the longest length tried in the loops, so those calls describe memory that
    // really exists.
    const Bytes key = pattern(40, 5);
    // The number does not choose the variant: the key length does.
    const SymAlgId camellia[] = {SYM_CAMELLIA128, SYM_CAMELLIA192, SYM_CAMELLIA256};
    const SymAlgId aria[] = {SYM_ARIA128, SYM_ARIA192, SYM_ARIA256};
    const Bytes plain = pattern(16, 9);
    for (const SymAlgId* fam : {camellia, aria}) {
        for (size_t n : {16, 24, 32}) {
            // The first number of the family sets the reference for this length and the other two
            // must match it: SYM_CAMELLIA256 with a 16-byte key encrypts exactly as
            // SYM_CAMELLIA128 does.
            Bytes ref;
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(std::to_string(fam[k]) + " len " + std::to_string(n));
                const cSymAlgHandle a = makeCipher(fam[k], Bytes(key.begin(), key.begin() + n));
                ASSERT_TRUE(a);
                int bs = 0, ks = 0;
                EXPECT_EQ(a->GetSizes(&bs, &ks), 1);
                EXPECT_EQ(bs, 16);
                EXPECT_EQ(ks, static_cast<int>(n));
                Bytes out(16);
                ASSERT_EQ(sym_encryptBlocks(a.get(), out.data(), plain.data(), 16), CR_OK);
                if (k == 0)
                    ref = out;
                else
                    EXPECT_EQ(out, ref);
            }
        }
        for (size_t n : {0, 1, 8, 15, 17, 20, 23, 25, 31, 33, 40}) {
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(std::to_string(fam[k]) + " bad len " + std::to_string(n));
                // The pointer starts as a non-null dummy that is never dereferenced, so the null
                // check afterwards shows that a refused creation clears the caller's pointer.
                cSymAlg* p = reinterpret_cast<cSymAlg*>(1);
                EXPECT_EQ(sym_create(&p, fam[k], key.data(), n), CR_CIPHER_UNAVAILABLE);
                EXPECT_EQ(p, nullptr);
            }
        }
    }
    // A length whose bit count wraps to 128 in 32 bits is still refused.
    const size_t wraps = (static_cast<size_t>(1) << 29) + 16;
    for (SymAlgId id : {SYM_CAMELLIA128, SYM_CAMELLIA256}) {
        cSymAlg* p = nullptr;
        EXPECT_EQ(sym_create(&p, id, key.data(), wraps), CR_CIPHER_UNAVAILABLE);
        EXPECT_EQ(p, nullptr);
    }
    // The key set-up functions' own results.
    CamelliaKey* crec = nullptr;
    // An unsupported size of 160 bits gives 1 and leaves the record null, while a null record slot
    // gives 2. Freeing through a valid slot that holds null still succeeds with 0.
    EXPECT_EQ(camellia_setKey(&crec, key.data(), 160), 1);
    EXPECT_EQ(crec, nullptr);
    EXPECT_EQ(camellia_setKey(nullptr, key.data(), 128), 2);
    EXPECT_EQ(camellia_freeKey(nullptr), 2);
    EXPECT_EQ(camellia_freeKey(&crec), 0);
    AriaKey* arec = nullptr;
    // ARIA reports its errors as negative numbers: -1 for a key of 20 bytes and -5 for a null key.
    // Neither call leaves a record behind.
    EXPECT_EQ(aria_setKey(&arec, key.data(), 20), -1);
    EXPECT_EQ(aria_setKey(&arec, nullptr, 16), -5);
    EXPECT_EQ(arec, nullptr);
    ASSERT_EQ(aria_setKey(&arec, key.data(), 24), 0);
    EXPECT_EQ(arec->rounds, 14);
    aria_freeKey(&arec);
    EXPECT_EQ(arec, nullptr);
    aria_freeKey(&arec);  // twice is harmless
}

TEST(Ciphers128, LengthsAndInPlace)
{
    for (const IdLen& c : kIds) {
        SCOPED_TRACE(c.id);
        // The cipher number seeds the key pattern, so the ciphers do not all run on the same key
        // bytes.
        const cSymAlgHandle a = makeCipher(c.id, pattern(c.keyLength, c.id));
        ASSERT_TRUE(a);
        const Bytes in = pattern(64, 2);
        // None of these is a multiple of 16. With 17 and 24 a whole first block is available, yet
        // the output must stay untouched, so the length has to be checked before any block is
        // processed.
        for (size_t bad : {8, 15, 17, 24}) {
            Bytes out(64, 0xa5);
            EXPECT_EQ(sym_encryptBlocks(a.get(), out.data(), in.data(), bad), CR_NOT_BLOCK_MULTIPLE);
            EXPECT_EQ(sym_decryptBlocks(a.get(), out.data(), in.data(), bad), CR_NOT_BLOCK_MULTIPLE);
            EXPECT_EQ(out, Bytes(64, 0xa5));
        }
        Bytes out(64, 0xa5);
        // Zero is a multiple of the block size, so it succeeds, and it writes nothing.
        EXPECT_EQ(sym_encryptBlocks(a.get(), out.data(), in.data(), 0), CR_OK);
        EXPECT_EQ(out, Bytes(64, 0xa5));
        ASSERT_EQ(sym_encryptBlocks(a.get(), out.data(), in.data(), 64), CR_OK);
        // Each block by itself.
        Bytes one(16);
        // The fourth block encrypted alone must equal bytes 48 to 63 of the long call, which shows
        // that no state passes from block to block.
        ASSERT_EQ(sym_encryptBlocks(a.get(), one.data(), in.data() + 48, 16), CR_OK);
        EXPECT_EQ(Bytes(out.begin() + 48, out.end()), one);
        Bytes buf = in;
        ASSERT_EQ(sym_encryptBlocks(a.get(), buf.data(), buf.data(), 64), CR_OK);
        EXPECT_EQ(buf, out);
        ASSERT_EQ(sym_decryptBlocks(a.get(), buf.data(), buf.data(), 64), CR_OK);
        EXPECT_EQ(buf, in);
    }
}

// CFB in uneven pieces and CBC, both ways, for every number.
TEST(Ciphers128, CfbAndCbcRoundTrips)
{
    const Bytes plain = pattern(100, 4);
    const Bytes iv = pattern(16, 8);
    for (const IdLen& c : kIds) {
        SCOPED_TRACE(c.id);
        const cSymAlgHandle a = makeCipher(c.id, pattern(c.keyLength, 30 + c.id));
        ASSERT_TRUE(a);
        Bytes ct(100);
        ASSERT_EQ(sym_cfbInit(a.get(), iv.data()), CR_OK);
        // The cuts test how the stream resumes. The first piece stops 7 bytes into a block, the
        // second goes on from there to offset 48, a block boundary, and the third ends at 100, 4
        // bytes into the seventh block.
        ASSERT_EQ(sym_cfbEncrypt(a.get(), ct.data(), plain.data(), 7), CR_OK);
        ASSERT_EQ(sym_cfbEncrypt(a.get(), ct.data() + 7, plain.data() + 7, 41), CR_OK);
        ASSERT_EQ(sym_cfbEncrypt(a.get(), ct.data() + 48, plain.data() + 48, 52), CR_OK);
        // Against the byte-wise model over the object's own ECB.
        CfbModel model(a.get(), iv.data());
        Bytes expect(100);
        // The model takes all 100 bytes in one run, so a match also shows that the pieces above do
        // not affect the result.
        model.run(false, plain.data(), expect.data(), 100);
        EXPECT_EQ(ct, expect);
        Bytes back = ct;
        // CFB keeps its position and register in the object between calls, so the IV has to be
        // loaded again before decrypting from the start.
        ASSERT_EQ(sym_cfbInit(a.get(), iv.data()), CR_OK);
        ASSERT_EQ(sym_cfbDecrypt(a.get(), back.data(), back.data(), 100), CR_OK);
        EXPECT_EQ(back, plain);

        // CBC needs whole blocks, so the 100 bytes are trimmed to 96, which is six blocks.
        Bytes p96(plain.begin(), plain.begin() + 96), cbc(96), cbcBack(96);
        ASSERT_EQ(a->blockEncrypt_(a.get(), iv.data(), p96.data(), cbc.data(), 96), CR_OK);
        // First block: E(p0 ^ iv).
        Bytes x(16), e(16);
        for (int i = 0; i < 16; ++i)
            x[i] = static_cast<uint8_t>(p96[i] ^ iv[i]);
        ASSERT_EQ(sym_encryptBlocks(a.get(), e.data(), x.data(), 16), CR_OK);
        EXPECT_EQ(Bytes(cbc.begin(), cbc.begin() + 16), e);
        ASSERT_EQ(sym_cbcDecrypt(a.get(), iv.data(), cbcBack.data(), cbc.data(), 96), CR_OK);
        EXPECT_EQ(cbcBack, p96);
        // Decrypting in place overwrites each ciphertext block that the next one still needs for
        // its XOR, so this fails unless that block is saved first. It runs last because it
        // destroys cbc.
        ASSERT_EQ(sym_cbcDecrypt(a.get(), iv.data(), cbc.data(), cbc.data(), 96), CR_OK);
        EXPECT_EQ(cbc, p96);
    }
}

TEST(Ciphers128, Names)
{
    EXPECT_STREQ(cAlgTFish::GetName(), "TWOFISH");
    EXPECT_STREQ(cAlgSerpent::GetName(), "SERPENT");
    EXPECT_STREQ(cAlgRC6::GetName(), "RC6");
    // Both Twofish numbers share one name, so the name cannot be used to tell them apart.
    EXPECT_STREQ(sym_getName(SYM_TWOFISH_OWN), "TWOFISH");
    EXPECT_STREQ(sym_getName(SYM_TWOFISH), "TWOFISH");
    EXPECT_STREQ(sym_getName(SYM_SERPENT), "SERPENT");
    EXPECT_STREQ(sym_getName(SYM_RC6), "RC6");
    EXPECT_STREQ(sym_getName(SYM_CAMELLIA192), "Camellia-192");
    EXPECT_STREQ(sym_getName(SYM_ARIA256), "ARIA-256");
}

// Its own suite, so its own process: the MDS tables are first built here,
// by several threads setting up Twofish keys at the same moment.
TEST(TwofishThreads, ConcurrentFirstKeySetup)
{
    constexpr int kThreads = 8;
    // Acts as a starting gate: each thread adds one and then spins until all eight have arrived,
    // so that the key set-ups overlap as closely as possible.
    std::atomic<int> ready{0};
    // Sized before any thread starts and never resized, with each thread writing only its own
    // element, so the results need no lock.
    std::vector<Bytes> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([t, &ready, &results] {
            const Bytes key = pattern(32, 100 + t), plain = pattern(16, 200 + t);
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            cSymAlgHandle p;
            // A failed creation leaves this thread's result empty, and the comparison after the
            // join then reports it.
            if (sym_create(p.out(), SYM_TWOFISH, key.data(), key.size()) != CR_OK)
                return;
            Bytes out(16);
            sym_encryptBlocks(p.get(), out.data(), plain.data(), 16);
            results[t] = out;
        });
    }
    // Every thread must have finished before the results are read below.
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        // The same key and plaintext are run again on one thread, so a result spoiled by the
        // concurrent set-up shows as a difference.
        const cSymAlgHandle a = makeCipher(SYM_TWOFISH, pattern(32, 100 + t));
        Bytes out(16);
        ASSERT_EQ(sym_encryptBlocks(a.get(), out.data(), pattern(16, 200 + t).data(), 16), CR_OK);
        EXPECT_EQ(results[t], out);
    }
    // And the tables are the right ones.
    const cSymAlgHandle z = makeCipher(SYM_TWOFISH, Bytes(32, 0));
    // If the shared tables were built wrong, the threads and the rerun could still agree with each
    // other, so a published answer is needed as well.
    Bytes out(16);
    ASSERT_EQ(sym_encryptBlocks(z.get(), out.data(), Bytes(16, 0).data(), 16), CR_OK);
    EXPECT_EQ(out, hex("57ff739d4dc92c1bd7fc01700cc8216f"));
}

} // namespace
