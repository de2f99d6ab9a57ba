// RSA key records, operations and key encodings.
#include "CertificateLib/pubkey/Rsa.h"

#include <atomic>
#include <cstring>

#include "CertificateLib/SecureMem.h"
#include "CertificateLib/platform/Platform.h"
#include "CertificateLib/pubkey/PkDer.h"

namespace {

// Builds, completes, uses and encodes RSA key records. Each import allocates a zeroed record,
// reads the numbers into it with a running offset, and passes it through the public or private
// check, which sets bits; the operations refuse a record whose bits is not positive. The private
// operation needs the larger prime in p, an order that rsa_checkPrivateKey sets up. An import
// hands out its record only on success and frees it otherwise. The writers compute the full size
// before they write, so a null buffer serves to ask for the length.
const char kRsaOid[] = "1.2.840.113549.1.1.1";

// Arithmetic failures other than memory are reported as 3.
CryptoResult arith(CryptoResult rc) { return rc == CR_OK || rc == CR_NO_MEMORY_BN ? rc : CR_ARITHMETIC; }

// Set by rsa_testFaultNextCrtHalf and taken back with an exchange in rsa_privateOp, so one setting
// spoils one operation even when several threads run.
std::atomic<bool> g_faultNextCrtHalf{false};

// A blinding factor: r in [2, n) drawn from the platform's strong generator,
// with r^-1 mod n. A draw without an inverse (r shares a prime with n) is
// drawn again.
CryptoResult drawBlinding(BigNum& r, BigNum& rInverse, const BigNum& n, int32_t L)
{
    SecureBlock<uint8_t> bytes(static_cast<size_t>(L));
    if (!bytes)
        return CR_NO_MEMORY_BN;
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!plat_strongRandom(bytes.get(), static_cast<size_t>(L)))
            return CR_PKA_FAILED;
        CryptoResult rc = bn_fromBytes(r, bytes.get(), static_cast<size_t>(L));
        // The L random bytes can form a number above n, so the draw is reduced before it is
        // judged.
        if (!rc)
            rc = bn_mod(r, r, n);
        if (rc)
            return arith(rc);
        // Zero has no inverse and one would leave the input unblinded, so both are drawn again.
        if (bn_compareSmall(r, 2) < 0)
            continue;
        rc = bn_modInverse(rInverse, r, n);
        // A memory failure ends the loop at once. Any other failure counts as a missing inverse
        // and costs one of the 16 attempts.
        if (rc == CR_OK || rc == CR_NO_MEMORY_BN)
            return rc;
    }
    return CR_ARITHMETIC;
}

// x^e mod n with the public exponent: square and multiply for the usual
// short exponents (a Montgomery set-up over n costs more than the whole
// ladder), the general exponentiation otherwise.
CryptoResult publicPower(BigNum& r, const BigNum& x, const BigNum& e, const BigNum& n)
{
    // For example, 65537 has 17 bits and takes the square and multiply path.
    return bn_bitLength(e) <= 64 ? bn_modExpBinary(r, x, e, n) : bn_modExp(r, x, e, n);
}

} // namespace

CryptoResult rsa_newPublicKey(RsaPublicKey** out)
{
    if (!out)
        return CR_ARITHMETIC;
    *out = nullptr;
    RsaPublicKey* k = static_cast<RsaPublicKey*>(mem_secureAlloc(sizeof(RsaPublicKey)));
    if (!k)
        return CR_NO_MEMORY_BN;
    // Zeroing makes every pointer null, so a release after a partial failure never meets an
    // uninitialised one.
    std::memset(k, 0, sizeof *k);
    k->n = bn_newZero();
    k->e = bn_newZero();
    if (!k->n || !k->e) {
        rsa_freePublicKey(&k);
        return CR_NO_MEMORY_BN;
    }
    *out = k;
    return CR_OK;
}

CryptoResult rsa_newPrivateKey(RsaPrivateKey** out)
{
    if (!out)
        return CR_ARITHMETIC;
    *out = nullptr;
    RsaPrivateKey* k = static_cast<RsaPrivateKey*>(mem_secureAlloc(sizeof(RsaPrivateKey)));
    if (!k)
        return CR_NO_MEMORY_BN;
    std::memset(k, 0, sizeof *k);
    BigNum* nums[8];
    bool ok = true;
    // The allocation stands before "&& ok" on purpose: it runs in all eight passes, so every entry
    // of nums is set even after a failure. With the operands swapped, the entries after a failure
    // would be garbage that rsa_freePrivateKey would then delete.
    for (int i = 0; i < 8; ++i)
        ok = (nums[i] = bn_newZero()) != nullptr && ok;
    k->n = nums[0];
    k->e = nums[1];
    k->d = nums[2];
    k->p = nums[3];
    k->q = nums[4];
    k->dP = nums[5];
    k->dQ = nums[6];
    k->qInv = nums[7];
    if (!ok) {
        rsa_freePrivateKey(&k);
        return CR_NO_MEMORY_BN;
    }
    *out = k;
    return CR_OK;
}

void rsa_freePublicKey(RsaPublicKey** key)
{
    if (!key || !*key)
        return;
    RsaPublicKey* k = *key;
    // The numbers go first, because wiping the record also erases the only pointers to them.
    bn_delete(k->n);
    bn_delete(k->e);
    mem_secureFree(k->reserved);
    mem_wipe(k, sizeof *k);
    mem_secureFree(k);
    *key = nullptr;
}

void rsa_freePrivateKey(RsaPrivateKey** key)
{
    if (!key || !*key)
        return;
    RsaPrivateKey* k = *key;
    BigNum* nums[8] = {k->n, k->e, k->d, k->p, k->q, k->dP, k->dQ, k->qInv};
    for (BigNum* b : nums)
        bn_delete(b);
    mem_secureFree(k->reserved);
    // The wipe must come after the deletes and before the record's own release, as it clears the
    // pointers the deletes need.
    mem_wipe(k, sizeof *k);
    mem_secureFree(k);
    *key = nullptr;
}

// The new record has its own BigNum objects and is released separately with rsa_freePublicKey. The
// value of bits is taken over as it stands, so the private key must have been completed first.
CryptoResult rsa_copyPublicKey(const RsaPrivateKey* key, RsaPublicKey** out)
{
    if (!out)
        return CR_ARITHMETIC;
    *out = nullptr;
    if (!key || !key->n || !key->e)
        return CR_ARITHMETIC;
    RsaPublicKey* k = nullptr;
    CryptoResult rc = rsa_newPublicKey(&k);
    if (rc)
        return rc;
    if ((rc = k->n->Assign(*key->n)) || (rc = k->e->Assign(*key->e))) {
        rsa_freePublicKey(&k);
        return rc;
    }
    k->bits = key->bits;
    *out = k;
    return CR_OK;
}

// ---- operations ----

namespace {

CryptoResult readInput(BigNum& v, const uint8_t* in, int32_t inLen, int32_t L, uint32_t flags)
{
    if (!in || inLen < 0)
        return CR_ARITHMETIC;
    if (flags & kRsaInMpi) {
        // An MPI is a two-byte bit count followed by the magnitude, so a value as long as the
        // modulus takes L + 2 bytes. For 2048 bits L is 256 and at most 258 bytes are looked at.
        const size_t avail = static_cast<size_t>(inLen < L + 2 ? inLen : L + 2);
        return bn_readMpi(v, in, avail) ? CR_OK : CR_ARITHMETIC;
    }
    // Raw input has a fixed width: a caller whose value has lost its leading zeros must pad it
    // back to L bytes, or it is refused here.
    if (inLen < L)
        return CR_ARITHMETIC;
    return arith(bn_fromBytes(v, in, static_cast<size_t>(L)));
}

CryptoResult writeOutput(uint8_t* out, int32_t outRoom, int32_t L, uint32_t flags, const BigNum& v,
                         int32_t* written)
{
    if (!out || outRoom < 0)
        return CR_ARITHMETIC;
    if (flags & kRsaOutMpi) {
        const size_t room = static_cast<size_t>(outRoom < L + 2 ? outRoom : L + 2);
        const size_t n = bn_writeMpi(out, room, v);
        if (!n)
            return CR_ARITHMETIC;
        if (written)
            *written = static_cast<int32_t>(n);
        return CR_OK;
    }
    // The room and the value are both tested before anything is written. A value with fewer
    // significant bytes still fills the whole L bytes, and written reports L.
    if (outRoom < L || (bn_bitLength(v) + 7) / 8 > static_cast<uint32_t>(L))
        return CR_ARITHMETIC;
    CryptoResult rc = bn_toBytes(out, static_cast<size_t>(L), v);
    if (rc)
        return rc;
    if (written)
        *written = L;
    return CR_OK;
}

} // namespace

CryptoResult rsa_publicOp(const RsaPublicKey* key, const uint8_t* in, int32_t inLen, uint8_t* out,
                          int32_t outRoom, uint32_t flags, int32_t* written)
{
    if (!key || !key->n || !key->e || key->bits <= 0)
        return CR_ARITHMETIC;
    const int32_t L = rsa_modulusBytes(key->bits);
    BigNum m, c;
    CryptoResult rc = readInput(m, in, inLen, L, flags);
    if (rc)
        return rc;
    if ((rc = bn_modExp(c, m, *key->e, *key->n)))
        return arith(rc);
    if ((rc = writeOutput(out, outRoom, L, flags, c, written)))
        return rc;
    // Counts the significant bytes of the value, so leading zeros of raw input do not make it
    // longer.
    const int32_t inBytes = static_cast<int32_t>((bn_bitLength(m) + 7) / 8);
    // The advisory comes after the output is written, so callers must not treat it as a failed
    // operation. For L = 256 the limit is 2 * 85 = 170: with e = 3 an input of 169 bytes gets the
    // advisory and one of 170 bytes does not.
    if (bn_compareSmall(*key->e, 4097) < 0 && inBytes < 2 * (L / 3))
        return CR_RSA_ADVISORY;
    return CR_OK;
}

CryptoResult rsa_privateOp(const RsaPrivateKey* key, const uint8_t* in, int32_t inLen, uint8_t* out,
                           int32_t outRoom, uint32_t flags, int32_t* written)
{
    // d is not required, since the work is done with dP and dQ. e is, because both the blinding
    // and the final check raise to it.
    if (!key || !key->n || !key->e || !key->p || !key->q || !key->dP || !key->dQ || !key->qInv || key->bits <= 0 ||
        bn_isZero(*key->n) || bn_isZero(*key->e))
        return CR_ARITHMETIC;
    const BigNum& n = *key->n;
    const int32_t L = rsa_modulusBytes(key->bits);
    BigNum c, r, rInverse, blinded, t, m1, m2, h, m, check;
    CryptoResult rc = readInput(c, in, inLen, L, flags);
    if (rc)
        return rc;
    // The input is not compared with n: c and c mod n give the same result.
    if ((rc = bn_mod(c, c, n)))
        return arith(rc);
    // Blinding: the exponentiations see c r^e, never c itself, so their time
    // tells nothing of the secret exponents; m = (c r^e)^d r^-1 = c^d mod n.
    if ((rc = drawBlinding(r, rInverse, n, L)))
        return rc;
    if ((rc = publicPower(t, r, *key->e, n)) || (rc = bn_modMul(blinded, c, t, n)))
        return arith(rc);
    // One exponentiation modulo each prime replaces a single one modulo n. With p = 11, q = 5, dP
    // = 7, dQ = 3 and a blinded value of 52, m1 = 8^7 mod 11 = 2 and m2 = 2^3 mod 5 = 3.
    if ((rc = bn_mod(t, blinded, *key->p)) || (rc = bn_modExp(m1, t, *key->dP, *key->p)) ||
        (rc = bn_mod(t, blinded, *key->q)) || (rc = bn_modExp(m2, t, *key->dQ, *key->q)))
        return arith(rc);
    // Adding 1 makes the half wrong modulo p, which the comparison with c further down must catch.
    if (g_faultNextCrtHalf.exchange(false) && (rc = bn_addSmall(m1, m1, 1)))
        return arith(rc);
    // Keeps the difference m1 - m2 from going below zero. One addition of p is enough because m2 <
    // q < p, which holds only while the larger prime is in p. In the example 2 < 3, so m1 becomes
    // 13.
    if (bn_compare(m1, m2) < 0 && (rc = bn_add(m1, m1, *key->p)))
        return arith(rc);
    // Joins the halves as m2 + q * ((m1 - m2) * qInv mod p), then multiplies by r^-1 to remove the
    // blinding. In the example qInv = 9, h = 10 * 9 mod 11 = 2 and m = 3 + 2 * 5 = 13; indeed 13^3
    // mod 55 = 52.
    if ((rc = bn_sub(t, m1, m2)) || (rc = bn_mod(t, t, *key->p)) || (rc = bn_modMul(h, t, *key->qInv, *key->p)) ||
        (rc = bn_mul(t, h, *key->q)) || (rc = bn_add(m, m2, t)) || (rc = bn_modMul(m, m, rInverse, n)))
        return arith(rc);
    // A fault in either half would give a result that reveals a prime: the
    // result leaves only when the public exponent takes it back to c.
    if ((rc = publicPower(check, m, *key->e, n)))
        return arith(rc);
    // c was reduced modulo n at the start, so this comparison also holds for an input that was n
    // or larger.
    if (bn_compare(check, c) != 0)
        return CR_VERIFY_FAILED;
    return writeOutput(out, outRoom, L, flags, m, written);
}

void rsa_testFaultNextCrtHalf() { g_faultNextCrtHalf.store(true); }

// ---- checks ----

CryptoResult rsa_checkPublicKey(RsaPublicKey* key)
{
    if (!key || !key->n || !key->e)
        return CR_WRONG_KEY;
    const uint32_t bits = bn_bitLength(*key->n);
    if (bits == 0 || bits > kRsaMaxModulusBits)
        return CR_WRONG_KEY;
    // A new record has bits 0, which rsa_publicOp refuses, so a key read from outside becomes
    // usable only here.
    key->bits = static_cast<int32_t>(bits);
    return CR_OK;
}

// Works in place and in a fixed order: the primes are ordered first, then d, qInv and n are
// settled, and dP and dQ are derived last. A failure can leave the record half changed, so the
// imports free it on any error.
CryptoResult rsa_checkPrivateKey(RsaPrivateKey* key)
{
    if (!key || !key->n || !key->e || !key->d || !key->p || !key->q || !key->dP || !key->dQ || !key->qInv)
        return CR_ARITHMETIC;
    // Bound the work before any arithmetic: the record must describe a
    // modulus the operations can carry.
    if (bn_bitLength(*key->n) > kRsaMaxModulusBits || bn_bitLength(*key->p) > kRsaMaxModulusBits ||
        bn_bitLength(*key->q) > kRsaMaxModulusBits || bn_bitLength(*key->d) > kRsaMaxModulusBits ||
        bn_bitLength(*key->e) > kRsaMaxModulusBits)
        return CR_WRONG_KEY;
    // With both primes at least 3, p - 1 and q - 1 are at least 2, so no reduction below has a
    // modulus of 0 or 1.
    if (bn_compareSmall(*key->p, 3) < 0 || bn_compareSmall(*key->q, 3) < 0)
        return CR_WRONG_KEY;
    // p q has at least bits(p) + bits(q) - 1 bits.
    if (bn_bitLength(*key->p) + bn_bitLength(*key->q) - 1 > kRsaMaxModulusBits)
        return CR_WRONG_KEY;
    // The OpenPGP order has the smaller prime first, so such keys are swapped here, and their u
    // then fits as qInv unchanged. For 5, 11 and u = 9 the swap gives p = 11 and q = 5, and 9 * 5
    // = 45 is 1 mod 11. dP and dQ need no swap because they are recomputed.
    if (bn_compare(*key->p, *key->q) < 0) {
        BigNum* t = key->p;
        key->p = key->q;
        key->q = t;
    }
    BigNum pm1, qm1, phi, t, pq;
    CryptoResult rc;
    if ((rc = bn_subSmall(pm1, *key->p, 1)) || (rc = bn_subSmall(qm1, *key->q, 1)) || (rc = bn_mul(phi, pm1, qm1)))
        return arith(rc);
    if ((rc = bn_modMul(t, *key->d, *key->e, phi)))
        return arith(rc);
    // A d that is valid only modulo lcm(p - 1, q - 1) is replaced as well. For primes 11 and 5
    // with e = 3, d = 7 gives 21 mod 40, not 1, so d becomes 27.
    if (bn_compareSmall(t, 1) != 0 && (rc = bn_modInverse(*key->d, *key->e, phi)))
        return arith(rc);
    if ((rc = bn_modMul(t, *key->qInv, *key->q, *key->p)))
        return arith(rc);
    if (bn_compareSmall(t, 1) != 0 && (rc = bn_modInverse(*key->qInv, *key->q, *key->p)))
        return arith(rc);
    if ((rc = bn_mul(pq, *key->p, *key->q)))
        return arith(rc);
    if (bn_compare(pq, *key->n) != 0 && (rc = key->n->Assign(pq)))
        return arith(rc);
    // Measured again because n may have just been replaced, and because a product can have one bit
    // more than the lower bound tested above.
    const uint32_t bits = bn_bitLength(*key->n);
    if (bits > kRsaMaxModulusBits)
        return CR_WRONG_KEY;
    key->bits = static_cast<int32_t>(bits);
    // Must follow the settling of d: values taken from a rejected d would not match it.
    if ((rc = bn_mod(*key->dP, *key->d, pm1)) || (rc = bn_mod(*key->dQ, *key->d, qm1)))
        return arith(rc);
    return CR_OK;
}

// ---- OpenPGP MPIs ----

CryptoResult rsa_publicKeyFromMpis(RsaPublicKey** out, const uint8_t* data, int32_t len)
{
    if (!out)
        return CR_WRONG_KEY;
    *out = nullptr;
    if (!data || len < 0)
        return CR_WRONG_KEY;
    RsaPublicKey* k = nullptr;
    CryptoResult rc = rsa_newPublicKey(&k);
    if (rc)
        return rc;
    size_t off = 0;
    // Both reads advance the same offset, so n has to come before e.
    if (!bn_readMpiAt(*k->n, data, static_cast<size_t>(len), &off) ||
        !bn_readMpiAt(*k->e, data, static_cast<size_t>(len), &off))
        rc = CR_WRONG_KEY;
    else
        rc = rsa_checkPublicKey(k);
    if (rc) {
        rsa_freePublicKey(&k);
        return rc;
    }
    *out = k;
    return CR_OK;
}

CryptoResult rsa_privateKeyFromMpis(RsaPrivateKey** out, const uint8_t* pub, int32_t pubLen, const uint8_t* sec,
                                    int32_t secLen)
{
    if (!out)
        return CR_WRONG_KEY;
    *out = nullptr;
    if (!pub || !sec || pubLen < 0 || secLen < 0)
        return CR_WRONG_KEY;
    RsaPrivateKey* k = nullptr;
    CryptoResult rc = rsa_newPrivateKey(&k);
    if (rc)
        return rc;
    size_t po = 0, so = 0;
    const size_t pl = static_cast<size_t>(pubLen), sl = static_cast<size_t>(secLen);
    // The public and the secret part each have their own offset. The secret primes are read in
    // file order, smaller first, and rsa_checkPrivateKey puts them in the record's order.
    if (!bn_readMpiAt(*k->n, pub, pl, &po) || !bn_readMpiAt(*k->e, pub, pl, &po) ||
        !bn_readMpiAt(*k->d, sec, sl, &so) || !bn_readMpiAt(*k->p, sec, sl, &so) ||
        !bn_readMpiAt(*k->q, sec, sl, &so) || !bn_readMpiAt(*k->qInv, sec, sl, &so))
        rc = CR_WRONG_KEY;
    else
        rc = rsa_checkPrivateKey(k);
    if (rc) {
        rsa_freePrivateKey(&k);
        return rc;
    }
    *out = k;
    return CR_OK;
}

namespace {

// Shared two-pass writer: the first loop checks and sizes all numbers, the second writes them. On
// CR_BUFFER_TOO_SMALL nothing has been written and *ioLen holds the length to allocate.
CryptoResult writeMpis(const BigNum* const* nums, int count, uint8_t* out, int32_t* ioLen)
{
    if (!ioLen)
        return CR_ARITHMETIC;
    size_t need = 0;
    for (int i = 0; i < count; ++i) {
        // The bit count of an MPI is a 16-bit field, so an over-long number is refused rather than
        // written with a cut count.
        if (!nums[i] || bn_bitLength(*nums[i]) > kBnMaxMpiBits)
            return CR_ARITHMETIC;
        need += bn_mpiSize(*nums[i]);
    }
    // The lengths are reported as int32_t, so this limit must come before the casts below.
    if (need > 0x7FFFFFFFu)
        return CR_ARITHMETIC;
    if (!out || *ioLen < static_cast<int32_t>(need)) {
        *ioLen = static_cast<int32_t>(need);
        return CR_BUFFER_TOO_SMALL;
    }
    size_t off = 0;
    for (int i = 0; i < count; ++i)
        if (!bn_writeMpiAt(out, need, &off, *nums[i]))
            return CR_ARITHMETIC;
    *ioLen = static_cast<int32_t>(off);
    return CR_OK;
}

} // namespace

CryptoResult rsa_writePublicMpis(const RsaPublicKey* key, uint8_t* out, int32_t* ioLen)
{
    if (!key)
        return CR_ARITHMETIC;
    const BigNum* nums[2] = {key->n, key->e};
    return writeMpis(nums, 2, out, ioLen);
}

// Needs a key with the larger prime in p, since q is written in the place of the first, smaller
// prime. qInv, the inverse of q modulo p, is then exactly the u that goes with that order.
CryptoResult rsa_writeSecretMpis(const RsaPrivateKey* key, uint8_t* out, int32_t* ioLen)
{
    if (!key)
        return CR_ARITHMETIC;
    // RFC 4880 order d, p, q, u with p < q: the smaller prime first.
    const BigNum* nums[4] = {key->d, key->q, key->p, key->qInv};
    return writeMpis(nums, 4, out, ioLen);
}

// ---- DER forms ----

CryptoResult rsa_publicKeyFromKeyInfo(RsaPublicKey** out, const PkaKeyInfoView& info)
{
    if (!out)
        return CR_WRONG_KEY;
    *out = nullptr;
    if (!info.key || info.keyLength < 0)
        return CR_WRONG_KEY;
    Asn1Item seq;
    CryptoResult rc = seq.Parse(info.key, info.keyLength, nullptr, nullptr, DER_SEQUENCE);
    if (rc)
        return rc;
    RsaPublicKey* k = nullptr;
    if ((rc = rsa_newPublicKey(&k)))
        return rc;
    const size_t len = static_cast<size_t>(seq.contentLength);
    size_t off = 0;
    // The two integers must fill the sequence exactly; a third element makes off differ from len
    // and is refused.
    if (!bn_readDerInteger(*k->n, seq.content, len, &off) || !bn_readDerInteger(*k->e, seq.content, len, &off) ||
        off != len)
        rc = CR_WRONG_KEY;
    else
        rc = rsa_checkPublicKey(k);
    if (rc) {
        rsa_freePublicKey(&k);
        return rc;
    }
    *out = k;
    return CR_OK;
}

CryptoResult rsa_privateKeyFromKeyInfo(RsaPrivateKey** out, const PkaKeyInfoView& info)
{
    if (!out)
        return CR_WRONG_KEY;
    *out = nullptr;
    const uint8_t number = pka_keyInfoAlgorithm(info);
    if (number < 1 || number > 3)
        return CR_WRONG_KEY;
    if (!info.key || info.keyLength < 0)
        return CR_WRONG_KEY;
    Asn1Item seq;
    int32_t restLen = 0;
    CryptoResult rc = seq.Parse(info.key, info.keyLength, nullptr, &restLen, DER_SEQUENCE);
    if (rc)
        return rc;
    if (restLen != 0)
        return CR_TRAILING_BYTES;
    RsaPrivateKey* k = nullptr;
    if ((rc = rsa_newPrivateKey(&k)))
        return rc;
    const size_t len = static_cast<size_t>(seq.contentLength);
    size_t off = 0;
    BigNum version;
    if (!bn_readDerInteger(version, seq.content, len, &off)) {
        rc = CR_WRONG_KEY;
    } else if (!bn_isZero(version)) {
        rc = CR_BAD_VERSION;
    } else {
        // This is the field order of RSAPrivateKey and must not change. dP and dQ are read only to
        // move past them, as the check recomputes both.
        BigNum* nums[8] = {k->n, k->e, k->d, k->p, k->q, k->dP, k->dQ, k->qInv};
        for (BigNum* b : nums)
            if (!bn_readDerInteger(*b, seq.content, len, &off)) {
                rc = CR_WRONG_KEY;
                break;
            }
        if (!rc && off != len)
            rc = CR_WRONG_KEY;
        if (!rc)
            rc = rsa_checkPrivateKey(k);
    }
    if (rc) {
        rsa_freePrivateKey(&k);
        return rc;
    }
    *out = k;
    return CR_OK;
}

CryptoResult rsa_writeSpki(const RsaPublicKey* key, uint8_t* out, int32_t* ioLen)
{
    if (!key || !key->n || !key->e || !ioLen)
        return CR_ARITHMETIC;
    using namespace pkder;
    // A DER header carries the length of its content, so sizes are built from the inside out and
    // the headers written from the outside in. For a 2048-bit n and e = 65537: ints = 261 + 5 =
    // 266, seq = 270, bits = 275, alg = 15 and need = 294.
    const size_t ints = bn_derIntegerSize(*key->n) + bn_derIntegerSize(*key->e);
    const size_t seq = elementSize(ints);
    const size_t bits = elementSize(seq + 1);
    const size_t alg = algorithmIdSize(kRsaOid, 2);
    const size_t need = elementSize(alg + bits);
    if (need > 0x7FFFFFFFu)
        return CR_ARITHMETIC;
    if (!out || *ioLen < static_cast<int32_t>(need)) {
        *ioLen = static_cast<int32_t>(need);
        return CR_BUFFER_TOO_SMALL;
    }
    Writer w(out, need);
    w.Header(DER_SEQUENCE_OCTET, alg + bits);
    // This length has to agree with algorithmIdSize(kRsaOid, 2): an 11-byte OID element plus the 2
    // bytes of NULL give 13.
    w.Header(DER_SEQUENCE_OCTET, elementSize(oidContentSize(kRsaOid)) + 2);
    w.Oid(kRsaOid);
    w.Null();
    w.Header(DER_BIT_STRING, seq + 1);
    // The first content byte of a BIT STRING counts its unused bits, here none; it is the 1 in seq
    // + 1.
    w.Byte(0);
    w.Header(DER_SEQUENCE_OCTET, ints);
    w.Integer(*key->n);
    w.Integer(*key->e);
    if (!w.Ok())
        return CR_ARITHMETIC;
    *ioLen = static_cast<int32_t>(need);
    return CR_OK;
}

CryptoResult rsa_writePkcs8(const RsaPrivateKey* key, uint8_t* out, int32_t* ioLen)
{
    if (!key || !ioLen)
        return CR_ARITHMETIC;
    const BigNum* nums[8] = {key->n, key->e, key->d, key->p, key->q, key->dP, key->dQ, key->qInv};
    // The bytes 02 01 00 for the inner version; the 3 added to need below is the same element for
    // the outer one.
    size_t ints = 3; // INTEGER 0
    for (const BigNum* b : nums) {
        if (!b)
            return CR_ARITHMETIC;
        ints += bn_derIntegerSize(*b);
    }
    using namespace pkder;
    const size_t seq = elementSize(ints);
    const size_t octets = elementSize(seq);
    const size_t alg = algorithmIdSize(kRsaOid, 2);
    const size_t need = elementSize(3 + alg + octets);
    if (need > 0x7FFFFFFFu)
        return CR_ARITHMETIC;
    if (!out || *ioLen < static_cast<int32_t>(need)) {
        *ioLen = static_cast<int32_t>(need);
        return CR_BUFFER_TOO_SMALL;
    }
    Writer w(out, need);
    w.Header(DER_SEQUENCE_OCTET, 3 + alg + octets);
    w.SmallZero();
    w.Header(DER_SEQUENCE_OCTET, elementSize(oidContentSize(kRsaOid)) + 2);
    w.Oid(kRsaOid);
    w.Null();
    w.Header(DER_OCTET_STRING, seq);
    w.Header(DER_SEQUENCE_OCTET, ints);
    // The second version zero belongs to RSAPrivateKey inside the OCTET STRING, the first to
    // PrivateKeyInfo around it.
    w.SmallZero();
    for (const BigNum* b : nums)
        w.Integer(*b);
    if (!w.Ok()) {
        // Parts of the private key may already be in the caller's buffer, so a failed write clears
        // all of it.
        mem_wipe(out, need);
        return CR_ARITHMETIC;
    }
    *ioLen = static_cast<int32_t>(need);
    return CR_OK;
}
