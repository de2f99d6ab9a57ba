// DSA (FIPS 186): the key record, key import and export (OpenPGP MPIs,
// SubjectPublicKeyInfo, PKCS #8 with Dss-Parms), signing with a nonce from
// the caller-fed random pool, and verification. Digests are raw bytes;
// nothing is hashed here.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/bignum/BigNum.h"
#include "CertificateLib/pubkey/KeyInfoView.h"

enum : uint32_t {
    kDsaPublicMagic = 0x44534150u,  // 'DSAP'
    kDsaPrivateMagic = 0x44534153u, // 'DSAS'
};

// From the general heap; the numbers' limbs from the wiping allocator.
struct DsaKey {
    uint32_t magic;
    uint32_t reserved;  // copied when a public key is derived
    BigNum p;
    BigNum g;
    BigNum q;
    BigNum y;
    BigNum x;           // private records only (empty in public ones)

    // Zeroes and releases every number, then zeroes and frees the record.
    void Destroy();
};

// Consecutive MPIs p, q, g, y (and x from the secret data); null on failure.
DsaKey* dsa_newPublicFromMpis(const uint8_t* data, int32_t len);
DsaKey* dsa_newPrivateFromMpis(const uint8_t* pub, int32_t pubLen, const uint8_t* sec, int32_t secLen);

// CR_OK; CR_ELEMENT_ABSENT for NULL parameters; CR_UNEXPECTED_TAG for
// parameters that are not a SEQUENCE; CR_MALFORMED_KEY; CR_NO_MEMORY_DER; the
// private reader also CR_DER_ENCODING when the algorithm is not DSA.
CryptoResult dsa_publicFromKeyInfo(DsaKey** out, const PkaKeyInfoView& info);
CryptoResult dsa_privateFromKeyInfo(DsaKey** out, const PkaKeyInfoView& info);
template <class Spki>
CryptoResult dsa_publicFromSpki(DsaKey** out, const Spki& spki)
{
    return dsa_publicFromKeyInfo(out, pka_spkiView(spki));
}
template <class Pkcs8>
CryptoResult dsa_privateFromPkcs8(DsaKey** out, const Pkcs8& info)
{
    return dsa_privateFromKeyInfo(out, pka_pkcs8View(info));
}

// Bit length of p; 0 for null or another magic.
uint32_t dsa_getKeyBits(const DsaKey* key);
// Destroys by the magic; a record with another magic is left untouched.
void dsa_freeKey(DsaKey* key);

// Signature as MPI r, MPI s. CR_OK valid; CR_WRONG_KEY for a mismatch, r or
// s out of range, or not a public key; CR_ARITHMETIC unreadable or s = 0;
// CR_NO_INVERSE.
CryptoResult dsa_verifyMpi(const DsaKey* key, const uint8_t* sig, int32_t sigLen, const uint8_t* digest,
                           int32_t digestLen);
// CR_OK with MPI r, MPI s; CR_BUFFER_TOO_SMALL with the needed length;
// CR_WRONG_KEY when not a private key; CR_ARITHMETIC; CR_POOL_SHORT.
CryptoResult dsa_signMpi(const DsaKey* key, uint8_t* out, int32_t* ioLen, const uint8_t* digest,
                         int32_t digestLen);
// Signature as SEQUENCE { INTEGER r, INTEGER s }.
CryptoResult dsa_verifyDer(const DsaKey* key, const uint8_t* sig, int32_t sigLen, const uint8_t* digest,
                           int32_t digestLen);
CryptoResult dsa_signDer(const DsaKey* key, uint8_t* out, int32_t* ioLen, const uint8_t* digest,
                         int32_t digestLen);

// The cores on numbers (exposed for tests).
CryptoResult dsa_verifyCore(const DsaKey* key, const BigNum& r, const BigNum& s, const uint8_t* digest,
                            int32_t digestLen);
CryptoResult dsa_signCore(const DsaKey* key, BigNum& r, BigNum& s, const uint8_t* digest, int32_t digestLen);
// The signing nonce: (N + 64) / 8 pool bytes as c, k = (c mod (q - 1)) + 1.
CryptoResult dsa_makeNonce(BigNum& k, const BigNum& q);

// CR_OK; CR_BUFFER_TOO_SMALL with the needed length; CR_DER_ENCODING.
CryptoResult dsa_writeSpki(const DsaKey* key, uint8_t* out, int32_t* ioLen);
CryptoResult dsa_writePkcs8(const DsaKey* key, uint8_t* out, int32_t* ioLen);
// CR_OK; CR_DER_ENCODING when not a private key; CR_NO_MEMORY_OBJECT. y is computed into the private
// record first when it is missing.
CryptoResult dsa_derivePublic(DsaKey* key, DsaKey** out);
