// What the throughput benchmarks share: a keyed cipher over a 16 KiB buffer,
// the CBC loops through the cipher object as callers use it, and the hash
// loop (one Reset, Update and Final per buffer).
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "CertificateLib/hashes/HashAlg.h"
#include "CertificateLib/ciphers/SymAlg.h"

namespace benchfix {

// Setup runs before the timed loops, so creating the cipher or hash object and filling the buffer
// stay out of the measured time. The cipher loops build a KeyedCipher, report an error and return
// when its handle is empty, and otherwise work in place over its buffer. The byte total set after
// each loop turns the timing into throughput.
constexpr size_t kBufferSize = 16384;

// The values wrap modulo 256 (7, 138, 13, ...); as 131 is odd, each run of 256 bytes holds every
// byte value once.
inline void fillBuffer(std::vector<uint8_t>& buf)
{
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = static_cast<uint8_t>(i * 131 + 7);
}

struct KeyedCipher {
    cSymAlgHandle alg;
    std::vector<uint8_t> buf;
    uint8_t iv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

    // keyLength: at most 56 bytes.
    KeyedCipher(SymAlgId id, size_t keyLength) : buf(kBufferSize)
    {
        // Holds the longest key allowed; a shorter keyLength uses a prefix of the same pattern, so
        // the key is identical from run to run.
        uint8_t key[56];
        for (int i = 0; i < 56; ++i)
            key[i] = static_cast<uint8_t>(i * 7 + 1);
        fillBuffer(buf);
        sym_create(alg.out(), id, key, keyLength);
    }
};

inline void cbcEncrypt(benchmark::State& state, SymAlgId id, size_t keyLength)
{
    KeyedCipher c(id, keyLength);
    if (!c.alg) {
        state.SkipWithError("cipher unavailable");
        return;
    }
    for (auto _ : state) {
        // Source and destination are the same buffer, so each pass encrypts the output of the one
        // before.
        c.alg->blockEncrypt_(c.alg.get(), c.iv, c.buf.data(), c.buf.data(), c.buf.size());
        benchmark::DoNotOptimize(c.buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}

inline void cbcDecrypt(benchmark::State& state, SymAlgId id, size_t keyLength)
{
    KeyedCipher c(id, keyLength);
    if (!c.alg) {
        state.SkipWithError("cipher unavailable");
        return;
    }
    for (auto _ : state) {
        sym_cbcDecrypt(c.alg.get(), c.iv, c.buf.data(), c.buf.data(), c.buf.size());
        benchmark::DoNotOptimize(c.buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferSize);
}

inline void runHash(benchmark::State& state, HashAlgId id)
{
    std::vector<uint8_t> buf(kBufferSize);
    fillBuffer(buf);
    cHashAlgHandle h;
    if (hash_create(h.out(), id) != CR_OK || !h) {
        state.SkipWithError("no hash object");
        return;
    }
    uint8_t out[64];
    for (auto _ : state) {
        // The input stays unchanged here, so every pass hashes the same 16384 bytes.
        hash_digest(h.get(), out, buf.data(), static_cast<uint32_t>(buf.size()));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buf.size()));
}

} // namespace benchfix
