// SHA-512 (FIPS 180-4). The message schedule runs in a circular window of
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

// Hashes a message of any length to 64 bytes through the sequence sha512_init, repeated
// sha512_update, then sha512_final. Update counts the bytes and lets the absorb helper pass blocks
// of 128 bytes to the local blocks function, which readies each one for sha512_compress; final
// sends its padded block or blocks down the same path. The chaining words H, the two-part byte
// count and the block buffer live in the context, and the low seven bits of the count tell how
// full the buffer is. Final leaves the count and H as they ended, so a new message has to begin
// with sha512_init.
const uint64_t kK[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull,
    0x3956c25bf348b538ull, 0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull,
    0xd807aa98a3030242ull, 0x12835b0145706fbeull, 0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull,
    0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull, 0xc19bf174cf692694ull,
    0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull,
    0x983e5152ee66dfabull, 0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull,
    0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull, 0x06ca6351e003826full, 0x142929670a0e6e70ull,
    0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull, 0x53380d139d95b3dfull,
    0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull,
    0xd192e819d6ef5218ull, 0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull,
    0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull, 0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull,
    0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull, 0x682e6ff3d6b2b8a3ull,
    0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull,
    0xca273eceea26619cull, 0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull,
    0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull, 0x113f9804bef90daeull, 0x1b710b35131c471bull,
    0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull, 0x431d67c49c100d4cull,
    0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull,
};

// These eight words are the chaining value before the first block; sha512_init copies them whole,
// so their order must match H[0] to H[7].
const uint64_t kInit[8] = {
    0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
    0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull,
};

#define ROTR(x, n) rotr64(x, n)
// The chained amounts add up from the inside: 5 + 6 + 28 = 39, 6 + 28 = 34, and 28, so this is the
// XOR of rotations by 39, 34 and 28.
#define BSIG0(x) ROTR(ROTR(ROTR(x, 5) ^ (x), 6) ^ (x), 28)
// The three rotations by 14, 18 and 41 are written out directly here, without the chain used by
// the other sigmas.
#define BSIG1(x) (ROTR(x, 14) ^ ROTR(x, 18) ^ ROTR(x, 41))
// The chain gives rotations by 7 + 1 = 8 and by 1. The plain shift by 7 is not a rotation and is
// XORed in separately.
#define SSIG0(x) (ROTR(ROTR(x, 7) ^ (x), 1) ^ ((x) >> 7))
// The rotations come to 42 + 19 = 61 and 19, with the shift by 6 kept apart.
#define SSIG1(x) (ROTR(ROTR(x, 42) ^ (x), 19) ^ ((x) >> 6))
// Replaces the word of sixteen rounds ago with the new one: the old value in slot i is itself a
// term of the sum. Evaluating this twice in a round would advance the schedule twice and corrupt
// later words.
#define SHA512_W(i, i2, i7, i15) (w[i] += SSIG1(w[i2]) + w[i7] + SSIG0(w[i15]))
// Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)); a ^ b is the next round's b ^ c
// and is carried over in bc.
#define SHA512_R(a, b, c, d, e, f, g, h, i, x)                              \
    do {                                                                   \
        const uint64_t t1 = h + BSIG1(e) + (g ^ (e & (f ^ g))) + kK[i] + (x);   \
        const uint64_t ab = a ^ b;                                               \
        d += t1;                                                           \
        h = t1 + BSIG0(a) + (b ^ (ab & bc));                               \
        bc = ab;                                                           \
    } while (0)

// Converts the block in the context from bytes to big-endian words in place.
inline void toWords(uint64_t* block)
{
    // Source and destination are the same eight bytes in each pass, so the conversion needs no
    // second buffer.
    for (int i = 0; i < 16; ++i)
        block[i] = load64be(&block[i]);
}

// Compresses n blocks: each is copied into the context's block (unless it is
// already there), converted there and consumed there.
void blocks(Sha512Context* ctx, const uint8_t* p, uint32_t n)
{
    // A count of zero leaves the context untouched.
    for (; n; --n, p += 128) {
        // The padded block from sha512_final is already in place and arrives with this same
        // address; copying it onto itself is skipped.
        if (p != reinterpret_cast<const uint8_t*>(ctx->block))
            std::memcpy(ctx->block, p, 128);
        // The compression works on numeric words, so the byte order must be settled first. From
        // here on the buffer no longer holds message bytes.
        toWords(ctx->block);
        sha512_compress(ctx, ctx->block);
    }
}

} // namespace

// Mixes one block into H over 80 rounds. The caller passes sixteen words already converted to host
// order and loses them: on return the window holds schedule words 64 to 79.
void sha512_compress(Sha512Context* ctx, uint64_t window[16])
{
    uint64_t* const w = window;
    uint64_t a = ctx->H[0], b = ctx->H[1], c = ctx->H[2], d = ctx->H[3];
    uint64_t e = ctx->H[4], f = ctx->H[5], g = ctx->H[6], h = ctx->H[7];
    // Later rounds inherit this value from the round before; the first one has to be given it.
    uint64_t bc = b ^ c;
    SHA512_R(a, b, c, d, e, f, g, h, 0, w[0]);
    // Roles shift by renaming: the previous round left its new a in h and its new e in d, so this
    // call lists h first and d fifth. Swapping two calls or changing one argument order breaks all
    // later rounds.
    SHA512_R(h, a, b, c, d, e, f, g, 1, w[1]);
    SHA512_R(g, h, a, b, c, d, e, f, 2, w[2]);
    SHA512_R(f, g, h, a, b, c, d, e, 3, w[3]);
    SHA512_R(e, f, g, h, a, b, c, d, 4, w[4]);
    SHA512_R(d, e, f, g, h, a, b, c, 5, w[5]);
    SHA512_R(c, d, e, f, g, h, a, b, 6, w[6]);
    SHA512_R(b, c, d, e, f, g, h, a, 7, w[7]);
    SHA512_R(a, b, c, d, e, f, g, h, 8, w[8]);
    SHA512_R(h, a, b, c, d, e, f, g, 9, w[9]);
    SHA512_R(g, h, a, b, c, d, e, f, 10, w[10]);
    SHA512_R(f, g, h, a, b, c, d, e, 11, w[11]);
    SHA512_R(e, f, g, h, a, b, c, d, 12, w[12]);
    SHA512_R(d, e, f, g, h, a, b, c, 13, w[13]);
    SHA512_R(c, d, e, f, g, h, a, b, 14, w[14]);
    SHA512_R(b, c, d, e, f, g, h, a, 15, w[15]);
    // The first sixteen rounds used the message words as they were. From round 16 on, word t is
    // built in slot t mod 16 from the slots of words t-2, t-7 and t-15, here 14, 9 and 1.
    SHA512_R(a, b, c, d, e, f, g, h, 16, SHA512_W(0, 14, 9, 1));
    SHA512_R(h, a, b, c, d, e, f, g, 17, SHA512_W(1, 15, 10, 2));
    SHA512_R(g, h, a, b, c, d, e, f, 18, SHA512_W(2, 0, 11, 3));
    SHA512_R(f, g, h, a, b, c, d, e, 19, SHA512_W(3, 1, 12, 4));
    SHA512_R(e, f, g, h, a, b, c, d, 20, SHA512_W(4, 2, 13, 5));
    SHA512_R(d, e, f, g, h, a, b, c, 21, SHA512_W(5, 3, 14, 6));
    SHA512_R(c, d, e, f, g, h, a, b, 22, SHA512_W(6, 4, 15, 7));
    // The indices wrap here: round 23 needs word 16, which is already in slot 0, while slot 8
    // still holds message word 8.
    SHA512_R(b, c, d, e, f, g, h, a, 23, SHA512_W(7, 5, 0, 8));
    SHA512_R(a, b, c, d, e, f, g, h, 24, SHA512_W(8, 6, 1, 9));
    SHA512_R(h, a, b, c, d, e, f, g, 25, SHA512_W(9, 7, 2, 10));
    SHA512_R(g, h, a, b, c, d, e, f, 26, SHA512_W(10, 8, 3, 11));
    SHA512_R(f, g, h, a, b, c, d, e, 27, SHA512_W(11, 9, 4, 12));
    SHA512_R(e, f, g, h, a, b, c, d, 28, SHA512_W(12, 10, 5, 13));
    SHA512_R(d, e, f, g, h, a, b, c, 29, SHA512_W(13, 11, 6, 14));
    SHA512_R(c, d, e, f, g, h, a, b, 30, SHA512_W(14, 12, 7, 15));
    SHA512_R(b, c, d, e, f, g, h, a, 31, SHA512_W(15, 13, 8, 0));
    // The second turn of the window starts; slot 0 changes from word 16 to word 32, and the index
    // pattern repeats every sixteen rounds.
    SHA512_R(a, b, c, d, e, f, g, h, 32, SHA512_W(0, 14, 9, 1));
    SHA512_R(h, a, b, c, d, e, f, g, 33, SHA512_W(1, 15, 10, 2));
    SHA512_R(g, h, a, b, c, d, e, f, 34, SHA512_W(2, 0, 11, 3));
    SHA512_R(f, g, h, a, b, c, d, e, 35, SHA512_W(3, 1, 12, 4));
    SHA512_R(e, f, g, h, a, b, c, d, 36, SHA512_W(4, 2, 13, 5));
    SHA512_R(d, e, f, g, h, a, b, c, 37, SHA512_W(5, 3, 14, 6));
    SHA512_R(c, d, e, f, g, h, a, b, 38, SHA512_W(6, 4, 15, 7));
    SHA512_R(b, c, d, e, f, g, h, a, 39, SHA512_W(7, 5, 0, 8));
    SHA512_R(a, b, c, d, e, f, g, h, 40, SHA512_W(8, 6, 1, 9));
    SHA512_R(h, a, b, c, d, e, f, g, 41, SHA512_W(9, 7, 2, 10));
    SHA512_R(g, h, a, b, c, d, e, f, 42, SHA512_W(10, 8, 3, 11));
    SHA512_R(f, g, h, a, b, c, d, e, 43, SHA512_W(11, 9, 4, 12));
    SHA512_R(e, f, g, h, a, b, c, d, 44, SHA512_W(12, 10, 5, 13));
    SHA512_R(d, e, f, g, h, a, b, c, 45, SHA512_W(13, 11, 6, 14));
    SHA512_R(c, d, e, f, g, h, a, b, 46, SHA512_W(14, 12, 7, 15));
    SHA512_R(b, c, d, e, f, g, h, a, 47, SHA512_W(15, 13, 8, 0));
    SHA512_R(a, b, c, d, e, f, g, h, 48, SHA512_W(0, 14, 9, 1));
    SHA512_R(h, a, b, c, d, e, f, g, 49, SHA512_W(1, 15, 10, 2));
    SHA512_R(g, h, a, b, c, d, e, f, 50, SHA512_W(2, 0, 11, 3));
    SHA512_R(f, g, h, a, b, c, d, e, 51, SHA512_W(3, 1, 12, 4));
    SHA512_R(e, f, g, h, a, b, c, d, 52, SHA512_W(4, 2, 13, 5));
    SHA512_R(d, e, f, g, h, a, b, c, 53, SHA512_W(5, 3, 14, 6));
    SHA512_R(c, d, e, f, g, h, a, b, 54, SHA512_W(6, 4, 15, 7));
    SHA512_R(b, c, d, e, f, g, h, a, 55, SHA512_W(7, 5, 0, 8));
    SHA512_R(a, b, c, d, e, f, g, h, 56, SHA512_W(8, 6, 1, 9));
    SHA512_R(h, a, b, c, d, e, f, g, 57, SHA512_W(9, 7, 2, 10));
    SHA512_R(g, h, a, b, c, d, e, f, 58, SHA512_W(10, 8, 3, 11));
    SHA512_R(f, g, h, a, b, c, d, e, 59, SHA512_W(11, 9, 4, 12));
    SHA512_R(e, f, g, h, a, b, c, d, 60, SHA512_W(12, 10, 5, 13));
    SHA512_R(d, e, f, g, h, a, b, c, 61, SHA512_W(13, 11, 6, 14));
    SHA512_R(c, d, e, f, g, h, a, b, 62, SHA512_W(14, 12, 7, 15));
    SHA512_R(b, c, d, e, f, g, h, a, 63, SHA512_W(15, 13, 8, 0));
    SHA512_R(a, b, c, d, e, f, g, h, 64, SHA512_W(0, 14, 9, 1));
    SHA512_R(h, a, b, c, d, e, f, g, 65, SHA512_W(1, 15, 10, 2));
    SHA512_R(g, h, a, b, c, d, e, f, 66, SHA512_W(2, 0, 11, 3));
    SHA512_R(f, g, h, a, b, c, d, e, 67, SHA512_W(3, 1, 12, 4));
    SHA512_R(e, f, g, h, a, b, c, d, 68, SHA512_W(4, 2, 13, 5));
    SHA512_R(d, e, f, g, h, a, b, c, 69, SHA512_W(5, 3, 14, 6));
    SHA512_R(c, d, e, f, g, h, a, b, 70, SHA512_W(6, 4, 15, 7));
    SHA512_R(b, c, d, e, f, g, h, a, 71, SHA512_W(7, 5, 0, 8));
    SHA512_R(a, b, c, d, e, f, g, h, 72, SHA512_W(8, 6, 1, 9));
    SHA512_R(h, a, b, c, d, e, f, g, 73, SHA512_W(9, 7, 2, 10));
    SHA512_R(g, h, a, b, c, d, e, f, 74, SHA512_W(10, 8, 3, 11));
    SHA512_R(f, g, h, a, b, c, d, e, 75, SHA512_W(11, 9, 4, 12));
    SHA512_R(e, f, g, h, a, b, c, d, 76, SHA512_W(12, 10, 5, 13));
    SHA512_R(d, e, f, g, h, a, b, c, 77, SHA512_W(13, 11, 6, 14));
    SHA512_R(c, d, e, f, g, h, a, b, 78, SHA512_W(14, 12, 7, 15));
    SHA512_R(b, c, d, e, f, g, h, a, 79, SHA512_W(15, 13, 8, 0));
    // After ten full turns of the eight names, a to h match H[0] to H[7] again. Adding rather than
    // storing keeps the earlier chaining value part of the result.
    ctx->H[0] += a;
    ctx->H[1] += b;
    ctx->H[2] += c;
    ctx->H[3] += d;
    ctx->H[4] += e;
    ctx->H[5] += f;
    ctx->H[6] += g;
    ctx->H[7] += h;
}

int sha512_init(Sha512Context* ctx)
{
    std::memcpy(ctx->H, kInit, sizeof kInit);
    ctx->countLow = 0;
    ctx->countHigh = 0;
    std::memset(ctx->block, 0, sizeof ctx->block);
    return CR_OK;
}

int sha512_update(Sha512Context* ctx, const void* data, uint32_t len)
{
    // Must precede the addition below, because afterwards the low bits describe the fill at the
    // end of this call.
    const unsigned fill = static_cast<unsigned>(ctx->countLow & 127u);
    ctx->countLow += len;
    // The sum is below len only when the 64-bit counter wrapped, and the carry then goes to the
    // upper half.
    if (ctx->countLow < len)
        ++ctx->countHigh;
    hashcore::absorb<128>(reinterpret_cast<uint8_t*>(ctx->block), fill, static_cast<const uint8_t*>(data), len,
                [ctx](const uint8_t* p, uint32_t n) { blocks(ctx, p, n); });
    return CR_OK;
}

int sha512_final(Sha512Context* ctx, uint8_t out[64])
{
    uint8_t* const bytes = reinterpret_cast<uint8_t*>(ctx->block);
    const unsigned f = static_cast<unsigned>(ctx->countLow & 127u);
    bytes[f] = 0x80;
    // Sixteen bytes are reserved for the length, so the data and marker may use at most bytes 0 to
    // 111. With f = 120, bytes 121 to 127 are zeroed and compressed with the data, and the length
    // moves to an extra block.
    if (f >= 112) {
        std::memset(bytes + f + 1, 0, 127 - f);
        blocks(ctx, bytes, 1);
        // Only the first 112 bytes need clearing, since the two stores below overwrite the rest.
        std::memset(bytes, 0, 112);
    } else {
        // For a 200-byte message f is 72, the marker sits at 72 and the 39 bytes from 73 to 111
        // are cleared.
        std::memset(bytes + f + 1, 0, 111 - f);
    }
    // The bit length: the whole byte count shifted left by 3.
    store64be(bytes + 112, (ctx->countHigh << 3) | (ctx->countLow >> 61));
    // For that 200-byte message this word is 1600. The three bits shifted out at the top are the
    // ones the store above takes from countLow >> 61.
    store64be(bytes + 120, ctx->countLow << 3);
    blocks(ctx, bytes, 1);
    // The digest is defined as big-endian bytes, so the words are written through store64be and
    // not copied from memory.
    for (int i = 0; i < 8; ++i)
        store64be(out + 8 * i, ctx->H[i]);
    return CR_OK;
}
