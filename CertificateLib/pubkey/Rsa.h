// RSA: the two key records, the public and private (CRT) operations, key
// import and export as OpenPGP MPIs, RSAPublicKey in SubjectPublicKeyInfo and
// RSAPrivateKey in PKCS #8, and the offered key-pair generator.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/bignum/BigNum.h"
#include "CertificateLib/pubkey/KeyInfoView.h"

// The operations read the bit length as a signed 16-bit value: every import
// refuses a larger modulus with CR_WRONG_KEY.
enum : uint32_t { kRsaMaxModulusBits = 32767 };

// Records from the wiping allocator; every number is a heap BigNum.
struct RsaPublicKey {
    int32_t bits;      // bit length of n
    BigNum* n;
    BigNum* e;
    void* reserved;    // always null (released with the record when set)
};

struct RsaPrivateKey {
    int32_t bits;      // bit length of n
    BigNum* n;
    BigNum* e;
    BigNum* d;
    BigNum* p;         // the larger prime once checked
    BigNum* q;
    BigNum* dP;        // d mod (p - 1)
    BigNum* dQ;        // d mod (q - 1)
    BigNum* qInv;      // q^-1 mod p
    void* reserved;    // always null (released with the record when set)
};

// Data forms of rsa_publicOp / rsa_privateOp.
enum : uint32_t {
    kRsaInMpi = 0x1,   // input: one MPI (else raw, exactly L bytes)
    kRsaOutMpi = 0x2,  // output: one MPI into L + 2 bytes (else raw, L bytes)
};

// Modulus length in bytes L = (bits + 7) / 8.
inline int32_t rsa_modulusBytes(int32_t bits) { return bits > 0 ? (bits + 7) / 8 : 0; }

CryptoResult rsa_newPublicKey(RsaPublicKey** out);
CryptoResult rsa_newPrivateKey(RsaPrivateKey** out);
void rsa_freePublicKey(RsaPublicKey** key);
void rsa_freePrivateKey(RsaPrivateKey** key);
CryptoResult rsa_copyPublicKey(const RsaPrivateKey* key, RsaPublicKey** out);

// in/inLen: raw input must be exactly L bytes; an MPI input is read from at
// most L + 2 of the inLen bytes. out/outRoom: raw output needs L bytes, MPI
// output L + 2 (CR_ARITHMETIC otherwise); written (optional) gets the bytes
// written.
// CR_OK; CR_ARITHMETIC for unreadable input or output that does not fit;
// CR_RSA_ADVISORY (public operation only, output written); CR_NO_MEMORY_BN.
CryptoResult rsa_publicOp(const RsaPublicKey* key, const uint8_t* in, int32_t inLen, uint8_t* out,
                          int32_t outRoom, uint32_t flags, int32_t* written = nullptr);
// The private operation blinds its input with a fresh random r from the
// platform's strong generator (c r^e, then m r^-1) and checks its result
// with the public exponent before writing it: CR_PKA_FAILED when the
// generator fails, CR_VERIFY_FAILED when the result does not give the input
// back (nothing is written).
CryptoResult rsa_privateOp(const RsaPrivateKey* key, const uint8_t* in, int32_t inLen, uint8_t* out,
                           int32_t outRoom, uint32_t flags, int32_t* written = nullptr);
// Test only, for the suites' check of the private operation's result (the
// product never calls it): the next private operation computes a wrong half
// modulo p, as a fault would.
void rsa_testFaultNextCrtHalf();

// The shared checks of every public-key import (MPI, DER, SSH): bit length
// := that of n; CR_WRONG_KEY when n is zero or longer than
// kRsaMaxModulusBits.
CryptoResult rsa_checkPublicKey(RsaPublicKey* key);
// Key completion of every private-key import (larger prime first, d and qInv
// recomputed when inconsistent, n := p q when it differs, dP and dQ always
// recomputed): CR_OK; CR_ARITHMETIC when an inverse is missing; CR_WRONG_KEY
// when a modulus (given or recomputed) is longer than kRsaMaxModulusBits or a
// prime is below 3.
CryptoResult rsa_checkPrivateKey(RsaPrivateKey* key);

// OpenPGP MPIs. Public: n, e. Secret: d, p, q, u (RFC 4880 order, p < q,
// u = p^-1 mod q). CR_OK; CR_WRONG_KEY unreadable; the checks' codes;
// CR_NO_MEMORY_BN.
CryptoResult rsa_publicKeyFromMpis(RsaPublicKey** out, const uint8_t* data, int32_t len);
CryptoResult rsa_privateKeyFromMpis(RsaPrivateKey** out, const uint8_t* pub, int32_t pubLen,
                                    const uint8_t* sec, int32_t secLen);
CryptoResult rsa_writePublicMpis(const RsaPublicKey* key, uint8_t* out, int32_t* ioLen);
CryptoResult rsa_writeSecretMpis(const RsaPrivateKey* key, uint8_t* out, int32_t* ioLen);

// DER forms, over the pieces of a parsed SubjectPublicKeyInfo or
// PrivateKeyInfo (see KeyInfoView.h for the adapters taking the structures).
CryptoResult rsa_publicKeyFromKeyInfo(RsaPublicKey** out, const PkaKeyInfoView& info);
CryptoResult rsa_privateKeyFromKeyInfo(RsaPrivateKey** out, const PkaKeyInfoView& info);
template <class Spki>
CryptoResult rsa_publicKeyFromSpki(RsaPublicKey** out, const Spki& spki)
{
    return rsa_publicKeyFromKeyInfo(out, pka_spkiView(spki));
}
template <class Pkcs8>
CryptoResult rsa_privateKeyFromPkcs8(RsaPrivateKey** out, const Pkcs8& info)
{
    return rsa_privateKeyFromKeyInfo(out, pka_pkcs8View(info));
}
// SubjectPublicKeyInfo and PrivateKeyInfo writers: CR_OK; CR_BUFFER_TOO_SMALL
// with the needed length; CR_ARITHMETIC.
CryptoResult rsa_writeSpki(const RsaPublicKey* key, uint8_t* out, int32_t* ioLen);
CryptoResult rsa_writePkcs8(const RsaPrivateKey* key, uint8_t* out, int32_t* ioLen);

// Key-pair generation (offered; no road calls it). seed: a bytes, a = modulus
// bytes; e 0 means 65537; progress may be null. CR_OK; CR_ARITHMETIC;
// CR_WRONG_KEY for a self-test mismatch; CR_BAD_ARGUMENT; the progress
// object's stop code.
CryptoResult rsa_generateKey(RsaPrivateKey* key, const uint8_t* seed, int32_t a, uint32_t e,
                             cBnProgress* progress, int safePrimes);
// One prime search from the start value (candidate bits stay within its
// bit length); exposed for tests.
CryptoResult rsa_findPrime(BigNum& prime, const BigNum& start, const BigNum& e, int safePrimes,
                           cBnProgress* progress);
// The candidate filter of the search: 1 when gcd(candidate - 1, e) = 1.
int rsa_candidateFitsExponent(const BigNum& candidate, const BigNum& e);
CryptoResult rsa_completeFromPrimes(RsaPrivateKey* key);
CryptoResult rsa_selfTest(const RsaPrivateKey* key);
