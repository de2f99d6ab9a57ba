// Whirlpool, the final version of ISO/IEC 10118-3 (S-box beginning 0x18,
// 0x23, 0xC6, 0xE8; circulant row 1, 1, 4, 1, 8, 5, 2, 9). The round function
// is table-driven: eight tables of 256 64-bit words, built at compile time
// from the S-box's mini-boxes, one lookup per byte of the state.
#include <cstring>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/hashes/HashAbsorb.h"
#include "CertificateLib/hashes/HashCores.h"
#include "CertificateLib/hashes/HashFactories.h"
#include "CertificateLib/hashes/HashObject.h"

using namespace byteorder;

namespace {

// The S-box is assembled from the 4-bit mini-boxes E, E^-1 and R.
constexpr uint8_t kE[16] = {0x1, 0xB, 0x9, 0xC, 0xD, 0x6, 0xF, 0x3,
                            0xE, 0x8, 0x7, 0x4, 0xA, 0x2, 0x5, 0x0};
constexpr uint8_t kR[16] = {0x7, 0xC, 0xB, 0xD, 0xE, 0x4, 0x9, 0xF,
                            0x6, 0x3, 0x8, 0xA, 0x2, 0x5, 0x1, 0x0};

constexpr uint8_t invE(uint8_t v)
{
    uint8_t i = 0;
    while (kE[i] != v)
        ++i;
    return i;
}

constexpr uint8_t sbox(unsigned x)
{
    const uint8_t u = kE[x >> 4];
    const uint8_t l = invE(static_cast<uint8_t>(x & 15));
    const uint8_t r = kR[u ^ l];
    return static_cast<uint8_t>((kE[u ^ r] << 4) | invE(static_cast<uint8_t>(l ^ r)));
}

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1 (0x11D).
constexpr uint8_t gmul(uint8_t a, uint8_t b)
{
    unsigned p = 0, x = a;
    for (; b; b >>= 1) {
        if (b & 1)
            p ^= x;
        x <<= 1;
        if (x & 0x100)
            x ^= 0x11D;
    }
    return static_cast<uint8_t>(p);
}

struct Tables {
    uint64_t C[8][256];
    uint64_t rc[10];
    constexpr Tables() : C(), rc()
    {
        constexpr uint8_t row[8] = {1, 1, 4, 1, 8, 5, 2, 9};
        for (unsigned x = 0; x < 256; ++x) {
            const uint8_t s = sbox(x);
            uint64_t w = 0;
            for (unsigned j = 0; j < 8; ++j)
                w = (w << 8) | gmul(s, row[j]);
            for (unsigned t = 0; t < 8; ++t)
                C[t][x] = rotr64(w, 8 * t);
        }
        for (unsigned r = 0; r < 10; ++r) {
            uint64_t w = 0;
            for (unsigned j = 0; j < 8; ++j)
                w = (w << 8) | sbox(8 * r + j);
            rc[r] = w;
        }
    }
};

constexpr Tables kT;

#define WP_B(x, sh) static_cast<unsigned>(((x) >> (sh)) & 0xFF)
// One output word of rho: word i takes byte 0 (most significant) of word i,
// byte 1 of word i - 1, ..., byte 7 of word i - 7.
#define WP_RHO(a, i)                                                                    \
    (kT.C[0][WP_B(a[(i) & 7], 56)] ^ kT.C[1][WP_B(a[((i) + 7) & 7], 48)] ^              \
     kT.C[2][WP_B(a[((i) + 6) & 7], 40)] ^ kT.C[3][WP_B(a[((i) + 5) & 7], 32)] ^        \
     kT.C[4][WP_B(a[((i) + 4) & 7], 24)] ^ kT.C[5][WP_B(a[((i) + 3) & 7], 16)] ^        \
     kT.C[6][WP_B(a[((i) + 2) & 7], 8)] ^ kT.C[7][WP_B(a[((i) + 1) & 7], 0)])

// All eight words of rho(a) into out, written out word by word.
#define WP_ROUND(out, a)          \
    do {                          \
        out[0] = WP_RHO(a, 0);    \
        out[1] = WP_RHO(a, 1);    \
        out[2] = WP_RHO(a, 2);    \
        out[3] = WP_RHO(a, 3);    \
        out[4] = WP_RHO(a, 4);    \
        out[5] = WP_RHO(a, 5);    \
        out[6] = WP_RHO(a, 6);    \
        out[7] = WP_RHO(a, 7);    \
    } while (0)

// Compresses count 64-byte blocks from p into the chaining value. The
// working words are wiped once, after the last block.
void compressBlocks(uint64_t hash[8], const uint8_t* p, uint32_t count)
{
    uint64_t m[8], K[8], S[8], L[8];
    for (; count; --count, p += 64) {
        for (int i = 0; i < 8; ++i) {
            m[i] = load64be(p + 8 * i);
            K[i] = hash[i];
            S[i] = m[i] ^ K[i];
        }
        for (int r = 0; r < 10; ++r) {
            WP_ROUND(L, K);
            L[0] ^= kT.rc[r];
            std::memcpy(K, L, sizeof K);
            WP_ROUND(L, S);
            for (int i = 0; i < 8; ++i)
                S[i] = L[i] ^ K[i];
        }
        for (int i = 0; i < 8; ++i)
            hash[i] ^= S[i] ^ m[i];
    }
    mem_wipe(m, sizeof m);
    mem_wipe(K, sizeof K);
    mem_wipe(S, sizeof S);
    mem_wipe(L, sizeof L);
}

// Adds a bit count to the 256-bit big-endian bit length.
void addLength(uint8_t length[32], uint32_t bits)
{
    uint32_t carry = bits;
    for (int i = 31; i >= 0 && carry; --i) {
        carry += length[i];
        length[i] = static_cast<uint8_t>(carry);
        carry >>= 8;
    }
}

// Appends one bit; compresses when the block is full. The byte at the
// buffer position always holds only bits already appended.
void appendBit(WhirlpoolContext* ctx, unsigned bit)
{
    if (bit)
        ctx->buffer[ctx->bufferPos] |= static_cast<uint8_t>(0x80u >> (ctx->bufferBits & 7));
    ++ctx->bufferBits;
    if ((ctx->bufferBits & 7) == 0) {
        ++ctx->bufferPos;
        if (ctx->bufferBits == 512) {
            whirlpool_compress(ctx);
            ctx->bufferBits = 0;
            ctx->bufferPos = 0;
        }
        ctx->buffer[ctx->bufferPos] = 0;
    }
}

// Whole bytes onto a byte-aligned buffer: whole blocks go straight from the
// input, which is only read.
void appendBytes(WhirlpoolContext* ctx, const uint8_t* p, uint32_t n)
{
    const unsigned fill = static_cast<unsigned>(ctx->bufferPos);
    hashcore::absorb<64>(ctx->buffer, fill, p, n,
               [ctx](const uint8_t* q, uint32_t count) { compressBlocks(ctx->hash, q, count); });
    const unsigned pos = static_cast<unsigned>((fill + (n & 63u)) & 63u);
    ctx->bufferPos = static_cast<int32_t>(pos);
    ctx->bufferBits = static_cast<int32_t>(8 * pos);
    ctx->buffer[pos] = 0;
}

} // namespace

void whirlpool_compress(WhirlpoolContext* ctx) { compressBlocks(ctx->hash, ctx->buffer, 1); }

int whirlpool_init(WhirlpoolContext* ctx)
{
    if (!ctx)
        return 1;
    std::memset(ctx->bitLength, 0, sizeof ctx->bitLength);
    ctx->bufferBits = 0;
    ctx->bufferPos = 0;
    ctx->buffer[0] = 0;
    std::memset(ctx->hash, 0, sizeof ctx->hash);
    return CR_OK;
}

int whirlpool_update(const void* data, uint32_t bits, WhirlpoolContext* ctx)
{
    if (bits == 0)
        return CR_OK;
    addLength(ctx->bitLength, bits);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // A partial first byte gives its low (bits mod 8) bits, most significant
    // first.
    const unsigned lead = bits & 7u;
    if (lead) {
        for (unsigned k = lead; k; --k)
            appendBit(ctx, (*p >> (k - 1)) & 1u);
        ++p;
    }
    const uint32_t bytes = bits >> 3;
    if ((ctx->bufferBits & 7) == 0) {
        appendBytes(ctx, p, bytes);
    } else {
        for (uint32_t i = 0; i < bytes; ++i)
            for (int k = 7; k >= 0; --k)
                appendBit(ctx, (p[i] >> k) & 1u);
    }
    return CR_OK;
}

int whirlpool_final(WhirlpoolContext* ctx, uint8_t out[64])
{
    uint8_t* const b = ctx->buffer;
    int pos = ctx->bufferPos;
    b[pos] |= static_cast<uint8_t>(0x80u >> (ctx->bufferBits & 7));
    ++pos;
    if (pos > 32) {
        std::memset(b + pos, 0, static_cast<size_t>(64 - pos));
        whirlpool_compress(ctx);
        pos = 0;
    }
    std::memset(b + pos, 0, static_cast<size_t>(32 - pos));
    std::memcpy(b + 32, ctx->bitLength, 32);
    whirlpool_compress(ctx);
    ctx->bufferPos = 32;
    for (int i = 0; i < 8; ++i)
        store64be(out + 8 * i, ctx->hash[i]);
    return CR_OK;
}

int whirlpool_updateBytes(WhirlpoolContext* ctx, const void* data, uint32_t len, uint32_t maxPiece)
{
    // The core counts bits in 32 bits: a piece must stay below 2^29 bytes.
    if (maxPiece == 0 || maxPiece > kWhirlpoolMaxPiece)
        maxPiece = kWhirlpoolMaxPiece;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (len) {
        const uint32_t n = len < maxPiece ? len : maxPiece;
        whirlpool_update(p, n * 8u, ctx);
        p += n;
        len -= n;
    }
    return CR_OK;
}

namespace {

int whirlpoolFeed(WhirlpoolContext* ctx, const void* data, uint32_t len)
{
    return whirlpool_updateBytes(ctx, data, len, kWhirlpoolMaxPiece);
}

} // namespace

class cHashWhirlpool512 final
    : public tHashOf<WhirlpoolContext, 64, whirlpool_init, whirlpoolFeed, whirlpool_final, true> {};

cHashAlg* hash_newWhirlpool512() { return makeHash<cHashWhirlpool512>(); }
