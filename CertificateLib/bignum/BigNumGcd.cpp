// The greatest common divisor, the extended Euclidean algorithm over signed
// numbers, and the modular inverse.
// Every result is built in a temporary and assigned at the end, so the
// destination may alias any operand; temporaries wipe themselves.
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/bignum/BigNum.h"
#include "CertificateLib/bignum/BigNumLimbs.h"

using namespace bnlimbs;

CryptoResult bn_gcd(BigNum& r, const BigNum& a, const BigNum& b)
{
    BigNum x, y, t;
    CryptoResult rc;
    if ((rc = x.Assign(a)) || (rc = y.Assign(b)))
        return rc;
    // Replaces (x, y) by (y, x mod y) until y is 0: 48, 18 goes to 18, 12, then 12, 6, then 6, 0.
    // If b is 0 the result is a.
    while (!bn_isZero(y)) {
        if ((rc = bn_mod(t, x, y)) || (rc = x.Assign(y)) || (rc = y.Assign(t)))
            return rc;
    }
    return r.Assign(x);
}

namespace {

// Gives zero a single form, with negative = 0, so the sign flag can be read without checking the
// magnitude.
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
    // Equal signs subtract the smaller magnitude from the larger and flip the sign when b's is
    // larger: 3 - 5 gives -2. Different signs add the magnitudes under a's sign: -3 - 5 gives -8.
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

// Advances one row of the algorithm: (o0, o1) becomes (o1, o0 - q*o1). next is computed first
// because it needs both old values.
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

CryptoResult bn_extendedGcd(BigNum& xOut, BigNum* yOut, const BigNum& a, const BigNum& m, int* xNegative)
{
    if (bn_isZero(a) || bn_isZero(m))
        return CR_ARITHMETIC;
    SignedBigNum r0, r1, s0, s1, t0, t1, q;
    CryptoResult rc;
    if ((rc = setSigned(r0, a)) || (rc = setSigned(r1, m)) || (rc = setSignedSmall(s0, 1)) ||
        (rc = setSignedSmall(s1, 0)) || (rc = setSignedSmall(t0, 0)) || (rc = setSignedSmall(t1, 1)))
        return rc;
    // Each row keeps r = s*a + t*m, which holds only because all three take the same q. When r1
    // reaches 0, r0 is the gcd and s0 and t0 are its coefficients.
    while (!bn_isZero(r1.mag)) {
        if ((rc = bn_divMod(&q.mag, nullptr, r0.mag, r1.mag)))
            return rc;
        q.negative = r0.negative ^ r1.negative;
        fixSign(q);
        if ((rc = shiftRow(r0, r1, q)) || (rc = shiftRow(s0, s1, q)) || (rc = shiftRow(t0, t1, q)))
            return rc;
    }
    // Only a gcd of 1 allows an inverse. The outputs are not touched before this check.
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

CryptoResult bn_modInverse(BigNum& r, const BigNum& a, const BigNum& m)
{
    BigNum x;
    int neg = 0;
    CryptoResult rc = bn_extendedGcd(x, nullptr, a, m, &neg);
    if (rc)
        return rc;
    // x*a is 1 mod m with the magnitude of x below m, so adding m brings a negative x into range.
    // For a = 3 and m = 7, x is -2, held as 2 with neg set, and r becomes 5; 3*5 = 15 is 1 mod 7.
    if (neg)
        return bn_sub(r, m, x);
    return r.Assign(x);
}
