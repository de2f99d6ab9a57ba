// Skein-512, version 1.3: UBI chaining over Threefish-512 (key-schedule
// constant 0x1BD11BDAA9FC1A22), configuration schema "SHA3" version 1. The
// block function is written out for all 72 rounds.
#include <cstring>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/hashes/HashCores.h"
#include "CertificateLib/hashes/HashFactories.h"
#include "CertificateLib/hashes/HashObject.h"

using namespace byteorder;

namespace {

// Hashes messages with a tweakable block cipher in a chain: X is the key for each block, and T0
// and T1 tell the cipher how many bytes have been taken and what kind of block it is.
// skein512_init sets X for the wanted output length, skein512_update compresses blocks but holds
// back the last one, and skein512_final marks that one as final and then expands X into output.
// All three go through processBlocks, which changes X, T0 and T1 in the context. The hash object
// at the end fixes the length to 512 bits.
constexpr uint64_t kKeyParity = 0x1BD11BDAA9FC1A22ull;

// The flags and the block type share T1: the type sits from bit 56 up, and its largest value here,
// 63, fills bits 56 to 61, so it never touches these two flags.
constexpr uint64_t kFirst = 1ull << 62;
constexpr uint64_t kFinal = 1ull << 63;
constexpr uint64_t kTypeConfig = 4ull << 56;
constexpr uint64_t kTypeMessage = 48ull << 56;
constexpr uint64_t kTypeOutput = 63ull << 56;

// Chaining values after the configuration block, for the common lengths.
const uint64_t kIv512[8] = {
    0x4903ADFF749C51CEull, 0x0D95DE399746DF03ull, 0x8FD1934127C79BCEull, 0x9A255629FF352CB1ull,
    0x5DB62599DF6CA7B0ull, 0xEABE394CA9D5C3F4ull, 0x991112C71A75B523ull, 0xAE18A40B660FCC33ull,
};
// Each length has its own starting value, so a shorter digest is not a cut-off longer one.
const uint64_t kIv384[8] = {
    0xA3F6C6BF3A75EF5Full, 0xB0FEF9CCFD84FAA4ull, 0x9D77DD663D770CFEull, 0xD798CBF3B468FDDAull,
    0x1BC4A6668A0E4465ull, 0x7ED7D434E5807407ull, 0x548FC1ACD4EC44D6ull, 0x266E17546AA18FF8ull,
};
const uint64_t kIv256[8] = {
    0xCCD044A12FDB3E13ull, 0xE83590301A79A9EBull, 0x55AEA0614F816E6Full, 0x2A2767A4AE9B94DBull,
    0xEC06025E74DD7683ull, 0xE7A436CDC4746251ull, 0xC36FBAF9393AD185ull, 0x3EEDBA1833EDFC13ull,
};
const uint64_t kIv224[8] = {
    0xCCD0616248677224ull, 0xCBA65CF3A92339EFull, 0x8CCD69D652FF4B64ull, 0x398AED7B3AB890B4ull,
    0x0F59D1B1457D2BD0ull, 0x6776FE6575D4EB3Dull, 0x99FBC70E997413E9ull, 0x9E2CFCCFE1C41EF7ull,
};

// Four MIXes of one round over the word order p0..p7 with rotations r0..r3.
#define TF_ROUND(p0, p1, p2, p3, p4, p5, p6, p7, r0, r1, r2, r3) \
    do {                                                         \
        x##p0 += x##p1;                                          \
        x##p1 = rotl64(x##p1, r0) ^ x##p0;                       \
        x##p2 += x##p3;                                          \
        x##p3 = rotl64(x##p3, r1) ^ x##p2;                       \
        x##p4 += x##p5;                                          \
        x##p5 = rotl64(x##p5, r2) ^ x##p4;                       \
        x##p6 += x##p7;                                          \
        x##p7 = rotl64(x##p7, r3) ^ x##p6;                       \
    } while (0)

// Subkey s: key words s .. s + 7 (mod 9), the tweak words on 5 and 6, s on 7.
#define TF_INJECT(s)                                  \
    do {                                              \
        x0 += k[((s) + 0) % 9];                       \
        x1 += k[((s) + 1) % 9];                       \
        x2 += k[((s) + 2) % 9];                       \
        x3 += k[((s) + 3) % 9];                       \
        x4 += k[((s) + 4) % 9];                       \
        x5 += k[((s) + 5) % 9] + t[(s) % 3];          \
        x6 += k[((s) + 6) % 9] + t[((s) + 1) % 3];    \
        x7 += k[((s) + 7) % 9] + static_cast<uint64_t>(s); \
    } while (0)

// Eight rounds followed by the two subkey injections that close each half.
#define TF_EIGHT(s)                                            \
    do {                                                       \
        TF_ROUND(0, 1, 2, 3, 4, 5, 6, 7, 46, 36, 19, 37);      \
        TF_ROUND(2, 1, 4, 7, 6, 5, 0, 3, 33, 27, 14, 42);      \
        TF_ROUND(4, 1, 6, 3, 0, 5, 2, 7, 17, 49, 36, 39);      \
        TF_ROUND(6, 1, 0, 7, 2, 5, 4, 3, 44, 9, 54, 56);       \
        TF_INJECT(s);                                          \
        TF_ROUND(0, 1, 2, 3, 4, 5, 6, 7, 39, 30, 34, 24);      \
        TF_ROUND(2, 1, 4, 7, 6, 5, 0, 3, 13, 50, 10, 17);      \
        TF_ROUND(4, 1, 6, 3, 0, 5, 2, 7, 25, 29, 39, 43);      \
        TF_ROUND(6, 1, 0, 7, 2, 5, 4, 3, 8, 35, 56, 22);       \
        TF_INJECT((s) + 1);                                    \
    } while (0)

// Encrypts each 64-byte block under X and feeds it forward into X. The increment is the number of
// real bytes per block: 64 for full blocks, fewer for a padded one.
void processBlocks(SkeinContext* ctx, const uint8_t* p, uint32_t count, uint32_t increment)
{
    uint64_t k[9], t[3], w[8];
    for (; count; --count, p += 64) {
        // The position counts the current block too, so it must advance before the tweak is read.
        ctx->T0 += increment;
        uint64_t parity = kKeyParity;
        for (int i = 0; i < 8; ++i) {
            k[i] = ctx->X[i];
            parity ^= k[i];
        }
        // The ninth key word is the XOR of the other eight and the constant; TF_INJECT reaches it
        // through its indices modulo 9.
        k[8] = parity;
        t[0] = ctx->T0;
        t[1] = ctx->T1;
        t[2] = t[0] ^ t[1];
        for (int i = 0; i < 8; ++i)
            w[i] = load64le(p + 8 * i);
        // This is subkey 0, added before the first round. It follows the TF_INJECT pattern, with
        // the added subkey number being zero.
        uint64_t x0 = w[0] + k[0], x1 = w[1] + k[1], x2 = w[2] + k[2], x3 = w[3] + k[3];
        uint64_t x4 = w[4] + k[4], x5 = w[5] + k[5] + t[0], x6 = w[6] + k[6] + t[1];
        uint64_t x7 = w[7] + k[7];
        // Each call injects subkeys s and s + 1, so the argument goes up by two. Nine calls make
        // 72 rounds and end with subkey 18.
        TF_EIGHT(1);
        TF_EIGHT(3);
        TF_EIGHT(5);
        TF_EIGHT(7);
        TF_EIGHT(9);
        TF_EIGHT(11);
        TF_EIGHT(13);
        TF_EIGHT(15);
        TF_EIGHT(17);
        // XOR with the message words makes the step one-way; the cipher output alone could be
        // decrypted.
        ctx->X[0] = x0 ^ w[0];
        ctx->X[1] = x1 ^ w[1];
        ctx->X[2] = x2 ^ w[2];
        ctx->X[3] = x3 ^ w[3];
        ctx->X[4] = x4 ^ w[4];
        ctx->X[5] = x5 ^ w[5];
        ctx->X[6] = x6 ^ w[6];
        ctx->X[7] = x7 ^ w[7];
        // Only the first block of a sequence carries the flag. Clearing it in the context makes
        // this hold across separate calls as well.
        ctx->T1 &= ~kFirst;
    }
    mem_wipe(k, sizeof k);
    mem_wipe(t, sizeof t);
    mem_wipe(w, sizeof w);
}

} // namespace

// Opens the block function to other callers, who must have set X, T0 and T1 themselves; buffered
// data is not touched.
void skein512_processBlock(SkeinContext* ctx, const uint8_t* blocks, uint32_t count,
                           uint32_t increment)
{
    processBlocks(ctx, blocks, count, increment);
}

int skein512_init(SkeinContext* ctx, uint32_t outputBits)
{
    // Kept because skein512_final derives the digest size from it.
    ctx->outputBits = outputBits;
    const uint64_t* iv = nullptr;
    switch (outputBits) {
    case 512: iv = kIv512; break;
    case 384: iv = kIv384; break;
    case 256: iv = kIv256; break;
    case 224: iv = kIv224; break;
    default: break;
    }
    if (iv) {
        std::memcpy(ctx->X, iv, sizeof ctx->X);
    } else {
        // The configuration block: "SHA3", version 1 (32 bits), the output
        // length (64 bits), tree field 0, zero-filled to a block.
        uint8_t cfg[64] = {'S', 'H', 'A', '3', 1, 0, 0, 0};
        store64le(cfg + 8, outputBits);
        std::memset(ctx->X, 0, sizeof ctx->X);
        ctx->T0 = 0;
        ctx->T1 = kFirst | kFinal | kTypeConfig;
        // The increment is 32, the length of the configuration string, although the block is
        // padded to 64 bytes.
        processBlocks(ctx, cfg, 1, 32);
    }
    // The configuration step moved T0 and cleared the first-block flag, so the tweak starts afresh
    // for the message.
    ctx->T0 = 0;
    ctx->T1 = kFirst | kTypeMessage;
    ctx->buffered = 0;
    return CR_OK;
}

int skein512_update(SkeinContext* ctx, const void* data, uint32_t len)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The sum is formed in 64 bits so that a len near 2^32 cannot wrap. Exactly 64 bytes do not
    // enter the branch and stay buffered.
    if (static_cast<uint64_t>(ctx->buffered) + len > 64) {
        if (ctx->buffered) {
            // This is zero when the buffer is already full. Since the total exceeds 64, at least
            // one byte of input remains after the copy, so the buffered block is not the last.
            const uint32_t need = 64 - ctx->buffered;
            std::memcpy(ctx->block + ctx->buffered, p, need);
            p += need;
            len -= need;
            processBlocks(ctx, ctx->block, 1, 64);
            ctx->buffered = 0;
        }
        // The last block of the message stays for the final call, even when
        // it is full.
        if (len > 64) {
            // Subtracting one keeps back a full final block: 128 bytes give n = 1 and leave 64,
            // while 129 give n = 2 and leave 1.
            const uint32_t n = (len - 1) / 64;
            processBlocks(ctx, p, n, 64);
            p += static_cast<size_t>(n) * 64;
            len -= n * 64;
        }
    }
    if (len) {
        std::memcpy(ctx->block + ctx->buffered, p, len);
        ctx->buffered += len;
    }
    return CR_OK;
}

int skein512_final(SkeinContext* ctx, uint8_t* out)
{
    // If no block has been compressed yet, the first-block flag is still set and this block
    // carries both.
    ctx->T1 |= kFinal;
    std::memset(ctx->block + ctx->buffered, 0, 64 - ctx->buffered);
    // Padding is plain zeros, so the byte count in the tweak is what tells a short block from one
    // that really ends in zeros. An empty message still compresses one zero block, with increment
    // 0.
    processBlocks(ctx, ctx->block, 1, ctx->buffered);

    const uint32_t bytes = (ctx->outputBits + 7) / 8;
    uint64_t saved[8];
    // Every output block must start from the same chaining value, but processBlocks overwrites X.
    std::memcpy(saved, ctx->X, sizeof saved);
    // Output block i encrypts the counter i as an 8-byte message. At 1024 bits there are 128
    // bytes, so i takes the values 0 and 1.
    for (uint64_t i = 0; 64 * i < bytes; ++i) {
        std::memset(ctx->block, 0, sizeof ctx->block);
        store64le(ctx->block, i);
        ctx->T0 = 0;
        ctx->T1 = kFirst | kFinal | kTypeOutput;
        processBlocks(ctx, ctx->block, 1, 8);
        const uint32_t done = static_cast<uint32_t>(64 * i);
        const uint32_t n = bytes - done < 64 ? bytes - done : 64;
        // Bytes leave each word lowest first, so byte 9 is X[1] >> 8. Going byte by byte also
        // allows lengths that end inside a word, such as the 28 bytes of a 224-bit digest.
        for (uint32_t j = 0; j < n; ++j)
            out[done + j] = static_cast<uint8_t>(ctx->X[j / 8] >> (8 * (j % 8)));
        std::memcpy(ctx->X, saved, sizeof saved);
    }
    mem_wipe(saved, sizeof saved);
    return CR_OK;
}

namespace {

// The hash object starts from a zeroed context at creation and on Reset.
int skeinInit512(SkeinContext* ctx)
{
    // skein512_init does not clear the block buffer, so this also removes leftover message bytes.
    std::memset(ctx, 0, sizeof *ctx);
    return skein512_init(ctx, 512);
}

} // namespace

// The 64 matches the bytes skein512_final writes for the 512 bits set in skeinInit512.
class cHashSkein512 final
    : public tHashOf<SkeinContext, 64, skeinInit512, skein512_update, skein512_final, true> {};

cHashAlg* hash_newSkein512() { return makeHash<cHashSkein512>(); }
