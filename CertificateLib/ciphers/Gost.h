// GOST 28147-89: the cipher class of number 0x85 and its core.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/ciphers/SymAlg.h"

// 32 round keys in round order.
struct GostSchedule {
    uint32_t k[32];
};

// Key set-up from 32 key bytes through the fixed key. Non-zero on success; 0
// for a missing key or schedule.
int gost_setKey(const uint8_t* key, GostSchedule* ks);
// N1 (block bytes 0-3) and N2 (bytes 4-7), each least significant byte
// first, transformed in place.
void gost_encryptBlock(uint32_t* n1, uint32_t* n2, const GostSchedule* ks);
void gost_decryptBlock(uint32_t* n1, uint32_t* n2, const GostSchedule* ks);

class cAlgGOST : public cSymAlg {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);
    // The class's own name, also the cipher registry's name of its row.
    static constexpr const char* kName = "GOST";
    static const char* GetName() { return kName; }

    ~cAlgGOST() override;
    int GetSizes(int* blockSize, int* keySize) const override;
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;

private:
    cAlgGOST() = default;
    GostSchedule* ks_ = nullptr;
};
