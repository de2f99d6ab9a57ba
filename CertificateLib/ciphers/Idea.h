// IDEA: the cipher class of number 1 and its core.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/ciphers/SymAlg.h"

// 52 encryption subkeys, then the 52 decryption subkeys.
struct IdeaSchedule {
    uint16_t enc[52];
    uint16_t dec[52];
};

enum IdeaDirection { IDEA_DECRYPT = 0, IDEA_ENCRYPT = 1 };

// Key set-up from 16 key bytes. Non-zero on success; 0 for a missing key or
// schedule.
int idea_setKey(const uint8_t* key, IdeaSchedule* ks);
// Multiplicative inverse modulo 65537 (0 stands for 65536; 0 and 1 are their
// own inverses).
uint16_t idea_mulInverse(uint16_t x);
// One block; in and out may coincide.
void idea_cryptBlock(const uint8_t* in, uint8_t* out, const IdeaSchedule* ks, int direction);

class cAlgIdea : public cSymAlg {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);

    ~cAlgIdea() override;
    int GetSizes(int* blockSize, int* keySize) const override;
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;

private:
    cAlgIdea() = default;
    IdeaSchedule* ks_ = nullptr;
};
