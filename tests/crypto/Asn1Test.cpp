// DER element reader, writers, identifier codec and the registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/crypto/TestBytes.h"

#include "CertificateLib/asn1/Asn1.h"

namespace {

using testbytes::V;

// Element sizes and lengths in the reader are signed 32-bit, so the vector size is narrowed here
// once, which also keeps EXPECT_EQ from comparing signed with unsigned values.
int32_t L(const std::vector<uint8_t>& v) { return static_cast<int32_t>(v.size()); }

TEST(Asn1Reader, LengthsAndBounds)
{
    // The octet 0x82 announces two length octets, and 01 00 reads as 256. The header therefore
    // takes 4 bytes and the whole element 260, which is where the expected sizes and pointers
    // below come from.
    std::vector<uint8_t> e = V({0x30, 0x82, 0x01, 0x00});
    e.resize(4 + 256, 0x55);
    Asn1Item it;
    const uint8_t* rest = nullptr;
    int32_t restLen = -1;
    ASSERT_EQ(CR_OK, it.Parse(e.data(), L(e), &rest, &restLen, -1));
    EXPECT_EQ(260, it.elementSize);
    EXPECT_EQ(256, it.contentLength);
    EXPECT_EQ(e.data() + 4, it.content);
    EXPECT_EQ(e.data() + 260, rest);
    EXPECT_EQ(0, restLen);
    // With 259 bytes given and 260 needed, the element must be refused rather than cut to what is
    // there.
    EXPECT_EQ(CR_TRAILING_BYTES, Asn1Item().Parse(e.data(), L(e) - 1, nullptr, nullptr, -1));

    // Each row puts a different strain on the length arithmetic. In the wrapping row the length is
    // 4294967291; adding the 6 header bytes gives 2^32 + 1, which is 1 in 32 bits and would pass a
    // bounds check against the 7 bytes supplied. Comparing the length with the bytes left after
    // the header avoids that sum.
    struct Case {
        std::vector<uint8_t> in;
        CryptoResult rc;
    } cases[] = {
        {V({0x30, 0x85, 1, 2, 3, 4, 5}), CR_MALFORMED_KEY},       // more than four length bytes
        {V({0x30}), CR_TRAILING_BYTES},
        {V({0x30, 0x84, 0x80, 0, 0, 0, 1, 2}), CR_TRAILING_BYTES}, // 2^31: no negative length
        {V({0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFB, 1}), CR_TRAILING_BYTES}, // header + length wraps
        {V({0x30, 0x84, 0x00}), CR_TRAILING_BYTES},                // length octets cut short
        {V({0x30, 0x82, 0x01}), CR_TRAILING_BYTES},
        {V({0x30, 0x81}), CR_TRAILING_BYTES},
        {V({0x30, 0x03, 1, 2}), CR_TRAILING_BYTES},
        {V({0x04, 0x00}), CR_OK},
    };
    for (const Case& c : cases) {
        // An exact-size heap copy, so a read past the end is caught by the sanitizer.
        std::vector<uint8_t> copy(c.in);
        EXPECT_EQ(c.rc, Asn1Item().Parse(copy.data(), L(copy), nullptr, nullptr, -1)) << int(copy.size());
    }
    // A null pointer with a non-zero length is reported as malformed, not as running out of input.
    EXPECT_EQ(CR_MALFORMED_KEY, Asn1Item().Parse(nullptr, 5, nullptr, nullptr, -1));
}

TEST(Asn1Reader, IndefiniteLengthAndDepthCap)
{
    // The element ends at the 00 00 pair, and the final 0x99 lies outside it. The content length
    // of 5 counts the inner 04 01 41 together with the two end-of-contents bytes, so the element
    // size is 2 + 5 = 7 and one byte is left over.
    const std::vector<uint8_t> e = V({0x30, 0x80, 0x04, 0x01, 0x41, 0x00, 0x00, 0x99});
    Asn1Item it;
    const uint8_t* rest;
    int32_t restLen;
    // The expected tag 16 is the bare SEQUENCE number; it matches 0x30 because the low five bits
    // of that byte are 16.
    ASSERT_EQ(CR_OK, it.Parse(e.data(), L(e), &rest, &restLen, 16));
    EXPECT_EQ(1, it.indefinite);
    EXPECT_EQ(5, it.contentLength);
    EXPECT_EQ(7, it.elementSize);
    EXPECT_EQ(1, restLen);
    // Without its end-of-contents the element runs off the input.
    const std::vector<uint8_t> open = V({0x30, 0x80, 0x04, 0x01, 0x41});
    EXPECT_EQ(CR_TRAILING_BYTES, Asn1Item().Parse(open.data(), L(open), nullptr, nullptr, -1));

    // Builds `depth` openers of 30 80 followed by as many 00 00 pairs, so each level is properly
    // closed and the input is 4 * depth bytes long. Only the depth can then be the cause of a
    // failure.
    auto nested = [](int depth) {
        std::vector<uint8_t> v;
        for (int i = 0; i < depth; ++i) {
            v.push_back(0x30);
            v.push_back(0x80);
        }
        for (int i = 0; i < depth; ++i) {
            v.push_back(0);
            v.push_back(0);
        }
        return v;
    };
    // The cap is inclusive: exactly kAsn1MaxIndefiniteDepth levels parse and span the whole input,
    // while one more level is malformed.
    std::vector<uint8_t> deep = nested(kAsn1MaxIndefiniteDepth);
    ASSERT_EQ(CR_OK, it.Parse(deep.data(), L(deep), nullptr, nullptr, -1));
    EXPECT_EQ(L(deep), it.elementSize);
    deep = nested(kAsn1MaxIndefiniteDepth + 1);
    EXPECT_EQ(CR_MALFORMED_KEY, Asn1Item().Parse(deep.data(), L(deep), nullptr, nullptr, -1));
    // A long run of 30 80 ends with the depth error, not the stack.
    std::vector<uint8_t> run;
    // No opener here is closed, so reading to the end of the 400000 bytes would give
    // CR_TRAILING_BYTES. Getting CR_MALFORMED_KEY shows that the cap stops the descent first.
    for (int i = 0; i < 200000; ++i) {
        run.push_back(0x30);
        run.push_back(0x80);
    }
    EXPECT_EQ(CR_MALFORMED_KEY, Asn1Item().Parse(run.data(), L(run), nullptr, nullptr, -1));
}

TEST(Asn1Reader, TagMatchingAndAccessors)
{
    // An expected tag of 16 accepts both 0x30 and 0x10, since it leaves the constructed bit open.
    // An expected tag of 48 (0x30) demands that bit and so refuses 0x10, and -1 takes whatever tag
    // is present.
    const std::vector<uint8_t> seq = V({0x30, 0x00}), prim = V({0x10, 0x00}), ctx = V({0xA3, 0x00});
    EXPECT_EQ(CR_OK, Asn1Item().Parse(seq.data(), 2, nullptr, nullptr, 16));
    EXPECT_EQ(CR_OK, Asn1Item().Parse(prim.data(), 2, nullptr, nullptr, 16));
    EXPECT_EQ(CR_OK, Asn1Item().Parse(seq.data(), 2, nullptr, nullptr, 48));
    const uint8_t* rest = nullptr;
    int32_t restLen = -1;
    EXPECT_EQ(CR_UNEXPECTED_TAG, Asn1Item().Parse(prim.data(), 2, &rest, &restLen, 48));
    EXPECT_EQ(prim.data() + 2, rest); // written even when the tag check fails
    EXPECT_EQ(0, restLen);
    Asn1Item it;
    // In 0xA3 the top two bits, 10, mark the context-specific class and the low five bits give the
    // number 3. For a tag of another class the number is -1, so it can't be confused with context
    // tag 0.
    ASSERT_EQ(CR_OK, it.Parse(ctx.data(), 2, nullptr, nullptr, -1));
    EXPECT_TRUE(it.IsContextSpecific());
    EXPECT_EQ(3, it.GetContextNumber());
    ASSERT_EQ(CR_OK, it.Parse(seq.data(), 2, nullptr, nullptr, -1));
    EXPECT_FALSE(it.IsContextSpecific());
    EXPECT_EQ(-1, it.GetContextNumber());

    // `cmp` is the sign of the parsed integer against `v`: 256 against 255 gives 1. `cut` is true
    // when the value does not fit and GetInt32 keeps just the first four content octets, so 00 FF
    // FF FF FF yields 0x00FFFFFF.
    struct IntCase {
        std::vector<uint8_t> in;
        uint32_t v;
        int cmp;
        int32_t i32;
        bool cut;
    } ints[] = {
        {V({2, 1, 5}), 5, 0, 5, false},
        {V({2, 1, 5}), 6, -1, 5, false},
        {V({2, 2, 1, 0}), 255, 1, 256, false},
        {V({2, 5, 0, 0xFF, 0xFF, 0xFF, 0xFF}), 0xFFFFFFFF, 0, 0xFFFFFF, true},
        {V({2, 5, 1, 0, 0, 0, 0}), 0xFFFFFFFF, 1, 0x1000000, true},
    };
    for (const IntCase& c : ints) {
        ASSERT_EQ(CR_OK, it.ParseInteger(c.in.data(), L(c.in)));
        EXPECT_EQ(c.cmp, it.CompareInteger(c.v));
        int32_t x = 0;
        // The return value of GetInt32 reports truncation, not success; false means that the
        // number is complete.
        EXPECT_EQ(c.cut, it.GetInt32(&x));
        EXPECT_EQ(c.i32, x);
    }
    EXPECT_EQ(CR_UNEXPECTED_TAG, it.ParseInteger(seq.data(), 2));
}

TEST(Asn1Reader, BitStrings)
{
    // The first content byte counts the unused bits and is stripped when it is 7 or less, so 00 AB
    // CD leaves two data bytes. The tag is compared as a whole byte, which is why the constructed
    // form 0x23 is refused as well.
    struct Case {
        std::vector<uint8_t> in;
        CryptoResult rc;
        int32_t len, unused;
    } cases[] = {
        {V({3, 3, 0, 0xAB, 0xCD}), CR_OK, 2, 0},
        {V({3, 2, 4, 0xF0}), CR_OK, 1, 4},
        {V({3, 3, 0x30, 0xAB, 0xCD}), CR_OK, 3, 0}, // a first byte above 7 keeps the content whole
        {V({3, 1, 0}), CR_OK, 0, 0},
        {V({3, 0}), CR_MALFORMED_KEY, 0, 0},         // empty: no unused-bits byte
        {V({0x81, 0}), CR_MALFORMED_KEY, 0, 0},      // not exactly tag 3
        {V({0x23, 1, 0}), CR_MALFORMED_KEY, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> copy(c.in);
        Asn1BitString b;
        EXPECT_EQ(c.rc, b.Parse(copy.data(), L(copy)));
        if (c.rc == CR_OK) {
            EXPECT_EQ(c.len, b.item.contentLength);
            EXPECT_EQ(c.unused, b.unusedBits);
            // In these inputs the data runs to the end of the buffer, so its start is the end
            // minus the expected length. That is offset 3 when the unused-bits byte was stripped
            // and offset 2 when it was kept.
            EXPECT_EQ(copy.data() + copy.size() - c.len, b.item.content);
        }
    }
}

TEST(Asn1Oid, TextConversion)
{
    char out[kOidTextSize];
    // The first byte holds two arcs: 0x2A is 42, or 1 * 40 + 2. Later arcs carry seven bits per
    // byte with the top bit set on all but the last, so 86 48 is 6 * 128 + 72 = 840.
    const uint8_t rsa[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
    ASSERT_NE(nullptr, oid_toText(out, rsa, sizeof rsa));
    EXPECT_STREQ("1.2.840.113549.1.1.1", out);
    // A first arc of 2 allows a second arc above 39, so the leading value can take several bytes:
    // 88 37 is 8 * 128 + 55 = 1079, and 1079 - 80 = 999.
    const uint8_t big[] = {0x88, 0x37};
    ASSERT_NE(nullptr, oid_toText(out, big, 2));
    EXPECT_STREQ("2.999", out);
    const uint8_t arcMax[] = {0x2A, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F};
    ASSERT_NE(nullptr, oid_toText(out, arcMax, sizeof arcMax));
    EXPECT_STREQ("1.2.4294967295", out); // printed unsigned
    // This arc is 16 * 2^28 = 2^32, one more than 32 bits can hold. The conversion must return
    // null instead of wrapping to 0.
    const uint8_t over[] = {0x2A, 0x90, 0x80, 0x80, 0x80, 0x00};
    EXPECT_EQ(nullptr, oid_toText(out, over, sizeof over));

    struct W {
        const char* text;
        std::vector<uint8_t> bytes;
    } writes[] = {
        {"1.2.840.10046.2.1", V({0x2A, 0x86, 0x48, 0xCE, 0x3E, 0x02, 0x01})},
        {"1.2.128", V({0x2A, 0x81, 0x00})},
        {"1.2.16384", V({0x2A, 0x81, 0x80, 0x00})},
        {"2.999", V({0x88, 0x37})},
        {"1.2.4294967295", V({0x2A, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F})},
    };
    for (const W& w : writes) {
        uint8_t buf[32];
        // The size is both input and output: the buffer's capacity goes in and the number of
        // encoded bytes comes out.
        int32_t size = sizeof buf;
        ASSERT_EQ(L(w.bytes), oid_fromText(buf, &size, w.text)) << w.text;
        EXPECT_EQ(w.bytes, std::vector<uint8_t>(buf, buf + size));
        // A buffer that is too small gives -1 but still stores the size needed, so a caller can
        // allocate and retry. Null for both pointers just measures and returns that size.
        int32_t small = 1;
        EXPECT_EQ(-1, oid_fromText(buf, &small, w.text));
        EXPECT_EQ(L(w.bytes), small);
        EXPECT_EQ(L(w.bytes), oid_fromText(nullptr, nullptr, w.text));
    }
    // Malformed text gives 0, distinct from the -1 for a short buffer. The last entry is well
    // formed, but its final arc is 2^32 and does not fit.
    for (const char* bad : {"", "1.", "1..2", "a.b", "1.2.4294967296"})
        EXPECT_EQ(0, oid_fromText(nullptr, nullptr, bad)) << bad;
}

// Identifier content whose text is exactly `pre` characters long before a
// final ten-digit arc is appended.
std::vector<uint8_t> longOid(int pre)
{
    std::vector<uint8_t> v = {0x2A}; // "1.2"
    int len = 3;
    // Steps of ".1" add two characters, so an odd distance is first made even with the three
    // characters of ".10". For 244: 3 + 3 + 119 * 2 = 244. Without this step the loop would
    // overshoot by one.
    if ((pre - len) % 2) {
        v.push_back(10); // ".10"
        len += 3;
    }
    while (len < pre) {
        v.push_back(1); // ".1"
        len += 2;
    }
    // These five bytes encode 4294967295, the longest arc that can be printed: ten digits, or
    // eleven characters with its dot.
    for (int b : {0x8F, 0xFF, 0xFF, 0xFF, 0x7F})
        v.push_back(static_cast<uint8_t>(b));
    return v;
}

TEST(Asn1Oid, LongTextsStayInsideTheBuffer)
{
    // With the final arc's 11 characters, 244 gives a text of 255 characters plus the terminator,
    // the longest that fits here. 245 and 246 go over by one and two, where an off-by-one in the
    // bounds check would show.
    struct Case {
        int pre;
        bool ok;
    } cases[] = {{244, true}, {245, false}, {246, false}};
    for (const Case& c : cases) {
        // The 16 extra '#' bytes act as a guard area. They are checked after refused conversions
        // too, since an overrun could happen before null is returned.
        std::vector<char> buf(kOidTextSize + 16, '#');
        const std::vector<uint8_t> content = longOid(c.pre);
        const char* t = oid_toText(buf.data(), content.data(), L(content));
        EXPECT_EQ(c.ok, t != nullptr) << c.pre;
        if (t) {
            EXPECT_EQ(static_cast<size_t>(c.pre) + 11, std::strlen(t));
            EXPECT_EQ(0, std::strcmp(t + c.pre, ".4294967295"));
        }
        for (size_t i = kOidTextSize; i < buf.size(); ++i)
            ASSERT_EQ('#', buf[i]) << "written past the text buffer at " << i;
    }
}

TEST(Asn1Oid, ParseAndWrite)
{
    const std::vector<uint8_t> e = V({0x06, 0x03, 0x55, 0x1D, 0x0E});
    Asn1Oid oid;
    ASSERT_EQ(CR_OK, oid.Parse(e.data(), L(e)));
    EXPECT_STREQ("2.5.29.14", oid.text);
    // Name paths are arrays ended by a null pointer; leaving that out would make the matching read
    // past the array.
    const char* ski[] = {"id-ce", "subjectKeyIdentifier", nullptr};
    EXPECT_TRUE(oid.MatchesPath(ski));
    const std::vector<uint8_t> notOid = V({0x04, 0x01, 0x2A}), empty = V({0x06, 0x00}),
                               wide = V({0x06, 0x06, 0x2A, 0x90, 0x80, 0x80, 0x80, 0x00});
    // A wrong tag gives CR_MALFORMED_KEY, whereas a correct tag with unusable content, either
    // empty or with an arc above 32 bits, gives CR_DER_ENCODING.
    EXPECT_EQ(CR_MALFORMED_KEY, oid.Parse(notOid.data(), L(notOid)));
    EXPECT_EQ(CR_DER_ENCODING, oid.Parse(empty.data(), L(empty)));
    EXPECT_EQ(CR_DER_ENCODING, oid.Parse(wide.data(), L(wide)));
    EXPECT_STREQ("2.5.29.14", oid.text); // the previous text stays

    Asn1Oid w;
    // PrepareWrite returns the size of the complete element, 2 header bytes plus 7 content bytes.
    // WriteContent takes no buffer, so WriteHeader has to run first to fix where the content goes.
    const int32_t size = w.PrepareWrite("1.2.840.10046.2.1");
    ASSERT_EQ(9, size);
    std::vector<uint8_t> out(size);
    ASSERT_EQ(2, w.item.WriteHeader(out.data(), size));
    ASSERT_EQ(CR_OK, w.WriteContent());
    EXPECT_EQ(V({0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3E, 0x02, 0x01}), out);
    EXPECT_STREQ("1.2.840.10046.2.1", w.Text());
}

// SEQUENCE { INTEGER 0, OID rsaEncryption, BIT STRING { AB } }, as
// `openssl asn1parse` reads it.
TEST(Asn1Writer, TwoPassSequence)
{
    const std::vector<uint8_t> want = V({0x30, 0x12, 0x02, 0x01, 0x00, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                         0xF7, 0x0D, 0x01, 0x01, 0x01, 0x03, 0x02, 0x00, 0xAB});
    Asn1Item seq;
    Asn1Integer ver;
    Asn1Oid alg;
    Asn1BitString bits;
    // The first pass only adds up sizes: 3 for the INTEGER, 11 for the OID and 4 for the BIT
    // STRING, whose single data byte needs an unused-bits byte before it. The sum, 18, is the 0x12
    // in the outer header.
    const int32_t content = ver.PrepareWrite(0) + alg.PrepareWrite("1.2.840.113549.1.1.1") + bits.PrepareWrite(1);
    const int32_t total = seq.PrepareWrite(0x30, content);
    ASSERT_EQ(L(want), total);
    std::vector<uint8_t> out(total);
    EXPECT_EQ(0, seq.WriteHeader(out.data(), total - 1)); // no position: the size must match
    ASSERT_EQ(2, seq.WriteHeader(out.data(), total));
    // After WriteHeader, `content` points into `out` just behind the outer header. The field is a
    // pointer to const, so the cast is needed to write the children there, and it is valid because
    // `out` itself is writable.
    uint8_t* c = const_cast<uint8_t*>(seq.content);
    int32_t pos = 0;
    // With a position, WriteHeader needs only enough remaining room and moves `pos` over the
    // header and the content to come. It goes 3, 14, 18, although WriteContent is not given `pos`.
    ASSERT_EQ(2, ver.item.WriteHeader(c, content, &pos));
    ASSERT_EQ(CR_OK, ver.WriteContent());
    ASSERT_EQ(2, alg.item.WriteHeader(c, content, &pos));
    ASSERT_EQ(CR_OK, alg.WriteContent());
    ASSERT_EQ(2, bits.WriteHeader(c, content, &pos));
    const uint8_t ab = 0xAB;
    // The data length must equal the one given to PrepareWrite. The check has to come before the
    // copy, because `ab` is a single byte.
    EXPECT_EQ(CR_DER_ENCODING, bits.WriteContent(&ab, 2));
    ASSERT_EQ(CR_OK, bits.WriteContent(&ab, 1));
    EXPECT_EQ(content, pos);
    EXPECT_EQ(want, out);
    // A further element no longer fits.
    Asn1Item extra;
    extra.PrepareWrite(5, 0);
    EXPECT_EQ(0, extra.WriteHeader(c, content, &pos));
    EXPECT_EQ(CR_DER_ENCODING, Asn1Item().WriteContent(&ab, 0));

    // Lengths up to 127 fit in the length octet itself; from 128 on, a count octet precedes the
    // fewest octets that hold the value. A null buffer measures the header without writing.
    struct H {
        uint32_t len;
        size_t size;
        std::vector<uint8_t> bytes;
    } headers[] = {{0, 2, V({4, 0})},
                   {127, 2, V({4, 0x7F})},
                   {128, 3, V({4, 0x81, 0x80})},
                   {256, 4, V({4, 0x82, 1, 0})},
                   {0x1000000, 6, V({4, 0x84, 1, 0, 0, 0})}};
    for (const H& h : headers) {
        uint8_t buf[8];
        EXPECT_EQ(h.size, der_writeHeader(h.len, 4, nullptr));
        ASSERT_EQ(h.size, der_writeHeader(h.len, 4, buf));
        EXPECT_EQ(h.bytes, std::vector<uint8_t>(buf, buf + h.size));
    }
    // DER integers are signed, so a value whose top bit is set needs a leading zero: 0x80 becomes
    // 00 80, while 0x7F and 0x1234 need none.
    struct I {
        uint32_t v;
        std::vector<uint8_t> bytes;
    } ints[] = {{0, V({2, 1, 0})}, {0x7F, V({2, 1, 0x7F})}, {0x80, V({2, 2, 0, 0x80})},
                {0x1234, V({2, 2, 0x12, 0x34})}, {0x00FF0000, V({2, 4, 0, 0xFF, 0, 0})}};
    for (const I& c : ints) {
        Asn1Integer i;
        const int32_t n = i.PrepareWrite(c.v);
        ASSERT_EQ(L(c.bytes), n);
        std::vector<uint8_t> buf(n);
        ASSERT_EQ(2, i.item.WriteHeader(buf.data(), n));
        ASSERT_EQ(CR_OK, i.WriteContent());
        EXPECT_EQ(c.bytes, buf) << c.v;
    }
}

TEST(Asn1AlgorithmId, ParseAndDigestInfo)
{
    const std::vector<uint8_t> sha1 = V({0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00});
    Asn1AlgorithmId a;
    ASSERT_EQ(CR_OK, a.Parse(sha1.data(), L(sha1)));
    ASSERT_NE(nullptr, a.row);
    EXPECT_STREQ("SHA1", a.row->shortName);
    EXPECT_EQ(5, a.parameters.tag);
    // The outer length is 11 instead of 9, so the second NULL lies inside the SEQUENCE. A surplus
    // element after the parameters is an error, and the row found by the earlier parse is cleared
    // so that no stale algorithm remains.
    const std::vector<uint8_t> trailing = V({0x30, 0x0B, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00,
                                             0x05, 0x00});
    EXPECT_EQ(CR_TRAILING_BYTES, a.Parse(trailing.data(), L(trailing)));
    EXPECT_EQ(nullptr, a.row);
    // 1.2.840.113549.1.12.1.9 is not a row.
    const std::vector<uint8_t> unknown = V({0x30, 0x0C, 0x06, 0x0A, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01,
                                            0x0C, 0x01, 0x09});
    EXPECT_EQ(CR_UNKNOWN_ALG_ID, a.Parse(unknown.data(), L(unknown)));

    // The outer length 0x21 is 33: 11 bytes of algorithm identifier, 2 of OCTET STRING header and
    // 20 of digest, which the resize below supplies.
    std::vector<uint8_t> di = V({0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05,
                                 0x00, 0x04, 0x14});
    di.resize(di.size() + 20, 0xCC);
    DigestInfo d;
    ASSERT_EQ(CR_OK, d.Parse(di.data(), L(di)));
    EXPECT_EQ(20, d.digest.contentLength);
    EXPECT_EQ(0x02, d.digestAlgorithm.row->algorithm[0]);
    di[13] = 0x03; // the digest must be an OCTET STRING
    EXPECT_EQ(CR_UNEXPECTED_TAG, d.Parse(di.data(), L(di)));
}

// Counts the rows by every route from the given level, so a level shared by several parents is
// counted once for each. The recursion ends only if no level leads back to itself.
int walk(const OidEntry* level, int32_t n)
{
    int rows = 0;
    for (int32_t i = 0; i < n; ++i)
        rows += 1 + (level[i].children ? walk(level[i].children, level[i].childCount) : 0);
    return rows;
}

// Collects each level once, by address. The early return also keeps a shared level's children from
// being visited again.
void distinct(const OidEntry* level, int32_t n, std::vector<const OidEntry*>& seen)
{
    for (const OidEntry* l : seen)
        if (l == level)
            return;
    seen.push_back(level);
    for (int32_t i = 0; i < n; ++i)
        if (level[i].children)
            distinct(level[i].children, level[i].childCount, seen);
}

TEST(OidRegistry, ShapeAndCounts)
{
    int32_t n = 0;
    const OidEntry* root = oid_registryRoot(&n);
    EXPECT_EQ(16, n);
    EXPECT_EQ(269, walk(root, n));
    std::vector<const OidEntry*> levels;
    distinct(root, n, levels);
    EXPECT_EQ(26u, levels.size());
    // Rows in all: every level counted once.
    int rows = 0;
    // The worklist holds levels still to be counted. A shared level can be pushed more than once,
    // so the check against `done` happens when it is popped.
    std::vector<std::pair<const OidEntry*, int32_t>> lv = {{root, n}};
    std::vector<const OidEntry*> done;
    while (!lv.empty()) {
        auto [l, c] = lv.back();
        lv.pop_back();
        bool dup = false;
        for (const OidEntry* d : done)
            dup |= d == l;
        if (dup)
            continue;
        done.push_back(l);
        rows += c;
        for (int32_t i = 0; i < c; ++i)
            if (l[i].children)
                lv.push_back({l[i].children, l[i].childCount});
    }
    // The walk above gives 269 because shared levels are counted again under each parent; the 13
    // rows of difference are these repeats.
    EXPECT_EQ(256, rows);
}

TEST(OidRegistry, Lookups)
{
    // A path joins the row names with '-', and it can have fewer names than the text has arcs: the
    // seven arcs of 1.2.840.113549.1.7.4 give three. Intermediate nodes such as 1.3.6.1.5.5.7.3
    // are rows too.
    struct Case {
        const char* text;
        const char* path; // null: not a row
        uint8_t alg[4];
    } cases[] = {
        {"2.5.29.14", "id-ce-subjectKeyIdentifier", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"1.2.840.113549.1.12.1.3", "pkcs-12-pbe-pbeWithSHAAnd3-KeyTripleDES-CBC", {0x02, 0x02, 0xFF, 0x00}},
        {"1.2.840.113549.1.12.1.9", nullptr, {}},
        {"1.2.840.113549.3.7", "DES-EDE3-CBC", {0xFF, 0x02, 0xFF, 0x00}},
        {"1.2.840.113549.1.3.7", nullptr, {}},
        {"1.2.840.113549.1.3.1", "pkcs-dhKeyAgreement", {0xFF, 0xFF, 0x14, 0xFF}},
        {"1.2.840.113549.1.7.4", "pkcs-7-signedAndEnvelopedData", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"1.2.840.113549.1.7.7", nullptr, {}},
        {"2.5.4.10.1", "id-at-O-(c)", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"2.5.4.17.1", "id-at-postalCode-(c)", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"2.5.4.12.1", nullptr, {}},
        {"1.2.840.113549.1.9.7", "pkcs-9-challenge rassword", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"1.3.6.1.5.5.7.3", "pkix-kp", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"1.3.6.1.4.1.311.2.1.14", "Microsoft-CERT_EXTENSIONS", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"1.3.14.3.2.9", "secSIG-desCFB", {0xFF, 0x06, 0xFF, 0x01}},
        {"2.16.840.1.101.3.4.1.43", "nistAlgorithms-aes256-OFB", {0xFF, 0x09, 0xFF, 0x03}},
        {"1.2.392.200011.61.1.1.1.4", "japanSAE-camellia256-cbc", {0xFF, 0x0D, 0xFF, 0x00}},
        {"1.2.840.10045.2.1", "ecPublicKey", {0xFF, 0xFF, 0x16, 0xFF}},
        {"1.2.840.113549.1.1.14", "pkcs-1-sha224WithRSAEncryption", {0x0B, 0xFF, 0x01, 0xFF}},
        {"1.2.840.113549.1.12.1.2", "pkcs-12-pbe-pbeWithSHAAnd40BitRC4", {0x02, 0xFE, 0xFF, 0x00}},
        {"2.5.4.1000", nullptr, {}},
        {"2.5.41", nullptr, {}},
    };
    for (const Case& c : cases) {
        char path[256];
        const OidEntry* row = nullptr;
        const int32_t n = oid_getNamePath(path, sizeof path, c.text, &row);
        uint8_t h = 0, ci = 0, mo = 0;
        const CryptoResult rc = oid_getAlgorithm(c.text, &h, &ci, &mo);
        // A text without a row must fail the same way in both lookups: length 0 with a null row,
        // and a mismatch code from oid_getAlgorithm.
        if (!c.path) {
            EXPECT_EQ(0, n) << c.text;
            EXPECT_EQ(nullptr, row);
            EXPECT_EQ(CR_OID_PATH_MISMATCH, rc);
            continue;
        }
        ASSERT_NE(nullptr, row) << c.text;
        EXPECT_STREQ(c.path, path);
        EXPECT_EQ(static_cast<int32_t>(std::strlen(c.path)), n);
        // Compares all four bytes of the row, because oid_getAlgorithm below returns only those at
        // indexes 0, 1 and 3.
        EXPECT_EQ(0, std::memcmp(c.alg, row->algorithm, 4)) << c.text;
        ASSERT_EQ(CR_OK, rc);
        EXPECT_EQ(c.alg[0], h);
        EXPECT_EQ(c.alg[1], ci);
        EXPECT_EQ(c.alg[3], mo);
    }
    // Without a text, the result is the last name's length.
    const OidEntry* row = nullptr;
    EXPECT_EQ(4, oid_getNamePath(nullptr, 0, "1.3.14.3.2.26", &row));
    EXPECT_STREQ("SHA-1 hash algorithm", row->longName);
}

TEST(OidRegistry, NamePathChecks)
{
    const char* pkcs7[] = {"pkcs", "7", nullptr};
    const char* data[] = {"pkcs", "7", "data", nullptr};
    const char* enc[] = {"pkcs", "7", "encryptedData", nullptr};
    const char* tooMany[] = {"pkcs", "7", "encryptedData", "x", nullptr};
    const char* wrongCase[] = {"PKCS", nullptr};
    const char* none[] = {nullptr};
    const char* t = "1.2.840.113549.1.7.6";
    // A count of 2 asks only that the first two names match, so the text may continue below them.
    // A count of 0 requires the names to cover the entire text, which is why the same array fails
    // further down.
    EXPECT_EQ(CR_OK, oid_checkNamePath(t, pkcs7, 2));
    EXPECT_EQ(CR_OID_PATH_MISMATCH, oid_checkNamePath(t, data, 0));
    EXPECT_EQ(CR_OK, oid_checkNamePath(t, enc, 0));
    EXPECT_EQ(CR_OID_PATH_MISMATCH, oid_checkNamePath(t, tooMany, 0));
    EXPECT_EQ(CR_OID_PATH_MISMATCH, oid_checkNamePath(t, pkcs7, 0)); // text goes on past the names
    EXPECT_EQ(CR_OID_PATH_MISMATCH, oid_checkNamePath(t, wrongCase, 1));
    // An empty or null list of names is an invalid argument, reported differently from a path that
    // does not match; otherwise it could pass as a prefix of anything.
    EXPECT_EQ(CR_DER_ENCODING, oid_checkNamePath(t, none, 0));
    EXPECT_EQ(CR_DER_ENCODING, oid_checkNamePath(t, nullptr, 0));

    Asn1Oid o;
    // Setting only `writeText` shows that matching also works for an identifier that is to be
    // written and has not been parsed.
    o.writeText = t;
    EXPECT_TRUE(o.MatchesPathPrefix(pkcs7, 2));
    EXPECT_FALSE(o.MatchesPath(data));
    EXPECT_TRUE(o.MatchesPath(enc));
}

} // namespace
