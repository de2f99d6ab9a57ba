// Bodies of the packets that carry a message (RFC 4880 section 5):
// string-to-key, symmetric-key and public-key session packets and the
// session-key block, the integrity-protected plaintext with its
// modification-detection code, literal and compressed data, MPI runs.
// Writers follow the size protocol: an in/out length below the exact size
// gets the size back with CR_BUFFER_TOO_SMALL.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/SecureMem.h"

class cSymAlg;

// String-to-key specifier.
struct PgpS2k {
    uint8_t type;       // 0 simple, 1 salted, 3 iterated and salted
    uint8_t hash;       // HashAlgId
    uint8_t cipher;     // SymAlgId whose key size sets the key length; 0 = caller's length
    uint8_t salt[8];
    uint8_t codedCount; // type 3

    bool Salted() const { return (type & 1) != 0; }
    bool Iterated() const { return (type & 2) != 0; }
    uint32_t OctetCount() const;
    // Bytes the stored form of a specifier of this type takes (2, 10 or
    // 11), 0 for an unknown type.
    static uint32_t SizeOfType(uint8_t type);
    // Reads a stored specifier of at most avail bytes: bytes consumed, or 0
    // for an unknown type or a specifier cut short.
    uint32_t Read(const uint8_t* p, uint32_t avail);
    CryptoResult Write(uint8_t* out, int32_t* ioLen) const;
};

CryptoResult pgp_s2kDeriveKey(uint8_t* key, int32_t* ioKeyLen, const uint8_t* passphrase, uint32_t passLen,
                              const PgpS2k* s2k);
uint8_t pgp_encodeS2kCount(int32_t octets);

CryptoResult pgp_writeSkesk(uint8_t* out, int32_t* ioLen, uint32_t sessionAlg, const uint8_t* sessionKey,
                            int32_t keyLen, uint32_t skeskCipher, const char* passphrase, uint32_t hashId,
                            const uint8_t* salt, int32_t octetCount);
// A version 4 body only: CR_BAD_PACKET_VERSION for another version, which
// the caller may pass over like a packet it does not read.
CryptoResult pgp_readSkesk(uint8_t* sessionAlg, uint8_t* key, int32_t* ioKeyLen, const uint8_t* body,
                           int32_t bodyLen, const char* passphrase);

CryptoResult pgp_writePkeskHeader(uint8_t* out, int32_t* ioLen, const uint8_t keyId[8], uint8_t algorithm,
                                  const uint8_t* mpis, int32_t mpiLen);
CryptoResult pgp_readPkesk(const uint8_t* body, int32_t bodyLen, int32_t* mpiRunSize);
CryptoResult pgp_encodeSessionKey(uint8_t* block, int32_t k, uint8_t sessionAlg, const uint8_t* key, int32_t n);
// A decrypted session-key block of k bytes: PKCS #1 type 2 (pkcs1_decodeType2),
// then the algorithm, the key and its byte sum, or the algorithm, the key's
// sum of 16-bit words and the key. CR_OK with the key (pointing into block),
// its length and the algorithm; CR_BAD_CHECK for every malformed block,
// after the same steps whichever check failed.
CryptoResult pgp_decodeSessionKey(const uint8_t** key, int32_t* keyLen, uint8_t* sessionAlg, const uint8_t* block,
                                  int32_t k);

CryptoResult pgp_buildSeipdPlaintext(uint8_t* out, int32_t* ioLen, int32_t prefixLen, const uint8_t* data,
                                     int32_t dataLen);
CryptoResult pgp_checkSeipdPlaintext(const uint8_t** data, int32_t* dataLen, int32_t prefixLen,
                                     const uint8_t* plaintext, int32_t len);
// Decrypts the body of an integrity-protected data packet (tag 18) with the
// session cipher in OpenPGP CFB from a zero vector: the version byte 1, the
// prefix and its quick check (so that a wrong key costs one block), the rest,
// then the modification-detection code. On 0 plain holds the whole
// plaintext (prefix, check, data, code) and *data / *dataLen the packets
// inside it. CR_BAD_CHECK for a cipher without a usable block, a version
// other than 1, a body shorter than a block and the check, or a failed code;
// CR_PACKET_TOO_SHORT without a body; CR_QUICK_CHECK_FAILED when the quick
// check fails (a wrong session key); CR_NO_MEMORY when plain cannot be had;
// the cipher's and pgp_checkSeipdPlaintext's codes. plain is empty after any
// failure.
CryptoResult pgp_decryptSeipd(cSymAlg* cipher, const uint8_t* body, int32_t bodyLen, cSecureBuffer& plain,
                              const uint8_t** data, int32_t* dataLen);

CryptoResult pgp_writeLiteral(uint8_t* out, int32_t* ioLen, uint32_t codePage, const char* name, uint32_t date,
                              const uint8_t* data, int32_t dataLen);
CryptoResult pgp_readLiteral(const uint8_t** data, int32_t* dataLen, uint32_t* ioCodePage, const char** name,
                             int32_t* nameLen, uint32_t* date, const uint8_t* body, int32_t bodyLen);
CryptoResult pgp_readCompressedHeader(uint8_t* algorithm, const uint8_t** data, int32_t* dataLen,
                                      const uint8_t* body, int32_t bodyLen);

int pgp_pkeskMpiCount(uint32_t algorithm);
uint32_t pgp_mpiRunLength(const uint8_t* bytes, uint32_t count, uint32_t avail);
