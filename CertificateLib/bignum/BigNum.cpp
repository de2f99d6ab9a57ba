// BigNum representation, basic arithmetic and the external forms (bytes,
// OpenPGP MPIs, DER INTEGERs).
#include "CertificateLib/bignum/BigNum.h"

#include <cstring>
#include <new>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/asn1/Asn1.h"
#include "CertificateLib/bignum/BigNumLimbs.h"

using namespace bnlimbs;

namespace {

// Keeps unsigned numbers as 64-bit limbs, least significant first, and converts them to and from
// big-endian bytes. count is the capacity, not the length of the value: high limbs may be zero,
// and the helpers look for the top used limb. A BigNum either owns its limbs, which are wiped
// before release, or is a view into another's, which can be written but not grown. Arithmetic
// builds its result in an owned temporary and hands it to Assign, so the result may be the same
// object as an operand, and a failure leaves the destination unchanged.
uint64_t* allocLimbs(int32_t n)
{
    if (n <= 0 || static_cast<uint64_t>(n) > (SIZE_MAX / 8) - 64)
        return nullptr;
    void* p = mem_secureAlloc(static_cast<size_t>(n) * 8);
    if (p)
        std::memset(p, 0, static_cast<size_t>(n) * 8);
    return static_cast<uint64_t*>(p);
}

void freeLimbArray(uint64_t* p, int32_t n)
{
    if (!p)
        return;
    // The limbs may hold key material, so they are cleared while the size is still known.
    if (n > 0)
        mem_wipe(p, static_cast<size_t>(n) * 8);
    mem_secureFree(p);
}

// Makes r an owned temporary of n zero limbs.
CryptoResult makeTemp(BigNum& t, int32_t n)
{
    return t.Resize(static_cast<size_t>(n) * 8);
}

} // namespace

// Without limbs the number reads as zero, but there is nothing to write to until Resize or Assign
// has given it storage.
BigNum::BigNum() : count(0), limbs(nullptr), view(0) {}

BigNum::~BigNum()
{
    // A view's limbs belong to the source, which must outlive it and must not reallocate
    // meanwhile.
    if (!view)
        FreeLimbs();
}

void BigNum::FreeLimbs()
{
    // count sets how much is wiped, so it must still describe limbs at this point. It is left as
    // it was, and the caller sets it with the new limbs.
    freeLimbArray(limbs, count);
    limbs = nullptr;
}

CryptoResult BigNum::Assign(const BigNum& src)
{
    if (&src == this)
        return CR_OK;
    // Only significant limbs are counted, so a wide source with a small value fits into a narrow
    // destination or view. A source without limbs needs one limb for the zero.
    const int32_t n = src.limbs ? sigLimbs(src) : 1;
    // With enough room the storage is reused and count stays: a value of 2 limbs put into 4 fills
    // the lower two and clears the upper two.
    if (count < n || !limbs) {
        if (view)
            return CR_ARITHMETIC;
        uint64_t* p = allocLimbs(n);
        if (!p)
            return CR_NO_MEMORY_BN;
        if (src.limbs)
            std::memcpy(p, src.limbs, static_cast<size_t>(n) * 8);
        freeLimbArray(limbs, count); // after the copy: src may view these limbs
        limbs = p;
        count = n;
        return CR_OK;
    }
    // The source may be a view into these very limbs: move the significant
    // limbs first (overlap-safe), then clear what lies above them.
    if (src.limbs)
        std::memmove(limbs, src.limbs, static_cast<size_t>(n) * 8);
    else
        limbs[0] = 0;
    if (count > n)
        mem_wipe(limbs + n, static_cast<size_t>(count - n) * 8);
    return CR_OK;
}

CryptoResult BigNum::SetView(const BigNum& src, int32_t first, int32_t length)
{
    if (&src == this)
        return CR_BAD_ARGUMENT;
    if (!view)
        FreeLimbs();
    limbs = nullptr;
    count = 0;
    view = 0;
    if (first >= 0 && first < src.count && src.limbs) {
        // A negative or overlong length means up to the end of the source: with 8 limbs, first 6
        // and length 4 give a view of 2. Writes through the view change the source.
        const int32_t rest = src.count - first;
        limbs = src.limbs + first;
        count = (length < 0 || length > rest) ? rest : length;
        view = 1;
        if (count == 0) { // an empty view reads as zero but has no limbs
            limbs = nullptr;
            view = 0;
            return Resize(0);
        }
        return CR_OK;
    }
    // A start outside the source gives an owned zero, so the object is usable either way.
    return Resize(0);
}

CryptoResult BigNum::Resize(size_t bytes, const uint8_t* data)
{
    // Zero bytes still take one limb, so limbs is not null after success; 17 bytes take 3. The old
    // value is not kept: the result is zero, or data when given.
    const size_t want = bytes == 0 ? 1 : (bytes + 7) / 8;
    if (want > 0x7FFFFFF0u / 8)
        return CR_ARITHMETIC;
    if (view) {
        // A view keeps its storage and count, so the new value only has to fit; the whole view is
        // cleared first.
        if (bytes > static_cast<size_t>(count) * 8)
            return CR_ARITHMETIC;
        mem_wipe(limbs, static_cast<size_t>(count) * 8);
    } else {
        // Allocated before the old limbs are freed, so running out of memory leaves the number as
        // it was.
        uint64_t* p = allocLimbs(static_cast<int32_t>(want));
        if (!p)
            return CR_NO_MEMORY_BN;
        FreeLimbs();
        limbs = p;
        count = static_cast<int32_t>(want);
    }
    if (data) {
        // Both paths above leave zero limbs, so OR is enough. data is big-endian and read from its
        // end: for 01 02 03, i = 0 puts 03 in the lowest byte and i = 2 shifts 01 by 16, giving
        // 0x010203.
        for (size_t i = 0; i < bytes; ++i)
            limbs[i / 8] |= static_cast<uint64_t>(data[bytes - 1 - i]) << (8 * (i % 8));
    }
    return CR_OK;
}

// The caller owns the result and releases it with bn_delete; null means that memory ran out.
BigNum* bn_newZero()
{
    BigNum* a = new (std::nothrow) BigNum;
    if (!a)
        return nullptr;
    if (a->Resize(0) != CR_OK) {
        delete a;
        return nullptr;
    }
    return a;
}

BigNum* bn_newCopy(const BigNum& src)
{
    BigNum* a = new (std::nothrow) BigNum;
    if (!a)
        return nullptr;
    if (a->Assign(src) != CR_OK) {
        delete a;
        return nullptr;
    }
    return a;
}

void bn_delete(BigNum* a)
{
    delete a; // the destructor wipes owned limbs
}

CryptoResult bn_copy(BigNum& dst, const BigNum& src) { return dst.Assign(src); }

CryptoResult bn_setSmall(BigNum& r, uint64_t v)
{
    BigNum t;
    CryptoResult rc = makeTemp(t, 1);
    if (rc)
        return rc;
    t.limbs[0] = v;
    return r.Assign(t);
}

int32_t bn_topLimbIndex(const BigNum& a)
{
    if (!a.limbs)
        return 0;
    // The loop stops at 1, so index 0 is returned both for a one-limb value and for zero. Callers
    // that must tell them apart look at the limb.
    for (int32_t i = a.count - 1; i >= 1; --i)
        if (a.limbs[i])
            return i;
    return 0;
}

uint32_t bn_bitLength(const BigNum& a)
{
    if (!a.limbs || a.count <= 0)
        return 0;
    const int32_t t = bn_topLimbIndex(a);
    // Limbs {0, 5} have top index 1, and 5 takes 3 bits: 64 + 3 = 67.
    return 64u * static_cast<uint32_t>(t) + bitsOf(a.limbs[t]);
}

bool bn_isZero(const BigNum& a) { return bn_bitLength(a) == 0; }

int bn_compare(const BigNum& a, const BigNum& b)
{
    // Comparing top indexes first makes unused high limbs irrelevant. Only the sign of the result
    // counts, as it may be an index difference and not just 1 or -1.
    const int32_t ta = bn_topLimbIndex(a), tb = bn_topLimbIndex(b);
    if (ta != tb)
        return ta - tb;
    for (int32_t i = ta; i >= 0; --i) {
        const uint64_t x = limbAt(a, i), y = limbAt(b, i);
        if (x != y)
            return x > y ? 1 : -1;
    }
    return 0;
}

int bn_compareSmall(const BigNum& a, uint64_t v)
{
    if (bn_topLimbIndex(a) > 0)
        return 1;
    const uint64_t x = limbAt(a, 0);
    return x > v ? 1 : (x < v ? -1 : 0);
}

int bn_testBit(const BigNum& a, uint32_t i)
{
    const uint32_t l = i / 64;
    if (!a.limbs || l >= static_cast<uint32_t>(a.count))
        return 0;
    return static_cast<int>((a.limbs[l] >> (i % 64)) & 1);
}

uint64_t bn_getBits64(const BigNum& a, uint32_t offset)
{
    const int64_t l = offset / 64;
    const uint32_t s = offset % 64;
    uint64_t v = limbAt(a, l) >> s;
    // When the offset is a multiple of 64 one limb is enough, and a shift by 64 would be
    // undefined. Offset 70 takes limb 1 shifted right by 6 and limb 2 shifted left by 58.
    if (s)
        v |= limbAt(a, l + 1) << (64 - s);
    return v;
}

CryptoResult bn_add(BigNum& r, const BigNum& a, const BigNum& b)
{
    const int32_t na = sigLimbs(a), nb = sigLimbs(b);
    const int32_t n = (na > nb ? na : nb);
    BigNum t;
    CryptoResult rc = makeTemp(t, n + 1);
    if (rc)
        return rc;
    uint64_t carry = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint64_t x = limbAt(a, i), y = limbAt(b, i);
        // A sum smaller than its operand has wrapped. The two additions cannot both wrap: after
        // the first has, s is at most 2^64 - 2, so adding the carry still fits and the carry stays
        // 0 or 1.
        uint64_t s = x + y;
        uint64_t c = s < x;
        s += carry;
        c += s < carry;
        t.limbs[i] = s;
        carry = c;
    }
    t.limbs[n] = carry;
    return r.Assign(t);
}

CryptoResult bn_addSmall(BigNum& r, const BigNum& a, uint64_t v)
{
    BigNum s;
    CryptoResult rc = bn_setSmall(s, v);
    if (rc)
        return rc;
    return bn_add(r, a, s);
}

CryptoResult bn_sub(BigNum& r, const BigNum& a, const BigNum& b)
{
    // There are no negative numbers, so a smaller minuend is an error. It also ensures that no
    // borrow is left after the top limb of a.
    if (bn_compare(a, b) < 0)
        return CR_ARITHMETIC;
    const int32_t n = sigLimbs(a);
    BigNum t;
    CryptoResult rc = makeTemp(t, n);
    if (rc)
        return rc;
    uint64_t borrow = 0;
    for (int32_t i = 0; i < n; ++i) {
        const uint64_t x = limbAt(a, i), y = limbAt(b, i);
        const uint64_t d = x - y;
        // d is below borrow only when d is 0, that is when x equals y, and then the first test
        // gave 0; the borrow is therefore never more than 1.
        uint64_t c = x < y;
        t.limbs[i] = d - borrow;
        c += d < borrow;
        borrow = c;
    }
    return r.Assign(t);
}

CryptoResult bn_subSmall(BigNum& r, const BigNum& a, uint64_t v)
{
    if (bn_compareSmall(a, v) < 0)
        return CR_ARITHMETIC;
    BigNum s;
    CryptoResult rc = bn_setSmall(s, v);
    if (rc)
        return rc;
    return bn_sub(r, a, s);
}

CryptoResult bn_shiftLeft(BigNum& r, const BigNum& a, uint32_t n)
{
    if (n == 0)
        return r.Assign(a);
    // Computed in 64 bits because the bit length plus n can pass 32 bits.
    const uint64_t bits = static_cast<uint64_t>(bn_bitLength(a)) + n;
    if (bits > 0x7FFFFFF0ull * 8)
        return CR_ARITHMETIC;
    int32_t len = static_cast<int32_t>((bits + 63) / 64);
    if (len < 1)
        len = 1;
    BigNum t;
    CryptoResult rc = makeTemp(t, len);
    if (rc)
        return rc;
    const uint32_t q = n / 64, s = n % 64;
    const int32_t na = sigLimbs(a);
    for (int32_t i = 0; i < na; ++i) {
        const uint64_t v = limbAt(a, i);
        if (!v)
            continue;
        const int64_t d = static_cast<int64_t>(i) + q;
        // A value of 60 bits shifted by 70 needs 130 bits, so 3 limbs: q = 1 and s = 6 put the low
        // part in limb 1 and the top 2 bits in limb 2. The bounds drop only zero bits, since len
        // comes from the true bit length.
        if (d < len)
            t.limbs[d] |= v << s;
        if (s && d + 1 < len)
            t.limbs[d + 1] |= v >> (64 - s);
    }
    return r.Assign(t);
}

CryptoResult bn_shiftRight(BigNum& r, const BigNum& a, uint32_t n)
{
    const uint32_t bl = bn_bitLength(a);
    // The whole value is shifted out, so r is cleared in place and keeps its capacity, which also
    // works for a view. Past this point n is below bl and len is at least 1.
    if (n >= bl) {
        if (!r.limbs)
            return r.Resize(0);
        mem_wipe(r.limbs, static_cast<size_t>(r.count) * 8);
        return CR_OK;
    }
    const int32_t len = static_cast<int32_t>((bl - n + 63) / 64);
    BigNum t;
    CryptoResult rc = makeTemp(t, len);
    if (rc)
        return rc;
    const uint32_t q = n / 64, s = n % 64;
    for (int32_t j = 0; j < len; ++j) {
        uint64_t v = limbAt(a, static_cast<int64_t>(j) + q) >> s;
        if (s)
            v |= limbAt(a, static_cast<int64_t>(j) + q + 1) << (64 - s);
        t.limbs[j] = v;
    }
    return r.Assign(t);
}

CryptoResult bn_setBit(BigNum& a, uint32_t i)
{
    const uint32_t l = i / 64;
    if (!a.limbs || l >= static_cast<uint32_t>(a.count)) {
        if (a.view)
            return CR_ARITHMETIC;
        if (l >= 0x7FFFFFF0u / 8)
            return CR_ARITHMETIC;
        BigNum t;
        CryptoResult rc = makeTemp(t, static_cast<int32_t>(l + 1));
        if (rc)
            return rc;
        for (int32_t k = 0; a.limbs && k < a.count; ++k)
            t.limbs[k] = a.limbs[k];
        // Move the larger array in: t's capacity is exactly l + 1.
        a.FreeLimbs();
        // t's limbs are handed over without a copy. t must then be emptied, or its destructor
        // would free the limbs that a now holds.
        a.limbs = t.limbs;
        a.count = t.count;
        t.limbs = nullptr;
        t.count = 0;
    }
    a.limbs[l] |= 1ull << (i % 64);
    return CR_OK;
}

CryptoResult bn_clearBit(BigNum& a, uint32_t i)
{
    const uint32_t l = i / 64;
    // A bit beyond the storage already reads as zero, so there is nothing to clear and no need to
    // grow.
    if (a.limbs && l < static_cast<uint32_t>(a.count))
        a.limbs[l] &= ~(1ull << (i % 64));
    return CR_OK;
}

void bn_truncLimbs(BigNum& a, int32_t n)
{
    if (!a.limbs || n < 0 || n >= a.count)
        return;
    // Keeps the value modulo 2^(64n). count does not change, so the storage stays available.
    mem_wipe(a.limbs + n, static_cast<size_t>(a.count - n) * 8);
}

CryptoResult bn_setByte(BigNum& a, uint32_t i, uint8_t byte)
{
    // Unlike bn_setBit this does not grow the number; the caller sizes it first. Byte 0 is the
    // least significant, so i = 9 is bits 8 to 15 of limb 1.
    if (!a.limbs || i / 8 >= static_cast<uint32_t>(a.count))
        return CR_ARITHMETIC;
    const uint32_t sh = 8 * (i % 8);
    uint64_t& l = a.limbs[i / 8];
    l = (l & ~(0xFFull << sh)) | (static_cast<uint64_t>(byte) << sh);
    return CR_OK;
}

uint8_t bn_getByte(const BigNum& a, uint32_t i)
{
    return static_cast<uint8_t>(limbAt(a, i / 8) >> (8 * (i % 8)));
}

CryptoResult bn_fromBytes(BigNum& a, const uint8_t* data, size_t n)
{
    if (!data && n)
        return CR_BAD_ARGUMENT;
    return a.Resize(n, data);
}

CryptoResult bn_toBytes(uint8_t* out, size_t n, const BigNum& a)
{
    BigNum c;
    // Reading from a copy lets out overlap the limbs of a. Exactly n bytes are written: a shorter
    // value gets leading zeros, and of a longer one only the low n bytes appear.
    if (c.Assign(a) != CR_OK)
        return CR_NO_MEMORY_BN;
    for (size_t i = 0; i < n; ++i)
        out[n - 1 - i] = (i / 8 < static_cast<size_t>(c.count)) ? bn_getByte(c, static_cast<uint32_t>(i)) : 0;
    return CR_OK;
}

size_t bn_readMpi(BigNum& a, const uint8_t* data, size_t available)
{
    if (!data)
        return 0;
    // With only the count present the number can be nothing but zero, and 2 is returned. A return
    // of 0 means failure, as even a zero takes two bytes.
    if (available == 2) {
        if (data[0] == 0 && data[1] == 0)
            return a.Resize(0) == CR_OK ? 2 : 0;
        return 0;
    }
    if (available < 2)
        return 0;
    // The prefix counts bits: 00 11 is 17 bits, so 3 bytes follow and 5 are used in all.
    const size_t bits = 256u * data[0] + data[1];
    const size_t k = (bits + 7) / 8;
    if (available - 2 < k)
        return 0;
    if (a.Resize(k, data + 2) != CR_OK)
        return 0;
    return k + 2;
}

bool bn_readMpiAt(BigNum& a, const uint8_t* data, size_t length, size_t* offset)
{
    if (!offset || *offset > length)
        return false;
    const size_t used = bn_readMpi(a, data + *offset, length - *offset);
    // The offset moves only after success, so a caller can try another reading at the same place.
    if (!used)
        return false;
    *offset += used;
    return *offset <= length;
}

size_t bn_mpiSize(const BigNum& a) { return (bn_bitLength(a) + 7) / 8 + 2; }

size_t bn_writeMpi(uint8_t* out, size_t room, const BigNum& a)
{
    const uint32_t b = bn_bitLength(a);
    if (b > kBnMaxMpiBits)
        return 0; // a 16-bit count cannot carry it
    const size_t k = (b + 7) / 8;
    if (!out || room < k + 2)
        return 0;
    // The count is the exact bit length, with no leading zero bytes: 0x010203 is written as 00 11
    // 01 02 03.
    byteorder::store16be(out, static_cast<uint16_t>(b));
    for (size_t i = 0; i < k; ++i)
        out[2 + k - 1 - i] = bn_getByte(a, static_cast<uint32_t>(i));
    return k + 2;
}

bool bn_writeMpiAt(uint8_t* out, size_t length, size_t* offset, const BigNum& a)
{
    if (!offset || *offset > length)
        return false;
    const size_t n = bn_writeMpi(out + *offset, length - *offset, a);
    if (!n)
        return false;
    *offset += n;
    return true;
}

bool bn_readDerInteger(BigNum& a, const uint8_t* data, size_t length, size_t* offset)
{
    if (!data || !offset || *offset >= length)
        return false;
    // The parser takes an int32_t length, so a larger rest is capped to what that can hold.
    size_t avail = length - *offset;
    if (avail > 0x7FFFFFFFu)
        avail = 0x7FFFFFFFu;
    Asn1Item item;
    if (item.Parse(data + *offset, static_cast<int32_t>(avail), nullptr, nullptr, -1) != CR_OK)
        return false;
    // Going through uint32_t turns a negative size into one above 0x7FFFFFFF, which the comparison
    // with avail then refuses.
    const size_t size = static_cast<uint32_t>(item.elementSize);
    if (size > avail)
        return false;
    if (item.tag != DER_INTEGER && item.tag != DER_BIT_STRING && item.tag != DER_OCTET_STRING)
        return false;
    const size_t clen = static_cast<uint32_t>(item.contentLength);
    if (clen > kBnMaxDerIntegerBytes)
        return false;
    // The content is read as an unsigned number whatever the tag, so a leading sign byte of 00
    // changes nothing.
    if (a.Resize(clen, item.content) != CR_OK)
        return false;
    *offset += size;
    return true;
}

// One bit more than the value is provided for, as a set top bit would make the INTEGER negative:
// 127 takes 1 byte, 128 takes 2 (00 80), and zero takes 1.
size_t bn_derIntegerContentSize(const BigNum& a) { return bn_bitLength(a) / 8 + 1; }

size_t bn_derItemSize(size_t contentLength)
{
    // With a null output der_writeHeader only reports the header's size, which grows with the
    // content length.
    return contentLength + der_writeHeader(static_cast<uint32_t>(contentLength), DER_INTEGER, nullptr);
}

size_t bn_derIntegerSize(const BigNum& a) { return bn_derItemSize(bn_derIntegerContentSize(a)); }

bool bn_writeDerInteger(uint8_t* out, size_t length, size_t* offset, const BigNum& a, size_t minContent)
{
    if (!out || !offset || *offset > length)
        return false;
    size_t c = bn_derIntegerContentSize(a);
    // minContent widens the field with leading zeros, for callers that need a fixed width; it
    // cannot shorten the value.
    if (minContent > c)
        c = minContent;
    if (c > 0x7FFFFFF0u)
        return false;
    const size_t h = der_writeHeader(static_cast<uint32_t>(c), DER_INTEGER, nullptr);
    // The header is checked first so that the second subtraction cannot wrap. Nothing has been
    // written up to here, and a failure leaves the offset alone.
    if (length - *offset < h || length - *offset - h < c)
        return false;
    uint8_t* p = out + *offset;
    der_writeHeader(static_cast<uint32_t>(c), DER_INTEGER, p);
    p += h;
    // bn_getByte gives 0 beyond the value, which supplies the sign byte and the padding: 128
    // becomes 02 02 00 80.
    for (size_t i = 0; i < c; ++i)
        p[c - 1 - i] = bn_getByte(a, static_cast<uint32_t>(i));
    *offset += h + c;
    return true;
}
