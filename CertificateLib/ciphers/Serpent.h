// Serpent (as submitted to the AES process, bitslice description), always
// keyed with 256 bits: shorter keys are zero-padded to 32 bytes (not the
// standard's one-bit padding). Keys and blocks are little-endian words.
// Number 0x89.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/ciphers/SymAlg.h"

// The eight key words, then the 33 round subkeys of four words each.
struct SerpentKey {
    uint32_t key[8];
    uint32_t sub[33][4];
};

int serpent_setKey(const uint8_t key[32], SerpentKey* record);  // always 1
void serpent_encryptBlock(const uint8_t in[16], uint8_t out[16], const SerpentKey* record);
void serpent_decryptBlock(const uint8_t in[16], uint8_t out[16], const SerpentKey* record);

class cAlgSerpent : public cSymAlg {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);
    // The class's own name, also the cipher registry's name of its row.
    static constexpr const char* kName = "SERPENT";
    static const char* GetName() { return kName; }

    ~cAlgSerpent() override;
    int GetSizes(int* blockSize, int* keySize) const override;
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;

private:
    cAlgSerpent() = default;
    SerpentKey* key_ = nullptr;
    int32_t keyLength_ = 0;  // never set: the key size reported is 0
};
