// AES through the processor's instructions. Only these functions are
// compiled for AES-NI, so the rest of the library runs on plain i686.
// Every load and store is unaligned: contexts live in wiping-allocator
// blocks (8-byte aligned on the 32-bit build) and callers' buffers have
// any alignment. The 32-bit entry points realign the stack, since the host
// calls in with a 4-byte aligned one.
#include "CertificateLib/ciphers/AesInternal.h"

#if GS_AES_HAVE_NI

#include <emmintrin.h>
#include <wmmintrin.h>

#if defined(__i386__)
#define GS_AESNI __attribute__((target("aes,sse2"), force_align_arg_pointer))
enum : size_t { kLanes = 4 };  // eight XMM registers
#else
#define GS_AESNI __attribute__((target("aes,sse2")))
enum : size_t { kLanes = 8 };
#endif
// The lane loops must unroll so that the states stay in registers.
#define GS_UNROLL _Pragma("GCC unroll 8")
#define GS_AESNI_INLINE __attribute__((target("aes,sse2"), always_inline)) inline

namespace {

GS_AESNI_INLINE __m128i ld(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

GS_AESNI_INLINE void st(uint8_t* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

inline unsigned roundsOf(const AesSchedule* ks)
{
    const unsigned nr = ks->rounds >> 4;
    return nr > 14 ? 14 : (nr < 1 ? 1 : nr);
}

GS_AESNI_INLINE __m128i encryptOne(__m128i s, const uint8_t* rk, unsigned nr)
{
    s = _mm_xor_si128(s, ld(rk));
    for (unsigned i = 1; i < nr; ++i)
        s = _mm_aesenc_si128(s, ld(rk + 16 * i));
    return _mm_aesenclast_si128(s, ld(rk + 16 * nr));
}

GS_AESNI_INLINE __m128i decryptOne(__m128i s, const uint8_t* rk, unsigned nr)
{
    s = _mm_xor_si128(s, ld(rk + 16 * nr));
    for (unsigned i = nr - 1; i > 0; --i)
        s = _mm_aesdec_si128(s, ld(rk + 16 * i));
    return _mm_aesdeclast_si128(s, ld(rk));
}

} // namespace

GS_AESNI void aesni_encryptBlock(const uint8_t* in, uint8_t* out, const AesSchedule* ks)
{
    st(out, encryptOne(ld(in), ks->roundKeys, roundsOf(ks)));
}

GS_AESNI void aesni_decryptBlock(const uint8_t* in, uint8_t* out, const AesSchedule* ks)
{
    st(out, decryptOne(ld(in), ks->roundKeys, roundsOf(ks)));
}

GS_AESNI void aesni_encryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks, const AesSchedule* ks)
{
    const uint8_t* rk = ks->roundKeys;
    const unsigned nr = roundsOf(ks);
    while (blocks >= kLanes) {
        __m128i s[kLanes];
        const __m128i k0 = ld(rk);
        GS_UNROLL
        for (size_t j = 0; j < kLanes; ++j)
            s[j] = _mm_xor_si128(ld(in + 16 * j), k0);
        for (unsigned i = 1; i < nr; ++i) {
            const __m128i k = ld(rk + 16 * i);
            GS_UNROLL
            for (size_t j = 0; j < kLanes; ++j)
                s[j] = _mm_aesenc_si128(s[j], k);
        }
        const __m128i kl = ld(rk + 16 * nr);
        GS_UNROLL
        for (size_t j = 0; j < kLanes; ++j)
            st(out + 16 * j, _mm_aesenclast_si128(s[j], kl));
        in += 16 * kLanes;
        out += 16 * kLanes;
        blocks -= kLanes;
    }
    for (; blocks; --blocks, in += 16, out += 16)
        st(out, encryptOne(ld(in), rk, nr));
}

GS_AESNI void aesni_decryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks, const AesSchedule* ks)
{
    const uint8_t* rk = ks->roundKeys;
    const unsigned nr = roundsOf(ks);
    while (blocks >= kLanes) {
        __m128i s[kLanes];
        const __m128i kn = ld(rk + 16 * nr);
        GS_UNROLL
        for (size_t j = 0; j < kLanes; ++j)
            s[j] = _mm_xor_si128(ld(in + 16 * j), kn);
        for (unsigned i = nr - 1; i > 0; --i) {
            const __m128i k = ld(rk + 16 * i);
            GS_UNROLL
            for (size_t j = 0; j < kLanes; ++j)
                s[j] = _mm_aesdec_si128(s[j], k);
        }
        const __m128i k0 = ld(rk);
        GS_UNROLL
        for (size_t j = 0; j < kLanes; ++j)
            st(out + 16 * j, _mm_aesdeclast_si128(s[j], k0));
        in += 16 * kLanes;
        out += 16 * kLanes;
        blocks -= kLanes;
    }
    for (; blocks; --blocks, in += 16, out += 16)
        st(out, decryptOne(ld(in), rk, nr));
}

GS_AESNI void aesni_cfbEncrypt(uint8_t* feedback, uint8_t* saved, const uint8_t* in, uint8_t* out,
                               size_t blocks, const AesSchedule* ks)
{
    // Serial by nature: each block's keystream is the encryption of the
    // ciphertext block before it.
    const uint8_t* rk = ks->roundKeys;
    const unsigned nr = roundsOf(ks);
    __m128i reg = ld(feedback);
    __m128i prev = reg;
    for (; blocks; --blocks, in += 16, out += 16) {
        prev = reg;
        reg = _mm_xor_si128(encryptOne(reg, rk, nr), ld(in));
        st(out, reg);
    }
    st(saved, prev);
    st(feedback, reg);
}

GS_AESNI void aesni_cfbDecrypt(uint8_t* feedback, uint8_t* saved, const uint8_t* in, uint8_t* out,
                               size_t blocks, const AesSchedule* ks)
{
    // Parallel: the keystream of block j is the encryption of ciphertext
    // block j-1, all known in advance. Ciphertext is read again from in
    // before out is written, so in place works and fewer registers are held.
    const uint8_t* rk = ks->roundKeys;
    const unsigned nr = roundsOf(ks);
    __m128i reg = ld(feedback);
    __m128i prev = reg;
    while (blocks >= kLanes) {
        __m128i s[kLanes];
        const __m128i k0 = ld(rk);
        s[0] = _mm_xor_si128(reg, k0);
        GS_UNROLL
        for (size_t j = 1; j < kLanes; ++j)
            s[j] = _mm_xor_si128(ld(in + 16 * (j - 1)), k0);
        for (unsigned i = 1; i < nr; ++i) {
            const __m128i k = ld(rk + 16 * i);
            GS_UNROLL
            for (size_t j = 0; j < kLanes; ++j)
                s[j] = _mm_aesenc_si128(s[j], k);
        }
        const __m128i kl = ld(rk + 16 * nr);
        GS_UNROLL
        for (size_t j = 0; j < kLanes; ++j)
            s[j] = _mm_aesenclast_si128(s[j], kl);
        prev = ld(in + 16 * (kLanes - 2));
        reg = ld(in + 16 * (kLanes - 1));
        GS_UNROLL
        for (size_t j = 0; j < kLanes; ++j)
            st(out + 16 * j, _mm_xor_si128(s[j], ld(in + 16 * j)));
        in += 16 * kLanes;
        out += 16 * kLanes;
        blocks -= kLanes;
    }
    for (; blocks; --blocks, in += 16, out += 16) {
        const __m128i c = ld(in);
        const __m128i ks0 = encryptOne(reg, rk, nr);
        st(out, _mm_xor_si128(ks0, c));
        prev = reg;
        reg = c;
    }
    st(saved, prev);
    st(feedback, reg);
}

#endif
