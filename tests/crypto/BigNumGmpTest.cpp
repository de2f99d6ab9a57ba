// Differential tests of the big-number arithmetic against GMP (native build
// only: GMP does not exist for the 32-bit target, which replays a vector
// file instead).
#if !defined(_WIN32)
#include <gmp.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/crypto/BigNumTestUtil.h"
#include "CertificateLib/bignum/BigNum.h"

namespace {

// Owns one GMP integer from construction to clearing. Pass it by reference: a copy would share the
// limbs, and both destructors would clear them.
struct Mpz {
    mpz_t v;
    Mpz() { mpz_init(v); }
    // The value crosses over as hex text, so the comparison does not rest on the two libraries
    // having the same limb layout.
    explicit Mpz(const BigNum& a)
    {
        mpz_init(v);
        mpz_set_str(v, bnToHex(a).c_str(), 16);
    }
    ~Mpz() { mpz_clear(v); }
    std::string hex() const
    {
        // With a null buffer GMP allocates the string itself, so it has to go back through GMP's
        // own free function with its full size, the terminator included.
        char* s = mpz_get_str(nullptr, 16, v);
        std::string r(s);
        void (*freefunc)(void*, size_t);
        mp_get_memory_functions(nullptr, nullptr, &freefunc);
        freefunc(s, r.size() + 1);
        return r;
    }
};

// The seed is fixed, so a whole run repeats. The tests share the generator, so the numbers one of
// them draws depend on which ran before it.
std::mt19937_64 rng(0x5eed1234u);

// kSparse leaves about two limbs in three at zero and gives the others one bit. kTop2_31 makes the
// highest 32-bit word exactly 2^31, the smallest value with its top bit set.
enum Pattern { kRandom, kOnes, kSparse, kTop2_31 };

// A number of `limbs` significant 64-bit limbs in one of several shapes.
void makeNumber(BigNum& a, int limbs, Pattern p)
{
    // Resize counts bytes, hence the 8 per limb.
    ASSERT_EQ(CR_OK, a.Resize(static_cast<size_t>(limbs) * 8));
    for (int i = 0; i < limbs; ++i) {
        switch (p) {
        case kRandom: a.limbs[i] = rng(); break;
        case kOnes: a.limbs[i] = ~0ull; break;
        case kSparse: a.limbs[i] = (rng() % 3 == 0) ? (1ull << (rng() % 64)) : 0; break;
        case kTop2_31: a.limbs[i] = rng(); break;
        }
    }
    // Half the time 2^31 sits in the low half of the top limb, otherwise in the high half, so the
    // number has an odd or an even count of 32-bit words.
    if (p == kTop2_31)
        a.limbs[limbs - 1] = (rng() & 1) ? 0x80000000ull : ((0x80000000ull << 32) | (rng() & 0xFFFFFFFFull));
    // A zero limb on top would make the number shorter than the test asked for.
    if (a.limbs[limbs - 1] == 0)
        a.limbs[limbs - 1] = 1;
}

std::string mulGmp(const BigNum& a, const BigNum& b)
{
    Mpz x(a), y(b), r;
    mpz_mul(r.v, x.v, y.v);
    return r.hex();
}

TEST(BigNumGmp, MultiplicationAcrossKaratsubaBoundaries)
{
    // Sizes at and just above 16, 32 and 64 limbs, along with very uneven pairs such as 1 x 40 and
    // 100 x 17.
    const int sizes[][2] = {{1, 1}, {2, 15}, {16, 16}, {16, 17}, {17, 16}, {17, 17}, {18, 33},
                            {32, 32}, {33, 33}, {1, 40}, {100, 17}, {64, 64}, {65, 130}};
    for (auto& sz : sizes) {
        for (Pattern p : {kRandom, kOnes, kSparse}) {
            BigNum a, b, r1, r2, r3;
            makeNumber(a, sz[0], p);
            makeNumber(b, sz[1], p == kSparse ? kRandom : p);
            const std::string want = mulGmp(a, b);
            // The same product by the general entry and by each method called directly, so a
            // difference can be laid to one of them.
            ASSERT_EQ(CR_OK, bn_mul(r1, a, b));
            ASSERT_EQ(CR_OK, bn_mulSchoolbook(r2, a, b));
            ASSERT_EQ(CR_OK, bn_mulKaratsuba(r3, a, b));
            EXPECT_EQ(want, bnToHex(r1)) << sz[0] << "x" << sz[1] << " pattern " << p;
            EXPECT_EQ(want, bnToHex(r2));
            EXPECT_EQ(want, bnToHex(r3));
            // Squares by both methods.
            BigNum s1, s2;
            ASSERT_EQ(CR_OK, bn_mul(s1, a, a));
            ASSERT_EQ(CR_OK, bn_sqrSchoolbook(s2, a));
            EXPECT_EQ(mulGmp(a, a), bnToHex(s1));
            EXPECT_EQ(mulGmp(a, a), bnToHex(s2));
        }
    }
}

TEST(BigNumGmp, MultiplicationAliasing)
{
    for (int n : {3, 17, 40}) {
        BigNum a, b, c;
        makeNumber(a, n, kRandom);
        makeNumber(b, n + 1, kRandom);
        // The expected values are taken before any call, and c is loaded afresh each time because
        // the call before has overwritten it.
        const std::string ab = mulGmp(a, b), aa = mulGmp(a, a);
        ASSERT_EQ(CR_OK, c.Assign(a));
        ASSERT_EQ(CR_OK, bn_mul(c, c, b)); // r aliases a
        EXPECT_EQ(ab, bnToHex(c));
        ASSERT_EQ(CR_OK, c.Assign(b));
        ASSERT_EQ(CR_OK, bn_mul(c, a, c)); // r aliases b
        EXPECT_EQ(ab, bnToHex(c));
        ASSERT_EQ(CR_OK, c.Assign(a));
        ASSERT_EQ(CR_OK, bn_mul(c, c, c)); // square in place
        EXPECT_EQ(aa, bnToHex(c));
    }
}

TEST(BigNumGmp, DivisionAdversarialDivisors)
{
    struct Case {
        int aLimbs, mLimbs;
        Pattern mp;
    } cases[] = {{1, 1, kRandom}, {2, 1, kRandom}, {4, 1, kTop2_31}, {4, 2, kTop2_31}, {8, 3, kTop2_31},
                 {8, 8, kOnes},   {33, 16, kRandom}, {34, 17, kTop2_31}, {20, 5, kSparse}, {64, 32, kOnes}};
    for (const Case& c : cases) {
        for (Pattern ap : {kRandom, kOnes}) {
            BigNum a, m, q, r;
            makeNumber(a, c.aLimbs, ap);
            makeNumber(m, c.mLimbs, c.mp);
            Mpz x(a), y(m), gq, gr;
            // Floor division matches the library's unsigned quotient and remainder, since neither
            // operand is negative.
            mpz_fdiv_qr(gq.v, gr.v, x.v, y.v);
            ASSERT_EQ(CR_OK, bn_divMod(&q, &r, a, m));
            EXPECT_EQ(gq.hex(), bnToHex(q)) << c.aLimbs << "/" << c.mLimbs;
            EXPECT_EQ(gr.hex(), bnToHex(r));
            // Destinations aliasing the operands.
            BigNum a2, m2;
            ASSERT_EQ(CR_OK, a2.Assign(a));
            ASSERT_EQ(CR_OK, m2.Assign(m));
            // The quotient replaces the dividend and the remainder the divisor, so bn_divMod must
            // have finished with both operands, or work on copies, before it stores a result.
            ASSERT_EQ(CR_OK, bn_divMod(&a2, &m2, a2, m2));
            EXPECT_EQ(gq.hex(), bnToHex(a2));
            EXPECT_EQ(gr.hex(), bnToHex(m2));
        }
    }
    // Small divisors: one word, exactly 2^31, and a word with the top bit set.
    for (uint64_t d : {3ull, 0x80000000ull, 0xFFFFFFFFull, 0x100000000ull, 0x8000000000000000ull, ~0ull}) {
        BigNum a, m, r;
        makeNumber(a, 9, kRandom);
        ASSERT_EQ(CR_OK, bn_setSmall(m, d));
        Mpz x(a), y(m), gr;
        mpz_fdiv_r(gr.v, x.v, y.v);
        ASSERT_EQ(CR_OK, bn_mod(r, a, m));
        EXPECT_EQ(gr.hex(), bnToHex(r)) << std::hex << d;
    }
}

std::string powmGmp(const BigNum& b, const BigNum& e, const BigNum& m)
{
    Mpz x(b), y(e), z(m), r;
    if (mpz_sgn(y.v) == 0)
        return "1"; // the library's rule: e = 0 gives 1 for any modulus
    mpz_powm(r.v, x.v, y.v, z.v);
    return r.hex();
}

TEST(BigNumGmp, ModExpModuliOfEveryKind)
{
    // Modulus shapes: bit sizes around the 32-bit method switch, odd and even.
    struct M {
        const char* hex;
    } moduli[] = {{"7fffffff"},  {"7ffffffd"}, {"80000001"}, {"fffffffb"}, {"100000001"},
                  {"ffffffffffffffc5"}, {"80000000"}, {"fffffffe"}, {"1000000000000000000000000"},
                  {"c0000000000000000000000000000000000000000000000006"}};
    for (auto& mm : moduli) {
        BigNum m;
        ASSERT_TRUE(bnFromHex(m, mm.hex));
        // k = 0 and 1 take the exponents 0 and 1; k = 2 to 5 take exponents of 1 to 4 limbs, while
        // the base goes through 1, 2 and 3 limbs twice.
        for (int k = 0; k < 6; ++k) {
            BigNum b, e, r;
            makeNumber(b, 1 + k % 3, kRandom); // bases below and above m
            if (k == 0)
                bn_setSmall(e, 0);
            else if (k == 1)
                bn_setSmall(e, 1);
            else
                makeNumber(e, k - 1, kRandom);
            ASSERT_EQ(CR_OK, bn_modExp(r, b, e, m)) << mm.hex;
            EXPECT_EQ(powmGmp(b, e, m), bnToHex(r)) << mm.hex << " k=" << k;
        }
    }
}

TEST(BigNumGmp, ModExpLargeOddModuliAndAliasing)
{
    for (int limbs : {2, 16, 17, 32}) {
        BigNum m, b, e, r;
        makeNumber(m, limbs, kRandom);
        // Montgomery reduction needs the inverse of m modulo a power of two, which exists for odd
        // m only.
        m.limbs[0] |= 1;
        makeNumber(b, limbs, kRandom);
        makeNumber(e, limbs, kRandom);
        const std::string want = powmGmp(b, e, m);
        ASSERT_EQ(CR_OK, bn_modExpMont(r, b, e, m));
        EXPECT_EQ(want, bnToHex(r)) << limbs;
        // r aliasing base, exponent and modulus in turn.
        BigNum b2, e2, m2;
        ASSERT_EQ(CR_OK, b2.Assign(b));
        ASSERT_EQ(CR_OK, bn_modExp(b2, b2, e, m));
        EXPECT_EQ(want, bnToHex(b2));
        ASSERT_EQ(CR_OK, e2.Assign(e));
        ASSERT_EQ(CR_OK, bn_modExp(e2, b, e2, m));
        EXPECT_EQ(want, bnToHex(e2));
        ASSERT_EQ(CR_OK, m2.Assign(m));
        ASSERT_EQ(CR_OK, bn_modExp(m2, b, e, m2));
        EXPECT_EQ(want, bnToHex(m2));
        // The binary method agrees on the same odd modulus.
        BigNum rb;
        ASSERT_EQ(CR_OK, bn_modExpBinary(rb, b, e, m));
        EXPECT_EQ(want, bnToHex(rb));
    }
    // An even 2048-bit modulus falls back to the binary method and ends.
    BigNum m, b, e, r;
    makeNumber(m, 32, kRandom);
    m.limbs[0] &= ~1ull;
    makeNumber(b, 32, kRandom);
    makeNumber(e, 2, kRandom);
    ASSERT_EQ(CR_OK, bn_modExp(r, b, e, m));
    EXPECT_EQ(powmGmp(b, e, m), bnToHex(r));
    MontContext ctx;
    EXPECT_EQ(CR_NO_INVERSE, bn_montSetup(ctx, m));
}

TEST(BigNumGmp, GcdInverseAndBezout)
{
    for (int limbs : {1, 3, 16, 17}) {
        BigNum a, m, g, inv, x, y;
        // a is a limb longer than m, so both functions have to deal with an operand above the
        // modulus.
        makeNumber(a, limbs + 1, kRandom);
        makeNumber(m, limbs, kRandom);
        // An odd m has no factor in common with a power of two, so the gcd of R and m is 1 and the
        // identity below can hold for whatever m is drawn.
        m.limbs[0] |= 1;
        Mpz ga(a), gm(m), gg, gi;
        mpz_gcd(gg.v, ga.v, gm.v);
        ASSERT_EQ(CR_OK, bn_gcd(g, a, m));
        EXPECT_EQ(gg.hex(), bnToHex(g));
        // mpz_invert returns 0 when there is no inverse; the library must then report
        // CR_NO_INVERSE.
        if (mpz_invert(gi.v, ga.v, gm.v)) {
            ASSERT_EQ(CR_OK, bn_modInverse(inv, a, m));
            EXPECT_EQ(gi.hex(), bnToHex(inv));
        } else {
            EXPECT_EQ(CR_NO_INVERSE, bn_modInverse(inv, a, m));
        }
        // R x + m y = 1 with the reported sign for R = 2^(64 n).
        BigNum R;
        bn_setSmall(R, 1);
        bn_shiftLeft(R, R, 64u * static_cast<uint32_t>(limbs));
        int neg = -1;
        ASSERT_EQ(CR_OK, bn_extendedGcd(x, &y, R, m, &neg));
        Mpz gR(R), gx(x), gy(y), lhs;
        // x and y come back as magnitudes, and neg tells which term is subtracted. In small
        // numbers, 16 x 4 - 7 x 9 = 1 is the case neg = 0, and 7 x 7 - 16 x 3 = 1 the case neg =
        // 1.
        if (neg)
            mpz_neg(gx.v, gx.v);
        else
            mpz_neg(gy.v, gy.v);
        mpz_mul(lhs.v, gR.v, gx.v);
        mpz_addmul(lhs.v, gm.v, gy.v);
        EXPECT_EQ(0, mpz_cmp_ui(lhs.v, 1)) << limbs;
    }
}

TEST(BigNumGmp, AddSubShift)
{
    for (int n : {1, 2, 7}) {
        BigNum a, b, r;
        // All ones plus a b of at least 1 carries through to the top and out into a new limb. With
        // one limb more than b, a is also the larger, so the subtraction cannot go below zero.
        makeNumber(a, n + 1, kOnes);
        makeNumber(b, n, kRandom);
        Mpz x(a), y(b), s, d, l, rr;
        mpz_add(s.v, x.v, y.v);
        mpz_sub(d.v, x.v, y.v);
        // 67 is one whole limb and 3 bits, so the shifts must move limbs and bits at once.
        mpz_mul_2exp(l.v, x.v, 67);
        mpz_fdiv_q_2exp(rr.v, x.v, 67);
        ASSERT_EQ(CR_OK, bn_add(r, a, b));
        EXPECT_EQ(s.hex(), bnToHex(r));
        ASSERT_EQ(CR_OK, bn_sub(r, a, b));
        EXPECT_EQ(d.hex(), bnToHex(r));
        ASSERT_EQ(CR_OK, bn_shiftLeft(r, a, 67));
        EXPECT_EQ(l.hex(), bnToHex(r));
        ASSERT_EQ(CR_OK, bn_shiftRight(r, a, 67));
        EXPECT_EQ(rr.hex(), bnToHex(r));
    }
}

} // namespace
#endif
