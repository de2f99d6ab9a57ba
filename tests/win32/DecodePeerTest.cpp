// The decoding job over password messages made by gpg, sq and rnp
// (tests/tools/make_decode_fixtures.sh made the files).
#include "tests/crypto/KeyFixtures.h"
#include "tests/win32/DecodeTestKit.h"

using namespace decodekit;

namespace {

const std::wstring kRight = L"correct horse battery";
const std::wstring kWrong = L"wrong horse battery";

class DecodePeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseModuleStrings();
        SetDecodeUi(&ui);
    }
    void TearDown() override
    {
        SetDecodeUi(nullptr);
        g_sessionCipher.Release();
    }
    // Decodes a fixture through the armoured entry.
    bool Decode(const std::string& name, std::wstring* text, std::wstring* info = nullptr)
    {
        const std::string armoured = ReadFixture(name);
        EXPECT_FALSE(armoured.empty()) << name;
        const std::wstring wide = Widen(armoured);
        cWCStr out, status;
        const bool ok = DecodeArmouredText(nullptr, out, wide.c_str(), static_cast<int32_t>(wide.size()), &status,
                                           nullptr, nullptr, 65001);
        *text = Text(out);
        if (info)
            *info = Text(status);
        return ok;
    }
    ScriptedUi ui;
};

struct Fixture {
    const char* file;
    bool longText;
};

const Fixture kFixtures[] = {
    {"gpg_aes256_zlib.asc", false},
    {"gpg_twofish_none.asc", false},
    {"gpg_key_and_password.asc", false}, // gpg -e -c: the key is unknown here, the password opens it
    {"gpg_ecdh_and_password.asc", false}, // gpg -e -c to an ECDH key: passed over, the password opens it
    {"gpg_pipe_partial.asc", true},      // partial body lengths outside and inside
    {"sq_zlib.asc", false},
    {"sq_none.asc", false},
    {"rnp_camellia256_zlib.asc", false},
    {"rnp_aes256_none.asc", false},
};

TEST_F(DecodePeers, RightPassword)
{
    const std::wstring plain = Widen(ReadFixture("plain.txt"));
    const std::wstring longText = Widen(keyfix::pipeText());
    ASSERT_FALSE(plain.empty());
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.file);
        ui.prompts.clear();
        ui.messages.clear();
        ui.Answer(kRight);
        std::wstring text, info;
        EXPECT_TRUE(Decode(f.file, &text, &info));
        EXPECT_EQ(text, f.longText ? longText : plain);
        EXPECT_EQ(info, L"Decoded by password ");
        EXPECT_EQ(ui.prompts.size(), 1u);
        // gpg -e -c: the secret key is asked for once (answered No).
        if (std::string(f.file) == "gpg_key_and_password.asc") {
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].flags, static_cast<uint32_t>(MB_ICONQUESTION | MB_YESNO));
            EXPECT_NE(ui.messages[0].text.find(L"local database."), std::wstring::npos);
        } else {
            EXPECT_TRUE(ui.messages.empty());
        }
    }
}

// gpg and rnp write no encrypted session key: only the quick check of the
// data finds a wrong password (the walk begins again); sq writes one, which
// refuses it at once.
TEST_F(DecodePeers, WrongThenRightTakesThePeersRoad)
{
    struct Case {
        const char* file;
        int32_t restarts;
    } cases[] = {{"gpg_aes256_zlib.asc", 1}, {"rnp_aes256_none.asc", 1}, {"sq_zlib.asc", 0}};
    const std::wstring plain = Widen(ReadFixture("plain.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ScriptedUi u;
        u.Answer(kWrong);
        u.Answer(kRight);
        const JobRun r = RunJob(Dearmour(ReadFixture(c.file)), &u);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.text, plain);
        EXPECT_EQ(r.restarts, c.restarts);
        EXPECT_EQ(u.prompts.size(), 2u);
        EXPECT_EQ(u.Count(L"The password you entered is invalid"), 1u);
    }
}

TEST_F(DecodePeers, CancelAndZip)
{
    ui.Cancel();
    std::wstring text;
    EXPECT_TRUE(Decode("rnp_camellia256_zlib.asc", &text));
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(ui.messages.empty());
    // ZIP (gpg's default) is not read: a failure, not a text.
    ui.Answer(kRight);
    EXPECT_FALSE(Decode("gpg_aes256_zip.asc", &text));
    EXPECT_TRUE(text.empty());
}

// rnp --aead: a version 5 symmetric-key session packet and an AEAD data
// packet. Neither is read: the decoding fails once, with the road's one
// report, no password prompt and no "password invalid".
TEST_F(DecodePeers, AeadMessageFailsOnceWithoutAPrompt)
{
    for (int i = 0; i < 3; ++i)
        ui.Answer(kRight);
    const std::wstring text = Widen(ReadFixture("rnp_aead_eax.asc"));
    ASSERT_FALSE(text.empty());
    cWCStr out(L"out");
    EXPECT_FALSE(DecodeTextAndReport(nullptr, out, text.c_str(), static_cast<int32_t>(text.size()), nullptr, nullptr,
                                     nullptr, 65001));
    EXPECT_EQ(Text(out), L"out");
    EXPECT_TRUE(ui.prompts.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, L"Error in decoding text.");
    EXPECT_EQ(ui.Count(L"The password you entered is invalid"), 0u);
}

// Session packets of other versions are passed over: rnp's version 5
// packet, and a version 6 public-key packet (RFC 9580), in front of a
// message's own version 4 packet, which then asks once.
TEST_F(DecodePeers, SessionPacketsOfOtherVersionsArePassedOver)
{
    const Bytes aead = Dearmour(ReadFixture("rnp_aead_eax.asc"));
    PgpWholePacket first;
    ASSERT_EQ(pgp_readWholePacket(&first, aead.data(), static_cast<int32_t>(aead.size()), true), 0);
    ASSERT_EQ(first.body[0], 5);
    Bytes v6 = {6, 33, 6};
    v6.resize(3 + 32, 0xAB);
    v6.insert(v6.end(), {1, 0x00, 0x08, 0x5A});
    Bytes packets = Framed(1, v6);
    Add(packets, Bytes(aead.begin(), aead.begin() + first.size));
    Add(packets, MakeMessage().packets);
    ui.Answer(kRight);
    const JobRun r = RunJob(packets, &ui);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, L"Our own message.\n");
    EXPECT_EQ(r.info, L"Decoded by password ");
    EXPECT_EQ(ui.prompts.size(), 1u);
    EXPECT_TRUE(ui.messages.empty());
}

} // namespace
