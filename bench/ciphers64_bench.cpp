// Triple-DES and Blowfish throughput in CBC over 16 KiB buffers; compare.py
// sets these beside `openssl speed -evp des-ede3-cbc / bf-cbc`.
#include "bench/BenchFixtures.h"

namespace {

void BM_Des3CbcEncrypt(benchmark::State& state) { benchfix::cbcEncrypt(state, SYM_3DES, 24); }
void BM_Des3CbcDecrypt(benchmark::State& state) { benchfix::cbcDecrypt(state, SYM_3DES, 24); }
void BM_BlowfishCbcEncrypt(benchmark::State& state) { benchfix::cbcEncrypt(state, SYM_BLOWFISH, 16); }
void BM_BlowfishCbcDecrypt(benchmark::State& state) { benchfix::cbcDecrypt(state, SYM_BLOWFISH, 16); }

} // namespace

BENCHMARK(BM_Des3CbcEncrypt);
BENCHMARK(BM_Des3CbcDecrypt);
BENCHMARK(BM_BlowfishCbcEncrypt);
BENCHMARK(BM_BlowfishCbcDecrypt);
