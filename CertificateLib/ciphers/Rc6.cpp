/*
 * Encrypts and decrypts 16-byte blocks with 20-round RC6, using a 44-word schedule made from 32
 * key bytes. Create builds an object and calls SetKey, which pads the key, allocates the record
 * and expands the key into it; the block methods then pass that record to one block routine with a
 * direction flag. The rounds are macros called with rotated word names, so the words themselves
 * never move.
 */
#include "CertificateLib/ciphers/Rc6.h"

#include <cstring>
#include <new>

#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/ciphers/SymAlgClass.h"
#include "CertificateLib/ciphers/SymAlgFactories.h"

using byteorder::rotl32;
using byteorder::rotr32;

int rc6_setKey(const uint8_t key[32], Rc6Key* rec)
{
    uint32_t l[8];
    for (int i = 0; i < 8; ++i)
        l[i] = byteorder::load32le(key + 4 * i);
    rec->s[0] = 0xB7E15163u;
    for (int i = 1; i < 44; ++i)
        rec->s[i] = rec->s[i - 1] + 0x9E3779B9u;
    // 132 steps pass over the 44 schedule words three times while cycling through the 8 key words.
    // a and b carry each result into the next step, so the order of the two updates matters: b
    // already uses the new a.
    uint32_t a = 0, b = 0;
    int i = 0, j = 0;
    for (int n = 0; n < 3 * 44; ++n) {
        a = rec->s[i] = rotl32(rec->s[i] + a + b, 3);
        b = l[j] = rotl32(l[j] + a + b, (a + b) & 31);
        i = (i + 1) % 44;
        j = (j + 1) % 8;
    }
    mem_wipe(l, sizeof l);
    return 1;
}

// Round i with the words in (A, B, C, D) order; the caller's renaming does
// the rotation of the four words.
#define RC6_ENC(A, B, C, D, i)                                 \
    do {                                                       \
        const uint32_t t = rotl32(B * (2 * B + 1), 5);         \
        const uint32_t u = rotl32(D * (2 * D + 1), 5);         \
        A = rotl32(A ^ t, u & 31) + s[2 * (i)];                \
        C = rotl32(C ^ u, t & 31) + s[2 * (i) + 1];            \
    } while (0)
// B and D leave a round unchanged, so t and u can be computed again from them and the changes to A
// and C taken back. Both round macros expect the schedule pointer under the name s.
#define RC6_DEC(A, B, C, D, i)                                 \
    do {                                                       \
        const uint32_t u = rotl32(D * (2 * D + 1), 5);         \
        const uint32_t t = rotl32(B * (2 * B + 1), 5);         \
        C = rotr32(C - s[2 * (i) + 1], t & 31) ^ u;            \
        A = rotr32(A - s[2 * (i)], u & 31) ^ t;                \
    } while (0)

void rc6_cryptBlock(const Rc6Key* rec, const uint8_t* in, uint8_t* out, int direction)
{
    const uint32_t* s = rec->s;
    uint32_t a = byteorder::load32le(in), b = byteorder::load32le(in + 4);
    uint32_t c = byteorder::load32le(in + 8), d = byteorder::load32le(in + 12);
    // Words 0 and 1 are added before the rounds, round i uses words 2i and 2i + 1, and words 42
    // and 43 follow the last round. The names rotate with period four, so after 20 rounds they are
    // back in place and a and c take the final additions.
    if (direction == 1) {
        b += s[0];
        d += s[1];
        RC6_ENC(a, b, c, d, 1);
        RC6_ENC(b, c, d, a, 2);
        RC6_ENC(c, d, a, b, 3);
        RC6_ENC(d, a, b, c, 4);
        RC6_ENC(a, b, c, d, 5);
        RC6_ENC(b, c, d, a, 6);
        RC6_ENC(c, d, a, b, 7);
        RC6_ENC(d, a, b, c, 8);
        RC6_ENC(a, b, c, d, 9);
        RC6_ENC(b, c, d, a, 10);
        RC6_ENC(c, d, a, b, 11);
        RC6_ENC(d, a, b, c, 12);
        RC6_ENC(a, b, c, d, 13);
        RC6_ENC(b, c, d, a, 14);
        RC6_ENC(c, d, a, b, 15);
        RC6_ENC(d, a, b, c, 16);
        RC6_ENC(a, b, c, d, 17);
        RC6_ENC(b, c, d, a, 18);
        RC6_ENC(c, d, a, b, 19);
        RC6_ENC(d, a, b, c, 20);
        a += s[42];
        c += s[43];
    } else {
        // Undoes encryption from the end: final additions first, then rounds 20 to 1 with the same
        // name order each round had, then the initial additions.
        c -= s[43];
        a -= s[42];
        RC6_DEC(d, a, b, c, 20);
        RC6_DEC(c, d, a, b, 19);
        RC6_DEC(b, c, d, a, 18);
        RC6_DEC(a, b, c, d, 17);
        RC6_DEC(d, a, b, c, 16);
        RC6_DEC(c, d, a, b, 15);
        RC6_DEC(b, c, d, a, 14);
        RC6_DEC(a, b, c, d, 13);
        RC6_DEC(d, a, b, c, 12);
        RC6_DEC(c, d, a, b, 11);
        RC6_DEC(b, c, d, a, 10);
        RC6_DEC(a, b, c, d, 9);
        RC6_DEC(d, a, b, c, 8);
        RC6_DEC(c, d, a, b, 7);
        RC6_DEC(b, c, d, a, 6);
        RC6_DEC(a, b, c, d, 5);
        RC6_DEC(d, a, b, c, 4);
        RC6_DEC(c, d, a, b, 3);
        RC6_DEC(b, c, d, a, 2);
        RC6_DEC(a, b, c, d, 1);
        d -= s[1];
        b -= s[0];
    }
    byteorder::store32le(out, a);
    byteorder::store32le(out + 4, b);
    byteorder::store32le(out + 8, c);
    byteorder::store32le(out + 12, d);
}

cAlgRC6::cAlgRC6(size_t keyBits) : keyLength_(static_cast<int32_t>(keyBits / 8)) {}

bool cAlgRC6::SetKey(const uint8_t* key, size_t keyLength)
{
    // The schedule reads 32 bytes: a shorter key is zero-padded first, so
    // nothing past its end is read.
    const uint8_t* use = nullptr;
    uint8_t* padded = nullptr;
    if (!sym_padKey(key, keyLength, 32, &use, &padded))
        return false;
    // A second call reuses the record rather than dropping it unwiped.
    if (!key_)
        key_ = static_cast<Rc6Key*>(mem_secureAlloc(sizeof(Rc6Key)));
    if (key_)
        rc6_setKey(use, key_);
    // Released only after the key set-up, since use may point into this buffer, and also when the
    // record could not be allocated.
    mem_secureFree(padded);
    return key_ != nullptr;
}

cSymAlg* cAlgRC6::Create(const uint8_t* key, size_t keyLength)
{
    // A null key is accepted only with length 0. The upper limit keeps the bit count within 31
    // bits: 0x0fffffff bytes give 0x7ffffff8 bits.
    if ((!key && keyLength) || keyLength > 0x0fffffff)
        return nullptr;
    cAlgRC6* alg = new (std::nothrow) cAlgRC6(keyLength * 8);
    if (!alg)
        return nullptr;
    // On failure the destructor releases whatever the object already holds.
    if (!alg->SetKey(key, keyLength)) {
        delete alg;
        return nullptr;
    }
    return alg;
}

cSymAlg* symfactory_rc6(const uint8_t* key, size_t keyLength)
{
    return cAlgRC6::Create(key, keyLength);
}

cAlgRC6::~cAlgRC6()
{
    symclass::releaseSchedule(key_);
}

int cAlgRC6::GetSizes(int* blockSize, int* keySize) const
{
    // Reports the length given to Create, so a 16-byte key shows as 16 although the schedule works
    // on 32 bytes.
    return symclass::getSizes(blockSize, keySize, 16, keyLength_);
}

CryptoResult cAlgRC6::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return symclass::ecb<16>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        rc6_cryptBlock(key_, i, o, 1);
    });
}

CryptoResult cAlgRC6::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return symclass::ecb<16>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        // Any value but 1 selects decryption.
        rc6_cryptBlock(key_, i, o, 0);
    });
}
