// Keccak-512: Keccak[r = 576, c = 1024] with the padding of the Keccak
// submission (0x01 ... 0x80), 512-bit output. This is not FIPS 202 SHA3-512,
// which pads with 0x06; the class keeps its historical name.
#include <cstring>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/hashes/HashCores.h"
#include "CertificateLib/hashes/HashFactories.h"
#include "CertificateLib/hashes/HashObject.h"

using namespace byteorder;

namespace {

constexpr unsigned kRate = 72; // bytes
constexpr unsigned kRateLanes = kRate / 8;

const uint64_t kRoundConstants[24] = {
    0x0000000000000001ull, 0x0000000000008082ull, 0x800000000000808Aull, 0x8000000080008000ull,
    0x000000000000808Bull, 0x0000000080000001ull, 0x8000000080008081ull, 0x8000000000008009ull,
    0x000000000000008Aull, 0x0000000000000088ull, 0x0000000080008009ull, 0x000000008000000Aull,
    0x000000008000808Bull, 0x800000000000008Bull, 0x8000000000008089ull, 0x8000000000008003ull,
    0x8000000000008002ull, 0x8000000000000080ull, 0x000000000000800Aull, 0x800000008000000Aull,
    0x8000000080008081ull, 0x8000000000008080ull, 0x0000000080000001ull, 0x8000000080008008ull,
};

// One round from A into E: theta's column parities and D, then for each
// output row the five lanes of rho and pi (B[y, 2x + 3y] = rot(A[x, y],
// r[x, y])), chi into E, and iota on lane 0. Working a row at a time keeps
// only a few lanes live at once.
#define KECCAK_ROUND(A, E, rc)                                    \
    do {                                                          \
        const uint64_t c0 = A[0] ^ A[5] ^ A[10] ^ A[15] ^ A[20];  \
        const uint64_t c1 = A[1] ^ A[6] ^ A[11] ^ A[16] ^ A[21];  \
        const uint64_t c2 = A[2] ^ A[7] ^ A[12] ^ A[17] ^ A[22];  \
        const uint64_t c3 = A[3] ^ A[8] ^ A[13] ^ A[18] ^ A[23];  \
        const uint64_t c4 = A[4] ^ A[9] ^ A[14] ^ A[19] ^ A[24];  \
        const uint64_t d0 = c4 ^ rotl64(c1, 1);                   \
        const uint64_t d1 = c0 ^ rotl64(c2, 1);                   \
        const uint64_t d2 = c1 ^ rotl64(c3, 1);                   \
        const uint64_t d3 = c2 ^ rotl64(c4, 1);                   \
        const uint64_t d4 = c3 ^ rotl64(c0, 1);                   \
        {                                                         \
            const uint64_t b0 = A[0] ^ d0;                        \
            const uint64_t b1 = rotl64(A[6] ^ d1, 44);            \
            const uint64_t b2 = rotl64(A[12] ^ d2, 43);           \
            const uint64_t b3 = rotl64(A[18] ^ d3, 21);           \
            const uint64_t b4 = rotl64(A[24] ^ d4, 14);           \
            E[0] = b0 ^ (~b1 & b2) ^ (rc);                        \
            E[1] = b1 ^ (~b2 & b3);                               \
            E[2] = b2 ^ (~b3 & b4);                               \
            E[3] = b3 ^ (~b4 & b0);                               \
            E[4] = b4 ^ (~b0 & b1);                               \
        }                                                         \
        {                                                         \
            const uint64_t b0 = rotl64(A[3] ^ d3, 28);            \
            const uint64_t b1 = rotl64(A[9] ^ d4, 20);            \
            const uint64_t b2 = rotl64(A[10] ^ d0, 3);            \
            const uint64_t b3 = rotl64(A[16] ^ d1, 45);           \
            const uint64_t b4 = rotl64(A[22] ^ d2, 61);           \
            E[5] = b0 ^ (~b1 & b2);                               \
            E[6] = b1 ^ (~b2 & b3);                               \
            E[7] = b2 ^ (~b3 & b4);                               \
            E[8] = b3 ^ (~b4 & b0);                               \
            E[9] = b4 ^ (~b0 & b1);                               \
        }                                                         \
        {                                                         \
            const uint64_t b0 = rotl64(A[1] ^ d1, 1);             \
            const uint64_t b1 = rotl64(A[7] ^ d2, 6);             \
            const uint64_t b2 = rotl64(A[13] ^ d3, 25);           \
            const uint64_t b3 = rotl64(A[19] ^ d4, 8);            \
            const uint64_t b4 = rotl64(A[20] ^ d0, 18);           \
            E[10] = b0 ^ (~b1 & b2);                              \
            E[11] = b1 ^ (~b2 & b3);                              \
            E[12] = b2 ^ (~b3 & b4);                              \
            E[13] = b3 ^ (~b4 & b0);                              \
            E[14] = b4 ^ (~b0 & b1);                              \
        }                                                         \
        {                                                         \
            const uint64_t b0 = rotl64(A[4] ^ d4, 27);            \
            const uint64_t b1 = rotl64(A[5] ^ d0, 36);            \
            const uint64_t b2 = rotl64(A[11] ^ d1, 10);           \
            const uint64_t b3 = rotl64(A[17] ^ d2, 15);           \
            const uint64_t b4 = rotl64(A[23] ^ d3, 56);           \
            E[15] = b0 ^ (~b1 & b2);                              \
            E[16] = b1 ^ (~b2 & b3);                              \
            E[17] = b2 ^ (~b3 & b4);                              \
            E[18] = b3 ^ (~b4 & b0);                              \
            E[19] = b4 ^ (~b0 & b1);                              \
        }                                                         \
        {                                                         \
            const uint64_t b0 = rotl64(A[2] ^ d2, 62);            \
            const uint64_t b1 = rotl64(A[8] ^ d3, 55);            \
            const uint64_t b2 = rotl64(A[14] ^ d4, 39);           \
            const uint64_t b3 = rotl64(A[15] ^ d0, 41);           \
            const uint64_t b4 = rotl64(A[21] ^ d1, 2);            \
            E[20] = b0 ^ (~b1 & b2);                              \
            E[21] = b1 ^ (~b2 & b3);                              \
            E[22] = b2 ^ (~b3 & b4);                              \
            E[23] = b3 ^ (~b4 & b0);                              \
            E[24] = b4 ^ (~b0 & b1);                              \
        }                                                         \
    } while (0)

// The 24 rounds, two at a time: A into the scratch lanes E and back.
void permute(uint64_t* A, uint64_t* E)
{
    for (int r = 0; r < 24; r += 2) {
        KECCAK_ROUND(A, E, kRoundConstants[r]);
        KECCAK_ROUND(E, A, kRoundConstants[r + 1]);
    }
}

// XORs whole blocks straight from the input (only read), permuting after
// each; the scratch lanes are wiped once, after the last block.
void absorbBlocks(Keccak512State* st, const uint8_t* p, uint32_t n)
{
    uint64_t E[25];
    for (; n; --n, p += kRate) {
        for (unsigned i = 0; i < kRateLanes; ++i)
            st->lanes[i] ^= load64le(p + 8 * i);
        permute(st->lanes, E);
    }
    mem_wipe(E, sizeof E);
}

inline void xorByte(Keccak512State* st, unsigned i, uint8_t b)
{
    st->lanes[i / 8] ^= static_cast<uint64_t>(b) << (8 * (i % 8));
}

} // namespace

void keccak_f1600(Keccak512State* st)
{
    uint64_t E[25];
    permute(st->lanes, E);
    mem_wipe(E, sizeof E);
}

int keccak512_init(Keccak512State* st)
{
    if (!st)
        return 1;
    std::memset(st->lanes, 0, sizeof st->lanes);
    st->position = 0;
    return CR_OK;
}

int keccak512_update(Keccak512State* st, const void* data, uint32_t len)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    unsigned pos = static_cast<unsigned>(st->position);
    if (pos) {
        while (len && pos < kRate) {
            xorByte(st, pos++, *p++);
            --len;
        }
        if (pos == kRate) {
            keccak_f1600(st);
            pos = 0;
        }
    }
    if (pos == 0 && len >= kRate) {
        const uint32_t n = len / kRate;
        absorbBlocks(st, p, n);
        p += static_cast<size_t>(n) * kRate;
        len -= n * kRate;
    }
    // What remains is shorter than a block and starts it.
    while (len) {
        xorByte(st, pos++, *p++);
        --len;
    }
    st->position = static_cast<int32_t>(pos);
    return CR_OK;
}

int keccak512_final(Keccak512State* st, uint8_t out[64])
{
    // At position 71 both padding bytes meet and the byte receives 0x81.
    xorByte(st, static_cast<unsigned>(st->position), 0x01);
    xorByte(st, kRate - 1, 0x80);
    keccak_f1600(st);
    for (int i = 0; i < 8; ++i)
        store64le(out + 8 * i, st->lanes[i]);
    return CR_OK;
}

class cHashSHA3_512 final
    : public tHashOf<Keccak512State, 64, keccak512_init, keccak512_update, keccak512_final, true> {};

cHashAlg* hash_newSha3_512() { return makeHash<cHashSHA3_512>(); }
