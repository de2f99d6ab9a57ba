// Long division and the modular operations built on it (remainder,
// product and difference modulo m).
// Every result is built in a temporary and assigned at the end, so the
// destination may alias any operand; temporaries wipe themselves.
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/bignum/BigNum.h"
#include "CertificateLib/bignum/BigNumLimbs.h"

using namespace bnlimbs;

namespace {

// One 32-bit quotient digit of the 96-bit numerator hi:lo by d (hi < d).
CryptoResult divStep96(uint64_t hi, uint32_t lo, uint64_t d, uint32_t* q, uint64_t* rem)
{
    // Here the whole numerator fits 64 bits, and hi < d keeps the quotient below 2^32, so plain
    // machine division is exact.
    if ((d >> 32) == 0) {
        const uint64_t n = (hi << 32) | lo; // hi < d < 2^32
        *q = static_cast<uint32_t>(n / d);
        *rem = n % d;
        return CR_OK;
    }
    // d has 32 + s bits, so shifting both sides right by s leaves a 32-bit ds with its top bit
    // set. The estimate is then never too small and at most 2 too large. For hi:lo = 2^32 and d =
    // 2^32 + 1, s and est are both 1; one correction gives q = 0 and a remainder of 2^32.
    const uint32_t s = bitsOf(d >> 32); // 1..32
    // Testing s < 32 first keeps the shift count below 64, from where on the shift would be
    // undefined.
    if (s < 32 && (hi >> (32 + s)) != 0)
        return CR_ARITHMETIC; // shifted numerator would not fit 64 bits
    const uint64_t ns = s == 32 ? hi : ((hi << (32 - s)) | (static_cast<uint64_t>(lo) >> s));
    const uint64_t ds = d >> s;
    uint64_t est = ns / ds;
    if (est > 0xFFFFFFFFull)
        est = 0xFFFFFFFFull;
    const uint64_t d0 = static_cast<uint32_t>(d), d1 = d >> 32;
    uint64_t ph = 0;
    uint32_t pl = 0;
    // Multiplies back and lowers est until the product no longer exceeds the numerator. Two
    // decrements suffice when hi < d, so needing a third means that precondition was broken.
    for (int k = 0;; ++k) {
        const uint64_t p0 = est * d0;
        const uint64_t p1 = est * d1;
        pl = static_cast<uint32_t>(p0);
        ph = p1 + (p0 >> 32); // the product's bits 32..95
        const bool over = ph > hi || (ph == hi && pl > lo);
        if (!over)
            break;
        if (k == 2)
            return CR_ARITHMETIC;
        --est;
    }
    uint64_t rh = hi - ph;
    uint32_t rl;
    if (lo < pl) {
        rh -= 1;
        rl = static_cast<uint32_t>((static_cast<uint64_t>(lo) + 0x100000000ull) - pl);
    } else {
        rl = lo - pl;
    }
    *q = static_cast<uint32_t>(est);
    *rem = (rh << 32) | rl;
    return CR_OK;
}

} // namespace

CryptoResult bn_div128by64(uint64_t nh, uint64_t nl, uint64_t d, uint64_t* q, uint64_t* rem)
{
    if (d == 0 || nh > d)
        return CR_ARITHMETIC;
    if (nh == d) {
        *q = ~0ull; // the caller's corrections repair the estimate
        if (rem)
            *rem = 0;
        return CR_OK;
    }
    // The quotient is two base-2^32 digits, high one first. r1 < d is what the second step needs
    // of its hi.
    uint32_t q1, q0;
    uint64_t r1, r0;
    CryptoResult rc = divStep96(nh, static_cast<uint32_t>(nl >> 32), d, &q1, &r1);
    if (rc)
        return rc;
    rc = divStep96(r1, static_cast<uint32_t>(nl), d, &q0, &r0);
    if (rc)
        return rc;
    *q = (static_cast<uint64_t>(q1) << 32) | q0;
    if (rem)
        *rem = r0;
    return CR_OK;
}

// Takes one 64-bit quotient digit off v and leaves v mod m in its place; v must be below m * 2^64
// on entry.
CryptoResult bn_divStep(BigNum& v, const BigNum& m, uint64_t* qOut)
{
    const uint32_t L = bn_bitLength(m);
    if (L == 0)
        return CR_ARITHMETIC;
    CryptoResult rc;
    if (L >= 64) {
        // These are the 128 bits of v that line up with the top 64 bits of m. Since top has bit 63
        // set, q is at most 2 above the true digit, which bounds the correction loop below.
        const uint64_t hi = bn_getBits64(v, L), lo = bn_getBits64(v, L - 64), top = bn_getBits64(m, L - 64);
        uint64_t q = 0;
        if ((rc = bn_div128by64(hi, lo, top, &q, nullptr)))
            return rc;
        BigNum p;
        if ((rc = bn_mulSmall(p, m, q)))
            return rc;
        for (int k = 0; k < 2 && bn_compare(p, v) > 0; ++k) {
            if ((rc = bn_sub(p, p, m)))
                return rc;
            --q;
        }
        if ((rc = bn_sub(p, v, p)))
            return rc;
        if ((rc = v.Assign(p)))
            return rc;
        *qOut = q;
        return CR_OK;
    }
    uint64_t q = 0, r = 0;
    if ((rc = bn_div128by64(limbAt(v, 1), limbAt(v, 0), limbAt(m, 0), &q, &r)))
        return rc;
    BigNum t;
    if ((rc = bn_setSmall(t, r)) || (rc = v.Assign(t)))
        return rc;
    *qOut = q;
    return CR_OK;
}

CryptoResult bn_divMod(BigNum* quotient, BigNum* remainder, const BigNum& a, const BigNum& m)
{
    if (bn_isZero(m))
        return CR_ARITHMETIC;
    if (tooLong(a) || tooLong(m))
        return CR_ARITHMETIC;
    const int32_t ta = bn_topLimbIndex(a), tm = bn_topLimbIndex(m);
    CryptoResult rc;
    if (ta < tm) {
        // a is copied before quotient is written, because quotient may be the same object as a.
        BigNum zero, rem;
        if ((rc = bn_setSmall(zero, 0)) || (rc = rem.Assign(a)))
            return rc;
        if (quotient && (rc = quotient->Assign(zero)))
            return rc;
        if (remainder && (rc = remainder->Assign(rem)))
            return rc;
        return CR_OK;
    }
    const int32_t qn = ta - tm + 1;
    BigNum q, w;
    if ((rc = q.Resize(static_cast<size_t>(qn) * 8)))
        return rc;
    if ((rc = w.Resize(static_cast<size_t>(ta + 1) * 8)))
        return rc;
    for (int32_t i = 0; i <= ta; ++i)
        w.limbs[i] = limbAt(a, i);
    // Each step leaves v < m, so bringing in the next lower limb keeps v below m * 2^64 as
    // bn_divStep requires. The loop relies on writes to v landing in w, which ends up as the
    // remainder. A 5-limb a and a 2-limb m give qn = 4 and views starting at limbs 3 down to 0.
    for (int32_t i = qn - 1; i >= 0; --i) {
        BigNum v;
        if ((rc = v.SetView(w, i)))
            return rc;
        uint64_t d = 0;
        if ((rc = bn_divStep(v, m, &d)))
            return rc;
        q.limbs[i] = d;
    }
    if (quotient && (rc = quotient->Assign(q)))
        return rc;
    if (remainder && (rc = remainder->Assign(w)))
        return rc;
    return CR_OK;
}

CryptoResult bn_mod(BigNum& r, const BigNum& a, const BigNum& m) { return bn_divMod(nullptr, &r, a, m); }

CryptoResult bn_modMul(BigNum& r, const BigNum& a, const BigNum& b, const BigNum& m)
{
    BigNum t;
    CryptoResult rc = bn_mul(t, a, b);
    if (rc)
        return rc;
    return bn_mod(r, t, m);
}

CryptoResult bn_modSub(BigNum& r, const BigNum& a, const BigNum& b, const BigNum& m)
{
    BigNum ra, rb;
    CryptoResult rc;
    if ((rc = bn_mod(ra, a, m)) || (rc = bn_mod(rb, b, m)))
        return rc;
    const int c = bn_compare(ra, rb);
    if (c == 0)
        return bn_setSmall(r, 0);
    // Both residues are below m, so adding m once makes the difference positive and still below m:
    // 3 - 5 mod 7 becomes 3 + 7 - 5 = 5.
    if (c < 0 && (rc = bn_add(ra, ra, m)))
        return rc;
    return bn_sub(r, ra, rb);
}
