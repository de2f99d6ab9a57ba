// DER elements: one reader (BER indefinite lengths accepted), two-pass
// writers, the object-identifier codec and the object-identifier registry.
// Parsed items point into the caller's input, which must outlive them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/CryptoResult.h"

// Identifier octets: the universal tag numbers in use (the low five bits),
// the class and constructed bits above them, and the identifier octets of the
// constructed SEQUENCE and SET. A reader given a tag number accepts it in any
// class and form; given a whole identifier octet, only that octet.
enum : uint8_t {
    DER_END_OF_CONTENTS = 0,
    DER_BOOLEAN = 1,
    DER_INTEGER = 2,
    DER_BIT_STRING = 3,
    DER_OCTET_STRING = 4,
    DER_NULL = 5,
    DER_OID = 6,
    DER_UTF8_STRING = 12,
    DER_SEQUENCE = 16,
    DER_SET = 17,
    DER_PRINTABLE_STRING = 19,
    DER_IA5_STRING = 22,
    DER_UTC_TIME = 23,
    DER_GENERALIZED_TIME = 24,
    DER_BMP_STRING = 30,

    DER_TAG_NUMBER_MASK = 0x1F,
    DER_CONSTRUCTED = 0x20,
    DER_CONTEXT_SPECIFIC = 0x80,
    DER_CLASS_MASK = 0xC0,

    DER_SEQUENCE_OCTET = DER_CONSTRUCTED | DER_SEQUENCE, // 0x30
    DER_SET_OCTET = DER_CONSTRUCTED | DER_SET,           // 0x31
};

// Deepest nesting of indefinite-length elements the reader follows.
enum : int { kAsn1MaxIndefiniteDepth = 64 };

struct Asn1Item {
    uint8_t tag;
    int32_t contentLength;
    const uint8_t* content;
    const uint8_t* element;
    int32_t elementSize;
    uint8_t indefinite;

    Asn1Item();

    CryptoResult Parse(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr,
                       int32_t* restLen = nullptr, int expectedTag = -1);
    CryptoResult ParseInteger(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr,
                              int32_t* restLen = nullptr);
    bool IsContextSpecific() const;
    int GetContextNumber() const;
    int CompareInteger(uint32_t v) const;
    bool GetInt32(int32_t* out) const;
    // Over a parsed attributes SET: the first value of the friendlyName or
    // localKeyId attribute (an empty item when absent). CR_OK;
    // CR_DER_ENCODING without data; element errors. Defined with the PKCS #12
    // reader.
    CryptoResult GetFriendlyName(Asn1Item* value) const;
    CryptoResult GetLocalKeyId(Asn1Item* value) const;

    // Writing.
    int32_t PrepareWrite(uint8_t tag, int32_t contentLength);
    int32_t WriteHeader(uint8_t* buf, int32_t bufLen, int32_t* pos = nullptr);
    CryptoResult WriteContent(const void* bytes, int32_t count);
};

struct Asn1BitString {
    Asn1Item item;
    int32_t unusedBits = 0;

    CryptoResult Parse(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr,
                       int32_t* restLen = nullptr);
    // Content length excludes the unused-bits byte, which the header writer adds.
    int32_t PrepareWrite(int32_t contentLength);
    int32_t WriteHeader(uint8_t* buf, int32_t bufLen, int32_t* pos = nullptr);
    CryptoResult WriteContent(const void* bytes, int32_t count);
};

struct OidEntry;

struct Asn1Oid {
    Asn1Item item;
    char* text = nullptr;             // owned: the parsed dotted text
    const char* writeText = nullptr;  // not owned: the text to be written

    Asn1Oid() = default;
    ~Asn1Oid();
    Asn1Oid(const Asn1Oid&) = delete;
    Asn1Oid& operator=(const Asn1Oid&) = delete;

    CryptoResult Parse(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr,
                       int32_t* restLen = nullptr);
    const char* Text() const { return writeText ? writeText : text; }
    bool MatchesPath(const char* const* names) const;
    bool MatchesPathPrefix(const char* const* names, int n) const;
    int32_t PrepareWrite(const char* dotted);
    CryptoResult WriteContent();
};

struct Asn1AlgorithmId {
    Asn1Item item;
    Asn1Oid algorithm;
    Asn1Item parameters;
    const OidEntry* row = nullptr;

    CryptoResult Parse(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr,
                       int32_t* restLen = nullptr);
};

struct DigestInfo {
    Asn1Item item;
    Asn1AlgorithmId digestAlgorithm;
    Asn1Item digest;

    CryptoResult Parse(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr,
                       int32_t* restLen = nullptr);
};

struct Asn1Time {
    Asn1Item item;
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    // UTCTime (DER_UTC_TIME, YYMMDDHHMMSSZ) or GeneralizedTime
    // (YYYYMMDDHHMMSSZ): CR_OK; CR_TRAILING_BYTES for a wrong length;
    // CR_MALFORMED_KEY without the 'Z' or for a non-digit. Defined with the
    // X.509 reader.
    CryptoResult Parse(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr,
                       int32_t* restLen = nullptr);
};

struct Asn1Integer {
    Asn1Item item;
    uint8_t bytes[4] = {0, 0, 0, 0};
    int32_t first = 3;

    // Shortest form that reads back as the same value; values of 2^31 and
    // more would need five bytes and are written as four.
    int32_t PrepareWrite(uint32_t value);
    CryptoResult WriteContent();
};

// The bytes of a registry row's algorithm: a hash number (HashAlgId), a
// cipher number (SymAlgId), a public-key number (PKA_*) and one of the modes
// below; OID_NONE where the row has none.
enum : uint8_t {
    OID_MODE_CBC = 0,
    OID_MODE_CFB = 1,
    OID_MODE_ECB = 2,
    OID_MODE_OFB = 3,
    OID_NONE = 0xFF,
};

// One registry row.
struct OidEntry {
    const OidEntry* children;
    int32_t childCount;
    const char* text;
    const char* shortName;
    const char* longName;
    uint8_t algorithm[4]; // hash, cipher, public key, mode; OID_NONE none
};

// The registry's root level.
const OidEntry* oid_registryRoot(int32_t* count);
const char* oid_rowName(const OidEntry& row);

enum : size_t { kOidTextSize = 256 };

// Dotted text of identifier content into out (kOidTextSize bytes); null when
// the content cannot be converted or the text does not fit.
char* oid_toText(char* out, const uint8_t* content, int32_t length);
int32_t oid_fromText(uint8_t* out, int32_t* size, const char* text);
// Length of the name path on a full match (the last name's length without
// out), 0 when the text is not a row or the path does not fit outSize.
int32_t oid_getNamePath(char* out, int32_t outSize, const char* text, const OidEntry** row);
CryptoResult oid_checkNamePath(const char* text, const char* const* names, int count);
CryptoResult oid_getAlgorithm(const char* text, uint8_t* hash, uint8_t* cipher, uint8_t* mode);

size_t der_writeHeader(uint32_t contentLength, uint8_t tag, uint8_t* out);
