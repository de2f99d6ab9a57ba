// The compression fed in pieces: however the input is cut, the stream and
// the result are those of the one-shot compression of all of it, for every
// room from none to more than enough.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "CertificateLib/CompressAlgs/CompressAlg.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Outcome {
    uint32_t rc = 0;
    Bytes bytes; // the whole room, so that a stray write shows
    uint32_t produced = 0;
};

Outcome OneShot(const Bytes& input, uint32_t room)
{
    Outcome o;
    o.bytes.assign(room + 8, 0xEE);
    uint32_t n = room;
    o.rc = cmp_compressById(2, o.bytes.data(), &n, input.data(), static_cast<uint32_t>(input.size()));
    o.produced = o.rc == cae_ok ? n : 0;
    return o;
}

// The input fed in the given piece sizes (cycled), the last piece with the
// end of the stream.
Outcome Pieces(const Bytes& input, uint32_t room, const std::vector<uint32_t>& cuts)
{
    Outcome o;
    o.bytes.assign(room + 8, 0xEE);
    cCompressStreamHandle h;
    EXPECT_EQ(cmp_createCompressStream(h.out(), 2, o.bytes.data(), room), cae_ok);
    if (!h.get())
        return o;
    size_t at = 0;
    size_t k = 0;
    o.rc = cae_ok;
    while (at < input.size() && o.rc == cae_ok) {
        const size_t n = std::min<size_t>(cuts[k++ % cuts.size()], input.size() - at);
        o.rc = h->Feed(input.data() + at, static_cast<uint32_t>(n), false);
        at += n;
    }
    const uint32_t last = h->Feed(nullptr, 0, true);
    if (o.rc == cae_ok)
        o.rc = last;
    else
        EXPECT_EQ(last, o.rc) << "a failed stream takes nothing more";
    o.produced = o.rc == cae_ok ? h->Produced() : 0;
    return o;
}

// Text-like bytes, with stretches of noise and of one repeated byte, and
// the headers of a framed literal packet every 8 KiB.
Bytes Sample(std::mt19937& rng, size_t n)
{
    static const char words[] = "stream window block literal length distance Gr\xC3\xBC\xC3\x9F" "e ";
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t zone = (i / 5000) % 7;
        b[i] = zone == 3 ? static_cast<uint8_t>(rng()) : zone == 5 ? 0x41
                                                                   : static_cast<uint8_t>(words[(i * 7 + i / 97) % 51]);
        if (i % 8193 == 0)
            b[i] = 0xED;
    }
    return b;
}

} // namespace

TEST(CompressStream, PiecesGiveTheOneShotStream)
{
    std::mt19937 rng(4101);
    const std::vector<std::vector<uint32_t>> cutss = {
        {1}, {2, 8192}, {1, 8192, 1, 8192}, {7, 100, 8193}, {65536}, {300000}, {0, 5, 0, 40000}, {4096 * 9 + 1},
    };
    for (size_t n : {size_t(0), size_t(1), size_t(100), size_t(70000), size_t(300001), size_t(1100000)}) {
        const Bytes input = Sample(rng, n);
        const uint32_t bound = cmp_getBound(2, static_cast<uint32_t>(n));
        const Outcome want = OneShot(input, bound);
        ASSERT_EQ(want.rc, cae_ok) << n;
        for (const auto& cuts : cutss) {
            if (n > 300001 && cuts[0] == 1 && cuts.size() == 1)
                continue; // byte by byte through a megabyte takes long for nothing new
            const Outcome got = Pieces(input, bound, cuts);
            EXPECT_EQ(got.rc, cae_ok) << n;
            EXPECT_EQ(got.produced, want.produced) << n << " cut " << cuts[0];
            EXPECT_TRUE(got.bytes == want.bytes) << n << " cut " << cuts[0];
        }
        // Random cuts, empty pieces among them.
        for (int round = 0; round < 3; ++round) {
            std::vector<uint32_t> cuts;
            for (int k = 0; k < 50; ++k)
                cuts.push_back(rng() % 4 == 0 ? 0 : 1 + rng() % (rng() % 2 ? 40 : 20000));
            const Outcome got = Pieces(input, bound, cuts);
            EXPECT_EQ(got.rc, cae_ok);
            EXPECT_TRUE(got.bytes == want.bytes) << n << " random cuts " << round;
        }
    }
}

TEST(CompressStream, ShortRoomsGiveTheOneShotResult)
{
    std::mt19937 rng(77);
    const Bytes input = Sample(rng, 200000);
    const Outcome whole = OneShot(input, cmp_getBound(2, static_cast<uint32_t>(input.size())));
    ASSERT_EQ(whole.rc, cae_ok);
    const uint32_t exact = whole.produced;
    for (uint32_t room : {0u, 1u, 2u, 100u, exact / 2, exact - 5, exact - 1, exact, exact + 1}) {
        const Outcome want = OneShot(input, room);
        for (const std::vector<uint32_t>& cuts : {std::vector<uint32_t>{8192}, std::vector<uint32_t>{3, 70000}}) {
            const Outcome got = Pieces(input, room, cuts);
            EXPECT_EQ(got.rc, want.rc) << room;
            EXPECT_EQ(got.produced, want.produced) << room;
            if (want.rc == cae_ok) {
                EXPECT_TRUE(got.bytes == want.bytes) << room;
            }
        }
    }
    // Without an output at all, as the one-shot call without one.
    cCompressStreamHandle h;
    ASSERT_EQ(cmp_createCompressStream(h.out(), 2, nullptr, 0), cae_ok);
    uint32_t none = 0;
    const uint32_t want = cmp_compressById(2, nullptr, &none, input.data(), 100);
    EXPECT_EQ(h->Feed(input.data(), 100, true), want);
}

TEST(CompressStream, UnknownAlgorithmsAndBadCalls)
{
    uint8_t out[64];
    for (uint32_t alg : {0u, 1u, 3u}) {
        cCompressStreamHandle h;
        EXPECT_EQ(cmp_createCompressStream(h.out(), alg, out, sizeof out), cae_unknownAlgorithm);
        EXPECT_EQ(h.get(), nullptr);
    }
    EXPECT_EQ(cmp_createCompressStream(nullptr, 2, out, sizeof out), cae_badData);
    cCompressStreamHandle h;
    ASSERT_EQ(cmp_createCompressStream(h.out(), 2, out, sizeof out), cae_ok);
    EXPECT_EQ(h->Feed(nullptr, 5, false), cae_badData); // bytes promised, none given
    EXPECT_EQ(h->Feed(out, 1, true), cae_badData);      // and the stream stays failed
}
