// ARIA (RFC 5794): numbers 26, 27 and 28. The key length given at creation
// (16, 24 or 32 bytes) alone decides the variant.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/ciphers/SymAlg.h"

// Round keys as byte strings in the RFC's byte order.
struct AriaKey {
    int32_t rounds;      // 12, 14 or 16
    uint8_t ek[17][16];  // ek1..ek17, all computed
    uint8_t dk[17][16];  // dk1..dk(rounds+1)
};

// 0 ok; -1 length not 16, 24 or 32; -4 no memory; -5 no key.
int aria_setKey(AriaKey** record, const uint8_t* key, size_t keyLength);
// The record is zeroed, freed and the pointer cleared.
void aria_freeKey(AriaKey** record);
void aria_encryptBlock(const AriaKey* record, const uint8_t* in, uint8_t* out);
void aria_decryptBlock(const AriaKey* record, const uint8_t* in, uint8_t* out);

class cAlgARIA : public cSymAlg {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);
    // The object, or null (object destroyed) when the key set-up fails.
    static cAlgARIA* SetKey(cAlgARIA* alg, const uint8_t* key, size_t keyLength);

    ~cAlgARIA() override;
    int GetSizes(int* blockSize, int* keySize) const override;
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;

protected:
    cAlgARIA() = default;

private:
    AriaKey* key_ = nullptr;
    int32_t keyLength_ = 0;
};

class cAlgARIA128 : public cAlgARIA {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);

private:
    cAlgARIA128() = default;
};

class cAlgARIA192 : public cAlgARIA {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);

private:
    cAlgARIA192() = default;
};
