// SHA-256 (FIPS 180-4). The message schedule runs in a circular window of
// sixteen words: the context's block, into which each input block is copied
// before it is converted to big-endian words, so the caller's input is only
// ever read.
#include <cstring>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/hashes/HashAbsorb.h"
#include "CertificateLib/hashes/HashCores.h"
#include "CertificateLib/SecureMem.h"

using namespace byteorder;

namespace {

// Computes a 32-byte digest piece by piece: sha256_init loads the starting state, sha256_update
// takes any number of byte runs, and sha256_final pads and writes the result. Input passes from
// update through the absorb helper to blocks, which prepares one 64-byte block at a time for
// sha256_compress, where the chaining words H advance. The context carries everything between
// calls, and countLow modulo 64 doubles as the fill of the partial block, so no separate position
// is stored. A finished context needs sha256_init before it can take another message.
const uint32_t kK[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u,
    0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u,
    0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu,
    0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u,
    0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u,
    0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u,
    0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u,
    0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

const uint32_t kInit[8] = {
    0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
    0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u,
};

#define ROTR(x, n) rotr32(x, n)
// Each sigma is three rotations folded into a chain that needs one
// temporary: ror(ror(ror(x, p) ^ x, q) ^ x, r) = ror(x, p+q+r) ^ ror(x, q+r) ^ ror(x, r).
#define BSIG0(x) ROTR(ROTR(ROTR(x, 9) ^ (x), 11) ^ (x), 2)
// By the rule above, 14 + 5 + 6 = 25, 5 + 6 = 11 and 6 give the rotations by 25, 11 and 6.
#define BSIG1(x) ROTR(ROTR(ROTR(x, 14) ^ (x), 5) ^ (x), 6)
// Only the two rotations are chained, giving 11 + 7 = 18 and 7. The shift by 3 drops bits instead
// of wrapping them, so it has to stay outside the chain.
#define SSIG0(x) (ROTR(ROTR(x, 11) ^ (x), 7) ^ ((x) >> 3))
#define SSIG1(x) (ROTR(ROTR(x, 2) ^ (x), 17) ^ ((x) >> 10))
// Slot i still holds the word from sixteen rounds ago, so += supplies the W[t-16] term and stores
// W[t] at once. The macro changes w, so it must be evaluated exactly once per round; SHA256_R uses
// its x argument once for this reason.
#define SHA256_W(i, i2, i7, i15) (w[i] += SSIG1(w[i2]) + w[i7] + SSIG0(w[i15]))
// Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)); a ^ b is the next round's b ^ c
// and is carried over in bc.
#define SHA256_R(a, b, c, d, e, f, g, h, i, x)                              \
    do {                                                                   \
        const uint32_t t1 = h + BSIG1(e) + (g ^ (e & (f ^ g))) + kK[i] + (x);   \
        const uint32_t ab = a ^ b;                                               \
        d += t1;                                                           \
        h = t1 + BSIG0(a) + (b ^ (ab & bc));                               \
        bc = ab;                                                           \
    } while (0)

// Converts the block in the context from bytes to big-endian words in place.
inline void toWords(uint32_t* block)
{
    // Each pass reads and writes the same four bytes, so no byte is overwritten before it has been
    // read.
    for (int i = 0; i < 16; ++i)
        block[i] = load32be(&block[i]);
}

// Compresses n blocks: each is copied into the context's block (unless it is
// already there), converted there and consumed there.
void blocks(Sha256Context* ctx, const uint8_t* p, uint32_t n)
{
    for (; n; --n, p += 64) {
        // sha256_final pads inside the context's block and passes that same address, in which case
        // there is nothing to copy.
        if (p != reinterpret_cast<const uint8_t*>(ctx->block))
            std::memcpy(ctx->block, p, 64);
        // This destroys the byte form of the block, and the compression then overwrites the words
        // too, so nothing may rely on the block's old contents afterwards.
        toWords(ctx->block);
        sha256_compress(ctx, ctx->block);
    }
}

} // namespace

// Runs the 64 rounds on one block and adds the result into H. The window must already hold the
// block as sixteen host-order words, as toWords leaves it; it is used as scratch and ends up
// holding schedule words 48 to 63.
void sha256_compress(Sha256Context* ctx, uint32_t window[16])
{
    uint32_t* const w = window;
    uint32_t a = ctx->H[0], b = ctx->H[1], c = ctx->H[2], d = ctx->H[3];
    uint32_t e = ctx->H[4], f = ctx->H[5], g = ctx->H[6], h = ctx->H[7];
    // Seeds the carried value for round 0, which has no earlier round to supply b ^ c.
    uint32_t bc = b ^ c;
    SHA256_R(a, b, c, d, e, f, g, h, 0, w[0]);
    // The eight variables never move; the argument list rotates by one instead. The last round
    // wrote its new a into h, so h comes first here, and after eight rounds the names line up
    // again.
    SHA256_R(h, a, b, c, d, e, f, g, 1, w[1]);
    SHA256_R(g, h, a, b, c, d, e, f, 2, w[2]);
    SHA256_R(f, g, h, a, b, c, d, e, 3, w[3]);
    SHA256_R(e, f, g, h, a, b, c, d, 4, w[4]);
    SHA256_R(d, e, f, g, h, a, b, c, 5, w[5]);
    SHA256_R(c, d, e, f, g, h, a, b, 6, w[6]);
    SHA256_R(b, c, d, e, f, g, h, a, 7, w[7]);
    SHA256_R(a, b, c, d, e, f, g, h, 8, w[8]);
    SHA256_R(h, a, b, c, d, e, f, g, 9, w[9]);
    SHA256_R(g, h, a, b, c, d, e, f, 10, w[10]);
    SHA256_R(f, g, h, a, b, c, d, e, 11, w[11]);
    SHA256_R(e, f, g, h, a, b, c, d, 12, w[12]);
    SHA256_R(d, e, f, g, h, a, b, c, 13, w[13]);
    SHA256_R(c, d, e, f, g, h, a, b, 14, w[14]);
    SHA256_R(b, c, d, e, f, g, h, a, 15, w[15]);
    // From here each round first derives its schedule word. For round 16 the words 14, 9 and 1 are
    // those 2, 7 and 15 rounds back, and slot 0 is the one 16 back.
    SHA256_R(a, b, c, d, e, f, g, h, 16, SHA256_W(0, 14, 9, 1));
    SHA256_R(h, a, b, c, d, e, f, g, 17, SHA256_W(1, 15, 10, 2));
    // Slot 0 now holds word 16, written two rounds earlier, so the rounds cannot be reordered.
    SHA256_R(g, h, a, b, c, d, e, f, 18, SHA256_W(2, 0, 11, 3));
    SHA256_R(f, g, h, a, b, c, d, e, 19, SHA256_W(3, 1, 12, 4));
    SHA256_R(e, f, g, h, a, b, c, d, 20, SHA256_W(4, 2, 13, 5));
    SHA256_R(d, e, f, g, h, a, b, c, 21, SHA256_W(5, 3, 14, 6));
    SHA256_R(c, d, e, f, g, h, a, b, 22, SHA256_W(6, 4, 15, 7));
    SHA256_R(b, c, d, e, f, g, h, a, 23, SHA256_W(7, 5, 0, 8));
    SHA256_R(a, b, c, d, e, f, g, h, 24, SHA256_W(8, 6, 1, 9));
    SHA256_R(h, a, b, c, d, e, f, g, 25, SHA256_W(9, 7, 2, 10));
    SHA256_R(g, h, a, b, c, d, e, f, 26, SHA256_W(10, 8, 3, 11));
    SHA256_R(f, g, h, a, b, c, d, e, 27, SHA256_W(11, 9, 4, 12));
    SHA256_R(e, f, g, h, a, b, c, d, 28, SHA256_W(12, 10, 5, 13));
    SHA256_R(d, e, f, g, h, a, b, c, 29, SHA256_W(13, 11, 6, 14));
    SHA256_R(c, d, e, f, g, h, a, b, 30, SHA256_W(14, 12, 7, 15));
    SHA256_R(b, c, d, e, f, g, h, a, 31, SHA256_W(15, 13, 8, 0));
    SHA256_R(a, b, c, d, e, f, g, h, 32, SHA256_W(0, 14, 9, 1));
    SHA256_R(h, a, b, c, d, e, f, g, 33, SHA256_W(1, 15, 10, 2));
    SHA256_R(g, h, a, b, c, d, e, f, 34, SHA256_W(2, 0, 11, 3));
    SHA256_R(f, g, h, a, b, c, d, e, 35, SHA256_W(3, 1, 12, 4));
    SHA256_R(e, f, g, h, a, b, c, d, 36, SHA256_W(4, 2, 13, 5));
    SHA256_R(d, e, f, g, h, a, b, c, 37, SHA256_W(5, 3, 14, 6));
    SHA256_R(c, d, e, f, g, h, a, b, 38, SHA256_W(6, 4, 15, 7));
    SHA256_R(b, c, d, e, f, g, h, a, 39, SHA256_W(7, 5, 0, 8));
    SHA256_R(a, b, c, d, e, f, g, h, 40, SHA256_W(8, 6, 1, 9));
    SHA256_R(h, a, b, c, d, e, f, g, 41, SHA256_W(9, 7, 2, 10));
    SHA256_R(g, h, a, b, c, d, e, f, 42, SHA256_W(10, 8, 3, 11));
    SHA256_R(f, g, h, a, b, c, d, e, 43, SHA256_W(11, 9, 4, 12));
    SHA256_R(e, f, g, h, a, b, c, d, 44, SHA256_W(12, 10, 5, 13));
    SHA256_R(d, e, f, g, h, a, b, c, 45, SHA256_W(13, 11, 6, 14));
    SHA256_R(c, d, e, f, g, h, a, b, 46, SHA256_W(14, 12, 7, 15));
    SHA256_R(b, c, d, e, f, g, h, a, 47, SHA256_W(15, 13, 8, 0));
    SHA256_R(a, b, c, d, e, f, g, h, 48, SHA256_W(0, 14, 9, 1));
    SHA256_R(h, a, b, c, d, e, f, g, 49, SHA256_W(1, 15, 10, 2));
    SHA256_R(g, h, a, b, c, d, e, f, 50, SHA256_W(2, 0, 11, 3));
    SHA256_R(f, g, h, a, b, c, d, e, 51, SHA256_W(3, 1, 12, 4));
    SHA256_R(e, f, g, h, a, b, c, d, 52, SHA256_W(4, 2, 13, 5));
    SHA256_R(d, e, f, g, h, a, b, c, 53, SHA256_W(5, 3, 14, 6));
    SHA256_R(c, d, e, f, g, h, a, b, 54, SHA256_W(6, 4, 15, 7));
    SHA256_R(b, c, d, e, f, g, h, a, 55, SHA256_W(7, 5, 0, 8));
    SHA256_R(a, b, c, d, e, f, g, h, 56, SHA256_W(8, 6, 1, 9));
    SHA256_R(h, a, b, c, d, e, f, g, 57, SHA256_W(9, 7, 2, 10));
    SHA256_R(g, h, a, b, c, d, e, f, 58, SHA256_W(10, 8, 3, 11));
    SHA256_R(f, g, h, a, b, c, d, e, 59, SHA256_W(11, 9, 4, 12));
    SHA256_R(e, f, g, h, a, b, c, d, 60, SHA256_W(12, 10, 5, 13));
    SHA256_R(d, e, f, g, h, a, b, c, 61, SHA256_W(13, 11, 6, 14));
    SHA256_R(c, d, e, f, g, h, a, b, 62, SHA256_W(14, 12, 7, 15));
    SHA256_R(b, c, d, e, f, g, h, a, 63, SHA256_W(15, 13, 8, 0));
    // 64 is a multiple of eight, so a to h are back in their original roles and each is added to
    // the H word it was loaded from.
    ctx->H[0] += a;
    ctx->H[1] += b;
    ctx->H[2] += c;
    ctx->H[3] += d;
    ctx->H[4] += e;
    ctx->H[5] += f;
    ctx->H[6] += g;
    ctx->H[7] += h;
}

int sha256_init(Sha256Context* ctx)
{
    std::memcpy(ctx->H, kInit, sizeof kInit);
    ctx->countLow = 0;
    ctx->countHigh = 0;
    std::memset(ctx->block, 0, sizeof ctx->block);
    return CR_OK;
}

int sha256_update(Sha256Context* ctx, const void* data, uint32_t len)
{
    // The fill has to be taken before the count advances, since it describes the bytes already
    // waiting in the block.
    const unsigned fill = static_cast<unsigned>(ctx->countLow & 63u);
    ctx->countLow += len;
    // An unsigned sum smaller than what was added has wrapped. With countLow 0xFFFFFFF0 and len
    // 0x20 the sum is 0x10, so one is carried into countHigh.
    if (ctx->countLow < len)
        ++ctx->countHigh;
    hashcore::absorb<64>(reinterpret_cast<uint8_t*>(ctx->block), fill, static_cast<const uint8_t*>(data), len,
                [ctx](const uint8_t* p, uint32_t n) { blocks(ctx, p, n); });
    return CR_OK;
}

int sha256_final(Sha256Context* ctx, uint8_t out[32])
{
    uint8_t* const bytes = reinterpret_cast<uint8_t*>(ctx->block);
    const unsigned f = static_cast<unsigned>(ctx->countLow & 63u);
    // f is at most 63, so there is always room for the marker byte.
    bytes[f] = 0x80;
    // The length needs bytes 56 to 63. With f = 60 the marker has run into that space, so bytes 61
    // to 63 are zeroed, this block is compressed, and the length goes into a second one.
    if (f >= 56) {
        std::memset(bytes + f + 1, 0, 63 - f);
        blocks(ctx, bytes, 1);
        // The compression left schedule words here, which must be cleared before the block serves
        // as padding.
        std::memset(bytes, 0, 56);
    } else {
        // With f = 55 the marker is the last byte before the length and this clears nothing.
        std::memset(bytes + f + 1, 0, 55 - f);
    }
    // The bit length: the whole byte count shifted left by 3.
    store32be(bytes + 56, (ctx->countHigh << 3) | (ctx->countLow >> 29));
    // A three-byte message stores 24 here and zero in the word before it.
    store32be(bytes + 60, ctx->countLow << 3);
    blocks(ctx, bytes, 1);
    for (int i = 0; i < 8; ++i)
        store32be(out + 4 * i, ctx->H[i]);
    return CR_OK;
}
