// Block-cipher object, its modes (OpenPGP CFB with resynchronisation, CBC)
// and the flat sym_* interface keyed by algorithm number.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/ObjectHandle.h"

// One-byte symmetric algorithm number, passed and compared as 32 bits.
typedef uint32_t SymAlgId;

enum : uint32_t {
    SYM_PLAINTEXT = 0,
    SYM_IDEA = 1,
    SYM_3DES = 2,
    SYM_CAST5 = 3,
    SYM_BLOWFISH = 4,
    SYM_SAFER_SK128 = 5,  // named only, no cipher
    SYM_3DES_2KEY = 6,    // named only, no cipher; also single DES in identifier rows
    SYM_AES128 = 7,
    SYM_AES192 = 8,
    SYM_AES256 = 9,
    SYM_TWOFISH = 10,
    SYM_CAMELLIA128 = 11,
    SYM_CAMELLIA192 = 12,
    SYM_CAMELLIA256 = 13,
    SYM_ARIA128 = 26,
    SYM_ARIA192 = 27,
    SYM_ARIA256 = 28,
    SYM_RC2_40 = 100,
    SYM_RC2_128 = 101,
    SYM_BLOWFISH256 = 0x80,
    SYM_BLOWFISH448 = 0x81,
    SYM_DES = 0x83,
    SYM_GOST = 0x85,
    SYM_RC6 = 0x87,
    SYM_AES = 0x88,
    SYM_SERPENT = 0x89,
    SYM_TWOFISH_OWN = 0x8a,
    SYM_RC4_128 = 0xFD,   // in identifier rows only, no cipher
    SYM_RC4_40 = 0xFE,    // in identifier rows only, no cipher
};

class cSymAlg;

// A block-mode routine: (object, iv, in, out, length) -> result.
typedef CryptoResult (*SymBlockModeRoutine)(cSymAlg* alg, const uint8_t* iv, const uint8_t* in,
                                            uint8_t* out, size_t length);

class cSymAlg {
public:
    cSymAlg();
    virtual ~cSymAlg();
    cSymAlg(const cSymAlg&) = delete;
    cSymAlg& operator=(const cSymAlg&) = delete;

    // Non-zero on success; either pointer may be null.
    virtual int GetSizes(int* blockSize, int* keySize) const = 0;
    // Electronic codebook over whole blocks; CR_NOT_BLOCK_MULTIPLE when length
    // is not a block multiple. in and out may be the same buffer.
    virtual CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) = 0;
    virtual CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) = 0;

    // OpenPGP CFB (full-block feedback, any piece size).
    CryptoResult CfbInit(const uint8_t* iv);
    CryptoResult CfbResync();
    CryptoResult CfbEncrypt(const uint8_t* in, uint8_t* out, size_t length);
    CryptoResult CfbDecrypt(const uint8_t* in, uint8_t* out, size_t length);

    // CBC.
    CryptoResult CbcEncrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length);
    CryptoResult CbcDecrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length);
    // CBC with every 32-bit word byte-reversed around the block cipher.
    CryptoResult CbcEncryptReversed(const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length);
    CryptoResult CbcDecryptReversed(const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length);
    // CfbInit(iv) followed by one CFB call.
    CryptoResult CfbInitEncrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length);
    CryptoResult CfbInitDecrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length);

    int BlockSize() const;

    // CFB state.
    uint8_t* feedback_ = nullptr;  // block-size bytes, null until CFB starts
    uint8_t* saved_ = nullptr;     // the register before its last encryption
    int32_t position_ = 0;         // bytes of the current keystream block used
    // Block-mode routines, CBC unless changed.
    SymBlockModeRoutine blockEncrypt_;
    SymBlockModeRoutine blockDecrypt_;
    uint8_t wordOrder_ = 0;        // read by the Blowfish class only

protected:
    // Whole-block CFB run: called with position 0 or block size and a
    // non-zero count of whole blocks; it must leave feedback, saved
    // register and position (block size) exactly as the byte-wise loop
    // would. The default keeps several blocks in flight for decryption
    // through EncryptBlocks; ciphers with a faster chained form override it.
    virtual CryptoResult CfbBlocks(bool decrypt, const uint8_t* in, uint8_t* out, size_t blocks,
                                   int blockSize);

    // The byte-wise loop, also the exact fallback of CfbBlocks.
    CryptoResult CfbBytes(bool decrypt, const uint8_t* in, uint8_t* out, size_t length, int blockSize);

private:
    // CfbEncrypt and CfbDecrypt: the one CFB routine of both directions.
    CryptoResult Cfb(bool decrypt, const uint8_t* in, uint8_t* out, size_t length);
    void ReleaseRegisters();
};

// The block-mode routine pairs as plain functions taking the object first.
CryptoResult symmode_cbcEncrypt(cSymAlg* alg, const uint8_t* iv, const uint8_t* in, uint8_t* out,
                                size_t length);
CryptoResult symmode_cbcDecrypt(cSymAlg* alg, const uint8_t* iv, const uint8_t* in, uint8_t* out,
                                size_t length);
CryptoResult symmode_cbcReversedEncrypt(cSymAlg* alg, const uint8_t* iv, const uint8_t* in,
                                        uint8_t* out, size_t length);
CryptoResult symmode_cbcReversedDecrypt(cSymAlg* alg, const uint8_t* iv, const uint8_t* in,
                                        uint8_t* out, size_t length);
CryptoResult symmode_cfbInitEncrypt(cSymAlg* alg, const uint8_t* iv, const uint8_t* in,
                                    uint8_t* out, size_t length);
CryptoResult symmode_cfbInitDecrypt(cSymAlg* alg, const uint8_t* iv, const uint8_t* in,
                                    uint8_t* out, size_t length);

// The cipher of number 0: copies.
class cAlgDummy : public cSymAlg {
public:
    static cSymAlg* Create(const uint8_t* key, size_t keyLength);
    int GetSizes(int* blockSize, int* keySize) const override;
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override;
};

// One row of the cipher registry.
struct SymAlgEntry {
    uint32_t id;
    cSymAlg* (*create)(const uint8_t* key, size_t keyLength);
    int (*keySize)(int* maximum);  // default key bytes; maximum written when not null
    int (*blockSize)();
    const char* name;              // display name (sym_getName)
};

// The registry table and its row count.
const SymAlgEntry* sym_registry(size_t* count);

// Flat interface (out before in).
CryptoResult sym_create(cSymAlg** out, SymAlgId id, const uint8_t* key, size_t keyLength);
int sym_getKeySizeById(SymAlgId id, int* maximum);
int sym_getBlockSizeById(SymAlgId id);
bool sym_isSupported(SymAlgId id);
CryptoResult sym_encryptBlocks(cSymAlg* alg, uint8_t* out, const uint8_t* in, size_t length);
CryptoResult sym_decryptBlocks(cSymAlg* alg, uint8_t* out, const uint8_t* in, size_t length);
CryptoResult sym_cbcDecrypt(cSymAlg* alg, const uint8_t* iv, uint8_t* out, const uint8_t* in,
                            size_t length);
CryptoResult sym_cfbInit(cSymAlg* alg, const uint8_t* iv);
CryptoResult sym_cfbResync(cSymAlg* alg);
CryptoResult sym_cfbEncrypt(cSymAlg* alg, uint8_t* out, const uint8_t* in, size_t length);
CryptoResult sym_cfbDecrypt(cSymAlg* alg, uint8_t* out, const uint8_t* in, size_t length);
void sym_destroy(cSymAlg* alg);
int sym_getBlockSize(const cSymAlg* alg);
// The name of the row whose number is the low byte of id (or of the numbers
// named without a cipher, 5 and 6); null for any other.
const char* sym_getName(SymAlgId id);
// The same for low bytes below 0x80; null for the others.
const char* sym_getOpenPgpName(SymAlgId id);

// Owns a cipher object: sym_create(cipher.out(), id, key, length); released by sym_destroy.
typedef cObjectHandle<cSymAlg, sym_destroy> cSymAlgHandle;

// Helper for the cipher classes' create functions: when keyLength is below
// fullLength, returns a zero-padded copy from the wiping allocator in *padded
// (release with mem_secureFree) and points *use at it; else *use = key.
// False when the copy cannot be allocated.
bool sym_padKey(const uint8_t* key, size_t keyLength, size_t fullLength, const uint8_t** use,
                uint8_t** padded);
