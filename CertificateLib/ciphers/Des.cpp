#include "CertificateLib/ciphers/Des.h"

#include <cstring>
#include <new>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ciphers/SymAlgClass.h"
#include "CertificateLib/ciphers/SymAlgFactories.h"

// Bit layout. A block is read as two 32-bit words, bytes 0-3 and 4-7, each
// least significant byte first. The five masked swaps of the initial
// permutation then leave the left half of the permuted block in the second
// word and the right half in the first, half-bit j (1 = leftmost in the
// standard's numbering) at bit j - 1. During the rounds both halves are kept
// rotated left by one, so that bit j sits at bit j mod 32: the six expansion
// bits of S-box i (0-based) are then bits 4i .. 4i+5, the even S-boxes at the
// low end of each byte of the half, the odd ones of the half rotated right
// by four. The combined tables give S-box output through P in the same
// rotated layout.

namespace {

using byteorder::load32le;
using byteorder::rotl32;
using byteorder::rotr32;
using byteorder::store32le;

constexpr uint8_t kS[8][64] = {
    {14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7,
     0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0,
     15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13},
    {15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10,
     3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15,
     13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8,
     13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7,
     1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12},
    {7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15,
     13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4,
     3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14},
    {2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9,
     14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14,
     11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3},
    {12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11,
     10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6,
     4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13},
    {4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1,
     13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2,
     6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12},
    {13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7,
     1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8,
     2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11},
};

constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
                            2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25};

constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18,
                              10, 2, 59, 51, 43, 35, 27, 19, 11, 3, 60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22,
                              14, 6, 61, 53, 45, 37, 29, 21, 13, 5, 28, 20, 12, 4};

constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10,
                              23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
                              41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48,
                              44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// The 24 bits of each 28-bit half that PC-2 keeps, as four groups of six
// bit positions (bit j - 1 holds half-bit j); the dropped bits are C 9, 18,
// 22, 25 and D 7, 10, 15, 26 (key-schedule bits 35, 38, 43, 54).
constexpr uint8_t kGroups[8][6] = {
    {0, 1, 2, 3, 4, 5}, {6, 7, 9, 10, 11, 12}, {13, 14, 15, 16, 18, 19}, {20, 22, 23, 25, 26, 27},
    {0, 1, 2, 3, 4, 5}, {7, 8, 10, 11, 12, 13}, {15, 16, 17, 18, 19, 20}, {21, 22, 23, 24, 26, 27},
};

struct DesTables {
    uint32_t sp[8][64];        // S-box i, indexed by its six expansion bits (first bit low)
    uint32_t skb[8][64][2];    // PC-2 of one six-bit group of C (0-3) or D (4-7)
};

constexpr DesTables makeTables()
{
    DesTables t{};
    for (int i = 0; i < 8; ++i) {
        for (int v = 0; v < 64; ++v) {
            const int row = ((v & 1) << 1) | ((v >> 5) & 1);
            const int col = (((v >> 1) & 1) << 3) | (((v >> 2) & 1) << 2) | (((v >> 3) & 1) << 1) |
                            ((v >> 4) & 1);
            const int s = kS[i][16 * row + col];
            uint32_t w = 0;
            for (int k = 1; k <= 32; ++k) {
                const int src = kP[k - 1] - 1;  // 0-based input bit of f's output
                if (src / 4 == i && ((s >> (3 - src % 4)) & 1))
                    w |= 1u << (k % 32);
            }
            t.sp[i][v] = w;
        }
    }
    for (int g = 0; g < 8; ++g) {
        for (int v = 0; v < 64; ++v) {
            uint32_t w[2] = {0, 0};
            for (int b = 0; b < 6; ++b) {
                if (!((v >> b) & 1))
                    continue;
                const int j = 28 * (g / 4) + kGroups[g][b] + 1;  // 1..56
                for (int m = 0; m < 48; ++m) {
                    if (kPC2[m] == j) {
                        const int sbox = m / 6;
                        w[sbox & 1] |= 1u << (8 * (sbox >> 1) + m % 6);
                    }
                }
            }
            t.skb[g][v][0] = w[0];
            t.skb[g][v][1] = w[1];
        }
    }
    return t;
}

constexpr DesTables kT = makeTables();

inline void swapStep(uint32_t& a, uint32_t& b, unsigned n, uint32_t m)
{
    const uint32_t t = ((a >> n) ^ b) & m;
    b ^= t;
    a ^= t << n;
}

// Initial permutation: (bytes 0-3, bytes 4-7) -> (left, right), rotated.
inline void initialPerm(const uint8_t* in, uint32_t& left, uint32_t& right)
{
    uint32_t l = load32le(in), r = load32le(in + 4);
    swapStep(r, l, 4, 0x0f0f0f0fu);
    swapStep(l, r, 16, 0x0000ffffu);
    swapStep(r, l, 2, 0x33333333u);
    swapStep(l, r, 8, 0x00ff00ffu);
    swapStep(r, l, 1, 0x55555555u);
    left = rotl32(r, 1);
    right = rotl32(l, 1);
}

// Final permutation of the pre-output (left, right), rotated, to bytes.
inline void finalPerm(uint32_t left, uint32_t right, uint8_t* out)
{
    uint32_t r = rotr32(left, 1), l = rotr32(right, 1);
    swapStep(r, l, 1, 0x55555555u);
    swapStep(l, r, 8, 0x00ff00ffu);
    swapStep(r, l, 2, 0x33333333u);
    swapStep(l, r, 16, 0x0000ffffu);
    swapStep(r, l, 4, 0x0f0f0f0fu);
    store32le(out, l);
    store32le(out + 4, r);
}

inline uint32_t feistel(uint32_t r, const uint32_t* k)
{
    const uint32_t u = r ^ k[0];
    const uint32_t t = rotr32(r, 4) ^ k[1];
    return kT.sp[0][u & 0x3f] ^ kT.sp[2][(u >> 8) & 0x3f] ^ kT.sp[4][(u >> 16) & 0x3f] ^
           kT.sp[6][(u >> 24) & 0x3f] ^ kT.sp[1][t & 0x3f] ^ kT.sp[3][(t >> 8) & 0x3f] ^
           kT.sp[5][(t >> 16) & 0x3f] ^ kT.sp[7][(t >> 24) & 0x3f];
}

// Sixteen rounds on (L, R); leaves the pre-output (R16, L16) in (a, b), which
// is also the permuted input of a following DES pass.
inline void desRounds(uint32_t& a, uint32_t& b, const DesSchedule* ks, bool encrypt)
{
    uint32_t l = a, r = b;
    if (encrypt) {
        for (int i = 0; i < 16; i += 2) {
            l ^= feistel(r, ks->round[i]);
            r ^= feistel(l, ks->round[i + 1]);
        }
    } else {
        for (int i = 15; i > 0; i -= 2) {
            l ^= feistel(r, ks->round[i]);
            r ^= feistel(l, ks->round[i - 1]);
        }
    }
    a = r;
    b = l;
}

} // namespace

// ---------------------------------------------------------------- core

int des_setKey(const uint8_t* key, DesSchedule* ks)
{
    // PC-1 into the two 28-bit halves, half-bit j at bit j - 1.
    uint32_t c = 0, d = 0;
    for (int j = 0; j < 28; ++j) {
        const int bc = kPC1[j] - 1, bd = kPC1[28 + j] - 1;
        c |= static_cast<uint32_t>((key[bc / 8] >> (7 - bc % 8)) & 1) << j;
        d |= static_cast<uint32_t>((key[bd / 8] >> (7 - bd % 8)) & 1) << j;
    }
    for (int i = 0; i < 16; ++i) {
        // A left rotation in the standard's numbering moves bit j + 1 to j.
        const unsigned s = kShifts[i];
        c = ((c >> s) | (c << (28 - s))) & 0x0fffffffu;
        d = ((d >> s) | (d << (28 - s))) & 0x0fffffffu;
        const uint32_t ic[4] = {c & 0x3f, ((c >> 6) & 0x03) | ((c >> 7) & 0x3c),
                                ((c >> 13) & 0x0f) | ((c >> 14) & 0x30),
                                ((c >> 20) & 0x01) | ((c >> 21) & 0x06) | ((c >> 22) & 0x38)};
        const uint32_t id[4] = {d & 0x3f, ((d >> 7) & 0x03) | ((d >> 8) & 0x3c), (d >> 15) & 0x3f,
                                ((d >> 21) & 0x0f) | ((d >> 22) & 0x30)};
        uint32_t w0 = 0, w1 = 0;
        for (int g = 0; g < 4; ++g) {
            w0 |= kT.skb[g][ic[g]][0] | kT.skb[4 + g][id[g]][0];
            w1 |= kT.skb[g][ic[g]][1] | kT.skb[4 + g][id[g]][1];
        }
        ks->round[i][0] = w0;
        ks->round[i][1] = w1;
    }
    c = d = 0;
    return 1;
}

int tdes_setKey(const uint8_t* key, DesSchedule* ks3)
{
    des_setKey(key, &ks3[0]);
    des_setKey(key + 8, &ks3[1]);
    des_setKey(key + 16, &ks3[2]);
    return 1;
}

void des_cryptBlock(const uint8_t* in, uint8_t* out, const DesSchedule* ks, int direction)
{
    uint32_t a, b;
    initialPerm(in, a, b);
    desRounds(a, b, ks, direction != DES_DECRYPT);
    finalPerm(a, b, out);
}

void tdes_cryptBlock(const uint8_t* in, uint8_t* out, const DesSchedule* ks3, int direction)
{
    // The final permutation of one pass and the initial permutation of the
    // next cancel, so the three passes share one pair.
    uint32_t a, b;
    initialPerm(in, a, b);
    if (direction != DES_DECRYPT) {
        desRounds(a, b, &ks3[0], true);
        desRounds(a, b, &ks3[1], false);
        desRounds(a, b, &ks3[2], true);
    } else {
        desRounds(a, b, &ks3[2], false);
        desRounds(a, b, &ks3[1], true);
        desRounds(a, b, &ks3[0], false);
    }
    finalPerm(a, b, out);
}

// ---------------------------------------------------------------- DES class

cSymAlg* cAlgDes::Create(const uint8_t* key, size_t keyLength)
{
    return symclass::createWithSchedule(
        key, keyLength, 8, [] { return new (std::nothrow) cAlgDes(); }, &cAlgDes::ks_,
        sizeof(DesSchedule),
        [](const cAlgDes*, const uint8_t* use, DesSchedule* ks) {
            return des_setKey(use, ks) != 0;
        });
}

cAlgDes::~cAlgDes()
{
    symclass::releaseSchedule(ks_);
}

int cAlgDes::GetSizes(int* blockSize, int* keySize) const
{
    return symclass::getSizes(blockSize, keySize, 8, 8);
}

CryptoResult cAlgDes::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return symclass::ecb<8>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        des_cryptBlock(i, o, ks_, DES_ENCRYPT);
    });
}

CryptoResult cAlgDes::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return symclass::ecb<8>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        des_cryptBlock(i, o, ks_, DES_DECRYPT);
    });
}

cSymAlg* symfactory_des(const uint8_t* key, size_t keyLength)
{
    return cAlgDes::Create(key, keyLength);
}

// ---------------------------------------------------------------- Triple-DES

cSymAlg* cAlg3des::Create(const uint8_t* key, size_t keyLength)
{
    // A short key is zero-filled to 24 bytes: a 16-byte key gives K3 = 0.
    return symclass::createWithSchedule(
        key, keyLength, 24, [] { return new (std::nothrow) cAlg3des(); }, &cAlg3des::ks_,
        3 * sizeof(DesSchedule),
        [](const cAlg3des*, const uint8_t* use, DesSchedule* ks) {
            return tdes_setKey(use, ks) != 0;
        });
}

cAlg3des::~cAlg3des()
{
    symclass::releaseSchedule(ks_);
}

int cAlg3des::GetSizes(int* blockSize, int* keySize) const
{
    return symclass::getSizes(blockSize, keySize, 8, 24);
}

CryptoResult cAlg3des::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return symclass::ecb<8>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        tdes_cryptBlock(i, o, ks_, DES_ENCRYPT);
    });
}

CryptoResult cAlg3des::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return symclass::ecb<8>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        tdes_cryptBlock(i, o, ks_, DES_DECRYPT);
    });
}

cSymAlg* symfactory_3des(const uint8_t* key, size_t keyLength)
{
    return cAlg3des::Create(key, keyLength);
}
