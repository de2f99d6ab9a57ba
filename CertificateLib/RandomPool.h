// The caller-fed random pool: the library's salts, encrypted-data prefixes
// and nonces are cut from bytes the application hands over; the library
// never gathers random bytes itself. Used on one thread at a time.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"

struct RandomPool {
    uint32_t size;
    uint8_t* base;
    uint8_t* cursor;
    uint32_t missing; // size of the last draw that failed
};

void rnd_setPool(uint8_t* bytes, uint32_t count);
uint8_t* rnd_takeBytes(uint32_t n);
CryptoResult rnd_getBytes(void* out, uint32_t n);
// The module-wide pool record (read missing after CR_POOL_SHORT).
const RandomPool& rnd_pool();

// Empties the pool when it leaves scope, so that the pool never points at
// bytes that have been released.
class cPoolReset {
public:
    cPoolReset() = default;
    ~cPoolReset() { rnd_setPool(nullptr, 0); }
    cPoolReset(const cPoolReset&) = delete;
    cPoolReset& operator=(const cPoolReset&) = delete;
};
