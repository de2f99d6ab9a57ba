// The public-key object family: cPKA and its six classes wrapping one RSA,
// DSA or ElGamal key record, the factory tables keyed by the OpenPGP
// public-key algorithm number, and the flat pka_* interface.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/ObjectHandle.h"
#include "CertificateLib/pubkey/Dsa.h"
#include "CertificateLib/pubkey/Elgamal.h"
#include "CertificateLib/pubkey/KeyInfoView.h"
#include "CertificateLib/pubkey/Rsa.h"

// OpenPGP public-key algorithm numbers.
enum : int32_t {
    PKA_RSA = 1,
    PKA_RSA_ENCRYPT = 2,
    PKA_RSA_SIGN = 3,
    PKA_ELGAMAL_ENCRYPT = 16,
    PKA_DSA = 17,
    PKA_ELGAMAL = 20,
    PKA_EC = 22, // in identifier rows only: no key object
};

// Every slot a class does not implement answers CR_PKA_FAILED. Buffers with
// an in/out length follow the size protocol (CR_BUFFER_TOO_SMALL with the
// needed size).
class cPKA {
public:
    cPKA();
    cPKA(const cPKA&) = delete;
    cPKA& operator=(const cPKA&) = delete;

    virtual int32_t GetKeySize();                                                              // 0
    virtual int32_t GetElementSize();                                                          // 1
    virtual CryptoResult EncryptMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len); // 2
    virtual CryptoResult EncryptDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len); // 3
    virtual CryptoResult VerifyMpi(const uint8_t* sig, int32_t sigLen, const uint8_t* digest,
                                   int32_t digestLen);                                         // 4
    virtual CryptoResult VerifyDer(const uint8_t* sig, int32_t sigLen, const uint8_t* digest,
                                   int32_t digestLen);                                         // 5
    virtual CryptoResult RecoverMpi(const uint8_t* data, int32_t len, uint8_t* out, int32_t* ioLen); // 6
    virtual CryptoResult DecryptMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len); // 7
    virtual CryptoResult RecoverDer(const uint8_t* data, int32_t len, uint8_t* out, int32_t* ioLen); // 8
    virtual CryptoResult DecryptDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len); // 9
    virtual CryptoResult SignMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len);    // 10
    virtual CryptoResult SignDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len);    // 11
    virtual ~cPKA();                                                                           // 12
    virtual CryptoResult ExportMpi(uint8_t* out, int32_t* ioLen);                              // 13
    virtual CryptoResult ExportDer(uint8_t* out, int32_t* ioLen);                              // 14
    virtual CryptoResult ExportSshBlob(uint8_t* out, int32_t* ioLen);                          // 15
    virtual CryptoResult GetPublicKey(cPKA** out);                                             // 16

    int32_t algorithm_;       // OpenPGP public-key algorithm number
    uint32_t creationTime_;   // OpenPGP key creation time (0 when not from a key packet)
    uint16_t validity_;       // validity in days of a version 3 key, else 0
    void* keyRecord_;         // the owned algorithm record
    int32_t keySize_;         // (bits of n or p + 7) / 8
};

class cPublicRSA : public cPKA {
public:
    ~cPublicRSA() override;
    RsaPublicKey* Key() const { return static_cast<RsaPublicKey*>(keyRecord_); }
    int32_t GetKeySize() override;
    CryptoResult EncryptMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len) override;
    CryptoResult EncryptDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len) override;
    CryptoResult VerifyMpi(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen) override;
    CryptoResult VerifyDer(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen) override;
    CryptoResult RecoverMpi(const uint8_t* data, int32_t len, uint8_t* out, int32_t* ioLen) override;
    CryptoResult RecoverDer(const uint8_t* data, int32_t len, uint8_t* out, int32_t* ioLen) override;
    CryptoResult ExportMpi(uint8_t* out, int32_t* ioLen) override;
    CryptoResult ExportDer(uint8_t* out, int32_t* ioLen) override;
    CryptoResult ExportSshBlob(uint8_t* out, int32_t* ioLen) override;
};

class cPrivateRSA : public cPKA {
public:
    ~cPrivateRSA() override;
    RsaPrivateKey* Key() const { return static_cast<RsaPrivateKey*>(keyRecord_); }
    int32_t GetKeySize() override;
    CryptoResult EncryptDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len) override;
    CryptoResult DecryptMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len) override;
    CryptoResult DecryptDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len) override;
    CryptoResult SignMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len) override;
    CryptoResult SignDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len) override;
    CryptoResult ExportMpi(uint8_t* out, int32_t* ioLen) override;
    CryptoResult ExportDer(uint8_t* out, int32_t* ioLen) override;
    CryptoResult GetPublicKey(cPKA** out) override;
};

class cPublicDSA : public cPKA {
public:
    ~cPublicDSA() override;
    DsaKey* Key() const { return static_cast<DsaKey*>(keyRecord_); }
    int32_t GetKeySize() override;
    int32_t GetElementSize() override;
    CryptoResult VerifyMpi(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen) override;
    CryptoResult VerifyDer(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen) override;
    CryptoResult ExportDer(uint8_t* out, int32_t* ioLen) override;
};

class cPrivateDSA : public cPKA {
public:
    ~cPrivateDSA() override;
    DsaKey* Key() const { return static_cast<DsaKey*>(keyRecord_); }
    int32_t GetKeySize() override;
    int32_t GetElementSize() override;
    CryptoResult SignMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len) override;
    CryptoResult SignDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len) override;
    CryptoResult ExportDer(uint8_t* out, int32_t* ioLen) override;
    CryptoResult GetPublicKey(cPKA** out) override;
};

class cPublicElgamal : public cPKA {
public:
    ~cPublicElgamal() override;
    ElgamalKey* Key() const { return static_cast<ElgamalKey*>(keyRecord_); }
    int32_t GetKeySize() override;
    CryptoResult EncryptMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len) override;
    CryptoResult EncryptDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len) override;
    CryptoResult VerifyMpi(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen) override;
    CryptoResult VerifyDer(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen) override;
    CryptoResult ExportDer(uint8_t* out, int32_t* ioLen) override;
};

class cPrivateElgamal : public cPKA {
public:
    ~cPrivateElgamal() override;
    ElgamalKey* Key() const { return static_cast<ElgamalKey*>(keyRecord_); }
    int32_t GetKeySize() override;
    CryptoResult DecryptMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len) override;
    CryptoResult SignMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len) override;
    CryptoResult ExportDer(uint8_t* out, int32_t* ioLen) override;
    CryptoResult GetPublicKey(cPKA** out) override;
};

// ---- factory tables ----

typedef cPKA* (*PkaPublicMpiFactory)(const uint8_t* pub, int32_t pubLen);
typedef cPKA* (*PkaPrivateMpiFactory)(const uint8_t* pub, int32_t pubLen, const uint8_t* sec, int32_t secLen);
// From the pieces of a parsed structure: CR_OK with the object, else the code.
typedef CryptoResult (*PkaKeyInfoFactory)(cPKA** out, const PkaKeyInfoView& info);

struct PkaPublicEntry {
    int32_t algorithm;
    PkaPublicMpiFactory fromMpis;
    PkaKeyInfoFactory fromSpki;
};

struct PkaPrivateEntry {
    int32_t algorithm;
    PkaPrivateMpiFactory fromMpis;
    PkaKeyInfoFactory fromPkcs8;
};

// RSA key generation from pool seed bytes (nBytes = modulus bytes).
typedef CryptoResult (*PkaKeyGenFactory)(cPKA** out, int32_t nBytes);

struct PkaKeyGenEntry {
    int32_t algorithm;
    PkaKeyGenFactory generate;
};

const PkaPublicEntry* pka_publicRegistry(int32_t* count);
const PkaPrivateEntry* pka_privateRegistry(int32_t* count);
const PkaKeyGenEntry* pka_keyGenRegistry(int32_t* count);

// The row factories.
cPKA* pka_newPublicRsaFromMpis(const uint8_t* pub, int32_t pubLen);
cPKA* pka_newPrivateRsaFromMpis(const uint8_t* pub, int32_t pubLen, const uint8_t* sec, int32_t secLen);
cPKA* pka_newPublicDsaFromMpis(const uint8_t* pub, int32_t pubLen);
cPKA* pka_newPrivateDsaFromMpis(const uint8_t* pub, int32_t pubLen, const uint8_t* sec, int32_t secLen);
cPKA* pka_newPublicElgamalFromMpis(const uint8_t* pub, int32_t pubLen);
cPKA* pka_newPrivateElgamalFromMpis(const uint8_t* pub, int32_t pubLen, const uint8_t* sec, int32_t secLen);
CryptoResult pka_newPublicRsaFromSpki(cPKA** out, const PkaKeyInfoView& info);
CryptoResult pka_newPrivateRsaFromPkcs8(cPKA** out, const PkaKeyInfoView& info);
CryptoResult pka_newPublicDsaFromSpki(cPKA** out, const PkaKeyInfoView& info);
CryptoResult pka_newPrivateDsaFromPkcs8(cPKA** out, const PkaKeyInfoView& info);
CryptoResult pka_newPublicElgamalFromSpki(cPKA** out, const PkaKeyInfoView& info);
CryptoResult pka_newPrivateElgamalFromPkcs8(cPKA** out, const PkaKeyInfoView& info);
// Seed bytes from the random pool (CR_POOL_SHORT), CR_NO_MEMORY_OBJECT,
// CR_PKA_FAILED.
CryptoResult pka_generateRsa(cPKA** out, int32_t nBytes);

// ---- flat interface ----

// CR_OK with the object (its algorithm the number asked for); CR_BAD_ARGUMENT
// when the factory failed (object null); CR_UNKNOWN_PKA for a number without
// a row.
CryptoResult pka_createPublicFromMpis(cPKA** out, int32_t algorithm, const uint8_t* pub, int32_t pubLen);
CryptoResult pka_createPrivateFromMpis(cPKA** out, int32_t algorithm, const uint8_t* pub, int32_t pubLen,
                                       const uint8_t* sec, int32_t secLen);
// The factory's result (CR_OK with the object); CR_UNKNOWN_PKA when the
// structure's algorithm row gives a number that no table row has.
CryptoResult pka_createPublicFromKeyInfo(cPKA** out, const PkaKeyInfoView& info);
CryptoResult pka_createPrivateFromKeyInfo(cPKA** out, const PkaKeyInfoView& info);
// Over a parsed SubjectPublicKeyInfo / Pkcs8PrivateKeyInfo.
template <class Spki>
CryptoResult pka_createPublicFromSpki(cPKA** out, const Spki& spki)
{
    return pka_createPublicFromKeyInfo(out, pka_spkiView(spki));
}
template <class Pkcs8>
CryptoResult pka_createPrivateFromPkcs8(cPKA** out, const Pkcs8& info)
{
    return pka_createPrivateFromKeyInfo(out, pka_pkcs8View(info));
}

// SSH: a new cPublicRSA / cPrivateRSA (algorithm 1) or null.
cPKA* ssh_createPublicRsa(const uint8_t* data, uint32_t len);
cPKA* ssh_createPrivateRsa(const uint8_t* data, uint32_t len, const uint8_t** comment, uint32_t* commentLen);

int32_t pka_getElementSize(cPKA* key);
int32_t pka_getAlgorithm(const cPKA* key);
CryptoResult pka_encrypt(cPKA* key, uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len);
CryptoResult pka_decrypt(cPKA* key, uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len);
void pka_destroy(cPKA* key);

// Owns a public-key object from any of the factories; released by pka_destroy.
typedef cObjectHandle<cPKA, pka_destroy> cPKAHandle;
// Sets the OpenPGP key times (key packets).
inline void pka_setKeyTimes(cPKA* key, uint32_t creationTime, uint16_t validity)
{
    if (key) {
        key->creationTime_ = creationTime;
        key->validity_ = validity;
    }
}
