// The 32-bit build's check that a 4096-bit private operation (two 2048-bit
// exponentiations with 2048-bit exponents, as CRT does) stays well under a
// second. Each call is one such operation; the time per operation is
// printed when the case ends.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/speed/Speed.h"
#include "CertificateLib/bignum/BigNum.h"

namespace {

struct CrtWork {
    BigNum p, q, dp, dq, cp, cq, r;
};
CrtWork* g_work = nullptr;
double g_seconds = 0;
int g_ops = 0;

void randomOdd(BigNum& a, int bits, std::mt19937& rng)
{
    std::vector<uint8_t> b(static_cast<size_t>(bits) / 8);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    b[0] |= 0xC0;
    b.back() |= 1;
    bn_fromBytes(a, b.data(), b.size());
}

bool setup4096()
{
    std::mt19937 rng(4096);
    g_work = new CrtWork;
    randomOdd(g_work->p, 2048, rng);
    randomOdd(g_work->q, 2048, rng);
    randomOdd(g_work->dp, 2048, rng);
    randomOdd(g_work->dq, 2048, rng);
    randomOdd(g_work->cp, 2040, rng);
    randomOdd(g_work->cq, 2040, rng);
    g_seconds = 0;
    g_ops = 0;
    return true;
}

void run4096(uint8_t*, size_t)
{
    const auto t0 = std::chrono::steady_clock::now();
    bn_modExp(g_work->r, g_work->cp, g_work->dp, g_work->p);
    bn_modExp(g_work->r, g_work->cq, g_work->dq, g_work->q);
    g_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++g_ops;
}

void teardown4096()
{
    std::printf("%-34s %10.1f ms per private operation (%d runs)\n", "bignum CRT exp 4096", 1000.0 * g_seconds / g_ops,
                g_ops);
    delete g_work;
    g_work = nullptr;
}

} // namespace

GS_SPEED_CASE(bignum4096, "bignum CRT exp 4096 (ops, not MB)", setup4096, run4096, teardown4096);
