// Fuzzes OpenPGP MPI and DER INTEGER reading, with write-back round trips
// and a little arithmetic on what was read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "CertificateLib/bignum/BigNum.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    BigNum nums[4];
    int count = 0;
    size_t off = 0;
    while (count < 4 && off < in.size) {
        BigNum& a = nums[count];
        const size_t before = off;
        if (!bn_readMpiAt(a, in.data, in.size, &off))
            break;
        if (off <= before || off > in.size)
            std::abort();
        // Write it back: the value survives (the bit count may shrink).
        std::vector<uint8_t> buf(bn_mpiSize(a));
        const size_t w = bn_writeMpi(buf.data(), buf.size(), a);
        if (w != buf.size())
            std::abort();
        BigNum back;
        if (bn_readMpi(back, buf.data(), w) != w || bn_compare(back, a) != 0)
            std::abort();
        ++count;
    }
    off = 0;
    while (off < in.size) {
        BigNum a;
        const size_t before = off;
        if (!bn_readDerInteger(a, in.data, in.size, &off))
            break;
        if (off <= before || off > in.size)
            std::abort();
        std::vector<uint8_t> buf(bn_derIntegerSize(a));
        size_t woff = 0;
        if (!bn_writeDerInteger(buf.data(), buf.size(), &woff, a) || woff != buf.size())
            std::abort();
        BigNum back;
        size_t roff = 0;
        if (!bn_readDerInteger(back, buf.data(), buf.size(), &roff) || bn_compare(back, a) != 0)
            std::abort();
    }
    // Arithmetic on small operands: a = q m + r with r < m.
    if (count >= 2 && bn_bitLength(nums[0]) <= 2048 && bn_bitLength(nums[1]) <= 1024 && !bn_isZero(nums[1])) {
        BigNum q, r, t;
        if (bn_divMod(&q, &r, nums[0], nums[1]) != CR_OK || bn_compare(r, nums[1]) >= 0)
            std::abort();
        if (bn_mul(t, q, nums[1]) != CR_OK || bn_add(t, t, r) != CR_OK || bn_compare(t, nums[0]) != 0)
            std::abort();
        if (count >= 3 && bn_bitLength(nums[2]) <= 64 && bn_bitLength(nums[1]) <= 256)
            bn_modExp(t, nums[0], nums[2], nums[1]);
    }
    return 0;
}
