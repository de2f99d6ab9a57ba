// Multiplication: schoolbook on 32-bit words, Karatsuba above 16 limbs, and
// by a single limb.
// Every result is built in a temporary and assigned at the end, so the
// destination may alias any operand; temporaries wipe themselves.
#include <cstring>

#include "CertificateLib/SecureMem.h"
#include "CertificateLib/bignum/BigNum.h"
#include "CertificateLib/bignum/BigNumLimbs.h"

using namespace bnlimbs;

namespace {

// Unpacks limbs into 32-bit words, low half first; words past the end of a read as 0 through
// limbAt.
void loadWords(uint32_t* w, const BigNum& a, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        w[i] = static_cast<uint32_t>(limbAt(a, i / 2) >> (32 * (i & 1)));
}

// r (rn limbs) += x at limb offset off.
void addAt(uint64_t* r, int32_t rn, const BigNum& x, int32_t off)
{
    const int32_t nx = sigLimbs(x);
    uint64_t carry = 0;
    int32_t i = 0;
    for (; i < nx && off + i < rn; ++i) {
        const uint64_t y = limbAt(x, i);
        // At most one of the two additions can wrap: if r + y wraps, s is at most 2^64 - 2, so
        // adding the carry cannot wrap it again and c stays 0 or 1.
        uint64_t s = r[off + i] + y;
        uint64_t c = s < y;
        s += carry;
        c += s < carry;
        r[off + i] = s;
        carry = c;
    }
    // Ripples the last carry upward until a limb does not wrap to 0; a carry out of limb rn - 1 is
    // dropped.
    for (int32_t k = off + i; carry && k < rn; ++k) {
        r[k] += 1;
        carry = r[k] == 0;
    }
}

// r (rn limbs) -= x at limb offset off (the caller guarantees no underflow).
void subAt(uint64_t* r, int32_t rn, const BigNum& x, int32_t off)
{
    const int32_t nx = sigLimbs(x);
    uint64_t borrow = 0;
    int32_t i = 0;
    for (; i < nx && off + i < rn; ++i) {
        const uint64_t y = limbAt(x, i);
        const uint64_t v = r[off + i];
        const uint64_t d = v - y;
        // The new borrow stays 0 or 1: if v < y, then d is at least 1 and taking off the old
        // borrow cannot wrap as well.
        uint64_t b = v < y;
        r[off + i] = d - borrow;
        b += d < borrow;
        borrow = b;
    }
    for (int32_t k = off + i; borrow && k < rn; ++k) {
        // Tested before the decrement, since only a limb that is 0 wraps and borrows further.
        borrow = r[k] == 0;
        r[k] -= 1;
    }
}

// |x - y| and whether x < y.
CryptoResult absDiff(BigNum& r, const BigNum& x, const BigNum& y, bool* negative)
{
    if (bn_compare(x, y) < 0) {
        *negative = true;
        return bn_sub(r, y, x);
    }
    *negative = false;
    return bn_sub(r, x, y);
}

CryptoResult schoolbook(BigNum& r, const BigNum& a, const BigNum& b)
{
    const uint32_t wa = wordCount(a), wb = wordCount(b);
    if (wa > kBnMaxWords || wb > kBnMaxWords)
        return CR_ARITHMETIC;
    if (wa == 0 || wb == 0)
        return bn_setSmall(r, 0);
    const BigNum& lng = wa >= wb ? a : b;
    const BigNum& sht = wa >= wb ? b : a;
    const uint32_t nl = wa >= wb ? wa : wb, ns = wa >= wb ? wb : wa;
    const int32_t limbs = sigLimbs(a) + sigLimbs(b);
    // rw is sized in whole limbs, so it can hold more than nl + ns words. The memset gives the
    // unused top words their zeros and the inner loop its starting sums.
    SecureBlock<uint32_t> lw(nl), sw(ns), rw(static_cast<size_t>(limbs) * 2);
    if (!lw || !sw || !rw)
        return CR_NO_MEMORY_BN;
    loadWords(lw.get(), lng, nl);
    loadWords(sw.get(), sht, ns);
    std::memset(rw.get(), 0, rw.count() * 4);
    uint32_t* out = rw.get();
    for (uint32_t i = 0; i < nl; ++i) {
        const uint64_t w = lw[i];
        uint64_t carry = 0;
        for (uint32_t j = 0; j < ns; ++j) {
            // w x s + word + carry never exceeds 2^64 - 1.
            const uint64_t p = w * sw[j] + out[i + j] + carry;
            out[i + j] = static_cast<uint32_t>(p);
            carry = p >> 32;
        }
        // Earlier rows reached at most word i + ns - 1, so this word is still 0 and the carry can
        // be stored rather than added.
        out[i + ns] = static_cast<uint32_t>(carry);
    }
    BigNum t;
    CryptoResult rc = t.Resize(static_cast<size_t>(limbs) * 8);
    if (rc)
        return rc;
    for (int32_t k = 0; k < limbs; ++k)
        t.limbs[k] = static_cast<uint64_t>(out[2 * k]) | (static_cast<uint64_t>(out[2 * k + 1]) << 32);
    return r.Assign(t);
}

} // namespace

// Builds the 128-bit product from four 32 x 32 products. mid sums three values below 2^32, so it
// cannot overflow, and its upper half carries into hi. For a = b = 2^64 - 1, mid is 2^32, lo is 1
// and hi is 2^64 - 2.
void bn_mul64(uint64_t a, uint64_t b, uint64_t* lo, uint64_t* hi)
{
    const uint64_t a0 = static_cast<uint32_t>(a), a1 = a >> 32;
    const uint64_t b0 = static_cast<uint32_t>(b), b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + static_cast<uint32_t>(p01) + static_cast<uint32_t>(p10);
    *lo = (mid << 32) | static_cast<uint32_t>(p00);
    *hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
}

CryptoResult bn_mulSchoolbook(BigNum& r, const BigNum& a, const BigNum& b) { return schoolbook(r, a, b); }

CryptoResult bn_sqrSchoolbook(BigNum& r, const BigNum& a) { return schoolbook(r, a, a); }

// Splits both numbers at limb h and needs three half products instead of four: the middle term
// aHi*bLo + aLo*bHi equals s + t + (aHi - aLo)*(bLo - bHi). In decimal digits, 47 * 36 has s = 12,
// t = 42, da = 3 with na set and db = 3; the middle is 12 + 42 - 9 = 45 and the total 1200 + 450 +
// 42 = 1692.
CryptoResult bn_mulKaratsuba(BigNum& r, const BigNum& a, const BigNum& b)
{
    if (tooLong(a) || tooLong(b))
        return CR_ARITHMETIC;
    const int32_t ta = bn_topLimbIndex(a), tb = bn_topLimbIndex(b);
    const int32_t shorter = ta < tb ? ta : tb, longer = ta < tb ? tb : ta;
    // A top index below 16 means the shorter operand has at most 16 limbs. This is also what ends
    // the recursion.
    if (shorter < 16)
        return schoolbook(r, a, b);
    const int32_t h = (longer + 1) / 2;
    BigNum aLo, aHi, bLo, bHi, s, t, da, db, u;
    CryptoResult rc;
    if ((rc = aLo.SetView(a, 0, h)) || (rc = aHi.SetView(a, h)) || (rc = bLo.SetView(b, 0, h)) ||
        (rc = bHi.SetView(b, h)))
        return rc;
    bool na = false, nb = false;
    if ((rc = bn_mulKaratsuba(s, aHi, bHi)) || (rc = bn_mulKaratsuba(t, aLo, bLo)) ||
        (rc = absDiff(da, aHi, aLo, &na)) || (rc = absDiff(db, bLo, bHi, &nb)) ||
        (rc = bn_mulKaratsuba(u, da, db)))
        return rc;
    // Room: the product plus the middle term's excess before it is subtracted.
    const int32_t room = ta + tb + 4;
    BigNum out;
    if ((rc = out.Resize(static_cast<size_t>(room) * 8)))
        return rc;
    addAt(out.limbs, room, t, 0);
    addAt(out.limbs, room, t, h);
    addAt(out.limbs, room, s, h);
    addAt(out.limbs, room, s, 2 * h);
    // u goes in last: s and t are already added at h, which keeps the subtraction from going below
    // zero.
    if (na != nb)
        subAt(out.limbs, room, u, h);
    else
        addAt(out.limbs, room, u, h);
    return r.Assign(out);
}

CryptoResult bn_sqrKaratsuba(BigNum& r, const BigNum& a)
{
    if (tooLong(a))
        return CR_ARITHMETIC;
    const int32_t ta = bn_topLimbIndex(a);
    if (ta < 16)
        return schoolbook(r, a, a);
    const int32_t h = (ta + 1) / 2;
    BigNum lo, hi, s, t, d, u;
    CryptoResult rc;
    if ((rc = lo.SetView(a, 0, h)) || (rc = hi.SetView(a, h)))
        return rc;
    bool neg = false;
    if ((rc = bn_sqrKaratsuba(s, hi)) || (rc = bn_sqrKaratsuba(t, lo)) || (rc = absDiff(d, hi, lo, &neg)) ||
        (rc = bn_sqrKaratsuba(u, d)))
        return rc;
    const int32_t room = 2 * ta + 4;
    BigNum out;
    if ((rc = out.Resize(static_cast<size_t>(room) * 8)))
        return rc;
    addAt(out.limbs, room, t, 0);
    addAt(out.limbs, room, t, h);
    addAt(out.limbs, room, s, h);
    addAt(out.limbs, room, s, 2 * h);
    // For a square the middle term is s + t - (hi - lo)^2, so u is subtracted whatever neg says.
    subAt(out.limbs, room, u, h);
    return r.Assign(out);
}

CryptoResult bn_mul(BigNum& r, const BigNum& a, const BigNum& b)
{
    // Compares addresses, not values: equal numbers in two objects take the general path and give
    // the same product.
    if (&a == &b)
        return bn_sqrKaratsuba(r, a);
    return bn_mulKaratsuba(r, a, b);
}

CryptoResult bn_mulSmall(BigNum& r, const BigNum& a, uint64_t v)
{
    if (v == 0)
        return bn_setSmall(r, 0);
    if (tooLong(a))
        return CR_ARITHMETIC;
    const int32_t n = sigLimbs(a);
    BigNum t;
    CryptoResult rc = t.Resize(static_cast<size_t>(n + 1) * 8);
    if (rc)
        return rc;
    uint64_t carry = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint64_t lo, hi;
        bn_mul64(limbAt(a, i), v, &lo, &hi);
        // hi is at most 2^64 - 2, so taking in the carry cannot overflow it.
        lo += carry;
        hi += lo < carry;
        t.limbs[i] = lo;
        carry = hi;
    }
    t.limbs[n] = carry;
    return r.Assign(t);
}
