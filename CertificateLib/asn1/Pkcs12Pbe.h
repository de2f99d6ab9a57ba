// The SHA-1 PBE parameters and decryption shared by the PKCS #12 reader's
// sources (Pkcs12.cpp and Pkcs12Import.cpp); nothing else includes this.
#pragma once
#include <cstdint>

#include "CertificateLib/asn1/Asn1.h"
#include "CertificateLib/PasswordBuffer.h"
#include "CertificateLib/SecureMem.h"

enum : uint8_t { kPkcs12AlgNone = 0xFF };

inline bool pkcs12_hasTagNumber(const Asn1Item& it, int number) { return (it.tag & 0x1F) == number; }

// End-of-contents octets close the content of an indefinite-length element.
inline bool pkcs12_onlyEndOfContents(const Asn1Item& container, const uint8_t* p, int32_t left)
{
    return left <= 0 || (container.indefinite && left >= 2 && p[0] == 0 && p[1] == 0);
}

// The algorithm bytes of an identifier, checked for the PBE and SHA-1
// branches: 0; 13 not registered; 15 a needed byte absent; 14 another branch.
CryptoResult pkcs12_checkPbeIdentifier(const Asn1Oid& oid, uint8_t* hash, uint8_t* cipher, uint8_t* mode);

// An INTEGER's value as an iteration count: 0; 1 more than four content
// bytes or beyond the accepted maximum.
CryptoResult pkcs12_readIterations(const Asn1Item& it, uint32_t* out);

struct Pkcs12PbeParams {
    Asn1Oid algorithm;
    Asn1Item salt;
    uint32_t iterations = 0;
    uint8_t hash = kPkcs12AlgNone, cipher = kPkcs12AlgNone, mode = kPkcs12AlgNone;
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

// Reads the AlgorithmIdentifier at in and the cipher's sizes: 0; the
// parameter readers' codes; 28 a cipher without sizes.
CryptoResult pkcs12_preparePbe(const uint8_t* in, int32_t len, Pkcs12PbeJob& job);

// AlgorithmIdentifier followed by the encrypted content element, decrypted
// into out with the padding removed. form is the password's PKCS #12 form,
// empty when there is no password.
CryptoResult pkcs12_pbeDecrypt(const uint8_t* in, int32_t len, const cPasswordBuffer* password,
                               const cSecureBuffer& form, cSecureBuffer& out);
