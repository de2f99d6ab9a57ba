// Unsigned multi-precision integers: 64-bit limbs, least significant first,
// held in wiping-allocator blocks. Not normalised: the limb count is the
// capacity; operations reason in significant limbs (bn_topLimbIndex).
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/CryptoResult.h"

struct BigNum {
    int32_t count;    // limbs the array holds (capacity)
    uint64_t* limbs;  // least significant first, from mem_secureAlloc
    int32_t view;     // non-zero: limbs borrowed from another number

    BigNum();
    ~BigNum();
    BigNum(const BigNum&) = delete;
    BigNum& operator=(const BigNum&) = delete;

    // Zeroes all limbs and releases the array (count kept).
    void FreeLimbs();
    // Copies the source's significant limbs; the destination keeps a larger
    // capacity (limbs above the value zeroed). CR_ARITHMETIC when a view would
    // grow.
    CryptoResult Assign(const BigNum& src);
    // Becomes a view of src's limbs [first, first + length) (length -1 or
    // larger than the rest: the rest); with first outside src, an owned
    // number with one zero limb.
    CryptoResult SetView(const BigNum& src, int32_t first, int32_t length = -1);
    // Sets the capacity to ceil(bytes / 8) limbs (one for 0), zero-filled,
    // then loads the big-endian data when given. A view is only zeroed
    // (CR_ARITHMETIC when bytes exceed it).
    CryptoResult Resize(size_t bytes, const uint8_t* data = nullptr);
};

// Limits of the arithmetic core: word counts are 16-bit.
enum : uint32_t {
    kBnMaxWords = 65535,          // 32-bit words in one operand of mul/div
    kBnMaxMpiBits = 65535,        // largest MPI bit count
    kBnMaxDerIntegerBytes = 8192  // largest INTEGER content read
};

BigNum* bn_newZero();
BigNum* bn_newCopy(const BigNum& src);
void bn_delete(BigNum* a);
CryptoResult bn_copy(BigNum& dst, const BigNum& src);
// r := v (small helper; a zero gives one zero limb).
CryptoResult bn_setSmall(BigNum& r, uint64_t v);

int32_t bn_topLimbIndex(const BigNum& a);
uint32_t bn_bitLength(const BigNum& a);
int bn_compare(const BigNum& a, const BigNum& b);
int bn_compareSmall(const BigNum& a, uint64_t v);
int bn_testBit(const BigNum& a, uint32_t i);
uint64_t bn_getBits64(const BigNum& a, uint32_t offset);
bool bn_isZero(const BigNum& a);

CryptoResult bn_add(BigNum& r, const BigNum& a, const BigNum& b);
CryptoResult bn_addSmall(BigNum& r, const BigNum& a, uint64_t v);
CryptoResult bn_sub(BigNum& r, const BigNum& a, const BigNum& b);
CryptoResult bn_subSmall(BigNum& r, const BigNum& a, uint64_t v);
CryptoResult bn_shiftLeft(BigNum& r, const BigNum& a, uint32_t n);
CryptoResult bn_shiftRight(BigNum& r, const BigNum& a, uint32_t n);
CryptoResult bn_setBit(BigNum& a, uint32_t i);
CryptoResult bn_clearBit(BigNum& a, uint32_t i);
// Zeroes every limb from index n upward (a mod 2^(64 n)).
void bn_truncLimbs(BigNum& a, int32_t n);

CryptoResult bn_setByte(BigNum& a, uint32_t i, uint8_t byte);
uint8_t bn_getByte(const BigNum& a, uint32_t i);
CryptoResult bn_fromBytes(BigNum& a, const uint8_t* data, size_t n);
CryptoResult bn_toBytes(uint8_t* out, size_t n, const BigNum& a);

// OpenPGP MPIs (two-byte bit count, big-endian value).
size_t bn_readMpi(BigNum& a, const uint8_t* data, size_t available);
bool bn_readMpiAt(BigNum& a, const uint8_t* data, size_t length, size_t* offset);
size_t bn_mpiSize(const BigNum& a);
size_t bn_writeMpi(uint8_t* out, size_t room, const BigNum& a);
bool bn_writeMpiAt(uint8_t* out, size_t length, size_t* offset, const BigNum& a);

// DER INTEGER forms (unsigned).
bool bn_readDerInteger(BigNum& a, const uint8_t* data, size_t length, size_t* offset);
size_t bn_derIntegerContentSize(const BigNum& a);
size_t bn_derItemSize(size_t contentLength);
size_t bn_derIntegerSize(const BigNum& a);
bool bn_writeDerInteger(uint8_t* out, size_t length, size_t* offset, const BigNum& a,
                        size_t minContent = 0);

// ---- Multiplication, division and exponentiation ----

struct SignedBigNum {
    BigNum mag;
    int negative = 0;
};

struct MontContext {
    const BigNum* modulus = nullptr;
    int32_t n = 0;       // limbs of R
    int xNegative = 0;   // sign of the Bezout coefficient x of R
    BigNum absX;
    BigNum absY;
    BigNum rInverse;     // R^-1 mod m
};

void bn_mul64(uint64_t a, uint64_t b, uint64_t* lo, uint64_t* hi);
CryptoResult bn_mul(BigNum& r, const BigNum& a, const BigNum& b);
CryptoResult bn_mulSchoolbook(BigNum& r, const BigNum& a, const BigNum& b);
CryptoResult bn_sqrSchoolbook(BigNum& r, const BigNum& a);
CryptoResult bn_mulKaratsuba(BigNum& r, const BigNum& a, const BigNum& b);
CryptoResult bn_sqrKaratsuba(BigNum& r, const BigNum& a);
CryptoResult bn_mulSmall(BigNum& r, const BigNum& a, uint64_t v);

CryptoResult bn_div128by64(uint64_t nh, uint64_t nl, uint64_t d, uint64_t* q, uint64_t* rem);
CryptoResult bn_divStep(BigNum& v, const BigNum& m, uint64_t* q);
CryptoResult bn_divMod(BigNum* quotient, BigNum* remainder, const BigNum& a, const BigNum& m);
CryptoResult bn_mod(BigNum& r, const BigNum& a, const BigNum& m);
CryptoResult bn_modMul(BigNum& r, const BigNum& a, const BigNum& b, const BigNum& m);
CryptoResult bn_modSub(BigNum& r, const BigNum& a, const BigNum& b, const BigNum& m);

CryptoResult bn_modExp(BigNum& r, const BigNum& b, const BigNum& e, const BigNum& m);
CryptoResult bn_modExpBinary(BigNum& r, const BigNum& b, const BigNum& e, const BigNum& m);
CryptoResult bn_modExpMont(BigNum& r, const BigNum& b, const BigNum& e, const BigNum& m);
CryptoResult bn_montSetup(MontContext& ctx, const BigNum& m);
CryptoResult bn_montMul(BigNum& r, const BigNum& a, const BigNum& b, const MontContext& ctx);
CryptoResult bn_montTo(BigNum& r, const BigNum& a, const MontContext& ctx);
CryptoResult bn_montFrom(BigNum& r, const BigNum& a, const MontContext& ctx);

CryptoResult bn_gcd(BigNum& r, const BigNum& a, const BigNum& b);
CryptoResult bn_extendedGcd(BigNum& xOut, BigNum* yOut, const BigNum& a, const BigNum& m, int* xNegative);
CryptoResult bn_modInverse(BigNum& r, const BigNum& a, const BigNum& m);

// Probable primes (key generation only).
class cBnProgress {
public:
    virtual ~cBnProgress() {}
    virtual void Begin(int total) = 0;
    virtual void End() = 0;
    virtual void SetText(const char* text) = 0;
    virtual bool Cancelled() = 0;
    // The fifth operation: reports a step; non-zero stops the work.
    virtual int Step(void* item, int phase, int done) = 0;
};

CryptoResult bn_randomFromRand(BigNum& r, size_t nBytes);
int bn_fermatTest(const BigNum& a, const BigNum& aMinus1);
CryptoResult bn_buildPrimeTable(int count, cBnProgress* progress);
void bn_freePrimeTable();
int bn_primeTableCount();
// 1 probably prime, 0 not (out: -1 a table prime divides it, -2 even,
// -3 a - 1 not formed, else the Fermat rounds passed).
int bn_isProbablePrime(const BigNum& a, int rounds, int* out);
