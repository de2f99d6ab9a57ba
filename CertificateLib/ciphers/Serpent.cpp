/*
 * Encrypts and decrypts 16-byte blocks with 32-round Serpent in bitsliced form: the block is four
 * 32-bit words, and each S-box works on all 32 bit columns at once through AND, XOR and NOT. Key
 * set-up expands 32 key bytes into 132 prekeys and passes them through the same forward S-boxes to
 * get 33 subkeys of four words. Encryption alternates subkey, S-box and linear mixing; decryption
 * runs the inverses in the opposite order. The class owns one key record, which Create must fill
 * before a block method uses it.
 */
#include "CertificateLib/ciphers/Serpent.h"

#include <cstring>
#include <new>

#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/ciphers/SymAlgClass.h"
#include "CertificateLib/ciphers/SymAlgFactories.h"

namespace {

// The eight S-boxes and their inverses, each a Boolean circuit on four
// words (bit i of x0..x3 is one 4-bit input, x0 its low bit); no tables.
// S0 as a Boolean circuit (algebraic normal form, shared products)
inline void sbox0(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    // Each m is the AND of the inputs its digits name, and each y is the XOR of the terms that
    // make up one output bit. No term joins all four inputs, as output bits of a 4-bit permutation
    // have degree three at most. There is no branch or table index, so the instructions executed
    // do not depend on the data.
    const uint32_t m01 = x0 & x1;
    const uint32_t m02 = x0 & x2;
    const uint32_t m12 = x1 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m012 = m01 & x2;
    const uint32_t m023 = m02 & x3;
    const uint32_t m123 = m12 & x3;
    // The complement supplies the constant term, so the complemented outputs give the image of 0:
    // here y0 and y1, hence 0 maps to 3. Input 1 leaves just the lone x0 terms, which clear y0 and
    // y1 and set y3, giving 8.
    const uint32_t y0 = ~(x0 ^ m01 ^ x2 ^ m02 ^ m12 ^ m012 ^ x3 ^ m023 ^ m123);
    const uint32_t y1 = ~(x0 ^ m02 ^ m12 ^ m012 ^ m13 ^ m023 ^ m123);
    const uint32_t y2 = x1 ^ m01 ^ m02 ^ m012 ^ x3 ^ m13 ^ m123;
    const uint32_t y3 = x0 ^ x1 ^ x2 ^ x3 ^ m03;
    // The outputs are written back only now because every y reads the original inputs.
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// S1 as a Boolean circuit (algebraic normal form, shared products)
inline void sbox1(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    const uint32_t m01 = x0 & x1;
    const uint32_t m02 = x0 & x2;
    const uint32_t m12 = x1 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m23 = x2 & x3;
    const uint32_t m013 = m01 & x3;
    const uint32_t m023 = m02 & x3;
    const uint32_t m123 = m12 & x3;
    // All four outputs are complemented, so 0 maps to 15. Input 1 clears y0 and y1, whose sums
    // contain x0 alone, and gives 12.
    const uint32_t y0 = ~(x0 ^ x1 ^ m12 ^ m03 ^ m23 ^ m023 ^ m123);
    const uint32_t y1 = ~(x0 ^ m01 ^ x2 ^ m02 ^ x3 ^ m13 ^ m013 ^ m023 ^ m123);
    const uint32_t y2 = ~(x1 ^ m01 ^ x2 ^ x3);
    const uint32_t y3 = ~(x1 ^ m02 ^ x3 ^ m03 ^ m013 ^ m023 ^ m123);
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// S2 as a Boolean circuit (algebraic normal form, shared products)
inline void sbox2(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    const uint32_t m02 = x0 & x2;
    const uint32_t m12 = x1 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m23 = x2 & x3;
    // Multiplied out in full because no output needs x0 & x1 by itself; the same holds for m013.
    const uint32_t m012 = x0 & x1 & x2;
    const uint32_t m013 = x0 & x1 & x3;
    const uint32_t m023 = m02 & x3;
    // Only y3 is complemented, so 0 maps to 8. Input 1 sets y1 and y2 and clears y3, giving 6.
    const uint32_t y0 = x1 ^ x2 ^ m02 ^ x3;
    const uint32_t y1 = x0 ^ x1 ^ x2 ^ m12 ^ m012 ^ m03 ^ m013 ^ m23 ^ m023;
    const uint32_t y2 = x0 ^ x1 ^ m12 ^ x3 ^ m13 ^ m013 ^ m23 ^ m023;
    const uint32_t y3 = ~(x0 ^ x1 ^ x2 ^ m012 ^ m13);
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// S3 as a Boolean circuit (algebraic normal form, shared products)
inline void sbox3(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    const uint32_t m01 = x0 & x1;
    const uint32_t m02 = x0 & x2;
    const uint32_t m12 = x1 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m23 = x2 & x3;
    const uint32_t m012 = m01 & x2;
    const uint32_t m013 = m01 & x3;
    const uint32_t m023 = m02 & x3;
    const uint32_t m123 = m12 & x3;
    // Nothing is complemented, so 0 maps to 0. Every output contains x0, so input 1 maps to 15.
    // Key set-up uses this box for the first and the last subkey.
    const uint32_t y0 = x0 ^ x1 ^ m12 ^ x3 ^ m03 ^ m23 ^ m023 ^ m123;
    const uint32_t y1 = x0 ^ x1 ^ m02 ^ m03 ^ m013 ^ m23 ^ m023;
    const uint32_t y2 = x0 ^ m01 ^ x2 ^ m012 ^ x3 ^ m13 ^ m013;
    const uint32_t y3 = x0 ^ x1 ^ m01 ^ x2 ^ m02 ^ m012 ^ x3 ^ m23 ^ m023;
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// S4 as a Boolean circuit (algebraic normal form, shared products)
inline void sbox4(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    const uint32_t m01 = x0 & x1;
    const uint32_t m02 = x0 & x2;
    const uint32_t m12 = x1 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m23 = x2 & x3;
    const uint32_t m012 = m01 & x2;
    const uint32_t m013 = m01 & x3;
    const uint32_t m023 = m02 & x3;
    const uint32_t m123 = m12 & x3;
    // Only y0 is complemented, so 0 maps to 1. Input 1 leaves y0 set, as x0 occurs there only in
    // products, and sets the other three, giving 15.
    const uint32_t y0 = ~(x1 ^ m01 ^ x2 ^ x3 ^ m03 ^ m13);
    const uint32_t y1 = x0 ^ m02 ^ m12 ^ x3 ^ m13 ^ m23 ^ m023 ^ m123;
    const uint32_t y2 = x0 ^ m01 ^ x2 ^ m12 ^ m012 ^ m13 ^ m013 ^ m23 ^ m123;
    const uint32_t y3 = x0 ^ x1 ^ x2 ^ m12 ^ m03 ^ m13 ^ m013;
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// S5 as a Boolean circuit (algebraic normal form, shared products)
inline void sbox5(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    const uint32_t m01 = x0 & x1;
    const uint32_t m02 = x0 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m23 = x2 & x3;
    const uint32_t m012 = m01 & x2;
    const uint32_t m013 = m01 & x3;
    const uint32_t m023 = m02 & x3;
    // Built from the inputs directly, as no output uses x1 & x2 alone.
    const uint32_t m123 = x1 & x2 & x3;
    // The four complements map 0 to 15. Input 1 clears y1 and y3, the two sums with a lone x0, and
    // gives 5. y0 is the same expression as in S4, but the other outputs differ.
    const uint32_t y0 = ~(x1 ^ m01 ^ x2 ^ x3 ^ m03 ^ m13);
    const uint32_t y1 = ~(x0 ^ m01 ^ x2 ^ x3 ^ m13 ^ m013 ^ m23);
    const uint32_t y2 = ~(x1 ^ m02 ^ x3 ^ m013 ^ m23 ^ m023 ^ m123);
    const uint32_t y3 = ~(x0 ^ x1 ^ x2 ^ m012 ^ x3 ^ m03 ^ m023);
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// S6 as a Boolean circuit (algebraic normal form, shared products)
inline void sbox6(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    const uint32_t m01 = x0 & x1;
    const uint32_t m02 = x0 & x2;
    const uint32_t m12 = x1 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m23 = x2 & x3;
    const uint32_t m012 = m01 & x2;
    const uint32_t m013 = m01 & x3;
    const uint32_t m123 = m12 & x3;
    // y0, y1 and y2 are complemented and y3 is not, so 0 maps to 7. Input 1 clears y0 and y2,
    // giving 2.
    const uint32_t y0 = ~(x0 ^ x1 ^ x2 ^ m02 ^ m12 ^ m012 ^ x3 ^ m013 ^ m123);
    const uint32_t y1 = ~(x1 ^ x2 ^ m03);
    const uint32_t y2 = ~(x0 ^ m01 ^ x2 ^ m12 ^ m012 ^ m13 ^ m013 ^ m23 ^ m123);
    const uint32_t y3 = x1 ^ m01 ^ x2 ^ m02 ^ m012 ^ x3 ^ m23 ^ m123;
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// S7 as a Boolean circuit (algebraic normal form, shared products)
inline void sbox7(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    const uint32_t m01 = x0 & x1;
    const uint32_t m02 = x0 & x2;
    const uint32_t m12 = x1 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m23 = x2 & x3;
    const uint32_t m012 = m01 & x2;
    const uint32_t m013 = m01 & x3;
    const uint32_t m023 = m02 & x3;
    const uint32_t m123 = m12 & x3;
    // Only y0 is complemented, so 0 maps to 1. Input 1 keeps y0 and sets y2 and y3, giving 13.
    // Encryption uses this box in its last round, where a subkey takes the place of the linear
    // mixing.
    const uint32_t y0 = ~(m01 ^ x2 ^ m03 ^ m13 ^ m23 ^ m023 ^ m123);
    const uint32_t y1 = x1 ^ m01 ^ x2 ^ m02 ^ m12 ^ x3 ^ m03 ^ m013 ^ m023;
    const uint32_t y2 = x0 ^ x1 ^ x2 ^ m012 ^ x3 ^ m03 ^ m13 ^ m013 ^ m123;
    const uint32_t y3 = x0 ^ x1 ^ x2 ^ m02 ^ m012 ^ m03;
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// inverse of S0
inline void sboxInv0(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    // The inverse boxes serve decryption alone; key set-up needs just the forward ones. A change
    // to a forward box has to be matched here, or decryption no longer restores the block.
    const uint32_t m01 = x0 & x1;
    const uint32_t m02 = x0 & x2;
    const uint32_t m12 = x1 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m23 = x2 & x3;
    const uint32_t m013 = m01 & x3;
    const uint32_t m023 = m02 & x3;
    const uint32_t m123 = m12 & x3;
    // S0 maps 0 to 3, and this takes 3 back: with x0, x1 and m01 set, the sums of y0, y2 and y3
    // are odd and their complements clear, while the two terms in y1 cancel.
    const uint32_t y0 = ~(m01 ^ x2 ^ m12 ^ m03 ^ m13 ^ m013 ^ m23 ^ m023 ^ m123);
    const uint32_t y1 = x0 ^ x1 ^ x2 ^ m02 ^ m13 ^ m023 ^ m123;
    const uint32_t y2 = ~(x0 ^ x1 ^ m01 ^ x2 ^ x3);
    const uint32_t y3 = ~(x0 ^ m12 ^ x3 ^ m013 ^ m23 ^ m023 ^ m123);
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// inverse of S1
inline void sboxInv1(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    const uint32_t m01 = x0 & x1;
    const uint32_t m02 = x0 & x2;
    const uint32_t m12 = x1 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m012 = m01 & x2;
    const uint32_t m023 = m02 & x3;
    const uint32_t m123 = m12 & x3;
    // S1 maps 0 to 15. With all inputs set every term is 1, so only the number of terms counts:
    // seven in y0 and y2, cleared by the complement, and eight and four in y1 and y3, which
    // cancel. The result is 0.
    const uint32_t y0 = ~(x0 ^ x1 ^ m01 ^ m012 ^ m13 ^ m023 ^ m123);
    const uint32_t y1 = x1 ^ x2 ^ m012 ^ x3 ^ m03 ^ m13 ^ m023 ^ m123;
    const uint32_t y2 = ~(x0 ^ x1 ^ m02 ^ m12 ^ m012 ^ x3 ^ m023);
    const uint32_t y3 = x0 ^ x2 ^ x3 ^ m13;
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// inverse of S2
inline void sboxInv2(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    const uint32_t m01 = x0 & x1;
    const uint32_t m12 = x1 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m23 = x2 & x3;
    const uint32_t m012 = m01 & x2;
    const uint32_t m013 = m01 & x3;
    // Written out in full since x0 & x2 is not used on its own.
    const uint32_t m023 = x0 & x2 & x3;
    // S2 maps 0 to 8. With only x3 set, y0 and y1 have no active term, and the lone x3 clears the
    // complemented y2 and y3, giving 0 again.
    const uint32_t y0 = x0 ^ x1 ^ x2 ^ m12 ^ m13;
    const uint32_t y1 = x1 ^ m01 ^ x2 ^ m03 ^ m013 ^ m23 ^ m023;
    const uint32_t y2 = ~(x0 ^ m01 ^ x2 ^ x3 ^ m03 ^ m13 ^ m013 ^ m023);
    const uint32_t y3 = ~(m01 ^ m12 ^ m012 ^ x3 ^ m023);
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// inverse of S3
inline void sboxInv3(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    const uint32_t m01 = x0 & x1;
    const uint32_t m02 = x0 & x2;
    const uint32_t m12 = x1 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m23 = x2 & x3;
    const uint32_t m012 = m01 & x2;
    const uint32_t m013 = m01 & x3;
    const uint32_t m023 = m02 & x3;
    const uint32_t m123 = m12 & x3;
    // S3 maps 1 to 15. With all inputs set, the seven terms of y0 leave 1 and the eight terms in
    // each other output cancel, giving 1 back.
    const uint32_t y0 = x0 ^ x2 ^ m12 ^ x3 ^ m03 ^ m13 ^ m123;
    const uint32_t y1 = x1 ^ x2 ^ m12 ^ m012 ^ x3 ^ m03 ^ m023 ^ m123;
    const uint32_t y2 = m01 ^ m02 ^ m12 ^ m03 ^ m13 ^ m013 ^ m23 ^ m023;
    const uint32_t y3 = x0 ^ x1 ^ x2 ^ m02 ^ m012 ^ m03 ^ m013 ^ m23;
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// inverse of S4
inline void sboxInv4(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    const uint32_t m01 = x0 & x1;
    const uint32_t m02 = x0 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m23 = x2 & x3;
    const uint32_t m012 = m01 & x2;
    const uint32_t m013 = m01 & x3;
    const uint32_t m023 = m02 & x3;
    // S4 maps 1 to 15 and 0 to 1. For input 1, the lone x0 clears the complemented y0 and y2, and
    // y1 and y3 have no active term, so the result is 0.
    const uint32_t y0 = ~(x0 ^ x1 ^ x2 ^ x3 ^ m03 ^ m013 ^ m23 ^ m023);
    const uint32_t y1 = m01 ^ x2 ^ m02 ^ x3 ^ m03 ^ m023;
    const uint32_t y2 = ~(x0 ^ x1 ^ m01 ^ x2 ^ m02 ^ m012 ^ x3 ^ m13 ^ m013);
    const uint32_t y3 = x1 ^ m01 ^ x2 ^ m03 ^ m013 ^ m23;
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// inverse of S5
inline void sboxInv5(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    const uint32_t m01 = x0 & x1;
    const uint32_t m02 = x0 & x2;
    const uint32_t m12 = x1 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m012 = m01 & x2;
    const uint32_t m013 = m01 & x3;
    const uint32_t m023 = m02 & x3;
    // S5 maps 1 to 5. With x0, x2 and m02 set, y0 keeps x0, the pairs in y1 and y2 cancel, and x2
    // clears the complemented y3, giving 1 back.
    const uint32_t y0 = x0 ^ m12 ^ x3 ^ m013;
    const uint32_t y1 = x0 ^ x1 ^ m02 ^ m12 ^ m012 ^ x3 ^ m03 ^ m013;
    const uint32_t y2 = x0 ^ m01 ^ x2 ^ m13 ^ m013 ^ m023;
    const uint32_t y3 = ~(x1 ^ m01 ^ x2 ^ m012 ^ m03);
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// inverse of S6
inline void sboxInv6(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    const uint32_t m01 = x0 & x1;
    const uint32_t m02 = x0 & x2;
    const uint32_t m12 = x1 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m23 = x2 & x3;
    const uint32_t m012 = m01 & x2;
    const uint32_t m013 = m01 & x3;
    const uint32_t m123 = m12 & x3;
    // S6 maps 1 to 2. With only x1 set, y0 has no active term and its complement is 1, while x1
    // clears the other three outputs, giving 1 back.
    const uint32_t y0 = ~(x0 ^ m01 ^ m02 ^ m12 ^ m012 ^ x3 ^ m013 ^ m123);
    const uint32_t y1 = ~(x1 ^ x2 ^ m02 ^ x3);
    const uint32_t y2 = ~(x0 ^ x1 ^ m12 ^ m13 ^ m013 ^ m23 ^ m123);
    const uint32_t y3 = ~(x1 ^ m01 ^ x2 ^ m12 ^ m012 ^ x3 ^ m03 ^ m013 ^ m23 ^ m123);
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

// inverse of S7
inline void sboxInv7(uint32_t& x0, uint32_t& x1, uint32_t& x2, uint32_t& x3)
{
    const uint32_t m01 = x0 & x1;
    const uint32_t m02 = x0 & x2;
    const uint32_t m12 = x1 & x2;
    const uint32_t m03 = x0 & x3;
    const uint32_t m13 = x1 & x3;
    const uint32_t m23 = x2 & x3;
    const uint32_t m012 = m01 & x2;
    const uint32_t m013 = m01 & x3;
    const uint32_t m023 = m02 & x3;
    const uint32_t m123 = m12 & x3;
    // S7 maps 0 to 1. With only x0 set, the complemented y0 and y1 are cleared and y2 and y3 have
    // no active term, so the result is 0.
    const uint32_t y0 = ~(x0 ^ x1 ^ m12 ^ m13 ^ m013 ^ m23 ^ m123);
    const uint32_t y1 = ~(x0 ^ x2 ^ m12 ^ x3 ^ m03 ^ m13 ^ m023 ^ m123);
    const uint32_t y2 = x1 ^ m02 ^ x3 ^ m013 ^ m23 ^ m023;
    const uint32_t y3 = m01 ^ x2 ^ m012 ^ m03 ^ m13 ^ m013;
    x0 = y0;
    x1 = y1;
    x2 = y2;
    x3 = y3;
}

using byteorder::rotl32;
using byteorder::rotr32;

} // namespace

// XORs subkey n into the state and is therefore its own inverse, so both directions share it. Like
// the two mixing macros it works on local variables named x0 to x3, and it also needs rec in
// scope.
#define SERP_KEY(n)                \
    do {                           \
        x0 ^= rec->sub[n][0];      \
        x1 ^= rec->sub[n][1];      \
        x2 ^= rec->sub[n][2];      \
        x3 ^= rec->sub[n][3];      \
    } while (0)

// The linear mixing spreads each bit over all four words. From x0 = 1 and the rest 0 it gives x0 =
// 0x100C0000, x1 = 0x4000, x2 = 0x2800 and x3 = 0x800000. Each step changes one word using only
// the others, which makes it reversible even though the plain shifts drop bits.
#define SERP_LT()                  \
    do {                           \
        x0 = rotl32(x0, 13);       \
        x2 = rotl32(x2, 3);        \
        x1 ^= x0 ^ x2;             \
        x3 ^= x2 ^ (x0 << 3);      \
        x1 = rotl32(x1, 1);        \
        x3 = rotl32(x3, 7);        \
        x0 ^= x1 ^ x3;             \
        x2 ^= x3 ^ (x1 << 7);      \
        x0 = rotl32(x0, 5);        \
        x2 = rotl32(x2, 22);       \
    } while (0)

// The steps of SERP_LT undone from last to first: rotations turn right, and each XOR is repeated
// while the words it reads hold the values they had in the forward pass. Changing the order of
// dependent steps breaks the match.
#define SERP_ILT()                 \
    do {                           \
        x2 = rotr32(x2, 22);       \
        x0 = rotr32(x0, 5);        \
        x2 ^= x3 ^ (x1 << 7);      \
        x0 ^= x1 ^ x3;             \
        x3 = rotr32(x3, 7);        \
        x1 = rotr32(x1, 1);        \
        x3 ^= x2 ^ (x0 << 3);      \
        x1 ^= x0 ^ x2;             \
        x2 = rotr32(x2, 3);        \
        x0 = rotr32(x0, 13);       \
    } while (0)

int serpent_setKey(const uint8_t key[32], SerpentKey* rec)
{
    for (int i = 0; i < 8; ++i)
        rec->key[i] = byteorder::load32le(key + 4 * i);
    // Prekeys w(0)..w(131) in the subkey area; w(-8)..w(-1) are the key.
    uint32_t* w = &rec->sub[0][0];
    // Each prekey combines those 8, 5, 3 and 1 places back. While an index is still negative, the
    // word comes from the key: i = 0 reads key words 0, 3, 5 and 7, and i = 8 is the first step to
    // read prekeys alone.
    for (uint32_t i = 0; i < 132; ++i) {
        const uint32_t a = i >= 8 ? w[i - 8] : rec->key[i];
        const uint32_t b = i >= 5 ? w[i - 5] : rec->key[i + 3];
        const uint32_t c = i >= 3 ? w[i - 3] : rec->key[i + 5];
        const uint32_t d = i >= 1 ? w[i - 1] : rec->key[7];
        // The step number i makes each step differ, so a repeating pattern in the key words does
        // not simply carry on through the prekeys.
        w[i] = rotl32(a ^ b ^ c ^ d ^ 0x9E3779B9u ^ i, 11);
    }
    // The S-boxes overwrite the prekeys in place with the final subkeys. This may start only when
    // all 132 prekeys exist, because the recurrence reads the untransformed values. Group n uses
    // box (3 - n) modulo 8, so the order runs 3, 2, 1, 0, 7, 6, 5, 4 and repeats.
    sbox3(w[4 * 0], w[4 * 0 + 1], w[4 * 0 + 2], w[4 * 0 + 3]);
    sbox2(w[4 * 1], w[4 * 1 + 1], w[4 * 1 + 2], w[4 * 1 + 3]);
    sbox1(w[4 * 2], w[4 * 2 + 1], w[4 * 2 + 2], w[4 * 2 + 3]);
    sbox0(w[4 * 3], w[4 * 3 + 1], w[4 * 3 + 2], w[4 * 3 + 3]);
    sbox7(w[4 * 4], w[4 * 4 + 1], w[4 * 4 + 2], w[4 * 4 + 3]);
    sbox6(w[4 * 5], w[4 * 5 + 1], w[4 * 5 + 2], w[4 * 5 + 3]);
    sbox5(w[4 * 6], w[4 * 6 + 1], w[4 * 6 + 2], w[4 * 6 + 3]);
    sbox4(w[4 * 7], w[4 * 7 + 1], w[4 * 7 + 2], w[4 * 7 + 3]);
    sbox3(w[4 * 8], w[4 * 8 + 1], w[4 * 8 + 2], w[4 * 8 + 3]);
    sbox2(w[4 * 9], w[4 * 9 + 1], w[4 * 9 + 2], w[4 * 9 + 3]);
    sbox1(w[4 * 10], w[4 * 10 + 1], w[4 * 10 + 2], w[4 * 10 + 3]);
    sbox0(w[4 * 11], w[4 * 11 + 1], w[4 * 11 + 2], w[4 * 11 + 3]);
    sbox7(w[4 * 12], w[4 * 12 + 1], w[4 * 12 + 2], w[4 * 12 + 3]);
    sbox6(w[4 * 13], w[4 * 13 + 1], w[4 * 13 + 2], w[4 * 13 + 3]);
    sbox5(w[4 * 14], w[4 * 14 + 1], w[4 * 14 + 2], w[4 * 14 + 3]);
    sbox4(w[4 * 15], w[4 * 15 + 1], w[4 * 15 + 2], w[4 * 15 + 3]);
    sbox3(w[4 * 16], w[4 * 16 + 1], w[4 * 16 + 2], w[4 * 16 + 3]);
    sbox2(w[4 * 17], w[4 * 17 + 1], w[4 * 17 + 2], w[4 * 17 + 3]);
    sbox1(w[4 * 18], w[4 * 18 + 1], w[4 * 18 + 2], w[4 * 18 + 3]);
    sbox0(w[4 * 19], w[4 * 19 + 1], w[4 * 19 + 2], w[4 * 19 + 3]);
    sbox7(w[4 * 20], w[4 * 20 + 1], w[4 * 20 + 2], w[4 * 20 + 3]);
    sbox6(w[4 * 21], w[4 * 21 + 1], w[4 * 21 + 2], w[4 * 21 + 3]);
    sbox5(w[4 * 22], w[4 * 22 + 1], w[4 * 22 + 2], w[4 * 22 + 3]);
    sbox4(w[4 * 23], w[4 * 23 + 1], w[4 * 23 + 2], w[4 * 23 + 3]);
    sbox3(w[4 * 24], w[4 * 24 + 1], w[4 * 24 + 2], w[4 * 24 + 3]);
    sbox2(w[4 * 25], w[4 * 25 + 1], w[4 * 25 + 2], w[4 * 25 + 3]);
    sbox1(w[4 * 26], w[4 * 26 + 1], w[4 * 26 + 2], w[4 * 26 + 3]);
    sbox0(w[4 * 27], w[4 * 27 + 1], w[4 * 27 + 2], w[4 * 27 + 3]);
    sbox7(w[4 * 28], w[4 * 28 + 1], w[4 * 28 + 2], w[4 * 28 + 3]);
    sbox6(w[4 * 29], w[4 * 29 + 1], w[4 * 29 + 2], w[4 * 29 + 3]);
    sbox5(w[4 * 30], w[4 * 30 + 1], w[4 * 30 + 2], w[4 * 30 + 3]);
    sbox4(w[4 * 31], w[4 * 31 + 1], w[4 * 31 + 2], w[4 * 31 + 3]);
    // The 33rd group is the extra subkey that follows the last S-box; it takes box 3 because 32 is
    // a multiple of 8.
    sbox3(w[4 * 32], w[4 * 32 + 1], w[4 * 32 + 2], w[4 * 32 + 3]);
    return 1;
}

void serpent_encryptBlock(const uint8_t in[16], uint8_t out[16], const SerpentKey* rec)
{
    // All 16 input bytes are loaded before any output is written, so in and out may be the same
    // buffer. The bitsliced form works on the words as loaded, without a bit permutation at the
    // start or end.
    uint32_t x0 = byteorder::load32le(in), x1 = byteorder::load32le(in + 4);
    uint32_t x2 = byteorder::load32le(in + 8), x3 = byteorder::load32le(in + 12);
    // Round n adds subkey n, applies box n modulo 8 and mixes. The rounds are written out because
    // each box is a separate function; a new order here must be mirrored in the decryption
    // routine.
    SERP_KEY(0);
    sbox0(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(1);
    sbox1(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(2);
    sbox2(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(3);
    sbox3(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(4);
    sbox4(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(5);
    sbox5(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(6);
    sbox6(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(7);
    sbox7(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(8);
    sbox0(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(9);
    sbox1(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(10);
    sbox2(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(11);
    sbox3(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(12);
    sbox4(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(13);
    sbox5(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(14);
    sbox6(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(15);
    sbox7(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(16);
    sbox0(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(17);
    sbox1(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(18);
    sbox2(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(19);
    sbox3(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(20);
    sbox4(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(21);
    sbox5(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(22);
    sbox6(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(23);
    sbox7(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(24);
    sbox0(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(25);
    sbox1(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(26);
    sbox2(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(27);
    sbox3(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(28);
    sbox4(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(29);
    sbox5(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(30);
    sbox6(x0, x1, x2, x3);
    SERP_LT();
    SERP_KEY(31);
    sbox7(x0, x1, x2, x3);
    // The last round adds subkey 32 where the others mix, so all 33 subkeys are used.
    SERP_KEY(32);
    byteorder::store32le(out, x0);
    byteorder::store32le(out + 4, x1);
    byteorder::store32le(out + 8, x2);
    byteorder::store32le(out + 12, x3);
}

void serpent_decryptBlock(const uint8_t in[16], uint8_t out[16], const SerpentKey* rec)
{
    uint32_t x0 = byteorder::load32le(in), x1 = byteorder::load32le(in + 4);
    uint32_t x2 = byteorder::load32le(in + 8), x3 = byteorder::load32le(in + 12);
    // Decryption starts with the step encryption ended on. The last round had no mixing, so the
    // first inverse S-box follows directly.
    SERP_KEY(32);
    sboxInv7(x0, x1, x2, x3);
    // From here the pattern is subkey n, inverse mixing, inverse box (n - 1) modulo 8. The subkey
    // has to come off before the mixing is undone, since encryption added it after mixing.
    SERP_KEY(31);
    SERP_ILT();
    sboxInv6(x0, x1, x2, x3);
    SERP_KEY(30);
    SERP_ILT();
    sboxInv5(x0, x1, x2, x3);
    SERP_KEY(29);
    SERP_ILT();
    sboxInv4(x0, x1, x2, x3);
    SERP_KEY(28);
    SERP_ILT();
    sboxInv3(x0, x1, x2, x3);
    SERP_KEY(27);
    SERP_ILT();
    sboxInv2(x0, x1, x2, x3);
    SERP_KEY(26);
    SERP_ILT();
    sboxInv1(x0, x1, x2, x3);
    SERP_KEY(25);
    SERP_ILT();
    sboxInv0(x0, x1, x2, x3);
    SERP_KEY(24);
    SERP_ILT();
    sboxInv7(x0, x1, x2, x3);
    SERP_KEY(23);
    SERP_ILT();
    sboxInv6(x0, x1, x2, x3);
    SERP_KEY(22);
    SERP_ILT();
    sboxInv5(x0, x1, x2, x3);
    SERP_KEY(21);
    SERP_ILT();
    sboxInv4(x0, x1, x2, x3);
    SERP_KEY(20);
    SERP_ILT();
    sboxInv3(x0, x1, x2, x3);
    SERP_KEY(19);
    SERP_ILT();
    sboxInv2(x0, x1, x2, x3);
    SERP_KEY(18);
    SERP_ILT();
    sboxInv1(x0, x1, x2, x3);
    SERP_KEY(17);
    SERP_ILT();
    sboxInv0(x0, x1, x2, x3);
    SERP_KEY(16);
    SERP_ILT();
    sboxInv7(x0, x1, x2, x3);
    SERP_KEY(15);
    SERP_ILT();
    sboxInv6(x0, x1, x2, x3);
    SERP_KEY(14);
    SERP_ILT();
    sboxInv5(x0, x1, x2, x3);
    SERP_KEY(13);
    SERP_ILT();
    sboxInv4(x0, x1, x2, x3);
    SERP_KEY(12);
    SERP_ILT();
    sboxInv3(x0, x1, x2, x3);
    SERP_KEY(11);
    SERP_ILT();
    sboxInv2(x0, x1, x2, x3);
    SERP_KEY(10);
    SERP_ILT();
    sboxInv1(x0, x1, x2, x3);
    SERP_KEY(9);
    SERP_ILT();
    sboxInv0(x0, x1, x2, x3);
    SERP_KEY(8);
    SERP_ILT();
    sboxInv7(x0, x1, x2, x3);
    SERP_KEY(7);
    SERP_ILT();
    sboxInv6(x0, x1, x2, x3);
    SERP_KEY(6);
    SERP_ILT();
    sboxInv5(x0, x1, x2, x3);
    SERP_KEY(5);
    SERP_ILT();
    sboxInv4(x0, x1, x2, x3);
    SERP_KEY(4);
    SERP_ILT();
    sboxInv3(x0, x1, x2, x3);
    SERP_KEY(3);
    SERP_ILT();
    sboxInv2(x0, x1, x2, x3);
    SERP_KEY(2);
    SERP_ILT();
    sboxInv1(x0, x1, x2, x3);
    SERP_KEY(1);
    SERP_ILT();
    sboxInv0(x0, x1, x2, x3);
    // Subkey 0 was added before the first S-box, with no mixing ahead of it, so removing it yields
    // the plaintext words.
    SERP_KEY(0);
    byteorder::store32le(out, x0);
    byteorder::store32le(out + 4, x1);
    byteorder::store32le(out + 8, x2);
    byteorder::store32le(out + 12, x3);
}

cSymAlg* cAlgSerpent::Create(const uint8_t* key, size_t keyLength)
{
    return symclass::createWithSchedule(
        key, keyLength, 32, [] { return new (std::nothrow) cAlgSerpent(); }, &cAlgSerpent::key_,
        sizeof(SerpentKey),
        [](const cAlgSerpent*, const uint8_t* use, SerpentKey* ks) {
            // The set-up has no failure case and returns 1 for any 32 bytes, so its result is not
            // examined and the callback reports success.
            serpent_setKey(use, ks);
            return true;
        });
}

cSymAlg* symfactory_serpent(const uint8_t* key, size_t keyLength)
{
    return cAlgSerpent::Create(key, keyLength);
}

cAlgSerpent::~cAlgSerpent()
{
    // The record holds the key words as well as the subkeys, so it is handed back through the
    // shared release helper.
    symclass::releaseSchedule(key_);
}

int cAlgSerpent::GetSizes(int* blockSize, int* keySize) const
{
    // The key size comes from the stored length, not from the 32 bytes that the schedule reads.
    return symclass::getSizes(blockSize, keySize, 16, keyLength_);
}

CryptoResult cAlgSerpent::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return symclass::ecb<16>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        // One key record serves both directions: encryption walks its subkeys from 0 to 32,
        // decryption from 32 to 0.
        serpent_encryptBlock(i, o, key_);
    });
}

CryptoResult cAlgSerpent::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return symclass::ecb<16>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        serpent_decryptBlock(i, o, key_);
    });
}
