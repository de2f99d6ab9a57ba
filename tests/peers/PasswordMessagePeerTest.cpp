// Password messages between our packet functions and gpg, sq and rnp, both
// ways, compressed with zlib or not at all, small and large.
#include <gtest/gtest.h>

#include "tests/peers/MessageKit.h"
#include "tests/peers/PeerUtil.h"

namespace {

using peer::run;
using peer::TempDir;

// The same texts go both ways between the kit and three command-line tools, and the plain text
// must match byte for byte. Our messages are encoded by the kit, given standard markers and
// decrypted by peersDecrypt; theirs are written by a tool and read with decodeByPassword. Further
// tests look at the packet listing, at refused formats and at the derived session key. The fixture
// gives each tool a home directory of its own and a shared work directory for the files exchanged.
// One missing tool skips the tests.
const char* const kPassword = "Tr0ub4dor & 3 \xC3\xA9t\xC3\xA9";

// CRLF line ends, empty lines at the end and UTF-8 characters of two and three bytes: a tool or
// reader that converts line ends, trims or recodes text would fail the comparison.
std::string sampleText()
{
    return "Glyphseal says hello.\r\n\r\nZweite Zeile: \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC\r\n"
           "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n\r\n";
}

// A little over 200000 bytes, far beyond the 4096 with which the kit's decompress starts. Its
// buffer has to double six times, to 262144, before the text fits.
std::string largeText()
{
    std::string t;
    for (int i = 0; t.size() < 200000; ++i)
        t += "line " + std::to_string(i) + ": the quick brown fox \xE2\x80\x94 jumps over the lazy dog\r\n";
    return t;
}

// Does no escaping, so paths and passwords given to it must not contain a single quote.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The script gets the password as its first argument and, through sq(), the sq command line as the
// remaining ones.
std::string withPassword()
{
    return std::string("/usr/bin/python3 ") + GS_PEER_TOOLS + "/with_password.py " + quoted(kPassword) + " ";
}

class PasswordPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip also leaves SetUp, so the test body does not run when one of the three is
        // missing.
        for (const char* t : {"gpg", "sq", "rnp"})
            if (!peer::have(t))
                GTEST_SKIP() << t << " not installed";
        run("chmod 700 " + quoted(gpgHome.path()));
    }
    std::string gpg() const
    {
        return "gpg --homedir " + quoted(gpgHome.path()) + " --batch --no-tty --quiet --pinentry-mode loopback " +
               "--passphrase " + quoted(kPassword) + " ";
    }
    std::string rnp() const { return "rnp --homedir " + quoted(rnpHome.path()) + " --password " + quoted(kPassword) + " "; }
    // sq gets its separate home through the HOME variable, set for this one command, where the
    // other two take a --homedir option.
    std::string sq() const { return "HOME=" + quoted(sqHome.path()) + " " + withPassword() + "sq "; }

    // Decrypts a file with each peer; returns the three plain texts.
    std::vector<std::string> peersDecrypt(const std::string& file)
    {
        std::vector<std::string> out;
        const std::string g = work.file("g.out"), s = work.file("s.out"), r = work.file("r.out");
        // Old output has to go first: the names are reused for each case, and a tool that fails
        // could otherwise leave an earlier text to be read as its result.
        std::remove(g.c_str());
        std::remove(s.c_str());
        std::remove(r.c_str());
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A failure in one tool thus does not keep the others from running.
        EXPECT_EQ(run(gpg() + "-o " + quoted(g) + " -d " + quoted(file)), 0) << "gpg";
        EXPECT_EQ(run(sq() + "decrypt -o " + quoted(s) + " " + quoted(file)), 0) << "sq";
        EXPECT_EQ(run(rnp() + "-d --output " + quoted(r) + " " + quoted(file)), 0) << "rnp";
        out.push_back(peer::readText(g));
        out.push_back(peer::readText(s));
        out.push_back(peer::readText(r));
        return out;
    }

    TempDir gpgHome, rnpHome, sqHome, work;
};

TEST_F(PasswordPeers, PeersReadOurMessages)
{
    struct Case {
        std::string text;
        kit::EncodeOptions o;
    };
    // plain and bare each differ from the default options in one field, so a failing case points
    // at compression or at the session packet form.
    kit::EncodeOptions plain;
    plain.compress = false;
    kit::EncodeOptions bare;
    bare.encryptedSessionKey = false;
    const Case cases[] = {{sampleText(), kit::EncodeOptions()}, {sampleText(), plain}, {sampleText(), bare},
                          {largeText(), kit::EncodeOptions()}, {largeText(), plain}};
    int i = 0;
    for (const Case& c : cases) {
        const std::string armoured = kit::encodeByPassword(c.text, kPassword, c.o);
        // The markers are checked before toPgpMarkers replaces them, together with the version
        // line and the empty line that ends the header block.
        ASSERT_NE(armoured.find("-----BEGIN ENCODED MESSAGE-----\r\nVersion: Glyphseal test\r\n\r\n"), std::string::npos);
        const std::string file = work.file("ours.asc");
        ASSERT_TRUE(peer::writeFile(file, kit::toPgpMarkers(armoured)));
        for (const std::string& got : peersDecrypt(file))
            EXPECT_TRUE(got == c.text) << "case " << i << ": " << got.size() << " bytes";
        ++i;
    }
}

// Without a version text (an owner window without a caption) the armour
// still ends its empty header block with an empty line: every peer reads it,
// gpg with exit status 0.
TEST_F(PasswordPeers, PeersReadOurArmourWithoutVersion)
{
    kit::EncodeOptions o;
    o.version = "";
    const std::string armoured = kit::encodeByPassword(sampleText(), kPassword, o);
    // Position 0 means that the armour starts the text and that the empty line follows the marker
    // directly, with no header between.
    ASSERT_EQ(armoured.find("-----BEGIN ENCODED MESSAGE-----\r\n\r\n"), 0u);
    const std::string file = work.file("ours.asc");
    ASSERT_TRUE(peer::writeFile(file, kit::toPgpMarkers(armoured)));
    std::string err;
    // gpg is run once by itself to have its error output at hand for the failure message;
    // peersDecrypt does not keep it.
    EXPECT_EQ(run(gpg() + "-o - -d " + quoted(file), nullptr, &err), 0) << err;
    for (const std::string& got : peersDecrypt(file))
        EXPECT_TRUE(got == sampleText()) << got.size() << " bytes";
}

// rnp's AEAD messages carry a version 5 session packet: it is told apart
// as another version (37), never read as version 4.
TEST_F(PasswordPeers, AeadSessionPacketIsAnotherVersion)
{
    const std::string plain = work.file("p.txt"), enc = work.file("aead.asc");
    ASSERT_TRUE(peer::writeFile(plain, sampleText()));
    ASSERT_EQ(run(rnp() + "-c --aead --armor --output " + quoted(enc) + " " + quoted(plain)), 0);
    const kit::Decoded d = kit::decodeByPassword(peer::readText(enc), kPassword);
    // The version is refused when decodeByPassword asks for the key size, before any data is
    // decrypted, so the right password makes no difference and the text stays empty.
    EXPECT_EQ(d.rc, CR_BAD_PACKET_VERSION);
    EXPECT_TRUE(d.text.empty());
}

TEST_F(PasswordPeers, GpgListsTheExpectedPackets)
{
    const std::string file = work.file("ours.asc");
    ASSERT_TRUE(peer::writeFile(file, kit::toPgpMarkers(kit::encodeByPassword(sampleText(), kPassword))));
    std::string listing;
    // The exit status is not looked at; the listing alone decides.
    run(gpg() + "--list-packets " + quoted(file), &listing);
    // These are the encoder's defaults as gpg sees them: AES-256, the iterated and salted
    // string-to-key and SHA-1.
    EXPECT_NE(listing.find(":symkey enc packet: version 4, cipher 9, aead 0,s2k 3, hash 2"), std::string::npos)
        << listing;
    // 96 is the one-byte code of the count. Its low four bits are 0 and its high four are 6, so it
    // stands for (16 + 0) << (6 + 6) = 65536.
    EXPECT_NE(listing.find("count 65536 (96)"), std::string::npos) << listing;
    EXPECT_NE(listing.find(":encrypted data packet:"), std::string::npos);
    EXPECT_NE(listing.find("mdc_method: 2"), std::string::npos) << listing;
    EXPECT_NE(listing.find(":compressed packet: algo=2"), std::string::npos) << listing;
    EXPECT_NE(listing.find(":literal data packet:"), std::string::npos);
    EXPECT_NE(listing.find("mode b (62)"), std::string::npos);
}

// Text, password and literal timestamp are the same both times, so the difference has to come from
// the random salt, session key and prefix.
TEST_F(PasswordPeers, TwoEncodingsDiffer)
{
    EXPECT_NE(kit::encodeByPassword(sampleText(), kPassword), kit::encodeByPassword(sampleText(), kPassword));
}

TEST_F(PasswordPeers, WeReadPeerMessages)
{
    const std::string in = work.file("in.txt");
    struct Case {
        std::string name;
        std::string command; // {in} and {out} are replaced
        bool large;
        uint32_t compression;
    };
    // The last column is the algorithm number expected in Decoded, 2 for zlib and 0 for none. In
    // the pipe rows gpg cannot know the input's length beforehand and writes partial lengths,
    // which the kit's Collector has to join. Armoured and binary outputs are both present, so both
    // input roads of decodeByPassword are used.
    const Case cases[] = {
        {"gpg zlib", gpg() + "--cipher-algo AES256 --s2k-digest-algo SHA1 --compress-algo zlib -c -o {out} {in}", false, 2},
        {"gpg none", gpg() + "--cipher-algo AES256 --s2k-digest-algo SHA1 --compress-algo none -c -o {out} {in}", false, 0},
        {"gpg zlib pipe", "cat {in} | " + gpg() + "--cipher-algo AES256 --s2k-digest-algo SHA1 --compress-algo zlib -c -a -o {out}", true, 2},
        {"gpg none pipe", "cat {in} | " + gpg() + "--cipher-algo AES256 --compress-algo none -c -o {out}", true, 0},
        {"sq zlib", sq() + "encrypt --symmetric --compression zlib -o {out} {in}", false, 2},
        {"sq none", sq() + "encrypt --symmetric --compression none -o {out} {in}", false, 0},
        {"sq zlib large", sq() + "encrypt --symmetric --compression zlib -o {out} {in}", true, 2},
        {"rnp zlib", rnp() + "-c --zlib --output {out} {in}", false, 2},
        {"rnp none", rnp() + "-c -z 0 --output {out} {in}", false, 0},
        {"rnp zlib large", rnp() + "-c --zlib --armor --output {out} {in}", true, 2},
    };
    for (const Case& c : cases) {
        const std::string text = c.large ? largeText() : sampleText();
        ASSERT_TRUE(peer::writeFile(in, text));
        const std::string out = work.file("peer.pgp");
        // The cases share one output name, and a file left from the case before would be in the
        // tool's way.
        std::remove(out.c_str());
        std::string cmd = c.command;
        // 5 and, below, 4 are the lengths of the placeholders themselves. The quoted paths are put
        // in here because a command may hold them in either order.
        cmd.replace(cmd.find("{out}"), 5, quoted(out));
        if (cmd.find("{in}") != std::string::npos)
            cmd.replace(cmd.find("{in}"), 4, quoted(in));
        ASSERT_EQ(run(cmd), 0) << c.name;
        const kit::Decoded d = kit::decodeByPassword(peer::readText(out), kPassword);
        EXPECT_EQ(d.rc, 0) << c.name;
        EXPECT_EQ(d.compression, c.compression) << c.name;
        EXPECT_TRUE(d.text == text) << c.name << ": " << d.text.size() << " bytes";
        // A wrong password never yields the text.
        const kit::Decoded w = kit::decodeByPassword(peer::readText(out), "not the password");
        // Which check catches the wrong password is left open, since it depends on the packet
        // form; the result must just not be success.
        EXPECT_NE(w.rc, 0) << c.name;
    }
}

TEST_F(PasswordPeers, PeersDefaultZipIsRefusedCleanly)
{
    const std::string in = work.file("in.txt");
    ASSERT_TRUE(peer::writeFile(in, sampleText()));
    const std::string out = work.file("zip.pgp");
    // None of the commands names a compression method, so each tool uses its own default.
    const std::string commands[] = {
        gpg() + "--cipher-algo AES256 -c -o " + quoted(out) + " " + quoted(in),
        sq() + "encrypt --symmetric -o " + quoted(out) + " " + quoted(in),
        rnp() + "-c --output " + quoted(out) + " " + quoted(in),
    };
    for (const std::string& cmd : commands) {
        std::remove(out.c_str());
        ASSERT_EQ(run(cmd), 0) << cmd;
        const kit::Decoded d = kit::decodeByPassword(peer::readText(out), kPassword);
        // readInner stores the algorithm before it tries to decompress, so 1, which is ZIP, is
        // reported along with the failure.
        EXPECT_EQ(d.compression, 1u) << cmd;
        EXPECT_EQ(static_cast<uint32_t>(d.rc), 0x10004u) << cmd;
        EXPECT_TRUE(d.text.empty());
    }
}

TEST_F(PasswordPeers, SessionKeysAgreeWithPeers)
{
    // Without an encrypted session key, the session key the peers print is
    // our string-to-key output itself.
    kit::EncodeOptions bare;
    bare.encryptedSessionKey = false;
    const std::string armoured = kit::toPgpMarkers(kit::encodeByPassword(sampleText(), kPassword, bare));
    const std::string file = work.file("bare.asc");
    ASSERT_TRUE(peer::writeFile(file, armoured));
    std::string err;
    // The plain text is thrown away; gpg prints the session key on its error output, which is what
    // gets captured.
    run(gpg() + "--show-session-key -o /dev/null -d " + quoted(file), nullptr, &err);
    const size_t at = err.find("session key: '9:");
    ASSERT_NE(at, std::string::npos) << err;
    // The searched text is 16 characters long and ends after the cipher number 9 and its colon.
    // The 64 hex digits behind it are the 32 bytes of an AES-256 key.
    const std::string gpgKey = err.substr(at + 16, 64);

    // Our derivation of the same packet.
    cSecureBuffer raw;
    // The PGP markers are passed because armoured has already been through toPgpMarkers.
    ASSERT_TRUE(pgp_dearmor(raw, armoured.c_str(), -1, kArmorPgpMessage.begin, kArmorPgpMessage.end, nullptr, nullptr));
    kit::Collector c;
    ASSERT_EQ(pgp_walkPackets(raw.data, raw.length, &c), 0);
    ASSERT_EQ(c.packets[0].tag, 3);
    uint8_t alg = 0;
    uint8_t key[32];
    // The length is set to the known 32 beforehand, so one call with a real buffer is enough and 0
    // is the expected answer.
    int32_t kl = 32;
    ASSERT_EQ(pgp_readSkesk(&alg, key, &kl, c.packets[0].body.data(), static_cast<int32_t>(c.packets[0].body.size()),
                            kPassword),
              0);
    char hexKey[65];
    // Each call writes two digits and a zero byte, which the next call overwrites; the last zero
    // lands at index 64, hence the 65 characters. Capitals match what the tools print.
    for (int i = 0; i < 32; ++i)
        std::snprintf(hexKey + 2 * i, 3, "%02X", key[i]);
    EXPECT_EQ(gpgKey, std::string(hexKey));

    std::string transcript;
    // The same hex text is looked for in sq's output, so three derivations from one packet have to
    // agree.
    run(sq() + "decrypt --dump-session-key -o " + quoted(work.file("sk.out")) + " " + quoted(file), &transcript);
    EXPECT_NE(transcript.find(std::string("Session key: ") + hexKey), std::string::npos) << transcript;
}

} // namespace
