// The hash object model: cHashAlg (one subclass per algorithm), the hash
// registry that maps a HashAlgId to a factory and a digest size, the flat
// hash_* functions that callers use, and HMAC-SHA1.
//
// Callers never name a class: hash_create makes an object by number (check
// the object: it is null when memory ran out), then any number of
// hash_reset / hash_update / hash_final rounds, then hash_destroy.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/ObjectHandle.h"

typedef uint32_t HashAlgId;

enum : HashAlgId {
    HASH_MD5 = 1,
    HASH_SHA1 = 2,
    HASH_RIPEMD160 = 3,
    HASH_SHA256 = 8,
    HASH_SHA512 = 10,
    HASH_SHA256_OWN = 0x80, // the system's own number for SHA-256
    HASH_WHIRLPOOL = 0x81,
    HASH_KECCAK512 = 0x82,
    HASH_SKEIN512 = 0x83,
    // In identifier rows only: no hash object has these numbers.
    HASH_MD2 = 5,
    HASH_MD4 = 7,
    HASH_SHA384 = 9,
    HASH_SHA224 = 11,
};

// Abstract hash object. The base class implements nothing: each operation
// answers CR_HASH_NOT_IMPLEMENTED, the size query too. Every registered
// class overrides all of them. Keep the slot order.
class cHashAlg {
public:
    virtual int GetSize();                                  // digest bytes
    virtual int Update(const void* data, uint32_t len);     // data is only read
    virtual int Final(uint8_t* out);                        // GetSize() bytes
    virtual int Reset();                                    // starts a new digest
    virtual ~cHashAlg();
};

// One registry row.
struct HashAlgEntry {
    HashAlgId id;
    cHashAlg* (*factory)(); // a new, initialised object, or null
    uint32_t digestSize;
};

// The registry, in stored order, and its length.
extern const HashAlgEntry kHashRegistry[];
extern const unsigned kHashRegistrySize;
// One number per algorithm: 1, 2, 3, 0x80, 10, 0x81, 0x82, 0x83.
extern const HashAlgId kHashAlgIds[8];

// Finds the row of id and stores a new object in *out: CR_OK (with a null object
// when the factory could not allocate); CR_UNKNOWN_HASH when no row has the
// id (*out untouched).
CryptoResult hash_create(cHashAlg** out, HashAlgId id);
// Writes the row's digest size: CR_OK, or CR_UNKNOWN_HASH (*out untouched).
CryptoResult hash_getSizeById(int* out, HashAlgId id);

// Object operations; obj must be a live object from hash_create.
int hash_getSize(cHashAlg* obj);
CryptoResult hash_reset(cHashAlg* obj);
CryptoResult hash_update(cHashAlg* obj, const void* data, uint32_t len);
CryptoResult hash_final(cHashAlg* obj, uint8_t* out);
// One-shot: Reset, one Update, Final; the first result other than CR_OK, else
// CR_OK.
CryptoResult hash_digest(cHashAlg* obj, uint8_t* out, const void* data, uint32_t len);
// Destroys the object (context wiped and released); null is ignored.
void hash_destroy(cHashAlg* obj);

// Owns a hash object: hash_create(hash.out(), id); released by hash_destroy.
typedef cObjectHandle<cHashAlg, hash_destroy> cHashAlgHandle;

// HMAC-SHA1 (RFC 2104) of data under key, 20 bytes to out. CR_OK, or
// CR_NO_MEMORY when memory ran out (out is then not a MAC).
CryptoResult hash_hmacSha1(const void* data, uint32_t dataLen, const void* key, uint32_t keyLen,
                           uint8_t out[20]);
