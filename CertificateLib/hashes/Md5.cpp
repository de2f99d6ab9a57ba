// MD5 (RFC 1321), written out step by step.
#include <cstring>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/hashes/HashAbsorb.h"
#include "CertificateLib/hashes/HashCores.h"
#include "CertificateLib/SecureMem.h"

using namespace byteorder;

namespace {

const uint32_t kT[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu,
    0xf57c0fafu, 0x4787c62au, 0xa8304613u, 0xfd469501u,
    0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu,
    0x6b901122u, 0xfd987193u, 0xa679438eu, 0x49b40821u,
    0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau,
    0xd62f105du, 0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u,
    0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu,
    0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au,
    0xfffa3942u, 0x8771f681u, 0x6d9d6122u, 0xfde5380cu,
    0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u,
    0x289b7ec6u, 0xeaa127fau, 0xd4ef3085u, 0x04881d05u,
    0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u,
    0xf4292244u, 0x432aff97u, 0xab9423a7u, 0xfc93a039u,
    0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u,
    0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu, 0xeb86d391u,
};

#define MD5_STEP(f, a, b, c, d, x, i, s) a = b + rotl32(a + f + (x) + kT[i], s)
#define MD5_F(a, b, c, d, x, i, s) MD5_STEP((d ^ (b & (c ^ d))), a, b, c, d, x, i, s)
#define MD5_G(a, b, c, d, x, i, s) MD5_STEP((c ^ (d & (b ^ c))), a, b, c, d, x, i, s)
#define MD5_H(a, b, c, d, x, i, s) MD5_STEP((b ^ c ^ d), a, b, c, d, x, i, s)
#define MD5_I(a, b, c, d, x, i, s) MD5_STEP((c ^ (b | ~d)), a, b, c, d, x, i, s)

inline __attribute__((always_inline)) void md5Rounds(uint32_t h[4], const uint32_t w[16])
{
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
    MD5_F(a, b, c, d, w[0], 0, 7);
    MD5_F(d, a, b, c, w[1], 1, 12);
    MD5_F(c, d, a, b, w[2], 2, 17);
    MD5_F(b, c, d, a, w[3], 3, 22);
    MD5_F(a, b, c, d, w[4], 4, 7);
    MD5_F(d, a, b, c, w[5], 5, 12);
    MD5_F(c, d, a, b, w[6], 6, 17);
    MD5_F(b, c, d, a, w[7], 7, 22);
    MD5_F(a, b, c, d, w[8], 8, 7);
    MD5_F(d, a, b, c, w[9], 9, 12);
    MD5_F(c, d, a, b, w[10], 10, 17);
    MD5_F(b, c, d, a, w[11], 11, 22);
    MD5_F(a, b, c, d, w[12], 12, 7);
    MD5_F(d, a, b, c, w[13], 13, 12);
    MD5_F(c, d, a, b, w[14], 14, 17);
    MD5_F(b, c, d, a, w[15], 15, 22);
    MD5_G(a, b, c, d, w[1], 16, 5);
    MD5_G(d, a, b, c, w[6], 17, 9);
    MD5_G(c, d, a, b, w[11], 18, 14);
    MD5_G(b, c, d, a, w[0], 19, 20);
    MD5_G(a, b, c, d, w[5], 20, 5);
    MD5_G(d, a, b, c, w[10], 21, 9);
    MD5_G(c, d, a, b, w[15], 22, 14);
    MD5_G(b, c, d, a, w[4], 23, 20);
    MD5_G(a, b, c, d, w[9], 24, 5);
    MD5_G(d, a, b, c, w[14], 25, 9);
    MD5_G(c, d, a, b, w[3], 26, 14);
    MD5_G(b, c, d, a, w[8], 27, 20);
    MD5_G(a, b, c, d, w[13], 28, 5);
    MD5_G(d, a, b, c, w[2], 29, 9);
    MD5_G(c, d, a, b, w[7], 30, 14);
    MD5_G(b, c, d, a, w[12], 31, 20);
    MD5_H(a, b, c, d, w[5], 32, 4);
    MD5_H(d, a, b, c, w[8], 33, 11);
    MD5_H(c, d, a, b, w[11], 34, 16);
    MD5_H(b, c, d, a, w[14], 35, 23);
    MD5_H(a, b, c, d, w[1], 36, 4);
    MD5_H(d, a, b, c, w[4], 37, 11);
    MD5_H(c, d, a, b, w[7], 38, 16);
    MD5_H(b, c, d, a, w[10], 39, 23);
    MD5_H(a, b, c, d, w[13], 40, 4);
    MD5_H(d, a, b, c, w[0], 41, 11);
    MD5_H(c, d, a, b, w[3], 42, 16);
    MD5_H(b, c, d, a, w[6], 43, 23);
    MD5_H(a, b, c, d, w[9], 44, 4);
    MD5_H(d, a, b, c, w[12], 45, 11);
    MD5_H(c, d, a, b, w[15], 46, 16);
    MD5_H(b, c, d, a, w[2], 47, 23);
    MD5_I(a, b, c, d, w[0], 48, 6);
    MD5_I(d, a, b, c, w[7], 49, 10);
    MD5_I(c, d, a, b, w[14], 50, 15);
    MD5_I(b, c, d, a, w[5], 51, 21);
    MD5_I(a, b, c, d, w[12], 52, 6);
    MD5_I(d, a, b, c, w[3], 53, 10);
    MD5_I(c, d, a, b, w[10], 54, 15);
    MD5_I(b, c, d, a, w[1], 55, 21);
    MD5_I(a, b, c, d, w[8], 56, 6);
    MD5_I(d, a, b, c, w[15], 57, 10);
    MD5_I(c, d, a, b, w[6], 58, 15);
    MD5_I(b, c, d, a, w[13], 59, 21);
    MD5_I(a, b, c, d, w[4], 60, 6);
    MD5_I(d, a, b, c, w[11], 61, 10);
    MD5_I(c, d, a, b, w[2], 62, 15);
    MD5_I(b, c, d, a, w[9], 63, 21);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
}

void md5Blocks(Md5Context* ctx, const uint8_t* p, uint32_t n)
{
    uint32_t h[4] = {ctx->A, ctx->B, ctx->C, ctx->D};
    uint32_t w[16];
    for (; n; --n, p += 64) {
        load32leWords(w, p, 16);
        md5Rounds(h, w);
    }
    ctx->A = h[0];
    ctx->B = h[1];
    ctx->C = h[2];
    ctx->D = h[3];
    mem_wipe(w, sizeof w);
}

} // namespace

int md5_init(Md5Context* ctx)
{
    ctx->A = 0x67452301u;
    ctx->B = 0xefcdab89u;
    ctx->C = 0x98badcfeu;
    ctx->D = 0x10325476u;
    ctx->bitsLow = 0;
    ctx->bitsHigh = 0;
    return CR_OK;
}

void md5_compress(Md5Context* ctx, const uint32_t words[16])
{
    uint32_t h[4] = {ctx->A, ctx->B, ctx->C, ctx->D};
    md5Rounds(h, words);
    ctx->A = h[0];
    ctx->B = h[1];
    ctx->C = h[2];
    ctx->D = h[3];
}

int md5_update(Md5Context* ctx, const void* data, uint32_t len)
{
    const unsigned fill = (ctx->bitsLow >> 3) & 63u;
    const uint32_t add = len << 3;
    ctx->bitsLow += add;
    if (ctx->bitsLow < add)
        ++ctx->bitsHigh;
    ctx->bitsHigh += len >> 29;
    hashcore::absorb<64>(ctx->block, fill, static_cast<const uint8_t*>(data), len,
               [ctx](const uint8_t* p, uint32_t n) { md5Blocks(ctx, p, n); });
    return CR_OK;
}

int md5_final(Md5Context* ctx, uint8_t out[16])
{
    const unsigned f = (ctx->bitsLow >> 3) & 63u;
    ctx->block[f] = 0x80;
    if (f >= 56) {
        std::memset(ctx->block + f + 1, 0, 63 - f);
        md5Blocks(ctx, ctx->block, 1);
        std::memset(ctx->block, 0, 56);
    } else {
        std::memset(ctx->block + f + 1, 0, 55 - f);
    }
    store32le(ctx->block + 56, ctx->bitsLow);
    store32le(ctx->block + 60, ctx->bitsHigh);
    md5Blocks(ctx, ctx->block, 1);
    store32le(out, ctx->A);
    store32le(out + 4, ctx->B);
    store32le(out + 8, ctx->C);
    store32le(out + 12, ctx->D);
    mem_wipe(ctx, sizeof *ctx);
    return CR_OK;
}
