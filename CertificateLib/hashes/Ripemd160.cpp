// RIPEMD-160 as its designers published it: two parallel lines of 80 steps,
// written out step by step, combined into the chaining value.
#include <cstring>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/hashes/HashAbsorb.h"
#include "CertificateLib/hashes/HashCores.h"
#include "CertificateLib/SecureMem.h"

using namespace byteorder;

namespace {

#define RMD_F1(x, y, z) ((x) ^ (y) ^ (z))
#define RMD_F2(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define RMD_F3(x, y, z) (((x) | ~(y)) ^ (z))
#define RMD_F4(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define RMD_F5(x, y, z) ((x) ^ ((y) | ~(z)))
#define RMD_STEP(F, a, b, c, d, e, x, k, s)                                \
    a = rotl32(a + F(b, c, d) + (x) + (k), s) + e;                         \
    c = rotl32(c, 10)

inline __attribute__((always_inline)) void ripemdRounds(uint32_t h[5], const uint32_t w[16])
{
    uint32_t la = h[0], lb = h[1], lc = h[2], ld = h[3], le = h[4];
    uint32_t ra = la, rb = lb, rc = lc, rd = ld, re = le;
    // left line
    RMD_STEP(RMD_F1, la, lb, lc, ld, le, w[0], 0, 11);
    RMD_STEP(RMD_F1, le, la, lb, lc, ld, w[1], 0, 14);
    RMD_STEP(RMD_F1, ld, le, la, lb, lc, w[2], 0, 15);
    RMD_STEP(RMD_F1, lc, ld, le, la, lb, w[3], 0, 12);
    RMD_STEP(RMD_F1, lb, lc, ld, le, la, w[4], 0, 5);
    RMD_STEP(RMD_F1, la, lb, lc, ld, le, w[5], 0, 8);
    RMD_STEP(RMD_F1, le, la, lb, lc, ld, w[6], 0, 7);
    RMD_STEP(RMD_F1, ld, le, la, lb, lc, w[7], 0, 9);
    RMD_STEP(RMD_F1, lc, ld, le, la, lb, w[8], 0, 11);
    RMD_STEP(RMD_F1, lb, lc, ld, le, la, w[9], 0, 13);
    RMD_STEP(RMD_F1, la, lb, lc, ld, le, w[10], 0, 14);
    RMD_STEP(RMD_F1, le, la, lb, lc, ld, w[11], 0, 15);
    RMD_STEP(RMD_F1, ld, le, la, lb, lc, w[12], 0, 6);
    RMD_STEP(RMD_F1, lc, ld, le, la, lb, w[13], 0, 7);
    RMD_STEP(RMD_F1, lb, lc, ld, le, la, w[14], 0, 9);
    RMD_STEP(RMD_F1, la, lb, lc, ld, le, w[15], 0, 8);
    RMD_STEP(RMD_F2, le, la, lb, lc, ld, w[7], 0x5a827999u, 7);
    RMD_STEP(RMD_F2, ld, le, la, lb, lc, w[4], 0x5a827999u, 6);
    RMD_STEP(RMD_F2, lc, ld, le, la, lb, w[13], 0x5a827999u, 8);
    RMD_STEP(RMD_F2, lb, lc, ld, le, la, w[1], 0x5a827999u, 13);
    RMD_STEP(RMD_F2, la, lb, lc, ld, le, w[10], 0x5a827999u, 11);
    RMD_STEP(RMD_F2, le, la, lb, lc, ld, w[6], 0x5a827999u, 9);
    RMD_STEP(RMD_F2, ld, le, la, lb, lc, w[15], 0x5a827999u, 7);
    RMD_STEP(RMD_F2, lc, ld, le, la, lb, w[3], 0x5a827999u, 15);
    RMD_STEP(RMD_F2, lb, lc, ld, le, la, w[12], 0x5a827999u, 7);
    RMD_STEP(RMD_F2, la, lb, lc, ld, le, w[0], 0x5a827999u, 12);
    RMD_STEP(RMD_F2, le, la, lb, lc, ld, w[9], 0x5a827999u, 15);
    RMD_STEP(RMD_F2, ld, le, la, lb, lc, w[5], 0x5a827999u, 9);
    RMD_STEP(RMD_F2, lc, ld, le, la, lb, w[2], 0x5a827999u, 11);
    RMD_STEP(RMD_F2, lb, lc, ld, le, la, w[14], 0x5a827999u, 7);
    RMD_STEP(RMD_F2, la, lb, lc, ld, le, w[11], 0x5a827999u, 13);
    RMD_STEP(RMD_F2, le, la, lb, lc, ld, w[8], 0x5a827999u, 12);
    RMD_STEP(RMD_F3, ld, le, la, lb, lc, w[3], 0x6ed9eba1u, 11);
    RMD_STEP(RMD_F3, lc, ld, le, la, lb, w[10], 0x6ed9eba1u, 13);
    RMD_STEP(RMD_F3, lb, lc, ld, le, la, w[14], 0x6ed9eba1u, 6);
    RMD_STEP(RMD_F3, la, lb, lc, ld, le, w[4], 0x6ed9eba1u, 7);
    RMD_STEP(RMD_F3, le, la, lb, lc, ld, w[9], 0x6ed9eba1u, 14);
    RMD_STEP(RMD_F3, ld, le, la, lb, lc, w[15], 0x6ed9eba1u, 9);
    RMD_STEP(RMD_F3, lc, ld, le, la, lb, w[8], 0x6ed9eba1u, 13);
    RMD_STEP(RMD_F3, lb, lc, ld, le, la, w[1], 0x6ed9eba1u, 15);
    RMD_STEP(RMD_F3, la, lb, lc, ld, le, w[2], 0x6ed9eba1u, 14);
    RMD_STEP(RMD_F3, le, la, lb, lc, ld, w[7], 0x6ed9eba1u, 8);
    RMD_STEP(RMD_F3, ld, le, la, lb, lc, w[0], 0x6ed9eba1u, 13);
    RMD_STEP(RMD_F3, lc, ld, le, la, lb, w[6], 0x6ed9eba1u, 6);
    RMD_STEP(RMD_F3, lb, lc, ld, le, la, w[13], 0x6ed9eba1u, 5);
    RMD_STEP(RMD_F3, la, lb, lc, ld, le, w[11], 0x6ed9eba1u, 12);
    RMD_STEP(RMD_F3, le, la, lb, lc, ld, w[5], 0x6ed9eba1u, 7);
    RMD_STEP(RMD_F3, ld, le, la, lb, lc, w[12], 0x6ed9eba1u, 5);
    RMD_STEP(RMD_F4, lc, ld, le, la, lb, w[1], 0x8f1bbcdcu, 11);
    RMD_STEP(RMD_F4, lb, lc, ld, le, la, w[9], 0x8f1bbcdcu, 12);
    RMD_STEP(RMD_F4, la, lb, lc, ld, le, w[11], 0x8f1bbcdcu, 14);
    RMD_STEP(RMD_F4, le, la, lb, lc, ld, w[10], 0x8f1bbcdcu, 15);
    RMD_STEP(RMD_F4, ld, le, la, lb, lc, w[0], 0x8f1bbcdcu, 14);
    RMD_STEP(RMD_F4, lc, ld, le, la, lb, w[8], 0x8f1bbcdcu, 15);
    RMD_STEP(RMD_F4, lb, lc, ld, le, la, w[12], 0x8f1bbcdcu, 9);
    RMD_STEP(RMD_F4, la, lb, lc, ld, le, w[4], 0x8f1bbcdcu, 8);
    RMD_STEP(RMD_F4, le, la, lb, lc, ld, w[13], 0x8f1bbcdcu, 9);
    RMD_STEP(RMD_F4, ld, le, la, lb, lc, w[3], 0x8f1bbcdcu, 14);
    RMD_STEP(RMD_F4, lc, ld, le, la, lb, w[7], 0x8f1bbcdcu, 5);
    RMD_STEP(RMD_F4, lb, lc, ld, le, la, w[15], 0x8f1bbcdcu, 6);
    RMD_STEP(RMD_F4, la, lb, lc, ld, le, w[14], 0x8f1bbcdcu, 8);
    RMD_STEP(RMD_F4, le, la, lb, lc, ld, w[5], 0x8f1bbcdcu, 6);
    RMD_STEP(RMD_F4, ld, le, la, lb, lc, w[6], 0x8f1bbcdcu, 5);
    RMD_STEP(RMD_F4, lc, ld, le, la, lb, w[2], 0x8f1bbcdcu, 12);
    RMD_STEP(RMD_F5, lb, lc, ld, le, la, w[4], 0xa953fd4eu, 9);
    RMD_STEP(RMD_F5, la, lb, lc, ld, le, w[0], 0xa953fd4eu, 15);
    RMD_STEP(RMD_F5, le, la, lb, lc, ld, w[5], 0xa953fd4eu, 5);
    RMD_STEP(RMD_F5, ld, le, la, lb, lc, w[9], 0xa953fd4eu, 11);
    RMD_STEP(RMD_F5, lc, ld, le, la, lb, w[7], 0xa953fd4eu, 6);
    RMD_STEP(RMD_F5, lb, lc, ld, le, la, w[12], 0xa953fd4eu, 8);
    RMD_STEP(RMD_F5, la, lb, lc, ld, le, w[2], 0xa953fd4eu, 13);
    RMD_STEP(RMD_F5, le, la, lb, lc, ld, w[10], 0xa953fd4eu, 12);
    RMD_STEP(RMD_F5, ld, le, la, lb, lc, w[14], 0xa953fd4eu, 5);
    RMD_STEP(RMD_F5, lc, ld, le, la, lb, w[1], 0xa953fd4eu, 12);
    RMD_STEP(RMD_F5, lb, lc, ld, le, la, w[3], 0xa953fd4eu, 13);
    RMD_STEP(RMD_F5, la, lb, lc, ld, le, w[8], 0xa953fd4eu, 14);
    RMD_STEP(RMD_F5, le, la, lb, lc, ld, w[11], 0xa953fd4eu, 11);
    RMD_STEP(RMD_F5, ld, le, la, lb, lc, w[6], 0xa953fd4eu, 8);
    RMD_STEP(RMD_F5, lc, ld, le, la, lb, w[15], 0xa953fd4eu, 5);
    RMD_STEP(RMD_F5, lb, lc, ld, le, la, w[13], 0xa953fd4eu, 6);
    // right line
    RMD_STEP(RMD_F5, ra, rb, rc, rd, re, w[5], 0x50a28be6u, 8);
    RMD_STEP(RMD_F5, re, ra, rb, rc, rd, w[14], 0x50a28be6u, 9);
    RMD_STEP(RMD_F5, rd, re, ra, rb, rc, w[7], 0x50a28be6u, 9);
    RMD_STEP(RMD_F5, rc, rd, re, ra, rb, w[0], 0x50a28be6u, 11);
    RMD_STEP(RMD_F5, rb, rc, rd, re, ra, w[9], 0x50a28be6u, 13);
    RMD_STEP(RMD_F5, ra, rb, rc, rd, re, w[2], 0x50a28be6u, 15);
    RMD_STEP(RMD_F5, re, ra, rb, rc, rd, w[11], 0x50a28be6u, 15);
    RMD_STEP(RMD_F5, rd, re, ra, rb, rc, w[4], 0x50a28be6u, 5);
    RMD_STEP(RMD_F5, rc, rd, re, ra, rb, w[13], 0x50a28be6u, 7);
    RMD_STEP(RMD_F5, rb, rc, rd, re, ra, w[6], 0x50a28be6u, 7);
    RMD_STEP(RMD_F5, ra, rb, rc, rd, re, w[15], 0x50a28be6u, 8);
    RMD_STEP(RMD_F5, re, ra, rb, rc, rd, w[8], 0x50a28be6u, 11);
    RMD_STEP(RMD_F5, rd, re, ra, rb, rc, w[1], 0x50a28be6u, 14);
    RMD_STEP(RMD_F5, rc, rd, re, ra, rb, w[10], 0x50a28be6u, 14);
    RMD_STEP(RMD_F5, rb, rc, rd, re, ra, w[3], 0x50a28be6u, 12);
    RMD_STEP(RMD_F5, ra, rb, rc, rd, re, w[12], 0x50a28be6u, 6);
    RMD_STEP(RMD_F4, re, ra, rb, rc, rd, w[6], 0x5c4dd124u, 9);
    RMD_STEP(RMD_F4, rd, re, ra, rb, rc, w[11], 0x5c4dd124u, 13);
    RMD_STEP(RMD_F4, rc, rd, re, ra, rb, w[3], 0x5c4dd124u, 15);
    RMD_STEP(RMD_F4, rb, rc, rd, re, ra, w[7], 0x5c4dd124u, 7);
    RMD_STEP(RMD_F4, ra, rb, rc, rd, re, w[0], 0x5c4dd124u, 12);
    RMD_STEP(RMD_F4, re, ra, rb, rc, rd, w[13], 0x5c4dd124u, 8);
    RMD_STEP(RMD_F4, rd, re, ra, rb, rc, w[5], 0x5c4dd124u, 9);
    RMD_STEP(RMD_F4, rc, rd, re, ra, rb, w[10], 0x5c4dd124u, 11);
    RMD_STEP(RMD_F4, rb, rc, rd, re, ra, w[14], 0x5c4dd124u, 7);
    RMD_STEP(RMD_F4, ra, rb, rc, rd, re, w[15], 0x5c4dd124u, 7);
    RMD_STEP(RMD_F4, re, ra, rb, rc, rd, w[8], 0x5c4dd124u, 12);
    RMD_STEP(RMD_F4, rd, re, ra, rb, rc, w[12], 0x5c4dd124u, 7);
    RMD_STEP(RMD_F4, rc, rd, re, ra, rb, w[4], 0x5c4dd124u, 6);
    RMD_STEP(RMD_F4, rb, rc, rd, re, ra, w[9], 0x5c4dd124u, 15);
    RMD_STEP(RMD_F4, ra, rb, rc, rd, re, w[1], 0x5c4dd124u, 13);
    RMD_STEP(RMD_F4, re, ra, rb, rc, rd, w[2], 0x5c4dd124u, 11);
    RMD_STEP(RMD_F3, rd, re, ra, rb, rc, w[15], 0x6d703ef3u, 9);
    RMD_STEP(RMD_F3, rc, rd, re, ra, rb, w[5], 0x6d703ef3u, 7);
    RMD_STEP(RMD_F3, rb, rc, rd, re, ra, w[1], 0x6d703ef3u, 15);
    RMD_STEP(RMD_F3, ra, rb, rc, rd, re, w[3], 0x6d703ef3u, 11);
    RMD_STEP(RMD_F3, re, ra, rb, rc, rd, w[7], 0x6d703ef3u, 8);
    RMD_STEP(RMD_F3, rd, re, ra, rb, rc, w[14], 0x6d703ef3u, 6);
    RMD_STEP(RMD_F3, rc, rd, re, ra, rb, w[6], 0x6d703ef3u, 6);
    RMD_STEP(RMD_F3, rb, rc, rd, re, ra, w[9], 0x6d703ef3u, 14);
    RMD_STEP(RMD_F3, ra, rb, rc, rd, re, w[11], 0x6d703ef3u, 12);
    RMD_STEP(RMD_F3, re, ra, rb, rc, rd, w[8], 0x6d703ef3u, 13);
    RMD_STEP(RMD_F3, rd, re, ra, rb, rc, w[12], 0x6d703ef3u, 5);
    RMD_STEP(RMD_F3, rc, rd, re, ra, rb, w[2], 0x6d703ef3u, 14);
    RMD_STEP(RMD_F3, rb, rc, rd, re, ra, w[10], 0x6d703ef3u, 13);
    RMD_STEP(RMD_F3, ra, rb, rc, rd, re, w[0], 0x6d703ef3u, 13);
    RMD_STEP(RMD_F3, re, ra, rb, rc, rd, w[4], 0x6d703ef3u, 7);
    RMD_STEP(RMD_F3, rd, re, ra, rb, rc, w[13], 0x6d703ef3u, 5);
    RMD_STEP(RMD_F2, rc, rd, re, ra, rb, w[8], 0x7a6d76e9u, 15);
    RMD_STEP(RMD_F2, rb, rc, rd, re, ra, w[6], 0x7a6d76e9u, 5);
    RMD_STEP(RMD_F2, ra, rb, rc, rd, re, w[4], 0x7a6d76e9u, 8);
    RMD_STEP(RMD_F2, re, ra, rb, rc, rd, w[1], 0x7a6d76e9u, 11);
    RMD_STEP(RMD_F2, rd, re, ra, rb, rc, w[3], 0x7a6d76e9u, 14);
    RMD_STEP(RMD_F2, rc, rd, re, ra, rb, w[11], 0x7a6d76e9u, 14);
    RMD_STEP(RMD_F2, rb, rc, rd, re, ra, w[15], 0x7a6d76e9u, 6);
    RMD_STEP(RMD_F2, ra, rb, rc, rd, re, w[0], 0x7a6d76e9u, 14);
    RMD_STEP(RMD_F2, re, ra, rb, rc, rd, w[5], 0x7a6d76e9u, 6);
    RMD_STEP(RMD_F2, rd, re, ra, rb, rc, w[12], 0x7a6d76e9u, 9);
    RMD_STEP(RMD_F2, rc, rd, re, ra, rb, w[2], 0x7a6d76e9u, 12);
    RMD_STEP(RMD_F2, rb, rc, rd, re, ra, w[13], 0x7a6d76e9u, 9);
    RMD_STEP(RMD_F2, ra, rb, rc, rd, re, w[9], 0x7a6d76e9u, 12);
    RMD_STEP(RMD_F2, re, ra, rb, rc, rd, w[7], 0x7a6d76e9u, 5);
    RMD_STEP(RMD_F2, rd, re, ra, rb, rc, w[10], 0x7a6d76e9u, 15);
    RMD_STEP(RMD_F2, rc, rd, re, ra, rb, w[14], 0x7a6d76e9u, 8);
    RMD_STEP(RMD_F1, rb, rc, rd, re, ra, w[12], 0, 8);
    RMD_STEP(RMD_F1, ra, rb, rc, rd, re, w[15], 0, 5);
    RMD_STEP(RMD_F1, re, ra, rb, rc, rd, w[10], 0, 12);
    RMD_STEP(RMD_F1, rd, re, ra, rb, rc, w[4], 0, 9);
    RMD_STEP(RMD_F1, rc, rd, re, ra, rb, w[1], 0, 12);
    RMD_STEP(RMD_F1, rb, rc, rd, re, ra, w[5], 0, 5);
    RMD_STEP(RMD_F1, ra, rb, rc, rd, re, w[8], 0, 14);
    RMD_STEP(RMD_F1, re, ra, rb, rc, rd, w[7], 0, 6);
    RMD_STEP(RMD_F1, rd, re, ra, rb, rc, w[6], 0, 8);
    RMD_STEP(RMD_F1, rc, rd, re, ra, rb, w[2], 0, 13);
    RMD_STEP(RMD_F1, rb, rc, rd, re, ra, w[13], 0, 6);
    RMD_STEP(RMD_F1, ra, rb, rc, rd, re, w[14], 0, 5);
    RMD_STEP(RMD_F1, re, ra, rb, rc, rd, w[0], 0, 15);
    RMD_STEP(RMD_F1, rd, re, ra, rb, rc, w[3], 0, 13);
    RMD_STEP(RMD_F1, rc, rd, re, ra, rb, w[9], 0, 11);
    RMD_STEP(RMD_F1, rb, rc, rd, re, ra, w[11], 0, 11);
    const uint32_t t = h[1] + lc + rd;
    h[1] = h[2] + ld + re;
    h[2] = h[3] + le + ra;
    h[3] = h[4] + la + rb;
    h[4] = h[0] + lb + rc;
    h[0] = t;
}

void ripemdBlocks(RipemdContext* ctx, const uint8_t* p, uint32_t n)
{
    uint32_t h[5] = {ctx->A, ctx->B, ctx->C, ctx->D, ctx->E};
    uint32_t w[16];
    for (; n; --n, p += 64) {
        load32leWords(w, p, 16);
        ripemdRounds(h, w);
    }
    ctx->A = h[0];
    ctx->B = h[1];
    ctx->C = h[2];
    ctx->D = h[3];
    ctx->E = h[4];
    mem_wipe(w, sizeof w);
}

} // namespace

void ripemd160_compress(RipemdContext* ctx, const uint32_t words[16])
{
    uint32_t h[5] = {ctx->A, ctx->B, ctx->C, ctx->D, ctx->E};
    ripemdRounds(h, words);
    ctx->A = h[0];
    ctx->B = h[1];
    ctx->C = h[2];
    ctx->D = h[3];
    ctx->E = h[4];
}

int ripemd160_update(RipemdContext* ctx, const void* data, uint32_t len)
{
    const unsigned fill = ctx->countLow & 63u;
    ctx->countLow += len;
    if (ctx->countLow < len)
        ++ctx->countHigh;
    hashcore::absorb<64>(ctx->block, fill, static_cast<const uint8_t*>(data), len,
               [ctx](const uint8_t* p, uint32_t n) { ripemdBlocks(ctx, p, n); });
    return CR_OK;
}

int ripemd160_final(RipemdContext* ctx, uint8_t out[20])
{
    const unsigned f = ctx->countLow & 63u;
    ctx->block[f] = 0x80;
    if (f >= 56) {
        std::memset(ctx->block + f + 1, 0, 63 - f);
        ripemdBlocks(ctx, ctx->block, 1);
        std::memset(ctx->block, 0, 56);
    } else {
        std::memset(ctx->block + f + 1, 0, 55 - f);
    }
    store32le(ctx->block + 56, ctx->countLow << 3);
    store32le(ctx->block + 60, (ctx->countHigh << 3) | (ctx->countLow >> 29));
    ripemdBlocks(ctx, ctx->block, 1);
    store32le(out, ctx->A);
    store32le(out + 4, ctx->B);
    store32le(out + 8, ctx->C);
    store32le(out + 12, ctx->D);
    store32le(out + 16, ctx->E);
    return CR_OK;
}
