// The decompression stream that goes on into a grown output: at every size
// on the way it gives what a fresh one-shot decompression into an output of
// that size gives, result and bytes, for whole, exact, cut and damaged zlib
// streams.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CertificateLib/CompressAlgs/CompressAlg.h"
#include "CertificateLib/platform/Platform.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes compressed(const Bytes& data)
{
    uint32_t n = cmp_getBound(2, static_cast<uint32_t>(data.size()));
    Bytes out(n);
    EXPECT_EQ(cmp_compressById(2, out.data(), &n, data.data(), static_cast<uint32_t>(data.size())), cae_ok);
    out.resize(n);
    return out;
}

// Text-like bytes that compress, with a stretch of noise that does not.
Bytes sample(std::mt19937& rng, size_t n)
{
    static const char words[] = "stream window block literal length distance ";
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = (i / 4096) % 5 == 3 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(words[(i * 7 + i / 97) % 45]);
    return b;
}

// Doubles the output from `first` bytes, as the decoding does, moving the
// bytes so far into each new block; at each size the stream's answer must be
// the one-shot answer for that size.
void expectLikeOneShot(const Bytes& input, uint32_t first, const char* what)
{
    SCOPED_TRACE(what);
    cDecompressStreamHandle h;
    ASSERT_EQ(cmp_createDecompressStream(h.out(), 2, input.data(), static_cast<uint32_t>(input.size())), cae_ok);
    Bytes block(first, 0);
    uint32_t produced = 0;
    for (uint32_t size = first;; size *= 2) {
        SCOPED_TRACE(size);
        if (block.size() < size) {
            Bytes grown(size, 0);
            std::memcpy(grown.data(), block.data(), produced);
            block.swap(grown);
        }
        const uint32_t got = h->Continue(block.data(), size, &produced);

        Bytes fresh(size, 0);
        uint32_t freshLen = size;
        const uint32_t want = cmp_decompressById(2, fresh.data(), &freshLen, input.data(),
                                                 static_cast<uint32_t>(input.size()));
        ASSERT_EQ(got, want);
        ASSERT_EQ(produced, freshLen);
        ASSERT_EQ(Bytes(block.begin(), block.begin() + produced), Bytes(fresh.begin(), fresh.begin() + freshLen));
        if (got != cae_bufferTooSmall) {
            // A finished stream keeps its answer.
            uint32_t again = produced;
            EXPECT_EQ(h->Continue(block.data(), size, &again), got);
            EXPECT_EQ(again, produced);
            return;
        }
        ASSERT_LT(size, 1u << 26);
    }
}

TEST(DecompressStream, GrowingOutputGivesTheOneShotResultAtEverySize)
{
    std::mt19937 rng(2);
    for (const size_t n : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(65536),
                           size_t(300001), size_t(1) << 20}) {
        const Bytes data = sample(rng, n);
        const Bytes z = compressed(data);
        expectLikeOneShot(z, 4096, "whole");
        expectLikeOneShot(z, 1, "from one byte");
        // Cut at several places, and with one byte changed.
        for (const size_t cut : {z.size() / 3, z.size() / 2, z.size() - 1}) {
            if (cut > 0)
                expectLikeOneShot(Bytes(z.begin(), z.begin() + static_cast<long>(cut)), 4096, "cut");
        }
        if (z.size() > 20) {
            Bytes bad = z;
            bad[z.size() / 2] ^= 0x5A;
            expectLikeOneShot(bad, 4096, "damaged");
            Bytes trailer = z;
            trailer.back() ^= 1; // the Adler-32 check
            expectLikeOneShot(trailer, 4096, "checksum");
        }
        Bytes behind = z;
        behind.insert(behind.end(), {1, 2, 3});
        expectLikeOneShot(behind, 4096, "bytes behind the stream");
    }
}

TEST(DecompressStream, ExactSizesEndWithoutAnotherStep)
{
    // A text of exactly 4096 * 2^k bytes fits the k-th block exactly: the
    // stream ends there, as a one-shot call into that block does.
    std::mt19937 rng(3);
    for (int k = 0; k < 6; ++k) {
        const Bytes data = sample(rng, size_t(4096) << k);
        const Bytes z = compressed(data);
        cDecompressStreamHandle h;
        ASSERT_EQ(cmp_createDecompressStream(h.out(), 2, z.data(), static_cast<uint32_t>(z.size())), cae_ok);
        Bytes block(data.size(), 0);
        uint32_t produced = 0;
        uint32_t rc = cae_bufferTooSmall;
        for (uint32_t size = 4096; rc == cae_bufferTooSmall; size *= 2)
            rc = h->Continue(block.data(), size, &produced);
        EXPECT_EQ(rc, cae_ok) << k;
        EXPECT_EQ(produced, data.size());
        EXPECT_EQ(block, data);
    }
}

// The blocks released while the observer is set: inflate's 32 KiB window,
// and whether any released block still held the text.
struct Releases {
    size_t windows = 0;
    size_t withText = 0;
};
Releases g_releases;
const char kMarker[] = "marker:9fQz";

void observe(const void* block, size_t size)
{
    if (size >= 32768)
        ++g_releases.windows;
    const uint8_t* b = static_cast<const uint8_t*>(block);
    const size_t m = sizeof(kMarker) - 1;
    for (size_t i = 0; i + m <= size; ++i)
        if (std::memcmp(b + i, kMarker, m) == 0) {
            ++g_releases.withText;
            return;
        }
}

TEST(DecompressStream, OneInflateForAllTheSizes)
{
    Bytes text;
    for (int i = 0; text.size() < 600000; ++i) {
        const std::string line = std::to_string(i * 7919) + " " + kMarker + "\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    const Bytes z = compressed(text);
    Bytes block;
    uint32_t produced = 0, rc = cae_bufferTooSmall, steps = 0;
    g_releases = Releases();
    plat_testObserveFrees(observe);
    {
        cDecompressStreamHandle h;
        ASSERT_EQ(cmp_createDecompressStream(h.out(), 2, z.data(), static_cast<uint32_t>(z.size())), cae_ok);
        for (uint32_t size = 4096; rc == cae_bufferTooSmall; size *= 2, ++steps) {
            block.resize(size);
            rc = h->Continue(block.data(), size, &produced);
        }
    }
    plat_testObserveFrees(nullptr);
    EXPECT_EQ(rc, cae_ok);
    EXPECT_GE(steps, 8u); // 4 KiB to 1 MiB
    block.resize(produced);
    EXPECT_EQ(block, text);
    // One window for the whole stream (starting over at each size would
    // release one per size), wiped before it went back.
    EXPECT_EQ(g_releases.windows, 1u);
    EXPECT_EQ(g_releases.withText, 0u);
}

TEST(DecompressStream, UnknownAlgorithmsAndBadCalls)
{
    const Bytes z = compressed(Bytes(10, 'a'));
    for (const uint32_t alg : {0u, 1u, 3u}) {
        cDecompressStream* s = reinterpret_cast<cDecompressStream*>(1);
        EXPECT_EQ(cmp_createDecompressStream(&s, alg, z.data(), static_cast<uint32_t>(z.size())),
                  cae_unknownAlgorithm);
        EXPECT_EQ(s, nullptr);
    }
    EXPECT_EQ(cmp_createDecompressStream(nullptr, 2, z.data(), 1), cae_badData);
    cDecompressStreamHandle h;
    ASSERT_EQ(cmp_createDecompressStream(h.out(), 2, z.data(), static_cast<uint32_t>(z.size())), cae_ok);
    uint8_t out[16];
    uint32_t n = 17;
    EXPECT_EQ(h->Continue(out, 16, &n), cae_badData); // more produced than room
    EXPECT_EQ(h->Continue(out, 16, nullptr), cae_badData);
    n = 0;
    EXPECT_EQ(h->Continue(nullptr, 16, &n), cae_badData);
    EXPECT_EQ(h->Continue(out, 16, &n), cae_ok);
    EXPECT_EQ(n, 10u);
    cmp_destroyDecompressStream(nullptr);
}

} // namespace
