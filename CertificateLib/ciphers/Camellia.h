// Camellia (RFC 3713): numbers 11, 12 and 13. The key length given at
// creation (16, 24 or 32 bytes) alone decides the variant.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/ciphers/SymAlg.h"

struct CamelliaKey;
// A block routine over one subkey table: (table, out, in).
typedef void (*CamelliaRoutine)(const uint64_t* table, uint8_t* out, const uint8_t* in);

// Slots of a subkey table: 0..3 kw1..kw4, 4..27 k1..k24, 28..33 ke1..ke6.
struct CamelliaKey {
    CamelliaRoutine routine;  // 18 rounds for 128-bit keys, else 24
    uint64_t kl[2], kr[2], ka[2], kb[2];  // [0] the left (high) half
    uint64_t enc[34];
    uint64_t dec[34];
};

// 0 ok; 1 length not 128, 192 or 256 bits; 2 no address; 3 no memory.
int camellia_setKey(CamelliaKey** record, const uint8_t* key, int bits);
// 0; 2 no address. The record is zeroed, freed and the pointer cleared.
int camellia_freeKey(CamelliaKey** record);
int camellia_encrypt(const CamelliaKey* record, uint8_t* out, const uint8_t* in);
int camellia_decrypt(const CamelliaKey* record, uint8_t* out, const uint8_t* in);

class cAlgCamellia : public cSymAlg {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);
    // The object, or null (object destroyed) when the key set-up fails.
    static cAlgCamellia* SetKey(cAlgCamellia* alg, const uint8_t* key, size_t keyLength);

    ~cAlgCamellia() override;
    int GetSizes(int* blockSize, int* keySize) const override;
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;

protected:
    cAlgCamellia() = default;

private:
    CamelliaKey* key_ = nullptr;
    int32_t keyLength_ = 0;
};

class cAlgCamellia128 : public cAlgCamellia {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);

private:
    cAlgCamellia128() = default;
};

class cAlgCamellia192 : public cAlgCamellia {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);

private:
    cAlgCamellia192() = default;
};
