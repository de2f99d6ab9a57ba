// DES (FIPS 46-3) and Triple-DES in the encrypt-decrypt-encrypt form: the
// cipher classes of numbers 0x83 and 2 and the shared DES core.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/ciphers/SymAlg.h"

// One DES key schedule: per round, the 48 subkey bits in two words, six
// bits in the low end of each byte: word 0 feeds S-boxes 1, 3, 5, 7 and
// word 1 S-boxes 2, 4, 6, 8, the layout the combined tables expect.
struct DesSchedule {
    uint32_t round[16][2];
};

enum DesDirection { DES_DECRYPT = 0, DES_ENCRYPT = 1 };

// Key set-up from 8 key bytes (parity bits ignored). Returns 1.
int des_setKey(const uint8_t* key, DesSchedule* ks);
// Three schedules K1, K2, K3 from 24 key bytes. Returns 1.
int tdes_setKey(const uint8_t* key, DesSchedule* ks3);
// One 8-byte block; in and out may coincide.
void des_cryptBlock(const uint8_t* in, uint8_t* out, const DesSchedule* ks, int direction);
void tdes_cryptBlock(const uint8_t* in, uint8_t* out, const DesSchedule* ks3, int direction);

class cAlgDes : public cSymAlg {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);
    // The class's own name, also the cipher registry's name of its row.
    static constexpr const char* kName = "DES";
    static const char* GetName() { return kName; }

    ~cAlgDes() override;
    int GetSizes(int* blockSize, int* keySize) const override;
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;

private:
    cAlgDes() = default;
    DesSchedule* ks_ = nullptr;
};

class cAlg3des : public cSymAlg {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);

    ~cAlg3des() override;
    int GetSizes(int* blockSize, int* keySize) const override;
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;

private:
    cAlg3des() = default;
    DesSchedule* ks_ = nullptr;  // K1, K2, K3
};
