// The ElGamal objects of the public-key family (cPublicElgamal,
// cPrivateElgamal) and the ElGamal factories of the tables.
#include <new>

#include "CertificateLib/pubkey/Pka.h"
#include "CertificateLib/pubkey/PkaWrap.h"

using namespace pkawrap;

// Releases the record that GetPublicKey or a factory handed to this object; from that handover on,
// nobody else may free it.
cPublicElgamal::~cPublicElgamal()
{
    elg_freeKey(Key());
    keyRecord_ = nullptr;
}

int32_t cPublicElgamal::GetKeySize() { return keySize_; }

// Two failures stay visible because a caller can react to them: a short output buffer and
// CR_POOL_SHORT. The rest are merged into CR_PKA_FAILED.
CryptoResult cPublicElgamal::EncryptMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    CryptoResult rc = elg_encryptMpi(Key(), out, ioLen, data, len);
    return rc == CR_OK || rc == CR_BUFFER_TOO_SMALL || rc == CR_POOL_SHORT ? rc : CR_PKA_FAILED;
}

CryptoResult cPublicElgamal::EncryptDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    CryptoResult rc = elg_encryptDer(Key(), out, ioLen, data, len);
    return rc == CR_OK || rc == CR_BUFFER_TOO_SMALL ? rc : CR_PKA_FAILED;
}

// A failed check and an operation that could not run both end as CR_VERIFY_FAILED. Only
// CR_BUFFER_TOO_SMALL is kept apart, so callers must treat every non-zero result as "not
// verified". VerifyDer maps its codes in the same way.
CryptoResult cPublicElgamal::VerifyMpi(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen)
{
    CryptoResult rc = elg_verifyMpi(Key(), sig, sigLen, digest, digestLen);
    return rc == CR_OK || rc == CR_BUFFER_TOO_SMALL ? rc : CR_VERIFY_FAILED;
}

CryptoResult cPublicElgamal::VerifyDer(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen)
{
    CryptoResult rc = elg_verifyDer(Key(), sig, sigLen, digest, digestLen);
    return rc == CR_OK || rc == CR_BUFFER_TOO_SMALL ? rc : CR_VERIFY_FAILED;
}

CryptoResult cPublicElgamal::ExportDer(uint8_t* out, int32_t* ioLen) { return elg_writeSpki(Key(), out, ioLen); }

cPrivateElgamal::~cPrivateElgamal()
{
    elg_freeKey(Key());
    keyRecord_ = nullptr;
}

int32_t cPrivateElgamal::GetKeySize() { return keySize_; }

// Success and a short buffer are reported as they are; every other cause is reduced to the single
// code CR_PKA_FAILED, which tells the caller nothing about why decryption failed.
CryptoResult cPrivateElgamal::DecryptMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    CryptoResult rc = elg_decryptMpi(Key(), out, ioLen, data, len);
    return rc == CR_OK || rc == CR_BUFFER_TOO_SMALL ? rc : CR_PKA_FAILED;
}

CryptoResult cPrivateElgamal::SignMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    CryptoResult rc = elg_signMpi(Key(), out, ioLen, data, len);
    return rc == CR_OK || rc == CR_BUFFER_TOO_SMALL ? rc : CR_PKA_FAILED;
}

CryptoResult cPrivateElgamal::ExportDer(uint8_t* out, int32_t* ioLen) { return elg_writePkcs8(Key(), out, ioLen); }

// On success the caller gets a new object that holds its own record and must delete it. *out is
// cleared before anything can fail, so after a later error it is null and not stale.
CryptoResult cPrivateElgamal::GetPublicKey(cPKA** out)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    cPublicElgamal* obj = new (std::nothrow) cPublicElgamal;
    if (!obj)
        return CR_NO_MEMORY_OBJECT;
    // The derived record comes back as the return value, with null as the only sign of failure, so
    // there is no code to pass on and CR_NO_MEMORY_OBJECT stands for all causes.
    ElgamalKey* rec = elg_derivePublic(Key());
    if (!rec) {
        delete obj;
        return CR_NO_MEMORY_OBJECT;
    }
    obj->keyRecord_ = rec;
    // The size is read from the derived record and rounded up to bytes, so 2048 bits give 256.
    obj->keySize_ = bitsToBytes(elg_getKeyBits(rec));
    *out = obj;
    return CR_OK;
}

// ---- factories ----

cPKA* pka_newPublicElgamalFromMpis(const uint8_t* pub, int32_t pubLen)
{
    // The lambda delays reading the MPIs until wrapMade has an object to hold the record; a null
    // from either step gives a null result.
    return wrapMade<cPublicElgamal>([&] { return elg_newPublicFromMpis(pub, pubLen); }, PKA_ELGAMAL);
}

cPKA* pka_newPrivateElgamalFromMpis(const uint8_t* pub, int32_t pubLen, const uint8_t* sec, int32_t secLen)
{
    return wrapMade<cPrivateElgamal>([&] { return elg_newPrivateFromMpis(pub, pubLen, sec, secLen); },
                                     PKA_ELGAMAL);
}

CryptoResult pka_newPublicElgamalFromSpki(cPKA** out, const PkaKeyInfoView& info)
{
    // With CR_OK as the replacement code, a failure of the key reader reaches the caller
    // unchanged, while a failed object allocation gives CR_NO_MEMORY_OBJECT.
    return wrapRead<cPublicElgamal, ElgamalKey>(
        out, [&](ElgamalKey** rec) { return elg_publicFromKeyInfo(rec, info); }, PKA_ELGAMAL, CR_OK);
}

CryptoResult pka_newPrivateElgamalFromPkcs8(cPKA** out, const PkaKeyInfoView& info)
{
    return wrapRead<cPrivateElgamal, ElgamalKey>(
        out, [&](ElgamalKey** rec) { return elg_privateFromKeyInfo(rec, info); }, PKA_ELGAMAL, CR_OK);
}
