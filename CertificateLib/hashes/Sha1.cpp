// SHA-1 (FIPS 180-4). The compression is written out step by step and keeps
// its message schedule in a circular window of sixteen words.
#include <cstring>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/hashes/HashAbsorb.h"
#include "CertificateLib/hashes/HashCores.h"
#include "CertificateLib/SecureMem.h"

using namespace byteorder;

namespace {

#define SHA1_W(i, i3, i8, i14) (w[i] = rotl32(w[i3] ^ w[i8] ^ w[i14] ^ w[i], 1))
#define SHA1_R0(a, b, c, d, e, x)                                          \
    e += rotl32(a, 5) + (d ^ (b & (c ^ d))) + (x) + 0x5a827999u;           \
    b = rotl32(b, 30)
#define SHA1_R1(a, b, c, d, e, x)                                          \
    e += rotl32(a, 5) + (b ^ c ^ d) + (x) + 0x6ed9eba1u;                   \
    b = rotl32(b, 30)
#define SHA1_R2(a, b, c, d, e, x)                                          \
    e += rotl32(a, 5) + ((b & c) + (d & (b ^ c))) + (x) + 0x8f1bbcdcu;     \
    b = rotl32(b, 30)
#define SHA1_R3(a, b, c, d, e, x)                                          \
    e += rotl32(a, 5) + (b ^ c ^ d) + (x) + 0xca62c1d6u;                   \
    b = rotl32(b, 30)

// One compression of the chaining value h with the window w (consumed).
inline __attribute__((always_inline)) void sha1Rounds(uint32_t h[5], uint32_t w[16])
{
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    SHA1_R0(a, b, c, d, e, w[0]);
    SHA1_R0(e, a, b, c, d, w[1]);
    SHA1_R0(d, e, a, b, c, w[2]);
    SHA1_R0(c, d, e, a, b, w[3]);
    SHA1_R0(b, c, d, e, a, w[4]);
    SHA1_R0(a, b, c, d, e, w[5]);
    SHA1_R0(e, a, b, c, d, w[6]);
    SHA1_R0(d, e, a, b, c, w[7]);
    SHA1_R0(c, d, e, a, b, w[8]);
    SHA1_R0(b, c, d, e, a, w[9]);
    SHA1_R0(a, b, c, d, e, w[10]);
    SHA1_R0(e, a, b, c, d, w[11]);
    SHA1_R0(d, e, a, b, c, w[12]);
    SHA1_R0(c, d, e, a, b, w[13]);
    SHA1_R0(b, c, d, e, a, w[14]);
    SHA1_R0(a, b, c, d, e, w[15]);
    SHA1_R0(e, a, b, c, d, SHA1_W(0, 13, 8, 2));
    SHA1_R0(d, e, a, b, c, SHA1_W(1, 14, 9, 3));
    SHA1_R0(c, d, e, a, b, SHA1_W(2, 15, 10, 4));
    SHA1_R0(b, c, d, e, a, SHA1_W(3, 0, 11, 5));
    SHA1_R1(a, b, c, d, e, SHA1_W(4, 1, 12, 6));
    SHA1_R1(e, a, b, c, d, SHA1_W(5, 2, 13, 7));
    SHA1_R1(d, e, a, b, c, SHA1_W(6, 3, 14, 8));
    SHA1_R1(c, d, e, a, b, SHA1_W(7, 4, 15, 9));
    SHA1_R1(b, c, d, e, a, SHA1_W(8, 5, 0, 10));
    SHA1_R1(a, b, c, d, e, SHA1_W(9, 6, 1, 11));
    SHA1_R1(e, a, b, c, d, SHA1_W(10, 7, 2, 12));
    SHA1_R1(d, e, a, b, c, SHA1_W(11, 8, 3, 13));
    SHA1_R1(c, d, e, a, b, SHA1_W(12, 9, 4, 14));
    SHA1_R1(b, c, d, e, a, SHA1_W(13, 10, 5, 15));
    SHA1_R1(a, b, c, d, e, SHA1_W(14, 11, 6, 0));
    SHA1_R1(e, a, b, c, d, SHA1_W(15, 12, 7, 1));
    SHA1_R1(d, e, a, b, c, SHA1_W(0, 13, 8, 2));
    SHA1_R1(c, d, e, a, b, SHA1_W(1, 14, 9, 3));
    SHA1_R1(b, c, d, e, a, SHA1_W(2, 15, 10, 4));
    SHA1_R1(a, b, c, d, e, SHA1_W(3, 0, 11, 5));
    SHA1_R1(e, a, b, c, d, SHA1_W(4, 1, 12, 6));
    SHA1_R1(d, e, a, b, c, SHA1_W(5, 2, 13, 7));
    SHA1_R1(c, d, e, a, b, SHA1_W(6, 3, 14, 8));
    SHA1_R1(b, c, d, e, a, SHA1_W(7, 4, 15, 9));
    SHA1_R2(a, b, c, d, e, SHA1_W(8, 5, 0, 10));
    SHA1_R2(e, a, b, c, d, SHA1_W(9, 6, 1, 11));
    SHA1_R2(d, e, a, b, c, SHA1_W(10, 7, 2, 12));
    SHA1_R2(c, d, e, a, b, SHA1_W(11, 8, 3, 13));
    SHA1_R2(b, c, d, e, a, SHA1_W(12, 9, 4, 14));
    SHA1_R2(a, b, c, d, e, SHA1_W(13, 10, 5, 15));
    SHA1_R2(e, a, b, c, d, SHA1_W(14, 11, 6, 0));
    SHA1_R2(d, e, a, b, c, SHA1_W(15, 12, 7, 1));
    SHA1_R2(c, d, e, a, b, SHA1_W(0, 13, 8, 2));
    SHA1_R2(b, c, d, e, a, SHA1_W(1, 14, 9, 3));
    SHA1_R2(a, b, c, d, e, SHA1_W(2, 15, 10, 4));
    SHA1_R2(e, a, b, c, d, SHA1_W(3, 0, 11, 5));
    SHA1_R2(d, e, a, b, c, SHA1_W(4, 1, 12, 6));
    SHA1_R2(c, d, e, a, b, SHA1_W(5, 2, 13, 7));
    SHA1_R2(b, c, d, e, a, SHA1_W(6, 3, 14, 8));
    SHA1_R2(a, b, c, d, e, SHA1_W(7, 4, 15, 9));
    SHA1_R2(e, a, b, c, d, SHA1_W(8, 5, 0, 10));
    SHA1_R2(d, e, a, b, c, SHA1_W(9, 6, 1, 11));
    SHA1_R2(c, d, e, a, b, SHA1_W(10, 7, 2, 12));
    SHA1_R2(b, c, d, e, a, SHA1_W(11, 8, 3, 13));
    SHA1_R3(a, b, c, d, e, SHA1_W(12, 9, 4, 14));
    SHA1_R3(e, a, b, c, d, SHA1_W(13, 10, 5, 15));
    SHA1_R3(d, e, a, b, c, SHA1_W(14, 11, 6, 0));
    SHA1_R3(c, d, e, a, b, SHA1_W(15, 12, 7, 1));
    SHA1_R3(b, c, d, e, a, SHA1_W(0, 13, 8, 2));
    SHA1_R3(a, b, c, d, e, SHA1_W(1, 14, 9, 3));
    SHA1_R3(e, a, b, c, d, SHA1_W(2, 15, 10, 4));
    SHA1_R3(d, e, a, b, c, SHA1_W(3, 0, 11, 5));
    SHA1_R3(c, d, e, a, b, SHA1_W(4, 1, 12, 6));
    SHA1_R3(b, c, d, e, a, SHA1_W(5, 2, 13, 7));
    SHA1_R3(a, b, c, d, e, SHA1_W(6, 3, 14, 8));
    SHA1_R3(e, a, b, c, d, SHA1_W(7, 4, 15, 9));
    SHA1_R3(d, e, a, b, c, SHA1_W(8, 5, 0, 10));
    SHA1_R3(c, d, e, a, b, SHA1_W(9, 6, 1, 11));
    SHA1_R3(b, c, d, e, a, SHA1_W(10, 7, 2, 12));
    SHA1_R3(a, b, c, d, e, SHA1_W(11, 8, 3, 13));
    SHA1_R3(e, a, b, c, d, SHA1_W(12, 9, 4, 14));
    SHA1_R3(d, e, a, b, c, SHA1_W(13, 10, 5, 15));
    SHA1_R3(c, d, e, a, b, SHA1_W(14, 11, 6, 0));
    SHA1_R3(b, c, d, e, a, SHA1_W(15, 12, 7, 1));
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

void sha1Blocks(Sha1Context* ctx, const uint8_t* p, uint32_t n)
{
    uint32_t h[5] = {ctx->A, ctx->B, ctx->C, ctx->D, ctx->E};
    uint32_t w[16];
    for (; n; --n, p += 64) {
        for (int i = 0; i < 16; ++i)
            w[i] = load32be(p + 4 * i);
        sha1Rounds(h, w);
    }
    ctx->A = h[0];
    ctx->B = h[1];
    ctx->C = h[2];
    ctx->D = h[3];
    ctx->E = h[4];
    mem_wipe(w, sizeof w);
}

} // namespace

int sha1_init(Sha1Context* ctx)
{
    ctx->A = 0x67452301u;
    ctx->B = 0xefcdab89u;
    ctx->C = 0x98badcfeu;
    ctx->D = 0x10325476u;
    ctx->E = 0xc3d2e1f0u;
    ctx->countLow = 0;
    ctx->countHigh = 0;
    return CR_OK;
}

void sha1_compress(Sha1Context* ctx, const uint32_t words[16])
{
    uint32_t h[5] = {ctx->A, ctx->B, ctx->C, ctx->D, ctx->E};
    uint32_t w[16];
    std::memcpy(w, words, sizeof w);
    sha1Rounds(h, w);
    ctx->A = h[0];
    ctx->B = h[1];
    ctx->C = h[2];
    ctx->D = h[3];
    ctx->E = h[4];
    mem_wipe(w, sizeof w);
}

int sha1_update(Sha1Context* ctx, const void* data, uint32_t len)
{
    const unsigned fill = ctx->countLow & 63u;
    ctx->countLow += len;
    if (ctx->countLow < len)
        ++ctx->countHigh;
    hashcore::absorb<64>(ctx->block, fill, static_cast<const uint8_t*>(data), len,
               [ctx](const uint8_t* p, uint32_t n) { sha1Blocks(ctx, p, n); });
    return CR_OK;
}

int sha1_final(Sha1Context* ctx, uint8_t out[20])
{
    const unsigned f = ctx->countLow & 63u;
    ctx->block[f] = 0x80;
    if (f >= 56) {
        std::memset(ctx->block + f + 1, 0, 63 - f);
        sha1Blocks(ctx, ctx->block, 1);
        std::memset(ctx->block, 0, 56);
    } else {
        std::memset(ctx->block + f + 1, 0, 55 - f);
    }
    store32be(ctx->block + 56, (ctx->countHigh << 3) | (ctx->countLow >> 29));
    store32be(ctx->block + 60, ctx->countLow << 3);
    sha1Blocks(ctx, ctx->block, 1);
    store32be(out, ctx->A);
    store32be(out + 4, ctx->B);
    store32be(out + 8, ctx->C);
    store32be(out + 12, ctx->D);
    store32be(out + 16, ctx->E);
    return CR_OK;
}

CryptoResult sha1_digest(const void* data, uint32_t len, uint8_t out[20])
{
    Sha1Context* ctx = static_cast<Sha1Context*>(mem_secureAlloc(sizeof(Sha1Context)));
    if (!ctx)
        return CR_NO_MEMORY;
    sha1_init(ctx);
    sha1_update(ctx, data, len);
    sha1_final(ctx, out);
    mem_secureFree(ctx);
    return CR_OK;
}
