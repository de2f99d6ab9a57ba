// ElGamal key record, imports, exports, encryption, decryption and the
// raw-value signatures.
#include "CertificateLib/pubkey/Elgamal.h"

#include <cstring>
#include <new>

#include "CertificateLib/RandomPool.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/platform/Platform.h"
#include "CertificateLib/pubkey/PkDer.h"

namespace {

// The X9.42 Diffie-Hellman identifier, whose parameters run p, g, q. That differs from DSA's p, q,
// g, so the two orders must not be mixed.
const char kElgOid[] = "1.2.840.10046.2.1";

// Places an empty record in zeroed heap memory and marks it with the magic that the predicates
// below test. Null means the allocation failed.
ElgamalKey* newRecord(uint32_t magic)
{
    void* mem = plat_heapAlloc(sizeof(ElgamalKey));
    if (!mem)
        return nullptr;
    std::memset(mem, 0, sizeof(ElgamalKey));
    ElgamalKey* k = new (mem) ElgamalKey;
    k->magic = magic;
    return k;
}

bool isPublic(const ElgamalKey* k) { return k && k->magic == kElgPublicMagic; }
bool isPrivate(const ElgamalKey* k) { return k && k->magic == kElgPrivateMagic; }
bool isElg(const ElgamalKey* k) { return isPublic(k) || isPrivate(k); }

// Fills nums in the order given, with off moving past each MPI. A false result can leave some
// numbers filled, so callers then destroy the record or drop the locals.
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

// Whole bytes needed for a value below p; the buffer sizes in the byte forms rest on this.
int32_t pBytes(const ElgamalKey* k) { return static_cast<int32_t>((bn_bitLength(k->p) + 7) / 8); }

// Parameters: a SEQUENCE (11 otherwise) holding p, g and, when bytes remain,
// q (12 when one cannot be read).
CryptoResult readParameters(ElgamalKey* k, const PkaKeyInfoView& info, bool* readable)
{
    *readable = false;
    if (!info.algorithm)
        return CR_UNEXPECTED_TAG;
    const Asn1Item& params = info.algorithm->parameters;
    if (!params.element || (params.tag & DER_TAG_NUMBER_MASK) != DER_SEQUENCE)
        return CR_UNEXPECTED_TAG;
    // A null k asks only for the shape check, which lets importers report a wrong tag before they
    // allocate.
    if (!k)
        return CR_OK;
    // A length of zero or less becomes 0, so the reads below fail instead of running with a huge
    // unsigned length.
    const size_t len = params.contentLength > 0 ? static_cast<size_t>(params.contentLength) : 0;
    size_t off = 0;
    // Unreadable numbers still return CR_OK; only readable stays false. Callers must therefore
    // test the flag and not just the code.
    if (!bn_readDerInteger(k->p, params.content, len, &off) || !bn_readDerInteger(k->g, params.content, len, &off))
        return CR_OK;
    // q is optional and stays empty when the data ends after g. Bytes after q are not refused, as
    // X9.42 allows further optional fields there.
    if (off < len && !bn_readDerInteger(k->q, params.content, len, &off))
        return CR_OK;
    *readable = true;
    return CR_OK;
}

// Demands that one INTEGER fills the key field exactly, so neither an empty field nor extra bytes
// pass.
bool readWholeInteger(BigNum& v, const uint8_t* data, int32_t len)
{
    if (!data || len <= 0)
        return false;
    size_t off = 0;
    return bn_readDerInteger(v, data, static_cast<size_t>(len), &off) && off == static_cast<size_t>(len);
}

// Converts the message or value to sign as it stands, with no hashing or padding. Zero length may
// come with a null pointer.
CryptoResult valueNumber(BigNum& m, const uint8_t* data, int32_t len)
{
    if (len < 0 || (len && !data))
        return CR_ARITHMETIC;
    return bn_fromBytes(m, data, static_cast<size_t>(len));
}

} // namespace

void ElgamalKey::Destroy()
{
    // Read before the wipe, since it tells whether x needs releasing.
    const bool priv = magic == kElgPrivateMagic;
    p.FreeLimbs();
    g.FreeLimbs();
    y.FreeLimbs();
    q.FreeLimbs();
    if (priv)
        x.FreeLimbs();
    // The record was built with placement new, so its destructor is called explicitly before the
    // memory is wiped and returned.
    this->~ElgamalKey();
    mem_wipe(this, sizeof(ElgamalKey));
    plat_heapFree(this);
}

ElgamalKey* elg_newPublicFromMpis(const uint8_t* data, int32_t len)
{
    ElgamalKey* k = newRecord(kElgPublicMagic);
    if (!k)
        return nullptr;
    // OpenPGP ElGamal keys carry no q, so q stays empty in records made from MPIs.
    BigNum* nums[3] = {&k->p, &k->g, &k->y};
    if (!readMpis(data, len, nums, 3)) {
        k->Destroy();
        return nullptr;
    }
    return k;
}

ElgamalKey* elg_newPrivateFromMpis(const uint8_t* pub, int32_t pubLen, const uint8_t* sec, int32_t secLen)
{
    ElgamalKey* k = newRecord(kElgPrivateMagic);
    if (!k)
        return nullptr;
    BigNum* nums[3] = {&k->p, &k->g, &k->y};
    BigNum* secret[1] = {&k->x};
    // Either failure drops the whole record, including any secret limbs already read.
    if (!readMpis(pub, pubLen, nums, 3) || !readMpis(sec, secLen, secret, 1)) {
        k->Destroy();
        return nullptr;
    }
    return k;
}

CryptoResult elg_publicFromKeyInfo(ElgamalKey** out, const PkaKeyInfoView& info)
{
    if (!out)
        return CR_MALFORMED_KEY;
    *out = nullptr;
    bool readable = false;
    // First pass, with no record: only the shape is checked, so nothing needs freeing on this
    // return.
    CryptoResult rc = readParameters(nullptr, info, &readable);
    if (rc)
        return rc;
    ElgamalKey* k = newRecord(kElgPublicMagic);
    if (!k)
        return CR_NO_MEMORY_DER;
    // Second pass fills the record. Its code can be ignored because the shape has already passed;
    // the outcome is in readable.
    readParameters(k, info, &readable);
    if (!readable || !readWholeInteger(k->y, info.key, info.keyLength)) {
        k->Destroy();
        return CR_MALFORMED_KEY;
    }
    *out = k;
    return CR_OK;
}

CryptoResult elg_privateFromKeyInfo(ElgamalKey** out, const PkaKeyInfoView& info)
{
    if (!out)
        return CR_MALFORMED_KEY;
    *out = nullptr;
    bool readable = false;
    CryptoResult rc = readParameters(nullptr, info, &readable);
    if (rc)
        return rc;
    ElgamalKey* k = newRecord(kElgPrivateMagic);
    if (!k)
        return CR_NO_MEMORY_DER;
    readParameters(k, info, &readable);
    // Only x is stored in the key field, so y = g^x mod p is rebuilt last, once p, g and x are
    // present.
    if (!readable || !readWholeInteger(k->x, info.key, info.keyLength) || bn_modExp(k->y, k->g, k->x, k->p)) {
        k->Destroy();
        return CR_MALFORMED_KEY;
    }
    *out = k;
    return CR_OK;
}

uint32_t elg_getKeyBits(const ElgamalKey* key) { return isElg(key) ? bn_bitLength(key->p) : 0; }

void elg_freeKey(ElgamalKey* key)
{
    // Does nothing for null or a record with another magic.
    if (isElg(key))
        key->Destroy();
}

// ---- cores ----

CryptoResult elg_makeNonce(BigNum& k, const BigNum& p)
{
    // Below 3, p - 1 would be at most 1 and leave no usable range for k.
    if (bn_compareSmall(p, 3) < 0)
        return CR_ARITHMETIC;
    const uint32_t count = (bn_bitLength(p) + 7) / 8;
    SecureBlock<uint8_t> buf(count);
    if (!buf)
        return CR_NO_MEMORY_BN;
    CryptoResult rc = rnd_getBytes(buf.get(), count);
    if (rc)
        return rc;
    BigNum pm1, g;
    rc = bn_fromBytes(k, buf.get(), count);
    // Wiped before the conversion's result is tested, so the bytes behind the nonce are cleared on
    // failure too.
    mem_wipe(buf.get(), count);
    // k is reduced below p - 1, halved and made odd. For an odd p, p - 1 is even, so an even k
    // could never be coprime to it. Halving starts the search in the lower half of the range.
    if (rc || (rc = bn_subSmall(pm1, p, 1)) || (rc = bn_mod(k, k, pm1)) || (rc = bn_shiftRight(k, k, 1)) ||
        (rc = bn_setBit(k, 0)))
        return rc;
    // Steps through odd values until k is coprime to p - 1, as elg_signCore must invert it. With p
    // = 23 and a random 43: 43 mod 22 = 21, halved 10, made odd 11; gcd(11, 22) = 11, so k becomes
    // 13. For an odd p it stops at p - 2 at the latest, since neighbours share no factor.
    for (;;) {
        if ((rc = bn_gcd(g, k, pm1)))
            return rc;
        if (bn_compareSmall(g, 1) == 0)
            return CR_OK;
        if ((rc = bn_addSmall(k, k, 2)))
            return rc;
    }
}

// Produces a = g^k and b = y^k m, both mod p. With p = 23, g = 5, y = 8, k = 3 and m = 7: a = 10,
// y^k = 6 and b = 42 mod 23 = 19. The caller keeps m below p, because decryption yields m modulo
// p.
CryptoResult elg_encryptCore(const ElgamalKey* key, BigNum& a, BigNum& b, const BigNum& m)
{
    if (!isPublic(key))
        return CR_WRONG_KEY;
    BigNum k, t;
    CryptoResult rc;
    // Every encryption needs its own nonce; two messages under one k would share the same mask
    // y^k.
    if ((rc = elg_makeNonce(k, key->p)))
        return rc;
    if ((rc = bn_modExp(a, key->g, k, key->p)) || (rc = bn_modExp(t, key->y, k, key->p)) ||
        (rc = bn_modMul(b, t, m, key->p)))
        return rc;
    return CR_OK;
}

CryptoResult elg_decryptCore(const ElgamalKey* key, BigNum& m, const BigNum& a, const BigNum& b)
{
    if (!isPrivate(key))
        return CR_WRONG_KEY;
    BigNum t, u;
    CryptoResult rc;
    // a^x equals y^k, the mask put on m. Continuing the example with x = 6: 10^6 mod 23 = 6, its
    // inverse is 4, and 19 * 4 mod 23 = 7.
    if ((rc = bn_modExp(t, a, key->x, key->p)))
        return rc;
    // Zero has no inverse; it arises when a is a multiple of p. Each inversion failure gets this
    // one code.
    if (bn_isZero(t) || bn_modInverse(u, t, key->p))
        return CR_ARITHMETIC;
    return bn_modMul(m, b, u, key->p);
}

CryptoResult elg_signCore(const ElgamalKey* key, BigNum& r, BigNum& s, const BigNum& m)
{
    if (!isPrivate(key))
        return CR_WRONG_KEY;
    BigNum k, kinv, t, pm1;
    CryptoResult rc;
    if ((rc = elg_makeNonce(k, key->p)))
        return rc;
    // Exponents of g count modulo p - 1, so s is worked out there while r is taken mod p. With p =
    // 23, g = 5, x = 6, k = 3 and m = 7: r = 10, x r mod 22 = 16, and 7 - 16 wraps to 13.
    if ((rc = bn_subSmall(pm1, key->p, 1)) || (rc = bn_modExp(r, key->g, k, key->p)) ||
        (rc = bn_modMul(t, key->x, r, pm1)) || (rc = bn_modSub(s, m, t, pm1)))
        return rc;
    if (bn_modInverse(kinv, k, pm1))
        return CR_ARITHMETIC;
    // Completes s = (m - x r) k^-1 mod (p - 1). In the example the inverse of 3 is 15, so s = 13 *
    // 15 mod 22 = 19.
    return bn_modMul(s, s, kinv, pm1);
}

CryptoResult elg_verifyCore(const ElgamalKey* key, const BigNum& r, const BigNum& s, const BigNum& m)
{
    if (!isPublic(key))
        return CR_WRONG_KEY;
    BigNum pm1, u, v, w;
    CryptoResult rc;
    if ((rc = bn_subSmall(pm1, key->p, 1)))
        return CR_ARITHMETIC;
    // r is used both as an exponent and as a base, which repeat with different periods, so it must
    // be held to 1 to p - 1. s is an exponent only and has to be below p - 1.
    if (bn_isZero(r) || bn_compare(r, key->p) >= 0 || bn_isZero(s) || bn_compare(s, pm1) >= 0)
        return CR_WRONG_KEY;
    // Checks y^r * r^s = g^m mod p. For the signing example, y = 8 gives 3 * 21 mod 23 = 17, and
    // 5^7 mod 23 is 17 as well.
    if ((rc = bn_modExp(u, key->y, r, key->p)) || (rc = bn_modExp(v, r, s, key->p)) ||
        (rc = bn_modMul(u, u, v, key->p)) || (rc = bn_modExp(w, key->g, m, key->p)))
        return rc;
    return bn_compare(u, w) == 0 ? CR_OK : CR_WRONG_KEY;
}

// ---- byte forms ----

CryptoResult elg_encryptMpi(const ElgamalKey* key, uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    // Either kind of record passes here, so both can be asked for the size; the test for a public
    // key follows the size query.
    if (!isElg(key) || !ioLen)
        return CR_WRONG_KEY;
    // Room for two numbers below p, each with its 2-byte bit count: a 1024-bit p needs 260 bytes.
    const int32_t need = 2 * (pBytes(key) + 2);
    if (!out || *ioLen < need) {
        *ioLen = need;
        return CR_BUFFER_TOO_SMALL;
    }
    if (!isPublic(key))
        return CR_WRONG_KEY;
    BigNum m, a, b;
    CryptoResult rc;
    if ((rc = valueNumber(m, data, len)) || (rc = elg_encryptCore(key, a, b, m)))
        return rc;
    size_t off = 0;
    if (!bn_writeMpiAt(out, static_cast<size_t>(need), &off, a) || !bn_writeMpiAt(out, static_cast<size_t>(need), &off, b))
        return CR_ARITHMETIC;
    *ioLen = static_cast<int32_t>(off);
    return CR_OK;
}

CryptoResult elg_decryptMpi(const ElgamalKey* key, uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    if (!isElg(key) || !ioLen)
        return CR_WRONG_KEY;
    // The plaintext number is below p, so p's byte length is enough whatever the ciphertext.
    const int32_t need = pBytes(key);
    if (!out || *ioLen < need) {
        *ioLen = need;
        return CR_BUFFER_TOO_SMALL;
    }
    if (!isPrivate(key))
        return CR_WRONG_KEY;
    BigNum a, b, m;
    BigNum* nums[2] = {&a, &b};
    if (!readMpis(data, len, nums, 2))
        return CR_ARITHMETIC;
    CryptoResult rc = elg_decryptCore(key, m, a, b);
    if (rc)
        return rc;
    // The caller's full length is passed, not need, and *ioLen is left unchanged on success. It
    // therefore does not tell how long the encrypted data was.
    return bn_toBytes(out, static_cast<size_t>(*ioLen), m);
}

CryptoResult elg_encryptDer(const ElgamalKey* key, uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    if (!isElg(key) || !ioLen)
        return CR_WRONG_KEY;
    using namespace pkder;
    // An upper bound taken from p, as a and b are not known yet. For a 1024-bit p with its top bit
    // set: 129 content bytes, 132 with header, 264 for both, 268 in all.
    const size_t maxInt = bn_derItemSize(bn_derIntegerContentSize(key->p));
    const size_t need = elementSize(2 * maxInt);
    // The length is reported through an int32_t, so a larger value could not be cast.
    if (need > 0x7FFFFFFFu)
        return CR_DER_ENCODING;
    if (!out || *ioLen < static_cast<int32_t>(need)) {
        *ioLen = static_cast<int32_t>(need);
        return CR_BUFFER_TOO_SMALL;
    }
    if (!isPublic(key))
        return CR_WRONG_KEY;
    BigNum m, a, b;
    CryptoResult rc;
    if ((rc = valueNumber(m, data, len)) || (rc = elg_encryptCore(key, a, b, m)))
        return rc;
    // The real numbers may be shorter than p, so the sizes are taken again and the output is
    // exactly this long, often less than the bound asked for.
    const size_t ints = bn_derIntegerSize(a) + bn_derIntegerSize(b);
    const size_t size = elementSize(ints);
    if (size > static_cast<size_t>(*ioLen))
        return CR_DER_ENCODING;
    Writer w(out, size);
    w.Header(DER_SEQUENCE_OCTET, ints);
    w.Integer(a);
    w.Integer(b);
    if (!w.Ok())
        return w.Failed() ? CR_ARITHMETIC : CR_DER_ENCODING;
    *ioLen = static_cast<int32_t>(size);
    return CR_OK;
}

CryptoResult elg_signMpi(const ElgamalKey* key, uint8_t* out, int32_t* ioLen, const uint8_t* value, int32_t len)
{
    if (!isElg(key) || !ioLen)
        return CR_WRONG_KEY;
    // The same bound as for encryption: r is below p and s below p - 1.
    const int32_t need = 2 * (pBytes(key) + 2);
    if (!out || *ioLen < need) {
        *ioLen = need;
        return CR_BUFFER_TOO_SMALL;
    }
    if (!isPrivate(key))
        return CR_WRONG_KEY;
    BigNum m, r, s;
    CryptoResult rc;
    if ((rc = valueNumber(m, value, len)) || (rc = elg_signCore(key, r, s, m)))
        return rc;
    // off starts at 0 and ends as the true length, since the second MPI directly follows the
    // first.
    size_t off = 0;
    if (!bn_writeMpiAt(out, static_cast<size_t>(need), &off, r) || !bn_writeMpiAt(out, static_cast<size_t>(need), &off, s))
        return CR_ARITHMETIC;
    *ioLen = static_cast<int32_t>(off);
    return CR_OK;
}

CryptoResult elg_verifyMpi(const ElgamalKey* key, const uint8_t* sig, int32_t sigLen, const uint8_t* value,
                           int32_t len)
{
    if (!isPublic(key))
        return CR_WRONG_KEY;
    BigNum r, s, m;
    BigNum* nums[2] = {&r, &s};
    // An unreadable signature gives CR_ARITHMETIC, which keeps it apart from the CR_WRONG_KEY of a
    // mismatch.
    if (!readMpis(sig, sigLen, nums, 2))
        return CR_ARITHMETIC;
    CryptoResult rc = valueNumber(m, value, len);
    if (rc)
        return rc;
    return elg_verifyCore(key, r, s, m);
}

CryptoResult elg_verifyDer(const ElgamalKey* key, const uint8_t* sig, int32_t sigLen, const uint8_t* value,
                           int32_t len)
{
    if (!isPublic(key))
        return CR_WRONG_KEY;
    if (!sig || sigLen < 0)
        return CR_DER_ENCODING;
    Asn1Item seq;
    // The expected tag is passed along, and a parse failure returns the parser's own code.
    CryptoResult rc = seq.Parse(sig, sigLen, nullptr, nullptr, DER_SEQUENCE);
    if (rc)
        return rc;
    BigNum r, s, m;
    const size_t clen = static_cast<size_t>(seq.contentLength);
    size_t off = 0;
    // The two INTEGERs must fill the SEQUENCE exactly. Unlike the MPI form, unreadable numbers
    // here give CR_DER_ENCODING.
    if (!bn_readDerInteger(r, seq.content, clen, &off) || !bn_readDerInteger(s, seq.content, clen, &off) || off != clen)
        return CR_DER_ENCODING;
    if ((rc = valueNumber(m, value, len)))
        return rc;
    return elg_verifyCore(key, r, s, m);
}

// ---- exports ----

namespace {

// Lists p, g, q in the order readParameters reads them. q is passed even when empty, as in keys
// read from MPIs. The pointers refer to the key, which must stay alive while they are used.
pkder::DlParams dlParams(const ElgamalKey* k)
{
    return pkder::DlParams{kElgOid, {&k->p, &k->g, &k->q}};
}

} // namespace

CryptoResult elg_writeSpki(const ElgamalKey* key, uint8_t* out, int32_t* ioLen)
{
    // Works for private records as well, since y is all that is taken besides the parameters.
    if (!isElg(key) || !ioLen)
        return CR_DER_ENCODING;
    return pkder::writeDlSpki(dlParams(key), key->y, out, ioLen);
}

CryptoResult elg_writePkcs8(const ElgamalKey* key, uint8_t* out, int32_t* ioLen)
{
    // Only x goes out with the parameters; an import computes y again.
    if (!isPrivate(key) || !ioLen)
        return CR_DER_ENCODING;
    return pkder::writeDlPkcs8(dlParams(key), key->x, out, ioLen);
}

// Unlike the DSA counterpart it returns the record directly, so null stands for a wrong key,
// failed arithmetic and lack of memory alike. The caller owns the result.
ElgamalKey* elg_derivePublic(ElgamalKey* key)
{
    if (!isPrivate(key))
        return nullptr;
    // A missing y is computed into the private record and kept there, so the source key may change
    // even if a later step fails.
    if ((!key->y.limbs || bn_isZero(key->y)) && bn_modExp(key->y, key->g, key->x, key->p))
        return nullptr;
    ElgamalKey* k = newRecord(kElgPublicMagic);
    if (!k)
        return nullptr;
    // Everything except x goes across, including q, which may be empty.
    if (k->p.Assign(key->p) || k->g.Assign(key->g) || k->y.Assign(key->y) || k->q.Assign(key->q)) {
        k->Destroy();
        return nullptr;
    }
    return k;
}
