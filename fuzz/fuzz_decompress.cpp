// The zlib decompression path, with its output capped.
#include <vector>

#include "CertificateLib/CompressAlgs/CompressAlg.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    FuzzInput in(d, n);
    // The decoding road grows its buffer by doubling; do the same up to 1 MiB.
    for (uint32_t cap = 4096; cap <= (1u << 20); cap *= 2) {
        std::vector<uint8_t> out(cap);
        uint32_t len = cap;
        const uint32_t rc = cmp_decompressById(2, out.data(), &len, in.data, static_cast<uint32_t>(in.size));
        if (len > cap)
            __builtin_trap();
        if (rc != cae_bufferTooSmall)
            break;
    }
    return 0;
}
