// Modular exponentiation: the binary method, and Montgomery multiplication
// with 6-bit windows for odd moduli.
// Every result is built in a temporary and assigned at the end, so the
// destination may alias any operand; temporaries wipe themselves.
#include <new>

#include "CertificateLib/SecureMem.h"
#include "CertificateLib/bignum/BigNum.h"
#include "CertificateLib/bignum/BigNumLimbs.h"

using namespace bnlimbs;

// Scans the exponent from the top bit down, squaring at each bit and multiplying by b where the
// bit is set. p starts as b mod m, which accounts for the top bit. For e = 13 (1101 in binary) p
// goes through b, b^3, b^6 and b^13.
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
    for (uint32_t i = eb - 1; i-- > 0;) {
        if ((rc = bn_modMul(p, p, p, m)))
            return rc;
        if (bn_testBit(e, i) && (rc = bn_modMul(p, p, b, m)))
            return rc;
    }
    return r.Assign(p);
}

// Solves x*R + y*m = 1 for R = 2^(64n). ctx keeps a pointer to m, and rInverse may be a view of
// absX, so both must stay alive and unchanged while ctx is in use. An even m has no solution and
// fails here.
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
    return ctx.rInverse.SetView(ctx.absX, 0);
}

// Computes a*b/R mod m for a and b below m without a long division: u is chosen so that T plus or
// minus u*m is a multiple of R, and dropping n limbs then divides exactly. With a toy R = 8 and m
// = 7, 3*5 gives T = 15, u = 7, sum = 64, v = 8 and finally 1.
CryptoResult bn_montMul(BigNum& r, const BigNum& a, const BigNum& b, const MontContext& ctx)
{
    const BigNum& m = *ctx.modulus;
    BigNum T, tl, u, um, v, res;
    CryptoResult rc;
    if ((rc = bn_mul(T, a, b)) || (rc = tl.Assign(T)))
        return rc;
    bn_truncLimbs(tl, ctx.n);
    if ((rc = bn_mul(u, tl, ctx.absY)))
        return rc;
    bn_truncLimbs(u, ctx.n);
    if ((rc = bn_mul(um, u, m)))
        return rc;
    // One branch per sign, each with its own final reduction: folding the
    // two into one made the CRT exponentiation measurably slower.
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
    // A negative x means absY*m is 1 mod R, so u*m is subtracted instead of added. When T is the
    // smaller, the true value is -v and the result is m - v; zero is left alone, since m itself
    // would not be reduced.
    BigNum diff;
    const bool greater = bn_compare(T, um) > 0;
    if ((rc = greater ? bn_sub(diff, T, um) : bn_sub(diff, um, T)) || (rc = v.SetView(diff, ctx.n)))
        return rc;
    if (bn_compare(v, m) >= 0)
        rc = bn_sub(res, v, m);
    else
        rc = res.Assign(v);
    if (rc)
        return rc;
    if (!greater && !bn_isZero(res) && (rc = bn_sub(res, m, res)))
        return rc;
    return r.Assign(res);
}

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
    // table[w] holds b^w in Montgomery form. Entry 0 is not filled, because a zero window skips
    // its multiplication.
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
    for (int i = 2; i < 64; ++i)
        if ((rc = bn_montMul(table[i], table[i - 1], q, ctx)))
            return rc;
    if ((rc = acc.Assign(q)))
        return rc;
    uint32_t i = eb - 1;
    // Each window does up to six squarings and then at most one multiplication; the last takes
    // whatever bits are left. For e = 1000, b becomes b^64, table[61] makes it b^125, and three
    // more squarings reach b^1000.
    while (i > 0) {
        uint32_t w = 0;
        for (int c = 0; c < 6 && i > 0; ++c) {
            --i;
            if ((rc = bn_montMul(acc, acc, acc, ctx)))
                return rc;
            w = 2 * w + static_cast<uint32_t>(bn_testBit(e, i));
        }
        if (w && (rc = bn_montMul(acc, acc, table[w], ctx)))
            return rc;
    }
    // r may be the very modulus ctx points to, so it is written only after the last use of ctx.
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
