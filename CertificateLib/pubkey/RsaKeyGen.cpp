// RSA key-pair generation: two prime searches from caller seed bytes over
// the small-prime table, shared by worker threads.
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "CertificateLib/SecureMem.h"
#include "CertificateLib/pubkey/Rsa.h"

namespace {

// Generates RSA key pairs from caller seed bytes. rsa_generateKey cuts the seed into two start
// values, runs rsa_findPrime on each, puts the larger prime first, derives the other numbers and
// tries the key on a round trip. In a search the calling thread and its helpers share one
// PrimeSearch: a worker takes a candidate under takeLock, tests it without a lock, and records a
// prime or an error under takeLock. The stop flag then ends the other workers. The prime table has
// to exist before the first search and stay until the last one ends.
struct PrimeSearch {
    std::mutex takeLock;
    // Lets one thread at a time call the progress object. It is taken before takeLock where both
    // are held, and keeping that order avoids a deadlock.
    std::mutex reportLock;
    BigNum next;              // the next candidate before it is made odd
    uint32_t startBits = 0;   // bit length of the start value
    const BigNum* e = nullptr;
    int safe = 0;
    cBnProgress* progress = nullptr;
    std::atomic<bool> stop{false};
    CryptoResult result = CR_OK;
    bool found = false;
    BigNum prime;
};

// rounds Fermat tests of a (odd, above 3); the number passed.
int fermatRounds(const BigNum& a, int rounds)
{
    BigNum am1;
    // A failed subtraction counts as no round passed, so the candidate is rejected rather than
    // accepted untested.
    if (bn_subSmall(am1, a, 1))
        return 0;
    int passed = 0;
    while (passed < rounds && bn_fermatTest(a, am1))
        ++passed;
    return passed;
}

// Tests one final candidate; *passed gets the rounds passed.
bool testCandidate(const BigNum& c, const PrimeSearch& s, int* passed)
{
    *passed = 0;
    if (!rsa_candidateFitsExponent(c, *s.e))
        return false;
    if (!s.safe) {
        int out = 0;
        const int ok = bn_isProbablePrime(c, 25, &out);
        *passed = out > 0 ? out : 0;
        return ok == 1;
    }
    int out = 0;
    // Zero rounds leave just the division by the table primes, a cheap filter before the
    // exponentiations.
    if (bn_isProbablePrime(c, 0, &out) != 1)
        return false; // a table prime divides it
    BigNum h;
    // c has its two lowest bits set, so h = (c - 1) / 2 is odd, as the Fermat test needs. For c =
    // 23, h = 11.
    if (bn_shiftRight(h, c, 1))
        return false;
    // A single round on h discards most candidates before the 25 rounds on c. The 24 rounds at the
    // end bring h to 25 as well, so a full pass reports 49.
    if (fermatRounds(h, 1) != 1)
        return false;
    const int pc = fermatRounds(c, 25);
    *passed = pc;
    if (pc != 25)
        return false;
    const int ph = fermatRounds(h, 24);
    *passed = pc + ph;
    return ph == 24;
}

void searchWorker(PrimeSearch* s)
{
    BigNum c;
    while (!s->stop.load()) {
        {
            std::lock_guard<std::mutex> g(s->takeLock);
            // Tested again under the lock: the workers set stop while holding takeLock, so no
            // candidate is handed out after a result is in.
            if (s->stop.load())
                break;
            CryptoResult rc;
            // Steps by 2, and clearing bit startBits drops a carry out of the top, so the search
            // wraps round instead of growing. With startBits 4, 15 + 2 = 17 becomes 1.
            if ((rc = c.Assign(s->next)) || (rc = bn_addSmall(s->next, s->next, 2)) ||
                (rc = bn_clearBit(s->next, s->startBits))) {
                if (!s->result)
                    s->result = rc;
                s->stop.store(true);
                break;
            }
        }
        // The candidate is made final before any test: odd, and in
        // safe-prime mode bit 1 set as well.
        if (bn_setBit(c, 0) || (s->safe && bn_setBit(c, 1))) {
            std::lock_guard<std::mutex> g(s->takeLock);
            if (!s->result)
                s->result = CR_NO_MEMORY_BN;
            s->stop.store(true);
            break;
        }
        int passed = 0;
        const bool prime = testCandidate(c, *s, &passed);
        if (s->progress) {
            std::lock_guard<std::mutex> g(s->reportLock);
            const int answer = s->progress->Step(nullptr, s->result, passed);
            if (answer) {
                std::lock_guard<std::mutex> t(s->takeLock);
                // A prime that is already recorded wins over a later request to stop.
                if (!s->found && !s->result)
                    s->result = answer;
                s->stop.store(true);
            }
        }
        if (prime) {
            std::lock_guard<std::mutex> g(s->takeLock);
            // Only the first prime is kept. If the progress object has just answered this
            // candidate's report with a stop, result is set and the prime is dropped.
            if (!s->found && !s->result) {
                if (s->prime.Assign(c))
                    s->result = CR_NO_MEMORY_BN;
                else
                    s->found = true;
            }
            s->stop.store(true);
        }
    }
}

} // namespace

// e has an inverse modulo (p - 1)(q - 1) only if it shares no factor with either part. For e = 3,
// candidate 7 fails because gcd(6, 3) = 3, and 11 passes. An arithmetic failure also counts as not
// fitting.
int rsa_candidateFitsExponent(const BigNum& candidate, const BigNum& e)
{
    if (bn_isZero(candidate))
        return 0;
    BigNum cm1, g;
    if (bn_subSmall(cm1, candidate, 1) || bn_gcd(g, cm1, e))
        return 0;
    return bn_compareSmall(g, 1) == 0 ? 1 : 0;
}

CryptoResult rsa_findPrime(BigNum& prime, const BigNum& start, const BigNum& e, int safePrimes,
                           cBnProgress* progress)
{
    PrimeSearch s;
    CryptoResult rc;
    if ((rc = s.next.Assign(start)))
        return rc;
    s.startBits = bn_bitLength(start);
    if (s.startBits < 3)
        return CR_BAD_ARGUMENT;
    s.e = &e;
    s.safe = safePrimes;
    s.progress = progress;
    unsigned n = std::thread::hardware_concurrency();
    // Leaves one processor free, and the calling thread counts as a worker: 8 processors give 6
    // helpers plus this thread. A count of 0, meaning unknown, gives this thread alone.
    n = n > 1 ? n - 1 : 1;
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < n; ++i) {
        // An exception leaving this loop would destroy threads that are still joinable, which ends
        // the program.
        try {
            threads.emplace_back(searchWorker, &s);
        } catch (...) {
            break; // fewer helpers; this thread searches as well
        }
    }
    searchWorker(&s);
    // The helpers use s, which lives on this stack, so they must all end before any return. After
    // the joins the results can be read without a lock.
    for (std::thread& t : threads)
        t.join();
    if (s.result)
        return s.result;
    if (!s.found)
        return CR_ARITHMETIC;
    return prime.Assign(s.prime);
}

CryptoResult rsa_completeFromPrimes(RsaPrivateKey* key)
{
    if (!key || !key->p || !key->q || !key->e)
        return CR_ARITHMETIC;
    BigNum pm1, qm1, phi;
    CryptoResult rc;
    if ((rc = bn_subSmall(pm1, *key->p, 1)) || (rc = bn_subSmall(qm1, *key->q, 1)) || (rc = bn_mul(phi, pm1, qm1)))
        return rc == CR_NO_MEMORY_BN ? rc : CR_ARITHMETIC;
    // qInv depends on which prime is in p, so the caller must order the primes before this call.
    // Unlike rsa_checkPrivateKey, this takes no given d or qInv into account.
    if (bn_modInverse(*key->d, *key->e, phi) || bn_modInverse(*key->qInv, *key->q, *key->p))
        return CR_ARITHMETIC;
    if ((rc = bn_mul(*key->n, *key->p, *key->q)))
        return rc == CR_NO_MEMORY_BN ? rc : CR_ARITHMETIC;
    const uint32_t bits = bn_bitLength(*key->n);
    if (bits > kRsaMaxModulusBits)
        return CR_WRONG_KEY;
    key->bits = static_cast<int32_t>(bits);
    if (bn_mod(*key->dP, *key->d, pm1) || bn_mod(*key->dQ, *key->d, qm1))
        return CR_ARITHMETIC;
    return CR_OK;
}

CryptoResult rsa_selfTest(const RsaPrivateKey* key)
{
    if (!key || key->bits <= 0)
        return CR_ARITHMETIC;
    const int32_t L = rsa_modulusBytes(key->bits);
    RsaPublicKey* pub = nullptr;
    CryptoResult rc = rsa_copyPublicKey(key, &pub);
    if (rc)
        return rc;
    SecureBlock<uint8_t> buf(3 * static_cast<size_t>(L));
    if (!buf) {
        rsa_freePublicKey(&pub);
        return CR_NO_MEMORY_BN;
    }
    uint8_t* block = buf.get();
    uint8_t* enc = block + L;
    uint8_t* dec = enc + L;
    // The zero first byte keeps the block below n: it has at most 8 * (L - 1) bits, and n has
    // more. Otherwise the round trip would return the block reduced modulo n.
    block[0] = 0;
    for (int32_t i = 1; i < L; ++i)
        block[i] = static_cast<uint8_t>(i + 65);
    rc = rsa_publicOp(pub, block, L, enc, L, 0);
    // The advisory still comes with a written output, so the test goes on.
    if (rc == CR_RSA_ADVISORY)
        rc = CR_OK;
    if (!rc)
        rc = rsa_privateOp(key, enc, L, dec, L, 0);
    if (!rc && std::memcmp(block, dec, static_cast<size_t>(L)) != 0)
        rc = CR_WRONG_KEY;
    // The three parts lie side by side in one buffer, so a single wipe clears them all.
    mem_wipe(block, 3 * static_cast<size_t>(L));
    rsa_freePublicKey(&pub);
    return rc;
}

CryptoResult rsa_generateKey(RsaPrivateKey* key, const uint8_t* seed, int32_t a, uint32_t e, cBnProgress* progress,
                             int safePrimes)
{
    // At least 4 bytes give each prime 2 or more, and the upper limit allows seeds of up to 4095
    // bytes.
    if (!key || !key->e || !key->p || !key->q || !seed || a < 4 || 8 * static_cast<int64_t>(a) > kRsaMaxModulusBits)
        return CR_BAD_ARGUMENT;
    CryptoResult rc;
    if ((rc = bn_setSmall(*key->e, e ? e : 65537)))
        return rc;
    const int32_t half = a / 2;
    SecureBlock<uint8_t> s(static_cast<size_t>(a));
    if (!s)
        return CR_NO_MEMORY_BN;
    std::memcpy(s.get(), seed, static_cast<size_t>(a));
    // Setting the top bit of each half fixes the bit length of both start values; for a = 5 they
    // have 16 and 24 bits. It is done on a copy, so the caller's seed stays as it was.
    s[0] |= 0x80;
    s[static_cast<size_t>(half)] |= 0x80;
    BigNum pStart, qStart;
    if ((rc = bn_fromBytes(pStart, s.get(), static_cast<size_t>(half))) ||
        (rc = bn_fromBytes(qStart, s.get() + half, static_cast<size_t>(a - half))))
        return rc;
    mem_wipe(s.get(), static_cast<size_t>(a));
    if (progress)
        progress->SetText("Generates prime table\n");
    bn_freePrimeTable();
    if ((rc = bn_buildPrimeTable(8 * a, progress)))
        return rc;
    if (progress)
        progress->SetText("Finds prime P\n");
    rc = rsa_findPrime(*key->p, pStart, *key->e, safePrimes, progress);
    if (!rc) {
        if (progress)
            progress->SetText("Finds prime Q\n");
        rc = rsa_findPrime(*key->q, qStart, *key->e, safePrimes, progress);
        const uint32_t qBits = bn_bitLength(qStart);
        // Equal primes would leave q without an inverse modulo p. The search restarts 2 above the
        // found value, with a carry past the start length cleared as in the worker.
        while (!rc && bn_compare(*key->q, *key->p) == 0) {
            if ((rc = bn_addSmall(qStart, *key->q, 2)) || (rc = bn_clearBit(qStart, qBits)))
                break;
            rc = rsa_findPrime(*key->q, qStart, *key->e, safePrimes, progress);
        }
    }
    // Must come before rsa_completeFromPrimes, and rsa_privateOp also relies on p being the larger
    // prime.
    if (!rc && bn_compare(*key->q, *key->p) > 0) {
        BigNum* t = key->p;
        key->p = key->q;
        key->q = t;
    }
    if (!rc)
        rc = rsa_completeFromPrimes(key);
    bn_freePrimeTable();
    if (!rc)
        rc = rsa_selfTest(key);
    return rc;
}
