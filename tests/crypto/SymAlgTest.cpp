/*
 * Tests symmetric ciphers from lookup to use: a table of cipher numbers gives sizes, names and
 * creation, and the created object then runs in ECB, CBC and CFB. CFB is a stream with state, so
 * an init loads its registers and later calls carry on from the stored position. Results are held
 * against published vectors, a byte-wise model, or the mode written out with single blocks. Small
 * toy ciphers supply other block sizes and failures on demand. The flat functions take output
 * before input, while the object's own methods take input first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/crypto/CipherTestUtil.h"
#include "CertificateLib/ciphers/Aes.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/platform/Platform.h"

using namespace ciphertest;

namespace {

// The AES-256 example key of SP 800-38A. It also serves as plain key bytes where creation is
// expected to fail.
const Bytes kKey256 = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");

// ---------------------------------------------------------------- registry

struct RowSpec {
    uint32_t id;
    // Sizes are in bytes. The default is what the size lookup returns; the maximum comes back
    // through its optional pointer.
    int defaultKey;
    int maxKey;  // -1: not written
    int block;
};

// Compared with the registry index by index, so a row added there has to be added here at the same
// place. For example, {4, 16, 56, 8} is number 4 with a 16-byte default key, keys up to 56 bytes
// and 8-byte blocks.
const RowSpec kRows[] = {
    {0, 0, -1, 0},       {1, 16, 16, 8},     {2, 24, 24, 8},     {3, 16, 16, 8},
    {4, 16, 56, 8},      {0x80, 32, 56, 8},  {0x81, 56, 56, 8},  {0x8a, 32, 32, 16},
    {10, 32, 32, 16},    {0x85, 32, 32, 8},  {0x88, 32, 32, 16}, {7, 16, 32, 16},
    {8, 24, 32, 16},     {9, 32, 32, 16},    {0x89, 32, 32, 16}, {0x83, 8, 8, 8},
    {100, 5, 16, 8},     {101, 16, 16, 8},   {11, 16, 16, 16},   {12, 24, 24, 16},
    {13, 32, 32, 16},    {26, 16, 16, 16},   {27, 24, 24, 16},   {28, 32, 32, 16},
    {0x87, 32, 32, 16},
};

TEST(SymRegistry, RowsInStoredOrderWithTheirSizes)
{
    size_t count = 0;
    const SymAlgEntry* rows = sym_registry(&count);
    // Must stop the test on a mismatch, because the loop below indexes kRows with the registry's
    // count.
    ASSERT_EQ(count, sizeof kRows / sizeof kRows[0]);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(rows[i].id, kRows[i].id);
        // Reset for each row: number 0 does not store a maximum, and the -1 left behind is what
        // its row expects.
        int max = -1;
        EXPECT_EQ(sym_getKeySizeById(kRows[i].id, &max), kRows[i].defaultKey);
        EXPECT_EQ(max, kRows[i].maxKey);
        EXPECT_EQ(sym_getKeySizeById(kRows[i].id, nullptr), kRows[i].defaultKey);
        EXPECT_EQ(sym_getBlockSizeById(kRows[i].id), kRows[i].block);
        EXPECT_TRUE(sym_isSupported(kRows[i].id));
        // Lookups go by number, so a number used twice would hide the later row.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(rows[j].id, rows[i].id);
    }
}

TEST(SymRegistry, UnknownIdsAndWholeWordCompare)
{
    // 5 and 6 have names but no row. 0x109 and 0xffffff09 end in the byte 9, the number of
    // AES-256, and must still be unknown: these lookups compare all 32 bits.
    for (uint32_t id : {5u, 6u, 14u, 0x82u, 0x84u, 0x109u, 0xffffff09u}) {
        SCOPED_TRACE(id);
        int max = -7;
        EXPECT_EQ(sym_getKeySizeById(id, &max), 0);
        EXPECT_EQ(max, -7);
        EXPECT_EQ(sym_getBlockSizeById(id), 0);
        EXPECT_FALSE(sym_isSupported(id));
        // Any non-null address will do as a marker; it is only compared, never followed.
        cSymAlg* marker = reinterpret_cast<cSymAlg*>(&max);
        cSymAlg* a = marker;
        EXPECT_EQ(sym_create(&a, id, kKey256.data(), 32), CR_UNKNOWN_CIPHER);
        EXPECT_EQ(a, marker);  // not written
    }
}

TEST(SymRegistry, EveryRowCreatesOrFailsCleanly)
{
    size_t count = 0;
    const SymAlgEntry* rows = sym_registry(&count);
    // 64 bytes cover the longest key asked for below, which is 56.
    const Bytes key = pattern(64, 3);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE("id " + std::to_string(rows[i].id));
        int max = 0;
        sym_getKeySizeById(rows[i].id, &max);
        // Tries no key, the longest and the default length. A row's keySize accepts null when the
        // maximum is not wanted.
        for (size_t len : {size_t(0), size_t(max), size_t(rows[i].keySize(nullptr))}) {
            // A marker in the out pointer: a failure must write null there.
            cSymAlg* a = reinterpret_cast<cSymAlg*>(&max);
            const CryptoResult r = sym_create(&a, rows[i].id, key.data(), len);
            // Takes ownership only on success. After a failure the pointer is not a cipher object,
            // and handing a leftover marker to the handle would make it destroy something that was
            // never created.
            const cSymAlgHandle created(r == CR_OK ? a : nullptr);
            if (r == CR_OK) {
                ASSERT_TRUE(created);
                EXPECT_EQ(sym_getBlockSize(created.get()), rows[i].blockSize());
            } else {
                // The number is known here, so the only failure allowed is that the cipher cannot
                // be made with this key length. An unknown number has a different code and leaves
                // the out pointer alone.
                EXPECT_EQ(r, CR_CIPHER_UNAVAILABLE);
                EXPECT_EQ(a, nullptr);
            }
        }
    }
    // The classes built so far create with their default key length.
    for (uint32_t id : {0u, 7u, 8u, 9u, 0x88u}) {
        cSymAlgHandle a;
        EXPECT_EQ(sym_create(a.out(), id, key.data(), size_t(sym_getKeySizeById(id, nullptr))), CR_OK) << id;
    }
}

TEST(SymRegistry, AesCreationByKeyLength)
{
    {
        cSymAlgHandle aes;
        ASSERT_EQ(sym_create(aes.out(), 9, kKey256.data(), 32), CR_OK);
        EXPECT_EQ(sym_getBlockSize(aes.get()), 16);
    }
    // A marker in the out pointer: the failure writes null there.
    cSymAlg* a = nullptr;
    a = reinterpret_cast<cSymAlg*>(&a);
    // 20 bytes is no AES key length; 16, 24 and 32 are.
    EXPECT_EQ(sym_create(&a, 9, kKey256.data(), 20), CR_CIPHER_UNAVAILABLE);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(sym_create(nullptr, 9, kKey256.data(), 32), CR_BAD_ARGUMENT);
    sym_destroy(nullptr);
    EXPECT_EQ(sym_getBlockSize(nullptr), 0);
}

TEST(SymRegistry, Names)
{
    // Covers more than the registry: 5 and 6 are named without having a row, and the null entries
    // are gaps between the known numbers.
    const struct {
        uint32_t id;
        const char* name;
    } cases[] = {
        {0, "Plaintext or unencrypted data"}, {1, "IDEA"}, {2, "Triple-DES"}, {3, "CAST5"},
        {4, "Blowfish"}, {5, "SAFER-SK128"}, {6, "2-Key Triple-DES"}, {7, "AES-128"},
        {8, "AES-192"}, {9, "AES-256"}, {10, "TWOFISH"}, {11, "Camellia-128"},
        {12, "Camellia-192"}, {13, "Camellia-256"}, {26, "ARIA-128"}, {27, "ARIA-192"},
        {28, "ARIA-256"}, {100, "40BitRC2"}, {101, "128BitRC2"}, {0x80, "Blowfish 256"},
        {0x81, "Blowfish 448"}, {0x83, "DES"}, {0x85, "GOST"}, {0x87, "RC6"},
        {0x88, "AES (Rijndael)"}, {0x89, "SERPENT"}, {0x8a, "TWOFISH"},
        {14, nullptr}, {25, nullptr}, {0x82, nullptr}, {0x84, nullptr}, {0x8b, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const char* got = sym_getName(c.id);
        if (!c.name) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.name);
        }
        // Below 0x80 both lookups must return the very same pointer, since EXPECT_EQ on char
        // pointers compares addresses. From 0x80 upwards the OpenPGP lookup has no name to give.
        if (c.id < 0x80) {
            EXPECT_EQ(sym_getOpenPgpName(c.id), got);
        } else {
            EXPECT_EQ(sym_getOpenPgpName(c.id), nullptr);
        }
    }
    // The null out pointer is reported first, although number 6 is unknown as well. With a valid
    // pointer the same number gives the unknown-cipher code.
    EXPECT_EQ(sym_create(nullptr, 6, nullptr, 0), CR_BAD_ARGUMENT);
    cSymAlg* a = nullptr;
    EXPECT_EQ(sym_create(&a, 6, kKey256.data(), 16), CR_UNKNOWN_CIPHER);
}

// Every registry row carries its display name; names are looked up by the
// low byte of the number (a cipher is created by the whole number).
TEST(SymRegistry, EveryRowNamedAndNamesByLowByte)
{
    size_t rows = 0;
    const SymAlgEntry* reg = sym_registry(&rows);
    ASSERT_EQ(rows, 25u);
    for (size_t i = 0; i < rows; ++i) {
        SCOPED_TRACE(reg[i].id);
        ASSERT_NE(reg[i].name, nullptr);
        // Address equality again: the lookup returns the row's own string.
        EXPECT_EQ(sym_getName(reg[i].id), reg[i].name);
        // With number 9 this asks for 0x109, whose low byte is still 9, so the name is the same.
        EXPECT_EQ(sym_getName(reg[i].id | 0x100u), reg[i].name);
        EXPECT_EQ(sym_getName(reg[i].id | 0xABCD0000u), reg[i].name);
        // The split at 0x80 is made on the low byte too: 0x309 has the name of 9, while 0x380 has
        // none although 0x80 is a registry row.
        EXPECT_EQ(sym_getOpenPgpName(reg[i].id | 0x300u), reg[i].id < 0x80 ? reg[i].name : nullptr);
        cSymAlg* none = nullptr;
        // The counterpart to the name lookup: 0x109 has a name but creates nothing.
        EXPECT_EQ(sym_create(&none, reg[i].id | 0x100u, kKey256.data(), 32), CR_UNKNOWN_CIPHER);
    }
    EXPECT_STREQ(sym_getName(0x205), "SAFER-SK128");
    EXPECT_STREQ(sym_getOpenPgpName(0x106), "2-Key Triple-DES");
    // The low byte is 14, one of the unnamed gaps.
    EXPECT_EQ(sym_getName(0x10e), nullptr);
    EXPECT_STREQ(sym_getName(SYM_AES), cAlgRIJN::GetName());
}

// ---------------------------------------------------------------- number 0

TEST(SymPlaintext, CfbCopiesAndCbcRefuses)
{
    cSymAlgHandle a = makeCipher(0, {});
    ASSERT_TRUE(a);
    // Preset to -1 to show that both sizes are written as 0 even though the call returns non-zero.
    int bs = -1, ks = -1;
    EXPECT_NE(a->GetSizes(&bs, &ks), 0);
    EXPECT_EQ(bs, 0);
    EXPECT_EQ(ks, 0);
    // 37 is a multiple of neither 8 nor 16; plain copying has no block to fill.
    const Bytes in = pattern(37, 1);
    Bytes out(37, 0);
    // Before sym_cfbInit too: copying needs no registers.
    EXPECT_EQ(sym_cfbEncrypt(a.get(), out.data(), in.data(), in.size()), CR_OK);
    EXPECT_EQ(out, in);
    EXPECT_EQ(sym_cfbInit(a.get(), nullptr), CR_OK);
    // Cleared so that the copy left by the previous call cannot make the next check pass.
    std::fill(out.begin(), out.end(), 0);
    EXPECT_EQ(sym_cfbDecrypt(a.get(), out.data(), in.data(), in.size()), CR_OK);
    EXPECT_EQ(out, in);
    EXPECT_EQ(sym_cfbResync(a.get()), CR_OK);
    std::fill(out.begin(), out.end(), 0);
    EXPECT_EQ(sym_encryptBlocks(a.get(), out.data(), in.data(), in.size()), CR_OK);
    EXPECT_EQ(out, in);
    // 32 is a multiple of 8 and of 16, so the refusal comes from the block size of 0 and not from
    // the length. That size has to be caught before a remainder is taken, as dividing by zero is
    // undefined.
    EXPECT_EQ(sym_cbcDecrypt(a.get(), nullptr, out.data(), in.data(), 32), CR_NOT_BLOCK_MULTIPLE);
    EXPECT_EQ(a->CbcEncrypt(nullptr, in.data(), out.data(), 32), CR_NOT_BLOCK_MULTIPLE);
}

// ---------------------------------------------------------------- CFB

TEST(SymCfb, UseBeforeInitIsRefused)
{
    cSymAlgHandle a = makeCipher(9, kKey256);
    Bytes buf(16, 1);
    EXPECT_EQ(sym_cfbEncrypt(a.get(), buf.data(), buf.data(), 16), CR_BAD_ARGUMENT);
    EXPECT_EQ(sym_cfbDecrypt(a.get(), buf.data(), buf.data(), 16), CR_BAD_ARGUMENT);
    // A refused call leaves the buffer unchanged.
    EXPECT_EQ(buf, Bytes(16, 1));
    // Resync without registers has nothing to shift and succeeds, unlike encrypting or decrypting.
    EXPECT_EQ(sym_cfbResync(a.get()), CR_OK);
    EXPECT_EQ(sym_cfbEncrypt(nullptr, buf.data(), buf.data(), 16), CR_BAD_ARGUMENT);
    EXPECT_EQ(sym_cfbInit(nullptr, nullptr), CR_BAD_ARGUMENT);
    EXPECT_EQ(sym_cfbInit(a.get(), nullptr), CR_OK);
    EXPECT_EQ(sym_cfbEncrypt(a.get(), nullptr, buf.data(), 16), CR_BAD_ARGUMENT);
    // With zero bytes to process null buffers are fine, whereas a null output with 16 bytes was
    // refused just above.
    EXPECT_EQ(sym_cfbEncrypt(a.get(), nullptr, nullptr, 0), CR_OK);
}

// SP 800-38A F.3.13 to F.3.18 (CFB128), and a 67-byte AES-256 message with
// a zero IV whose ciphertext came from `openssl enc -aes-256-cfb`.
struct CfbVector {
    const char* name;
    const char* key;
    // Null stands for an IV of zeros.
    const char* iv;
    const char* plain;
    const char* cipher;
};

// Four 16-byte blocks, shared by the CFB and the CBC vectors.
const char kSpPlain[] =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const char kSpIv[] = "000102030405060708090a0b0c0d0e0f";

// The CBC test takes its keys from the first three rows by index and adds the index to cipher
// number 7. Keep those rows in the order 16-, 24-, 32-byte key, and add new ones at the end.
const CfbVector kCfbVectors[] = {
    {"CFB128-AES128", "2b7e151628aed2a6abf7158809cf4f3c", kSpIv, kSpPlain,
     "3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b"
     "26751f67a3cbb140b1808cf187a4f4dfc04b05357c5d1c0eeac4c66f9ff7f2e6"},
    {"CFB128-AES192", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", kSpIv, kSpPlain,
     "cdc80d6fddf18cab34c25909c99a417467ce7f7f81173621961a2b70171d3d7a"
     "2e1e8a1dd59b88b1c8e60fed1efac4c9c05f9f9ca9834fa042ae8fba584b09ff"},
    {"CFB128-AES256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", kSpIv,
     kSpPlain,
     "dc7e84bfda79164b7ecd8486985d386039ffed143b28b1c832113c6331e5407b"
     "df10132415e54b92a13ed0a8267ae2f975a385741ab9cef82031623d55b1e471"},
    {"zero IV, 67 bytes", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     nullptr,
     "0b30557a9fc4e90e33587da2c7ec11365b80a5caef14395e83a8cdf2173c"
     "6186abd0f51a3f6489aed3f81d42678cb1d6fb20456a8fb4d9fe23486d92"
     "b7dc01264b7095",
     "ee58a3fb0b0b9fd82415316284fcb9625026fe982f0a5eaa14e1e4d0de61"
     "ba3ee5a221c24b0e8bec122b832a4edf659f40ff901e50d7d08d6ad25941"
     "5cd371bfd25a00"},
};

// The parameter says whether the table implementation is forced.
class SymCfbVectors : public ::testing::TestWithParam<bool> {};

TEST_P(SymCfbVectors, MatchStandardCfb128BothDirections)
{
    // Declared first and kept to the end of the body, so that creation and each call run on the
    // chosen path.
    ForceTablePath force(GetParam());
    for (const CfbVector& v : kCfbVectors) {
        SCOPED_TRACE(v.name);
        const Bytes key = hex(v.key), plain = hex(v.plain), cipher = hex(v.cipher);
        const Bytes iv = v.iv ? hex(v.iv) : Bytes(16, 0);
        // Number 9 is used with all three key lengths here; the length of the key passed decides
        // which AES variant runs.
        cSymAlgHandle a = makeCipher(9, key);
        ASSERT_TRUE(a);
        // Null is passed for the zero-IV row, while the later inits pass 16 zero bytes. Decryption
        // only matches if the two mean the same.
        ASSERT_EQ(sym_cfbInit(a.get(), v.iv ? iv.data() : nullptr), CR_OK);
        // Kept to show that encryption does not write to its input.
        const Bytes plainCopy = plain;
        Bytes out(plain.size(), 0xee);
        ASSERT_EQ(sym_cfbEncrypt(a.get(), out.data(), plain.data(), plain.size()), CR_OK);
        EXPECT_EQ(out, cipher);
        EXPECT_EQ(plain, plainCopy);
        ASSERT_EQ(sym_cfbInit(a.get(), iv.data()), CR_OK);
        Bytes back(plain.size(), 0xee);
        ASSERT_EQ(sym_cfbDecrypt(a.get(), back.data(), cipher.data(), cipher.size()), CR_OK);
        EXPECT_EQ(back, plain);
        // The virtual operations take (in, out).
        ASSERT_EQ(a->CfbInit(iv.data()), CR_OK);
        Bytes out2(plain.size(), 0);
        ASSERT_EQ(a->CfbEncrypt(plain.data(), out2.data(), plain.size()), CR_OK);
        EXPECT_EQ(out2, cipher);
        ASSERT_EQ(a->CfbInit(iv.data()), CR_OK);
        ASSERT_EQ(a->CfbDecrypt(cipher.data(), out2.data(), cipher.size()), CR_OK);
        EXPECT_EQ(out2, plain);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SymCfbVectors, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             // gtest needs a distinct name of letters, digits or underscores for
                             // each parameter value.
                             return p.param ? std::string("Table") : std::string("Default");
                         });

TEST(SymCfb, ZeroIvFirstBlockIsPlainXorEncryptedZeros)
{
    cSymAlgHandle a = makeCipher(9, kKey256);
    Bytes zeros(16, 0), ks(16);
    // With a zero IV the first CFB keystream block is the cipher applied to 16 zero bytes, which
    // ECB produces directly here.
    ASSERT_EQ(sym_encryptBlocks(a.get(), ks.data(), zeros.data(), 16), CR_OK);
    const Bytes plain = pattern(16, 9);
    Bytes out(16);
    ASSERT_EQ(sym_cfbInit(a.get(), nullptr), CR_OK);
    ASSERT_EQ(sym_cfbEncrypt(a.get(), out.data(), plain.data(), 16), CR_OK);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], plain[i] ^ ks[i]);
}

// Pieces of any size continue the stream: one call equals many, for
// encryption and decryption, on 8- and 16-byte blocks, in place or not.
struct PieceCase {
    const char* name;
    // Block size in bytes of the toy cipher to use.
    int toyBlock;  // 0: AES-256
    bool table;
};

class SymCfbPieces : public ::testing::TestWithParam<PieceCase> {
protected:
    // Returns a fresh cipher each time; the handle takes ownership of the toy object made with
    // new.
    cSymAlgHandle make()
    {
        if (GetParam().toyBlock)
            return cSymAlgHandle(new cToyCipher(GetParam().toyBlock));
        return makeCipher(9, kKey256);
    }
};

TEST_P(SymCfbPieces, AnySplitEqualsOneCall)
{
    ForceTablePath force(GetParam().table);
    cSymAlgHandle a = make();
    const Bytes iv = pattern(16, 4);
    // 221 bytes, which is 13 blocks of 16 and 13 more. That leaves an unfinished last block at 16,
    // 8 and 5 bytes per block.
    const Bytes plain = pattern(40 + 16 * 11 + 5, 5);
    Bytes whole(plain.size());
    ASSERT_EQ(sym_cfbInit(a.get(), iv.data()), CR_OK);
    ASSERT_EQ(sym_cfbEncrypt(a.get(), whole.data(), plain.data(), plain.size()), CR_OK);

    // The pieces add up to 40, 142, 130 and 165 bytes, so the closing call after each list always
    // has something left to do. The zeros check that an empty call does not disturb the position.
    const std::vector<std::vector<size_t>> splits = {
        {7, 16, 17},                       // the first 40 bytes as 7 + 16 + 17
        {1, 2, 3, 5, 8, 13, 21, 34, 55},
        {0, 15, 0, 1, 33, 0, 64, 17},
        {3, 129, 2, 31},
    };
    for (const auto& split : splits) {
        Bytes pieces(plain.size(), 0);
        ASSERT_EQ(sym_cfbInit(a.get(), iv.data()), CR_OK);
        size_t off = 0;
        for (size_t n : split) {
            ASSERT_EQ(sym_cfbEncrypt(a.get(), pieces.data() + off, plain.data() + off, n), CR_OK);
            off += n;
        }
        // Whatever the list left over goes in one call, which continues at the position the last
        // piece ended on.
        ASSERT_EQ(sym_cfbEncrypt(a.get(), pieces.data() + off, plain.data() + off, plain.size() - off), CR_OK);
        EXPECT_EQ(pieces, whole);

        // Decrypt in the same pieces, in place.
        Bytes inplace = whole;
        ASSERT_EQ(sym_cfbInit(a.get(), iv.data()), CR_OK);
        off = 0;
        for (size_t n : split) {
            // Input and output are the same address. CFB feeds the ciphertext back, so each
            // ciphertext byte has to be saved to the register before the plaintext overwrites it.
            ASSERT_EQ(sym_cfbDecrypt(a.get(), inplace.data() + off, inplace.data() + off, n), CR_OK);
            off += n;
        }
        ASSERT_EQ(sym_cfbDecrypt(a.get(), inplace.data() + off, inplace.data() + off, plain.size() - off), CR_OK);
        EXPECT_EQ(inplace, plain);
    }
    // Separate output buffer for decryption; the input stays untouched.
    const Bytes cipherCopy = whole;
    Bytes back(plain.size(), 0);
    ASSERT_EQ(sym_cfbInit(a.get(), iv.data()), CR_OK);
    ASSERT_EQ(sym_cfbDecrypt(a.get(), back.data(), whole.data(), whole.size()), CR_OK);
    EXPECT_EQ(back, plain);
    EXPECT_EQ(whole, cipherCopy);
}

// Every call (fast multi-block ones included) leaves feedback register,
// saved register and position exactly as the byte-wise model does, so that
// resynchronisation and later byte-wise calls continue correctly.
TEST_P(SymCfbPieces, StateMatchesModelAcrossFastCallsAndResync)
{
    ForceTablePath force(GetParam().table);
    for (bool decrypt : {false, true}) {
        SCOPED_TRACE(decrypt ? "decrypt" : "encrypt");
        cSymAlgHandle a = make();
        // 16 for AES and 16, 8 or 5 for the toys. The steps below are written in terms of it, so
        // they reach the same boundaries for each block size.
        const size_t bs = static_cast<size_t>(a->BlockSize());
        const Bytes iv = pattern(bs, 6);
        ASSERT_EQ(sym_cfbInit(a.get(), iv.data()), CR_OK);
        // The model gets the same cipher object, so both sides work with the same key, and the
        // same IV.
        CfbModel model(a.get(), iv.data());
        // Piece sizes; 0 stands for a resynchronisation.
        const std::vector<size_t> ops = {
            bs * 8,          // fast call from position 0, whole batches only
            0,               // resync at a block boundary: no change
            1, 1, 1, 1, 1,   // byte-wise
            0,               // resync mid-block
            bs * 4 + 3,      // finish the block, fast blocks, tail
            0,
            bs - 3,          // exactly to the boundary
            bs * 2,          // fast from position = block size
            2, 0, 0, 5,
            bs * 17 + 1,
            0,               // mid-block: position becomes block size
            bs * 16,         // fast from position = block size, whole batches
            bs * 9,          // batches and a single block
            bs * 3,
        };
        // The steps use 60 blocks and 13 bytes, 973 bytes with 16-byte blocks, so off stays well
        // inside the data.
        const Bytes data = pattern(2000, 7);
        size_t off = 0;
        for (size_t step = 0; step < ops.size(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            if (ops[step] == 0) {
                ASSERT_EQ(sym_cfbResync(a.get()), CR_OK);
                model.resync();
            } else {
                const size_t n = ops[step];
                Bytes got(n, 0), want(n, 0);
                if (decrypt)
                    ASSERT_EQ(sym_cfbDecrypt(a.get(), got.data(), data.data() + off, n), CR_OK);
                else
                    ASSERT_EQ(sym_cfbEncrypt(a.get(), got.data(), data.data() + off, n), CR_OK);
                model.run(decrypt, data.data() + off, want.data(), n);
                ASSERT_EQ(got, want);
                off += n;
            }
            // Compared after each step, since a wrong register may not show in the output until a
            // later resync or partial block. The failing step is then the one that caused it.
            ASSERT_EQ(static_cast<size_t>(a->position_), model.pos);
            ASSERT_EQ(Bytes(a->feedback_, a->feedback_ + bs), model.reg);
            ASSERT_EQ(Bytes(a->saved_, a->saved_ + bs), model.saved);
        }
    }
}

// The 5-byte block is not a power of two, so position arithmetic that masks bits instead of
// dividing would show up there.
INSTANTIATE_TEST_SUITE_P(Ciphers, SymCfbPieces,
                         ::testing::Values(PieceCase{"Aes", 0, false}, PieceCase{"AesTable", 0, true},
                                           PieceCase{"Toy8", 8, false}, PieceCase{"Toy16", 16, false},
                                           PieceCase{"Toy5", 5, false}),
                         [](const ::testing::TestParamInfo<PieceCase>& p) { return std::string(p.param.name); });

TEST(SymCfb, ResyncAfterFiveBytesOnEightByteBlocks)
{
    cToyCipher toy(8);
    const Bytes iv = pattern(8, 8), plain = pattern(13 + 5, 9);
    ASSERT_EQ(toy.CfbInit(iv.data()), CR_OK);
    Bytes c(plain.size());
    ASSERT_EQ(toy.CfbEncrypt(plain.data(), c.data(), 13), CR_OK);  // one block and 5 bytes
    // 13 bytes are one block of 8 and 5 bytes of the next.
    ASSERT_EQ(toy.position_, 5);
    ASSERT_EQ(toy.CfbResync(), CR_OK);
    // The previous ciphertext block's last 3 bytes, then the 5 new ones.
    Bytes expect(c.begin() + 5, c.begin() + 13);
    EXPECT_EQ(Bytes(toy.feedback_, toy.feedback_ + 8), expect);
    // A position equal to the block size means that the current keystream is used up, so the next
    // byte must encrypt the register first.
    EXPECT_EQ(toy.position_, 8);
    // The next byte uses a fresh keystream block: E(register).
    Bytes ks(8);
    // Run directly on the expected register, input first, to get the keystream the next byte
    // should use.
    toy.EncryptBlocks(expect.data(), ks.data(), 8);
    ASSERT_EQ(toy.CfbEncrypt(plain.data() + 13, c.data() + 13, 1), CR_OK);
    EXPECT_EQ(c[13], plain[13] ^ ks[0]);

    // Right after init, and at a block boundary, resync changes nothing.
    ASSERT_EQ(toy.CfbInit(iv.data()), CR_OK);
    ASSERT_EQ(toy.CfbResync(), CR_OK);
    // A boundary has two forms: position 0 right after init and position 8 after a full block.
    // Resync must leave either as it finds it.
    EXPECT_EQ(toy.position_, 0);
    EXPECT_EQ(Bytes(toy.feedback_, toy.feedback_ + 8), iv);
    ASSERT_EQ(toy.CfbEncrypt(plain.data(), c.data(), 8), CR_OK);
    const Bytes before(toy.feedback_, toy.feedback_ + 8);
    ASSERT_EQ(toy.CfbResync(), CR_OK);
    EXPECT_EQ(Bytes(toy.feedback_, toy.feedback_ + 8), before);
    EXPECT_EQ(toy.position_, 8);
}

TEST(SymCfb, RestartKeepsRegistersAndSizeFailures)
{
    cToyCipher toy(8);
    const Bytes iv = pattern(8, 10), plain = pattern(20, 11);
    ASSERT_EQ(toy.CfbInit(iv.data()), CR_OK);
    // The addresses are kept to show that a second init reloads the existing registers instead of
    // allocating new ones. The equal ciphertexts below show that nothing of the first run leaks
    // into the second.
    uint8_t* fb = toy.feedback_;
    uint8_t* sv = toy.saved_;
    Bytes a(20), b(20);
    ASSERT_EQ(toy.CfbEncrypt(plain.data(), a.data(), 20), CR_OK);
    ASSERT_EQ(toy.CfbInit(iv.data()), CR_OK);
    EXPECT_EQ(toy.feedback_, fb);
    EXPECT_EQ(toy.saved_, sv);
    EXPECT_EQ(toy.position_, 0);
    ASSERT_EQ(toy.CfbEncrypt(plain.data(), b.data(), 20), CR_OK);
    EXPECT_EQ(a, b);

    // Each operation asks for the sizes again, so they fail from here on although the registers
    // were set up by the successful init above. The plain size query reports 0 instead of an
    // error.
    toy.failSizes = true;
    EXPECT_EQ(toy.CfbInit(iv.data()), CR_CIPHER_UNAVAILABLE);
    EXPECT_EQ(toy.CfbEncrypt(plain.data(), b.data(), 20), CR_CIPHER_UNAVAILABLE);
    EXPECT_EQ(toy.CfbDecrypt(plain.data(), b.data(), 20), CR_CIPHER_UNAVAILABLE);
    EXPECT_EQ(toy.CfbResync(), CR_CIPHER_UNAVAILABLE);
    EXPECT_EQ(toy.CbcEncrypt(iv.data(), plain.data(), b.data(), 16), CR_CIPHER_UNAVAILABLE);
    EXPECT_EQ(sym_cbcDecrypt(&toy, iv.data(), b.data(), plain.data(), 16), CR_CIPHER_UNAVAILABLE);
    EXPECT_EQ(sym_getBlockSize(&toy), 0);
}

// A block cipher's own failure inside CFB comes back at once, with the
// bytes before it written and the position where it stopped, also when it
// strikes inside a multi-block run (which then replays byte-wise).
TEST(SymCfb, CipherFailurePassesThrough)
{
    const struct {
        bool decrypt;
        int failFrom;       // EncryptBlocks calls fail from this one on
        size_t valid;       // output bytes written before the failure
    } cases[] = {{false, 1, 8}, {false, 3, 24}, {true, 1, 8}};
    // The first 3 bytes are processed before failures are switched on and leave 5 bytes of
    // keystream. Those finish the first block, so failing on call 1 gives 3 + 5 = 8 valid bytes.
    // Failing on call 3 lets two more blocks through: 8 + 16 = 24.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.decrypt ? "decrypt " : "encrypt ") + std::to_string(c.failFrom));
        cToyCipher toy(8);
        const Bytes iv = pattern(8, 12), data = pattern(80, 13);
        ASSERT_EQ(toy.CfbInit(iv.data()), CR_OK);
        Bytes out(80, 0xcc);
        ASSERT_EQ(c.decrypt ? toy.CfbDecrypt(data.data(), out.data(), 3)
                            : toy.CfbEncrypt(data.data(), out.data(), 3), CR_OK);
        // Restarts the count, so that the call used for the first 3 bytes is not included in
        // failFrom.
        toy.encryptCalls = 0;
        toy.failOnCall = c.failFrom;
        const CryptoResult r = c.decrypt ? toy.CfbDecrypt(data.data() + 3, out.data() + 3, 77)
                                         : toy.CfbEncrypt(data.data() + 3, out.data() + 3, 77);
        EXPECT_EQ(r, 77);
        // The failure strikes while a new keystream block is being made, before any of its bytes
        // is used.
        EXPECT_EQ(toy.position_, 0);
        // The expected bytes come from a second toy object, on which no failure has been set.
        cToyCipher clean(8);
        CfbModel m(&clean, iv.data());
        Bytes want(80);
        m.run(c.decrypt, data.data(), want.data(), 80);
        for (size_t i = 0; i < c.valid; ++i)
            EXPECT_EQ(out[i], want[i]) << i;
        // Bytes after the failure keep their fill value, so a multi-block attempt that is given up
        // must not have left output behind.
        for (size_t i = c.valid; i < 80; ++i)
            EXPECT_EQ(out[i], 0xcc) << i;
    }
}

// ---------------------------------------------------------------- ECB

TEST(SymEcb, FlatOrderIsOutThenIn)
{
    cSymAlgHandle a = makeCipher(9, kKey256);
    const Bytes in = pattern(48, 14);
    Bytes viaVirtual(48), viaFlat(48, 0);
    ASSERT_EQ(a->EncryptBlocks(in.data(), viaVirtual.data(), 48), CR_OK);
    // Both parameters are byte pointers, so with two writable buffers a swapped call would compile
    // and overwrite the input. Comparing with the method's result shows which order is in force.
    ASSERT_EQ(sym_encryptBlocks(a.get(), viaFlat.data(), in.data(), 48), CR_OK);
    EXPECT_EQ(viaFlat, viaVirtual);
    EXPECT_NE(viaFlat, in);
    EXPECT_EQ(in, pattern(48, 14));
    Bytes back(48, 0);
    ASSERT_EQ(sym_decryptBlocks(a.get(), back.data(), viaFlat.data(), 48), CR_OK);
    EXPECT_EQ(back, in);
    Bytes untouched(20, 0xab);
    // 20 bytes hold one whole block and 4 bytes more. The length is checked before any work, so
    // not even the first block is written.
    EXPECT_EQ(sym_encryptBlocks(a.get(), untouched.data(), in.data(), 20), CR_NOT_BLOCK_MULTIPLE);
    EXPECT_EQ(untouched, Bytes(20, 0xab));
    EXPECT_EQ(sym_decryptBlocks(a.get(), untouched.data(), in.data(), 20), CR_NOT_BLOCK_MULTIPLE);
    EXPECT_EQ(untouched, Bytes(20, 0xab));
    EXPECT_EQ(sym_encryptBlocks(nullptr, untouched.data(), in.data(), 16), CR_BAD_ARGUMENT);
}

// ---------------------------------------------------------------- CBC

const char* const kCbcCipher[3] = {
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7",
    "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
    "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd",
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b",
};

TEST(SymCbc, Sp800_38aVectors)
{
    // Runs the same vectors on the default path and then on the forced table path.
    for (int tablePath = 0; tablePath < 2; ++tablePath) {
        ForceTablePath force(tablePath != 0);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(kCfbVectors[k].key);
            const Bytes key = hex(kCfbVectors[k].key), iv = hex(kSpIv), plain = hex(kSpPlain),
                        cipher = hex(kCbcCipher[k]);
            // 7, 8 and 9 are AES with 16-, 24- and 32-byte keys, matching the key in row k.
            cSymAlgHandle a = makeCipher(static_cast<SymAlgId>(7 + k), key);
            Bytes out(64, 0);
            ASSERT_EQ(a->CbcEncrypt(iv.data(), plain.data(), out.data(), 64), CR_OK);
            EXPECT_EQ(out, cipher);
            Bytes back(64, 0);
            ASSERT_EQ(sym_cbcDecrypt(a.get(), iv.data(), back.data(), cipher.data(), 64), CR_OK);
            EXPECT_EQ(back, plain);
            EXPECT_EQ(cipher, hex(kCbcCipher[k]));
            Bytes inplace = cipher;
            // CBC needs the previous ciphertext block after decrypting the current one. In place
            // that block has already been overwritten, so the routine must keep its own copy.
            ASSERT_EQ(sym_cbcDecrypt(a.get(), iv.data(), inplace.data(), inplace.data(), 64), CR_OK);
            EXPECT_EQ(inplace, plain);
        }
    }
}

// Longer runs (several decryption batches) against CBC written out with
// single-block ECB, on 8- and 16-byte blocks, in place and not.
TEST(SymCbc, LongRunsMatchBlockByBlock)
{
    cSymAlgHandle aes = makeCipher(9, kKey256);
    cToyCipher toy(8);
    // Both objects go through the same base interface; the toy lives on the stack and is not owned
    // by a handle.
    for (cSymAlg* a : {aes.get(), static_cast<cSymAlg*>(&toy)}) {
        const size_t bs = static_cast<size_t>(a->BlockSize());
        // The counts lie just below, at and just above a multiple of eight, plus two longer runs,
        // to catch errors where a batch ends and single blocks take over.
        for (size_t blocks : {size_t(1), size_t(7), size_t(8), size_t(9), size_t(17), size_t(40)}) {
            SCOPED_TRACE("bs " + std::to_string(bs) + " blocks " + std::to_string(blocks));
            const Bytes iv = pattern(bs, 15), plain = pattern(bs * blocks, 16);
            // chain holds the block to be mixed in next: the IV first, then the ciphertext block
            // just made.
            Bytes want(plain.size()), chain = iv;
            for (size_t j = 0; j < blocks; ++j) {
                Bytes x(bs);
                for (size_t i = 0; i < bs; ++i)
                    x[i] = plain[j * bs + i] ^ chain[i];
                // One block per call, so the reference does not depend on any multi-block code.
                // Each step is the cipher applied to plaintext block j XOR chain.
                a->EncryptBlocks(x.data(), want.data() + j * bs, bs);
                chain.assign(want.begin() + j * bs, want.begin() + (j + 1) * bs);
            }
            Bytes got(plain.size(), 0);
            ASSERT_EQ(a->CbcEncrypt(iv.data(), plain.data(), got.data(), plain.size()), CR_OK);
            EXPECT_EQ(got, want);
            Bytes back(plain.size(), 0);
            ASSERT_EQ(sym_cbcDecrypt(a, iv.data(), back.data(), want.data(), want.size()), CR_OK);
            EXPECT_EQ(back, plain);
            // got still holds the ciphertext from above, and is now decrypted over itself.
            ASSERT_EQ(sym_cbcDecrypt(a, iv.data(), got.data(), got.data(), got.size()), CR_OK);
            EXPECT_EQ(got, plain);
        }
        Bytes x(40);
        // One byte over and one byte under a block: 17 and 15 for AES, 9 and 7 for the toy. The
        // 40-byte buffer is large enough for each.
        EXPECT_EQ(sym_cbcDecrypt(a, nullptr, x.data(), x.data(), bs + 1), CR_NOT_BLOCK_MULTIPLE);
        EXPECT_EQ(a->CbcEncrypt(nullptr, x.data(), x.data(), bs - 1), CR_NOT_BLOCK_MULTIPLE);
    }
}

// ---------------------------------------------------------------- other pairs

TEST(SymModes, ByteReversedCbcRoundTrip)
{
    cSymAlgHandle a = makeCipher(9, kKey256);
    const Bytes iv = pattern(16, 17), plain = pattern(96, 18);
    Bytes plainCbc(96), rev(96), back(96);
    ASSERT_EQ(symmode_cbcReversedEncrypt(a.get(), iv.data(), plain.data(), rev.data(), 96), CR_OK);
    ASSERT_EQ(a->CbcEncrypt(iv.data(), plain.data(), plainCbc.data(), 96), CR_OK);
    // Guards against a reversed routine that quietly does ordinary CBC, which would pass a round
    // trip just as well.
    EXPECT_NE(rev, plainCbc);
    EXPECT_NE(rev, plain);
    // Selected as the object's routine pair, the flat CBC call runs it.
    a->blockEncrypt_ = symmode_cbcReversedEncrypt;
    // The flat decrypt call goes through this member, so replacing it changes what sym_cbcDecrypt
    // does for this object. Both members are set to keep the pair matching.
    a->blockDecrypt_ = symmode_cbcReversedDecrypt;
    ASSERT_EQ(sym_cbcDecrypt(a.get(), iv.data(), back.data(), rev.data(), 96), CR_OK);
    EXPECT_EQ(back, plain);
}

// Without an IV every CBC routine chains from a block of zeros (the
// chaining buffer is fresh heap memory: filled here beforehand, so that
// reading it unset shows).
TEST(SymModes, CbcWithoutIvStartsFromZeros)
{
    using Routine = CryptoResult (*)(cSymAlg*, const uint8_t*, const uint8_t*, uint8_t*, size_t);
    const Routine routines[] = {symmode_cbcEncrypt, symmode_cbcDecrypt, symmode_cbcReversedEncrypt,
                                symmode_cbcReversedDecrypt};
    cSymAlgHandle a = makeCipher(9, kKey256);
    // The decrypt routines get the same bytes; no valid ciphertext is needed to compare two runs.
    const Bytes zeros(16, 0), data = pattern(48, 21);
    for (Routine routine : routines) {
        Bytes want(48), got(48);
        // The reference passes the zero block explicitly, so it does not depend on what the heap
        // holds.
        ASSERT_EQ(routine(a.get(), zeros.data(), data.data(), want.data(), 48), CR_OK);
        // Covers a range of sizes, because a heap tends to reuse a freed chunk for a request of
        // similar size. The header size is added so that the chunks are as large as those of the
        // wiping allocator.
        for (size_t blocks = 2; blocks <= 10; ++blocks) {
            void* dirty = plat_heapAlloc(kSecureBlockHeader + blocks * 16);
            ASSERT_NE(dirty, nullptr);
            std::memset(dirty, 0xA5, kSecureBlockHeader + blocks * 16);
            // Allocated and released through the platform heap calls directly, so that no wiping
            // step of ours clears the 0xA5 bytes.
            plat_heapFree(dirty);
        }
        ASSERT_EQ(routine(a.get(), nullptr, data.data(), got.data(), 48), CR_OK);
        EXPECT_EQ(got, want);
    }
}

TEST(SymModes, OneCallCfbRoundTrip)
{
    cSymAlgHandle a = makeCipher(9, kKey256);
    // 50 bytes are three blocks and 2 bytes; CFB takes a length that CBC would refuse.
    const Bytes iv = pattern(16, 19), plain = pattern(50, 20);
    Bytes c(50), ref(50), back(50);
    ASSERT_EQ(symmode_cfbInitEncrypt(a.get(), iv.data(), plain.data(), c.data(), 50), CR_OK);
    ASSERT_EQ(sym_cfbInit(a.get(), iv.data()), CR_OK);
    ASSERT_EQ(sym_cfbEncrypt(a.get(), ref.data(), plain.data(), 50), CR_OK);
    EXPECT_EQ(c, ref);
    // With this routine selected the flat CBC call performs CFB and accepts 50 bytes. The check
    // for whole blocks therefore belongs to the CBC routines and not to the call that dispatches
    // to them.
    a->blockDecrypt_ = symmode_cfbInitDecrypt;
    ASSERT_EQ(sym_cbcDecrypt(a.get(), iv.data(), back.data(), c.data(), 50), CR_OK);
    EXPECT_EQ(back, plain);
}

} // namespace
