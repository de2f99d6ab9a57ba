// The decoding job over password messages made by gpg, sq and rnp
// (tests/tools/make_decode_fixtures.sh made the files).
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
    {"gpg_pipe_partial.asc", true},      // partial body lengths outside and inside
    {"sq_zlib.asc", false},
    {"sq_none.asc", false},
    {"rnp_camellia256_zlib.asc", false},
    {"rnp_aes256_none.asc", false},
};

TEST_F(DecodePeers, RightPassword)
{
    const std::wstring plain = Widen(ReadFixture("plain.txt"));
    const std::wstring longText = Widen(LongFixtureText());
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

} // namespace
