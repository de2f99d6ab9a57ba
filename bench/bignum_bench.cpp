// Private-operation-sized work: the two half-size exponentiations of a CRT
// RSA private operation (moduli of half the key size, exponents as long),
// set beside `openssl speed rsa2048 rsa4096` by bench/bignum_vs_openssl.py.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "CertificateLib/bignum/BigNum.h"

namespace {

void randomOdd(BigNum& a, int bits, std::mt19937_64& rng)
{
    std::vector<uint8_t> b(static_cast<size_t>(bits) / 8);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    b[0] |= 0xC0;
    b.back() |= 1;
    bn_fromBytes(a, b.data(), b.size());
}

void BM_BigNum_CrtExp(benchmark::State& state)
{
    const int keyBits = static_cast<int>(state.range(0));
    std::mt19937_64 rng(42);
    BigNum p, q, dp, dq, cp, cq, r1, r2;
    randomOdd(p, keyBits / 2, rng);
    randomOdd(q, keyBits / 2, rng);
    randomOdd(dp, keyBits / 2, rng);
    randomOdd(dq, keyBits / 2, rng);
    randomOdd(cp, keyBits / 2 - 8, rng);
    randomOdd(cq, keyBits / 2 - 8, rng);
    for (auto _ : state) {
        bn_modExp(r1, cp, dp, p);
        bn_modExp(r2, cq, dq, q);
        benchmark::DoNotOptimize(r1.limbs);
        benchmark::DoNotOptimize(r2.limbs);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_BigNum_CrtExp)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
