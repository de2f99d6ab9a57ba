/*
 * Checks how OpenPGP packet headers are written and read, how a run of packets is walked, and how
 * a body is split into partial chunks and put together again. Expected bytes are spelled out by
 * hand or built through header(), and Recorder turns a walk into a list of visits that can be
 * compared. The packet buffer's output is checked twice, by walking it and by comparing it with
 * framing built portion by portion. The last tests arm a process-wide allocation fault, which has
 * to be disarmed before other code allocates.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "CertificateLib/openpgp/PgpPacket.h"
#include "CertificateLib/platform/Platform.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the header bytes alone. The first call has no output block, so it answers 1 and puts the
// whole packet size, body included, in n; the second writes. Taking bodyLen off n leaves the
// header: for tag 11 and 192 bytes n is 195, and three bytes come back. Six bytes are enough,
// since the longest form is a tag octet, 0xFF and four length octets.
Bytes header(uint8_t tag, int32_t bodyLen, uint8_t partial = 0, uint8_t old = 0)
{
    int32_t n = 0;
    EXPECT_EQ(pgp_writePacketHeader(nullptr, &n, tag, nullptr, bodyLen, partial, old), 1);
    // With no body to copy only the header is written, so a header-sized
    // block serves even for the largest bodies.
    Bytes out(6, 0xEE);
    int32_t room = n;
    EXPECT_EQ(pgp_writePacketHeader(out.data(), &room, tag, nullptr, bodyLen, partial, old), 0);
    EXPECT_EQ(room, n);
    out.resize(static_cast<size_t>(n - bodyLen));
    return out;
}

// Records every callback: tag, header length, body length, partial flag.
struct Visit {
    uint8_t tag;
    int32_t hl, bl;
    uint8_t partial;
    bool operator==(const Visit& o) const
    {
        return tag == o.tag && hl == o.hl && bl == o.bl && partial == o.partial;
    }
};

class Recorder : public cPacket {
public:
    std::vector<Visit> visits;
    // A negative value lets the walk run to its end; otherwise the walk is stopped once this many
    // visits are recorded.
    int stopAfter = -1;
    // Handed back from each callback; a value other than CR_OK ends the walk and becomes its
    // result.
    CryptoResult result = CR_OK;
    CryptoResult OnPacket() override
    {
        // The visit is stored before the stop test, so the packet at which the walk stops is in
        // the list too.
        visits.push_back({tag, headerLength, bodyLength, partial});
        cPacket::OnPacket();
        if (stopAfter >= 0 && static_cast<int>(visits.size()) >= stopAfter)
            stop = 1;
        return result;
    }
};

TEST(PacketHeader, WriterLengthForms)
{
    // The tag octet is 0xC0 | 11 = 0xCB. Two-octet lengths store the length less 192: 1723 - 192 =
    // 1531 = 0x05FB, and 0xC0 added to the high octet gives C5 FB. The form ends at 8382, where
    // 8190 = 0x1FFE gives DF FE. From 8383 on, 0xFF is followed by the plain length in four
    // octets, here 0x20BF.
    struct Case {
        int32_t len;
        Bytes want;
    } cases[] = {
        {0, {0xCB, 0x00}},
        {100, {0xCB, 0x64}}, // RFC 4880 4.2.3 examples
        {191, {0xCB, 0xBF}},
        {192, {0xCB, 0xC0, 0x00}},
        {1723, {0xCB, 0xC5, 0xFB}},
        {8382, {0xCB, 0xDF, 0xFE}},
        {8383, {0xCB, 0xFF, 0x00, 0x00, 0x20, 0xBF}},
        {100000, {0xCB, 0xFF, 0x00, 0x01, 0x86, 0xA0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(header(11, c.len), c.want) << c.len;
        uint8_t tag = 0, partial = 0;
        int32_t hl = 0, bl = 0;
        Bytes data = c.want;
        // The reader refuses a header whose body is not wholly there, so the announced number of
        // zero bytes is added first.
        data.resize(data.size() + static_cast<size_t>(c.len));
        ASSERT_EQ(pgp_readPacketHeader(&tag, &hl, &bl, &partial, data.data(), static_cast<int32_t>(data.size())), 0);
        EXPECT_EQ(tag, 11);
        EXPECT_EQ(hl, static_cast<int32_t>(c.want.size()));
        EXPECT_EQ(bl, c.len);
        EXPECT_EQ(partial, 0);
    }
}

TEST(PacketHeader, WriterOldFormatPartialAndTagZero)
{
    // The old header is a single octet of indeterminate length, so the 10 does not appear in it.
    EXPECT_EQ(header(8, 10, 0, 1), (Bytes{0xA3}));        // 8*4 | 0x83
    EXPECT_EQ(header(18, 512, 1, 0), (Bytes{0xD2, 0xE9})); // 2^9
    // Tag 0 asks for a continuation header, which has no tag octet: just the length, here 0xE0 |
    // 30 for a chunk of 2^30 bytes.
    EXPECT_EQ(header(0, 1u << 30, 1, 0), (Bytes{0xFE}));
    EXPECT_EQ(header(0, 0), (Bytes{0x00}));
    // A continuation of definite length: 300 - 192 = 108 = 0x6C behind 0xC0.
    EXPECT_EQ(header(0, 300), (Bytes{0xC0, 0x6C}));

    int32_t n = 100;
    // The old format has no partial lengths, so asking for both is refused, even though 512 is a
    // good chunk size.
    EXPECT_EQ(pgp_writePacketHeader(nullptr, &n, 11, nullptr, 512, 1, 1), 29);
    // A first partial chunk must be a power of two and at least 512. 256 is a power of two but too
    // small; 1536 and 1000 are large enough but not powers of two.
    for (int32_t bad : {0, 256, 3 * 512, 1000}) {
        n = 100;
        EXPECT_EQ(pgp_writePacketHeader(nullptr, &n, 11, nullptr, bad, 1, 0), 36) << bad;
    }
    n = 100;
    // A new-format tag has six bits, so 64 does not fit. An old-format tag has four, so 16 is
    // refused there.
    EXPECT_EQ(pgp_writePacketHeader(nullptr, &n, 64, nullptr, 1, 0, 0), 36);
    n = 100;
    EXPECT_EQ(pgp_writePacketHeader(nullptr, &n, 16, nullptr, 1, 0, 1), 36);
}

TEST(PacketHeader, WriterSizeQueryWritesNothingToShortBuffer)
{
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof(out));
    const uint8_t body[3] = {1, 2, 3};
    // On entry n is the room in the block, on return the size of the packet: two header bytes and
    // three of body. The block really has eight bytes, so a stray write would show as a changed
    // 0xEE.
    int32_t n = 4; // needs 5
    EXPECT_EQ(pgp_writePacketHeader(out, &n, 11, body, 3, 0, 0), 1);
    EXPECT_EQ(n, 5);
    for (uint8_t b : out)
        EXPECT_EQ(b, 0xEE);
    n = 8;
    ASSERT_EQ(pgp_writePacketHeader(out, &n, 11, body, 3, 0, 0), 0);
    EXPECT_EQ(n, 5);
    const uint8_t want[5] = {0xCB, 3, 1, 2, 3};
    EXPECT_EQ(std::memcmp(out, want, 5), 0);
    // The byte behind the packet is untouched although n allowed eight.
    EXPECT_EQ(out[5], 0xEE);
    // A body written in place behind the room for its header stays there.
    uint8_t placed[5] = {0, 0, 7, 8, 9};
    n = 5;
    ASSERT_EQ(pgp_writePacketHeader(placed, &n, 2, placed + 2, 3, 0, 0), 0);
    const uint8_t wantPlaced[5] = {0xC2, 3, 7, 8, 9};
    EXPECT_EQ(std::memcmp(placed, wantPlaced, 5), 0);
}

TEST(PacketHeader, ReaderForms)
{
    // partialIn tells the reader that a partial chunk came before, so the data begins with a
    // length octet and not a tag. The bytes FF 00 show the difference: with the flag set, FF
    // announces four length octets that are not there and the result is 38; without it they are
    // tag 63 with an empty body. A body length of -1 means indeterminate.
    struct Case {
        Bytes data;
        uint8_t partialIn;
        CryptoResult rc;
        uint8_t tag;
        int32_t hl, bl;
        uint8_t partialOut;
    } cases[] = {
        // RFC 4880 4.2.3: partial lengths EF (32768), E1 (2), E0 (1), F0 (65536), then C5 DD = 1693.
        {[] { Bytes b(1 + 32768, 0); b[0] = 0xEF; return b; }(), 1, 0, 0, 1, 32768, 1},
        {[] { Bytes b(1 + 65536, 0); b[0] = 0xF0; return b; }(), 1, 0, 0, 1, 65536, 1},
        {{0xE1, 0, 0}, 1, 0, 0, 1, 2, 1},
        {{0xE0, 0}, 1, 0, 0, 1, 1, 1},
        {{0xC5, 0xDD}, 1, 38, 0, 0, 0, 0}, // 1693 bytes announced, none there
        {{0xDF, 0xFF}, 1, 38, 0, 0, 0, 0},
        {{0xA8, 0x02, 'a', 'b'}, 0, 0, 10, 2, 2, 0},         // old, 1 octet
        {{0x89, 0x00, 0x01, 'x'}, 0, 0, 2, 3, 1, 0},         // old, 2 octets
        {{0x8A, 0, 0, 0, 1, 'x'}, 0, 0, 2, 5, 1, 0},         // old, 4 octets
        {{0xA3, 1, 2, 3}, 0, 0, 8, 1, -1, 0},                // old, indeterminate
        {{0xA8, 0x05, 'a'}, 0, 36, 0, 0, 0, 0},              // old body overruns: 36
        {{0x8A, 0xFF, 0xFF, 0xFF, 0xFF, 'x'}, 0, 36, 0, 0, 0, 0},
        {{0x8A, 0x80, 0x00, 0x00, 0x00, 'x'}, 0, 36, 0, 0, 0, 0},
        {{0x89, 0x00}, 0, 36, 0, 0, 0, 0},                   // length octets missing
        {{0x88}, 0, 36, 0, 0, 0, 0},
        {{0xC2}, 0, 38, 0, 0, 0, 0},                         // new, no length octet
        {{0xCB, 0xC5}, 0, 38, 0, 0, 0, 0},
        {{0xFF, 0x00}, 1, 38, 0, 0, 0, 0},                   // continuation, 4 octets missing
        {{0xFF, 0x00}, 0, 0, 63, 2, 0, 0},
        {{0xCB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1}, 0, 38, 0, 0, 0, 0}, // never "indeterminate"
        {{0xCB, 0xFF, 0x80, 0x00, 0x00, 0x00, 1}, 0, 38, 0, 0, 0, 0}, // never negative
        {{0xCB, 0x03, 1, 2}, 0, 38, 0, 0, 0, 0},
        {{0xCB, 0xE0, 'q'}, 0, 0, 11, 2, 1, 1},
        {{0x00, 0x01}, 0, 36, 0, 0, 0, 0},
        {{0x7F}, 0, 36, 0, 0, 0, 0},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The flag is both input and output, so it is set afresh for each case.
        uint8_t tag = 0, partial = c.partialIn;
        int32_t hl = 0, bl = 0;
        CryptoResult rc = pgp_readPacketHeader(&tag, &hl, &bl, &partial, c.data.data(),
                                               static_cast<int32_t>(c.data.size()));
        EXPECT_EQ(rc, c.rc) << "case " << i;
        // The outputs are compared after a success; in the failing cases the zeros in the table
        // are not checked.
        if (rc == 0) {
            EXPECT_EQ(tag, c.tag) << "case " << i;
            EXPECT_EQ(hl, c.hl) << "case " << i;
            EXPECT_EQ(bl, c.bl) << "case " << i;
            EXPECT_EQ(partial, c.partialOut) << "case " << i;
        }
        ++i;
    }
    uint8_t tag, partial = 0;
    int32_t hl, bl;
    // A null block or a length of 0 gives 29, apart from the 36 and 38 given for bytes that do not
    // form a packet.
    EXPECT_EQ(pgp_readPacketHeader(&tag, &hl, &bl, &partial, nullptr, 4), 29);
    const uint8_t one = 0xCB;
    EXPECT_EQ(pgp_readPacketHeader(&tag, &hl, &bl, &partial, &one, 0), 29);
}

TEST(PacketHeader, WrittenLengthsReadBack)
{
    // The values lie on both sides of the steps between length forms, 191 to 192 and 8382 to 8383,
    // where writer and reader must agree on the form.
    for (int32_t len : {0, 1, 191, 192, 193, 8127, 8128, 8382, 8383, 65535, 70000}) {
        Bytes h = header(20, len);
        Bytes data = h;
        data.resize(h.size() + static_cast<size_t>(len), 0x55);
        uint8_t tag = 0, partial = 0;
        int32_t hl = 0, bl = 0;
        ASSERT_EQ(pgp_readPacketHeader(&tag, &hl, &bl, &partial, data.data(), static_cast<int32_t>(data.size())), 0);
        EXPECT_EQ(bl, len);
        EXPECT_EQ(hl, static_cast<int32_t>(h.size()));
        // One byte short of the body is refused.
        EXPECT_EQ(pgp_readPacketHeader(&tag, &hl, &bl, &partial, data.data(), static_cast<int32_t>(data.size()) - 1),
                  len ? 38 : 38 * (h.size() > data.size() - 1));
    }
}

TEST(ReadPacket, OffsetsAndIndeterminate)
{
    // Three packets: new format, tag 11, at 0; old format, tag 10, at 4; and at 7 an old one of
    // indeterminate length, tag 8, whose body is the last four bytes.
    const Bytes data = {0xCB, 0x02, 'h', 'i', 0xA8, 0x01, 'x', 0xA3, 'r', 'e', 's', 't'};
    int32_t off = 0;
    uint8_t tag = 0;
    const uint8_t* body = nullptr;
    int32_t bl = 0;
    ASSERT_EQ(pgp_readPacket(&tag, &body, &bl, data.data(), 12, &off), 0);
    EXPECT_EQ(tag, 11);
    EXPECT_EQ(bl, 2);
    EXPECT_EQ(body, data.data() + 2);
    EXPECT_EQ(off, 4);
    ASSERT_EQ(pgp_readPacket(&tag, &body, &bl, data.data(), 12, &off), 0);
    EXPECT_EQ(tag, 10);
    EXPECT_EQ(off, 7);
    ASSERT_EQ(pgp_readPacket(&tag, &body, &bl, data.data(), 12, &off), 0);
    EXPECT_EQ(tag, 8);
    // The caller has to work out the body length from the end of the data. A loop over the offset
    // must also stop here, as the offset does not move.
    EXPECT_EQ(bl, -1);
    EXPECT_EQ(body, data.data() + 8);
    EXPECT_EQ(off, 7); // left at the packet's start
    // An offset at the end, past it or below zero is refused with 29, so a loop must compare the
    // offset with the length before it reads on.
    off = 12;
    EXPECT_EQ(pgp_readPacket(&tag, &body, &bl, data.data(), 12, &off), 29);
    off = 13;
    EXPECT_EQ(pgp_readPacket(&tag, &body, &bl, data.data(), 12, &off), 29);
    off = -1;
    EXPECT_EQ(pgp_readPacket(&tag, &body, &bl, data.data(), 12, &off), 29);
    // Null offset reads at 0.
    ASSERT_EQ(pgp_readPacket(&tag, &body, &bl, data.data(), 12, nullptr), 0);
    EXPECT_EQ(tag, 11);
    // A partial first chunk is returned alone.
    Bytes partial(1 + 1 + 512 + 1, 0);
    partial[0] = 0xCB;
    partial[1] = 0xE9;
    off = 0;
    ASSERT_EQ(pgp_readPacket(&tag, &body, &bl, partial.data(), static_cast<int32_t>(partial.size()), &off), 0);
    EXPECT_EQ(bl, 512);
    // The offset now points at the continuation header, which has no tag octet.
    EXPECT_EQ(off, 514);
}

TEST(WalkPackets, VisitsEachPacketAndChunk)
{
    Bytes data = {0xCB, 0x01, 'a'};
    // A partial packet: 512-byte chunk, then 2 definite bytes.
    data.push_back(0xD2);
    data.push_back(0xE9);
    data.insert(data.end(), 512, 0x11);
    data.push_back(0x02);
    data.push_back(0x22);
    data.push_back(0x33);
    data.insert(data.end(), {0xA8, 0x01, 'z'});
    Recorder r;
    ASSERT_EQ(pgp_walkPackets(data.data(), static_cast<int32_t>(data.size()), &r), 0);
    // The second chunk keeps the tag of its packet, 18, but its header is one byte long because a
    // continuation has no tag octet.
    const std::vector<Visit> want = {{11, 2, 1, 0}, {18, 2, 512, 1}, {18, 1, 2, 0}, {10, 2, 1, 0}};
    EXPECT_EQ(r.visits, want);
    // Chunks are counted, not packets: three packets give 4.
    EXPECT_EQ(r.count, 4);
}

TEST(WalkPackets, EndRules)
{
    // Packets followed by a zero byte: the run ends there.
    const Bytes trailing = {0xCB, 0x01, 'a', 0xCB, 0x00, 0x00, 0x99};
    Recorder r;
    EXPECT_EQ(pgp_walkPackets(trailing.data(), 7, &r), 0);
    EXPECT_EQ(r.visits.size(), 2u);
    // n goes in as the size of the data and comes back as the size of the whole packets: 3 + 2 =
    // 5, without the zero and what follows it.
    int n = 7;
    EXPECT_EQ(pgp_getValidSize(trailing.data(), &n), 0);
    EXPECT_EQ(n, 5);

    // A zero byte ends a run just when a packet came before it. At the very start it is an error,
    // and n keeps its value.
    const Bytes zeroFirst = {0x00, 0xCB, 0x00};
    Recorder z;
    EXPECT_EQ(pgp_walkPackets(zeroFirst.data(), 3, &z), 36);
    n = 3;
    EXPECT_EQ(pgp_getValidSize(zeroFirst.data(), &n), 36);
    EXPECT_EQ(n, 3);

    // Truncated last packet: new format 38, old format ends with 0 when an
    // earlier packet was accepted, and the cut packet is not counted.
    const Bytes cutNew = {0xCB, 0x01, 'a', 0xCB, 0x05, 'b'};
    Recorder cn;
    EXPECT_EQ(pgp_walkPackets(cutNew.data(), 6, &cn), 38);
    const Bytes cutOld = {0xCB, 0x01, 'a', 0xAC, 0x05, 'b'};
    Recorder co;
    EXPECT_EQ(pgp_walkPackets(cutOld.data(), 6, &co), 0);
    EXPECT_EQ(co.visits.size(), 1u);
    n = 6;
    EXPECT_EQ(pgp_getValidSize(cutOld.data(), &n), 0);
    EXPECT_EQ(n, 3);

    // Indeterminate old-format packet: visited once with the rest of the data.
    const Bytes indet = {0xC8, 0x00, 0xA3, 'x', 'y', 'z'};
    Recorder in;
    EXPECT_EQ(pgp_walkPackets(indet.data(), 6, &in), 0);
    ASSERT_EQ(in.visits.size(), 2u);
    // The visitor gets a real length, not -1: 6 bytes less the 2 of the first packet and the 1 of
    // this header leave 3.
    EXPECT_EQ(in.visits[1], (Visit{8, 1, 3, 0}));

    // A partial chunk that ends exactly at the end of the data leaves the
    // continuation header missing.
    Bytes partialEnd = {0xCB, 0xE0, 'q'};
    Recorder pe;
    // The walk reports 29 here, whereas pgp_readWholePacket gives 38 for the same three bytes. The
    // chunk itself has already been visited.
    EXPECT_EQ(pgp_walkPackets(partialEnd.data(), 3, &pe), 29);
    EXPECT_EQ(pe.visits.size(), 1u);

    Recorder empty;
    EXPECT_EQ(pgp_walkPackets(nullptr, 0, &empty), 29);
}

TEST(WalkPackets, StopAndCallbackResultAndFilters)
{
    const Bytes data = {0xCB, 0x01, 'a', 0xC8, 0x01, 'b', 0xC2, 0x01, 'c'};
    Recorder stopper;
    // Stopping is not a failure: the walk returns 0 and the third packet is not visited.
    stopper.stopAfter = 2;
    EXPECT_EQ(pgp_walkPackets(data.data(), 9, &stopper), 0);
    EXPECT_EQ(stopper.visits.size(), 2u);

    Recorder failing;
    failing.result = 55;
    EXPECT_EQ(pgp_walkPackets(data.data(), 9, &failing), 55);
    EXPECT_EQ(failing.visits.size(), 1u);

    Recorder filtered;
    // Packets whose tag is not in the list do not reach the callback, so tag 11 is missing from
    // the visits.
    filtered.filters[0] = 8;
    filtered.filters[1] = 2;
    EXPECT_EQ(pgp_walkPackets(data.data(), 9, &filtered), 0);
    ASSERT_EQ(filtered.visits.size(), 2u);
    EXPECT_EQ(filtered.visits[0].tag, 8);
    EXPECT_EQ(filtered.visits[1].tag, 2);
}

// The whole-packet reader: one chunk in place, partial chunks gathered (or
// only measured), an indeterminate length, and where each failure stops it.
TEST(WholePacket, ChunksBodyAndFailures)
{
    Bytes data = {0xCB, 0x03, 'a', 'b', 'c', 0x00};
    PgpWholePacket p;
    ASSERT_EQ(pgp_readWholePacket(&p, data.data(), static_cast<int32_t>(data.size()), true), 0);
    EXPECT_EQ(p.tag, 11);
    EXPECT_EQ(p.chunks, 1);
    // The zero byte behind the packet is not part of it: two header bytes and three of body make
    // 5.
    EXPECT_EQ(p.size, 5);
    // A packet of one chunk is not copied: the body points into the caller's data and is good for
    // as long as that data is.
    EXPECT_EQ(p.body, data.data() + 2);
    EXPECT_EQ(p.bodyLength, 3);

    // 512 bytes partial, then 2 definite bytes, then another packet.
    Bytes partial = {0xD2, 0xE9};
    for (int i = 0; i < 512; ++i)
        partial.push_back(static_cast<uint8_t>(i));
    partial.insert(partial.end(), {0x02, 0xEE, 0xFF, 0xCB, 0x00});
    const int32_t n = static_cast<int32_t>(partial.size());
    ASSERT_EQ(pgp_readWholePacket(&p, partial.data(), n, true), 0);
    EXPECT_EQ(p.tag, 18);
    EXPECT_EQ(p.chunks, 2);
    EXPECT_EQ(p.size, 2 + 512 + 1 + 2);
    ASSERT_EQ(p.bodyLength, 514);
    // Chunks do not lie together in the data, so they are gathered in a buffer inside p. The body
    // then depends on p and not on the source.
    EXPECT_EQ(p.body, p.joined.data);
    EXPECT_EQ(p.body[511], 0xFF);
    EXPECT_EQ(p.body[512], 0xEE);
    EXPECT_EQ(p.body[513], 0xFF);
    // With false the chunks are only measured: the sizes are the same as before, but there is no
    // body to point to.
    ASSERT_EQ(pgp_readWholePacket(&p, partial.data(), n, false), 0);
    EXPECT_EQ(p.size, 517);
    EXPECT_EQ(p.bodyLength, 514);
    EXPECT_EQ(p.body, nullptr);

    // Indeterminate: the rest of the data.
    const Bytes indet = {0xA3, 0x02, 'x', 'y'};
    ASSERT_EQ(pgp_readWholePacket(&p, indet.data(), 4, true), 0);
    EXPECT_EQ(p.tag, 8);
    EXPECT_EQ(p.size, 4);
    // Behind an indeterminate header there is no length octet, so 0x02 is the first body byte.
    EXPECT_EQ(p.bodyLength, 3);

    struct Case {
        const char* name;
        Bytes bytes;
        CryptoResult rc;
        // Chunks read whole before the failure. In the last case 'q' is read, then 0x04 announces
        // four bytes where one is left, so the count stays 1.
        int32_t chunks;
    } cases[] = {
        {"no packet", {0x00, 0xCB, 0x00}, 36, 0},
        {"first body cut", {0xCB, 0x05, 'a'}, 38, 0},
        {"old body cut", {0xAC, 0x05, 'a'}, 36, 0},
        {"partial chunk at the end", {0xCB, 0xE0, 'q'}, 38, 1},
        {"second chunk cut", {0xCB, 0xE0, 'q', 0x04, 'r'}, 38, 1},
    };
    for (const Case& c : cases) {
        // p is used again for each case and still holds the packet before, so the count has to be
        // set even when the call fails.
        EXPECT_EQ(pgp_readWholePacket(&p, c.bytes.data(), static_cast<int32_t>(c.bytes.size()), true), c.rc)
            << c.name;
        EXPECT_EQ(p.chunks, c.chunks) << c.name;
    }
    EXPECT_EQ(pgp_readWholePacket(&p, nullptr, 0, true), 29);
    EXPECT_EQ(pgp_readWholePacket(nullptr, data.data(), 6, true), 29);
}

// The valid size counts whole packets: one that the data cuts short ends
// them in either header format, also behind a packet of partial chunks.
TEST(WholePacket, ValidSizeStopsBeforeACutPacket)
{
    // pgp_walkPackets returns 38 for these same bytes. The size query returns 0 and leaves the cut
    // packet out.
    const Bytes cutNew = {0xCB, 0x01, 'a', 0xCB, 0x05, 'b'};
    int n = 6;
    EXPECT_EQ(pgp_getValidSize(cutNew.data(), &n), 0);
    EXPECT_EQ(n, 3);
    // The first packet is a one-byte chunk closed by an empty continuation, four bytes in all. The
    // second announces two bytes and has one.
    const Bytes partialThenCut = {0xCB, 0xE0, 'q', 0x00, 0xCB, 0xE1, 'r'};
    n = 7;
    EXPECT_EQ(pgp_getValidSize(partialThenCut.data(), &n), 0);
    EXPECT_EQ(n, 4);
    // With no whole packet in front there is no valid size to give, so the error is returned and n
    // stays as it was.
    const Bytes firstCut = {0xCB, 0x05, 'b'};
    n = 3;
    EXPECT_EQ(pgp_getValidSize(firstCut.data(), &n), 38);
    EXPECT_EQ(n, 3);
    n = 0;
    EXPECT_EQ(pgp_getValidSize(firstCut.data(), &n), 29);
    EXPECT_EQ(pgp_getValidSize(firstCut.data(), nullptr), 29);
}

TEST(PacketBuffer, ChunkSize)
{
    // The result is the largest power of two that is not above the remaining length, held between
    // 1 and 8192: 4095 gives 2048, and 2^20 gives 8192.
    const std::pair<int32_t, int32_t> cases[] = {{0, 1},       {1, 1},       {2, 2},     {3, 2},
                                                 {4095, 2048}, {4096, 4096}, {8191, 4096}, {8192, 8192},
                                                 {1 << 20, 8192}};
    for (auto c : cases)
        EXPECT_EQ(cPacketBuffer::ChunkSize(c.first), c.second) << c.first;
}

TEST(PacketBuffer, WriteToChunking)
{
    // The first chunk is partial from 4096 bytes on; after that, a chunk is partial while at least
    // as much remains as the last one held. For 12288 the first takes 8192 and the 4096 left are
    // fewer, so they form the final chunk. A partial chunk cannot end a packet, so 4096 needs an
    // empty one behind it.
    struct Case {
        int32_t n;
        std::vector<std::pair<int32_t, bool>> chunks; // length, partial
    } cases[] = {
        {0, {{0, false}}},
        {4095, {{4095, false}}},
        {4096, {{4096, true}, {0, false}}},
        {8192, {{8192, true}, {0, false}}},
        {12288, {{8192, true}, {4096, false}}},
        {16384, {{8192, true}, {8192, true}, {0, false}}},
        {20000, {{8192, true}, {8192, true}, {3616, false}}},
    };
    for (const Case& c : cases) {
        cPacketBuffer pb(11);
        for (int32_t i = 0; i < c.n; ++i)
            ASSERT_TRUE(pb.body.PutByte(static_cast<uint8_t>(i * 7)));
        cSecureBuffer out;
        // A byte already in the buffer shows that WriteTo appends; the walk then starts behind it.
        ASSERT_TRUE(out.Put("X", 1));
        ASSERT_TRUE(pb.WriteTo(out, false));
        // Walk the framing by hand and collect the body.
        Recorder r;
        ASSERT_EQ(pgp_walkPackets(out.data + 1, out.length - 1, &r), 0) << c.n;
        ASSERT_EQ(r.visits.size(), c.chunks.size()) << c.n;
        for (size_t k = 0; k < c.chunks.size(); ++k) {
            EXPECT_EQ(r.visits[k].tag, 11);
            EXPECT_EQ(r.visits[k].bl, c.chunks[k].first) << c.n << " chunk " << k;
            EXPECT_EQ(r.visits[k].partial != 0, c.chunks[k].second) << c.n << " chunk " << k;
        }
        int32_t headers = 0;
        for (const Visit& v : r.visits)
            headers += v.hl;
        // Headers and body account for the whole output, so nothing else was written between them.
        EXPECT_EQ(out.length - 1, headers + c.n);
    }
}

TEST(PacketBuffer, WriteToKeepsBodyBytesAndOldFormat)
{
    cPacketBuffer pb(8, "compressed", 10);
    EXPECT_EQ(pb.tag, 8);
    EXPECT_EQ(pb.body.length, 10);
    cSecureBuffer out;
    ASSERT_TRUE(pb.WriteTo(out, true));
    // The old format is written with an indeterminate length, so one header byte stands before the
    // ten of the body.
    ASSERT_EQ(out.length, 11);
    EXPECT_EQ(out.data[0], 0xA3);
    EXPECT_EQ(std::memcmp(out.data + 1, "compressed", 10), 0);

    Bytes big(10000);
    // The high part of the index is mixed in so that the pattern does not simply repeat every 256
    // bytes and a shifted chunk would be noticed.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i ^ (i >> 8));
    cPacketBuffer large(18, big.data(), big.size());
    cSecureBuffer framed;
    ASSERT_TRUE(large.WriteTo(framed, false));
    // 0xD2 0xED (8192) + 8192 bytes + 2-octet length of 1808 + 1808 bytes.
    ASSERT_EQ(framed.length, 2 + 8192 + 2 + 1808);
    EXPECT_EQ(framed.data[0], 0xD2);
    EXPECT_EQ(framed.data[1], 0xED);
    EXPECT_EQ(std::memcmp(framed.data + 2, big.data(), 8192), 0);
    EXPECT_EQ(std::memcmp(framed.data + 2 + 8192 + 2, big.data() + 8192, 1808), 0);

    EXPECT_TRUE(large.Reset(11));
    EXPECT_EQ(large.tag, 11);
    EXPECT_EQ(large.body.length, 0);
    // Reset gives up the body's block as well as its length.
    EXPECT_EQ(large.body.data, nullptr);
}

// The framing written portion by portion, as the chunking rule says, one
// header call per portion.
Bytes framedByPortions(uint8_t tag, const Bytes& body, bool oldFormat)
{
    Bytes out;
    const int32_t n = static_cast<int32_t>(body.size());
    // reference is the least remaining length that still makes a partial chunk: 4096 at first,
    // then the size of the portion before. For 20000 bytes the portions are 8192, 8192 and, as
    // 3616 is below 8192, a definite 3616.
    int32_t offset = 0, reference = 4096;
    bool old = oldFormat;
    for (;;) {
        const bool partial = !old && reference <= n - offset;
        const int32_t portion = partial ? cPacketBuffer::ChunkSize(n - offset) : n - offset;
        // The tag goes into the first header alone; later portions pass 0 and get a continuation
        // header.
        const Bytes h = header(offset == 0 ? tag : 0, portion, partial, old);
        out.insert(out.end(), h.begin(), h.end());
        out.insert(out.end(), body.begin() + offset, body.begin() + offset + portion);
        offset += portion;
        reference = portion;
        old = false;
        if (offset >= n) {
            // The body ended on a partial chunk, as with 4096 bytes, so a zero length octet closes
            // the packet.
            if (partial)
                out.push_back(0);
            return out;
        }
    }
}

// A failed ASSERT leaves the test at once. The destructor disarms the allocation fault on that
// path too, so it cannot strike in a later test.
struct FaultGuard {
    ~FaultGuard() { plat_testFailAllocation(0); }
};

TEST(PacketBuffer, WriteToGrowsTheDestinationOnce)
{
    FaultGuard guard;
    for (const int32_t n : {0, 191, 4095, 4096, 8383, 12288, 65536, 100000, (1 << 20) + 123}) {
        for (const bool old : {false, true}) {
            Bytes body(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                body[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 131 + (i >> 9));
            cPacketBuffer pb(old ? 8 : 18, body.data(), body.size());
            cSecureBuffer out;
            // The leading bytes are put in before the fault is armed, so their allocation does not
            // count.
            ASSERT_TRUE(out.Put("lead", 4));
            // The second allocation from here on fails: one growth must do.
            plat_testFailAllocation(2);
            ASSERT_TRUE(pb.WriteTo(out, old)) << n;
            plat_testFailAllocation(0);
            EXPECT_EQ(out.capacity, out.length) << n; // grown to exactly what it holds
            Bytes want = {'l', 'e', 'a', 'd'};
            const Bytes framed = framedByPortions(pb.tag, body, old);
            want.insert(want.end(), framed.begin(), framed.end());
            ASSERT_EQ(Bytes(out.data, out.data + out.length), want) << n;
        }
    }
}

TEST(PacketBuffer, WriteToFailsWhenTheDestinationCannotGrow)
{
    FaultGuard guard;
    Bytes body(20000, 0x5A);
    cPacketBuffer pb(11, body.data(), body.size());
    cSecureBuffer out;
    ASSERT_TRUE(out.Put("lead", 4));
    // The very next allocation fails, which is the growth of the destination, since the body is
    // already stored.
    plat_testFailAllocation(1);
    EXPECT_FALSE(pb.WriteTo(out, false));
    plat_testFailAllocation(0);
    // Nothing was appended: the buffer holds what it held.
    EXPECT_EQ(Bytes(out.data, out.data + out.length), Bytes({'l', 'e', 'a', 'd'}));
}

} // namespace
