// The hash cores behind the hash objects: one context record and its
// initialise, update, final and compression operations per algorithm. The
// contexts come from the wiping allocator (mem_secureAlloc) and are owned by
// the hash objects of HashAlg.h; most callers use those objects instead.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"

// ------------------------------------------------------------ SHA-1 / RIPEMD

struct Sha1Context {
    uint32_t A, B, C, D, E;   // chaining value
    uint32_t countLow;        // bytes absorbed, low 32 bits
    uint32_t countHigh;       // high 32 bits
    uint8_t block[64];        // unfinished block
};

// RIPEMD-160 keeps the same record and starts from the same five words, so
// sha1_init is its initialisation too.
struct RipemdContext : Sha1Context {};

int sha1_init(Sha1Context* ctx);
int sha1_update(Sha1Context* ctx, const void* data, uint32_t len);
int sha1_final(Sha1Context* ctx, uint8_t out[20]);
// One compression of a block already read as sixteen big-endian words.
void sha1_compress(Sha1Context* ctx, const uint32_t words[16]);
// One-shot SHA-1 of a buffer. CR_OK, or CR_NO_MEMORY when no context could be
// allocated (out untouched).
CryptoResult sha1_digest(const void* data, uint32_t len, uint8_t out[20]);

int ripemd160_update(RipemdContext* ctx, const void* data, uint32_t len);
int ripemd160_final(RipemdContext* ctx, uint8_t out[20]);
// One compression of a block read as sixteen little-endian words.
void ripemd160_compress(RipemdContext* ctx, const uint32_t words[16]);

// ---------------------------------------------------------------------- MD5

struct Md5Context {
    uint32_t A, B, C, D;      // chaining value
    uint32_t bitsLow;         // bits absorbed, low 32 bits
    uint32_t bitsHigh;        // high 32 bits
    uint8_t block[64];        // unfinished block
};

int md5_init(Md5Context* ctx);
int md5_update(Md5Context* ctx, const void* data, uint32_t len);
// Pads, writes the digest and wipes the whole context.
int md5_final(Md5Context* ctx, uint8_t out[16]);
void md5_compress(Md5Context* ctx, const uint32_t words[16]);

// ------------------------------------------------------------------ SHA-256

struct Sha256Context {
    uint32_t H[8];            // chaining value
    uint32_t countLow;        // bytes absorbed, low 32 bits
    uint32_t countHigh;       // high 32 bits
    // The unfinished block. Each whole block is copied here before it is
    // converted to big-endian words, and the compression uses it as its
    // sixteen-word message window: the caller's bytes are only ever read.
    uint32_t block[16];
};

int sha256_init(Sha256Context* ctx);
int sha256_update(Sha256Context* ctx, const void* data, uint32_t len);
int sha256_final(Sha256Context* ctx, uint8_t out[32]);
// One compression (64 rounds). window holds the block as sixteen words and
// is consumed: the message schedule is computed in it.
void sha256_compress(Sha256Context* ctx, uint32_t window[16]);

// ------------------------------------------------------------------ SHA-512

struct Sha512Context {
    uint64_t H[8];            // chaining value
    uint64_t countLow;        // bytes absorbed, low 64 bits
    uint64_t countHigh;       // high 64 bits
    uint64_t block[16];       // unfinished block and message window, as above
};

int sha512_init(Sha512Context* ctx);
int sha512_update(Sha512Context* ctx, const void* data, uint32_t len);
int sha512_final(Sha512Context* ctx, uint8_t out[64]);
// One compression (80 rounds); window is consumed as for SHA-256.
void sha512_compress(Sha512Context* ctx, uint64_t window[16]);

// --------------------------------------------------------------- Keccak-512

// Keccak[r = 576, c = 1024] with the padding of the Keccak submission (first
// padding byte 0x01), not FIPS 202 SHA3-512.
struct Keccak512State {
    uint64_t lanes[25];       // A[x, y] at lane x + 5y
    int32_t position;         // bytes of the current 72-byte block absorbed
};

// Zeroes the lanes and the position; 1 for a null state, else 0.
int keccak512_init(Keccak512State* st);
int keccak512_update(Keccak512State* st, const void* data, uint32_t len);
// Pads, permutes once and writes lanes 0 to 7 little-endian. The state is
// left as it is; another digest needs keccak512_init.
int keccak512_final(Keccak512State* st, uint8_t out[64]);
// The Keccak-f[1600] permutation (24 rounds).
void keccak_f1600(Keccak512State* st);

// ---------------------------------------------------------------- Whirlpool

// The final (ISO/IEC 10118-3) Whirlpool.
struct WhirlpoolContext {
    uint8_t bitLength[32];    // message bits absorbed, 256-bit big-endian
    uint8_t buffer[64];       // unfinished block, filled from each byte's top bit
    int32_t bufferBits;       // bits in the buffer (0 to 511)
    int32_t bufferPos;        // byte that the next bits go into
    uint64_t hash[8];         // chaining value
};

// Zeroes the bit length, counters, first buffer byte and chaining value; 1
// for a null context, else 0.
int whirlpool_init(WhirlpoolContext* ctx);
// Appends a string of bits bits right-aligned in data: when bits is not a
// multiple of 8 the first byte gives only its low (bits mod 8) bits; every
// further byte gives all eight, most significant first. The count is 32 bits
// wide, so one call takes fewer than 2^29 whole bytes.
int whirlpool_update(const void* data, uint32_t bits, WhirlpoolContext* ctx);
// Pads, compresses and writes the chaining value big-endian. Another digest
// needs whirlpool_init.
int whirlpool_final(WhirlpoolContext* ctx, uint8_t out[64]);
// One compression of the full buffer.
void whirlpool_compress(WhirlpoolContext* ctx);

// The largest piece of whole bytes the byte feeder hands to whirlpool_update
// in one call (its bit count must fit in 32 bits).
constexpr uint32_t kWhirlpoolMaxPiece = 1u << 28;
// Feeds len whole bytes in pieces of at most maxPiece bytes (0, or anything
// above kWhirlpoolMaxPiece, means kWhirlpoolMaxPiece). The Whirlpool hash
// object feeds every Update through this; 0.
int whirlpool_updateBytes(WhirlpoolContext* ctx, const void* data, uint32_t len, uint32_t maxPiece);

// ---------------------------------------------------------------- Skein-512

// Skein 1.3: UBI chaining over Threefish-512.
struct SkeinContext {
    uint32_t outputBits;      // digest length in bits (512 in the system)
    uint32_t buffered;        // bytes in block (0 to 64)
    uint64_t T0;              // UBI position: bytes processed in this UBI call
    uint64_t T1;              // bit 63 final, bit 62 first, bits 56..61 type
    uint64_t X[8];            // chaining value
    uint8_t block[64];        // buffered block
};

// Sets up the chaining value for outputBits (precomputed for 512, 384, 256
// and 224, computed from the configuration block otherwise) and the message
// tweak; 0.
int skein512_init(SkeinContext* ctx, uint32_t outputBits);
int skein512_update(SkeinContext* ctx, const void* data, uint32_t len);
// Finishes the message and writes (outputBits + 7) / 8 bytes; 0.
int skein512_final(SkeinContext* ctx, uint8_t* out);
// Runs count 64-byte blocks through Threefish-512 in UBI mode, adding
// increment to T0 before each block.
void skein512_processBlock(SkeinContext* ctx, const uint8_t* blocks, uint32_t count,
                           uint32_t increment);
