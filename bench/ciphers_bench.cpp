// AES-256 throughput in OpenPGP CFB and CBC over 16 KiB buffers; compare.py
// sets these beside `openssl speed -evp aes-256-cfb / aes-256-cbc`.
#include "bench/BenchFixtures.h"

namespace {

// Measures AES-256 with a 32-byte key in both directions. The CFB cases share this loop, which
// calls sym_cfbInit once before timing and not again between passes; the CBC cases go to the
// shared fixture loops. All of them work in place on the fixture's buffer.
void cfb(benchmark::State& state, bool decrypt)
{
    benchfix::KeyedCipher a(SYM_AES256, 32);
    sym_cfbInit(a.alg.get(), nullptr);
    for (auto _ : state) {
        // The direction is fixed for a whole run, so this branch is taken the same way once per 16
        // KiB pass.
        if (decrypt)
            sym_cfbDecrypt(a.alg.get(), a.buf.data(), a.buf.data(), a.buf.size());
        else
            sym_cfbEncrypt(a.alg.get(), a.buf.data(), a.buf.data(), a.buf.size());
        benchmark::DoNotOptimize(a.buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * benchfix::kBufferSize);
}

void BM_Aes256CfbEncrypt(benchmark::State& state) { cfb(state, false); }
void BM_Aes256CfbDecrypt(benchmark::State& state) { cfb(state, true); }
void BM_Aes256CbcEncrypt(benchmark::State& state) { benchfix::cbcEncrypt(state, SYM_AES256, 32); }
void BM_Aes256CbcDecrypt(benchmark::State& state) { benchfix::cbcDecrypt(state, SYM_AES256, 32); }

} // namespace

BENCHMARK(BM_Aes256CfbEncrypt);
BENCHMARK(BM_Aes256CfbDecrypt);
BENCHMARK(BM_Aes256CbcEncrypt);
BENCHMARK(BM_Aes256CbcDecrypt);
