// X.509 certificates (RFC 5280), read far enough to give the public key and
// the key identifiers, and the two outer key structures that the
// per-algorithm encodings sit in: SubjectPublicKeyInfo and PKCS #8
// PrivateKeyInfo (unencrypted). Parsed records point into the caller's
// input, which must outlive them; nothing here checks a signature.
#pragma once
#include <cstdint>

#include "CertificateLib/asn1/Asn1.h"

// One relative distinguished name: its first attribute.
struct X509AttributeNode {
    X509AttributeNode* next;
    char* type;      // dotted identifier text (heap)
    char* value;     // the value bytes as stored, NUL appended (heap)
    uint8_t valueTag;
};

// Newest first: from the last RDN of the Name to the first.
struct X509AttributeList {
    X509AttributeNode* head = nullptr;

    X509AttributeList() = default;
    ~X509AttributeList() { Clear(); }
    X509AttributeList(const X509AttributeList&) = delete;
    X509AttributeList& operator=(const X509AttributeList&) = delete;
    void Clear();
};

struct X509Name {
    Asn1Item item;
    X509AttributeList attributes;

    CryptoResult Parse(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr, int32_t* restLen = nullptr);
};

struct X509Validity {
    Asn1Item item;
    Asn1Time notBefore;
    Asn1Time notAfter;

    CryptoResult Parse(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr, int32_t* restLen = nullptr);
};

struct SubjectPublicKeyInfo {
    Asn1Item item;
    Asn1AlgorithmId algorithm;       // its row gives the public-key number
    Asn1BitString subjectPublicKey;  // content after the unused-bits byte

    CryptoResult Parse(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr, int32_t* restLen = nullptr);
    // With every item prepared: writes the headers into a buffer of exactly
    // the element size; the element size, 0 on failure.
    int32_t Write(uint8_t* buf, int32_t bufLen);
};

struct Pkcs8PrivateKeyInfo {
    Asn1Item item;
    Asn1Integer version;                 // read as an INTEGER item, written as 0
    Asn1AlgorithmId privateKeyAlgorithm;
    Asn1Item privateKey;                 // OCTET STRING: the algorithm's own encoding
    Asn1Item attributes;                 // the optional [0], zero when absent

    CryptoResult Parse(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr, int32_t* restLen = nullptr);
    int32_t Write(uint8_t* buf, int32_t bufLen);
};

struct X509Extensions {
    Asn1Item item;  // the Extensions SEQUENCE from inside [3]; zero when absent

    // The extnValue content of the first extension with the dotted
    // identifier: CR_OK; CR_EXTENSION_ABSENT; CR_UNEXPECTED_TAG for an
    // Extension that is not a SEQUENCE; CR_MALFORMED_KEY for a value that is
    // not an OCTET STRING or an empty critical BOOLEAN; element errors.
    CryptoResult Find(const char* oid, uint8_t* critical, const uint8_t** value, int32_t* valueLen) const;
    // basicConstraints: cA byte and path length (-1 when absent).
    CryptoResult GetBasicConstraints(uint8_t* cA, int32_t* pathLen) const;
    // authorityKeyIdentifier; every out zeroed first, filled where present.
    CryptoResult GetAuthorityKeyId(const uint8_t** keyId, int32_t* keyIdLen, int32_t* issuerTag,
                                   const uint8_t** issuer, int32_t* issuerLen, uint32_t* serial) const;
};

struct TbsCertificate {
    Asn1Item item;
    int32_t version = 1;  // 1 without [0], else its INTEGER's byte + 1
    Asn1Item serialNumber;
    Asn1AlgorithmId signature;
    X509Name issuer;
    X509Validity validity;
    X509Name subject;
    SubjectPublicKeyInfo subjectPublicKeyInfo;
    Asn1BitString issuerUniqueID;
    Asn1BitString subjectUniqueID;
    X509Extensions extensions;

    CryptoResult Parse(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr, int32_t* restLen = nullptr);
};

struct X509Certificate {
    Asn1Item item;
    TbsCertificate tbsCertificate;
    Asn1AlgorithmId signatureAlgorithm;
    Asn1BitString signatureValue;

    CryptoResult Parse(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr, int32_t* restLen = nullptr);
    // The 20 bytes of the subjectKeyIdentifier (pointing into the input):
    // CR_OK; CR_EXTENSION_ABSENT; CR_DER_ENCODING when not 20 bytes.
    CryptoResult GetSubjectKeyId(const uint8_t** out, int32_t* outLen) const;
};
