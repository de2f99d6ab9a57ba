// Multiplication (schoolbook on 32-bit words, Karatsuba above 16 limbs),
// long division, modular arithmetic, exponentiation (binary and Montgomery
// with 6-bit windows), gcd and inverse, and the probable-prime helpers.
// Every result is built in a temporary and assigned at the end, so the
// destination may alias any operand; temporaries wipe themselves.
#include <cstdlib>
#include <cstring>
#include <new>

#include "CertificateLib/SecureMem.h"
#include "CertificateLib/bignum/BigNum.h"

namespace {

// Reads limb i as if the number ran on in zeros: an index outside the array, or a number with no
// array, gives 0. Loops over operands of unequal length can therefore skip their own bounds tests.
inline uint64_t limbAt(const BigNum& a, int64_t i)
{
    return (a.limbs && i >= 0 && i < a.count) ? a.limbs[i] : 0;
}

inline int32_t sigLimbs(const BigNum& a) { return bn_topLimbIndex(a) + 1; }

// Significant 32-bit words, rounded up: a 33-bit value takes 2. The 16-bit limit of the arithmetic
// core is checked against this count, not against the capacity.
inline uint32_t wordCount(const BigNum& a) { return (bn_bitLength(a) + 31) / 32; }

// Bit length of v by binary search: each step drops the lower half when the upper half is
// non-zero. For 5, step 2 leaves v = 1 with n = 2, giving 3; for 0 the result is 0.
uint32_t bitsOf(uint64_t v)
{
    uint32_t n = 0;
    for (uint32_t step = 32; step; step >>= 1) {
        if (v >> step) {
            v >>= step;
            n += step;
        }
    }
    return n + static_cast<uint32_t>(v);
}

// Splits limbs into 32-bit words, low half first: word 2k is the low half of limb k and word 2k +
// 1 the high half. Words past the array come out as zero.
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
        uint64_t s = r[off + i] + y;
        // At most one of the two carry tests can fire: if r + y wraps, the sum is at most 2^64 -
        // 2, so adding the old carry cannot wrap again. The carry stays 0 or 1.
        uint64_t c = s < y;
        s += carry;
        c += s < carry;
        r[off + i] = s;
        carry = c;
    }
    // Ripples the last carry upward until a limb does not wrap to 0. A carry out of limb rn - 1 is
    // dropped, so callers must give r enough room.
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
        uint64_t b = v < y;
        r[off + i] = d - borrow;
        // The two borrows exclude each other: when v < y the wrapped difference is at least 1, so
        // taking off the old borrow cannot wrap a second time.
        b += d < borrow;
        borrow = b;
    }
    for (int32_t k = off + i; borrow && k < rn; ++k) {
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

// Row-by-row product on 32-bit words, so that each partial product with its carry fits a plain
// 64-bit integer. Both Karatsuba routines end their recursion here. A zero operand is answered
// early, before any buffer is allocated.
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
    SecureBlock<uint32_t> lw(nl), sw(ns), rw(static_cast<size_t>(limbs) * 2);
    if (!lw || !sw || !rw)
        return CR_NO_MEMORY_BN;
    loadWords(lw.get(), lng, nl);
    loadWords(sw.get(), sht, ns);
    // The first row already adds to these words, and the top words may never be written when an
    // operand's highest limb is only half used, so all must start at zero.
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
        // Plain assignment is enough: earlier rows reached at most word i + ns - 1, so this word
        // is still zero when row i stores its final carry.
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

bool tooLong(const BigNum& a) { return wordCount(a) > kBnMaxWords; }

} // namespace

// Full 128-bit product from four 32 x 32 partial products. The middle column adds three values
// below 2^32, so it cannot overflow, and its upper half carries into hi. With a = b = 2^32 + 1 all
// four products are 1, mid is 2, lo is 2^33 + 1 and hi is 1.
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

// Splits both operands at limb h and forms three half-size products instead of four. With s = aHi
// bHi and t = aLo bLo, the middle term aHi bLo + aLo bHi equals s + t + (aHi - aLo)(bLo - bHi).
// For a = (3, 5) and b = (2, 7), high half first: s = 6, t = 35, the last product is -10, and 31 =
// 3 x 7 + 5 x 2.
CryptoResult bn_mulKaratsuba(BigNum& r, const BigNum& a, const BigNum& b)
{
    if (tooLong(a) || tooLong(b))
        return CR_ARITHMETIC;
    const int32_t ta = bn_topLimbIndex(a), tb = bn_topLimbIndex(b);
    const int32_t shorter = ta < tb ? ta : tb, longer = ta < tb ? tb : ta;
    // Tests the shorter operand's top index, so the split starts when both have at least 17
    // significant limbs. Zero or short halves made by an uneven split end up here too.
    if (shorter < 16)
        return schoolbook(r, a, b);
    // The split follows the longer operand. If the shorter one ends below limb h, its high half
    // becomes an owned zero and the products with it are simply 0.
    const int32_t h = (longer + 1) / 2;
    BigNum aLo, aHi, bLo, bHi, s, t, da, db, u;
    CryptoResult rc;
    // The halves borrow the limbs of a and b without copying, so neither operand may change until
    // the products are done. Writing r only at the end keeps that true when r is a or b.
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
    // Adds t + (s + t) B^h + s B^2h, with B = 2^64, before the signed product u is applied.
    // Subtracting last keeps the running value from going below zero.
    addAt(out.limbs, room, t, 0);
    addAt(out.limbs, room, t, h);
    addAt(out.limbs, room, s, h);
    addAt(out.limbs, room, s, 2 * h);
    // Differing signs make (aHi - aLo)(bLo - bHi) negative, so its magnitude is taken off; equal
    // signs make it positive or zero.
    if (na != nb)
        subAt(out.limbs, room, u, h);
    else
        addAt(out.limbs, room, u, h);
    return r.Assign(out);
}

// Karatsuba with equal operands: the middle term 2 hi lo is s + t - (hi - lo)^2. With hi = 3 and
// lo = 5 that is 9 + 25 - 4 = 30. The square hides the sign of the difference, so u is subtracted
// unconditionally.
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
    subAt(out.limbs, room, u, h);
    return r.Assign(out);
}

// Squaring is chosen by address, not by value: two separate numbers that happen to be equal take
// the general route and give the same result.
CryptoResult bn_mul(BigNum& r, const BigNum& a, const BigNum& b)
{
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
    // One limb more than a holds is enough, because a product with a single limb grows by at most
    // one limb.
    CryptoResult rc = t.Resize(static_cast<size_t>(n + 1) * 8);
    if (rc)
        return rc;
    uint64_t carry = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint64_t lo, hi;
        bn_mul64(limbAt(a, i), v, &lo, &hi);
        lo += carry;
        // hi cannot overflow here: limb x v + carry is at most (2^64 - 1)^2 + (2^64 - 1), which is
        // below 2^128.
        hi += lo < carry;
        t.limbs[i] = lo;
        carry = hi;
    }
    t.limbs[n] = carry;
    return r.Assign(t);
}

namespace {

// One 32-bit quotient digit of the 96-bit numerator hi:lo by d (hi < d).
CryptoResult divStep96(uint64_t hi, uint32_t lo, uint64_t d, uint32_t* q, uint64_t* rem)
{
    // With a divisor under 32 bits, hi is too, so the whole numerator fits 64 bits and the machine
    // division is exact.
    if ((d >> 32) == 0) {
        const uint64_t n = (hi << 32) | lo; // hi < d < 2^32
        *q = static_cast<uint32_t>(n / d);
        *rem = n % d;
        return CR_OK;
    }
    // Shifting by s leaves exactly the top 32 bits of d, with the highest set. That bounds the
    // error of the estimate below.
    const uint32_t s = bitsOf(d >> 32); // 1..32
    // The s < 32 test also avoids a shift by 64, which C++ leaves undefined.
    if (s < 32 && (hi >> (32 + s)) != 0)
        return CR_ARITHMETIC; // shifted numerator would not fit 64 bits
    const uint64_t ns = s == 32 ? hi : ((hi << (32 - s)) | (static_cast<uint64_t>(lo) >> s));
    const uint64_t ds = d >> s;
    // Dividing by the truncated divisor never gives too small a digit, and at most 2 too much,
    // since ds is at least 2^31. With hi = 1, lo = 0 and d = 2^32 + 1, s is 1, ns and ds are both
    // 2^31 and the estimate is 1; one correction brings it to 0, with remainder 2^32.
    uint64_t est = ns / ds;
    // As hi < d, the true digit fits 32 bits. The cap loses nothing and keeps est * d1 within 64
    // bits.
    if (est > 0xFFFFFFFFull)
        est = 0xFFFFFFFFull;
    const uint64_t d0 = static_cast<uint32_t>(d), d1 = d >> 32;
    uint64_t ph = 0;
    uint32_t pl = 0;
    for (int k = 0;; ++k) {
        const uint64_t p0 = est * d0;
        const uint64_t p1 = est * d1;
        pl = static_cast<uint32_t>(p0);
        ph = p1 + (p0 >> 32); // the product's bits 32..95
        const bool over = ph > hi || (ph == hi && pl > lo);
        if (!over)
            break;
        // Two corrections suffice when hi < d, so a product still too large at this point is
        // reported as an error.
        if (k == 2)
            return CR_ARITHMETIC;
        --est;
    }
    // Subtracts the 96-bit product in two parts, borrowing from the high part when the low word is
    // smaller. The remainder is below d, so it fits 64 bits.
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

// Long division with two 32-bit digits. The first remainder is below d, which is just what the
// second divStep96 call requires of its high part.
CryptoResult bn_div128by64(uint64_t nh, uint64_t nl, uint64_t d, uint64_t* q, uint64_t* rem)
{
    if (d == 0 || nh > d)
        return CR_ARITHMETIC;
    // The quotient would need more than 64 bits, so the largest limb stands in for it. The
    // remainder set here is not a true one; a caller that uses the remainder must pass nh < d.
    if (nh == d) {
        *q = ~0ull; // the caller's corrections repair the estimate
        if (rem)
            *rem = 0;
        return CR_OK;
    }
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

// Produces one quotient limb and leaves the remainder in v. It requires v < m 2^64, so that the
// digit fits one limb; bn_divMod keeps this true from step to step.
CryptoResult bn_divStep(BigNum& v, const BigNum& m, uint64_t* qOut)
{
    const uint32_t L = bn_bitLength(m);
    if (L == 0)
        return CR_ARITHMETIC;
    CryptoResult rc;
    if (L >= 64) {
        // Lines the estimate up with the top bit of m: top holds the 64 leading bits of m, hi and
        // lo the 128 bits of v from the same position. The estimate is then never too small and at
        // most 2 too large.
        const uint64_t hi = bn_getBits64(v, L), lo = bn_getBits64(v, L - 64), top = bn_getBits64(m, L - 64);
        uint64_t q = 0;
        if ((rc = bn_div128by64(hi, lo, top, &q, nullptr)))
            return rc;
        BigNum p;
        if ((rc = bn_mulSmall(p, m, q)))
            return rc;
        // Instead of multiplying again, each correction takes m off the product and 1 off q. The
        // subtraction after the loop needs p <= v.
        for (int k = 0; k < 2 && bn_compare(p, v) > 0; ++k) {
            if ((rc = bn_sub(p, p, m)))
                return rc;
            --q;
        }
        if ((rc = bn_sub(p, v, p)))
            return rc;
        // When v is a view, this writes the remainder into the number it borrows from and zeroes
        // the view's upper limbs; bn_divMod relies on both.
        if ((rc = v.Assign(p)))
            return rc;
        *qOut = q;
        return CR_OK;
    }
    // A modulus below 64 bits is a single limb, so the two low limbs of v hold the whole numerator
    // and the division is exact, with no correction.
    uint64_t q = 0, r = 0;
    if ((rc = bn_div128by64(limbAt(v, 1), limbAt(v, 0), limbAt(m, 0), &q, &r)))
        return rc;
    BigNum t;
    if ((rc = bn_setSmall(t, r)) || (rc = v.Assign(t)))
        return rc;
    *qOut = q;
    return CR_OK;
}

// Schoolbook long division, one limb of quotient at a time from the top. Either output may be
// null. For top indexes 4 and 1 there are 4 quotient limbs, and the views of w start at limbs 3,
// 2, 1 and 0.
CryptoResult bn_divMod(BigNum* quotient, BigNum* remainder, const BigNum& a, const BigNum& m)
{
    if (bn_isZero(m))
        return CR_ARITHMETIC;
    if (tooLong(a) || tooLong(m))
        return CR_ARITHMETIC;
    const int32_t ta = bn_topLimbIndex(a), tm = bn_topLimbIndex(m);
    CryptoResult rc;
    // Fewer limbs means a < m: quotient 0, remainder a. The copy of a is taken first because the
    // quotient may be the same object as a.
    if (ta < tm) {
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
    for (int32_t i = qn - 1; i >= 0; --i) {
        BigNum v;
        // The view runs from limb i to the end of w. Each step leaves a remainder below m there,
        // so moving down one limb gives a value below m 2^64, as bn_divStep needs. After the last
        // step w itself is the remainder.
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

// Reduces both operands first, then adds m once if the difference would be negative. For 3 - 5 mod
// 7 it computes 3 + 7 - 5 = 5.
CryptoResult bn_modSub(BigNum& r, const BigNum& a, const BigNum& b, const BigNum& m)
{
    BigNum ra, rb;
    CryptoResult rc;
    if ((rc = bn_mod(ra, a, m)) || (rc = bn_mod(rb, b, m)))
        return rc;
    const int c = bn_compare(ra, rb);
    if (c == 0)
        return bn_setSmall(r, 0);
    if (c < 0 && (rc = bn_add(ra, ra, m)))
        return rc;
    return bn_sub(r, ra, rb);
}

CryptoResult bn_modExpBinary(BigNum& r, const BigNum& b, const BigNum& e, const BigNum& m)
{
    if (bn_isZero(m))
        return CR_ARITHMETIC;
    const uint32_t eb = bn_bitLength(e);
    if (eb == 0)
        return bn_setSmall(r, 1);
    BigNum p;
    CryptoResult rc;
    if ((rc = bn_mod(p, b, m)))
        return rc;
    // p = b already accounts for the top exponent bit, so the loop starts at the next one: square,
    // then multiply where the bit is set. For e = 13 (binary 1101) the powers at the end of each
    // turn are 3, 6 and 13.
    for (uint32_t i = eb - 1; i-- > 0;) {
        if ((rc = bn_modMul(p, p, p, m)))
            return rc;
        if (bn_testBit(e, i) && (rc = bn_modMul(p, p, b, m)))
            return rc;
    }
    return r.Assign(p);
}

// Solves x R + y m = 1 for R = 2^(64 n) and keeps the magnitudes of x and y with the sign of x.
// This needs gcd(R, m) = 1, so an even modulus fails with CR_NO_INVERSE. The context stores only a
// pointer to m, which must outlive it.
CryptoResult bn_montSetup(MontContext& ctx, const BigNum& m)
{
    ctx.modulus = &m;
    ctx.n = sigLimbs(m);
    BigNum R;
    CryptoResult rc;
    if ((rc = bn_setSmall(R, 1)) || (rc = bn_shiftLeft(R, R, 64u * static_cast<uint32_t>(ctx.n))))
        return rc;
    if ((rc = bn_extendedGcd(ctx.absX, &ctx.absY, R, m, &ctx.xNegative)))
        return rc;
    if (ctx.xNegative)
        return bn_sub(ctx.rInverse, m, ctx.absX);
    // Here x itself is the inverse of R. It is borrowed from absX, so absX must stay unchanged
    // while the context is in use.
    return ctx.rInverse.SetView(ctx.absX, 0);
}

// Computes a b R^-1 mod m for a, b < m, dividing by R through dropping limbs. Scaled down to R =
// 16, m = 7: x = -3 and y = 7. For a = 5, b = 3, T is 15, u = 15 x 7 mod 16 = 9 and um = 63; the
// difference 48 over 16 is 3, and as um is larger the result is 7 - 3 = 4, which is 15 x 4 mod 7.
CryptoResult bn_montMul(BigNum& r, const BigNum& a, const BigNum& b, const MontContext& ctx)
{
    const BigNum& m = *ctx.modulus;
    BigNum T, tl, u, um, v, res;
    CryptoResult rc;
    if ((rc = bn_mul(T, a, b)) || (rc = tl.Assign(T)))
        return rc;
    // Keeping the low n limbs is reduction mod R, so u depends only on T mod R and stays below R.
    bn_truncLimbs(tl, ctx.n);
    if ((rc = bn_mul(u, tl, ctx.absY)))
        return rc;
    bn_truncLimbs(u, ctx.n);
    if ((rc = bn_mul(um, u, m)))
        return rc;
    // With x positive, y is negative and u m is congruent to -T mod R, so the sum clears the low n
    // limbs. T + um is below 2 R m, hence one subtraction of m is enough.
    if (!ctx.xNegative) {
        BigNum sum;
        if ((rc = bn_add(sum, T, um)) || (rc = v.SetView(sum, ctx.n)))
            return rc;
        if (bn_compare(v, m) >= 0)
            rc = bn_sub(res, v, m);
        else
            rc = res.Assign(v);
        if (rc)
            return rc;
        return r.Assign(res);
    }
    BigNum diff;
    // With x negative, y is positive and u m is congruent to T mod R, so the difference clears the
    // low limbs instead. Its sign is remembered, because bn_sub takes the larger number first.
    const bool greater = bn_compare(T, um) > 0;
    if ((rc = greater ? bn_sub(diff, T, um) : bn_sub(diff, um, T)) || (rc = v.SetView(diff, ctx.n)))
        return rc;
    if (bn_compare(v, m) >= 0)
        rc = bn_sub(res, v, m);
    else
        rc = res.Assign(v);
    if (rc)
        return rc;
    // A negative difference is turned into its residue by m - res. Zero is left alone, as it would
    // otherwise become m, which is not reduced.
    if (!greater && !bn_isZero(res) && (rc = bn_sub(res, m, res)))
        return rc;
    return r.Assign(res);
}

// Gives a R mod m by shifting n limbs and dividing. The input may exceed m; the result meets the
// range bn_montMul expects.
CryptoResult bn_montTo(BigNum& r, const BigNum& a, const MontContext& ctx)
{
    BigNum t;
    CryptoResult rc = bn_shiftLeft(t, a, 64u * static_cast<uint32_t>(ctx.n));
    if (rc)
        return rc;
    return bn_mod(r, t, *ctx.modulus);
}

CryptoResult bn_montFrom(BigNum& r, const BigNum& a, const MontContext& ctx)
{
    return bn_modMul(r, a, ctx.rInverse, *ctx.modulus);
}

// Works in Montgomery form with 6-bit windows: one squaring per exponent bit and at most one table
// multiplication per window. The holder frees the table on every return after it is created.
CryptoResult bn_modExpMont(BigNum& r, const BigNum& b, const BigNum& e, const BigNum& m)
{
    if (bn_isZero(m))
        return CR_ARITHMETIC;
    MontContext ctx;
    CryptoResult rc = bn_montSetup(ctx, m);
    if (rc)
        return rc;
    const uint32_t eb = bn_bitLength(e);
    if (eb == 0)
        return bn_setSmall(r, 1);
    BigNum* table = new (std::nothrow) BigNum[64];
    if (!table)
        return CR_NO_MEMORY_BN;
    struct TableHolder {
        BigNum* t;
        ~TableHolder() { delete[] t; } // each entry wipes its limbs
    } holder{table};
    BigNum q, acc;
    if ((rc = bn_montTo(q, b, ctx)) || (rc = table[1].Assign(q)))
        return rc;
    // Entry k holds b^k R mod m. Entry 0 is never filled.
    for (int i = 2; i < 64; ++i)
        if ((rc = bn_montMul(table[i], table[i - 1], q, ctx)))
            return rc;
    if ((rc = acc.Assign(q)))
        return rc;
    // The accumulator starts at b, which covers the top exponent bit. The other bits are taken six
    // at a time from the top and the last window may be shorter: a 10-bit exponent leaves 9 bits,
    // read as 6 and 3.
    uint32_t i = eb - 1;
    while (i > 0) {
        uint32_t w = 0;
        for (int c = 0; c < 6 && i > 0; ++c) {
            --i;
            if ((rc = bn_montMul(acc, acc, acc, ctx)))
                return rc;
            w = 2 * w + static_cast<uint32_t>(bn_testBit(e, i));
        }
        // A zero window must skip the multiplication, both because it adds nothing to the exponent
        // and because table[0] has no value.
        if (w && (rc = bn_montMul(acc, acc, table[w], ctx)))
            return rc;
    }
    if ((rc = bn_montFrom(acc, acc, ctx)))
        return rc;
    return r.Assign(acc);
}

CryptoResult bn_modExp(BigNum& r, const BigNum& b, const BigNum& e, const BigNum& m)
{
    if (bn_isZero(m))
        return CR_ARITHMETIC;
    // An even modulus has no Montgomery form: the binary method serves it.
    if (bn_bitLength(m) < 32 || !bn_testBit(m, 0))
        return bn_modExpBinary(r, b, e, m);
    return bn_modExpMont(r, b, e, m);
}

// Euclid's algorithm: (x, y) becomes (y, x mod y) until y is 0. For 12 and 18 the pairs are (18,
// 12), (12, 6) and (6, 0). If b is zero the result is a.
CryptoResult bn_gcd(BigNum& r, const BigNum& a, const BigNum& b)
{
    BigNum x, y, t;
    CryptoResult rc;
    if ((rc = x.Assign(a)) || (rc = y.Assign(b)))
        return rc;
    while (!bn_isZero(y)) {
        if ((rc = bn_mod(t, x, y)) || (rc = x.Assign(y)) || (rc = y.Assign(t)))
            return rc;
    }
    return r.Assign(x);
}

namespace {

// Gives zero a single form, with no sign, so that the sign comparisons in signedSub and the final
// sign handed out by bn_extendedGcd stay meaningful.
void fixSign(SignedBigNum& s)
{
    if (bn_isZero(s.mag))
        s.negative = 0;
}

CryptoResult signedMul(SignedBigNum& r, const SignedBigNum& a, const SignedBigNum& b)
{
    CryptoResult rc = bn_mul(r.mag, a.mag, b.mag);
    if (rc)
        return rc;
    r.negative = a.negative ^ b.negative;
    fixSign(r);
    return CR_OK;
}

// r := a - b.
CryptoResult signedSub(SignedBigNum& r, const SignedBigNum& a, const SignedBigNum& b)
{
    CryptoResult rc;
    if (a.negative == b.negative) {
        if (bn_compare(a.mag, b.mag) >= 0) {
            rc = bn_sub(r.mag, a.mag, b.mag);
            r.negative = a.negative;
        } else {
            rc = bn_sub(r.mag, b.mag, a.mag);
            r.negative = !a.negative;
        }
    } else {
        rc = bn_add(r.mag, a.mag, b.mag);
        r.negative = a.negative;
    }
    if (rc)
        return rc;
    fixSign(r);
    return CR_OK;
}

CryptoResult setSigned(SignedBigNum& s, const BigNum& v)
{
    s.negative = 0;
    return s.mag.Assign(v);
}

CryptoResult setSignedSmall(SignedBigNum& s, uint64_t v)
{
    s.negative = 0;
    return bn_setSmall(s.mag, v);
}

// One Euclid step on a pair: (o0, o1) becomes (o1, o0 - q o1). The new value is completed first,
// because it needs both old ones.
CryptoResult shiftRow(SignedBigNum& o0, SignedBigNum& o1, const SignedBigNum& q)
{
    SignedBigNum prod, next;
    CryptoResult rc;
    if ((rc = signedMul(prod, q, o1)) || (rc = signedSub(next, o0, prod)))
        return rc;
    if ((rc = o0.mag.Assign(o1.mag)))
        return rc;
    o0.negative = o1.negative;
    if ((rc = o1.mag.Assign(next.mag)))
        return rc;
    o1.negative = next.negative;
    return CR_OK;
}

} // namespace

// Each row keeps r = s a + t m while the remainders fall to 0, so the last non-zero remainder
// comes with its coefficients. For a = 16, m = 7 the quotients are 2, 3 and 2, ending with x = -3
// and y = 7: -48 + 49 = 1. The sign of y is not returned; bn_montSetup's users infer it from that
// of x.
CryptoResult bn_extendedGcd(BigNum& xOut, BigNum* yOut, const BigNum& a, const BigNum& m, int* xNegative)
{
    if (bn_isZero(a) || bn_isZero(m))
        return CR_ARITHMETIC;
    SignedBigNum r0, r1, s0, s1, t0, t1, q;
    CryptoResult rc;
    if ((rc = setSigned(r0, a)) || (rc = setSigned(r1, m)) || (rc = setSignedSmall(s0, 1)) ||
        (rc = setSignedSmall(s1, 0)) || (rc = setSignedSmall(t0, 0)) || (rc = setSignedSmall(t1, 1)))
        return rc;
    while (!bn_isZero(r1.mag)) {
        if ((rc = bn_divMod(&q.mag, nullptr, r0.mag, r1.mag)))
            return rc;
        q.negative = r0.negative ^ r1.negative;
        fixSign(q);
        if ((rc = shiftRow(r0, r1, q)) || (rc = shiftRow(s0, s1, q)) || (rc = shiftRow(t0, t1, q)))
            return rc;
    }
    // Coefficients are handed out only for a gcd of 1, the one case where an inverse exists. On
    // this return neither output has been touched.
    if (r0.negative || bn_compareSmall(r0.mag, 1) != 0)
        return CR_NO_INVERSE;
    if ((rc = xOut.Assign(s0.mag)))
        return rc;
    if (xNegative)
        *xNegative = s0.negative;
    if (yOut && (rc = yOut->Assign(t0.mag)))
        return rc;
    return CR_OK;
}

// The coefficient of a is the inverse up to sign, and a negative one is moved into range by adding
// m. For 3 mod 7 it is -2, so the result is 5, and 3 x 5 = 15 leaves 1.
CryptoResult bn_modInverse(BigNum& r, const BigNum& a, const BigNum& m)
{
    BigNum x;
    int neg = 0;
    CryptoResult rc = bn_extendedGcd(x, nullptr, a, m, &neg);
    if (rc)
        return rc;
    if (neg)
        return bn_sub(r, m, x);
    return r.Assign(x);
}

// ---- probable primes (key generation only) ----

namespace {
// Trial-division table shared by all callers. No lock guards it, so building or freeing it must
// not overlap a bn_isProbablePrime call.
BigNum* g_primes = nullptr;
int g_primeCount = 0;
} // namespace

CryptoResult bn_randomFromRand(BigNum& r, size_t nBytes)
{
    SecureBlock<uint8_t> buf(nBytes ? nBytes : 1);
    if (!buf)
        return CR_NO_MEMORY_BN;
    for (size_t i = 0; i < nBytes; ++i)
        buf[i] = static_cast<uint8_t>(std::rand());
    return bn_fromBytes(r, buf.get(), nBytes);
}

// Checks base^(a-1) mod a = 1 for one random base. A prime passes with every non-zero base, so a
// pass means only "probably". Internal errors also return 0 and cannot be told from a composite.
int bn_fermatTest(const BigNum& a, const BigNum& aMinus1)
{
    if (bn_compareSmall(a, 1) <= 0)
        return 0;
    BigNum base, t;
    do {
        // The base is reduced mod a and drawn again when it comes out 0, since 0 would fail even
        // for a prime.
        if (bn_randomFromRand(base, 8) || bn_mod(base, base, a))
            return 0;
    } while (bn_isZero(base));
    if (bn_modExp(t, base, aMinus1, a))
        return 0;
    return bn_compareSmall(t, 1) == 0 ? 1 : 0;
}

// Fills up to 4 x count entries with 2 and then the odd numbers that pass one Fermat round. An
// existing table must be freed first. Errors release everything built so far.
CryptoResult bn_buildPrimeTable(int count, cBnProgress* progress)
{
    if (g_primes)
        return CR_ARITHMETIC;
    if (count <= 0 || count > 0x100000)
        return CR_BAD_ARGUMENT;
    const int room = 4 * count;
    g_primes = new (std::nothrow) BigNum[room];
    if (!g_primes)
        return CR_NO_MEMORY_BN;
    g_primeCount = 0;
    CryptoResult rc = bn_setSmall(g_primes[0], 2);
    if (rc) {
        bn_freePrimeTable();
        return rc;
    }
    g_primeCount = 1;
    BigNum cand, cm1;
    for (uint64_t c = 3; g_primeCount < room; c += 2) {
        if ((rc = bn_setSmall(cand, c)) || (rc = bn_setSmall(cm1, c - 1))) {
            bn_freePrimeTable();
            return rc;
        }
        if (!bn_fermatTest(cand, cm1))
            continue;
        if ((rc = g_primes[g_primeCount].Assign(cand))) {
            bn_freePrimeTable();
            return rc;
        }
        ++g_primeCount;
        // A non-zero Step ends the search early but still returns CR_OK with a usable shorter
        // table; bn_primeTableCount tells how many entries were filled.
        if (progress && progress->Step(nullptr, 0, g_primeCount))
            break;
    }
    return CR_OK;
}

void bn_freePrimeTable()
{
    delete[] g_primes;
    g_primes = nullptr;
    g_primeCount = 0;
}

int bn_primeTableCount() { return g_primeCount; }

// Runs the cheap divisions by the table first, then the costly Fermat rounds. With no table built,
// the division stage is skipped.
int bn_isProbablePrime(const BigNum& a, int rounds, int* out)
{
    int dummy = 0;
    if (!out)
        out = &dummy;
    *out = 0;
    for (int i = 0; g_primes && i < g_primeCount; ++i) {
        const BigNum& p = g_primes[i];
        bool divides;
        // When both numbers fit one limb, a machine remainder replaces the full long division.
        if (bn_topLimbIndex(a) == 0 && bn_topLimbIndex(p) == 0) {
            const uint64_t d = limbAt(p, 0);
            divides = d && limbAt(a, 0) % d == 0;
        } else {
            BigNum r;
            if (bn_mod(r, a, p))
                return 0;
            divides = bn_isZero(r);
        }
        if (divides) {
            *out = -1;
            return 0;
        }
    }
    // Zero rounds means trial division only: getting past the table is enough for a 1.
    if (rounds == 0)
        return 1;
    if (!bn_testBit(a, 0)) {
        *out = -2;
        return 0;
    }
    BigNum am1;
    if (bn_subSmall(am1, a, 1)) {
        *out = -3;
        return 0;
    }
    int passed = 0;
    // Stops at the first failed round, so the count tells how far a got: if the third of 5 rounds
    // fails, *out is 2 and the result 0.
    for (; passed < rounds; ++passed)
        if (!bn_fermatTest(a, am1))
            break;
    *out = passed;
    return passed == rounds ? 1 : 0;
}
