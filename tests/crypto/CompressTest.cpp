// The zlib layer: what its working memory holds when it is released, and
// parity with zlib's own one-shot calls.
#include <gtest/gtest.h>

#include <zlib.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "CertificateLib/CompressAlgs/CompressAlg.h"
#include "CertificateLib/platform/Platform.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char kMarker[] = "plain-text-marker:Q7v#";

// What the free observer saw during one watched stretch.
struct FreeWatch {
    size_t windowBlocks = 0; // blocks of at least 32 KiB: deflate's and inflate's windows
    size_t blocksWithMarker = 0;
};
FreeWatch g_watch;

void watchFree(const void* block, size_t size)
{
    if (size >= 32768)
        ++g_watch.windowBlocks;
    const size_t m = sizeof(kMarker) - 1;
    const uint8_t* b = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i + m <= size; ++i)
        if (b[i] == static_cast<uint8_t>(kMarker[0]) && std::memcmp(b + i, kMarker, m) == 0) {
            ++g_watch.blocksWithMarker;
            return;
        }
}

struct ObserveFrees {
    ObserveFrees()
    {
        g_watch = FreeWatch();
        plat_testObserveFrees(watchFree);
    }
    ~ObserveFrees() { plat_testObserveFrees(nullptr); }
};

// A text of varied lines, the marker in every one of them.
Bytes markedText(size_t size)
{
    Bytes t;
    uint32_t x = 12345;
    while (t.size() < size) {
        x = x * 1103515245u + 12345u;
        const std::string line = "line " + std::to_string(x >> 8) + " " + kMarker + " end\r\n";
        t.insert(t.end(), line.begin(), line.end());
    }
    t.resize(size);
    return t;
}

TEST(CompressionMemory, ZlibWorkingMemoryIsWipedBeforeRelease)
{
    const Bytes text = markedText(200000);
    uint32_t zlen = cmp_getBound(2, static_cast<uint32_t>(text.size()));
    Bytes z(zlen);
    Bytes back(text.size());
    uint32_t blen = static_cast<uint32_t>(back.size());
    {
        ObserveFrees watch;
        ASSERT_EQ(cmp_compressById(2, z.data(), &zlen, text.data(), static_cast<uint32_t>(text.size())), 0u);
        // The decoding's first attempt: a 4,096-byte room that is too small.
        Bytes small(4096);
        uint32_t slen = static_cast<uint32_t>(small.size());
        EXPECT_EQ(cmp_decompressById(2, small.data(), &slen, z.data(), zlen), 1u);
        ASSERT_EQ(cmp_decompressById(2, back.data(), &blen, z.data(), zlen), 0u);
    }
    EXPECT_EQ(back, text);
    // deflate's and inflate's windows went back through the observed heap...
    EXPECT_GE(g_watch.windowBlocks, 3u);
    // ...and none of the released blocks still held the text.
    EXPECT_EQ(g_watch.blocksWithMarker, 0u);
}

uint32_t mapCompress(int rc)
{
    switch (rc) {
    case Z_OK:
        return 0;
    case Z_BUF_ERROR:
        return 1;
    case Z_MEM_ERROR:
        return 0x10000;
    case Z_DATA_ERROR:
    case Z_STREAM_ERROR:
        return 0x10001;
    default:
        return 0x10002;
    }
}

uint32_t mapDecompress(int rc)
{
    switch (rc) {
    case Z_OK:
        return 0;
    case Z_BUF_ERROR:
        return 1;
    case Z_MEM_ERROR:
        return 0x10000;
    case Z_DATA_ERROR:
        return 0x10001;
    default:
        return 0x10002;
    }
}

TEST(CompressionMemory, SameBytesAndCodesAsZlibOneShotCalls)
{
    std::vector<Bytes> inputs;
    inputs.push_back(Bytes());
    inputs.push_back(Bytes{'a'});
    inputs.push_back(markedText(5000));
    Bytes noise(70000);
    uint32_t x = 7;
    for (uint8_t& b : noise) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    inputs.push_back(noise);
    inputs.push_back(markedText(300000));

    for (size_t i = 0; i < inputs.size(); ++i) {
        const Bytes& in = inputs[i];
        const uint32_t inLen = static_cast<uint32_t>(in.size());
        const uint8_t* inPtr = in.empty() ? nullptr : in.data();
        static const Bytef kEmpty = 0;
        // Compression into the bound and into rooms that are too small.
        const uint32_t bound = cmp_getBound(2, inLen);
        for (uint32_t room : {bound, bound / 3, 2u, 0u}) {
            Bytes ours(room + 1), theirs(room + 1);
            uint32_t n = room;
            const uint32_t rc = cmp_compressById(2, ours.data(), &n, inPtr, inLen);
            uLongf tn = room;
            const uint32_t trc = mapCompress(compress(theirs.data(), &tn, inPtr ? inPtr : &kEmpty, inLen));
            ASSERT_EQ(rc, trc) << i << " room " << room;
            if (rc == 0) {
                ASSERT_EQ(n, tn) << i;
                ours.resize(n);
                theirs.resize(tn);
                ASSERT_EQ(ours, theirs) << i;
            }
        }
        // Decompression of the stream whole, cut and damaged, into exact,
        // short, empty and generous rooms.
        uLongf zl = compressBound(inLen);
        Bytes z(zl);
        ASSERT_EQ(compress(z.data(), &zl, inPtr ? inPtr : &kEmpty, inLen), Z_OK);
        z.resize(zl);
        Bytes damaged = z;
        damaged[damaged.size() / 2] ^= 0x5A;
        const Bytes cut(z.begin(), z.begin() + static_cast<long>(z.size() / 2));
        const Bytes* streams[] = {&z, &cut, &damaged};
        for (const Bytes* stream : streams) {
            for (uint32_t room : {inLen, inLen + 100, inLen ? inLen - 1 : 0u, 0u}) {
                Bytes ours(room + 1, 0xEE), theirs(room + 1, 0xEE);
                uint32_t n = room;
                const uint32_t rc = cmp_decompressById(2, room ? ours.data() : nullptr, &n, stream->data(),
                                                       static_cast<uint32_t>(stream->size()));
                uLongf tn = room;
                Bytef none = 0;
                const uint32_t trc = mapDecompress(uncompress(room ? theirs.data() : &none, &tn, stream->data(),
                                                              static_cast<uLong>(stream->size())));
                ASSERT_EQ(rc, trc) << i << " room " << room << " stream " << stream->size();
                ASSERT_EQ(n, tn) << i << " room " << room;
                ASSERT_EQ(ours, theirs) << i << " room " << room;
            }
        }
    }
}

TEST(CompressionMemory, NothingIsWrittenPastTheProducedBytes)
{
    // The encoder hands its compression buffer on cut to the produced
    // bytes, counting on the rest being as it was (zero).
    const Bytes text = markedText(100000);
    const uint32_t bound = cmp_getBound(2, static_cast<uint32_t>(text.size()));
    Bytes out(bound, 0xEE);
    uint32_t n = bound;
    ASSERT_EQ(cmp_compressById(2, out.data(), &n, text.data(), static_cast<uint32_t>(text.size())), 0u);
    ASSERT_LT(n, bound);
    for (uint32_t i = n; i < bound; ++i)
        ASSERT_EQ(out[i], 0xEE) << i;
}

} // namespace

namespace {

// Texts past 4 MB: the bound must not wrap, so they are compressed and come
// back whole.
TEST(CompressionLarge, TextsPastFourMegabytesAreCompressed)
{
    for (uint32_t size : {4300000u, 7500000u, 10000000u}) {
        const Bytes text = markedText(size);
        const uint32_t bound = cmp_getBound(2, size);
        ASSERT_GE(bound, size + size / 1000) << size;
        EXPECT_EQ(bound, cmp_zlibBound(size));
        Bytes z(bound);
        uint32_t zlen = bound;
        ASSERT_EQ(cmp_compressById(2, z.data(), &zlen, text.data(), size), 0u) << size;
        EXPECT_LT(zlen, size / 2) << size;
        Bytes back(size);
        uint32_t blen = size;
        ASSERT_EQ(cmp_decompressById(2, back.data(), &blen, z.data(), zlen), 0u) << size;
        EXPECT_EQ(blen, size);
        EXPECT_TRUE(back == text) << size;
    }
}

TEST(CompressionLarge, BoundWithoutOverflow)
{
    EXPECT_EQ(cmp_zlibBound(0), 12u);
    EXPECT_EQ(cmp_zlibBound(1000), 1013u);
    // Where 32-bit arithmetic wrapped: 4,290,677 × 1001 is above 2^32.
    EXPECT_EQ(cmp_zlibBound(4290676u), 4294966u + 12u);
    EXPECT_EQ(cmp_zlibBound(4290677u), 4294967u + 12u);
    EXPECT_EQ(cmp_zlibBound(10000000u), 10010012u);
    // The largest input whose bound a buffer can hold, and the first one
    // past it: no bound (0), as for an algorithm without one.
    const uint64_t largest = (static_cast<uint64_t>(INT32_MAX) - 12) * 1000 / 1001;
    EXPECT_LE(cmp_zlibBound(static_cast<uint32_t>(largest)), static_cast<uint32_t>(INT32_MAX));
    EXPECT_GT(cmp_zlibBound(static_cast<uint32_t>(largest)), static_cast<uint32_t>(largest));
    uint32_t first = static_cast<uint32_t>(largest) + 1;
    while (cmp_zlibBound(first) != 0 && first < static_cast<uint32_t>(largest) + 4)
        ++first;
    EXPECT_EQ(cmp_zlibBound(first), 0u);
    EXPECT_EQ(cmp_zlibBound(UINT32_MAX), 0u);
    EXPECT_EQ(cmp_getBound(2, UINT32_MAX), 0u);
}

} // namespace
