// Internal pieces of the public-key object rooms (Pka*.cpp): the size
// protocol check and the wrappers that put a key record into a new object of
// its class.
#pragma once
#include <cstdint>
#include <new>

#include "CertificateLib/pubkey/Pka.h"

namespace pkawrap {

// Size protocol: true (the caller answers CR_BUFFER_TOO_SMALL) with the needed
// size written back when the buffer is absent or short.
inline bool tooSmall(uint8_t* out, int32_t* ioLen, int32_t need)
{
    if (!out || *ioLen < need) {
        *ioLen = need;
        return true;
    }
    return false;
}

inline int32_t bitsToBytes(uint32_t bits) { return static_cast<int32_t>((bits + 7) / 8); }

template <class Obj, class Rec>
cPKA* adopt(Obj* obj, Rec* rec, int32_t keySize, int32_t algorithm)
{
    obj->keyRecord_ = rec;
    obj->keySize_ = keySize;
    obj->algorithm_ = algorithm;
    return obj;
}

inline int32_t keyBytes(const RsaPublicKey* r) { return rsa_modulusBytes(r->bits); }
inline int32_t keyBytes(const RsaPrivateKey* r) { return rsa_modulusBytes(r->bits); }
inline int32_t keyBytes(const DsaKey* r) { return bitsToBytes(dsa_getKeyBits(r)); }
inline int32_t keyBytes(const ElgamalKey* r) { return bitsToBytes(elg_getKeyBits(r)); }

// A new object of class Obj around the record that make() returns, or null
// when either cannot be had.
template <class Obj, class Make>
cPKA* wrapMade(Make make, int32_t algorithm)
{
    Obj* obj = new (std::nothrow) Obj;
    if (!obj)
        return nullptr;
    auto* rec = make();
    if (!rec) {
        delete obj;
        return nullptr;
    }
    return adopt(obj, rec, keyBytes(rec), algorithm);
}

// A new object of class Obj around the record that read(&rec) fills: CR_OK,
// CR_NO_MEMORY_OBJECT, or the reader's failure (as failCode when that is not
// CR_OK).
template <class Obj, class Rec, class Read>
CryptoResult wrapRead(cPKA** out, Read read, int32_t algorithm, CryptoResult failCode)
{
    *out = nullptr;
    Obj* obj = new (std::nothrow) Obj;
    if (!obj)
        return CR_NO_MEMORY_OBJECT;
    Rec* rec = nullptr;
    const CryptoResult rc = read(&rec);
    if (rc) {
        delete obj;
        return failCode ? failCode : rc;
    }
    *out = adopt(obj, rec, keyBytes(rec), algorithm);
    return CR_OK;
}

} // namespace pkawrap
