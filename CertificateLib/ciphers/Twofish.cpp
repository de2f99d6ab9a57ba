#include "CertificateLib/ciphers/Twofish.h"

#include <cstring>
#include <atomic>
#include <mutex>
#include <new>

#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/ciphers/SymAlgClass.h"
#include "CertificateLib/ciphers/SymAlgFactories.h"

namespace {

// The permutations q0 and q1.
constexpr uint8_t kQ0[256] = {
    0xa9, 0x67, 0xb3, 0xe8, 0x04, 0xfd, 0xa3, 0x76, 0x9a, 0x92, 0x80, 0x78, 0xe4, 0xdd, 0xd1, 0x38,
    0x0d, 0xc6, 0x35, 0x98, 0x18, 0xf7, 0xec, 0x6c, 0x43, 0x75, 0x37, 0x26, 0xfa, 0x13, 0x94, 0x48,
    0xf2, 0xd0, 0x8b, 0x30, 0x84, 0x54, 0xdf, 0x23, 0x19, 0x5b, 0x3d, 0x59, 0xf3, 0xae, 0xa2, 0x82,
    0x63, 0x01, 0x83, 0x2e, 0xd9, 0x51, 0x9b, 0x7c, 0xa6, 0xeb, 0xa5, 0xbe, 0x16, 0x0c, 0xe3, 0x61,
    0xc0, 0x8c, 0x3a, 0xf5, 0x73, 0x2c, 0x25, 0x0b, 0xbb, 0x4e, 0x89, 0x6b, 0x53, 0x6a, 0xb4, 0xf1,
    0xe1, 0xe6, 0xbd, 0x45, 0xe2, 0xf4, 0xb6, 0x66, 0xcc, 0x95, 0x03, 0x56, 0xd4, 0x1c, 0x1e, 0xd7,
    0xfb, 0xc3, 0x8e, 0xb5, 0xe9, 0xcf, 0xbf, 0xba, 0xea, 0x77, 0x39, 0xaf, 0x33, 0xc9, 0x62, 0x71,
    0x81, 0x79, 0x09, 0xad, 0x24, 0xcd, 0xf9, 0xd8, 0xe5, 0xc5, 0xb9, 0x4d, 0x44, 0x08, 0x86, 0xe7,
    0xa1, 0x1d, 0xaa, 0xed, 0x06, 0x70, 0xb2, 0xd2, 0x41, 0x7b, 0xa0, 0x11, 0x31, 0xc2, 0x27, 0x90,
    0x20, 0xf6, 0x60, 0xff, 0x96, 0x5c, 0xb1, 0xab, 0x9e, 0x9c, 0x52, 0x1b, 0x5f, 0x93, 0x0a, 0xef,
    0x91, 0x85, 0x49, 0xee, 0x2d, 0x4f, 0x8f, 0x3b, 0x47, 0x87, 0x6d, 0x46, 0xd6, 0x3e, 0x69, 0x64,
    0x2a, 0xce, 0xcb, 0x2f, 0xfc, 0x97, 0x05, 0x7a, 0xac, 0x7f, 0xd5, 0x1a, 0x4b, 0x0e, 0xa7, 0x5a,
    0x28, 0x14, 0x3f, 0x29, 0x88, 0x3c, 0x4c, 0x02, 0xb8, 0xda, 0xb0, 0x17, 0x55, 0x1f, 0x8a, 0x7d,
    0x57, 0xc7, 0x8d, 0x74, 0xb7, 0xc4, 0x9f, 0x72, 0x7e, 0x15, 0x22, 0x12, 0x58, 0x07, 0x99, 0x34,
    0x6e, 0x50, 0xde, 0x68, 0x65, 0xbc, 0xdb, 0xf8, 0xc8, 0xa8, 0x2b, 0x40, 0xdc, 0xfe, 0x32, 0xa4,
    0xca, 0x10, 0x21, 0xf0, 0xd3, 0x5d, 0x0f, 0x00, 0x6f, 0x9d, 0x36, 0x42, 0x4a, 0x5e, 0xc1, 0xe0,
};
constexpr uint8_t kQ1[256] = {
    0x75, 0xf3, 0xc6, 0xf4, 0xdb, 0x7b, 0xfb, 0xc8, 0x4a, 0xd3, 0xe6, 0x6b, 0x45, 0x7d, 0xe8, 0x4b,
    0xd6, 0x32, 0xd8, 0xfd, 0x37, 0x71, 0xf1, 0xe1, 0x30, 0x0f, 0xf8, 0x1b, 0x87, 0xfa, 0x06, 0x3f,
    0x5e, 0xba, 0xae, 0x5b, 0x8a, 0x00, 0xbc, 0x9d, 0x6d, 0xc1, 0xb1, 0x0e, 0x80, 0x5d, 0xd2, 0xd5,
    0xa0, 0x84, 0x07, 0x14, 0xb5, 0x90, 0x2c, 0xa3, 0xb2, 0x73, 0x4c, 0x54, 0x92, 0x74, 0x36, 0x51,
    0x38, 0xb0, 0xbd, 0x5a, 0xfc, 0x60, 0x62, 0x96, 0x6c, 0x42, 0xf7, 0x10, 0x7c, 0x28, 0x27, 0x8c,
    0x13, 0x95, 0x9c, 0xc7, 0x24, 0x46, 0x3b, 0x70, 0xca, 0xe3, 0x85, 0xcb, 0x11, 0xd0, 0x93, 0xb8,
    0xa6, 0x83, 0x20, 0xff, 0x9f, 0x77, 0xc3, 0xcc, 0x03, 0x6f, 0x08, 0xbf, 0x40, 0xe7, 0x2b, 0xe2,
    0x79, 0x0c, 0xaa, 0x82, 0x41, 0x3a, 0xea, 0xb9, 0xe4, 0x9a, 0xa4, 0x97, 0x7e, 0xda, 0x7a, 0x17,
    0x66, 0x94, 0xa1, 0x1d, 0x3d, 0xf0, 0xde, 0xb3, 0x0b, 0x72, 0xa7, 0x1c, 0xef, 0xd1, 0x53, 0x3e,
    0x8f, 0x33, 0x26, 0x5f, 0xec, 0x76, 0x2a, 0x49, 0x81, 0x88, 0xee, 0x21, 0xc4, 0x1a, 0xeb, 0xd9,
    0xc5, 0x39, 0x99, 0xcd, 0xad, 0x31, 0x8b, 0x01, 0x18, 0x23, 0xdd, 0x1f, 0x4e, 0x2d, 0xf9, 0x48,
    0x4f, 0xf2, 0x65, 0x8e, 0x78, 0x5c, 0x58, 0x19, 0x8d, 0xe5, 0x98, 0x57, 0x67, 0x7f, 0x05, 0x64,
    0xaf, 0x63, 0xb6, 0xfe, 0xf5, 0xb7, 0x3c, 0xa5, 0xce, 0xe9, 0x68, 0x44, 0xe0, 0x4d, 0x43, 0x69,
    0x29, 0x2e, 0xac, 0x15, 0x59, 0xa8, 0x0a, 0x9e, 0x6e, 0x47, 0xdf, 0x34, 0x35, 0x6a, 0xcf, 0xdc,
    0x22, 0xc9, 0xc0, 0x9b, 0x89, 0xd4, 0xed, 0xab, 0x12, 0xa2, 0x0d, 0x52, 0xbb, 0x02, 0x2f, 0xa9,
    0xd7, 0x61, 0x1e, 0xb4, 0x50, 0x04, 0xf6, 0xc2, 0x16, 0x25, 0x86, 0x56, 0x55, 0x09, 0xbe, 0x91,
};

// The MDS tables: entry x of table j is column j of the MDS matrix times
// the last q of byte j (q1 for bytes 0 and 2, q0 for bytes 1 and 3).
uint32_t gMds[4][256];
std::once_flag gMdsOnce;
std::atomic<bool> gMdsPending{true};  // still to be built

// Multiplication in GF(2^8) modulo x^8+x^6+x^5+x^3+1.
uint8_t mdsMul(uint8_t a, uint8_t b)
{
    unsigned r = 0, x = a;
    while (b) {
        if (b & 1)
            r ^= x;
        x <<= 1;
        if (x & 0x100)
            x ^= 0x169;
        b = static_cast<uint8_t>(b >> 1);
    }
    return static_cast<uint8_t>(r);
}

void buildMds()
{
    // Columns of the MDS matrix, row 0 first.
    static const uint8_t col[4][4] = {
        {0x01, 0x5b, 0xef, 0xef},
        {0xef, 0xef, 0x5b, 0x01},
        {0x5b, 0xef, 0x01, 0xef},
        {0x5b, 0x01, 0xef, 0x5b},
    };
    for (int j = 0; j < 4; ++j) {
        const uint8_t* qf = (j & 1) ? kQ0 : kQ1;
        for (int x = 0; x < 256; ++x) {
            const uint8_t y = qf[x];
            gMds[j][x] = byteorder::pack32le(mdsMul(col[j][0], y), mdsMul(col[j][1], y), mdsMul(col[j][2], y),
                                      mdsMul(col[j][3], y));
        }
    }
    gMdsPending.store(false, std::memory_order_release);
}

void ensureMds()
{
    std::call_once(gMdsOnce, buildMds);
}

inline uint8_t byteOf(uint32_t w, int j)
{
    return static_cast<uint8_t>(w >> (8 * j));
}

// The q sequence of each byte for a 256-bit key, layer with list word 3
// first; the last q is inside the MDS table.
const uint8_t* const kQseq[4][4] = {
    {kQ1, kQ1, kQ0, kQ0},
    {kQ0, kQ1, kQ1, kQ0},
    {kQ0, kQ0, kQ0, kQ1},
    {kQ1, kQ0, kQ1, kQ1},
};

// h for four list words: l[0]..l[3], l[3] applied first.
uint32_t hFunc(uint32_t x, const uint32_t l[4])
{
    uint32_t r = 0;
    for (int j = 0; j < 4; ++j) {
        uint8_t y = byteOf(x, j);
        y = static_cast<uint8_t>(kQseq[j][0][y] ^ byteOf(l[3], j));
        y = static_cast<uint8_t>(kQseq[j][1][y] ^ byteOf(l[2], j));
        y = static_cast<uint8_t>(kQseq[j][2][y] ^ byteOf(l[1], j));
        y = static_cast<uint8_t>(kQseq[j][3][y] ^ byteOf(l[0], j));
        r ^= gMds[j][y];
    }
    return r;
}

// One step of the Reed-Solomon remainder modulo the code's generator
// polynomial over GF(2^8) modulo x^8+x^6+x^3+x^2+1.
uint32_t rsStep(uint32_t x)
{
    const uint32_t b = x >> 24;
    uint32_t g2 = (b << 1) ^ ((b & 0x80) ? 0x14d : 0);
    g2 &= 0xff;
    const uint32_t g3 = ((b >> 1) ^ ((b & 1) ? (0x14d >> 1) : 0)) ^ g2;
    return (x << 8) ^ (g3 << 24) ^ (g2 << 16) ^ (g3 << 8) ^ b;
}

uint32_t rsWord(uint32_t even, uint32_t odd)
{
    uint32_t r = odd;
    for (int i = 0; i < 4; ++i)
        r = rsStep(r);
    r ^= even;
    for (int i = 0; i < 4; ++i)
        r = rsStep(r);
    return r;
}

using byteorder::rotl32;
using byteorder::rotr32;

} // namespace

int twofish_setKey(const uint8_t key[32], TwofishKey* rec)
{
    // A thread that comes while another builds the tables waits for it.
    if (gMdsPending.load(std::memory_order_acquire))
        ensureMds();
    uint32_t m[8];
    for (int i = 0; i < 8; ++i)
        m[i] = byteorder::load32le(key + 4 * i);
    const uint32_t me[4] = {m[0], m[2], m[4], m[6]};
    const uint32_t mo[4] = {m[1], m[3], m[5], m[7]};
    for (int i = 0; i < 4; ++i)
        rec->s[3 - i] = rsWord(me[i], mo[i]);
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t a = hFunc(2 * i * 0x01010101u, me);
        const uint32_t b = rotl32(hFunc((2 * i + 1) * 0x01010101u, mo), 8);
        rec->k[2 * i] = a + b;
        rec->k[2 * i + 1] = rotl32(a + 2 * b, 9);
    }
    // Key-dependent tables: two q layers over whole 256-byte tables, then
    // the last two layers and the MDS table per entry.
    uint8_t t1[256], t2[256];
    for (int j = 0; j < 4; ++j) {
        const uint8_t k3 = byteOf(rec->s[3], j), k2 = byteOf(rec->s[2], j);
        const uint8_t k1 = byteOf(rec->s[1], j), k0 = byteOf(rec->s[0], j);
        const uint8_t* const* qs = kQseq[j];
        for (int x = 0; x < 256; ++x)
            t1[x] = qs[0][x];
        for (int x = 0; x < 256; ++x)
            t1[x] ^= k3;
        for (int x = 0; x < 256; ++x)
            t2[x] = static_cast<uint8_t>(qs[1][t1[x]] ^ k2);
        uint32_t(*dst)[2] = (j < 2) ? rec->t01 : rec->t23;
        for (int x = 0; x < 256; ++x)
            dst[x][j & 1] = gMds[j][qs[3][qs[2][t2[x]] ^ k1] ^ k0];
    }
    mem_wipe(m, sizeof m);
    mem_wipe(t1, sizeof t1);
    mem_wipe(t2, sizeof t2);
    return 1;
}

#define TF_G0(x) (rec->t01[(x) & 0xff][0] ^ rec->t01[((x) >> 8) & 0xff][1] ^ \
                  rec->t23[((x) >> 16) & 0xff][0] ^ rec->t23[(x) >> 24][1])
#define TF_G1(x) (rec->t01[(x) >> 24][0] ^ rec->t01[(x) & 0xff][1] ^ \
                  rec->t23[((x) >> 8) & 0xff][0] ^ rec->t23[((x) >> 16) & 0xff][1])

// Round r with inputs (a, b) modifying (c, d).
#define TF_ENC(a, b, c, d, r)                                 \
    do {                                                      \
        const uint32_t t0 = TF_G0(a), t1 = TF_G1(b);          \
        c = rotr32(c ^ (t0 + t1 + rec->k[2 * (r) + 8]), 1);   \
        d = rotl32(d, 1) ^ (t0 + 2 * t1 + rec->k[2 * (r) + 9]); \
    } while (0)
#define TF_DEC(a, b, c, d, r)                                 \
    do {                                                      \
        const uint32_t t0 = TF_G0(a), t1 = TF_G1(b);          \
        c = rotl32(c, 1) ^ (t0 + t1 + rec->k[2 * (r) + 8]);   \
        d = rotr32(d ^ (t0 + 2 * t1 + rec->k[2 * (r) + 9]), 1); \
    } while (0)

void twofish_encryptBlock(uint8_t block[16], const TwofishKey* rec)
{
    uint32_t a = byteorder::load32le(block) ^ rec->k[0];
    uint32_t b = byteorder::load32le(block + 4) ^ rec->k[1];
    uint32_t c = byteorder::load32le(block + 8) ^ rec->k[2];
    uint32_t d = byteorder::load32le(block + 12) ^ rec->k[3];
    TF_ENC(a, b, c, d, 0);
    TF_ENC(c, d, a, b, 1);
    TF_ENC(a, b, c, d, 2);
    TF_ENC(c, d, a, b, 3);
    TF_ENC(a, b, c, d, 4);
    TF_ENC(c, d, a, b, 5);
    TF_ENC(a, b, c, d, 6);
    TF_ENC(c, d, a, b, 7);
    TF_ENC(a, b, c, d, 8);
    TF_ENC(c, d, a, b, 9);
    TF_ENC(a, b, c, d, 10);
    TF_ENC(c, d, a, b, 11);
    TF_ENC(a, b, c, d, 12);
    TF_ENC(c, d, a, b, 13);
    TF_ENC(a, b, c, d, 14);
    TF_ENC(c, d, a, b, 15);
    byteorder::store32le(block, c ^ rec->k[4]);
    byteorder::store32le(block + 4, d ^ rec->k[5]);
    byteorder::store32le(block + 8, a ^ rec->k[6]);
    byteorder::store32le(block + 12, b ^ rec->k[7]);
}

void twofish_decryptBlock(uint8_t block[16], const TwofishKey* rec)
{
    uint32_t c = byteorder::load32le(block) ^ rec->k[4];
    uint32_t d = byteorder::load32le(block + 4) ^ rec->k[5];
    uint32_t a = byteorder::load32le(block + 8) ^ rec->k[6];
    uint32_t b = byteorder::load32le(block + 12) ^ rec->k[7];
    TF_DEC(c, d, a, b, 15);
    TF_DEC(a, b, c, d, 14);
    TF_DEC(c, d, a, b, 13);
    TF_DEC(a, b, c, d, 12);
    TF_DEC(c, d, a, b, 11);
    TF_DEC(a, b, c, d, 10);
    TF_DEC(c, d, a, b, 9);
    TF_DEC(a, b, c, d, 8);
    TF_DEC(c, d, a, b, 7);
    TF_DEC(a, b, c, d, 6);
    TF_DEC(c, d, a, b, 5);
    TF_DEC(a, b, c, d, 4);
    TF_DEC(c, d, a, b, 3);
    TF_DEC(a, b, c, d, 2);
    TF_DEC(c, d, a, b, 1);
    TF_DEC(a, b, c, d, 0);
    byteorder::store32le(block, a ^ rec->k[0]);
    byteorder::store32le(block + 4, b ^ rec->k[1]);
    byteorder::store32le(block + 8, c ^ rec->k[2]);
    byteorder::store32le(block + 12, d ^ rec->k[3]);
}

cSymAlg* cAlgTFish::Create(const uint8_t* key, size_t keyLength)
{
    return symclass::createWithSchedule(
        key, keyLength, 32, [] { return new (std::nothrow) cAlgTFish(); }, &cAlgTFish::key_,
        sizeof(TwofishKey),
        [](const cAlgTFish*, const uint8_t* use, TwofishKey* ks) {
            twofish_setKey(use, ks);
            return true;
        });
}

cSymAlg* symfactory_twofish(const uint8_t* key, size_t keyLength)
{
    return cAlgTFish::Create(key, keyLength);
}

cAlgTFish::~cAlgTFish()
{
    symclass::releaseSchedule(key_);
}

int cAlgTFish::GetSizes(int* blockSize, int* keySize) const
{
    return symclass::getSizes(blockSize, keySize, 16, keyLength_);
}

CryptoResult cAlgTFish::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return symclass::ecb<16>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        if (o != i)
            std::memmove(o, i, 16);
        twofish_encryptBlock(o, key_);
    });
}

CryptoResult cAlgTFish::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return symclass::ecb<16>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        if (o != i)
            std::memmove(o, i, 16);
        twofish_decryptBlock(o, key_);
    });
}
