// The zlib decompression path, with its output capped: the one-shot call at
// each doubled size, and the stream that goes on into the grown output,
// which must give the same result and bytes at every size.
#include <cstring>
#include <vector>

#include "CertificateLib/CompressAlgs/CompressAlg.h"
#include "fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    FuzzInput in(d, n);
    cDecompressStreamHandle stream;
    if (cmp_createDecompressStream(stream.out(), 2, in.data, static_cast<uint32_t>(in.size)) != cae_ok)
        __builtin_trap();
    std::vector<uint8_t> grown(4096);
    uint32_t produced = 0;
    // The decoding road grows its buffer by doubling; do the same up to 1 MiB.
    for (uint32_t cap = 4096; cap <= (1u << 20); cap *= 2) {
        std::vector<uint8_t> out(cap);
        uint32_t len = cap;
        const uint32_t rc = cmp_decompressById(2, out.data(), &len, in.data, static_cast<uint32_t>(in.size));
        if (len > cap)
            __builtin_trap();
        if (grown.size() < cap) {
            std::vector<uint8_t> bigger(cap);
            std::memcpy(bigger.data(), grown.data(), produced);
            grown.swap(bigger);
        }
        const uint32_t src = stream->Continue(grown.data(), cap, &produced);
        if (src != rc || produced != len || std::memcmp(grown.data(), out.data(), len) != 0)
            __builtin_trap();
        if (rc != cae_bufferTooSmall)
            break;
    }
    return 0;
}
