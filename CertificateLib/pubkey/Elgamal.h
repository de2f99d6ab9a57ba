// ElGamal (OpenPGP algorithms 16 and 20): the key record, key import and
// export (OpenPGP MPIs, SubjectPublicKeyInfo and PKCS #8 under
// 1.2.840.10046.2.1), encryption with a nonce from the caller-fed random
// pool, decryption, and the offered raw-value signatures.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/bignum/BigNum.h"
#include "CertificateLib/pubkey/KeyInfoView.h"

enum : uint32_t {
    kElgPublicMagic = 0x456C4750u,  // 'ElGP'
    kElgPrivateMagic = 0x456C4753u, // 'ElGS'
};

// From the general heap; the numbers' limbs from the wiping allocator.
struct ElgamalKey {
    uint32_t magic;
    BigNum p;
    BigNum g;
    BigNum y;
    BigNum q;   // zero unless a key encoding supplied it; never used in arithmetic
    BigNum x;   // private records only (empty in public ones)

    void Destroy();
};

// Consecutive MPIs p, g, y (and x from the secret data); null on failure.
ElgamalKey* elg_newPublicFromMpis(const uint8_t* data, int32_t len);
ElgamalKey* elg_newPrivateFromMpis(const uint8_t* pub, int32_t pubLen, const uint8_t* sec, int32_t secLen);

// CR_OK; CR_UNEXPECTED_TAG for parameters that are not a SEQUENCE;
// CR_MALFORMED_KEY; CR_NO_MEMORY_DER.
CryptoResult elg_publicFromKeyInfo(ElgamalKey** out, const PkaKeyInfoView& info);
CryptoResult elg_privateFromKeyInfo(ElgamalKey** out, const PkaKeyInfoView& info);
template <class Spki>
CryptoResult elg_publicFromSpki(ElgamalKey** out, const Spki& spki)
{
    return elg_publicFromKeyInfo(out, pka_spkiView(spki));
}
template <class Pkcs8>
CryptoResult elg_privateFromPkcs8(ElgamalKey** out, const Pkcs8& info)
{
    return elg_privateFromKeyInfo(out, pka_pkcs8View(info));
}

uint32_t elg_getKeyBits(const ElgamalKey* key);
void elg_freeKey(ElgamalKey* key);

// MPI a, MPI b. CR_OK; CR_BUFFER_TOO_SMALL with the needed length
// 2 ((bits + 7) / 8 + 2); CR_WRONG_KEY when not a public key; CR_ARITHMETIC;
// CR_POOL_SHORT.
CryptoResult elg_encryptMpi(const ElgamalKey* key, uint8_t* out, int32_t* ioLen, const uint8_t* data,
                            int32_t len);
// The plaintext fills the whole out buffer (needed (bits + 7) / 8),
// left-padded with zeros. CR_OK; CR_BUFFER_TOO_SMALL; CR_WRONG_KEY when not
// a private key; CR_ARITHMETIC.
CryptoResult elg_decryptMpi(const ElgamalKey* key, uint8_t* out, int32_t* ioLen, const uint8_t* data,
                            int32_t len);
// SEQUENCE { INTEGER a, INTEGER b }.
CryptoResult elg_encryptDer(const ElgamalKey* key, uint8_t* out, int32_t* ioLen, const uint8_t* data,
                            int32_t len);
// Raw-value signatures: MPI r, MPI s.
CryptoResult elg_signMpi(const ElgamalKey* key, uint8_t* out, int32_t* ioLen, const uint8_t* value,
                         int32_t len);
// CR_OK valid; CR_WRONG_KEY for a mismatch, r or s out of range, or not a
// public key; CR_ARITHMETIC unreadable.
CryptoResult elg_verifyMpi(const ElgamalKey* key, const uint8_t* sig, int32_t sigLen, const uint8_t* value,
                           int32_t len);
CryptoResult elg_verifyDer(const ElgamalKey* key, const uint8_t* sig, int32_t sigLen, const uint8_t* value,
                           int32_t len);

// The cores (exposed for tests).
CryptoResult elg_makeNonce(BigNum& k, const BigNum& p);
CryptoResult elg_encryptCore(const ElgamalKey* key, BigNum& a, BigNum& b, const BigNum& m);
CryptoResult elg_decryptCore(const ElgamalKey* key, BigNum& m, const BigNum& a, const BigNum& b);
CryptoResult elg_signCore(const ElgamalKey* key, BigNum& r, BigNum& s, const BigNum& m);
CryptoResult elg_verifyCore(const ElgamalKey* key, const BigNum& r, const BigNum& s, const BigNum& m);

// CR_OK; CR_BUFFER_TOO_SMALL with the needed length; CR_DER_ENCODING.
CryptoResult elg_writeSpki(const ElgamalKey* key, uint8_t* out, int32_t* ioLen);
CryptoResult elg_writePkcs8(const ElgamalKey* key, uint8_t* out, int32_t* ioLen);
// New public record; null when the key is not private or memory runs short.
ElgamalKey* elg_derivePublic(ElgamalKey* key);
