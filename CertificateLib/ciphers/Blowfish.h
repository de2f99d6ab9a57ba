// Blowfish: the cipher class of numbers 4, 0x80 and 0x81 and its core.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/ciphers/SymAlg.h"

// The 18 P-array words, then the four S-boxes.
struct BlowfishSchedule {
    uint32_t p[18];
    uint32_t s[4][256];
};

// Key set-up from keyBits / 8 key bytes (1 to 56 bytes, taken cyclically).
// Non-zero on success; 0 for a missing key or schedule or a length outside
// that range.
int blowfish_setKey(int keyBits, const uint8_t* key, BlowfishSchedule* ks);
// The two 32-bit halves, transformed in place.
void blowfish_encryptBlock(uint32_t* left, uint32_t* right, const BlowfishSchedule* ks);
void blowfish_decryptBlock(uint32_t* left, uint32_t* right, const BlowfishSchedule* ks);

class cAlgBfish : public cSymAlg {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);

    ~cAlgBfish() override;
    // Block size 8 and the object's key length.
    int GetSizes(int* blockSize, int* keySize) const override;
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;

private:
    cAlgBfish() = default;
    BlowfishSchedule* ks_ = nullptr;
    int32_t keyLength_ = 0;  // 5 to 56
};
