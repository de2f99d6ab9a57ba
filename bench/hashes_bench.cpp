// Hash throughput over 16 KiB buffers, through the hash objects as callers
// use them (one Reset, Update and Final per buffer).
#include "bench/BenchFixtures.h"

namespace {

void BM_Md5(benchmark::State& s) { benchfix::runHash(s, HASH_MD5); }
void BM_Sha1(benchmark::State& s) { benchfix::runHash(s, HASH_SHA1); }
void BM_Ripemd160(benchmark::State& s) { benchfix::runHash(s, HASH_RIPEMD160); }
void BM_Sha256(benchmark::State& s) { benchfix::runHash(s, HASH_SHA256); }
void BM_Sha512(benchmark::State& s) { benchfix::runHash(s, HASH_SHA512); }

} // namespace

BENCHMARK(BM_Md5);
BENCHMARK(BM_Sha1);
BENCHMARK(BM_Ripemd160);
BENCHMARK(BM_Sha256);
BENCHMARK(BM_Sha512);
