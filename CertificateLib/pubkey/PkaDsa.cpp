// The DSA objects of the public-key family (cPublicDSA, cPrivateDSA) and
// the DSA factories of the tables.
#include <new>

#include "CertificateLib/pubkey/Pka.h"
#include "CertificateLib/pubkey/PkaWrap.h"

using namespace pkawrap;

// The object owns its record: once a record is stored in keyRecord_, it is released here, so the
// code that made it must not free it as well.
cPublicDSA::~cPublicDSA()
{
    dsa_freeKey(Key());
    keyRecord_ = nullptr;
}

int32_t cPublicDSA::GetKeySize() { return keySize_; }
// Fixed at 20 for every key, unlike GetKeySize, which returns the size stored when the record was
// attached.
int32_t cPublicDSA::GetElementSize() { return 20; }

// Folds every non-zero code into CR_VERIFY_FAILED, so a caller cannot tell a malformed signature
// from one that does not match. VerifyDer does the same.
CryptoResult cPublicDSA::VerifyMpi(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen)
{
    return dsa_verifyMpi(Key(), sig, sigLen, digest, digestLen) ? CR_VERIFY_FAILED : CR_OK;
}

CryptoResult cPublicDSA::VerifyDer(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen)
{
    return dsa_verifyDer(Key(), sig, sigLen, digest, digestLen) ? CR_VERIFY_FAILED : CR_OK;
}

CryptoResult cPublicDSA::ExportDer(uint8_t* out, int32_t* ioLen) { return dsa_writeSpki(Key(), out, ioLen); }

cPrivateDSA::~cPrivateDSA()
{
    dsa_freeKey(Key());
    keyRecord_ = nullptr;
}

int32_t cPrivateDSA::GetKeySize() { return keySize_; }
int32_t cPrivateDSA::GetElementSize() { return 20; }

// CR_BUFFER_TOO_SMALL passes through unchanged so that the caller can tell a short buffer from a
// failed signature; other failures become CR_PKA_FAILED. SignDer hands on every code as it comes.
CryptoResult cPrivateDSA::SignMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    CryptoResult rc = dsa_signMpi(Key(), out, ioLen, data, len);
    return rc == CR_OK || rc == CR_BUFFER_TOO_SMALL ? rc : CR_PKA_FAILED;
}

CryptoResult cPrivateDSA::SignDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    return dsa_signDer(Key(), out, ioLen, data, len);
}

CryptoResult cPrivateDSA::ExportDer(uint8_t* out, int32_t* ioLen) { return dsa_writePkcs8(Key(), out, ioLen); }

CryptoResult cPrivateDSA::GetPublicKey(cPKA** out)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    cPublicDSA* obj = new (std::nothrow) cPublicDSA;
    if (!obj)
        return CR_NO_MEMORY_OBJECT;
    DsaKey* rec = nullptr;
    // The new object has not taken a record yet, so only the object is deleted. Whatever the
    // reason, the caller sees CR_NO_MEMORY_OBJECT and a null *out.
    if (dsa_derivePublic(Key(), &rec)) {
        delete obj;
        return CR_NO_MEMORY_OBJECT;
    }
    obj->keyRecord_ = rec;
    // Bits are rounded up to whole bytes: 1024 bits give (1024 + 7) / 8 = 128, and 1025 bits give
    // 129.
    obj->keySize_ = bitsToBytes(dsa_getKeyBits(rec));
    *out = obj;
    return CR_OK;
}

// ---- factories ----

cPKA* pka_newPublicDsaFromMpis(const uint8_t* pub, int32_t pubLen)
{
    // wrapMade allocates the object before it runs the lambda, and deletes it again if the lambda
    // returns null.
    return wrapMade<cPublicDSA>([&] { return dsa_newPublicFromMpis(pub, pubLen); }, PKA_DSA);
}

cPKA* pka_newPrivateDsaFromMpis(const uint8_t* pub, int32_t pubLen, const uint8_t* sec, int32_t secLen)
{
    return wrapMade<cPrivateDSA>([&] { return dsa_newPrivateFromMpis(pub, pubLen, sec, secLen); }, PKA_DSA);
}

CryptoResult pka_newPublicDsaFromSpki(cPKA** out, const PkaKeyInfoView& info)
{
    // CR_OK as the last argument means "no replacement code": wrapRead then returns the reader's
    // own failure.
    return wrapRead<cPublicDSA, DsaKey>(
        out, [&](DsaKey** rec) { return dsa_publicFromKeyInfo(rec, info); }, PKA_DSA, CR_OK);
}

CryptoResult pka_newPrivateDsaFromPkcs8(cPKA** out, const PkaKeyInfoView& info)
{
    return wrapRead<cPrivateDSA, DsaKey>(
        out, [&](DsaKey** rec) { return dsa_privateFromKeyInfo(rec, info); }, PKA_DSA, CR_OK);
}
