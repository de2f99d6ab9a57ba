/*
 * Encrypts and decrypts 16-byte blocks with AES, through lookup tables built at compile time or
 * through the processor's AES instructions. Key set-up expands a key into an encryption schedule
 * and derives a decryption schedule from it; both paths read these same schedules, so a context
 * works on either. The dispatching calls choose the path afresh from atomic flags shared by the
 * whole process, the first of which stays false until a probe has run; key set-up runs that probe.
 * The cipher class holds one context and hands it to the bulk and CFB routines.
 */
#include "CertificateLib/ciphers/Aes.h"

#include <atomic>
#include <cstring>
#include <new>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ciphers/AesInternal.h"
#include "CertificateLib/ciphers/SymAlgClass.h"
#include "CertificateLib/ciphers/SymAlgFactories.h"

#if GS_AES_HAVE_NI
#include <cpuid.h>
#endif

// ---------------------------------------------------------------- tables
//
// Words are little-endian over the block bytes: byte 0 of a column (row 0)
// is the low byte. All tables are computed at compile time from the field
// arithmetic of FIPS 197 and live in read-only data.

namespace {

using byteorder::load32le;
using byteorder::pack32le;
using byteorder::rotl32;
using byteorder::rotl8;
using byteorder::store32le;

// Multiplies by 2 in the AES field: a bit shifted out at the top is folded back in as 0x1b. For
// example 0x80 becomes 0x1b, and 0x57 becomes 0xae.
constexpr uint8_t xtime(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

// Shift-and-add product: a is doubled once per bit of b and XORed into r where that bit is set.
// gmul(0x57, 3) is 0x57 ^ 0xae = 0xf9.
constexpr uint8_t gmul(uint8_t a, uint8_t b)
{
    uint8_t r = 0;
    while (b) {
        if (b & 1)
            r = static_cast<uint8_t>(r ^ a);
        a = xtime(a);
        b = static_cast<uint8_t>(b >> 1);
    }
    return r;
}

struct AesTables {
    uint8_t sbox[256];
    uint8_t inv[256];
    uint32_t te[4][256];   // SubBytes + MixColumns, per input row
    uint32_t te4[4][256];  // S-box in each byte position
    uint32_t td[4][256];   // InvSubBytes + InvMixColumns, per input row
    uint32_t td4[4][256];  // inverse S-box in each byte position
    uint32_t imc[4][256];  // InvMixColumns alone (decryption schedule)
};

constexpr AesTables makeTables()
{
    AesTables t{};
    for (int x = 0; x < 256; ++x) {
        // Multiplicative inverse as x^254.
        uint8_t inv = 1, base = static_cast<uint8_t>(x);
        // Square and multiply. 254 is 11111110 in binary, so x itself is skipped and the product
        // gathers x^2, x^4 and so on up to x^128, whose exponents add up to 254.
        for (int e = 254; e; e >>= 1) {
            if (e & 1)
                inv = gmul(inv, base);
            base = gmul(base, base);
        }
        if (x == 0)
            inv = 0;
        const uint8_t s = static_cast<uint8_t>(inv ^ rotl8(inv, 1) ^ rotl8(inv, 2) ^ rotl8(inv, 3) ^
                                               rotl8(inv, 4) ^ 0x63);
        t.sbox[x] = s;
        // Filled in the order of s, not of x, so the inverse table is complete only when this loop
        // has ended. That is why the second loop is separate.
        t.inv[s] = static_cast<uint8_t>(x);
    }
    for (int x = 0; x < 256; ++x) {
        const uint8_t s = t.sbox[x], i = t.inv[x], b = static_cast<uint8_t>(x);
        // The column that a row 0 byte contributes through MixColumns, low byte first. For x = 0,
        // s is 0x63 and e is 0xa56363c6.
        const uint32_t e = pack32le(gmul(s, 2), s, s, gmul(s, 3));
        const uint32_t d = pack32le(gmul(i, 14), gmul(i, 9), gmul(i, 13), gmul(i, 11));
        const uint32_t m = pack32le(gmul(b, 14), gmul(b, 9), gmul(b, 13), gmul(b, 11));
        for (int r = 0; r < 4; ++r) {
            // A byte from row r meets the same coefficients moved down by r rows, which in a
            // little-endian word is a left rotation by 8 * r bits.
            t.te[r][x] = rotl32(e, 8 * r);
            t.td[r][x] = rotl32(d, 8 * r);
            t.imc[r][x] = rotl32(m, 8 * r);
            t.te4[r][x] = static_cast<uint32_t>(s) << (8 * r);
            t.td4[r][x] = static_cast<uint32_t>(i) << (8 * r);
        }
    }
    return t;
}

constexpr AesTables kT = makeTables();
static_assert(kT.sbox[0x00] == 0x63 && kT.sbox[0x53] == 0xed && kT.inv[0x63] == 0x00,
              "S-box per FIPS 197");

// Turns the stored 16 * Nr back into Nr and clamps it to 1..14, so that the last round key read
// ends no later than byte 16 * 14 + 16 = 240, the size of roundKeys.
inline unsigned roundsOf(const AesSchedule* ks)
{
    const unsigned nr = ks->rounds >> 4;
    return nr > 14 ? 14 : (nr < 1 ? 1 : nr);
}

inline uint32_t b0(uint32_t w) { return w & 0xff; }
inline uint32_t b1(uint32_t w) { return (w >> 8) & 0xff; }
inline uint32_t b2(uint32_t w) { return (w >> 16) & 0xff; }
inline uint32_t b3(uint32_t w) { return w >> 24; }

// ---------------------------------------------------------------- path state

// The processor test's result (written once, always the same value), the
// instruction switch (on from the start; key set-up sets it again), and the
// test-only override that sits beside them.
std::atomic<bool> g_hasAes{false};
std::atomic<bool> g_switch{true};
std::atomic<bool> g_forceTable{false};

bool cpuReportsAes()
{
#if GS_AES_HAVE_NI
    unsigned a = 0, b = 0, c = 0, d = 0;
    // __get_cpuid returns 0 when the processor does not offer leaf 1, and that counts as having no
    // AES instructions.
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    return ((c >> 25) & 1u) != 0;
#else
    return false;
#endif
}

bool probeOnce()
{
    // Function-local statics are initialised once, and concurrent first
    // callers wait for the finished value.
    static const bool has = [] {
        const bool h = cpuReportsAes();
        g_hasAes.store(h, std::memory_order_release);
        return h;
    }();
    return has;
}

inline bool useInstructions()
{
#if GS_AES_HAVE_NI
    // Until probeOnce has run, g_hasAes is still false and blocks take the table path. The acquire
    // load pairs with the release store in probeOnce.
    return g_hasAes.load(std::memory_order_acquire) && g_switch.load(std::memory_order_relaxed) &&
           !g_forceTable.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

bool expandKey(const uint8_t* key, unsigned nk, AesSchedule* ks)
{
    static const uint8_t rcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};
    if (nk != 4 && nk != 6 && nk != 8)
        return false;
    // 4, 6 or 8 key words give 10, 12 or 14 rounds and 44, 52 or 60 schedule words, so w is just
    // large enough for the longest key.
    const unsigned nr = nk + 6;
    const unsigned total = 4 * (nr + 1);
    uint32_t w[60];
    for (unsigned i = 0; i < nk; ++i)
        w[i] = load32le(key + 4 * i);
    for (unsigned i = nk; i < total; ++i) {
        uint32_t t = w[i - 1];
        // At the start of each group of nk words the previous word is rotated by one byte and
        // substituted. With row 0 in the low byte, the rotation is done by feeding b1 to position
        // 0 and b0 to position 3, and the round constant lands in the low byte. The index is
        // highest for nk = 4, where i = 40 reads rcon[9].
        if (i % nk == 0)
            t = (kT.te4[0][b1(t)] ^ kT.te4[1][b2(t)] ^ kT.te4[2][b3(t)] ^ kT.te4[3][b0(t)]) ^
                rcon[i / nk - 1];
        else if (nk > 6 && i % nk == 4)
            t = kT.te4[0][b0(t)] ^ kT.te4[1][b1(t)] ^ kT.te4[2][b2(t)] ^ kT.te4[3][b3(t)];
        w[i] = w[i - nk] ^ t;
    }
    // Clears the tail that shorter keys leave unused: a 16-byte key fills 176 of the 240 bytes.
    std::memset(ks->roundKeys, 0, sizeof ks->roundKeys);
    for (unsigned i = 0; i < total; ++i)
        store32le(ks->roundKeys + 4 * i, w[i]);
    ks->rounds = 16 * nr;
    mem_wipe(w, sizeof w);
    return true;
}

} // namespace

// ---------------------------------------------------------------- key set-up

int aes_hasAesInstructions()
{
    return probeOnce() ? 1 : 0;
}

AesPath aes_activePath()
{
    probeOnce();
    return useInstructions() ? AES_PATH_INSTRUCTIONS : AES_PATH_TABLE;
}

void aes_testForceTablePath(bool on)
{
    g_forceTable.store(on, std::memory_order_relaxed);
}

int aes_setKey(const uint8_t* key, size_t keyLength, AesContext* ctx)
{
    // Runs before the arguments are checked, so even a refused call leaves the probe done and,
    // where the processor has the instructions, the switch on.
    if (probeOnce())
        g_switch.store(true, std::memory_order_relaxed);
    if (!key || !ctx)
        return 0;
    unsigned nk;
    // 128, 192 and 256 are taken as bit counts, so a call with 128 reads 16 key bytes, not 128.
    switch (keyLength) {
    case 16: case 128: nk = 4; break;
    case 24: case 192: nk = 6; break;
    case 32: case 256: nk = 8; break;
    default: return 0;
    }
    if (!expandKey(key, nk, &ctx->enc))
        return 0;
    // Equivalent inverse cipher: the same round keys, 1..Nr-1 through
    // InvMixColumns.
    ctx->dec = ctx->enc;
    const unsigned nr = nk + 6;
    // Leaves round keys 0 and Nr as they are, since no InvMixColumns stands between them and the
    // start or end of the cipher. With a 16-byte key the loop covers words 4 to 39 of 44.
    for (unsigned i = 4; i < 4 * nr; ++i) {
        const uint32_t v = load32le(ctx->dec.roundKeys + 4 * i);
        store32le(ctx->dec.roundKeys + 4 * i,
                kT.imc[0][b0(v)] ^ kT.imc[1][b1(v)] ^ kT.imc[2][b2(v)] ^ kT.imc[3][b3(v)]);
    }
    return 1;
}

// ---------------------------------------------------------------- table path

void aes_tableEncryptBlock(const uint8_t* in, uint8_t* out, const AesSchedule* ks)
{
    const uint8_t* rk = ks->roundKeys;
    const unsigned nr = roundsOf(ks);
    // The whole block is loaded before anything is stored, so in and out may be the same buffer.
    uint32_t s0 = load32le(in) ^ load32le(rk), s1 = load32le(in + 4) ^ load32le(rk + 4),
             s2 = load32le(in + 8) ^ load32le(rk + 8), s3 = load32le(in + 12) ^ load32le(rk + 12);
    for (unsigned r = 1; r < nr; ++r) {
        rk += 16;
        // ShiftRows is done by the choice of source: row r of column 0 comes from column r, so t0
        // draws on s0, s1, s2 and s3. The t values are kept apart from s because all four need the
        // old state.
        const uint32_t t0 = kT.te[0][b0(s0)] ^ kT.te[1][b1(s1)] ^ kT.te[2][b2(s2)] ^ kT.te[3][b3(s3)] ^ load32le(rk);
        const uint32_t t1 = kT.te[0][b0(s1)] ^ kT.te[1][b1(s2)] ^ kT.te[2][b2(s3)] ^ kT.te[3][b3(s0)] ^
                            load32le(rk + 4);
        const uint32_t t2 = kT.te[0][b0(s2)] ^ kT.te[1][b1(s3)] ^ kT.te[2][b2(s0)] ^ kT.te[3][b3(s1)] ^
                            load32le(rk + 8);
        const uint32_t t3 = kT.te[0][b0(s3)] ^ kT.te[1][b1(s0)] ^ kT.te[2][b2(s1)] ^ kT.te[3][b3(s2)] ^
                            load32le(rk + 12);
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    rk += 16;
    // The last round has no MixColumns, hence the te4 tables, which hold the bare S-box byte in
    // its position.
    store32le(out, kT.te4[0][b0(s0)] ^ kT.te4[1][b1(s1)] ^ kT.te4[2][b2(s2)] ^ kT.te4[3][b3(s3)] ^ load32le(rk));
    store32le(out + 4, kT.te4[0][b0(s1)] ^ kT.te4[1][b1(s2)] ^ kT.te4[2][b2(s3)] ^ kT.te4[3][b3(s0)] ^
              load32le(rk + 4));
    store32le(out + 8, kT.te4[0][b0(s2)] ^ kT.te4[1][b1(s3)] ^ kT.te4[2][b2(s0)] ^ kT.te4[3][b3(s1)] ^
              load32le(rk + 8));
    store32le(out + 12, kT.te4[0][b0(s3)] ^ kT.te4[1][b1(s0)] ^ kT.te4[2][b2(s1)] ^ kT.te4[3][b3(s2)] ^
              load32le(rk + 12));
}

void aes_tableDecryptBlock(const uint8_t* in, uint8_t* out, const AesSchedule* ks)
{
    const unsigned nr = roundsOf(ks);
    // Starts at the last round key and steps down. ks has to be the dec schedule: td applies
    // InvMixColumns before the key is added, so the inner keys must have been through it too.
    const uint8_t* rk = ks->roundKeys + 16 * nr;
    uint32_t s0 = load32le(in) ^ load32le(rk), s1 = load32le(in + 4) ^ load32le(rk + 4),
             s2 = load32le(in + 8) ^ load32le(rk + 8), s3 = load32le(in + 12) ^ load32le(rk + 12);
    for (unsigned r = 1; r < nr; ++r) {
        rk -= 16;
        // The inverse row shift runs the other way: rows 1, 2 and 3 of column 0 come from columns
        // 3, 2 and 1.
        const uint32_t t0 = kT.td[0][b0(s0)] ^ kT.td[1][b1(s3)] ^ kT.td[2][b2(s2)] ^ kT.td[3][b3(s1)] ^ load32le(rk);
        const uint32_t t1 = kT.td[0][b0(s1)] ^ kT.td[1][b1(s0)] ^ kT.td[2][b2(s3)] ^ kT.td[3][b3(s2)] ^
                            load32le(rk + 4);
        const uint32_t t2 = kT.td[0][b0(s2)] ^ kT.td[1][b1(s1)] ^ kT.td[2][b2(s0)] ^ kT.td[3][b3(s3)] ^
                            load32le(rk + 8);
        const uint32_t t3 = kT.td[0][b0(s3)] ^ kT.td[1][b1(s2)] ^ kT.td[2][b2(s1)] ^ kT.td[3][b3(s0)] ^
                            load32le(rk + 12);
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    rk -= 16;
    store32le(out, kT.td4[0][b0(s0)] ^ kT.td4[1][b1(s3)] ^ kT.td4[2][b2(s2)] ^ kT.td4[3][b3(s1)] ^ load32le(rk));
    store32le(out + 4, kT.td4[0][b0(s1)] ^ kT.td4[1][b1(s0)] ^ kT.td4[2][b2(s3)] ^ kT.td4[3][b3(s2)] ^
              load32le(rk + 4));
    store32le(out + 8, kT.td4[0][b0(s2)] ^ kT.td4[1][b1(s1)] ^ kT.td4[2][b2(s0)] ^ kT.td4[3][b3(s3)] ^
              load32le(rk + 8));
    store32le(out + 12, kT.td4[0][b0(s3)] ^ kT.td4[1][b1(s2)] ^ kT.td4[2][b2(s1)] ^ kT.td4[3][b3(s0)] ^
              load32le(rk + 12));
}

// ---------------------------------------------------------------- dispatch

void aes_encryptBlock(const uint8_t* in, uint8_t* out, const AesContext* ctx)
{
#if GS_AES_HAVE_NI
    if (useInstructions()) {
        aesni_encryptBlock(in, out, &ctx->enc);
        return;
    }
#endif
    aes_tableEncryptBlock(in, out, &ctx->enc);
}

void aes_decryptBlock(const uint8_t* in, uint8_t* out, const AesContext* ctx)
{
#if GS_AES_HAVE_NI
    if (useInstructions()) {
        aesni_decryptBlock(in, out, &ctx->dec);
        return;
    }
#endif
    aes_tableDecryptBlock(in, out, &ctx->dec);
}

// ---------------------------------------------------------------- class

cSymAlg* cAlgRIJN::Create(const uint8_t* key, size_t keyLength)
{
    // Unlike the other classes, a null key is refused even with length 0.
    if (!key)
        return nullptr;
    // The last lambda passes on the caller's keyLength, so a length that aes_setKey does not list
    // makes it return false.
    return symclass::createWithSchedule(
        key, keyLength, 32, [] { return new (std::nothrow) cAlgRIJN(); }, &cAlgRIJN::ctx_,
        sizeof(AesContext), [keyLength](const cAlgRIJN*, const uint8_t* use, AesContext* ctx) {
            return aes_setKey(use, keyLength, ctx) != 0;
        });
}

cSymAlg* symfactory_aes(const uint8_t* key, size_t keyLength)
{
    return cAlgRIJN::Create(key, keyLength);
}

cAlgRIJN::~cAlgRIJN()
{
    symclass::releaseSchedule(ctx_);
}

int cAlgRIJN::GetSizes(int* blockSize, int* keySize) const
{
    return symclass::getSizes(blockSize, keySize, 16, 32);
}

CryptoResult cAlgRIJN::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
#if GS_AES_HAVE_NI
    // A length that is not a block multiple takes the loop below and its 26.
    if (length % 16 == 0 && useInstructions()) {
        aesni_encryptBlocks(in, out, length / 16, &ctx_->enc);
        return CR_OK;
    }
#endif
    // Reached when the instructions are off, or for a length such as 20 that is not a multiple of
    // 16.
    return symclass::ecb<16>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        aes_tableEncryptBlock(i, o, &ctx_->enc);
    });
}

CryptoResult cAlgRIJN::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
#if GS_AES_HAVE_NI
    // A length that is not a block multiple takes the loop below and its 26.
    if (length % 16 == 0 && useInstructions()) {
        aesni_decryptBlocks(in, out, length / 16, &ctx_->dec);
        return CR_OK;
    }
#endif
    return symclass::ecb<16>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        aes_tableDecryptBlock(i, o, &ctx_->dec);
    });
}

CryptoResult cAlgRIJN::CfbBlocks(bool decrypt, const uint8_t* in, uint8_t* out, size_t blocks,
                                 int blockSize)
{
#if GS_AES_HAVE_NI
    if (blockSize == 16 && useInstructions()) {
        // Both directions use the encryption schedule: CFB encrypts the feedback register and XORs
        // the result with the data, so the inverse cipher has no part in it.
        if (decrypt)
            aesni_cfbDecrypt(feedback_, saved_, in, out, blocks, &ctx_->enc);
        else
            aesni_cfbEncrypt(feedback_, saved_, in, out, blocks, &ctx_->enc);
        position_ = 16;
        return CR_OK;
    }
#endif
    // Other block sizes, and calls made while the instructions are off, go to the base class.
    return cSymAlg::CfbBlocks(decrypt, in, out, blocks, blockSize);
}
