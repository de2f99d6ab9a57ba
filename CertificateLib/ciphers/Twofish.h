// Twofish (its designers' cipher, 128-bit block), always keyed with 256 bits:
// shorter keys are zero-padded to 32 bytes. Numbers 10 and 0x8a.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/ciphers/SymAlg.h"

// The key record: S-box key words (the Reed-Solomon result of key words 6
// and 7 first), the 40 subkeys, then the four key-dependent tables with the
// MDS matrix folded in, stored as pairs (table 0, table 1) for x = 0..255
// followed by pairs (table 2, table 3).
struct TwofishKey {
    uint32_t s[4];
    uint32_t k[40];
    uint32_t t01[256][2];
    uint32_t t23[256][2];
};

// Always 1. Builds the process-wide MDS tables on first use (once, safely
// from several threads).
int twofish_setKey(const uint8_t key[32], TwofishKey* record);
// The 16-byte block is transformed in place.
void twofish_encryptBlock(uint8_t block[16], const TwofishKey* record);
void twofish_decryptBlock(uint8_t block[16], const TwofishKey* record);

class cAlgTFish : public cSymAlg {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);
    // The class's own name, also the cipher registry's name of its row.
    static constexpr const char* kName = "TWOFISH";
    static const char* GetName() { return kName; }

    ~cAlgTFish() override;
    int GetSizes(int* blockSize, int* keySize) const override;
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;

private:
    cAlgTFish() = default;
    TwofishKey* key_ = nullptr;
    int32_t keyLength_ = 0;  // never set: the key size reported is 0
};
