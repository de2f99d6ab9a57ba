// The 64-bit-block ciphers: DES, Triple-DES, Blowfish, CAST5, IDEA, GOST and
// RC2, against published vectors and through the registry and its modes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/crypto/CipherTestUtil.h"
#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/ciphers/Blowfish.h"
#include "CertificateLib/ciphers/Cast5.h"
#include "CertificateLib/ciphers/Cast5Internal.h"
#include "CertificateLib/ciphers/Des.h"
#include "CertificateLib/ciphers/Gost.h"
#include "CertificateLib/ciphers/Idea.h"
#include "CertificateLib/ciphers/Rc2.h"
#include "CertificateLib/ciphers/SymAlg.h"

using namespace ciphertest;

namespace {

// Encrypts the whole buffer in one sym_encryptBlocks call and returns the result in a new buffer.
// The status is checked with EXPECT, so after a refusal the caller still gets a buffer and its own
// comparison runs too. Callers may pass makeCipher(...).get() directly, because the temporary
// handle lives until the end of the full expression, which includes this call.
Bytes ecb(cSymAlg* a, const Bytes& in)
{
    Bytes out(in.size());
    EXPECT_EQ(sym_encryptBlocks(a, out.data(), in.data(), in.size()), CR_OK);
    return out;
}

Bytes cat(const Bytes& a, const Bytes& b)
{
    Bytes r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

// One known-answer case in hex text. The strings are decoded with hex() at each use, and the key
// text doubles as the trace label that shows which case failed.
struct Vec {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Exactly 24 bytes, so three full 8-byte blocks: the trailing space counts, and there is no
// terminating zero as a string literal would have.
const Bytes kNowIs = {'N', 'o', 'w', ' ', 'i', 's', ' ', 't', 'h', 'e', ' ', 't',
                      'i', 'm', 'e', ' ', 'f', 'o', 'r', ' ', 'a', 'l', 'l', ' '};

// ---------------------------------------------------------------- DES

// SP 800-20 (variable plaintext, variable key, permutation and substitution
// tables) and the classic worked example.
const Vec kDes[] = {
    {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    {"0101010101010101", "4000000000000000", "dd7f121ca5015619"},
    {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"1046913489980131", "0000000000000000", "88d55e54f54c97b4"},
    {"7ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},
    {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
};

// Runs each vector twice, first through the bare schedule and block function, then through a
// registry object, so a failure in only the second half points at the wrapper and not at the
// cipher core.
TEST(Des, PublishedVectors)
{
    for (const Vec& v : kDes) {
        SCOPED_TRACE(v.key);
        DesSchedule ks;
        // The temporary from hex() is destroyed at the end of this statement, so the schedule has
        // to hold everything derived from the key and may not point back at the key bytes.
        ASSERT_EQ(des_setKey(hex(v.key).data(), &ks), 1);
        Bytes out(8);
        des_cryptBlock(hex(v.plain).data(), out.data(), &ks, DES_ENCRYPT);
        EXPECT_EQ(out, hex(v.cipher));
        // Input and output are the same buffer here, so des_cryptBlock must take in the whole
        // block before it writes any of the result.
        des_cryptBlock(out.data(), out.data(), &ks, DES_DECRYPT);
        EXPECT_EQ(out, hex(v.plain));
        // Through the registry.
        cSymAlgHandle a = makeCipher(SYM_DES, hex(v.key));
        EXPECT_EQ(ecb(a.get(), hex(v.plain)), hex(v.cipher));
    }
}

// FIPS 81: ECB, CBC and 64-bit CFB of "Now is the time for all ".
TEST(Des, Fips81Modes)
{
    const Bytes key = hex("0123456789abcdef"), iv = hex("1234567890abcdef");
    cSymAlgHandle a = makeCipher(SYM_DES, key);
    EXPECT_EQ(ecb(a.get(), kNowIs), hex("3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53"));

    const Bytes cbc = hex("e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6");
    Bytes out(24), back(24);
    // Argument orders differ between the two directions: blockEncrypt_ takes the IV, then input,
    // then output, while sym_cbcDecrypt takes the IV, then output, then input. Swapping the
    // buffers still compiles wherever both are writable.
    ASSERT_EQ(a->blockEncrypt_(a.get(), iv.data(), kNowIs.data(), out.data(), 24), CR_OK);
    EXPECT_EQ(out, cbc);
    ASSERT_EQ(sym_cbcDecrypt(a.get(), iv.data(), back.data(), cbc.data(), 24), CR_OK);
    EXPECT_EQ(back, kNowIs);

    const Bytes cfb = hex("f3096249c7f46e51a69e839b1a92f78403467133898ea622");
    // CFB keeps its feedback inside the cipher object, so the IV is loaded once here and not
    // passed with the data.
    ASSERT_EQ(sym_cfbInit(a.get(), iv.data()), CR_OK);
    ASSERT_EQ(sym_cfbEncrypt(a.get(), out.data(), kNowIs.data(), 24), CR_OK);
    EXPECT_EQ(out, cfb);
    // Loading the IV again is required before decrypting with the same object. Without it the
    // feedback would continue from the end of the 24 bytes just encrypted, and the first block
    // would come out wrong.
    ASSERT_EQ(sym_cfbInit(a.get(), iv.data()), CR_OK);
    ASSERT_EQ(sym_cfbDecrypt(a.get(), back.data(), cfb.data(), 24), CR_OK);
    EXPECT_EQ(back, kNowIs);
}

// Checks which key bits matter to DES: seven bits of each of the first eight bytes, with missing
// bytes taken as zero and extra bytes dropped.
TEST(Des, ParityBitsIgnoredAndShortKeysPadded)
{
    // Each byte of this key is odd, so clearing the lowest bit changes all eight parity bits: 01
    // becomes 00, 23 becomes 22, and so on to ef, which becomes ee.
    const Bytes key = hex("0123456789abcdef");
    // Every parity (lowest) bit changed.
    const Bytes flipped = hex("0022446688aaccee");
    const Bytes plain = pattern(32, 1);
    EXPECT_EQ(ecb(makeCipher(SYM_DES, flipped).get(), plain), ecb(makeCipher(SYM_DES, key).get(), plain));

    // Five bytes are three short of a DES key, so the object must behave as if 00 00 00 had been
    // appended.
    const Bytes five = hex("0123456789");
    EXPECT_EQ(ecb(makeCipher(SYM_DES, five).get(), plain),
              ecb(makeCipher(SYM_DES, hex("0123456789000000")).get(), plain));
    // Longer keys: only the first 8 bytes count.
    EXPECT_EQ(ecb(makeCipher(SYM_DES, hex("0123456789abcdefffff")).get(), plain),
              ecb(makeCipher(SYM_DES, key).get(), plain));
}

// ---------------------------------------------------------------- Triple-DES

TEST(TripleDes, EqualThirdsIsSingleDes)
{
    // Triple-DES encrypts, decrypts and encrypts again. With the same key in all three places the
    // decryption undoes the first step, which leaves one DES encryption, so the single-DES answer
    // for this key must appear.
    const Bytes k = hex("133457799bbcdff1");
    const Bytes k3 = cat(cat(k, k), k);
    cSymAlgHandle t = makeCipher(SYM_3DES, k3);
    EXPECT_EQ(ecb(t.get(), hex("0123456789abcdef")), hex("85e813540f0ab405"));
    // One schedule for each 8-byte third of the key; tdes_setKey fills all three from the 24
    // bytes.
    DesSchedule ks[3];
    ASSERT_EQ(tdes_setKey(k3.data(), ks), 1);
    Bytes out(8);
    tdes_cryptBlock(hex("0123456789abcdef").data(), out.data(), ks, DES_ENCRYPT);
    EXPECT_EQ(out, hex("85e813540f0ab405"));
}

// Vectors made with `openssl enc -des-ede3` / `-des-ede3-cbc`.
TEST(TripleDes, SixteenByteKeyIsKeyAndZeroThird)
{
    // Two blocks are encrypted under a 16-byte key, which the object must extend with eight zero
    // bytes. The same answer is then required from a 24-byte key with those zeros written out, and
    // a different one when the first third is repeated as the third.
    const Bytes plain = hex("000102030405060708090a0b0c0d0e0f");
    const Bytes k16 = hex("0123456789abcdeffedcba9876543210");
    const Bytes expected = hex("134760172b9de20736d358f50b006614");
    EXPECT_EQ(ecb(makeCipher(SYM_3DES, k16).get(), plain), expected);
    EXPECT_EQ(ecb(makeCipher(SYM_3DES, cat(k16, Bytes(8, 0))).get(), plain), expected);
    // Not two-key Triple-DES (K3 = K1).
    EXPECT_NE(ecb(makeCipher(SYM_3DES, cat(k16, hex("0123456789abcdef"))).get(), plain), expected);
}

TEST(TripleDes, ThreeKeyCbc)
{
    const Bytes key = hex("0123456789abcdef23456789abcdef01456789abcdef0123");
    const Bytes iv = hex("0102030405060708");
    const Bytes plain = hex("000102030405060708090a0b0c0d0e0f");
    const Bytes cipher = hex("e22f3f1f4f69703f9200c265b3fb6099");
    cSymAlgHandle a = makeCipher(SYM_3DES, key);
    Bytes out(16);
    ASSERT_EQ(a->blockEncrypt_(a.get(), iv.data(), plain.data(), out.data(), 16), CR_OK);
    EXPECT_EQ(out, cipher);
    // The output buffer is reused, so the ciphertext in it from the encryption above is
    // overwritten, and the next check sees only what decryption wrote.
    ASSERT_EQ(sym_cbcDecrypt(a.get(), iv.data(), out.data(), cipher.data(), 16), CR_OK);
    EXPECT_EQ(out, plain);
    // Decryption with separate schedules in the right order.
    DesSchedule ks[3];
    tdes_setKey(key.data(), ks);
    Bytes blk(8);
    // Undoes the first CBC block by hand. Block decryption gives the plaintext XORed with the IV,
    // so the loop below removes the IV and leaves the first 8 plaintext bytes. Applying the three
    // schedules in encryption order would not give this result.
    tdes_cryptBlock(cipher.data(), blk.data(), ks, DES_DECRYPT);
    for (int i = 0; i < 8; ++i)
        blk[i] ^= iv[i];
    EXPECT_EQ(blk, Bytes(plain.begin(), plain.begin() + 8));
}

// ---------------------------------------------------------------- Blowfish

// The designer's vectors with 8-byte keys.
const Vec kBlowfish[] = {
    {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
    {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
};

TEST(Blowfish, PublishedVectors)
{
    for (const Vec& v : kBlowfish) {
        SCOPED_TRACE(v.key);
        // All three Blowfish numbers must give the same ciphertext for the same 8-byte key: the
        // number does not pad or stretch a key of this length to its own nominal size.
        for (uint32_t id : {SYM_BLOWFISH, SYM_BLOWFISH256, SYM_BLOWFISH448}) {
            cSymAlgHandle a = makeCipher(id, hex(v.key));
            EXPECT_EQ(ecb(a.get(), hex(v.plain)), hex(v.cipher));
            Bytes back(8);
            ASSERT_EQ(sym_decryptBlocks(a.get(), back.data(), hex(v.cipher).data(), 8), CR_OK);
            EXPECT_EQ(back, hex(v.plain));
        }
    }
}

// The designer's variable-key-length set (key F0E1D2..., plaintext
// FEDCBA9876543210), through the core with the key as given.
TEST(Blowfish, VariableKeyLengths)
{
    // Case n uses only the first n of these 24 bytes, so n = 1 uses f0 alone and n = 3 uses
    // f0e1d2. The matching answer is expected[n - 1].
    const Bytes key = hex("f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677");
    const char* expected[] = {"f9ad597c49db005e", "e91d21c1d961a6d6", "e9c2b70a1bc65cf3",
                              "be1e639408640f05", "b39e44481bdb1e6e", "9457aa83b1928c0d",
                              "8bb77032f960629d", "e87a244e2cc85e82", "15750e7a4f4ec577",
                              "122ba70b3ab64ae0", "3a833c9affc537f6", "9409da87a90f6bf2",
                              "884f80625060b8b4", "1f85031c19e11968", "79d9373a714ca34f",
                              "93142887ee3be15c", "03429e838ce2d14b", "a4299e27469ff67b",
                              "afd5aed1c1bc96a8", "10851c0e3858da9f", "e6f51ed79b9db21f",
                              "64a6e14afd36b46f", "80c7d7d45a5479ad", "05044b62fa52d080"};
    // One schedule is reused for all 24 lengths, so blowfish_setKey must start from the initial
    // tables each time. Anything left over from the previous key would spoil the next answer.
    std::unique_ptr<BlowfishSchedule> ks(new BlowfishSchedule);
    for (int n = 1; n <= 24; ++n) {
        SCOPED_TRACE(n);
        // The length is given in bits, hence 8 * n, and the key pointer stays at the start of the
        // buffer. Success is any nonzero value.
        ASSERT_NE(blowfish_setKey(8 * n, key.data(), ks.get()), 0);
        uint32_t l = 0xfedcba98u, r = 0x76543210u;
        blowfish_encryptBlock(&l, &r, ks.get());
        const Bytes c = hex(expected[n - 1]);
        // The top byte is widened to uint32_t before the shift because a byte promotes to signed
        // int, where a value of 0x80 or more shifted by 24 would not fit. The lower three shifts
        // stay within int. The halves are compared as big-endian words.
        EXPECT_EQ(l, (uint32_t(c[0]) << 24) | (c[1] << 16) | (c[2] << 8) | c[3]);
        EXPECT_EQ(r, (uint32_t(c[4]) << 24) | (c[5] << 16) | (c[6] << 8) | c[7]);
        blowfish_decryptBlock(&l, &r, ks.get());
        EXPECT_EQ(l, 0xfedcba98u);
        EXPECT_EQ(r, 0x76543210u);
    }
    // A length of zero and a null key are both refused with 0; the second call passes an otherwise
    // valid length of 64 bits, so only the pointer can be the cause.
    EXPECT_EQ(blowfish_setKey(0, key.data(), ks.get()), 0);
    EXPECT_EQ(blowfish_setKey(64, nullptr, ks.get()), 0);
}

// Covers the key handling that the object adds around the core: short keys are padded, long ones
// cut, and GetSizes reports the length after that adjustment.
TEST(Blowfish, KeyLengthRules)
{
    const Bytes plain = pattern(24, 5);
    const Bytes key = pattern(60, 6);
    // 0 to 4 bytes: zero-padded to five, not cycled.
    for (size_t n : {size_t(0), size_t(3), size_t(4)}) {
        SCOPED_TRACE(n);
        const Bytes shortKey(key.begin(), key.begin() + n);
        // With three bytes a b c the object must use a b c 0 0. The Blowfish key schedule by
        // itself would repeat them as a b c a b c, which is a different key. For n = 0 the key is
        // five zero bytes.
        Bytes five = shortKey;
        five.resize(5, 0);
        cSymAlgHandle a = makeCipher(SYM_BLOWFISH, shortKey);
        EXPECT_EQ(ecb(a.get(), plain), ecb(makeCipher(SYM_BLOWFISH, five).get(), plain));
        int bs = 0, ksz = 0;
        ASSERT_NE(a->GetSizes(&bs, &ksz), 0);
        // The reported size is the padded length of 5, not the 0, 3 or 4 bytes that were passed
        // in.
        EXPECT_EQ(ksz, 5);
    }
    {
        // The core given exactly 32 bits repeats the four bytes, while the object pads them to
        // five. The two must therefore disagree; equal output would mean the object handed the
        // short key to the core unpadded.
        std::unique_ptr<BlowfishSchedule> four(new BlowfishSchedule);
        blowfish_setKey(32, key.data(), four.get());
        uint32_t l = 1, r = 2;
        blowfish_encryptBlock(&l, &r, four.get());
        // The same block as the words 1 and 2 above, written out as big-endian bytes so that it
        // can go through the object.
        const Bytes pt = {0, 0, 0, 1, 0, 0, 0, 2};
        EXPECT_NE(ecb(makeCipher(SYM_BLOWFISH, Bytes(key.begin(), key.begin() + 4)).get(), pt),
                  Bytes({uint8_t(l >> 24), uint8_t(l >> 16), uint8_t(l >> 8), uint8_t(l),
                         uint8_t(r >> 24), uint8_t(r >> 16), uint8_t(r >> 8), uint8_t(r)}));
    }
    // More than 56 bytes: the first 56.
    EXPECT_EQ(ecb(makeCipher(SYM_BLOWFISH, key).get(), plain),
              ecb(makeCipher(SYM_BLOWFISH, Bytes(key.begin(), key.begin() + 56)).get(), plain));
    int bs = 0, ksz = 0;
    // Twenty bytes are accepted and reported as 20, although the nominal size for SYM_BLOWFISH is
    // 16: here the caller's length decides, within the limits of 5 and 56.
    cSymAlgHandle twenty = makeCipher(SYM_BLOWFISH, Bytes(key.begin(), key.begin() + 20));
    ASSERT_NE(twenty->GetSizes(&bs, &ksz), 0);
    EXPECT_EQ(bs, 8);
    EXPECT_EQ(ksz, 20);
    // The 60-byte key must be reported as 56, the part that is really used.
    ASSERT_NE(makeCipher(SYM_BLOWFISH, key)->GetSizes(&bs, &ksz), 0);
    EXPECT_EQ(ksz, 56);
}

// `openssl enc -bf-cbc` with a 16-byte key.
TEST(Blowfish, CbcAgainstOpenSsl)
{
    cSymAlgHandle a = makeCipher(SYM_BLOWFISH, hex("0123456789abcdeff0e1d2c3b4a59687"));
    const Bytes iv = hex("fedcba9876543210"), plain = hex("000102030405060708090a0b0c0d0e0f");
    Bytes out(16);
    ASSERT_EQ(a->blockEncrypt_(a.get(), iv.data(), plain.data(), out.data(), 16), CR_OK);
    EXPECT_EQ(out, hex("4d4a388b3e166b70ea635bda603c78b8"));
}

// Word-order flag 1: the halves are read and written least significant byte
// first, which is the big-endian form with each 32-bit word reversed.
TEST(Blowfish, LittleEndianWordOrder)
{
    cSymAlgHandle a = makeCipher(SYM_BLOWFISH, hex("0123456789abcdef"));
    const Bytes plain = pattern(32, 9);
    Bytes swapped(plain.size());
    // Mirrors each byte within its group of four: index 0 takes byte 3, and index 5 takes byte 4 +
    // 3 - 1 = 6. The mapping is its own inverse, so the same formula is used below to compare the
    // output.
    for (size_t i = 0; i < plain.size(); ++i)
        swapped[i] = plain[(i & ~size_t(3)) + 3 - (i & 3)];
    const Bytes big = ecb(a.get(), swapped);
    // The flag is changed on the live object, after the big-endian result has been taken, so it
    // must act on later calls without a new key set-up. Setting it earlier would put both results
    // in the same order.
    a->wordOrder_ = 1;
    const Bytes little = ecb(a.get(), plain);
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(little[i], big[(i & ~size_t(3)) + 3 - (i & 3)]);
    Bytes back(plain.size());
    // The member function takes input before output, the reverse of sym_decryptBlocks. The flag is
    // still 1 here, so decryption must apply the same byte order as encryption.
    ASSERT_EQ(a->DecryptBlocks(little.data(), back.data(), back.size()), CR_OK);
    EXPECT_EQ(back, plain);
}

// ---------------------------------------------------------------- CAST5

const char kCastKey[] = "0123456712345678234567893456789a";
// Hex text that goes through hex() before use. The same key and plaintext serve both CAST5 byte
// orders, which is why one test expects 53e208b550f4a52b and the other 238b4fe5847e44b2.
const char kCastPlain[] = "0123456789abcdef";

TEST(Cast5, OwnByteOrderVector)
{
    cSymAlgHandle a = makeCipher(SYM_CAST5, hex(kCastKey));
    EXPECT_EQ(ecb(a.get(), hex(kCastPlain)), hex("53e208b550f4a52b"));
    Bytes back(8);
    ASSERT_EQ(sym_decryptBlocks(a.get(), back.data(), hex("53e208b550f4a52b").data(), 8), CR_OK);
    EXPECT_EQ(back, hex(kCastPlain));
    Cast5Schedule ks;
    // The length comes first and is in bytes, unlike blowfish_setKey, which counts bits. Sixteen
    // bytes select the 16-round form, recorded in rounds16.
    cast5_setKey(16, hex(kCastKey).data(), &ks);
    EXPECT_EQ(ks.rounds16, 1u);
    Bytes out(8);
    cast5_cryptBlock(hex(kCastPlain).data(), out.data(), &ks, CAST5_ENCRYPT);
    EXPECT_EQ(out, hex("53e208b550f4a52b"));
}

// The shared S-boxes and schedule equations in RFC 2144's own byte order
// reproduce its Appendix B.1 vectors (128, 80 and 40-bit keys).
TEST(Cast5, StandardOrderMatchesRfc2144)
{
    // The length says how many leading bytes of the 16-byte key take part: 10 stops after
    // 01234567123456782345, and 5 after 0123456712.
    const struct {
        size_t len;
        const char* cipher;
    } v[] = {{16, "238b4fe5847e44b2"}, {10, "eb6a711a2c02271b"}, {5, "7ac816d16e9b302e"}};
    for (const auto& t : v) {
        SCOPED_TRACE(t.len);
        Cast5Schedule ks;
        cast5_setKeyStandard(t.len, hex(kCastKey).data(), &ks);
        Bytes out(8);
        cast5_cryptBlockStandard(hex(kCastPlain).data(), out.data(), &ks, CAST5_ENCRYPT);
        EXPECT_EQ(out, hex(t.cipher));
        // Decrypts in place, so the block function must cope with input and output being the same
        // buffer.
        cast5_cryptBlockStandard(out.data(), out.data(), &ks, CAST5_DECRYPT);
        EXPECT_EQ(out, hex(kCastPlain));
    }
}

TEST(Cast5, ShortKeyIsZeroFilledWithSixteenRounds)
{
    // The literal decodes to 11 bytes; only the first ten are taken for the key below.
    const Bytes ten = hex("0123456712345678234567");
    const Bytes plain = pattern(32, 11);
    Bytes padded = Bytes(ten.begin(), ten.begin() + 10);
    // The ten-byte key has to be copied before the resize that follows, which turns the other
    // buffer into the 16-byte padded form.
    const Bytes key10 = padded;
    padded.resize(16, 0);
    const Bytes viaObject = ecb(makeCipher(SYM_CAST5, key10).get(), plain);
    EXPECT_EQ(viaObject, ecb(makeCipher(SYM_CAST5, padded).get(), plain));
    // The core with length 10 takes 12 rounds, which the object never does.
    Cast5Schedule ks;
    // The core is told the real length of 10 and so clears rounds16. The object fills the key to
    // 16 bytes first, which is why it gets 16 rounds for the same key.
    cast5_setKey(10, key10.data(), &ks);
    EXPECT_EQ(ks.rounds16, 0u);
    Bytes twelve(8);
    cast5_cryptBlock(plain.data(), twelve.data(), &ks, CAST5_ENCRYPT);
    // The block function handles 8 bytes at a time, so only the first block of the object's output
    // is compared.
    EXPECT_NE(Bytes(viaObject.begin(), viaObject.begin() + 8), twelve);
}

// ---------------------------------------------------------------- IDEA

TEST(Idea, DefinitionVector)
{
    // As 16-bit big-endian words the key is 1 to 8, and the plaintext below is 0, 1, 2, 3.
    const Bytes key = hex("00010002000300040005000600070008");
    cSymAlgHandle a = makeCipher(SYM_IDEA, key);
    EXPECT_EQ(ecb(a.get(), hex("0000000100020003")), hex("11fbed2b01986de5"));
    Bytes back(8);
    ASSERT_EQ(sym_decryptBlocks(a.get(), back.data(), hex("11fbed2b01986de5").data(), 8), CR_OK);
    EXPECT_EQ(back, hex("0000000100020003"));
}

// Inverses are taken modulo 65537, the multiplication group of IDEA. Decryption keys depend on
// them, so a wrong inverse would break decryption while encryption still matched its vector.
TEST(Idea, MulInverse)
{
    // In IDEA the word 0 stands for 65536, which is -1 modulo 65537 and therefore its own inverse,
    // so 0 maps to 0.
    EXPECT_EQ(idea_mulInverse(0), 0);
    EXPECT_EQ(idea_mulInverse(1), 1);
    // 2 * 32769 = 65538, which leaves 1 modulo 65537.
    EXPECT_EQ(idea_mulInverse(2), 32769);
    // Samples the range in steps of 251. The last value reached is 65513, so the largest word is
    // checked separately after the loop.
    for (uint32_t x = 2; x < 65536; x += 251)
        EXPECT_EQ((uint64_t(x) * idea_mulInverse(uint16_t(x))) % 65537u, 1u) << x;
    // 65535 is -2 modulo 65537 and its inverse is 32768, since -2 * 32768 = -65536, which is 1.
    EXPECT_EQ((uint64_t(65535) * idea_mulInverse(65535)) % 65537u, 1u);
}

TEST(Idea, ShortKeyIsZeroFilled)
{
    const Bytes key = pattern(10, 13), plain = pattern(40, 14);
    Bytes padded = key;
    padded.resize(16, 0);
    EXPECT_EQ(ecb(makeCipher(SYM_IDEA, key).get(), plain), ecb(makeCipher(SYM_IDEA, padded).get(), plain));
    // Null pointers must be refused with 0 before either one is read or written.
    EXPECT_EQ(idea_setKey(nullptr, nullptr), 0);
}

// ---------------------------------------------------------------- GOST

// The block function under a schedule built straight from a key (K1..K8
// three times, then K8..K1), against Botan's GOST 28147-89 with the
// R3411_94_TestParam S-boxes.
TEST(Gost, BlockFunctionMatchesReference)
{
    const Vec v[] = {
        {"0000000000000000000000000000000000000000000000000000000000000000", "0000000000000000",
         "c9fdc2a6e20b6112"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "fedcba9876543210",
         "eb1b4abb18312fa4"},
        {"031425364758697a8b9cadbecfe0f102132435465768798a9bacbdcedff00112", "0123456789abcdef",
         "eee7129e91d8072b"},
    };
    for (const Vec& t : v) {
        SCOPED_TRACE(t.key);
        const Bytes key = hex(t.key), pt = hex(t.plain), ct = hex(t.cipher);
        GostSchedule ks;
        // Fills the 32 round keys from the eight key words. Rounds 0 to 23 use i % 8, which is 0
        // to 7 three times; from round 24 the index is 31 - i, so round 24 takes word 7 and round
        // 31 takes word 0.
        for (int i = 0; i < 32; ++i)
            ks.k[i] = byteorder::load32le(key.data() + 4 * (i < 24 ? i % 8 : 31 - i));
        // Both halves are little-endian: the bytes fe dc ba 98 load as 0x98badcfe. The ciphertext
        // is compared in the same order, so any exchange of halves after the last round has to
        // happen inside gost_encryptBlock.
        uint32_t n1 = byteorder::load32le(pt.data()), n2 = byteorder::load32le(pt.data() + 4);
        gost_encryptBlock(&n1, &n2, &ks);
        EXPECT_EQ(n1, byteorder::load32le(ct.data()));
        EXPECT_EQ(n2, byteorder::load32le(ct.data() + 4));
        gost_decryptBlock(&n1, &n2, &ks);
        EXPECT_EQ(n1, byteorder::load32le(pt.data()));
        EXPECT_EQ(n2, byteorder::load32le(pt.data() + 4));
    }
}

// The whole cipher, key set-up through the fixed key included: a golden
// vector that pins the stored-data format of number 0x85.
TEST(Gost, GoldenVector)
{
    // The block test above fills its schedule by hand and never calls the key set-up, so this
    // fixed answer is what catches a change in how the object derives its round keys.
    cSymAlgHandle a = makeCipher(SYM_GOST, hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    EXPECT_EQ(ecb(a.get(), hex("0123456789abcdeffedcba9876543210")), hex("6635abf1b79641db4a4ee56aec679a7e"));
}

TEST(Gost, KeyRules)
{
    // A 20-byte key must act like the same key filled with zeros to 32 bytes.
    const Bytes key = pattern(20, 17), plain = pattern(48, 18);
    Bytes padded = key;
    padded.resize(32, 0);
    EXPECT_EQ(ecb(makeCipher(SYM_GOST, key).get(), plain), ecb(makeCipher(SYM_GOST, padded).get(), plain));
    // Two objects built separately from one key must agree, so key set-up may not depend on
    // anything left by an earlier object.
    EXPECT_EQ(ecb(makeCipher(SYM_GOST, padded).get(), plain), ecb(makeCipher(SYM_GOST, padded).get(), plain));
    EXPECT_NE(ecb(makeCipher(SYM_GOST, padded).get(), plain), plain);
    EXPECT_EQ(gost_setKey(nullptr, nullptr), 0);
}

// ---------------------------------------------------------------- RC2

// RFC 2268 section 5: (key, effective bits, plaintext, ciphertext).
TEST(Rc2, Rfc2268Vectors)
{
    // The effective bit count is separate from the key length: the same 16-byte key appears with
    // 64 and with 128 bits and gives different ciphertexts, and the last key has 33 bytes but 129
    // effective bits.
    const struct {
        const char* key;
        int bits;
        const char* plain;
        const char* cipher;
    } v[] = {
        {"0000000000000000", 63, "0000000000000000", "ebb773f993278eff"},
        {"ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"},
        {"3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2"},
        {"88", 64, "0000000000000000", "61a8a244adacccf0"},
        {"88bca90e90875a", 64, "0000000000000000", "6ccf4308974c267f"},
        {"88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000", "1a807d272bbe5db1"},
        {"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000", "2269552ab0f85ca6"},
        {"88bca90e90875a7f0f79c384627bafb216f80a6f85920584c42fceb0be255daf1e", 129,
         "0000000000000000", "5b78d3a43dfff1f1"},
    };
    for (const auto& t : v) {
        SCOPED_TRACE(t.key);
        uint16_t k[64];
        const Bytes key = hex(t.key);
        ASSERT_NE(rc2_expandKey(k, key.data(), key.size(), t.bits), 0);
        // Separate buffers: decryption's (out, in) order differs from
        // encryption's (in, out).
        const Bytes pt = hex(t.plain);
        // The buffers start with different fill bytes, so a function that wrote to the wrong one,
        // or wrote nothing, could not pass by chance.
        Bytes out(8, 0xaa), back(8, 0x55);
        rc2_encryptBlock(k, pt.data(), out.data());
        EXPECT_EQ(out, hex(t.cipher));
        rc2_decryptBlock(k, back.data(), out.data());
        EXPECT_EQ(back, pt);
    }
    // A valid pointer is passed in both refusals, so the 0 comes from the zero key length in the
    // first call and the zero bit count in the second.
    uint16_t k[64];
    const uint8_t one = 1;
    EXPECT_EQ(rc2_expandKey(k, &one, 0, 64), 0);
    EXPECT_EQ(rc2_expandKey(k, &one, 1, 0), 0);
}

TEST(Rc2, Number101IsRfcVector7)
{
    // The object receives only the key and must set the effective bits itself. With 64 bits this
    // key would give 1a807d272bbe5db1 instead of the answer expected here.
    cSymAlgHandle a = makeCipher(SYM_RC2_128, hex("88bca90e90875a7f0f79c384627bafb2"));
    EXPECT_EQ(ecb(a.get(), hex("0000000000000000")), hex("2269552ab0f85ca6"));
    int bs = 0, ks = 0;
    ASSERT_NE(a->GetSizes(&bs, &ks), 0);
    EXPECT_EQ(bs, 8);
    EXPECT_EQ(ks, 16);
}

// `openssl enc -rc2-40-cbc` with 5-byte keys.
TEST(Rc2, Number100AgainstOpenSsl)
{
    const Bytes plain = hex("000102030405060708090a0b0c0d0e0f");
    const struct {
        const char* key;
        const char* iv;
        const char* cipher;
    } v[] = {{"88bca90e90", "0000000000000000", "d4392079be6b46f8c447d7101e462ef1"},
             {"0102030405", "0001020304050607", "269b2c0070a1cb647796e22b61a1e7fb"}};
    for (const auto& t : v) {
        SCOPED_TRACE(t.key);
        cSymAlgHandle a = makeCipher(SYM_RC2_40, hex(t.key));
        // With the first row's zero IV the first CBC block equals plain ECB; the second row's IV
        // is nonzero, so it also shows that the IV is really mixed in.
        const Bytes iv = hex(t.iv), ct = hex(t.cipher);
        Bytes out(16);
        ASSERT_EQ(a->blockEncrypt_(a.get(), iv.data(), plain.data(), out.data(), 16), CR_OK);
        EXPECT_EQ(out, ct);
        ASSERT_EQ(sym_cbcDecrypt(a.get(), iv.data(), out.data(), ct.data(), 16), CR_OK);
        EXPECT_EQ(out, plain);
        int bs = 0, ks = 0;
        ASSERT_NE(a->GetSizes(&bs, &ks), 0);
        EXPECT_EQ(ks, 5);
    }
}

TEST(Rc2, RefusesOtherKeyLengths)
{
    // Unlike the other ciphers here, the two RC2 numbers neither pad nor cut a key: 5 bytes for
    // one and 16 for the other, and nothing else. The list includes the lengths just below and
    // above each, and each number's valid length under the other.
    const Bytes key = pattern(32, 19);
    const struct {
        uint32_t id;
        size_t len;
    } bad[] = {{SYM_RC2_40, 16}, {SYM_RC2_40, 4}, {SYM_RC2_40, 6}, {SYM_RC2_40, 0},
               {SYM_RC2_128, 5}, {SYM_RC2_128, 15}, {SYM_RC2_128, 17}, {SYM_RC2_128, 32}};
    for (const auto& b : bad) {
        SCOPED_TRACE(std::to_string(b.id) + "/" + std::to_string(b.len));
        int sentinel = 0;
        // A non-null starting value shows that sym_create itself sets the pointer to null on
        // failure. The value is not a real object and must never be dereferenced.
        cSymAlg* a = reinterpret_cast<cSymAlg*>(&sentinel);
        EXPECT_EQ(sym_create(&a, b.id, key.data(), b.len), CR_CIPHER_UNAVAILABLE);
        EXPECT_EQ(a, nullptr);
    }
    cSymAlg* a = nullptr;
    // The length is right for this number, so the refusal can only come from the null key.
    EXPECT_EQ(sym_create(&a, SYM_RC2_40, nullptr, 5), CR_CIPHER_UNAVAILABLE);
    EXPECT_EQ(a, nullptr);
}

// ---------------------------------------------------------------- all seven

struct Row {
    // Also used to derive the seeds for pattern(), so different rows work on different keys and
    // data.
    uint32_t id;
    int keyLength;  // create with this many bytes
    // What GetSizes must report for an object created with keyLength bytes. The two agree in each
    // row because no row uses a length that would be padded or cut.
    int reportedKey;
};

// Ten numbers for seven ciphers, as Blowfish has three and RC2 two. Both loops below run over this
// table and assume 8-byte blocks, so a cipher with another block size does not belong here.
const Row kAll[] = {
    {SYM_IDEA, 16, 16},      {SYM_3DES, 24, 24},        {SYM_CAST5, 16, 16},
    {SYM_BLOWFISH, 16, 16},  {SYM_BLOWFISH256, 32, 32}, {SYM_BLOWFISH448, 56, 56},
    {SYM_GOST, 32, 32},      {SYM_DES, 8, 8},           {SYM_RC2_40, 5, 5},
    {SYM_RC2_128, 16, 16},
};

TEST(Ciphers64, RegistryAndEcb)
{
    for (const Row& r : kAll) {
        SCOPED_TRACE(r.id);
        // The nominal key size from the registry must match the table, and the second argument may
        // be null when the caller does not want it.
        EXPECT_EQ(sym_getKeySizeById(r.id, nullptr), r.keyLength);
        cSymAlgHandle a = makeCipher(r.id, pattern(size_t(r.keyLength), r.id));
        // Ends the test before a missing object is dereferenced below. An ASSERT leaves the whole
        // test, so later rows are not run.
        ASSERT_TRUE(a);
        EXPECT_EQ(sym_getBlockSize(a.get()), 8);
        int bs = 0, ks = 0;
        ASSERT_NE(a->GetSizes(&bs, &ks), 0);
        EXPECT_EQ(ks, r.reportedKey);

        const Bytes plain = pattern(64, r.id + 100);
        Bytes out(64, 0xee);
        // Not a block multiple: 26 and nothing written.
        EXPECT_EQ(sym_encryptBlocks(a.get(), out.data(), plain.data(), 12), CR_NOT_BLOCK_MULTIPLE);
        EXPECT_EQ(sym_decryptBlocks(a.get(), out.data(), plain.data(), 12), CR_NOT_BLOCK_MULTIPLE);
        EXPECT_EQ(out, Bytes(64, 0xee));

        ASSERT_EQ(sym_encryptBlocks(a.get(), out.data(), plain.data(), 64), CR_OK);
        EXPECT_NE(out, plain);
        // Each block on its own.
        EXPECT_EQ(Bytes(out.begin() + 8, out.begin() + 16),
                  ecb(a.get(), Bytes(plain.begin() + 8, plain.begin() + 16)));
        // Repeats the work in place through the member functions, which must match the result of
        // the free functions with separate buffers.
        Bytes same = plain;
        ASSERT_EQ(a->EncryptBlocks(same.data(), same.data(), 64), CR_OK);
        EXPECT_EQ(same, out);
        Bytes back(64);
        ASSERT_EQ(sym_decryptBlocks(a.get(), back.data(), out.data(), 64), CR_OK);
        EXPECT_EQ(back, plain);
        ASSERT_EQ(a->DecryptBlocks(same.data(), same.data(), 64), CR_OK);
        EXPECT_EQ(same, plain);
    }
}

TEST(Ciphers64, CfbAndCbcRoundTrips)
{
    for (const Row& r : kAll) {
        SCOPED_TRACE(r.id);
        cSymAlgHandle a = makeCipher(r.id, pattern(size_t(r.keyLength), r.id + 7));
        ASSERT_TRUE(a);
        const Bytes iv = pattern(8, r.id + 8), plain = pattern(40, r.id + 9);

        // CFB in pieces equals one call and the byte-wise model.
        Bytes whole(40), pieces(40), model(40);
        ASSERT_EQ(sym_cfbInit(a.get(), iv.data()), CR_OK);
        ASSERT_EQ(sym_cfbEncrypt(a.get(), whole.data(), plain.data(), 40), CR_OK);
        ASSERT_EQ(sym_cfbInit(a.get(), iv.data()), CR_OK);
        // Pieces of 7, 16 and 17 bytes add up to 40. The second starts at offset 7 and the third
        // at 23, both seven bytes into a block, so the object must carry its position within the
        // block from one call to the next.
        ASSERT_EQ(sym_cfbEncrypt(a.get(), pieces.data(), plain.data(), 7), CR_OK);
        ASSERT_EQ(sym_cfbEncrypt(a.get(), pieces.data() + 7, plain.data() + 7, 16), CR_OK);
        ASSERT_EQ(sym_cfbEncrypt(a.get(), pieces.data() + 23, plain.data() + 23, 17), CR_OK);
        EXPECT_EQ(pieces, whole);
        // The model gets its own IV, so it does not depend on the object's CFB position after the
        // calls above. Passing false selects encryption.
        CfbModel m(a.get(), iv.data());
        m.run(false, plain.data(), model.data(), 40);
        EXPECT_EQ(model, whole);
        Bytes back(40);
        ASSERT_EQ(sym_cfbInit(a.get(), iv.data()), CR_OK);
        ASSERT_EQ(sym_cfbDecrypt(a.get(), back.data(), whole.data(), 40), CR_OK);
        EXPECT_EQ(back, plain);

        // CBC: encrypt, decrypt into another buffer and in place.
        Bytes cbc(40), out(40);
        ASSERT_EQ(a->blockEncrypt_(a.get(), iv.data(), plain.data(), cbc.data(), 40), CR_OK);
        // The first CBC block can be checked without the mode: it is the plain ECB encryption of
        // the first plaintext block XORed with the IV.
        Bytes first(8);
        for (int i = 0; i < 8; ++i)
            first[i] = static_cast<uint8_t>(plain[i] ^ iv[i]);
        EXPECT_EQ(Bytes(cbc.begin(), cbc.begin() + 8), ecb(a.get(), first));
        ASSERT_EQ(sym_cbcDecrypt(a.get(), iv.data(), out.data(), cbc.data(), 40), CR_OK);
        EXPECT_EQ(out, plain);
        Bytes inPlace = cbc;
        // Each ciphertext block is needed again to recover the next plaintext block, so in-place
        // decryption has to save it before overwriting it.
        ASSERT_EQ(sym_cbcDecrypt(a.get(), iv.data(), inPlace.data(), inPlace.data(), 40), CR_OK);
        EXPECT_EQ(inPlace, plain);
        // CBC decryption refuses a partial block just as ECB does, while CFB above accepts pieces
        // of any length.
        EXPECT_EQ(sym_cbcDecrypt(a.get(), iv.data(), out.data(), cbc.data(), 12), CR_NOT_BLOCK_MULTIPLE);
    }
}

TEST(Ciphers64, Names)
{
    // STREQ compares the text, not the pointers. The registry and the class must agree, and the
    // literals below fix the exact spelling, so changing both names together would still fail.
    EXPECT_STREQ(sym_getName(SYM_DES), cAlgDes::GetName());
    EXPECT_STREQ(sym_getName(SYM_GOST), cAlgGOST::GetName());
    EXPECT_STREQ(cAlgDes::GetName(), "DES");
    EXPECT_STREQ(cAlgGOST::GetName(), "GOST");
}

} // namespace
