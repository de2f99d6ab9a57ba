// AES (FIPS 197): the cipher class of numbers 7, 8, 9 and 0x88, its context
// and the two block paths (tables, or the processor's AES instructions).
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/ciphers/SymAlg.h"

// One key schedule: round keys 0..Nr as the bytes of the expanded key, in
// order, and 16 * Nr.
struct AesSchedule {
    uint8_t roundKeys[240];
    uint32_t rounds;
};

// Encryption schedule, then the equivalent-inverse-cipher schedule (entries
// 1..Nr-1 through InvMixColumns, walked from Nr down to 0).
struct AesContext {
    AesSchedule enc;
    AesSchedule dec;
};

// Key length 16/128, 24/192 or 32/256 (bytes, or bits read as 16, 24 or 32
// bytes). Non-zero on success.
int aes_setKey(const uint8_t* key, size_t keyLength, AesContext* ctx);
void aes_encryptBlock(const uint8_t* in, uint8_t* out, const AesContext* ctx);
void aes_decryptBlock(const uint8_t* in, uint8_t* out, const AesContext* ctx);
// Non-zero when the processor reports the AES instructions (CPUID leaf 1,
// ECX bit 25). The test runs once per process.
int aes_hasAesInstructions();

enum AesPath { AES_PATH_TABLE = 0, AES_PATH_INSTRUCTIONS = 1 };
// The path every block takes now.
AesPath aes_activePath();

// The table path alone, for any processor.
void aes_tableEncryptBlock(const uint8_t* in, uint8_t* out, const AesSchedule* ks);
void aes_tableDecryptBlock(const uint8_t* in, uint8_t* out, const AesSchedule* ks);

class cAlgRIJN : public cSymAlg {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);
    // The class's own name, also the cipher registry's name of its row.
    static constexpr const char* kName = "AES (Rijndael)";
    static const char* GetName() { return kName; }

    ~cAlgRIJN() override;
    int GetSizes(int* blockSize, int* keySize) const override;
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;

protected:
    CryptoResult CfbBlocks(bool decrypt, const uint8_t* in, uint8_t* out, size_t blocks,
                           int blockSize) override;

private:
    cAlgRIJN() = default;
    AesContext* ctx_ = nullptr;
};
