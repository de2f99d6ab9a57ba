// Throughput of Keccak-512, Whirlpool and Skein-512 over 16 KiB buffers,
// through the hash objects as callers use them (one Reset, Update and Final
// per buffer).
#include "bench/BenchFixtures.h"

namespace {

void BM_Keccak512(benchmark::State& s) { benchfix::runHash(s, HASH_KECCAK512); }
void BM_Whirlpool(benchmark::State& s) { benchfix::runHash(s, HASH_WHIRLPOOL); }
void BM_Skein512(benchmark::State& s) { benchfix::runHash(s, HASH_SKEIN512); }

} // namespace

BENCHMARK(BM_Keccak512);
BENCHMARK(BM_Whirlpool);
BENCHMARK(BM_Skein512);
