#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CertificateLib/openpgp/PgpArmor.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string encode(const Bytes& data, const char* begin, const char* end, const char* version, uint32_t flags)
{
    int32_t n = 0;
    EXPECT_EQ(pgp_armorEncode(nullptr, &n, data.data(), static_cast<int32_t>(data.size()), begin, end, version,
                              nullptr, flags),
              1);
    std::string out(static_cast<size_t>(n), '\0');
    int32_t room = n;
    EXPECT_EQ(pgp_armorEncode(&out[0], &room, data.data(), static_cast<int32_t>(data.size()), begin, end, version,
                              nullptr, flags),
              0);
    EXPECT_EQ(room, n);
    return out;
}

Bytes decode(const std::string& text, CryptoResult* rc = nullptr)
{
    int32_t n = 0;
    CryptoResult r = pgp_base64Decode(nullptr, &n, text.data(), static_cast<int32_t>(text.size()), nullptr, nullptr);
    if (r == 1) {
        Bytes out(static_cast<size_t>(n));
        r = pgp_base64Decode(out.data(), &n, text.data(), static_cast<int32_t>(text.size()), nullptr, nullptr);
        out.resize(r == 0 ? static_cast<size_t>(n) : 0);
        if (rc)
            *rc = r;
        return out;
    }
    if (rc)
        *rc = r;
    return Bytes();
}

const ArmorMarkerPair& kEnc = kArmorEncodedMessage;
const ArmorMarkerPair& kPgp = kArmorPgpMessage;

TEST(Crc24, CheckValue)
{
    const std::string s = "123456789";
    EXPECT_EQ(pgp_crc24(reinterpret_cast<const uint8_t*>(s.data()), 9), 0x21CF02u);
    EXPECT_EQ(pgp_crc24(nullptr, 0), 0xB704CEu);
}

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> cases[] = {{"f", "Zg=="},       {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},     {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (auto c : cases) {
        // Bare stream: no checksum, no line breaks, no markers.
        const std::string text = encode(bytesOf(c.first), nullptr, nullptr, nullptr, 3);
        EXPECT_EQ(text, c.second);
        EXPECT_EQ(decode(text), bytesOf(c.first)) << c.first;
        EXPECT_EQ(pgp_base64DecodedSize(c.second, static_cast<int32_t>(std::strlen(c.second)), nullptr),
                  static_cast<int32_t>(std::strlen(c.first)));
    }
}

TEST(Armor, ExactTextWithMarkersAndVersion)
{
    const std::string text = encode(bytesOf("foobar"), kEnc.begin, kEnc.end, "Test", 0);
    // CRC-24("foobar") = 0x7334DE, "czTe".
    EXPECT_EQ(text,
              "-----BEGIN ENCODED MESSAGE-----\r\nVersion: Test\r\n\r\nZm9vYmFy\r\n=czTe\r\n"
              "-----END ENCODED MESSAGE-----\r\n");
    // The checksum and line breaks stay whenever markers or a version are there.
    EXPECT_EQ(encode(bytesOf("foobar"), nullptr, nullptr, nullptr, 2), "Zm9vYmFy\r\n=czTe\r\n");
    EXPECT_EQ(encode(bytesOf("foobar"), nullptr, nullptr, nullptr, 1), "Zm9vYmFy\r\n");
    EXPECT_EQ(encode(bytesOf("foo"), nullptr, nullptr, "", 3), "Zm9v");
}

// Without a version text the header block is empty, and the empty line
// that ends it is written all the same.
TEST(Armor, EmptyLineAfterTheMarkerWithoutVersion)
{
    const std::string expected = "-----BEGIN PGP MESSAGE-----\r\n\r\nZm9vYmFy\r\n=czTe\r\n-----END PGP MESSAGE-----\r\n";
    EXPECT_EQ(encode(bytesOf("foobar"), kPgp.begin, kPgp.end, nullptr, 0), expected);
    EXPECT_EQ(encode(bytesOf("foobar"), kPgp.begin, kPgp.end, "", 0), expected);
    cSecureBuffer out;
    ASSERT_TRUE(pgp_armor(out, reinterpret_cast<const uint8_t*>("foobar"), 6, kPgp.begin, kPgp.end, "", nullptr, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data), static_cast<size_t>(out.length)), expected);
    // Without markers nothing changes: the bare stream has no header block.
    EXPECT_EQ(encode(bytesOf("foobar"), nullptr, nullptr, "", 0), "Zm9vYmFy\r\n=czTe\r\n");
}

// The header block ends at the first empty line; every "Key: value" line
// before it is a header, in any order and number. Stored messages without
// the empty line still read.
TEST(Dearmor, HeaderBlockOfAnyKeys)
{
    const std::string body = "Zm9vYmFy\r\n=czTe\r\n";
    const std::string begin = "-----BEGIN PGP MESSAGE-----";
    const std::string end = "-----END PGP MESSAGE-----";
    const std::string forms[] = {
        begin + "\nComment: a\nComment: b\n\n" + body + end,
        begin + "\r\nComment: a\r\nCharset: UTF-8\r\n\r\n" + body + end,
        begin + "\r\nCharset: UTF-8\r\nComment: a\r\nVersion: x\r\nMessageID: 1\r\n\r\n" + body + end,
        begin + "\r\nVersion: v\r\nComment: one\r\nComment: two\r\nHash: SHA256\r\n\r\n" + body + end,
        begin + "\r\nComment: a: b: c\r\nComment:\r\n\r\n" + body + end,
        // Without the empty line: no header, one header, two headers.
        begin + "\r\n" + body + end,
        begin + "\r\nComment: a\r\n" + body + end,
        begin + "\r\nComment: a\r\nComment: b\r\n" + body + end,
    };
    for (const std::string& t : forms) {
        cSecureBuffer out;
        ASSERT_TRUE(pgp_dearmor(out, t.c_str(), -1, kPgp.begin, kPgp.end, nullptr, nullptr)) << t;
        EXPECT_EQ(Bytes(out.data, out.data + out.length), bytesOf("foobar")) << t;
    }
    struct Case {
        std::string block;
        int32_t want;
    } cases[] = {
        {"\r\nComment: a\r\nComment: b\r\n\r\nQUJD", 28},
        {"\r\nComment: a\r\nCharset: x\r\n\r\nQUJD", 28},
        {"\r\nComment: a\r\nComment: b\r\nQUJD", 25}, // the LF of the last header
        {"\r\nVersion: 1\r\nx y\r\n\r\nQUJD", 21},     // a line that is no Base64: the empty line ends it
    };
    for (const Case& c : cases)
        EXPECT_EQ(pgp_armorHeaderLength(c.block.data(), static_cast<int32_t>(c.block.size())), c.want) << c.block;
}

TEST(Armor, LineLengths)
{
    Bytes d48(48), d49(49);
    for (int i = 0; i < 49; ++i)
        (i < 48 ? d48[i] : d49[i]) = static_cast<uint8_t>(i), d49[i] = static_cast<uint8_t>(i);
    const std::string t48 = encode(d48, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(t48.size(), 66u);
    EXPECT_EQ(t48.substr(64), "\r\n");
    const std::string t49 = encode(d49, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(t49, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v\r\nMA==\r\n");
    for (size_t n : {1u, 2u, 3u, 47u, 48u, 49u, 95u, 96u, 97u, 1000u}) {
        Bytes d(n);
        for (size_t i = 0; i < n; ++i)
            d[i] = static_cast<uint8_t>(i * 37 + n);
        cSecureBuffer out;
        ASSERT_TRUE(pgp_armor(out, d.data(), static_cast<int32_t>(n), kPgp.begin, kPgp.end, "v", nullptr, 0)) << n;
        cSecureBuffer back;
        ASSERT_TRUE(pgp_dearmor(back, reinterpret_cast<char*>(out.data), out.length, kPgp.begin, kPgp.end, nullptr,
                                nullptr));
        EXPECT_EQ(Bytes(back.data, back.data + back.length), d) << n;
    }
}

TEST(Armor, ArmorAppendsAndRefusesEmptyData)
{
    cSecureBuffer out;
    ASSERT_TRUE(out.Put("prefix:", 7));
    const Bytes d = bytesOf("hello");
    ASSERT_TRUE(pgp_armor(out, d.data(), 5, kEnc.begin, kEnc.end, "x", nullptr, 0));
    EXPECT_EQ(std::memcmp(out.data, "prefix:-----BEGIN ENCODED MESSAGE-----\r\n", 40), 0);
    cSecureBuffer empty;
    EXPECT_FALSE(pgp_armor(empty, nullptr, 0, kEnc.begin, kEnc.end, "x", nullptr, 0));
}

TEST(Armor, SizeQueryWritesNothing)
{
    const Bytes d = bytesOf("abcdef");
    char out[16];
    std::memset(out, '#', sizeof(out));
    int32_t n = 16;
    EXPECT_EQ(pgp_armorEncode(out, &n, d.data(), 6, kEnc.begin, kEnc.end, nullptr, nullptr, 0), 1);
    // Marker, the empty line that ends the (empty) header block, Base64,
    // checksum, end marker.
    EXPECT_EQ(n, 31 + 2 + 2 + 8 + 2 + 5 + 2 + 29 + 2);
    for (char c : out)
        EXPECT_EQ(c, '#');
}

TEST(Dearmor, HeaderForms)
{
    const std::string body = "Zm9vYmFy\r\n=czTe\r\n";
    const std::string begin = "-----BEGIN PGP MESSAGE-----";
    const std::string end = "-----END PGP MESSAGE-----";
    const std::string forms[] = {
        begin + "\r\nVersion: Glyphseal 1\r\n\r\n" + body + end,
        begin + "\r\nVersion: a\r\nComment: b\r\n" + body + end,
        begin + "\nComment: from gpg\n\n" + body + end,
        begin + "\r\n" + body + end,
        begin + "\r\n\r\n" + body + end,
        begin + "\r\nHash: SHA1\r\nCharset: UTF-8\r\n  \t\r\n" + body + end,
        begin + "\r\n\r\n \r\n\r\n" + body + end,
        "junk before " + begin + "\r\n\r\n" + body + end + " junk after\r\nmore " + end,
    };
    for (const std::string& t : forms) {
        cSecureBuffer out;
        ASSERT_TRUE(pgp_dearmor(out, t.c_str(), -1, kPgp.begin, kPgp.end, nullptr, nullptr)) << t;
        EXPECT_EQ(Bytes(out.data, out.data + out.length), bytesOf("foobar")) << t;
    }
}

TEST(Dearmor, ChecksumRules)
{
    const std::string good = encode(bytesOf("some packet bytes"), kPgp.begin, kPgp.end, "v", 0);
    cSecureBuffer out;
    ASSERT_TRUE(pgp_dearmor(out, good.c_str(), -1, kPgp.begin, kPgp.end, nullptr, nullptr));
    // One changed Base64 character: checksum mismatch.
    std::string bad = good;
    const size_t at = bad.find("\r\n\r\n") + 6;
    bad[at] = bad[at] == 'Q' ? 'R' : 'Q';
    cSecureBuffer keep;
    ASSERT_TRUE(keep.Put("old", 3));
    EXPECT_FALSE(pgp_dearmor(keep, bad.c_str(), -1, kPgp.begin, kPgp.end, nullptr, nullptr));
    EXPECT_EQ(keep.length, 3); // untouched on failure
    // Without the checksum line the block is accepted unchecked.
    std::string unchecked = good;
    const size_t eq = unchecked.find("\r\n=");
    const size_t eol = unchecked.find("\r\n", eq + 2);
    unchecked.erase(eq, eol - eq);
    ASSERT_TRUE(pgp_dearmor(out, unchecked.c_str(), -1, kPgp.begin, kPgp.end, nullptr, nullptr));
    EXPECT_EQ(Bytes(out.data, out.data + out.length), bytesOf("some packet bytes"));
    // A checksum line cut short.
    CryptoResult rc = 0;
    decode("Zm9v\r\n=cz", &rc);
    EXPECT_EQ(rc, 57);
    decode("Zm9vYmFy\r\n=AAAA", &rc);
    EXPECT_EQ(rc, 57);
    // Three pad characters.
    decode("Zm9vYg===\r\n", &rc);
    EXPECT_EQ(rc, 41);
    EXPECT_EQ(pgp_base64DecodedSize("Zg===", 5, nullptr), -1);
}

TEST(Dearmor, MissingMarkersAndOutputs)
{
    const std::string good = encode(bytesOf("xyz"), kEnc.begin, kEnc.end, "v", 0);
    cSecureBuffer out;
    EXPECT_FALSE(pgp_dearmor(out, good.c_str(), -1, kPgp.begin, kPgp.end, nullptr, nullptr));
    const std::string noEnd = good.substr(0, good.find("-----END"));
    EXPECT_FALSE(pgp_dearmor(out, noEnd.c_str(), -1, kEnc.begin, kEnc.end, nullptr, nullptr));
    EXPECT_EQ(pgp_findArmorBlock(nullptr, nullptr, noEnd.c_str(), static_cast<int32_t>(noEnd.size()), kEnc.begin,
                                 kEnc.end, nullptr, nullptr, nullptr),
              41);
    // An empty block decodes to nothing, which is a failure.
    const std::string empty = std::string(kEnc.begin) + "\r\n\r\n" + kEnc.end;
    EXPECT_FALSE(pgp_dearmor(out, empty.c_str(), -1, kEnc.begin, kEnc.end, nullptr, nullptr));

    // Header line and rest of the end-marker line.
    const std::string t = good.substr(0, good.size() - 2) + " tail text\r\nnext";
    cSecureBuffer header, rest;
    ASSERT_TRUE(pgp_dearmor(out, t.c_str(), -1, kEnc.begin, kEnc.end, &header, &rest));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header.data), header.length), "Version: v\r");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rest.data), rest.length), " tail text");
    // Without a begin marker the text is bare Base64 ending at the end marker.
    ASSERT_TRUE(pgp_dearmor(out, "Zm9vYmFy\r\n-----END X-----", -1, nullptr, "-----END X-----", nullptr, nullptr));
    EXPECT_EQ(Bytes(out.data, out.data + out.length), bytesOf("foobar"));
}

// A message in either dialect: the PGP markers are looked for first,
// wherever the blocks stand in the text; a broken PGP block leaves the
// ENCODED one to be read.
TEST(Dearmor, MessageInEitherDialectPgpFirst)
{
    const std::string enc = encode(bytesOf("encoded"), kEnc.begin, kEnc.end, "v", 0);
    const std::string pgp = encode(bytesOf("pgp"), kPgp.begin, kPgp.end, nullptr, 0);
    std::string brokenPgp = pgp;
    brokenPgp[brokenPgp.find('=') + 1] ^= 1; // the checksum line
    const struct {
        std::string text;
        bool found;
        const char* bytes;
    } cases[] = {
        {enc, true, "encoded"},
        {pgp, true, "pgp"},
        {"before\r\n" + enc + "\r\n" + pgp, true, "pgp"},
        {pgp + "\r\n" + enc, true, "pgp"},
        {brokenPgp + "\r\n" + enc, true, "encoded"},
        {brokenPgp, false, ""},
        {"no armour at all", false, ""},
    };
    for (const auto& c : cases) {
        cSecureBuffer out;
        EXPECT_EQ(pgp_dearmorMessage(out, c.text.c_str(), static_cast<int32_t>(c.text.size())), c.found) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.length)), c.bytes)
            << c.text;
    }
}

TEST(Dearmor, LengthBoundsTheText)
{
    const std::string good = encode(bytesOf("bounded"), kEnc.begin, kEnc.end, "v", 0);
    cSecureBuffer out;
    // The end marker lies beyond the given length.
    EXPECT_FALSE(pgp_dearmor(out, good.c_str(), static_cast<int32_t>(good.size()) - 10, kEnc.begin, kEnc.end,
                             nullptr, nullptr));
    EXPECT_TRUE(pgp_dearmor(out, good.c_str(), static_cast<int32_t>(good.size()), kEnc.begin, kEnc.end, nullptr,
                            nullptr));
}

TEST(Dearmor, HeaderLengthRules)
{
    struct Case {
        std::string block;
        int32_t want;
    } cases[] = {
        {"\r\nQUJD\r\n", 0},
        {"\r\n\r\nQUJD", 4},
        {"\r\nVersion: 1\r\n\r\nQUJD", 16},
        {"\r\nComment: c\r\nQUJD", 13},
        {"\r\nVersion: 1\r\nComment: c\r\nQUJD", 25},
        {"\r\nx Version: 1\r\n\r\nQUJD", 18},
        {"\r\n\r\n \r\n\r\nQUJD", 9},
        {"\r\nVersion: 1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pgp_armorHeaderLength(c.block.data(), static_cast<int32_t>(c.block.size())), c.want) << c.block;

    // The blank header block is found at its first occurrence wherever it
    // stands, among blanks and line breaks of other kinds, and up to the
    // block's last byte.
    const std::string blank = "\r\n\r\n \r\n\r\n";
    const std::string blocks[] = {
        "\r\n \r\n\r\n \r\n\r\nQUJD",
        "\r\nComment: a b c\r\n\r\n \r\n\r\nQUJD\r\n\r\n \r\n\r\n",
        std::string(4000, 'Q') + " \r\n \r\n\r\n \r\n\r\n",
        "Q\r\n\r\n \r\n\r\n",
    };
    for (const std::string& b : blocks)
        EXPECT_EQ(pgp_armorHeaderLength(b.data(), static_cast<int32_t>(b.size())),
                  static_cast<int32_t>(b.find(blank) + 9))
            << b.size();
    // Cut one byte short at the block's end, it is not there.
    const std::string cut = std::string(4001, 'Q') + "\r\n\r\n \r\n\r";
    EXPECT_NE(pgp_armorHeaderLength(cut.data(), static_cast<int32_t>(cut.size())), 4001 + 9);
}

TEST(CheckArmor, ExactBytesOnly)
{
    const Bytes d = bytesOf("check me");
    const std::string t = encode(d, kEnc.begin, kEnc.end, "v", 0);
    EXPECT_TRUE(pgp_checkArmor(t.c_str(), -1, d.data(), 8, kEnc.begin, kEnc.end));
    EXPECT_FALSE(pgp_checkArmor(t.c_str(), -1, d.data(), 7, kEnc.begin, kEnc.end));
    const Bytes other = bytesOf("check mE");
    EXPECT_FALSE(pgp_checkArmor(t.c_str(), -1, other.data(), 8, kEnc.begin, kEnc.end));
    EXPECT_FALSE(pgp_checkArmor(t.c_str(), -1, d.data(), 8, kPgp.begin, kPgp.end));
}

TEST(Base64, UnpaddedTailAndJunkCharacters)
{
    // The decoded size counts whole groups and pads only: an unpadded tail
    // does not fit it and is refused.
    CryptoResult rc = 0;
    decode("Zm9vYg", &rc);
    EXPECT_EQ(rc, 41);
    decode("Zm9vYmE", &rc);
    EXPECT_EQ(rc, 41);
    // A single leftover character is dropped.
    EXPECT_EQ(decode("Zm9vY"), bytesOf("foo"));
    EXPECT_EQ(decode("Zm 9v\tY!m*Fy"), bytesOf("foobar"));
    int32_t consumed = 0;
    int32_t n = 6;
    uint8_t out[6];
    const std::string t = "Zm9vYmFy\r\n=czTe\r\nafter";
    ASSERT_EQ(pgp_base64Decode(out, &n, t.data(), static_cast<int32_t>(t.size()), nullptr, &consumed), 0);
    EXPECT_EQ(consumed, 15);
    // Too small a room is reported with the expected size.
    n = 5;
    EXPECT_EQ(pgp_base64Decode(out, &n, t.data(), static_cast<int32_t>(t.size()), nullptr, nullptr), 1);
    EXPECT_EQ(n, 6);
}

} // namespace
