// The decoding job over messages put together here: passwords right, wrong
// and cancelled, session packets, tampered and crafted messages,
// decompression limits and the armoured entry.
#include "tests/win32/DecodeTestKit.h"

#include <cstring>

#include "CertificateLib/hashes/HashAlg.h"
#include "CertificateLib/platform/Platform.h"
#include "support/Translation.h"
#include "tests/win32/DialogDriver.h"

using namespace decodekit;

namespace {

const std::wstring kRight = L"correct horse battery";
const std::wstring kWrong = L"wrong horse battery";
const std::wstring kInvalid = L"The password you entered is invalid";

class DecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseModuleStrings();
        g_sessionCipher.Release();
    }
    void TearDown() override
    {
        g_sessionCipher.Release();
        SetDecodeUi(nullptr);
        SetDecodeJobRunner(nullptr);
    }
    ScriptedUi ui;
};

// ---------------------------------------------------------------- passwords

using DecodeJob = DecodeTest;

TEST_F(DecodeJob, RightPasswordDecodesWithPromptTexts)
{
    MessageRecipe recipe;
    recipe.text = "Gr\xC3\xBC\xC3\x9F" "e \xD0\x96 \xE2\x82\xAC\n";
    ui.Answer(kRight);
    const JobRun r = RunJob(MakeMessage(recipe).packets, &ui, L"kept: ");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.cancelled, 0);
    EXPECT_EQ(r.text, L"kept: Gr\u00FC\u00DFe \u0416 \u20AC\n");
    EXPECT_EQ(r.info, L"Decoded by password ");
    ASSERT_EQ(ui.prompts.size(), 1u);
    EXPECT_EQ(ui.prompts[0].caption, L"Enter password");
    EXPECT_EQ(ui.prompts[0].info, L"Session key packet");
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_GE(ui.hides, 1);
    EXPECT_FALSE(g_sessionCipher.HasObject());
}

// A wrong password: with an encrypted session key the session packet itself
// refuses it (51: prompt again); without one only the quick check of the
// data can tell (42: the walk begins again). Both show the message once and
// ask again.
TEST_F(DecodeJob, WrongThenRightTakesEitherRoad)
{
    struct Case {
        bool encryptedKey;
        int32_t restarts;
    } cases[] = {{true, 0}, {false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encryptedKey);
        ScriptedUi u;
        u.Answer(kWrong);
        u.Answer(kRight);
        MessageRecipe recipe;
        recipe.encryptedKey = c.encryptedKey;
        const JobRun r = RunJob(MakeMessage(recipe).packets, &u);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.text, L"Our own message.\n");
        EXPECT_EQ(r.restarts, c.restarts);
        EXPECT_EQ(u.prompts.size(), 2u);
        ASSERT_EQ(u.messages.size(), 1u);
        EXPECT_EQ(u.messages[0].text, kInvalid);
        EXPECT_EQ(u.messages[0].caption, L"Glyphseal");
        EXPECT_EQ(u.messages[0].flags, static_cast<uint32_t>(MB_ICONINFORMATION));
    }
}

TEST_F(DecodeJob, CancelEndsWithoutMessageOrText)
{
    for (int wrongFirst = 0; wrongFirst < 2; ++wrongFirst) {
        for (bool encryptedKey : {true, false}) {
            ScriptedUi u;
            if (wrongFirst)
                u.Answer(kWrong);
            u.Cancel();
            MessageRecipe recipe;
            recipe.encryptedKey = encryptedKey;
            const JobRun r = RunJob(MakeMessage(recipe).packets, &u, L"untouched");
            EXPECT_TRUE(r.ok);
            EXPECT_EQ(r.cancelled, 1);
            EXPECT_EQ(r.text, L"untouched");
            EXPECT_EQ(u.messages.size(), static_cast<size_t>(wrongFirst));
            EXPECT_EQ(u.prompts.size(), static_cast<size_t>(wrongFirst + 1));
        }
    }
}

TEST_F(DecodeJob, QuickCheckRestartsAreBounded)
{
    for (int i = 0; i <= kMaxPasswordRestarts + 3; ++i)
        ui.Answer(kWrong);
    MessageRecipe recipe;
    recipe.encryptedKey = false;
    recipe.count = 1024;
    const JobRun r = RunJob(MakeMessage(recipe).packets, &ui, L"x");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.cancelled, 0);
    EXPECT_EQ(r.text, L"x");
    EXPECT_EQ(r.restarts, kMaxPasswordRestarts);
    EXPECT_EQ(ui.prompts.size(), static_cast<size_t>(kMaxPasswordRestarts + 1));
    EXPECT_EQ(ui.Count(kInvalid), static_cast<size_t>(kMaxPasswordRestarts));
}

TEST_F(DecodeJob, LaterSessionPacketsArePassedOver)
{
    MessageRecipe recipe;
    recipe.sessionPackets = 3;
    ui.Answer(kRight);
    const JobRun r = RunJob(MakeMessage(recipe).packets, &ui);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, L"Our own message.\n");
    EXPECT_EQ(ui.prompts.size(), 1u);
}

// Algorithm 0 is "plaintext": a copy with no block. A session key that names
// it is never taken, whatever the password.
TEST_F(DecodeJob, SessionKeyOfAlgorithmZeroIsRefused)
{
    MessageRecipe recipe;
    recipe.keyAlgorithm = 0;
    ui.Answer(kRight);
    ui.Cancel();
    const JobRun r = RunJob(MakeMessage(recipe).packets, &ui);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.cancelled, 1);
    EXPECT_EQ(ui.Count(kInvalid), 1u);
}

TEST_F(DecodeJob, FormatByteChoosesTheCodePage)
{
    struct Case {
        uint8_t format;
        int32_t callerCodePage;
        std::string bytes;
        UINT expectedCodePage;
    } cases[] = {
        {'u', 0, "\xD0\x96\xE2\x82\xAC", CP_UTF8},
        {'b', 65001, "\xD0\x96\xE2\x82\xAC", CP_UTF8},
        {'t', 65001, "caf\xE9", CP_ACP},
        {'b', 0, "caf\xE9", CP_ACP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        ScriptedUi u;
        u.Answer(kRight);
        MessageRecipe recipe;
        recipe.text = c.bytes;
        recipe.format = c.format;
        const JobRun r = RunJob(MakeMessage(recipe).packets, &u, L"", c.callerCodePage);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.text, Widen(c.bytes, c.expectedCodePage));
    }
}

// ---------------------------------------------------------------- sessions

// A stand-in for the secret-key sources: hands a session key over as the
// public-key session packet would.
class KeyedJob : public cDecodeJob {
public:
    using cDecodeJob::cDecodeJob;
    static Bytes key;
    static CryptoResult code;
    static int calls;
    CryptoResult HandlePublicKeySession(const uint8_t*, int32_t) override
    {
        ++calls;
        if (code != CR_OK)
            return code;
        infoText.Assign(L"Decoded by secret key: <test>");
        return g_sessionCipher.Create(9, key.data(), key.size());
    }
};
Bytes KeyedJob::key;
CryptoResult KeyedJob::code = CR_OK;
int KeyedJob::calls = 0;

using DecodeSessions = DecodeTest;

TEST_F(DecodeSessions, KeyFromPublicKeyPacketDecodesAndPasswordIsNotAsked)
{
    MessageRecipe recipe;
    recipe.publicKeyPacketFirst = true;
    const Message m = MakeMessage(recipe);
    KeyedJob::key = m.sessionKey;
    KeyedJob::code = CR_OK;
    KeyedJob::calls = 0;
    const JobRun r = RunJob<KeyedJob>(m.packets, &ui);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, L"Our own message.\n");
    EXPECT_EQ(r.info, L"Decoded by secret key: <test>");
    EXPECT_EQ(KeyedJob::calls, 1);
    EXPECT_TRUE(ui.prompts.empty());
}

// A failed quick check under a key from a public-key packet fails the job at
// once: the same key would only be found again.
TEST_F(DecodeSessions, QuickCheckFailureUnderSecretKeyFailsTheJob)
{
    MessageRecipe recipe;
    recipe.publicKeyPacketFirst = true;
    const Message m = MakeMessage(recipe);
    KeyedJob::key = m.sessionKey;
    KeyedJob::key[0] ^= 1;
    KeyedJob::code = CR_OK;
    KeyedJob::calls = 0;
    const JobRun r = RunJob<KeyedJob>(m.packets, &ui, L"x");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.cancelled, 0);
    EXPECT_EQ(r.text, L"x");
    EXPECT_EQ(r.restarts, 0);
    EXPECT_EQ(KeyedJob::calls, 1);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.prompts.empty());
}

// No key for the public-key packet (4): the password packet behind it is
// tried. Any other code of that packet ends the job as a failure; a library
// 34 is never taken for a cancelled prompt.
TEST_F(DecodeSessions, PublicKeyPacketResults)
{
    struct Case {
        CryptoResult code;
        bool ok;
        size_t prompts;
    } cases[] = {{CR_WRONG_KEY, true, 1}, {CR_DEST_TOO_SMALL, false, 0}, {CR_PKA_FAILED, false, 0}};
    MessageRecipe recipe;
    recipe.publicKeyPacketFirst = true;
    const Message m = MakeMessage(recipe);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ScriptedUi u;
        u.Answer(kRight);
        KeyedJob::code = c.code;
        const JobRun r = RunJob<KeyedJob>(m.packets, &u);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.cancelled, 0);
        EXPECT_EQ(u.prompts.size(), c.prompts);
        EXPECT_EQ(r.text, c.ok ? L"Our own message.\n" : L"");
    }
}

TEST_F(DecodeSessions, DefaultPublicKeyHandlerLeavesThePasswordRoad)
{
    MessageRecipe recipe;
    recipe.publicKeyPacketFirst = true;
    Message m = MakeMessage(recipe);
    ui.Answer(kRight);
    EXPECT_TRUE(RunJob(m.packets, &ui).ok);
    // Without a password packet there is no session key: 39.
    recipe.sessionPackets = 0;
    m = MakeMessage(recipe);
    cSecureBuffer out;
    cDecodeJob job(nullptr, m.packets.data(), static_cast<int32_t>(m.packets.size()), nullptr, nullptr, 65001, &ui);
    EXPECT_EQ(job.DecodeMessage(m.packets.data(), static_cast<int32_t>(m.packets.size()), out), CR_BAD_CHECK);
    EXPECT_EQ(out.length, 0);
}

// ---------------------------------------------------------------- tampering

using DecodeTamper = DecodeTest;

// A literal packet at the top level never becomes the result, not even one
// shaped as checked encrypted-data plain text (prefix, quick check, MDC),
// which the unkeyed checks alone would pass.
TEST_F(DecodeTamper, TopLevelLiteralNeverBecomesTheText)
{
    const Message genuine = MakeMessage();
    const Bytes evilLiteral = Framed(11, LiteralBody("EVIL"));
    const Bytes forged = Framed(11, SeipdPlaintext(evilLiteral, 0x11));
    const Bytes forgedCompressed = Framed(8, SeipdPlaintext(Framed(8, Compressed(evilLiteral)), 0x22));
    const Bytes skesk(genuine.packets.begin(), genuine.packets.begin() + static_cast<long>(genuine.seipdStart));

    struct Case {
        const char* name;
        Bytes packets;
        bool ok;
    };
    std::vector<Case> cases;
    for (const Bytes* extra : {&evilLiteral, &forged, &forgedCompressed}) {
        Bytes after = genuine.packets;
        Add(after, *extra);
        cases.push_back({"appended", after, false}); // nothing may follow the encrypted data
        Bytes before = *extra;
        Add(before, genuine.packets);
        cases.push_back({"in front", before, true});
        cases.push_back({"alone", *extra, false});
        Bytes withSession = skesk;
        Add(withSession, *extra);
        cases.push_back({"behind a session packet", withSession, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedUi u;
        u.Answer(kRight);
        const JobRun r = RunJob(c.packets, &u);
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.text, c.ok ? L"Our own message.\n" : L"");
        EXPECT_EQ(r.text.find(L"EVIL"), std::wstring::npos);
    }
}

// A message carries one encrypted-data packet, and nothing behind it. Two
// packets under one key, each decrypted from its own vector, with one
// modification-detection code over both (a message gpg refuses as
// manipulated), the data packet twice, or any packet behind it: the
// integrity code, the road's one report, and no text.
TEST_F(DecodeTamper, NothingFollowsTheEncryptedData)
{
    const Message m = MakeMessage();
    const Bytes skesk(m.packets.begin(), m.packets.begin() + static_cast<long>(m.seipdStart));
    const Bytes data(m.packets.begin() + static_cast<long>(m.seipdStart), m.packets.end());

    // The joined form: the first packet holds the prefix and half of the
    // literal packet, the second a prefix of its own, the other half and
    // the code over both plaintexts.
    const Bytes inner = Framed(11, LiteralBody("first half, then the second half"));
    const Bytes plain = SeipdPlaintext(inner);
    const size_t half = 18 + inner.size() / 2;
    const Bytes first(plain.begin(), plain.begin() + static_cast<long>(half));
    Bytes second(plain.begin(), plain.begin() + 18);
    second.insert(second.end(), plain.begin() + static_cast<long>(half), plain.end() - 20);
    {
        cHashAlgHandle sha1;
        ASSERT_EQ(hash_create(sha1.out(), HASH_SHA1), CR_OK);
        uint8_t code[20];
        hash_update(sha1.get(), first.data(), static_cast<uint32_t>(first.size()));
        hash_update(sha1.get(), second.data(), static_cast<uint32_t>(second.size()));
        ASSERT_EQ(hash_final(sha1.get(), code), CR_OK);
        second.insert(second.end(), code, code + 20);
    }
    {
        // Joined, the two plaintexts pass the check as one.
        Bytes both = first;
        Add(both, second);
        const uint8_t* packets = nullptr;
        int32_t length = 0;
        ASSERT_EQ(pgp_checkSeipdPlaintext(&packets, &length, 16, both.data(), static_cast<int32_t>(both.size())),
                  CR_OK);
    }
    Bytes joined = skesk;
    const Bytes* parts[] = {&first, &second};
    for (const Bytes* part : parts) {
        cSymAlgHandle aes;
        ASSERT_EQ(sym_create(aes.out(), 9, m.sessionKey.data(), 32), CR_OK);
        Bytes body = *part;
        sym_cfbInit(aes.get(), nullptr);
        sym_cfbEncrypt(aes.get(), body.data(), body.data(), body.size());
        body.insert(body.begin(), 1);
        Add(joined, Framed(18, body));
    }

    auto behind = [&](const Bytes& extra) {
        Bytes p = m.packets;
        Add(p, extra);
        return p;
    };
    const struct Case {
        const char* name;
        Bytes packets;
    } cases[] = {
        {"two packets under one code", joined},
        {"the data packet twice", behind(data)},
        {"a literal packet behind", behind(Framed(11, LiteralBody("EVIL")))},
        {"a session packet behind", behind(skesk)},
        {"a marker packet behind", behind(Framed(10, Bytes{'P', 'G', 'P'}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            ScriptedUi u;
            u.Answer(kRight);
            cDecodeJob job(nullptr, c.packets.data(), static_cast<int32_t>(c.packets.size()), nullptr, nullptr,
                           65001, &u);
            cSecureBuffer literal;
            EXPECT_EQ(job.DecodeMessage(c.packets.data(), static_cast<int32_t>(c.packets.size()), literal),
                      CR_BAD_CHECK);
            EXPECT_EQ(literal.length, 0);
            g_sessionCipher.Release();
        }
        ScriptedUi u;
        SetDecodeUi(&u);
        u.Answer(kRight);
        const std::wstring text = Widen(Armour(c.packets));
        cWCStr out(L"out");
        EXPECT_FALSE(DecodeTextAndReport(nullptr, out, text.c_str(), static_cast<int32_t>(text.size()), nullptr,
                                         nullptr, nullptr, 65001));
        EXPECT_EQ(Text(out), L"out");
        EXPECT_EQ(u.prompts.size(), 1u);
        ASSERT_EQ(u.messages.size(), 1u);
        EXPECT_EQ(u.messages[0].text, L"Error in decoding text.");
        SetDecodeUi(nullptr);
    }
}

TEST_F(DecodeTamper, EncryptedDataNeedsAUsableCipherAndAVersion)
{
    cSecureBuffer out;
    cDecodeJob job(nullptr, nullptr, 0, nullptr, nullptr, 65001, &ui);
    const Bytes body(40, 1);
    // No cipher at all.
    EXPECT_EQ(job.HandlePacket(18, body.data(), static_cast<int32_t>(body.size()), out), CR_BAD_CHECK);
    // The copy "cipher" of number 0 has no block.
    const uint8_t key[16] = {0};
    ASSERT_EQ(g_sessionCipher.Create(0, key, 16), CR_OK);
    EXPECT_EQ(job.HandlePacket(18, body.data(), static_cast<int32_t>(body.size()), out), CR_BAD_CHECK);
    // A real cipher: the version byte is read only when it is there.
    ASSERT_EQ(g_sessionCipher.Create(9, key, 16), CR_OK);
    EXPECT_EQ(job.HandlePacket(18, body.data(), 0, out), CR_PACKET_TOO_SHORT);
    const Bytes version2 = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(job.HandlePacket(18, version2.data(), static_cast<int32_t>(version2.size()), out), CR_BAD_CHECK);
    // Shorter than one block and the quick check.
    EXPECT_EQ(job.HandlePacket(18, body.data(), 18, out), CR_BAD_CHECK);
    EXPECT_EQ(out.length, 0);
    // Other tags of the top level.
    EXPECT_EQ(job.HandlePacket(2, body.data(), 4, out), CR_WRONG_KEY);
}

// When the cipher cannot start or run (no memory for its registers or the
// plain-text buffer), that error is the answer: undecrypted bytes are never
// put to the quick check or into the collection.
TEST_F(DecodeTamper, CipherErrorsAreReturned)
{
    const Message m = MakeMessage();
    // The body of the encrypted-data packet.
    int32_t hl = 0, bl = 0;
    uint8_t partial = 0, tag = 0;
    const uint8_t* at = m.packets.data() + m.seipdStart;
    ASSERT_EQ(pgp_readPacketHeader(&tag, &hl, &bl, &partial, at, static_cast<int32_t>(m.packets.size() - m.seipdStart)),
              CR_OK);
    ASSERT_EQ(partial, 0);
    cDecodeJob job(nullptr, nullptr, 0, nullptr, nullptr, 65001, &ui);
    bool sawFailure = false;
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(g_sessionCipher.Create(9, m.sessionKey.data(), 32), CR_OK);
        cSecureBuffer out;
        plat_testFailAllocation(n);
        const CryptoResult rc = job.HandlePacket(18, at + hl, bl, out);
        plat_testFailAllocation(0);
        if (rc == CR_OK) {
            EXPECT_EQ(out.length, bl - 1);
            continue;
        }
        sawFailure = true;
        EXPECT_NE(rc, CR_QUICK_CHECK_FAILED);
        EXPECT_EQ(out.length, 0);
    }
    EXPECT_TRUE(sawFailure);
}

// A byte flipped behind the first block and its two check bytes only breaks
// the modification-detection code: no text. A flip inside them fails the
// quick check, which asks for the password again.
TEST_F(DecodeTamper, FlippedBytes)
{
    const Message m = MakeMessage();
    {
        Bytes p = m.packets;
        p[m.seipdBody + 1 + 16 + 2 + 5] ^= 0x40;
        ScriptedUi u;
        u.Answer(kRight);
        u.Answer(kRight);
        const JobRun r = RunJob(p, &u, L"x");
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, L"x");
        EXPECT_EQ(u.prompts.size(), 1u);
        EXPECT_TRUE(u.messages.empty());
    }
    for (size_t at : {size_t(14), size_t(16), size_t(17)}) {
        SCOPED_TRACE(at);
        Bytes p = m.packets;
        p[m.seipdBody + 1 + at] ^= 0x01;
        ScriptedUi u;
        u.Answer(kRight);
        u.Cancel();
        const JobRun r = RunJob(p, &u, L"x");
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.cancelled, 1);
        EXPECT_EQ(r.restarts, 1);
        EXPECT_EQ(r.text, L"x");
        EXPECT_EQ(u.Count(kInvalid), 1u);
        EXPECT_EQ(u.prompts.size(), 2u);
    }
}

TEST_F(DecodeTamper, BytesBehindThePacketsAndOtherTags)
{
    const Message m = MakeMessage();
    {
        Bytes p = m.packets;
        Add(p, Bytes{0x00, 0x41, 0x42, 0xC3, 0xFF});
        ScriptedUi u;
        u.Answer(kRight);
        const JobRun r = RunJob(p, &u);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.text, L"Our own message.\n");
    }
    {
        Bytes p = Framed(2, Bytes{4, 0, 1, 2});
        Add(p, m.packets);
        ScriptedUi u;
        u.Answer(kRight);
        EXPECT_FALSE(RunJob(p, &u).ok);
        EXPECT_TRUE(u.prompts.empty());
    }
    {
        // Cut inside the encrypted data.
        Bytes p(m.packets.begin(), m.packets.end() - 30);
        ScriptedUi u;
        u.Answer(kRight);
        EXPECT_FALSE(RunJob(p, &u).ok);
    }
}

// ---------------------------------------------------------------- decompression

using DecodeDecompress = DecodeTest;

TEST_F(DecodeDecompress, BombAsksPastTheLimitAndHonoursTheAnswer)
{
    MessageRecipe recipe;
    recipe.text.assign(9u << 20, '\0'); // 9 MiB of zeros
    const Message m = MakeMessage(recipe);
    ASSERT_LT(m.packets.size(), 200000u);
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        ScriptedUi u;
        u.Answer(kRight);
        u.answers.push_back(answer);
        const JobRun r = RunJob(m.packets, &u, L"x");
        EXPECT_EQ(r.ok, answer == IDYES);
        ASSERT_EQ(u.messages.size(), 1u);
        EXPECT_EQ(u.messages[0].text,
                  L"Decompressed package exceeds 8 MB\nDo you want to continue decompressing?");
        EXPECT_EQ(u.messages[0].caption, L"Decompress data");
        EXPECT_EQ(u.messages[0].flags, 0x1024u);
        EXPECT_EQ(u.messages[0].owner, nullptr);
        if (answer == IDYES) {
            ASSERT_EQ(r.text.size(), (9u << 20) + 1);
            EXPECT_EQ(r.text.find_first_not_of(L'\0', 1), std::wstring::npos);
        } else {
            EXPECT_EQ(r.text, L"x");
        }
    }
}

TEST_F(DecodeDecompress, HeaderAndStreamCases)
{
    const Bytes first = Framed(11, LiteralBody("first packet"));
    Bytes two = first;
    std::string noise;
    for (int i = 0; i < 20000; ++i)
        noise += static_cast<char>((i * 7919) >> 3);
    Add(two, Framed(11, LiteralBody(noise)));
    Bytes stream = Compressed(two);

    struct Case {
        const char* name;
        Bytes body;
        CryptoResult rc;
    } cases[] = {
        {"empty", Bytes(), CR_BAD_CHECK},
        {"algorithm 4", Bytes{4, 0x78, 0x9C}, CR_BAD_CHECK},
        {"ZIP", Bytes{1, 0x03, 0x00}, static_cast<CryptoResult>(cae_unknownAlgorithm)},
        {"not a zlib stream", Bytes{2, 0x12, 0x34, 0x56}, CR_NOT_A_PACKET},
        {"cut stream", Bytes(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2)), CR_OK},
        {"whole", stream, CR_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cSecureBuffer out;
        out.Append("z", 1);
        EXPECT_EQ(DecompressMessageData(out, c.body.data(), static_cast<int32_t>(c.body.size()), &ui), c.rc);
        if (c.rc == CR_OK) {
            // Behind what was there before: both packets, or of a cut stream
            // only the complete first one.
            const Bytes expected = c.body == stream ? two : first;
            ASSERT_EQ(out.length, static_cast<int32_t>(expected.size() + 1));
            EXPECT_EQ(out.data[0], 'z');
            EXPECT_EQ(Bytes(out.data + 1, out.data + out.length), expected);
        } else {
            EXPECT_EQ(out.length, 1);
        }
    }
    EXPECT_TRUE(ui.messages.empty());
}

// The decompression as it was done before the stream went on into grown
// buffers: every doubling inflated from the first byte into a fresh buffer.
// (Sizes here stay below the question's limit.)
CryptoResult DecompressFromScratch(Bytes& out, const Bytes& body)
{
    uint8_t algorithm = 0;
    const uint8_t* data = nullptr;
    int32_t dataLen = 0;
    CryptoResult rc = pgp_readCompressedHeader(&algorithm, &data, &dataLen, body.data(),
                                               static_cast<int32_t>(body.size()));
    if (rc != CR_OK)
        return rc;
    for (uint32_t size = kDecompressUnit;; size *= 2) {
        Bytes buffer(size, 0);
        uint32_t produced = size;
        const uint32_t zr = cmp_decompressById(algorithm, buffer.data(), &produced, data,
                                               static_cast<uint32_t>(dataLen));
        if (zr == cae_bufferTooSmall)
            continue;
        if (zr != cae_ok) {
            if (zr == cae_noMemory || zr == cae_notSupported || zr == cae_unknownAlgorithm)
                return static_cast<CryptoResult>(zr);
            int32_t valid = static_cast<int32_t>(produced);
            // The packets complete within what came out.
            int32_t complete = 0;
            while (complete < valid) {
                int32_t pos = complete;
                uint8_t tag = 0, partial = 0;
                bool whole = true;
                do {
                    int32_t hl = 0, bl = 0;
                    if (pos >= valid ||
                        pgp_readPacketHeader(&tag, &hl, &bl, &partial, buffer.data() + pos, valid - pos) != CR_OK) {
                        whole = false;
                        break;
                    }
                    if (bl < 0)
                        bl = valid - pos - hl;
                    pos += hl + bl;
                } while (partial);
                if (!whole)
                    break;
                complete = pos;
            }
            if (complete <= 0)
                return CR_NOT_A_PACKET;
            produced = static_cast<uint32_t>(complete);
        }
        out.assign(buffer.begin(), buffer.begin() + produced);
        return CR_OK;
    }
}

TEST_F(DecodeDecompress, StreamsAcrossSeveralDoublingsGiveWhatFreshDecompressionsGave)
{
    for (const size_t n : {size_t(4090), size_t(4096 - 6), size_t(8192 + 1), size_t(100000), size_t(1) << 20,
                           (size_t(3) << 20) + 77}) {
        std::string text;
        for (size_t i = 0; text.size() < n; ++i)
            text += "line " + std::to_string(i * 2654435761u % 100000) + " of the long text\n";
        text.resize(n);
        // Two packets, the second behind the first, so that a cut stream
        // keeps the complete first one.
        Bytes packets = Framed(11, LiteralBody(text));
        Add(packets, Framed(11, LiteralBody("tail")));
        const Bytes whole = Compressed(packets);
        Bytes damaged = whole;
        damaged[whole.size() * 3 / 4] ^= 0x21;
        const struct {
            const char* name;
            Bytes body;
        } cases[] = {
            {"whole", whole},
            {"cut", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 9 / 10))},
            {"damaged", damaged},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << n << " bytes, " << c.name);
            Bytes want;
            const CryptoResult wantRc = DecompressFromScratch(want, c.body);
            cSecureBuffer out;
            const CryptoResult rc = DecompressMessageData(out, c.body.data(), static_cast<int32_t>(c.body.size()), &ui);
            ASSERT_EQ(rc, wantRc);
            if (rc == CR_OK) {
                ASSERT_EQ(Bytes(out.data, out.data + out.length), want);
                for (int32_t i = out.length; i < out.capacity; ++i)
                    ASSERT_EQ(out.data[i], 0) << i; // nothing left behind the bytes
            }
            if (c.body == whole) {
                EXPECT_EQ(want, packets);
            }
        }
    }
    EXPECT_TRUE(ui.messages.empty());
}

size_t g_windowsReleased = 0;
void CountWindows(const void*, size_t size)
{
    if (size >= 32768)
        ++g_windowsReleased;
}

TEST_F(DecodeDecompress, OneInflateAcrossTheDoublings)
{
    // 2 MiB of text: the buffer doubles nine times from 4 KiB. Inflating
    // from the first byte at each size made and released one window per
    // size; the stream that goes on makes one.
    std::string text;
    for (size_t i = 0; text.size() < (2u << 20); ++i)
        text += "row " + std::to_string(i * 40503u % 65521u) + " of the text\n";
    const Bytes packets = Framed(11, LiteralBody(text));
    const Bytes body = Compressed(packets);
    cSecureBuffer out;
    g_windowsReleased = 0;
    plat_testObserveFrees(CountWindows);
    const CryptoResult rc = DecompressMessageData(out, body.data(), static_cast<int32_t>(body.size()), &ui);
    plat_testObserveFrees(nullptr);
    ASSERT_EQ(rc, CR_OK);
    EXPECT_EQ(Bytes(out.data, out.data + out.length), packets);
    EXPECT_EQ(g_windowsReleased, 1u);
}

// ---------------------------------------------------------------- armoured entry

using DecodeArmoured = DecodeTest;

TEST_F(DecodeArmoured, BothDialectsAndThePgpBlockFirst)
{
    SetDecodeUi(&ui);
    MessageRecipe a;
    a.text = "from the PGP block";
    MessageRecipe b;
    b.text = "from the ENCODED block";
    const std::string text = Armour(MakeMessage(b).packets, kArmorEncodedMessage) + "\r\n" +
                             Armour(MakeMessage(a).packets, kArmorPgpMessage);
    const std::wstring wide = Widen(text);
    ui.Answer(kRight);
    cWCStr out(L"> "), info(L"old");
    EXPECT_TRUE(DecodeArmouredText(nullptr, out, wide.c_str(), static_cast<int32_t>(wide.size()), &info, nullptr,
                                   nullptr, 65001));
    EXPECT_EQ(Text(out), L"> from the PGP block");
    EXPECT_EQ(Text(info), L"Decoded by password ");

    const std::wstring encoded = Widen(Armour(MakeMessage(b).packets));
    ui.Answer(kRight);
    cWCStr out2;
    EXPECT_TRUE(DecodeArmouredText(nullptr, out2, encoded.c_str(), static_cast<int32_t>(encoded.size()), nullptr,
                                   L"Glyphseal - %s", L"Packet: %s", 65001));
    EXPECT_EQ(Text(out2), L"from the ENCODED block");
    ASSERT_EQ(ui.prompts.size(), 2u);
    EXPECT_EQ(ui.prompts[1].caption, L"Glyphseal - Enter password");
    EXPECT_EQ(ui.prompts[1].info, L"Packet: Session key packet");
}

TEST_F(DecodeArmoured, CancelTouchesNothing)
{
    SetDecodeUi(&ui);
    const std::wstring text = Widen(Armour(MakeMessage().packets));
    ui.Cancel();
    cWCStr out(L"out"), info(L"info");
    bool cancelled = false;
    EXPECT_TRUE(DecodeTextAndReport(nullptr, out, text.c_str(), static_cast<int32_t>(text.size()), &info, nullptr,
                                    nullptr, 65001, &cancelled));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(Text(out), L"out");
    EXPECT_EQ(Text(info), L"info");
    EXPECT_TRUE(ui.messages.empty());
    // The same message decoded, and a failure: neither tells a cancel.
    ui.Answer(kRight);
    EXPECT_TRUE(DecodeTextAndReport(nullptr, out, text.c_str(), static_cast<int32_t>(text.size()), &info, nullptr,
                                    nullptr, 65001, &cancelled));
    EXPECT_FALSE(cancelled);
    cancelled = true;
    EXPECT_FALSE(DecodeTextAndReport(nullptr, out, L"no armour", 9, &info, nullptr, nullptr, 65001, &cancelled));
    EXPECT_FALSE(cancelled);
}

// Failures are reported once, by the report entry, owned by its owner.
TEST_F(DecodeArmoured, FailuresAreReported)
{
    SetDecodeUi(&ui);
    std::string good = Armour(MakeMessage().packets);
    std::string badCrc = good;
    const size_t crc = badCrc.find("\n=");
    ASSERT_NE(crc, std::string::npos);
    badCrc[crc + 2] = badCrc[crc + 2] == 'A' ? 'B' : 'A';
    const std::string cases[] = {badCrc, "no armour here", good.substr(0, good.size() / 2)};
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    for (const std::string& c : cases) {
        ScriptedUi u;
        SetDecodeUi(&u);
        u.Answer(kRight);
        const std::wstring text = Widen(c);
        cWCStr out(L"out");
        EXPECT_FALSE(DecodeTextAndReport(owner, out, text.c_str(), static_cast<int32_t>(text.size()), nullptr,
                                         nullptr, nullptr, 65001));
        EXPECT_EQ(Text(out), L"out");
        EXPECT_TRUE(u.prompts.empty());
        ASSERT_EQ(u.messages.size(), 1u);
        EXPECT_EQ(u.messages[0].text, L"Error in decoding text.");
        EXPECT_EQ(u.messages[0].caption, L"Glyphseal");
        EXPECT_EQ(u.messages[0].flags, 0u);
        EXPECT_EQ(u.messages[0].owner, owner);
    }
    DestroyWindow(owner);
    // Without a user interface nothing is decoded.
    SetDecodeUi(nullptr);
    const std::wstring text = Widen(good);
    cWCStr out;
    EXPECT_FALSE(DecodeArmouredText(nullptr, out, text.c_str(), static_cast<int32_t>(text.size()), nullptr, nullptr,
                                    nullptr, 65001));
}

// The runner seam: the job runs where the runner puts it, and its flags
// decide the entry's answer.
DWORD g_ranOn = 0;

DWORD WINAPI RunJobThread(void* p)
{
    cDecodeJob* job = static_cast<cDecodeJob*>(p);
    g_ranOn = GetCurrentThreadId();
    job->result = job->RunDecoding();
    g_sessionCipher.Release();
    return 0;
}

void RunOnAThread(HWND, cDecodeJob& job)
{
    HANDLE t = CreateThread(nullptr, 0, RunJobThread, &job, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
}

TEST_F(DecodeArmoured, RunnerDecidesWhereTheJobRuns)
{
    DWORD& ranOn = g_ranOn;
    SetDecodeUi(&ui);
    SetDecodeJobRunner(RunOnAThread);
    ranOn = 0;
    const std::wstring text = Widen(Armour(MakeMessage().packets));
    ui.Answer(kRight);
    cWCStr out;
    EXPECT_TRUE(DecodeArmouredText(nullptr, out, text.c_str(), static_cast<int32_t>(text.size()), nullptr, nullptr,
                                   nullptr, 65001));
    EXPECT_EQ(Text(out), L"Our own message.\n");
    EXPECT_NE(ranOn, 0u);
    EXPECT_NE(ranOn, GetCurrentThreadId());
}

TEST_F(DecodeArmoured, ModuleStringsAreInTheTable)
{
    struct Case {
        uint32_t id;
        const wchar_t* text;
    } cases[] = {{IDS_SESSION_KEY_PACKET, L"Session key packet"},
                 {IDS_DECODED_BY_PASSWORD, L"Decoded by password "},
                 {IDS_PRODUCT_NAME, L"Glyphseal"},
                 {IDS_ENTER_PASSWORD, L"Enter password"},
                 {IDS_PASSWORD_INVALID, L"The password you entered is invalid"},
                 {IDS_DECODE_ERROR, L"Error in decoding text."}};
    for (const Case& c : cases) {
        cWCStr s;
        EXPECT_TRUE(LoadModuleText(c.id, s));
        EXPECT_EQ(Text(s), c.text);
    }
    cWCStr none(L"x");
    EXPECT_FALSE(LoadModuleText(9999, none));
    EXPECT_EQ(none.GetLength(), 0);
}

// The decoding's texts come through the active translation, like every
// other text of the module.
TEST_F(DecodeArmoured, TextsComeThroughTheActiveTranslation)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"gs_decode_lang_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring langFile = folder + L"\\verbatex.txt";
    const std::string lang = "// Language: test\r\n// RCFile \"..\\resources\\Glyphseal.rc\"\r\n// Resource file start\r\n"
                             "\"Session key packet\" = \"Paquet de cle de session\"\r\n"
                             "\"The password you entered is invalid\" = \"Mot de passe refuse\"\r\n";
    HANDLE f = CreateFileW(langFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(f, lang.data(), static_cast<DWORD>(lang.size()), &put, nullptr);
    CloseHandle(f);

    CTranslatorDll* saved = GetActiveTranslation();
    {
        CTranslatorDll t;
        ASSERT_TRUE(t.Init(dlgtest::binFolder().c_str(), L"GsDecodeHost.exe", L"Glyphseal.dll", true, folder.c_str()));
        ui.Answer(kWrong);
        ui.Answer(kRight);
        const JobRun r = RunJob(MakeMessage().packets, &ui);
        ResetActiveTranslationForTest();
        EXPECT_TRUE(r.ok);
        ASSERT_EQ(ui.prompts.size(), 2u);
        EXPECT_EQ(ui.prompts[0].info, L"Paquet de cle de session");
        EXPECT_EQ(ui.prompts[0].caption, L"Enter password"); // not in the language file
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, L"Mot de passe refuse");
    }
    PublishTranslation(saved);
    DeleteFileW(langFile.c_str());
    RemoveDirectoryW(folder.c_str());
}

// The defaults of the interface: the wait window is hidden and shown, the
// wait cursor set and put back, the texts read from the module's table.
TEST_F(DecodeArmoured, DefaultInterfacePieces)
{
    class PasswordOnly : public cDecodeUi {
    public:
        bool AskPassword(const wchar_t*, const wchar_t*, cPasswordBuffer&) override { return false; }
    } d;
    HWND wait = CreateWindowExW(0, L"STATIC", L"wait", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(wait, nullptr);
    d.waitWindow = wait;
    d.ShowWaitWindow(false);
    EXPECT_FALSE(IsWindowVisible(wait));
    d.ShowWaitWindow(true);
    EXPECT_TRUE(IsWindowVisible(wait));
    DestroyWindow(wait);
    d.ShowWaitWindow(false); // a window that is gone is left alone

    HCURSOR arrow = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    SetCursor(arrow);
    d.SetWaitCursor(true);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
    d.SetWaitCursor(false);
    EXPECT_EQ(GetCursor(), arrow);

    cWCStr s;
    EXPECT_TRUE(d.LoadText(IDS_DECODED_BY_PASSWORD, s));
    EXPECT_EQ(Text(s), L"Decoded by password ");
    EXPECT_EQ(d.GetOwner(), nullptr);

    // An interface that cannot ask answers every prompt with Cancel.
    cDecodeUi none;
    cPasswordBuffer password;
    EXPECT_FALSE(none.AskPassword(L"c", L"i", password));
    const JobRun r = RunJob(MakeMessage().packets, &none, L"kept");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.cancelled, 1);
    EXPECT_EQ(r.text, L"kept");
}

} // namespace
