// DSA key record, imports, exports, signing and verification.
#include "CertificateLib/pubkey/Dsa.h"

#include <cstring>
#include <new>

#include "CertificateLib/RandomPool.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/platform/Platform.h"
#include "CertificateLib/pubkey/PkDer.h"

namespace {

// Used for export only; the private import recognises DSA by the algorithm number below.
const char kDsaOid[] = "1.2.840.10040.4.1";
enum : uint8_t { kPkNumberDsa = 17 };
// Nonce draws that give r = 0 or s = 0 are repeated at most this often.
enum : int { kMaxNonceDraws = 64 };

// Builds an empty record in raw heap memory, which is why Destroy must run the destructor by hand.
// Returns null when the allocation fails.
DsaKey* newRecord(uint32_t magic)
{
    void* mem = plat_heapAlloc(sizeof(DsaKey));
    if (!mem)
        return nullptr;
    std::memset(mem, 0, sizeof(DsaKey));
    DsaKey* k = new (mem) DsaKey;
    // Default initialisation gives the plain integer fields no value, so they are set after
    // construction. The magic decides which operations accept the record.
    k->magic = magic;
    k->reserved = 0;
    return k;
}

bool isPublic(const DsaKey* k) { return k && k->magic == kDsaPublicMagic; }
bool isPrivate(const DsaKey* k) { return k && k->magic == kDsaPrivateMagic; }
bool isDsa(const DsaKey* k) { return isPublic(k) || isPrivate(k); }

// Reads count MPIs back to back: off carries the position from one to the next, so the order of
// nums must match the data. On failure the earlier numbers are already filled, and the caller has
// to discard them.
bool readMpis(const uint8_t* data, int32_t len, BigNum* const* nums, int count)
{
    if (!data || len < 0)
        return false;
    size_t off = 0;
    for (int i = 0; i < count; ++i)
        if (!bn_readMpiAt(*nums[i], data, static_cast<size_t>(len), &off))
            return false;
    return true;
}

// p, q, g from the Dss-Parms; 16 NULL or absent, 11 not a SEQUENCE, 12
// INTEGERs that do not fill it exactly.
CryptoResult checkParameters(const PkaKeyInfoView& info)
{
    // Callers run this before allocating a record. It also establishes that info.algorithm is not
    // null, which readParameters relies on.
    if (!info.algorithm)
        return CR_ELEMENT_ABSENT;
    const Asn1Item& params = info.algorithm->parameters;
    if (!params.element || (params.tag & DER_TAG_NUMBER_MASK) == DER_NULL)
        return CR_ELEMENT_ABSENT;
    // Only the tag number is compared, so the class and constructed bits play no part.
    if ((params.tag & DER_TAG_NUMBER_MASK) != DER_SEQUENCE)
        return CR_UNEXPECTED_TAG;
    return CR_OK;
}

bool readParameters(DsaKey* k, const PkaKeyInfoView& info)
{
    const Asn1Item& params = info.algorithm->parameters;
    if (!params.content || params.contentLength < 0)
        return false;
    const size_t len = static_cast<size_t>(params.contentLength);
    size_t off = 0;
    // The && chain fixes the reading order p, q, g, as each read advances off. The last test
    // refuses bytes left over after g.
    return bn_readDerInteger(k->p, params.content, len, &off) && bn_readDerInteger(k->q, params.content, len, &off) &&
           bn_readDerInteger(k->g, params.content, len, &off) && off == len;
}

// Reads y or x from the key field, which must hold exactly one INTEGER; empty data and trailing
// bytes are both refused.
bool readWholeInteger(BigNum& v, const uint8_t* data, int32_t len)
{
    if (!data || len <= 0)
        return false;
    size_t off = 0;
    return bn_readDerInteger(v, data, static_cast<size_t>(len), &off) && off == static_cast<size_t>(len);
}

// Turns the whole digest into a number without reducing it; the modular multiplications in the
// cores bring it below q. A null pointer is accepted only with length 0.
CryptoResult digestNumber(BigNum& h, const uint8_t* digest, int32_t len)
{
    if (len < 0 || (len && !digest))
        return CR_ARITHMETIC;
    return bn_fromBytes(h, digest, static_cast<size_t>(len));
}

// Rounds up to whole bytes: 1023 and 1024 bits both give 128, 1025 gives 129.
int32_t pBytes(const DsaKey* k) { return static_cast<int32_t>((bn_bitLength(k->p) + 7) / 8); }

} // namespace

void DsaKey::Destroy()
{
    // The magic is saved first because it decides whether x is released, and the wipe below erases
    // it.
    const bool priv = magic == kDsaPrivateMagic;
    p.FreeLimbs();
    g.FreeLimbs();
    q.FreeLimbs();
    y.FreeLimbs();
    if (priv)
        x.FreeLimbs();
    // The order matters: limbs are released while their pointers exist, the destructor ends the
    // object, then the raw bytes are wiped and freed. The pointer is dead for the caller
    // afterwards.
    this->~DsaKey();
    mem_wipe(this, sizeof(DsaKey));
    plat_heapFree(this);
}

DsaKey* dsa_newPublicFromMpis(const uint8_t* data, int32_t len)
{
    DsaKey* k = newRecord(kDsaPublicMagic);
    if (!k)
        return nullptr;
    BigNum* nums[4] = {&k->p, &k->q, &k->g, &k->y};
    // Destroy, rather than a plain heap free, also releases the limbs of numbers read before the
    // failure.
    if (!readMpis(data, len, nums, 4)) {
        k->Destroy();
        return nullptr;
    }
    return k;
}

DsaKey* dsa_newPrivateFromMpis(const uint8_t* pub, int32_t pubLen, const uint8_t* sec, int32_t secLen)
{
    DsaKey* k = newRecord(kDsaPrivateMagic);
    if (!k)
        return nullptr;
    BigNum* nums[4] = {&k->p, &k->q, &k->g, &k->y};
    BigNum* secret[1] = {&k->x};
    // The secret part is read only after the public part succeeds. The stored y is taken as given
    // and not compared with g^x.
    if (!readMpis(pub, pubLen, nums, 4) || !readMpis(sec, secLen, secret, 1)) {
        k->Destroy();
        return nullptr;
    }
    return k;
}

CryptoResult dsa_publicFromKeyInfo(DsaKey** out, const PkaKeyInfoView& info)
{
    if (!out)
        return CR_MALFORMED_KEY;
    *out = nullptr;
    // Shape errors are reported before anything is allocated, so they keep their own codes;
    // unreadable numbers later become CR_MALFORMED_KEY.
    CryptoResult rc = checkParameters(info);
    if (rc)
        return rc;
    DsaKey* k = newRecord(kDsaPublicMagic);
    if (!k)
        return CR_NO_MEMORY_DER;
    if (!readParameters(k, info) || !readWholeInteger(k->y, info.key, info.keyLength)) {
        k->Destroy();
        return CR_MALFORMED_KEY;
    }
    *out = k;
    return CR_OK;
}

CryptoResult dsa_privateFromKeyInfo(DsaKey** out, const PkaKeyInfoView& info)
{
    if (!out)
        return CR_MALFORMED_KEY;
    *out = nullptr;
    if (pka_keyInfoAlgorithm(info) != kPkNumberDsa)
        return CR_DER_ENCODING;
    CryptoResult rc = checkParameters(info);
    if (rc)
        return rc;
    DsaKey* k = newRecord(kDsaPrivateMagic);
    if (!k)
        return CR_NO_MEMORY_DER;
    // The key field holds only x, so y = g^x mod p is computed here. It must come last, since it
    // needs p, g and x. Any failure in the chain, including one inside bn_modExp, is reported as a
    // malformed key.
    if (!readParameters(k, info) || !readWholeInteger(k->x, info.key, info.keyLength) ||
        bn_modExp(k->y, k->g, k->x, k->p)) {
        k->Destroy();
        return CR_MALFORMED_KEY;
    }
    *out = k;
    return CR_OK;
}

uint32_t dsa_getKeyBits(const DsaKey* key) { return isDsa(key) ? bn_bitLength(key->p) : 0; }

void dsa_freeKey(DsaKey* key)
{
    // Null and foreign records fail the magic test and are ignored.
    if (isDsa(key))
        key->Destroy();
}

// ---- signatures ----

CryptoResult dsa_makeNonce(BigNum& k, const BigNum& q)
{
    const uint32_t nBits = bn_bitLength(q);
    // A q of 0 or 1 is refused, since q - 1 serves as a modulus below and must not be zero.
    if (nBits < 2)
        return CR_ARITHMETIC;
    // Taking 64 bits more than q has makes the bias of the later reduction negligible. A 160-bit q
    // takes 224 bits, or 28 bytes.
    const uint32_t count = (nBits + 64) / 8;
    SecureBlock<uint8_t> buf(count);
    if (!buf)
        return CR_NO_MEMORY_BN;
    CryptoResult rc = rnd_getBytes(buf.get(), count);
    if (rc)
        return rc;
    BigNum c, qm1;
    rc = bn_fromBytes(c, buf.get(), count);
    // The raw bytes determine the nonce, so they are wiped before the conversion result is even
    // looked at.
    mem_wipe(buf.get(), count);
    // Reducing by q - 1 and adding 1 gives 1 to q - 1, never 0. With q = 11, c = 37 gives 7 + 1 =
    // 8 and c = 40 gives 0 + 1 = 1.
    if (rc || (rc = bn_subSmall(qm1, q, 1)) || (rc = bn_mod(k, c, qm1)) || (rc = bn_addSmall(k, k, 1)))
        return rc;
    return CR_OK;
}

// Computes r = (g^k mod p) mod q and s = k^-1 (h + x r) mod q. With p = 23, q = 11, g = 4, x = 3,
// h = 6 and k = 5: g^k mod p is 12, r = 1, the inverse of 5 is 9, and s = 9 * 9 mod 11 = 4.
CryptoResult dsa_signCore(const DsaKey* key, BigNum& r, BigNum& s, const uint8_t* digest, int32_t digestLen)
{
    if (!isPrivate(key))
        return CR_WRONG_KEY;
    if (bn_compareSmall(key->q, 2) <= 0 || bn_isZero(key->p))
        return CR_ARITHMETIC;
    BigNum h, k, kinv, t;
    CryptoResult rc = digestNumber(h, digest, digestLen);
    if (rc)
        return rc;
    for (int draw = 0; draw < kMaxNonceDraws; ++draw) {
        // Each pass draws a fresh nonce. Reusing one for two digests would let x be worked out
        // from the two signatures.
        if ((rc = dsa_makeNonce(k, key->q)))
            return rc;
        if ((rc = bn_modInverse(kinv, k, key->q)))
            return CR_ARITHMETIC;
        if ((rc = bn_modExp(t, key->g, k, key->p)) || (rc = bn_mod(r, t, key->q)))
            return rc;
        // With r = 0 the private key would drop out of s, and dsa_verifyCore refuses such a
        // signature.
        if (bn_isZero(r))
            continue;
        // t may exceed q after h is added; the multiplication by kinv reduces it.
        if ((rc = bn_modMul(t, key->x, r, key->q)) || (rc = bn_add(t, t, h)) ||
            (rc = bn_modMul(s, kinv, t, key->q)))
            return rc;
        // A zero s has no inverse for the verifier, so it leads to another draw. When the draws
        // run out, the result is CR_ARITHMETIC.
        if (!bn_isZero(s))
            return CR_OK;
    }
    return CR_ARITHMETIC;
}

CryptoResult dsa_verifyCore(const DsaKey* key, const BigNum& r, const BigNum& s, const uint8_t* digest,
                            int32_t digestLen)
{
    // A private record is refused even though it has y; dsa_derivePublic makes one that is
    // accepted.
    if (!isPublic(key))
        return CR_WRONG_KEY;
    if (bn_isZero(s))
        return CR_ARITHMETIC;
    // Both numbers must lie in 1 to q - 1, and this comes before any modular work. Zero s has its
    // own code above.
    if (bn_isZero(r) || bn_compare(r, key->q) >= 0 || bn_compare(s, key->q) >= 0)
        return CR_WRONG_KEY;
    BigNum h, w, u1, u2, a, b, v;
    CryptoResult rc = digestNumber(h, digest, digestLen);
    if (rc)
        return rc;
    if ((rc = bn_modInverse(w, s, key->q)))
        return rc == CR_NO_INVERSE ? CR_NO_INVERSE : rc;
    // Rebuilds g^k as g^(h w) * y^(r w) mod p, with w the inverse of s. For the signing example, y
    // = 18, w = 3, u1 = 7 and u2 = 3, so 8 * 13 mod 23 = 12, and 12 mod 11 = 1 equals r.
    if ((rc = bn_modMul(u1, h, w, key->q)) || (rc = bn_modMul(u2, r, w, key->q)) ||
        (rc = bn_modExp(a, key->g, u1, key->p)) || (rc = bn_modExp(b, key->y, u2, key->p)) ||
        (rc = bn_modMul(v, a, b, key->p)) || (rc = bn_mod(v, v, key->q)))
        return rc;
    return bn_compare(v, r) == 0 ? CR_OK : CR_WRONG_KEY;
}

CryptoResult dsa_verifyMpi(const DsaKey* key, const uint8_t* sig, int32_t sigLen, const uint8_t* digest,
                           int32_t digestLen)
{
    // Tested here as well as in the core, so that a wrong key is reported ahead of an unreadable
    // signature.
    if (!isPublic(key))
        return CR_WRONG_KEY;
    BigNum r, s;
    BigNum* nums[2] = {&r, &s};
    if (!readMpis(sig, sigLen, nums, 2))
        return CR_ARITHMETIC;
    return dsa_verifyCore(key, r, s, digest, digestLen);
}

CryptoResult dsa_signMpi(const DsaKey* key, uint8_t* out, int32_t* ioLen, const uint8_t* digest, int32_t digestLen)
{
    if (!ioLen)
        return CR_WRONG_KEY;
    if (!isDsa(key))
        return CR_WRONG_KEY;
    // An MPI is a 2-byte bit count plus the number. Sizing by p is generous, since r and s are
    // below q: a 1024-bit p asks for 2 * (128 + 2) = 260 bytes. The true length is stored on
    // success.
    const int32_t need = 2 * (pBytes(key) + 2);
    if (!out || *ioLen < need) {
        *ioLen = need;
        return CR_BUFFER_TOO_SMALL;
    }
    // Tested after the size query, so a public record can still be asked for the buffer size.
    if (!isPrivate(key))
        return CR_WRONG_KEY;
    BigNum r, s;
    CryptoResult rc = dsa_signCore(key, r, s, digest, digestLen);
    if (rc)
        return rc;
    size_t off = 0;
    if (!bn_writeMpiAt(out, static_cast<size_t>(need), &off, r) || !bn_writeMpiAt(out, static_cast<size_t>(need), &off, s))
        return CR_ARITHMETIC;
    *ioLen = static_cast<int32_t>(off);
    return CR_OK;
}

CryptoResult dsa_verifyDer(const DsaKey* key, const uint8_t* sig, int32_t sigLen, const uint8_t* digest,
                           int32_t digestLen)
{
    if (!isPublic(key))
        return CR_WRONG_KEY;
    if (!sig || sigLen < 0)
        return CR_ARITHMETIC;
    Asn1Item seq;
    CryptoResult rc = seq.Parse(sig, sigLen);
    if (rc)
        return rc;
    BigNum r, s;
    const size_t len = static_cast<size_t>(seq.contentLength);
    size_t off = 0;
    if (!bn_readDerInteger(r, seq.content, len, &off) || !bn_readDerInteger(s, seq.content, len, &off))
        return CR_ARITHMETIC;
    return dsa_verifyCore(key, r, s, digest, digestLen);
}

CryptoResult dsa_signDer(const DsaKey* key, uint8_t* out, int32_t* ioLen, const uint8_t* digest, int32_t digestLen)
{
    if (!isPrivate(key) || !ioLen)
        return CR_WRONG_KEY;
    // r and s are below q, so q's INTEGER size bounds them and the length is known before signing.
    // For a 160-bit q with its top bit set: 21 content bytes, 23 with header, 46 for both, 48 in
    // all.
    const size_t c = bn_derIntegerContentSize(key->q);
    const size_t i = bn_derIntegerSize(key->q);
    const size_t need = pkder::elementSize(2 * i);
    // Keeps the casts to int32_t below from overflowing.
    if (need > 0x7FFFFFFFu)
        return CR_DER_ENCODING;
    if (!out || *ioLen < static_cast<int32_t>(need)) {
        *ioLen = static_cast<int32_t>(need);
        return CR_BUFFER_TOO_SMALL;
    }
    BigNum r, s;
    CryptoResult rc = dsa_signCore(key, r, s, digest, digestLen);
    if (rc)
        return rc;
    Asn1Item seq;
    // A cross-check: the ASN.1 item must arrive at the same total as elementSize before anything
    // is written.
    if (seq.PrepareWrite(DER_SEQUENCE_OCTET, static_cast<int32_t>(2 * i)) != static_cast<int32_t>(need))
        return CR_DER_ENCODING;
    pkder::Writer w(out, need);
    w.Header(DER_SEQUENCE_OCTET, 2 * i);
    w.Integer(r, c);
    w.Integer(s, c);
    // On failure *ioLen stays as the caller passed it, though out may be partly written.
    if (!w.Ok())
        return CR_ARITHMETIC;
    *ioLen = static_cast<int32_t>(need);
    return CR_OK;
}

// ---- exports ----

namespace {

// The order p, q, g is the one readParameters expects. The result points into the record, so it
// must not outlive the key.
pkder::DlParams dlParams(const DsaKey* k)
{
    return pkder::DlParams{kDsaOid, {&k->p, &k->q, &k->g}};
}

} // namespace

CryptoResult dsa_writeSpki(const DsaKey* key, uint8_t* out, int32_t* ioLen)
{
    // A private record is accepted too, because only its public value y is written.
    if (!isDsa(key) || !ioLen)
        return CR_DER_ENCODING;
    return pkder::writeDlSpki(dlParams(key), key->y, out, ioLen);
}

CryptoResult dsa_writePkcs8(const DsaKey* key, uint8_t* out, int32_t* ioLen)
{
    if (!isPrivate(key) || !ioLen)
        return CR_DER_ENCODING;
    return pkder::writeDlPkcs8(dlParams(key), key->x, out, ioLen);
}

CryptoResult dsa_derivePublic(DsaKey* key, DsaKey** out)
{
    if (!out)
        return CR_DER_ENCODING;
    *out = nullptr;
    if (!isPrivate(key))
        return CR_DER_ENCODING;
    // The computed y stays in the private record, which is why key is not const, and later calls
    // skip this step.
    if ((!key->y.limbs || bn_isZero(key->y)) && bn_modExp(key->y, key->g, key->x, key->p))
        return CR_NO_MEMORY_OBJECT;
    DsaKey* k = newRecord(kDsaPublicMagic);
    if (!k)
        return CR_NO_MEMORY_OBJECT;
    k->reserved = key->reserved;
    // x is left out. A failure part way discards the new record but leaves the source key intact.
    if (k->p.Assign(key->p) || k->g.Assign(key->g) || k->q.Assign(key->q) || k->y.Assign(key->y)) {
        k->Destroy();
        return CR_NO_MEMORY_OBJECT;
    }
    *out = k;
    return CR_OK;
}
