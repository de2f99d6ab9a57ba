// RC6 (32-bit words, 20 rounds), always keyed with 256 bits: the key
// schedule reads exactly 32 bytes; shorter keys are zero-padded to 32.
// Number 0x87.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/ciphers/SymAlg.h"

struct Rc6Key {
    uint32_t s[44];  // S[0]..S[43]
};

int rc6_setKey(const uint8_t key[32], Rc6Key* record);  // always 1
// direction 1 encrypts, any other value decrypts.
void rc6_cryptBlock(const Rc6Key* record, const uint8_t* in, uint8_t* out, int direction);

class cAlgRC6 : public cSymAlg {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);
    // The class's own name, also the cipher registry's name of its row.
    static constexpr const char* kName = "RC6";
    static const char* GetName() { return kName; }

    ~cAlgRC6() override;
    // True when the key record was made.
    bool SetKey(const uint8_t* key, size_t keyLength);
    int GetSizes(int* blockSize, int* keySize) const override;
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;

private:
    explicit cAlgRC6(size_t keyBits);
    Rc6Key* key_ = nullptr;
    int32_t keyLength_ = 0;  // bytes
};
