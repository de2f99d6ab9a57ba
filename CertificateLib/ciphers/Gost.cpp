#include "CertificateLib/ciphers/Gost.h"

#include <cstring>
#include <new>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ciphers/SymAlgClass.h"
#include "CertificateLib/ciphers/SymAlgFactories.h"

namespace {

using byteorder::load32le;
using byteorder::rotl32;
using byteorder::store32le;

// The S-boxes: the test parameter set of GOST R 34.11-94 (the set of its
// Appendix A; OID 1.2.643.2.2.30.0), S-box 1 first. They are part of the
// stored-data format of number 0x85 and must never change.
constexpr uint8_t kSbox[8][16] = {
    {4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3},
    {14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9},
    {5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11},
    {7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3},
    {6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2},
    {4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14},
    {13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12},
    {1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12},
};

// The fixed 256-bit key of the key set-up, F1 to F8: the fractional parts of
// the square roots of the first eight primes (the SHA-256 initial values).
// Also part of the stored-data format.
constexpr uint32_t kFixedKey[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                   0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};

// Table k maps byte k of a word: low nibble through S-box 2k + 1, high
// nibble through S-box 2k + 2 (S-boxes counted from 1).
struct GostTables {
    uint8_t t[4][256];
};

constexpr GostTables makeTables()
{
    GostTables g{};
    for (int k = 0; k < 4; ++k)
        for (int v = 0; v < 256; ++v)
            g.t[k][v] = static_cast<uint8_t>(kSbox[2 * k][v & 15] | (kSbox[2 * k + 1][v >> 4] << 4));
    return g;
}

constexpr GostTables kT = makeTables();

inline uint32_t f(uint32_t x)
{
    const uint32_t s = static_cast<uint32_t>(kT.t[0][x & 0xff]) |
                       (static_cast<uint32_t>(kT.t[1][(x >> 8) & 0xff]) << 8) |
                       (static_cast<uint32_t>(kT.t[2][(x >> 16) & 0xff]) << 16) |
                       (static_cast<uint32_t>(kT.t[3][x >> 24]) << 24);
    return rotl32(s, 11);
}

} // namespace

void gost_encryptBlock(uint32_t* n1, uint32_t* n2, const GostSchedule* ks)
{
    uint32_t a = *n1, b = *n2;
    // Rounds in pairs; after the 32nd the exchange is undone, so N1 ends as
    // the word that entered the last round.
    for (int i = 0; i < 32; i += 2) {
        b ^= f(a + ks->k[i]);
        a ^= f(b + ks->k[i + 1]);
    }
    *n1 = b;
    *n2 = a;
}

void gost_decryptBlock(uint32_t* n1, uint32_t* n2, const GostSchedule* ks)
{
    uint32_t a = *n1, b = *n2;
    for (int i = 31; i > 0; i -= 2) {
        b ^= f(a + ks->k[i]);
        a ^= f(b + ks->k[i - 1]);
    }
    *n1 = b;
    *n2 = a;
}

int gost_setKey(const uint8_t* key, GostSchedule* ks)
{
    if (!key || !ks)
        return 0;
    // Temporary schedule from the fixed key: F1..F8, then F8..F1 three times.
    GostSchedule tmp;
    for (int i = 0; i < 8; ++i)
        tmp.k[i] = kFixedKey[i];
    for (int i = 8; i < 32; ++i)
        tmp.k[i] = kFixedKey[7 - (i - 8) % 8];
    uint32_t w[8];
    for (int i = 0; i < 8; ++i)
        w[i] = load32le(key + 4 * i);
    for (int i = 0; i < 8; i += 2)
        gost_encryptBlock(&w[i], &w[i + 1], &tmp);
    // The real schedule: K'1..K'8 three times, then K'8..K'1.
    for (int i = 0; i < 24; ++i)
        ks->k[i] = w[i % 8];
    for (int i = 24; i < 32; ++i)
        ks->k[i] = w[31 - i];
    mem_wipe(w, sizeof w);
    mem_wipe(&tmp, sizeof tmp);
    return 1;
}

// ---------------------------------------------------------------- class

cSymAlg* cAlgGOST::Create(const uint8_t* key, size_t keyLength)
{
    return symclass::createWithSchedule(
        key, keyLength, 32, [] { return new (std::nothrow) cAlgGOST(); }, &cAlgGOST::ks_,
        sizeof(GostSchedule),
        [](const cAlgGOST*, const uint8_t* use, GostSchedule* ks) {
            return gost_setKey(use, ks) != 0;
        });
}

cAlgGOST::~cAlgGOST()
{
    symclass::releaseSchedule(ks_);
}

int cAlgGOST::GetSizes(int* blockSize, int* keySize) const
{
    return symclass::getSizes(blockSize, keySize, 8, 32);
}

CryptoResult cAlgGOST::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return symclass::ecb<8>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        uint32_t n1 = load32le(i), n2 = load32le(i + 4);
        gost_encryptBlock(&n1, &n2, ks_);
        store32le(o, n1);
        store32le(o + 4, n2);
    });
}

CryptoResult cAlgGOST::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return symclass::ecb<8>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        uint32_t n1 = load32le(i), n2 = load32le(i + 4);
        gost_decryptBlock(&n1, &n2, ks_);
        store32le(o, n1);
        store32le(o + 4, n2);
    });
}

cSymAlg* symfactory_gost(const uint8_t* key, size_t keyLength)
{
    return cAlgGOST::Create(key, keyLength);
}
