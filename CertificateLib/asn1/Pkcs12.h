// PKCS #12 (RFC 7292) reading: the PFX walk, password-based decryption of
// encrypted content and shrouded private keys (SHA-1 PBE with Triple-DES,
// RC2-128 or RC2-40), the SHA-1 integrity MAC, and the key derivation of
// appendix B.2. Writing PKCS #12 is not supported.
#pragma once
#include <cstdint>

#include "CertificateLib/asn1/Asn1.h"
#include "CertificateLib/PasswordBuffer.h"
#include "CertificateLib/SecureMem.h"

// Highest iteration count the reader accepts from a file (the fuzz build
// lowers it to keep each input quick).
#ifndef GS_PKCS12_MAX_ITERATIONS
#define GS_PKCS12_MAX_ITERATIONS 10000000u
#endif
enum : uint32_t { kPkcs12MaxIterations = GS_PKCS12_MAX_ITERATIONS };
// The iteration counts of one import added up: each decryption's count once
// and the MAC's once; three at the cap fit (a key bag, a certificate bag and
// the MAC). A file that asks for more is refused before anything is
// derived, with the code of an iteration count the reader does not take.
// A count is not what a derivation costs: pkcs12_deriveKey runs it once per
// 20-byte SHA-1 block of its output, so a decryption, which derives its key
// and its IV apart, runs its count three times under Triple-DES (a 24-byte
// key, two blocks; an 8-byte IV, one) and twice under RC2 (a key of 16 or 5
// bytes, an IV), and the MAC (a 20-byte key) once. One import therefore
// hashes at most three times the budget, nine times the cap: 90,000,000
// iterated SHA-1 passes with the cap of 10,000,000, when every counted
// iteration is a Triple-DES decryption's.
constexpr uint64_t kPkcs12ImportIterationBudget = 3ull * kPkcs12MaxIterations;
constexpr CryptoResult kPkcs12IterationsRefused = CR_BUFFER_TOO_SMALL;
// The decryptions one import makes at most (encrypted content and shrouded
// keys together; a file from any exporter holds a handful): with a password,
// a file of more is refused as one over its budget, before anything is
// derived.
enum : uint32_t { kPkcs12MaxImportDecryptions = 4096 };

// Purpose bytes of the derivation.
enum : uint8_t { kPkcs12IdKey = 1, kPkcs12IdIv = 2, kPkcs12IdMac = 3 };

// One typed value: SEQUENCE { type OBJECT IDENTIFIER, value ANY, third ANY
// OPTIONAL }.
struct Asn1TypedValue {
    Asn1Item item;
    Asn1Oid type;
    Asn1Item value;
    Asn1Item third;                                   // zero when absent
    const char* expectedText = "1.2.840.113549.1.7.1"; // not consulted by the reader
    bool isDefaultType = true;

    Asn1TypedValue() = default;
    explicit Asn1TypedValue(const char* expectedDotted);

    // CR_OK; CR_UNSUPPORTED_CONTENT for a type other than the expected name
    // path (when given); CR_TRAILING_BYTES after the third element; element
    // errors.
    CryptoResult Parse(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr,
                       int32_t* restLen = nullptr, const char* const* expectedPath = nullptr);
};

struct MacData {
    Asn1Item item;
    DigestInfo mac;
    Asn1Item macSalt;
    Asn1Item iterations;  // zero when absent (the default of 1)

    // CR_OK; CR_TRAILING_BYTES after the iterations; CR_UNKNOWN_ALG_ID for
    // an unregistered algorithm; element errors.
    CryptoResult Parse(const uint8_t* in, int32_t len, const uint8_t** rest = nullptr,
                       int32_t* restLen = nullptr);
};

// The derivation of RFC 7292 appendix B.2 with SHA-1 (hash OID_NONE or
// HASH_SHA1): CR_OK; CR_NO_MEMORY_DER; CR_UNKNOWN_HASH for another hash
// number; CR_BAD_ARGUMENT for a null buffer with a non-zero length. An out
// length of 0 returns CR_OK at once.
CryptoResult pkcs12_deriveKey(uint8_t* out, uint32_t outLen, const uint8_t* salt, uint32_t saltLen,
                              uint32_t iterations, const uint8_t* password, uint32_t passwordLen,
                              uint8_t purpose, uint32_t hashId);

// The PKCS #12 form of a password: big-endian UTF-16 and 00 00, from the
// wide text when there is one, else from the 8-bit bytes. False (out
// empty) when the password is empty or memory ran out.
bool pkcs12_passwordForm(const cPasswordBuffer& password, cSecureBuffer& out);

// Reads a PFX. Each out is optional: the attribute SET of the key's bag,
// the PKCS #8 PrivateKeyInfo element and a certificate candidate element.
// The file is read once; with a password its MAC is checked before anything
// is decrypted. CR_OK; CR_ELEMENT_ABSENT when nothing is found;
// CR_BAD_PASSWORD when the password is needed or wrong or the MAC does not
// match; kPkcs12IterationsRefused for an iteration count above the cap,
// derivations above the import's budget or more decryptions than
// kPkcs12MaxImportDecryptions; other codes of the structure readers.
CryptoResult pkcs12_import(const uint8_t* pfx, int32_t len, cSecureBuffer* attributesOut,
                           const cPasswordBuffer* password, cSecureBuffer* keyOut,
                           cSecureBuffer* certificateOut);
