// The hash registry, the flat hash functions and HMAC-SHA1.
#include "CertificateLib/hashes/HashAlg.h"

#include <cstring>

#include "CertificateLib/hashes/HashCores.h"
#include "CertificateLib/hashes/HashFactories.h"
#include "CertificateLib/SecureMem.h"

// ------------------------------------------------------------ cHashAlg base

int cHashAlg::GetSize() { return CR_HASH_NOT_IMPLEMENTED; }
int cHashAlg::Update(const void*, uint32_t) { return CR_HASH_NOT_IMPLEMENTED; }
int cHashAlg::Final(uint8_t*) { return CR_HASH_NOT_IMPLEMENTED; }
int cHashAlg::Reset() { return CR_HASH_NOT_IMPLEMENTED; }
cHashAlg::~cHashAlg() = default;

// ---------------------------------------------------------------- registry

const HashAlgEntry kHashRegistry[] = {
    {HASH_MD5, hash_newMd5, 16},
    {HASH_SHA1, hash_newSha1, 20},
    {HASH_RIPEMD160, hash_newRipemd160, 20},
    {HASH_SHA256_OWN, hash_newSha256, 32},
    {HASH_SHA256, hash_newSha256, 32},
    {HASH_SHA512, hash_newSha512, 64},
    {HASH_WHIRLPOOL, hash_newWhirlpool512, 64},
    {HASH_SKEIN512, hash_newSkein512, 64},
    {HASH_KECCAK512, hash_newSha3_512, 64},
};
const unsigned kHashRegistrySize = sizeof kHashRegistry / sizeof kHashRegistry[0];

const HashAlgId kHashAlgIds[8] = {HASH_MD5,        HASH_SHA1,      HASH_RIPEMD160, HASH_SHA256_OWN,
                                  HASH_SHA512,     HASH_WHIRLPOOL, HASH_KECCAK512, HASH_SKEIN512};

namespace {
// Rows are searched from the last to the first; the first match wins.
const HashAlgEntry* findRow(HashAlgId id)
{
    for (unsigned i = kHashRegistrySize; i-- > 0;)
        if (kHashRegistry[i].id == id)
            return &kHashRegistry[i];
    return nullptr;
}
} // namespace

CryptoResult hash_create(cHashAlg** out, HashAlgId id)
{
    const HashAlgEntry* row = findRow(id);
    if (!row)
        return CR_UNKNOWN_HASH;
    *out = row->factory();
    return CR_OK;
}

CryptoResult hash_getSizeById(int* out, HashAlgId id)
{
    const HashAlgEntry* row = findRow(id);
    if (!row)
        return CR_UNKNOWN_HASH;
    *out = static_cast<int>(row->digestSize);
    return CR_OK;
}

// ----------------------------------------------------------- flat functions

int hash_getSize(cHashAlg* obj) { return obj->GetSize(); }
CryptoResult hash_reset(cHashAlg* obj) { return obj->Reset(); }
CryptoResult hash_update(cHashAlg* obj, const void* data, uint32_t len) { return obj->Update(data, len); }
CryptoResult hash_final(cHashAlg* obj, uint8_t* out) { return obj->Final(out); }

CryptoResult hash_digest(cHashAlg* obj, uint8_t* out, const void* data, uint32_t len)
{
    CryptoResult r = obj->Reset();
    if (r == CR_OK)
        r = obj->Update(data, len);
    if (r == CR_OK)
        r = obj->Final(out);
    return r;
}

void hash_destroy(cHashAlg* obj) { delete obj; }

// -------------------------------------------------------------- HMAC-SHA1

CryptoResult hash_hmacSha1(const void* data, uint32_t dataLen, const void* key, uint32_t keyLen,
                           uint8_t out[20])
{
    enum { B = 64, L = 20 };
    uint8_t keyDigest[L];
    const uint8_t* k = static_cast<const uint8_t*>(key);
    if (keyLen > B) {
        if (sha1_digest(key, keyLen, keyDigest) != CR_OK)
            return CR_NO_MEMORY;
        k = keyDigest;
        keyLen = L;
    }
    uint8_t ipad[B] = {0};
    uint8_t opad[B] = {0};
    if (keyLen) {
        std::memcpy(ipad, k, keyLen);
        std::memcpy(opad, k, keyLen);
    }
    for (int i = 0; i < B; ++i) {
        ipad[i] ^= 0x36;
        opad[i] ^= 0x5c;
    }

    CryptoResult r = CR_NO_MEMORY;
    {
        cSecureBuffer buf;
        // Inner digest over the inner pad and the data, then the outer
        // digest over the outer pad and the inner digest.
        if (buf.Put(ipad, B) && (dataLen == 0 || buf.Put(data, dataLen)) &&
            sha1_digest(buf.data, static_cast<uint32_t>(buf.length), out) == CR_OK) {
            buf.Clear();
            if (buf.Put(opad, B) && buf.Put(out, L) &&
                sha1_digest(buf.data, static_cast<uint32_t>(buf.length), out) == CR_OK)
                r = CR_OK;
        }
    } // the buffer is wiped as it is released
    if (r != CR_OK)
        mem_wipe(out, L); // never leave the inner digest behind as if it were a MAC
    mem_wipe(ipad, sizeof ipad);
    mem_wipe(opad, sizeof opad);
    mem_wipe(keyDigest, sizeof keyDigest);
    return r;
}
