// Our armour and packet framing against gpg.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "tests/peers/PeerUtil.h"
#include "CertificateLib/openpgp/PgpArmor.h"
#include "CertificateLib/openpgp/PgpPacket.h"

namespace {

using peer::Bytes;

// A linear congruential generator, so the same n and seed give the same bytes on every run and a
// failure can be repeated. With seed 1 the first step gives 0x41C67EA6; shifting right by 16
// leaves 0x41C6, and the cast keeps 0xC6. The unsigned arithmetic wraps at 32 bits by definition.
Bytes pattern(size_t n, uint32_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

// A literal-data packet (binary, empty name, time 0) holding text, framed
// with our writer.
Bytes literalPacket(const std::string& text)
{
    cPacketBuffer pb(11);
    // Format octet, a one-octet name length of 0, then four time octets: six bytes that must
    // precede the text.
    const uint8_t head[6] = {'b', 0, 0, 0, 0, 0};
    // EXPECT rather than ASSERT, because gtest's fatal assertions return with no value and so
    // compile only in void functions.
    EXPECT_TRUE(pb.body.Put(head, 6));
    EXPECT_TRUE(pb.body.Put(text.data(), text.size()));
    cSecureBuffer out;
    EXPECT_TRUE(pb.WriteTo(out, false));
    return Bytes(out.data, out.data + out.length);
}

std::string armoured(const Bytes& data, const ArmorMarkerPair& m, const char* version)
{
    // The result is built from the reported length, not by searching for a terminator. A null
    // version is accepted, as the dialect marker test passes one.
    cSecureBuffer out;
    EXPECT_TRUE(pgp_armor(out, data.data(), static_cast<int32_t>(data.size()), m.begin, m.end, version, nullptr, 0));
    return std::string(reinterpret_cast<char*>(out.data), static_cast<size_t>(out.length));
}

// gtest builds a new fixture object for each test, so each has its own home and work members. A
// skip or a fatal failure in SetUp keeps the test body from running.
class GpgPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!peer::have("gpg"))
            GTEST_SKIP() << "gpg not installed";
        ASSERT_FALSE(home.path().empty());
        // gpg complains about a home directory that other users can access, hence owner-only
        // permissions before its first use.
        ASSERT_EQ(peer::run("chmod 700 '" + home.path() + "'"), 0);
    }
    peer::TempDir home;
    peer::TempDir work;
};

TEST_F(GpgPeer, DearmorsOurPgpArmour)
{
    // Sizes 1, 2 and 3 end in two, one and no Base64 pad characters. 48 bytes encode to exactly 64
    // characters, while 49 need 68, padding included.
    for (size_t n : {1u, 2u, 3u, 48u, 49u, 4096u, 100000u}) {
        const Bytes data = pattern(n, static_cast<uint32_t>(n));
        ASSERT_TRUE(peer::writeFile(work.file("in.asc"), armoured(data, kArmorPgpMessage, "Glyphseal test")));
        ASSERT_EQ(peer::run(peer::gpg(home) + "--dearmor -o '" + work.file("out.bin") + "' '" +
                            work.file("in.asc") + "'"),
                  0)
            << n;
        EXPECT_EQ(peer::readFile(work.file("out.bin")), data) << n;
        // gpg does not silently overwrite an existing output file, so it has to go before the next
        // size.
        std::remove(work.file("out.bin").c_str());
    }
}

TEST_F(GpgPeer, RefusesEncodedDialectMarkers)
{
    const Bytes data = pattern(30, 1);
    ASSERT_TRUE(peer::writeFile(work.file("in.asc"), armoured(data, kArmorEncodedMessage, nullptr)));
    EXPECT_NE(peer::run(peer::gpg(home) + "--dearmor -o '" + work.file("out.bin") + "' '" + work.file("in.asc") +
                        "'"),
              0);
}

TEST_F(GpgPeer, WeReadGpgEnarmor)
{
    // gpg's --enarmor uses its own marker lines, so the reader is given this pair instead of one
    // of our constants.
    const ArmorMarkerPair file = {"-----BEGIN PGP ARMORED FILE-----", "-----END PGP ARMORED FILE-----"};
    for (size_t n : {1u, 5u, 48u, 1000u, 65536u}) {
        const Bytes data = pattern(n, static_cast<uint32_t>(n * 3));
        ASSERT_TRUE(peer::writeFile(work.file("in.bin"), data.data(), data.size()));
        std::string text;
        ASSERT_EQ(peer::run(peer::gpg(home) + "--enarmor -o - '" + work.file("in.bin") + "'", &text), 0);
        // Makes sure the input really has a header line, so the reader must skip headers before it
        // reaches the Base64.
        ASSERT_NE(text.find("Comment:"), std::string::npos);
        cSecureBuffer out;
        ASSERT_TRUE(pgp_dearmor(out, text.c_str(), -1, file.begin, file.end, nullptr, nullptr)) << n;
        EXPECT_EQ(Bytes(out.data, out.data + out.length), data) << n;
        // A flipped Base64 character fails the checksum.
        std::string bad = text;
        // Two newlines plus three characters: this is the fourth character of the first Base64
        // group. For n = 1 it is the second pad character; for the larger sizes it carries data
        // bits.
        const size_t at = bad.find("\n\n") + 5;
        bad[at] = bad[at] == 'A' ? 'B' : 'A';
        cSecureBuffer none;
        EXPECT_FALSE(pgp_dearmor(none, bad.c_str(), -1, file.begin, file.end, nullptr, nullptr)) << n;
        std::remove(work.file("in.bin").c_str());
    }
}

// Header blocks as gpg writes them: two --comment options, comment lines in
// gpg.conf, a Version line before a comment, and a Comment line followed by
// a Charset line (which gpg itself reads). Each dearmours to what gpg's own
// --dearmor gives.
TEST_F(GpgPeer, WeReadGpgHeaderBlocks)
{
    ASSERT_TRUE(peer::writeFile(work.file("m.txt"), std::string("header shapes\n")));
    // Symmetric encryption needs no key pair, and loopback mode takes the passphrase from the
    // command line instead of a prompt.
    const std::string encrypt = peer::gpg(home) + "--pinentry-mode loopback --passphrase pw -c --armor -o - ";
    struct Shape {
        const char* what;
        std::string options, gpgConf;
        bool addCharset;
    } shapes[] = {
        {"two --comment options", "--comment a --comment b", "", false},
        {"comment lines in gpg.conf", "", "comment first line\ncomment second line\n", false},
        {"Version then Comment", "--emit-version --comment c", "", false},
        {"Comment then Charset", "--comment d", "", true},
    };
    for (const Shape& s : shapes) {
        // Rewritten for every shape, even with an empty string, so the comment lines of one shape
        // do not leak into the next.
        ASSERT_TRUE(peer::writeFile(home.file("gpg.conf"), s.gpgConf)) << s.what;
        std::string text;
        ASSERT_EQ(peer::run(encrypt + s.options + " '" + work.file("m.txt") + "'", &text), 0) << s.what;
        if (s.addCharset) {
            const size_t comment = text.find("Comment: d\n");
            ASSERT_NE(comment, std::string::npos) << text;
            // "Comment: d" and its newline are 11 characters, so the new line lands directly after
            // it and still before the blank line that ends the headers.
            text.insert(comment + 11, "Charset: UTF-8\n");
        }
        const size_t headerEnd = text.find("\n\n");
        ASSERT_NE(headerEnd, std::string::npos) << text;
        // At least two header lines, the shape that was not found before.
        const std::string headers = text.substr(0, headerEnd);
        // The BEGIN line has no colon and neither do the header values used here, so counting
        // colons counts header lines.
        EXPECT_GE(std::count(headers.begin(), headers.end(), ':'), 2) << s.what << "\n" << text;
        ASSERT_TRUE(peer::writeFile(work.file("m.asc"), text));
        std::string clear;
        // Decrypting first shows that gpg still accepts the text, including the one edited above.
        ASSERT_EQ(peer::run(peer::gpg(home) + "--pinentry-mode loopback --passphrase pw -o - -d '" +
                                work.file("m.asc") + "'",
                            &clear),
                  0)
            << s.what;
        EXPECT_EQ(clear, "header shapes\n") << s.what;
        // Encryption output differs from run to run, so the expected bytes must come from gpg
        // dearmoring this same text.
        ASSERT_EQ(peer::run(peer::gpg(home) + "--dearmor -o '" + work.file("m.bin") + "' '" + work.file("m.asc") + "'"),
                  0)
            << s.what;
        cSecureBuffer out;
        ASSERT_TRUE(pgp_dearmor(out, text.c_str(), -1, kArmorPgpMessage.begin, kArmorPgpMessage.end, nullptr,
                                nullptr))
            << s.what << "\n" << text;
        EXPECT_EQ(Bytes(out.data, out.data + out.length), peer::readFile(work.file("m.bin"))) << s.what;
        std::remove(work.file("m.bin").c_str());
    }
}

TEST_F(GpgPeer, ReadsOurLiteralAndCompressedFraming)
{
    // 20,000 bytes force partial body lengths in both packets.
    std::string text;
    // The lines add up to 70 + 720 + 8,100 + 10,000 = 18,890 bytes, more than two chunks of 8,192.
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i) + "\n";
    const Bytes literal = literalPacket(text);
    // Byte 0 is the packet tag. A partial length octet is 0xE0 plus a power of two: 0xED gives 13,
    // and 2^13 is 8,192.
    EXPECT_EQ(literal[1], 0xED); // an 8,192-byte partial chunk first

    uLongf zlen = compressBound(static_cast<uLong>(literal.size()));
    // One extra byte in front for the algorithm octet; compress() writes after it.
    Bytes z(zlen + 1);
    z[0] = 2; // ZLIB
    ASSERT_EQ(compress(z.data() + 1, &zlen, literal.data(), static_cast<uLong>(literal.size())), Z_OK);
    // compress() has replaced the bound in zlen with the real size. Without this trim, unused
    // bytes would end up in the packet.
    z.resize(zlen + 1);
    cPacketBuffer comp(8, z.data(), z.size());
    cSecureBuffer framed;
    ASSERT_TRUE(comp.WriteTo(framed, false));
    const Bytes msg(framed.data, framed.data + framed.length);

    // Neither message is encrypted; --decrypt simply unwraps the packets and prints the literal
    // text. The compressed one holds the whole literal packet, not bare text.
    for (const Bytes* m : {&literal, &msg}) {
        ASSERT_TRUE(peer::writeFile(work.file("m.asc"), armoured(*m, kArmorPgpMessage, "Glyphseal")));
        std::string out;
        std::string err;
        ASSERT_EQ(peer::run(peer::gpg(home) + "-o - --decrypt '" + work.file("m.asc") + "'", &out, &err), 0) << err;
        EXPECT_EQ(out, text);
    }

    // The old-format indeterminate shape reads too.
    cPacketBuffer old(8, z.data(), z.size());
    cSecureBuffer oldFramed;
    // An indeterminate length runs to the end of the input, so nothing may follow this packet in
    // the file.
    ASSERT_TRUE(old.WriteTo(oldFramed, true));
    ASSERT_TRUE(peer::writeFile(work.file("old.bin"), oldFramed.data, static_cast<size_t>(oldFramed.length)));
    std::string out;
    ASSERT_EQ(peer::run(peer::gpg(home) + "-o - --decrypt '" + work.file("old.bin") + "'", &out), 0);
    EXPECT_EQ(out, text);
}

TEST_F(GpgPeer, ListsOurEncryptedDataFraming)
{
    // An integrity-protected data packet of 9,000 bytes (version 1 + noise):
    // gpg cannot decrypt it without a key, but it reports the framing.
    Bytes body = pattern(9000, 9);
    body[0] = 1;
    // 9,000 bytes exceed one 8,192-byte chunk, which is what makes "partial" appear in the
    // listing.
    cPacketBuffer pb(18, body.data(), body.size());
    cSecureBuffer framed;
    ASSERT_TRUE(pb.WriteTo(framed, false));
    ASSERT_TRUE(peer::writeFile(work.file("e.bin"), framed.data, static_cast<size_t>(framed.length)));
    std::string listing;
    // The exit status is left unchecked because gpg has no key for this noise; only the printed
    // listing matters.
    peer::run(peer::gpg(home) + "--list-packets '" + work.file("e.bin") + "'", &listing);
    EXPECT_NE(listing.find("tag=18"), std::string::npos) << listing;
    EXPECT_NE(listing.find("partial"), std::string::npos) << listing;
    EXPECT_NE(listing.find(":encrypted data packet:"), std::string::npos) << listing;
}

} // namespace
