// Camellia-256 and ARIA-256 CBC encryption over 16 KiB buffers; compare.py
// sets these beside `openssl speed -evp camellia-256-cbc / aria-256-cbc`.
// Twofish, Serpent and RC6 have no OpenSSL counterpart and are measured
// alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "CertificateLib/ciphers/SymAlg.h"

namespace {

constexpr size_t kBufferSize = 16384;

struct Keyed {
    cSymAlg* alg = nullptr;
    std::vector<uint8_t> buf;
    uint8_t iv[16] = {};
    explicit Keyed(SymAlgId id) : buf(kBufferSize)
    {
        uint8_t key[32];
        for (int i = 0; i < 32; ++i)
            key[i] = static_cast<uint8_t>(i * 7 + 1);
        for (size_t i = 0; i < buf.size(); ++i)
            buf[i] = static_cast<uint8_t>(i * 131 + 7);
        sym_create(&alg, id, key, sizeof key);
    }
    ~Keyed() { sym_destroy(alg); }
};

void cbcEncrypt(benchmark::State& state, SymAlgId id)
{
    Keyed k(id);
    if (!k.alg) {
        state.SkipWithError("cipher not available");
        return;
    }
    for (auto _ : state) {
        k.alg->blockEncrypt_(k.alg, k.iv, k.buf.data(), k.buf.data(), k.buf.size());
        benchmark::DoNotOptimize(k.buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}

void BM_Camellia256CbcEncrypt(benchmark::State& state)
{
    cbcEncrypt(state, SYM_CAMELLIA256);
}

void BM_Aria256CbcEncrypt(benchmark::State& state)
{
    cbcEncrypt(state, SYM_ARIA256);
}

void BM_Twofish256CbcEncrypt(benchmark::State& state)
{
    cbcEncrypt(state, SYM_TWOFISH);
}

void BM_Serpent256CbcEncrypt(benchmark::State& state)
{
    cbcEncrypt(state, SYM_SERPENT);
}

void BM_Rc6CbcEncrypt(benchmark::State& state)
{
    cbcEncrypt(state, SYM_RC6);
}

} // namespace

BENCHMARK(BM_Camellia256CbcEncrypt);
BENCHMARK(BM_Aria256CbcEncrypt);
BENCHMARK(BM_Twofish256CbcEncrypt);
BENCHMARK(BM_Serpent256CbcEncrypt);
BENCHMARK(BM_Rc6CbcEncrypt);
