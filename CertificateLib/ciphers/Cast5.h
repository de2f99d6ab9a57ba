// CAST5 (CAST-128): the cipher class of number 3 and its core. The cipher
// follows RFC 2144 except that every 32-bit word the key schedule forms from
// key bytes, and both block halves, are taken least significant byte first;
// its output is therefore its own and not that of RFC 2144's vectors.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/ciphers/SymAlg.h"

struct Cast5Schedule {
    uint32_t km[16];   // masking subkeys
    uint32_t kr[16];   // rotation subkeys, 0 to 31
    uint32_t rounds16; // 1 for 16 rounds, 0 for 12
};

enum Cast5Direction { CAST5_DECRYPT = 0, CAST5_ENCRYPT = 1 };

// Key set-up from keyLength bytes (at most 16 are read, shorter keys are
// zero-filled); fewer than 11 bytes select 12 rounds.
void cast5_setKey(size_t keyLength, const uint8_t* key, Cast5Schedule* ks);
// One block; in and out may coincide.
void cast5_cryptBlock(const uint8_t* in, uint8_t* out, const Cast5Schedule* ks, int direction);

class cAlgCast : public cSymAlg {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);

    ~cAlgCast() override;
    int GetSizes(int* blockSize, int* keySize) const override;
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;

private:
    cAlgCast() = default;
    Cast5Schedule* ks_ = nullptr;
};
