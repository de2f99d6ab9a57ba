// Big numbers: representation, external forms, the arithmetic's edge cases
// and the size limits.
#include <gtest/gtest.h>

#include <vector>

#include "tests/crypto/TestBytes.h"

#include "tests/crypto/BigNumTestUtil.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/bignum/BigNum.h"

namespace {

using testbytes::V;

BigNum& num(BigNum& a, const char* hex)
{
    EXPECT_TRUE(bnFromHex(a, hex));
    return a;
}

TEST(BigNumForms, MpiReading)
{
    struct Case {
        std::vector<uint8_t> in;
        // A count of 0 stands for a refusal. The first two bytes give the bit length: 9 bits take
        // (9 + 7) / 8 = 2 bytes, so {0, 9, 1, 0xFF} uses 4 bytes, and {0, 9, 1} is refused for its
        // missing byte.
        size_t consumed;
        const char* value;
    } cases[] = {
        {V({0, 0}), 2, "0"},
        {V({0, 0, 5, 6}), 2, "0"},
        {V({0, 9, 1, 0xFF}), 4, "1ff"},
        {V({0, 9, 1}), 0, nullptr},
        {V({0, 0x10, 0, 1}), 4, "1"},
        {V({0}), 0, nullptr},
        {V({0, 1}), 0, nullptr},
        {V({0xFF, 0xFF, 1}), 0, nullptr},
    };
    for (const Case& c : cases) {
        BigNum a;
        EXPECT_EQ(c.consumed, bn_readMpi(a, c.in.data(), c.in.size()));
        if (c.value) {
            EXPECT_EQ(c.value, bnToHex(a));
        }
    }
    // Walking with an offset.
    const std::vector<uint8_t> two = V({0, 1, 1, 0, 9, 1, 0xFF});
    size_t off = 0;
    BigNum a;
    ASSERT_TRUE(bn_readMpiAt(a, two.data(), two.size(), &off));
    EXPECT_EQ(3u, off);
    ASSERT_TRUE(bn_readMpiAt(a, two.data(), two.size(), &off));
    EXPECT_EQ("1ff", bnToHex(a));
    EXPECT_FALSE(bn_readMpiAt(a, two.data(), two.size(), &off));
}

TEST(BigNumForms, MpiAndDerWriting)
{
    struct Case {
        const char* hex;
        // An MPI holds the bit length and the significant bytes, so zero is a bare header. DER
        // content is signed: 0x80 needs a zero byte in front so as not to read as negative, and
        // zero still has one content byte.
        std::vector<uint8_t> mpi, der;
    } cases[] = {
        {"0", V({0, 0}), V({2, 1, 0})},
        {"80", V({0, 8, 0x80}), V({2, 2, 0, 0x80})},
        {"7f", V({0, 7, 0x7F}), V({2, 1, 0x7F})},
        {"1ff", V({0, 9, 1, 0xFF}), V({2, 2, 1, 0xFF})},
    };
    for (const Case& c : cases) {
        BigNum a;
        num(a, c.hex);
        uint8_t buf[16];
        ASSERT_EQ(c.mpi.size(), bn_mpiSize(a));
        ASSERT_EQ(c.mpi.size(), bn_writeMpi(buf, sizeof buf, a));
        EXPECT_EQ(c.mpi, std::vector<uint8_t>(buf, buf + c.mpi.size()));
        EXPECT_EQ(0u, bn_writeMpi(buf, c.mpi.size() - 1, a));
        size_t off = 0;
        ASSERT_EQ(c.der.size(), bn_derIntegerSize(a));
        ASSERT_TRUE(bn_writeDerInteger(buf, sizeof buf, &off, a));
        EXPECT_EQ(c.der, std::vector<uint8_t>(buf, buf + off));
        // The write above moved the offset on; it has to start from 0 again for the buffer to be
        // exactly one byte short.
        off = 0;
        EXPECT_FALSE(bn_writeDerInteger(buf, c.der.size() - 1, &off, a));
    }
    // A minimum content length pads on the left.
    BigNum a;
    num(a, "7f");
    uint8_t buf[8];
    size_t off = 0;
    ASSERT_TRUE(bn_writeDerInteger(buf, sizeof buf, &off, a, 3));
    EXPECT_EQ(V({2, 3, 0, 0, 0x7F}), std::vector<uint8_t>(buf, buf + off));
}

TEST(BigNumForms, DerIntegerReading)
{
    struct Case {
        std::vector<uint8_t> in;
        bool ok;
        const char* value;
    } cases[] = {
        {V({2, 1, 0x80}), true, "80"},
        {V({2, 2, 0xFF, 0x01}), true, "ff01"}, // negative INTEGER read unsigned
        {V({3, 2, 0, 0x41}), true, "41"},       // BIT STRING: unused-bits byte is the top byte
        {V({3, 2, 7, 0x41}), true, "741"},
        {V({4, 1, 0x33}), true, "33"},
        {V({5, 0}), false, nullptr},
        {V({2, 3, 1}), false, nullptr},
        {V({2, 0x84, 0x80, 0, 0, 0}), false, nullptr},
    };
    // Tags 2, 3 and 4 are read by one rule: all content bytes form one unsigned number, most
    // significant first. Tag 5, content cut short and a stated length of 2^31 are refused.
    for (const Case& c : cases) {
        BigNum a;
        size_t off = 0;
        EXPECT_EQ(c.ok, bn_readDerInteger(a, c.in.data(), c.in.size(), &off));
        if (c.ok) {
            EXPECT_EQ(c.value, bnToHex(a));
            EXPECT_EQ(c.in.size(), off);
        }
    }
    // Content over 8,192 bytes is refused; 8,192 is read.
    for (size_t n : {8192u, 8193u}) {
        // 0x82 announces two length bytes, so the header takes 4 bytes and n content bytes follow;
        // 8,192 is written as 0x20, 0x00.
        std::vector<uint8_t> big = V({2, 0x82, static_cast<int>(n >> 8), static_cast<int>(n & 0xFF)});
        big.resize(4 + n, 0x11);
        BigNum a;
        size_t off = 0;
        EXPECT_EQ(n == 8192, bn_readDerInteger(a, big.data(), big.size(), &off)) << n;
    }
}

TEST(BigNumForms, Bytes)
{
    BigNum a;
    num(a, "1234");
    uint8_t out[4];
    ASSERT_EQ(CR_OK, bn_toBytes(out, 4, a));
    EXPECT_EQ(V({0, 0, 0x12, 0x34}), std::vector<uint8_t>(out, out + 4));
    // A buffer shorter than the number gets its low bytes without an error: one byte of 0x1234 is
    // 0x34.
    ASSERT_EQ(CR_OK, bn_toBytes(out, 1, a));
    EXPECT_EQ(0x34, out[0]);

    const uint8_t three[] = {0, 0, 1};
    ASSERT_EQ(CR_OK, bn_fromBytes(a, three, 3));
    EXPECT_EQ(1, a.count);
    EXPECT_EQ(1u, a.limbs[0]);
    const uint8_t nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(CR_OK, bn_fromBytes(a, nine, 9));
    EXPECT_EQ(2, a.count);
    EXPECT_EQ("10203040506070809", bnToHex(a));
    // Byte 0 is the least significant, here the last of the input; reading beyond the limbs gives
    // 0.
    EXPECT_EQ(9, bn_getByte(a, 0));
    EXPECT_EQ(0, bn_getByte(a, 100));
    // Two limbs hold bytes 0 to 15. Byte 15 is the top of the second limb, and byte 16 is refused
    // because this call does not grow the number, unlike bn_setBit.
    ASSERT_EQ(CR_OK, bn_setByte(a, 15, 0xAB));
    EXPECT_EQ("ab000000000000010203040506070809", bnToHex(a));
    EXPECT_EQ(CR_ARITHMETIC, bn_setByte(a, 16, 1));

    // A size of zero still leaves one limb, so limbs[0] can be read after it.
    ASSERT_EQ(CR_OK, a.Resize(0));
    EXPECT_EQ(1, a.count);
    EXPECT_EQ(0u, a.limbs[0]);
}

TEST(BigNumBasics, CompareAddSubShift)
{
    BigNum a, b, r;
    num(a, "10000000000000000");
    num(b, "1");
    EXPECT_GT(bn_compare(a, b), 0);
    EXPECT_LT(bn_compare(b, a), 0);
    BigNum wide;
    // 40 bytes are five limbs; for the number to equal 1 the four upper ones must be zero.
    ASSERT_EQ(CR_OK, wide.Resize(40));
    wide.limbs[0] = 1;
    EXPECT_EQ(0, bn_compare(wide, b)); // capacities differ, values equal
    EXPECT_EQ(1, bn_compareSmall(a, ~0ull));
    EXPECT_EQ(0, bn_compareSmall(b, 1));
    EXPECT_EQ(-1, bn_compareSmall(b, 2));

    num(a, "ffffffffffffffff");
    ASSERT_EQ(CR_OK, bn_add(r, a, b));
    EXPECT_EQ("10000000000000000", bnToHex(r));
    EXPECT_EQ(1, bn_topLimbIndex(r));
    EXPECT_EQ(65u, bn_bitLength(r));

    BigNum five, seven;
    num(five, "5");
    num(seven, "7");
    // A known value in r shows whether a refused subtraction has touched it.
    num(r, "abc");
    EXPECT_EQ(CR_ARITHMETIC, bn_sub(r, five, seven));
    EXPECT_EQ("abc", bnToHex(r)); // unchanged
    EXPECT_EQ(CR_ARITHMETIC, bn_subSmall(r, five, 6));
    ASSERT_EQ(CR_OK, bn_sub(five, five, five));
    EXPECT_EQ("0", bnToHex(five));
    ASSERT_EQ(CR_OK, bn_addSmall(r, seven, ~0ull));
    EXPECT_EQ("10000000000000006", bnToHex(r));

    BigNum p;
    // Bit 70 is bit 6 of the second limb, so the number grows to two limbs, and the 64 bits read
    // from bit 64 on are 1 << 6 = 0x40.
    ASSERT_EQ(CR_OK, bn_setBit(p, 70));
    EXPECT_EQ(2, p.count);
    ASSERT_EQ(CR_OK, bn_shiftRight(r, p, 70));
    EXPECT_EQ("1", bnToHex(r));
    ASSERT_EQ(CR_OK, bn_shiftRight(r, p, 71));
    EXPECT_EQ("0", bnToHex(r));
    EXPECT_EQ(1, bn_testBit(p, 70));
    EXPECT_EQ(0, bn_testBit(p, 64 * p.count));
    EXPECT_EQ(0x40u, bn_getBits64(p, 64));
    EXPECT_EQ(1u, bn_getBits64(p, 70));
    ASSERT_EQ(CR_OK, bn_shiftLeft(r, p, 0));
    EXPECT_EQ(0, bn_compare(r, p));
    ASSERT_EQ(CR_OK, bn_shiftLeft(r, seven, 125));
    EXPECT_EQ("e0000000000000000000000000000000", bnToHex(r));
    ASSERT_EQ(CR_OK, bn_clearBit(p, 70));
    EXPECT_EQ(CR_OK, bn_clearBit(p, 1000));
    EXPECT_EQ("0", bnToHex(p));
}

TEST(BigNumBasics, AssignFromAViewIntoItsOwnLimbs)
{
    BigNum t, v;
    num(t, "4444444444444444333333333333333322222222222222221111111111111111");
    const int32_t before = t.count;
    ASSERT_EQ(CR_OK, v.SetView(t, 1));
    // v shares t's limbs from index 1 on, so the source starts one limb above the destination. The
    // copy must not overwrite a limb it has yet to read, and the top limb may be cleared only
    // after it has been moved down.
    ASSERT_EQ(CR_OK, t.Assign(v)); // t := t >> 64, the source overlapping the destination
    EXPECT_EQ("444444444444444433333333333333332222222222222222", bnToHex(t));
    EXPECT_EQ(before, t.count); // capacity kept, limbs above the value zeroed
    EXPECT_EQ(0u, t.limbs[before - 1]);

    // A view cannot grow; a self-assignment does nothing.
    BigNum small, big;
    num(small, "1234");
    num(big, "1234567890abcdef1234567890abcdef");
    BigNum view;
    ASSERT_EQ(CR_OK, view.SetView(small, 0));
    // The view's limbs are those of small, so the refusal has to come before anything is written;
    // small is checked for that next.
    EXPECT_EQ(CR_ARITHMETIC, view.Assign(big));
    EXPECT_EQ("1234", bnToHex(small));
    EXPECT_EQ(CR_ARITHMETIC, view.Resize(9));
    ASSERT_EQ(CR_OK, big.Assign(big));
    EXPECT_EQ("1234567890abcdef1234567890abcdef", bnToHex(big));
    // A first limb outside the source gives an owned zero.
    BigNum outside;
    ASSERT_EQ(CR_OK, outside.SetView(small, 5));
    EXPECT_EQ(0, outside.view);
    EXPECT_EQ("0", bnToHex(outside));
}

TEST(BigNumBasics, ZeroResultIntoUnsetNumberHasOneLimb)
{
    BigNum zero, x, r1, r2, r3;
    num(zero, "0");
    num(x, "123456789");
    ASSERT_EQ(CR_OK, bn_mul(r1, zero, x));
    ASSERT_EQ(CR_OK, bn_mulSmall(r2, x, 0));
    ASSERT_EQ(CR_OK, bn_shiftRight(r3, x, 200));
    // The three results start without storage and become zero by a zero factor, a zero multiplier
    // and a shift past the top bit. Each must still end up with a limb that can be read.
    for (BigNum* r : {&r1, &r2, &r3}) {
        ASSERT_NE(nullptr, r->limbs);
        EXPECT_GE(r->count, 1);
        EXPECT_EQ("0", bnToHex(*r));
    }
    BigNum* h = bn_newZero();
    ASSERT_NE(nullptr, h);
    BigNum* c = bn_newCopy(x);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(0, bn_compare(*c, x));
    bn_delete(h);
    bn_delete(c);
    bn_delete(nullptr);
}

TEST(BigNumLimits, CoreRefusesOperandsBeyond65535Words)
{
    BigNum huge, ok, one, r;
    // Bits count from 0, so bit 65535 x 32 is the lowest bit of the 65,536th word.
    ASSERT_EQ(CR_OK, bn_setBit(huge, 65535u * 32)); // 65,536 words
    ASSERT_EQ(CR_OK, bn_setBit(ok, 65535u * 32 - 1)); // exactly 65,535 words
    num(one, "3");
    EXPECT_EQ(CR_ARITHMETIC, bn_mul(r, huge, one));
    EXPECT_EQ(CR_ARITHMETIC, bn_mulSchoolbook(r, one, huge));
    EXPECT_EQ(CR_ARITHMETIC, bn_mod(r, huge, one));
    EXPECT_EQ(CR_ARITHMETIC, bn_mulSmall(r, huge, 3));
    // The limit is on the operands and not on the result: doubling this one gives a number of
    // 65,536 words.
    ASSERT_EQ(CR_OK, bn_mulSmall(r, ok, 2));
    EXPECT_EQ(65535u * 32 + 1, bn_bitLength(r));
    ASSERT_EQ(CR_OK, bn_mod(r, ok, one));
    // The MPI ceiling: 65,535 bits are written, 65,536 are not.
    std::vector<uint8_t> buf(9000);
    BigNum m1, m2;
    // Bit 65534 makes 65,535 bits, which take 8,192 bytes and fill the two-byte header with
    // 0xFFFF; a length one greater cannot be stated in it.
    ASSERT_EQ(CR_OK, bn_setBit(m1, 65534));
    ASSERT_EQ(CR_OK, bn_setBit(m2, 65535));
    EXPECT_EQ(8192u + 2, bn_writeMpi(buf.data(), buf.size(), m1));
    EXPECT_EQ(0xFF, buf[0]);
    EXPECT_EQ(0xFF, buf[1]);
    EXPECT_EQ(0u, bn_writeMpi(buf.data(), buf.size(), m2));
}

TEST(BigNumArith, DivisionEdgeCases)
{
    BigNum a, m, q, r;
    num(a, "ffffffffffffffffffffffffffffffff");
    num(m, "ffffffffffffffff");
    ASSERT_EQ(CR_OK, bn_divMod(&q, &r, a, m));
    EXPECT_EQ("10000000000000001", bnToHex(q));
    EXPECT_EQ("0", bnToHex(r));
    num(a, "1234");
    num(m, "123456789abcdef0123");
    ASSERT_EQ(CR_OK, bn_divMod(&q, &r, a, m));
    EXPECT_EQ("0", bnToHex(q));
    EXPECT_EQ("1234", bnToHex(r));
    BigNum zero;
    num(zero, "0");
    num(r, "77");
    EXPECT_EQ(CR_ARITHMETIC, bn_mod(r, a, zero));
    EXPECT_EQ("77", bnToHex(r));

    uint64_t qq = 0, rr = 0;
    // The arguments are high word, low word and divisor. A high word above the divisor means a
    // quotient over 64 bits and is refused; one equal to it is let through, and the quotient is
    // held at 2^64 - 1.
    EXPECT_EQ(CR_ARITHMETIC, bn_div128by64(0, 5, 0, &qq, &rr));
    EXPECT_EQ(CR_ARITHMETIC, bn_div128by64(8, 0, 7, &qq, &rr));
    ASSERT_EQ(CR_OK, bn_div128by64(7, 0, 7, &qq, &rr));
    EXPECT_EQ(~0ull, qq);
    // (2^64 - 1) x 2^64 + (2^64 - 1) by 2^63 + 2^31 + 1: both digit steps
    // take the shifted path and the corrections.
    const uint64_t d = 0x8000000080000001ull;
    // d - 1 is the largest high word whose quotient fits in 64 bits. The result is checked by
    // multiplying back: quotient times d plus remainder must give both words of the dividend.
    ASSERT_EQ(CR_OK, bn_div128by64(d - 1, ~0ull, d, &qq, &rr));
    uint64_t lo, hi;
    bn_mul64(qq, d, &lo, &hi);
    uint64_t sl = lo + rr;
    hi += sl < lo;
    EXPECT_EQ(d - 1, hi);
    EXPECT_EQ(~0ull, sl);
    EXPECT_LT(rr, d);
    // (2^31 - 1) x 2^64 divided by 2^31 is 2^64 - 2^33, or 0xFFFFFFFE00000000; the low word adds 2
    // to the quotient and leaves 0x23456789.
    ASSERT_EQ(CR_OK, bn_div128by64(0x7FFFFFFF, 0x123456789ull, 0x80000000ull, &qq, &rr));
    EXPECT_EQ(0xFFFFFFFE00000002ull, qq);
    EXPECT_EQ(0x123456789ull % 0x80000000ull, rr);
}

TEST(BigNumArith, ModularEdgeCases)
{
    BigNum r, b, e, m;
    // e = 0 gives 1; e = 1 reduces, with both methods.
    for (const char* mod : {"7fffffff", "80000001", "fffffffffffffffffffffffffffffff1"}) {
        num(m, mod);
        num(b, "3");
        num(e, "0");
        ASSERT_EQ(CR_OK, bn_modExp(r, b, e, m));
        EXPECT_EQ("1", bnToHex(r));
        // This 137-bit base is wider than each of the moduli, so even the exponent 1 calls for a
        // reduction.
        num(b, "123456789abcdef0123456789abcdef0123");
        num(e, "1");
        BigNum want;
        ASSERT_EQ(CR_OK, bn_mod(want, b, m));
        ASSERT_EQ(CR_OK, bn_modExp(r, b, e, m));
        EXPECT_EQ(bnToHex(want), bnToHex(r)) << mod;
        ASSERT_EQ(CR_OK, bn_modExpBinary(r, b, e, m));
        EXPECT_EQ(bnToHex(want), bnToHex(r));
    }
    // A 32-bit modulus (Montgomery) and a 31-bit one (binary) agree with
    // plain 64-bit arithmetic.
    for (uint64_t mv : {0x7FFFFFFFull, 0xFFFFFFFBull}) {
        bn_setSmall(m, mv);
        bn_setSmall(b, 0xDEADBEEF);
        bn_setSmall(e, 0x10001);
        // Both factors stay below a modulus under 2^32, so no product overflows 64 bits.
        uint64_t acc = 1, base = 0xDEADBEEFull % mv;
        for (uint64_t k = 0x10001; k; k >>= 1) {
            if (k & 1)
                acc = acc * base % mv;
            base = base * base % mv;
        }
        ASSERT_EQ(CR_OK, bn_modExp(r, b, e, m));
        EXPECT_EQ(acc, r.limbs[0]) << mv;
    }
    BigNum a;
    num(a, "3");
    num(m, "7");
    ASSERT_EQ(CR_OK, bn_modInverse(r, a, m));
    EXPECT_EQ("5", bnToHex(r));
    num(a, "2");
    num(m, "4");
    EXPECT_EQ(CR_NO_INVERSE, bn_modInverse(r, a, m));
    // Zero has no inverse either, but it is reported as CR_ARITHMETIC, apart from the
    // CR_NO_INVERSE for a common factor.
    num(a, "0");
    num(m, "7");
    EXPECT_EQ(CR_ARITHMETIC, bn_modInverse(r, a, m));
    num(a, "2");
    num(b, "5");
    // 2 - 5 = -3 wraps to 4 modulo 7; equal operands must give 0 and not m.
    ASSERT_EQ(CR_OK, bn_modSub(r, a, b, m));
    EXPECT_EQ("4", bnToHex(r));
    ASSERT_EQ(CR_OK, bn_modSub(r, b, b, m));
    EXPECT_EQ("0", bnToHex(r));
    num(a, "c");
    num(b, "12");
    ASSERT_EQ(CR_OK, bn_gcd(r, a, b));
    EXPECT_EQ("6", bnToHex(r));
    BigNum zero;
    num(zero, "0");
    EXPECT_EQ(CR_ARITHMETIC, bn_modExp(r, a, b, zero));
}

TEST(BigNumArith, ProbablePrimes)
{
    BigNum p, c;
    num(p, "ffffffffffffffc5"); // the largest 64-bit prime
    num(c, "fffffffffffffffb"); // 2^64 - 5 = 3 x ...
    // Tells how each answer came about: 5 when the five rounds asked for are passed, 0 for the odd
    // composite, -2 for an even number, and -1 when a prime of the table divides the number.
    int out = 0;
    EXPECT_EQ(1, bn_isProbablePrime(p, 5, &out));
    EXPECT_EQ(5, out);
    EXPECT_EQ(0, bn_isProbablePrime(c, 5, &out));
    EXPECT_EQ(0, out);
    BigNum even;
    num(even, "100");
    EXPECT_EQ(0, bn_isProbablePrime(even, 3, &out));
    EXPECT_EQ(-2, out);

    // The argument 4 gives a table of 16 primes. It outlives the call, and a second build is
    // refused while it stands.
    ASSERT_EQ(CR_OK, bn_buildPrimeTable(4, nullptr));
    EXPECT_EQ(CR_ARITHMETIC, bn_buildPrimeTable(4, nullptr));
    EXPECT_EQ(16, bn_primeTableCount());
    BigNum m;
    num(m, "b5"); // 181 = prime, not in the table of the first 16 primes
    // With no rounds asked for, the table decides. That is enough for 181: the first 16 primes run
    // up to 53, and a composite below 53 x 53 has a factor among them.
    EXPECT_EQ(1, bn_isProbablePrime(m, 0, &out));
    num(m, "8f"); // 143 = 11 x 13
    EXPECT_EQ(0, bn_isProbablePrime(m, 4, &out));
    EXPECT_EQ(-1, out);
    // The table is shared state, so the test leaves it empty for whatever runs next.
    bn_freePrimeTable();
    EXPECT_EQ(0, bn_primeTableCount());
}

} // namespace
