// Camellia-256 and ARIA-256 CBC encryption over 16 KiB buffers; compare.py
// sets these beside `openssl speed -evp camellia-256-cbc / aria-256-cbc`.
// Twofish, Serpent and RC6 have no OpenSSL counterpart and are measured
// alone.
#include "bench/BenchFixtures.h"

namespace {

void BM_Camellia256CbcEncrypt(benchmark::State& state) { benchfix::cbcEncrypt(state, SYM_CAMELLIA256, 32); }
void BM_Aria256CbcEncrypt(benchmark::State& state) { benchfix::cbcEncrypt(state, SYM_ARIA256, 32); }
void BM_Twofish256CbcEncrypt(benchmark::State& state) { benchfix::cbcEncrypt(state, SYM_TWOFISH, 32); }
void BM_Serpent256CbcEncrypt(benchmark::State& state) { benchfix::cbcEncrypt(state, SYM_SERPENT, 32); }
void BM_Rc6CbcEncrypt(benchmark::State& state) { benchfix::cbcEncrypt(state, SYM_RC6, 32); }

} // namespace

BENCHMARK(BM_Camellia256CbcEncrypt);
BENCHMARK(BM_Aria256CbcEncrypt);
BENCHMARK(BM_Twofish256CbcEncrypt);
BENCHMARK(BM_Serpent256CbcEncrypt);
BENCHMARK(BM_Rc6CbcEncrypt);
