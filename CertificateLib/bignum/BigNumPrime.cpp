// The probable-prime helpers of key generation: the table of small primes,
// Fermat tests with bases from rand(), and the candidate test.
#include <cstdlib>
#include <new>

#include "CertificateLib/SecureMem.h"
#include "CertificateLib/bignum/BigNum.h"
#include "CertificateLib/bignum/BigNumLimbs.h"

using namespace bnlimbs;

namespace {
BigNum* g_primes = nullptr;
int g_primeCount = 0;
} // namespace

CryptoResult bn_randomFromRand(BigNum& r, size_t nBytes)
{
    // At least one byte is allocated, so a request for 0 bytes still has a buffer.
    SecureBlock<uint8_t> buf(nBytes ? nBytes : 1);
    if (!buf)
        return CR_NO_MEMORY_BN;
    for (size_t i = 0; i < nBytes; ++i)
        buf[i] = static_cast<uint8_t>(std::rand());
    return bn_fromBytes(r, buf.get(), nBytes);
}

// Returns 1 when base^(a-1) mod a is 1 for one random base; aMinus1 must equal a - 1. A 0 can mean
// a composite, a value of 1 or less, or a failed operation, and the caller cannot tell which.
int bn_fermatTest(const BigNum& a, const BigNum& aMinus1)
{
    if (bn_compareSmall(a, 1) <= 0)
        return 0;
    BigNum base, t;
    // A base that reduces to 0 would fail the test even for a prime, so it is drawn again.
    do {
        if (bn_randomFromRand(base, 8) || bn_mod(base, base, a))
            return 0;
    } while (bn_isZero(base));
    if (bn_modExp(t, base, aMinus1, a))
        return 0;
    return bn_compareSmall(t, 1) == 0 ? 1 : 0;
}

CryptoResult bn_buildPrimeTable(int count, cBnProgress* progress)
{
    // An existing table has to be released with bn_freePrimeTable before a new one can be built.
    if (g_primes)
        return CR_ARITHMETIC;
    // The upper limit keeps 4 * count within an int.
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
    // 2 is stored beforehand, so only odd candidates follow. A nonzero result from Step ends the
    // search early, and the call still succeeds with the primes found so far.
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

// out explains the verdict: -1 for a divisor in the table, -2 for an even number, -3 for a failed
// subtraction, otherwise the number of Fermat rounds passed. It stays 0 when rounds is 0 or bn_mod
// fails.
int bn_isProbablePrime(const BigNum& a, int rounds, int* out)
{
    int dummy = 0;
    if (!out)
        out = &dummy;
    *out = 0;
    for (int i = 0; g_primes && i < g_primeCount; ++i) {
        const BigNum& p = g_primes[i];
        bool divides;
        if (bn_topLimbIndex(a) == 0 && bn_topLimbIndex(p) == 0) {
            const uint64_t d = limbAt(p, 0);
            divides = d && limbAt(a, 0) % d == 0;
        } else {
            BigNum r;
            if (bn_mod(r, a, p))
                return 0;
            divides = bn_isZero(r);
        }
        // A number that is itself in the table counts as divisible too and returns 0.
        if (divides) {
            *out = -1;
            return 0;
        }
    }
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
    for (; passed < rounds; ++passed)
        if (!bn_fermatTest(a, am1))
            break;
    *out = passed;
    return passed == rounds ? 1 : 0;
}
