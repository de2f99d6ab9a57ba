// RC2 (RFC 2268): the cipher classes of numbers 100 (40-bit) and 101
// (128-bit) and the core.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/ciphers/SymAlg.h"

// Key expansion into 64 words (128 bytes) with effective key bits
// effectiveBits (1 to 1024) from keyLength key bytes (1 to 128).
// Non-zero on success; 0 for a missing argument or a length out of range.
int rc2_expandKey(uint16_t* expanded, const uint8_t* key, size_t keyLength, int effectiveBits);
// Note the argument orders: encryption takes (in, out), decryption (out, in).
void rc2_encryptBlock(const uint16_t* expanded, const uint8_t* in, uint8_t* out);
void rc2_decryptBlock(const uint16_t* expanded, uint8_t* out, const uint8_t* in);

class cAlgRC2 : public cSymAlg {
public:
    ~cAlgRC2() override;
    // Block size 8 and the required key length.
    int GetSizes(int* blockSize, int* keySize) const override;
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;

    // False when keyLength differs from the required key length or memory
    // is short.
    bool SetKey(const uint8_t* key, size_t keyLength, int effectiveBits);

protected:
    explicit cAlgRC2(int effectiveBits) : requiredKeyLength_(effectiveBits / 8) {}

private:
    uint16_t* key_ = nullptr;  // 64 expanded key words
    int32_t requiredKeyLength_;
};

class cAlgRC2_40 : public cAlgRC2 {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);

private:
    cAlgRC2_40() : cAlgRC2(40) {}
};

class cAlgRC2_128 : public cAlgRC2 {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);

private:
    cAlgRC2_128() : cAlgRC2(128) {}
};
