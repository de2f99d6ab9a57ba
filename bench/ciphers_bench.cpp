// AES-256 throughput in OpenPGP CFB and CBC over 16 KiB buffers; compare.py
// sets these beside `openssl speed -evp aes-256-cfb / aes-256-cbc`.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "CertificateLib/ciphers/SymAlg.h"

namespace {

constexpr size_t kBufferSize = 16384;

struct Aes256 {
    cSymAlg* alg = nullptr;
    std::vector<uint8_t> buf;
    uint8_t iv[16] = {};
    Aes256() : buf(kBufferSize)
    {
        uint8_t key[32];
        for (int i = 0; i < 32; ++i)
            key[i] = static_cast<uint8_t>(i * 7 + 1);
        for (size_t i = 0; i < buf.size(); ++i)
            buf[i] = static_cast<uint8_t>(i * 131 + 7);
        sym_create(&alg, SYM_AES256, key, sizeof key);
        sym_cfbInit(alg, nullptr);
    }
    ~Aes256() { sym_destroy(alg); }
};

void BM_Aes256CfbEncrypt(benchmark::State& state)
{
    Aes256 a;
    for (auto _ : state) {
        sym_cfbEncrypt(a.alg, a.buf.data(), a.buf.data(), a.buf.size());
        benchmark::DoNotOptimize(a.buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}

void BM_Aes256CfbDecrypt(benchmark::State& state)
{
    Aes256 a;
    for (auto _ : state) {
        sym_cfbDecrypt(a.alg, a.buf.data(), a.buf.data(), a.buf.size());
        benchmark::DoNotOptimize(a.buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}

void BM_Aes256CbcEncrypt(benchmark::State& state)
{
    Aes256 a;
    for (auto _ : state) {
        a.alg->blockEncrypt_(a.alg, a.iv, a.buf.data(), a.buf.data(), a.buf.size());
        benchmark::DoNotOptimize(a.buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}

void BM_Aes256CbcDecrypt(benchmark::State& state)
{
    Aes256 a;
    for (auto _ : state) {
        sym_cbcDecrypt(a.alg, a.iv, a.buf.data(), a.buf.data(), a.buf.size());
        benchmark::DoNotOptimize(a.buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}

} // namespace

BENCHMARK(BM_Aes256CfbEncrypt);
BENCHMARK(BM_Aes256CfbDecrypt);
BENCHMARK(BM_Aes256CbcEncrypt);
BENCHMARK(BM_Aes256CbcDecrypt);
