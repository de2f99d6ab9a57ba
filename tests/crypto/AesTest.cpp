/*
 * Checks AES against the FIPS 197 vectors and checks the table routines against the processor's
 * AES instructions. Two tests call the block routines directly on an AesContext, using its
 * separate schedules for encryption and decryption. Others create a cipher with sym_create, hold
 * it in a cSymAlgHandle and run blocks or CFB through it. A ForceTablePath object sets the path
 * until its scope ends, so it has to be alive before the cipher is created and while it is used.
 * Tests that must see the instruction path skip on a processor without it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/crypto/CipherTestUtil.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ciphers/Aes.h"
#include "CertificateLib/ciphers/AesInternal.h"
#include "CertificateLib/ciphers/SymAlg.h"

using namespace ciphertest;

namespace {

// FIPS 197 Appendix C.
struct Fips197 {
    size_t keyLength;
    const char* cipher;
};
// One plaintext under three key lengths; a row needs only the length, as each key is the start of
// the same byte sequence.
const Fips197 kFips[] = {
    {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {32, "8ea2b7ca516745bfeafc49904b496089"},
};
const char kFipsPlain[] = "00112233445566778899aabbccddeeff";

// Gives the bytes 0, 1, 2 and so on up to n - 1, the key that belongs to the vector of that
// length.
Bytes fipsKey(size_t n)
{
    Bytes k(n);
    for (size_t i = 0; i < n; ++i)
        k[i] = static_cast<uint8_t>(i);
    return k;
}

// Owns one context in secure memory and frees it at the end of the scope. It must not be copied,
// since both copies would free the same block.
struct Ctx {
    AesContext* p = static_cast<AesContext*>(mem_secureAlloc(sizeof(AesContext)));
    ~Ctx() { mem_secureFree(p); }
};

TEST(Aes, Fips197TablePath)
{
    for (const Fips197& v : kFips) {
        SCOPED_TRACE(v.keyLength);
        Ctx ctx;
        ASSERT_NE(aes_setKey(fipsKey(v.keyLength).data(), v.keyLength, ctx.p), 0);
        // The field holds sixteen times the number of rounds: a 16-byte key has 16 / 4 + 6 = 10
        // rounds and gives 160, the longer keys 192 and 224.
        EXPECT_EQ(ctx.p->enc.rounds, 16 * (v.keyLength / 4 + 6));
        EXPECT_EQ(ctx.p->dec.rounds, ctx.p->enc.rounds);
        // The schedule starts with the key bytes themselves.
        EXPECT_EQ(std::memcmp(ctx.p->enc.roundKeys, fipsKey(v.keyLength).data(), v.keyLength), 0);
        const Bytes plain = hex(kFipsPlain), cipher = hex(v.cipher);
        Bytes out(16);
        aes_tableEncryptBlock(plain.data(), out.data(), &ctx.p->enc);
        EXPECT_EQ(out, cipher);
        aes_tableDecryptBlock(cipher.data(), out.data(), &ctx.p->dec);
        EXPECT_EQ(out, plain);
    }
}

TEST(Aes, Fips197InstructionPath)
{
#if GS_AES_HAVE_NI
    // The calls below go straight to the instruction routines with no fallback to the tables, so
    // the processor has to be asked first.
    if (!aes_hasAesInstructions())
        GTEST_SKIP() << "processor without AES instructions";
    for (const Fips197& v : kFips) {
        SCOPED_TRACE(v.keyLength);
        Ctx ctx;
        ASSERT_NE(aes_setKey(fipsKey(v.keyLength).data(), v.keyLength, ctx.p), 0);
        const Bytes plain = hex(kFipsPlain), cipher = hex(v.cipher);
        // Odd offsets: no alignment is assumed anywhere.
        std::vector<uint8_t> buf(16 * 9 + 3);
        uint8_t* in = buf.data() + 1;
        uint8_t* out = buf.data() + 16 * 4 + 3;
        std::memcpy(in, plain.data(), 16);
        aesni_encryptBlock(in, out, &ctx.p->enc);
        EXPECT_EQ(Bytes(out, out + 16), cipher);
        // Source and destination are the same block here, so this also covers decryption in place.
        aesni_decryptBlock(out, out, &ctx.p->dec);
        EXPECT_EQ(Bytes(out, out + 16), plain);
        // The multi-block routines on runs longer and shorter than their
        // batch, against the single-block form.
        for (size_t blocks : {size_t(1), size_t(3), size_t(4), size_t(8), size_t(11), size_t(19)}) {
            const Bytes data = pattern(16 * blocks, static_cast<unsigned>(blocks));
            Bytes one(data.size()), many(data.size()), back(data.size());
            // The expected text comes from the table routine, so an error shared by the
            // instruction routines cannot hide itself.
            for (size_t j = 0; j < blocks; ++j)
                aes_tableEncryptBlock(data.data() + 16 * j, one.data() + 16 * j, &ctx.p->enc);
            aesni_encryptBlocks(data.data(), many.data(), blocks, &ctx.p->enc);
            EXPECT_EQ(many, one);
            aesni_decryptBlocks(many.data(), back.data(), blocks, &ctx.p->dec);
            EXPECT_EQ(back, data);
        }
    }
#else
    GTEST_SKIP() << "not an x86 build";
#endif
}

// Through the class, on whichever path is active; the test-only override
// survives key set-up, and the active path is the one asserted.
class AesPaths : public ::testing::TestWithParam<bool> {};

TEST_P(AesPaths, ObjectsFollowTheChosenPath)
{
    const bool table = GetParam();
    if (!table && !aes_hasAesInstructions())
        GTEST_SKIP() << "processor without AES instructions";
    // Declared ahead of the cipher so that key set-up already runs under the override.
    ForceTablePath force(table);
    for (const Fips197& v : kFips) {
        SCOPED_TRACE(v.keyLength);
        cSymAlgHandle a;
        // Key set-up sets the instruction switch again; the override stays.
        ASSERT_EQ(sym_create(a.out(), 7, fipsKey(v.keyLength).data(), v.keyLength), CR_OK);
        EXPECT_EQ(aes_activePath(), table ? AES_PATH_TABLE : AES_PATH_INSTRUCTIONS);
        const Bytes plain = hex(kFipsPlain), cipher = hex(v.cipher);
        Bytes out(16), same = plain;
        ASSERT_EQ(sym_encryptBlocks(a.get(), out.data(), plain.data(), 16), CR_OK);
        EXPECT_EQ(out, cipher);
        // The same bytes are read and overwritten, and must give what separate buffers gave.
        ASSERT_EQ(a->EncryptBlocks(same.data(), same.data(), 16), CR_OK);
        EXPECT_EQ(same, cipher);
        ASSERT_EQ(sym_decryptBlocks(a.get(), out.data(), cipher.data(), 16), CR_OK);
        EXPECT_EQ(out, plain);
    }
}

INSTANTIATE_TEST_SUITE_P(Path, AesPaths, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? std::string("Table") : std::string("Instructions");
                         });

TEST(Aes, PathsAgreeByteForByte)
{
    if (!aes_hasAesInstructions())
        GTEST_SKIP() << "processor without AES instructions";
    // An odd number of blocks leaves a remainder for any even batch size, so the tail handling is
    // compared too.
    const Bytes key = pattern(32, 21), iv = pattern(16, 22), data = pattern(16 * 37, 23);
    // First index: 0 for the instructions, 1 for the tables. Second index: the operation, in the
    // order of the calls below.
    Bytes out[2][4];
    for (int t = 0; t < 2; ++t) {
        ForceTablePath force(t == 1);
        EXPECT_EQ(aes_activePath(), t ? AES_PATH_TABLE : AES_PATH_INSTRUCTIONS);
        cSymAlgHandle a;
        ASSERT_EQ(sym_create(a.out(), 9, key.data(), 32), CR_OK);
        for (Bytes& o : out[t])
            o.assign(data.size(), 0);
        a->EncryptBlocks(data.data(), out[t][0].data(), data.size());
        // Any whole block is valid input for decryption, so it gets the plain data and does not
        // depend on the encryption result.
        a->DecryptBlocks(data.data(), out[t][1].data(), data.size());
        a->CfbInit(iv.data());
        a->CfbEncrypt(data.data(), out[t][2].data(), data.size());
        // Starts again from the same iv; otherwise decryption would go on from the feedback the
        // encryption left behind.
        a->CfbInit(iv.data());
        a->CfbDecrypt(data.data(), out[t][3].data(), data.size());
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(out[0][k], out[1][k]) << k;
}

TEST(Aes, ProcessorTestAndSwitch)
{
    const int has = aes_hasAesInstructions();
    EXPECT_EQ(aes_hasAesInstructions(), has);  // the result never changes
    {
        ForceTablePath force(true);
        EXPECT_EQ(aes_activePath(), AES_PATH_TABLE);
    }
    EXPECT_EQ(aes_activePath(), has ? AES_PATH_INSTRUCTIONS : AES_PATH_TABLE);
}

TEST(Aes, KeyLengths)
{
    const Bytes key = pattern(40, 24);
    const Bytes block = pattern(16, 25);
    // Returns one encrypted block, or an empty result when the key is refused; the checks below
    // rely on empty meaning refused.
    auto encryptWith = [&](SymAlgId id, size_t len) {
        cSymAlgHandle a;
        Bytes out;
        if (sym_create(a.out(), id, key.data(), len) == CR_OK) {
            out.assign(16, 0);
            sym_encryptBlocks(a.get(), out.data(), block.data(), 16);
            int bs = 0, ks = 0;
            EXPECT_NE(a->GetSizes(&bs, &ks), 0);
            EXPECT_EQ(bs, 16);
            // The reported key size is 32 for every accepted key, even one of 16 bytes.
            EXPECT_EQ(ks, 32);
        }
        return out;
    };
    const Bytes k16 = encryptWith(9, 16), k24 = encryptWith(9, 24), k32 = encryptWith(9, 32);
    // Without these checks, two refused keys would compare as equal empty results further down.
    ASSERT_FALSE(k16.empty());
    ASSERT_FALSE(k24.empty());
    ASSERT_FALSE(k32.empty());
    EXPECT_NE(k16, k24);
    EXPECT_NE(k24, k32);
    // Bit counts read as byte counts of the same key.
    EXPECT_EQ(encryptWith(9, 128), k16);
    EXPECT_EQ(encryptWith(9, 192), k24);
    EXPECT_EQ(encryptWith(9, 256), k32);
    // The key length, not the number, decides the key size.
    EXPECT_EQ(encryptWith(7, 32), k32);
    EXPECT_EQ(encryptWith(8, 16), k16);
    EXPECT_EQ(encryptWith(0x88, 32), k32);
    for (size_t bad : {size_t(0), size_t(1), size_t(15), size_t(20), size_t(31), size_t(33), size_t(64)})
        EXPECT_TRUE(encryptWith(9, bad).empty()) << bad;
    Ctx ctx;
    EXPECT_EQ(aes_setKey(key.data(), 20, ctx.p), 0);
    // Any non-null address will do: it lets the last check show that a failed creation sets the
    // pointer to null.
    cSymAlg* a = reinterpret_cast<cSymAlg*>(&ctx);
    EXPECT_EQ(sym_create(&a, 9, nullptr, 32), CR_CIPHER_UNAVAILABLE);
    EXPECT_EQ(a, nullptr);
}

TEST(Aes, BlockLengthsAndInPlace)
{
    const Bytes key = pattern(32, 26);
    for (int t = 0; t < 2; ++t) {
        // The path is not asserted in this test, so it needs no skip on a processor without the
        // instructions.
        ForceTablePath force(t == 1);
        cSymAlgHandle a;
        ASSERT_EQ(sym_create(a.out(), 9, key.data(), 32), CR_OK);
        Bytes buf(24, 0x11);
        EXPECT_EQ(a->EncryptBlocks(buf.data(), buf.data(), 0), CR_OK);
        EXPECT_EQ(a->EncryptBlocks(buf.data(), buf.data(), 24), CR_NOT_BLOCK_MULTIPLE);
        EXPECT_EQ(a->DecryptBlocks(buf.data(), buf.data(), 24), CR_NOT_BLOCK_MULTIPLE);
        // 24 bytes are one and a half blocks; the refusal must come before the first whole block
        // is changed.
        EXPECT_EQ(buf, Bytes(24, 0x11));
        const Bytes data = pattern(16 * 13, 27);
        Bytes sep(data.size()), inplace = data;
        ASSERT_EQ(a->EncryptBlocks(data.data(), sep.data(), data.size()), CR_OK);
        ASSERT_EQ(a->EncryptBlocks(inplace.data(), inplace.data(), inplace.size()), CR_OK);
        EXPECT_EQ(sep, inplace);
        ASSERT_EQ(a->DecryptBlocks(inplace.data(), inplace.data(), inplace.size()), CR_OK);
        EXPECT_EQ(inplace, data);
    }
}

// Key set-ups start together on several threads; the first of them in this
// process runs the processor test (this suite runs in a process of its own).
TEST(AesThreads, ConcurrentKeySetup)
{
    const unsigned n = 8;
    std::atomic<unsigned> ready{0};
    std::atomic<bool> go{false};
    // Each thread writes only its own element, so no lock is needed, and a failure is reported
    // from the main thread.
    std::vector<int> ok(n, 0);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < n; ++t) {
        // The thread number is captured by value, as the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            int good = 1;
            for (int round = 0; round < 50; ++round) {
                // Neighbouring threads use different key lengths at the same round: in round 5,
                // thread 2 takes entry 7 % 3 = 1, the 24-byte key, and thread 3 entry 2.
                const Fips197& v = kFips[(t + round) % 3];
                cSymAlgHandle a;
                if (sym_create(a.out(), 9, fipsKey(v.keyLength).data(), v.keyLength) != CR_OK) {
                    good = 0;
                    break;
                }
                const Bytes plain = hex(kFipsPlain);
                Bytes out(16), back(16);
                sym_encryptBlocks(a.get(), out.data(), plain.data(), 16);
                sym_decryptBlocks(a.get(), back.data(), out.data(), 16);
                good &= out == hex(v.cipher) && back == plain;
            }
            ok[t] = good;
        });
    }
    // The gate opens only when all threads wait at it, so that their first key set-ups overlap.
    while (ready.load() < n)
        std::this_thread::yield();
    go = true;
    // Joining comes before the results are read, and before the variables the threads refer to are
    // destroyed.
    for (auto& th : threads)
        th.join();
    for (unsigned t = 0; t < n; ++t)
        EXPECT_EQ(ok[t], 1) << t;
    EXPECT_EQ(aes_activePath(), aes_hasAesInstructions() ? AES_PATH_INSTRUCTIONS : AES_PATH_TABLE);
}

} // namespace
