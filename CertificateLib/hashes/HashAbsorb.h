// The update shape shared by the block hashes (internal).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hashcore {

// Fills the unfinished block, hands whole blocks to blocks(pointer, count)
// and keeps the tail. fill is the number of bytes already in the block. The
// input is only read.
template <unsigned S, typename Blocks>
inline void absorb(uint8_t* block, unsigned fill, const uint8_t* p, uint32_t len, Blocks blocks)
{
    if (len == 0)
        return;
    if (fill) {
        const unsigned need = S - fill;
        if (len < need) {
            std::memcpy(block + fill, p, len);
            return;
        }
        std::memcpy(block + fill, p, need);
        blocks(block, 1u);
        p += need;
        len -= need;
    }
    if (len >= S) {
        const uint32_t n = len / S;
        blocks(p, n);
        p += static_cast<size_t>(n) * S;
        len -= n * S;
    }
    if (len)
        std::memcpy(block, p, len);
}

} // namespace hashcore
