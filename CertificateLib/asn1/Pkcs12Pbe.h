// The SHA-1 PBE parameters and decryption shared by the PKCS #12 reader's
// sources (Pkcs12.cpp and Pkcs12Import.cpp); nothing else includes this.
#pragma once
#include <cstdint>

#include "CertificateLib/asn1/Asn1.h"
#include "CertificateLib/PasswordBuffer.h"
#include "CertificateLib/SecureMem.h"

inline bool pkcs12_hasTagNumber(const Asn1Item& it, int number) { return (it.tag & DER_TAG_NUMBER_MASK) == number; }

// End-of-contents octets close the content of an indefinite-length element.
inline bool pkcs12_onlyEndOfContents(const Asn1Item& container, const uint8_t* p, int32_t left)
{
    return left <= 0 || (container.indefinite && left >= 2 && p[0] == 0 && p[1] == 0);
}

// The algorithm bytes of an identifier, checked for the PBE and SHA-1
// branches: CR_OK; CR_OID_PATH_MISMATCH when not registered;
// CR_UNKNOWN_ALG_ID when a needed byte is absent; CR_UNSUPPORTED_CONTENT for
// another branch.
CryptoResult pkcs12_checkPbeIdentifier(const Asn1Oid& oid, uint8_t* hash, uint8_t* cipher, uint8_t* mode);

// An INTEGER's value as an iteration count: CR_OK; kPkcs12IterationsRefused
// for more than four content bytes or a count beyond kPkcs12MaxIterations.
CryptoResult pkcs12_readIterations(const Asn1Item& it, uint32_t* out);

struct Pkcs12PbeParams {
    Asn1Oid algorithm;
    Asn1Item salt;
    uint32_t iterations = 0;
    uint8_t hash = OID_NONE, cipher = OID_NONE, mode = OID_NONE;
};

// What a PBE decryption needs before it derives anything: the parameters
// of the AlgorithmIdentifier, the cipher's sizes and the encrypted content
// element after it.
struct Pkcs12PbeJob {
    Pkcs12PbeParams params;
    int keyLen = 0, blockLen = 0;
    const uint8_t* rest = nullptr; // the encrypted content element and what follows it
    int32_t restLen = 0;
};

// Reads the AlgorithmIdentifier at in and the cipher's sizes: CR_OK; the
// parameter readers' codes; CR_UNKNOWN_CIPHER for a cipher without sizes.
CryptoResult pkcs12_preparePbe(const uint8_t* in, int32_t len, Pkcs12PbeJob& job);

// AlgorithmIdentifier followed by the encrypted content element, decrypted
// into out with the padding removed. form is the password's PKCS #12 form,
// empty when there is no password.
CryptoResult pkcs12_pbeDecrypt(const uint8_t* in, int32_t len, const cPasswordBuffer* password,
                               const cSecureBuffer& form, cSecureBuffer& out);
