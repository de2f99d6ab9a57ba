#include "CertificateLib/RandomPool.h"

#include <cstring>

namespace {
RandomPool g_pool = {0, nullptr, nullptr, 0};

uint32_t remaining()
{
    if (!g_pool.base)
        return 0;
    return g_pool.size - static_cast<uint32_t>(g_pool.cursor - g_pool.base);
}
} // namespace

void rnd_setPool(uint8_t* bytes, uint32_t count)
{
    g_pool.base = g_pool.cursor = bytes;
    g_pool.size = bytes ? count : 0;
}

uint8_t* rnd_takeBytes(uint32_t n)
{
    if (n > remaining())
        return nullptr;
    uint8_t* p = g_pool.cursor;
    if (p)
        g_pool.cursor += n;
    return p;
}

CryptoResult rnd_getBytes(void* out, uint32_t n)
{
    if (n == 0)
        return CR_OK;
    if (n > remaining()) {
        g_pool.missing = n;
        return CR_POOL_SHORT;
    }
    std::memcpy(out, g_pool.cursor, n);
    g_pool.cursor += n;
    return CR_OK;
}

const RandomPool& rnd_pool() { return g_pool; }
