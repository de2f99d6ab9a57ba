// Triple-DES and Blowfish throughput in CBC over 16 KiB buffers; compare.py
// sets these beside `openssl speed -evp des-ede3-cbc / bf-cbc`.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "CertificateLib/ciphers/SymAlg.h"

namespace {

constexpr size_t kBufferSize = 16384;

struct Cipher64 {
    cSymAlg* alg = nullptr;
    std::vector<uint8_t> buf;
    uint8_t iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Cipher64(SymAlgId id, size_t keyLength) : buf(kBufferSize)
    {
        uint8_t key[56];
        for (int i = 0; i < 56; ++i)
            key[i] = static_cast<uint8_t>(i * 7 + 1);
        for (size_t i = 0; i < buf.size(); ++i)
            buf[i] = static_cast<uint8_t>(i * 131 + 7);
        sym_create(&alg, id, key, keyLength);
    }
    ~Cipher64() { sym_destroy(alg); }
};

void cbcEncrypt(benchmark::State& state, SymAlgId id, size_t keyLength)
{
    Cipher64 c(id, keyLength);
    if (!c.alg) {
        state.SkipWithError("cipher unavailable");
        return;
    }
    for (auto _ : state) {
        c.alg->blockEncrypt_(c.alg, c.iv, c.buf.data(), c.buf.data(), c.buf.size());
        benchmark::DoNotOptimize(c.buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}

void cbcDecrypt(benchmark::State& state, SymAlgId id, size_t keyLength)
{
    Cipher64 c(id, keyLength);
    if (!c.alg) {
        state.SkipWithError("cipher unavailable");
        return;
    }
    for (auto _ : state) {
        sym_cbcDecrypt(c.alg, c.iv, c.buf.data(), c.buf.data(), c.buf.size());
        benchmark::DoNotOptimize(c.buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}

void BM_Des3CbcEncrypt(benchmark::State& state) { cbcEncrypt(state, SYM_3DES, 24); }
void BM_Des3CbcDecrypt(benchmark::State& state) { cbcDecrypt(state, SYM_3DES, 24); }
void BM_BlowfishCbcEncrypt(benchmark::State& state) { cbcEncrypt(state, SYM_BLOWFISH, 16); }
void BM_BlowfishCbcDecrypt(benchmark::State& state) { cbcDecrypt(state, SYM_BLOWFISH, 16); }

} // namespace

BENCHMARK(BM_Des3CbcEncrypt);
BENCHMARK(BM_Des3CbcDecrypt);
BENCHMARK(BM_BlowfishCbcEncrypt);
BENCHMARK(BM_BlowfishCbcDecrypt);
