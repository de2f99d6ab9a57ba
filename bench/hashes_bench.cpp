// Hash throughput over 16 KiB buffers, through the hash objects as callers
// use them (one Reset, Update and Final per buffer).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "CertificateLib/hashes/HashAlg.h"

namespace {

void runHash(benchmark::State& state, HashAlgId id)
{
    const size_t n = 16384;
    std::vector<uint8_t> buf(n);
    for (size_t i = 0; i < n; ++i)
        buf[i] = static_cast<uint8_t>(i * 131 + 7);
    cHashAlg* h = nullptr;
    if (hash_create(&h, id) != CR_OK || !h) {
        state.SkipWithError("no hash object");
        return;
    }
    uint8_t out[64];
    for (auto _ : state) {
        hash_digest(h, out, buf.data(), static_cast<uint32_t>(n));
        benchmark::DoNotOptimize(out);
    }
    hash_destroy(h);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_Md5(benchmark::State& s) { runHash(s, HASH_MD5); }
void BM_Sha1(benchmark::State& s) { runHash(s, HASH_SHA1); }
void BM_Ripemd160(benchmark::State& s) { runHash(s, HASH_RIPEMD160); }
void BM_Sha256(benchmark::State& s) { runHash(s, HASH_SHA256); }
void BM_Sha512(benchmark::State& s) { runHash(s, HASH_SHA512); }

} // namespace

BENCHMARK(BM_Md5);
BENCHMARK(BM_Sha1);
BENCHMARK(BM_Ripemd160);
BENCHMARK(BM_Sha256);
BENCHMARK(BM_Sha512);
