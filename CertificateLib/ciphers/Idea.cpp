/*
 * Encrypts and decrypts 8-byte blocks with IDEA under a 16-byte key. Key set-up cuts 52 subkeys
 * out of the rotating key, then inverts and reorders them into 52 decryption subkeys, so one block
 * routine serves both directions and only the subkey array differs. The class keeps both arrays in
 * one schedule, which Create has to fill before the block methods can run.
 */
#include "CertificateLib/ciphers/Idea.h"

#include <cstring>
#include <new>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ciphers/SymAlgClass.h"
#include "CertificateLib/ciphers/SymAlgFactories.h"

namespace {

// Multiplication modulo 65537 of two 16-bit values, 0 standing for 65536.
inline uint32_t mul(uint32_t a, uint32_t b)
{
    // 65536 is -1 modulo 65537, so a zero operand negates the other one: 0 times 1 gives 65536,
    // stored as 0, and 0 times 0 gives 1.
    if (a == 0)
        return (65537u - b) & 0xffffu;
    if (b == 0)
        return (65537u - a) & 0xffffu;
    const uint32_t p = a * b;
    // As 2^16 is -1 modulo 65537, the product reduces to lo - hi, plus 1 if that borrows. For 2 *
    // 32768, lo is 0 and hi is 1, so the result is 0, standing for 65536.
    const uint32_t lo = p & 0xffffu, hi = p >> 16;
    return (lo - hi + (lo < hi ? 1u : 0u)) & 0xffffu;
}

inline uint16_t neg(uint16_t x)
{
    return static_cast<uint16_t>(0x10000u - x);
}

} // namespace

uint16_t idea_mulInverse(uint16_t x)
{
    if (x <= 1)
        return x;
    // x^(65537 - 2) modulo the prime 65537.
    uint32_t result = 1, base = x;
    for (uint32_t e = 65535; e; e >>= 1) {
        if (e & 1)
            result = static_cast<uint32_t>((static_cast<uint64_t>(result) * base) % 65537u);
        // The product needs 64 bits: for x = 256 the first squaring gives 65536, whose own square
        // is 2^32.
        base = static_cast<uint32_t>((static_cast<uint64_t>(base) * base) % 65537u);
    }
    return static_cast<uint16_t>(result);
}

int idea_setKey(const uint8_t* key, IdeaSchedule* ks)
{
    if (!key || !ks)
        return 0;
    // The 128-bit key as two halves, rotated left by 25 bits after each
    // eight subkeys.
    uint64_t hi = byteorder::load64be(key), lo = byteorder::load64be(key + 8);
    uint16_t* z = ks->enc;
    for (int i = 0; i < 52; ++i) {
        const int w = i % 8;
        z[i] = static_cast<uint16_t>(w < 4 ? hi >> (48 - 16 * w) : lo >> (48 - 16 * (w - 4)));
        if (w == 7) {
            // The new low half still needs the old high half, so the rotated high half waits in h.
            const uint64_t h = (hi << 25) | (lo >> 39);
            lo = (lo << 25) | (hi >> 39);
            hi = h;
        }
    }
    uint16_t* d = ks->dec;
    d[0] = idea_mulInverse(z[48]);
    d[1] = neg(z[49]);
    d[2] = neg(z[50]);
    d[3] = idea_mulInverse(z[51]);
    // Decryption round r + 1 takes its key-addition subkeys from encryption group 8 - r. The two
    // additive ones change places because the rounds exchange the middle words; the first and last
    // groups, set outside the loop, keep their order.
    for (int r = 1; r < 8; ++r) {
        const int e = 48 - 6 * r;
        d[6 * r - 2] = z[e + 4];
        d[6 * r - 1] = z[e + 5];
        d[6 * r] = idea_mulInverse(z[e]);
        d[6 * r + 1] = neg(z[e + 2]);
        d[6 * r + 2] = neg(z[e + 1]);
        d[6 * r + 3] = idea_mulInverse(z[e + 3]);
    }
    d[46] = z[4];
    d[47] = z[5];
    d[48] = idea_mulInverse(z[0]);
    d[49] = neg(z[1]);
    d[50] = neg(z[2]);
    d[51] = idea_mulInverse(z[3]);
    hi = lo = 0;
    return 1;
}

void idea_cryptBlock(const uint8_t* in, uint8_t* out, const IdeaSchedule* ks, int direction)
{
    // Any direction other than IDEA_DECRYPT encrypts.
    const uint16_t* k = direction != IDEA_DECRYPT ? ks->enc : ks->dec;
    uint32_t x1 = byteorder::load16be(in);
    uint32_t x2 = byteorder::load16be(in + 2);
    uint32_t x3 = byteorder::load16be(in + 4);
    uint32_t x4 = byteorder::load16be(in + 6);
    for (int r = 0; r < 8; ++r, k += 6) {
        x1 = mul(x1, k[0]);
        x2 = (x2 + k[1]) & 0xffffu;
        x3 = (x3 + k[2]) & 0xffffu;
        x4 = mul(x4, k[3]);
        // t0 and t1 depend only on x1 ^ x3 and x2 ^ x4. Both words of a pair are then XORed with
        // the same value, so these sums survive the round and decryption can recompute t0 and t1.
        uint32_t t0 = mul(x1 ^ x3, k[4]);
        const uint32_t t1 = mul((t0 + (x2 ^ x4)) & 0xffffu, k[5]);
        t0 = (t0 + t1) & 0xffffu;
        x1 ^= t1;
        x4 ^= t0;
        const uint32_t s = x2 ^ t0;
        x2 = x3 ^ t1;
        x3 = s;
    }
    // Output transformation, undoing the last exchange of the middle words.
    const uint32_t y1 = mul(x1, k[0]);
    const uint32_t y2 = (x3 + k[1]) & 0xffffu;
    const uint32_t y3 = (x2 + k[2]) & 0xffffu;
    const uint32_t y4 = mul(x4, k[3]);
    byteorder::store16be(out, static_cast<uint16_t>(y1));
    byteorder::store16be(out + 2, static_cast<uint16_t>(y2));
    byteorder::store16be(out + 4, static_cast<uint16_t>(y3));
    byteorder::store16be(out + 6, static_cast<uint16_t>(y4));
}

// ---------------------------------------------------------------- class

cSymAlg* cAlgIdea::Create(const uint8_t* key, size_t keyLength)
{
    return symclass::createWithSchedule(
        key, keyLength, 16, [] { return new (std::nothrow) cAlgIdea(); }, &cAlgIdea::ks_,
        sizeof(IdeaSchedule),
        [](const cAlgIdea*, const uint8_t* use, IdeaSchedule* ks) {
            return idea_setKey(use, ks) != 0;
        });
}

cAlgIdea::~cAlgIdea()
{
    symclass::releaseSchedule(ks_);
}

int cAlgIdea::GetSizes(int* blockSize, int* keySize) const
{
    return symclass::getSizes(blockSize, keySize, 8, 16);
}

CryptoResult cAlgIdea::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return symclass::ecb<8>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        idea_cryptBlock(i, o, ks_, IDEA_ENCRYPT);
    });
}

CryptoResult cAlgIdea::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return symclass::ecb<8>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        idea_cryptBlock(i, o, ks_, IDEA_DECRYPT);
    });
}

cSymAlg* symfactory_idea(const uint8_t* key, size_t keyLength)
{
    return cAlgIdea::Create(key, keyLength);
}
