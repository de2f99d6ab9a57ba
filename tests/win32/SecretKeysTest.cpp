// Decoding with secret keys: the key manager stand-in's database (looked up
// by the packet's key ID, or every X.509 and SSH key for a hidden
// recipient), a key file picked in the browser, the key's password prompt,
// and the cancels that end the decoding.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/win32/DecodeTestKit.h"
#include "app/SecretKeyList.h"
#include "app/SecretKeys.h"
#include "CertificateLib/asn1/X509.h"
#include "CertificateLib/pubkey/Pka.h"

using namespace decodekit;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string DataDir()
{
    std::string dir = GS_TEST_DATA_DIR;
    if (!dir.empty() && dir[0] == '/')
        dir = "Z:" + dir;
    return dir;
}

std::string KeyFixture(const std::string& name) { return ReadFile(DataDir() + "/keys/" + name); }

std::string Base64(const std::string& in)
{
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t v = uint8_t(in[i]) << 16;
        if (i + 1 < in.size())
            v |= uint8_t(in[i + 1]) << 8;
        if (i + 2 < in.size())
            v |= uint8_t(in[i + 2]);
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += i + 1 < in.size() ? k[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? k[v & 63] : '=';
    }
    return out;
}

// The stand-in key manager's files: "<kind>.S.<hex ID>.key", the user text
// on the first line, then the key block.
void WriteKey(const std::wstring& folder, const std::wstring& name, const std::string& user,
              const std::string& block)
{
    const std::string all = user + "\n" + block;
    HANDLE f = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(f, all.data(), static_cast<DWORD>(all.size()), &put, nullptr);
    CloseHandle(f);
}

struct EnvVar {
    std::wstring name;
    EnvVar(const wchar_t* n, const std::wstring& v) : name(n) { SetEnvironmentVariableW(n, v.c_str()); }
    ~EnvVar() { SetEnvironmentVariableW(name.c_str(), nullptr); }
};

// An empty database folder of this process, removed afterwards.
struct Database {
    std::wstring folder;
    std::vector<std::wstring> files;
    EnvVar env;
    static std::wstring MakeFolder()
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        std::wstring f = std::wstring(base) + L"gs_seckeys_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(f.c_str(), nullptr);
        return f;
    }
    Database() : folder(MakeFolder()), env(L"GS_KEYMAN_DB", folder) {}
    ~Database()
    {
        for (const auto& f : files)
            DeleteFileW(f.c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void Put(const std::wstring& name, const std::string& user, const std::string& block)
    {
        WriteKey(folder, name, user, block);
        files.push_back(folder + L"\\" + name);
    }
};

const wchar_t kRsaUser[] = L"Fixture RSA <rsa@fixture.test>";
const char kRsaUserUtf8[] = "Fixture RSA <rsa@fixture.test>";
const wchar_t kRsaSubkey[] = L"2.S.8349AB4C8EA51E75.key";
const wchar_t kClearSubkey[] = L"2.S.BF271B57826FA35D.key";

std::string Passphrase()
{
    std::string p = KeyFixture("pgp_passphrase.txt");
    while (!p.empty() && (p.back() == '\n' || p.back() == '\r'))
        p.pop_back();
    return p;
}

class SecretKeyDecode : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseModuleStrings();
        g_sessionCipher.Release();
        g_secretKeys.Clear();
        plain = Widen(ReadFixture("plain.txt"));
        ASSERT_FALSE(plain.empty());
    }
    void TearDown() override
    {
        g_secretKeys.Clear();
        g_sessionCipher.Release();
        SetDecodeUi(nullptr);
    }
    JobRun Run(const std::string& fixture) { return RunJob(Dearmour(ReadFixture(fixture)), &ui); }
    // The whole road with its report: true/false and the messages shown.
    bool Report(const std::string& fixture)
    {
        SetDecodeUi(&ui);
        const std::wstring text = Widen(ReadFixture(fixture));
        cWCStr out;
        return DecodeTextAndReport(nullptr, out, text.c_str(), static_cast<int32_t>(text.size()), nullptr, nullptr,
                                   nullptr, 65001);
    }
    Database db;
    ScriptedUi ui;
    std::wstring plain;
};

TEST_F(SecretKeyDecode, DatabaseKeyByIdAsksItsPasswordWrongThenRight)
{
    db.Put(kRsaSubkey, kRsaUserUtf8, KeyFixture("pgp_rsa_sec.gpg"));
    ui.Answer(L"not the passphrase");
    ui.Answer(Widen(Passphrase()));
    const JobRun r = Run("gpg_to_rsa_key.asc");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, plain);
    EXPECT_EQ(r.info, std::wstring(L"Decoded by secret key: <") + kRsaUser + L">");
    ASSERT_EQ(ui.prompts.size(), 2u);
    for (const auto& p : ui.prompts) {
        EXPECT_EQ(p.caption, L"Enter password for secret key");
        EXPECT_EQ(p.info, std::wstring(L"Key User ID:      ") + kRsaUser);
    }
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, L"The password you entered is invalid");
    EXPECT_EQ(ui.messages[0].flags, static_cast<uint32_t>(MB_ICONINFORMATION));
    EXPECT_EQ(g_secretKeys.Count(), 0); // cleared when the decoding ended
}

TEST_F(SecretKeyDecode, UnprotectedKeyNeedsNoPrompt)
{
    db.Put(kClearSubkey, "Fixture Clear RSA <crsa@fixture.test>", KeyFixture("pgp_rsa_clear_sec.gpg"));
    const JobRun r = Run("gpg_to_clear_rsa_key.asc");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, plain);
    EXPECT_EQ(r.info, L"Decoded by secret key: <Fixture Clear RSA <crsa@fixture.test>>");
    EXPECT_TRUE(ui.prompts.empty());
    EXPECT_TRUE(ui.messages.empty());
}

// Not in the database: the question names the ID; Yes opens the browser at
// "C:\", where the key file is picked.
TEST_F(SecretKeyDecode, PickedKeyFile)
{
    const std::wstring picked = L"C:\\" + std::wstring(kRsaSubkey);
    WriteKey(L"C:", kRsaSubkey, kRsaUserUtf8, KeyFixture("pgp_rsa_sec.gpg"));
    EnvVar browse(L"GS_KEYMAN_BROWSE", kRsaSubkey);
    ui.answers.push_back(IDYES);
    ui.Answer(Widen(Passphrase()));
    const JobRun r = Run("gpg_to_rsa_key.asc");
    DeleteFileW(picked.c_str());
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, plain);
    EXPECT_EQ(r.info, std::wstring(L"Decoded by secret key: <") + kRsaUser + L">");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, L"Secret key is not found in local database.\nID - '83 49 AB 4C 8E A5 1E 75 '\n\n"
                                   L"Do you want to use secret key from another location?");
    EXPECT_EQ(ui.messages[0].flags, static_cast<uint32_t>(MB_ICONQUESTION | MB_YESNO));
    EXPECT_EQ(ui.prompts.size(), 1u);
}

// Each cancel ends the decoding with the road's one error report.
TEST_F(SecretKeyDecode, CancelsEndWithTheDecodingError)
{
    struct Case {
        const char* what;
        bool inDatabase; // else the question is answered No
        bool browseCancelled;
    };
    const Case cases[] = {{"question answered No", false, false},
                          {"browser cancelled", false, true},
                          {"key password cancelled", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Database d;
        ScriptedUi u;
        if (c.inDatabase) {
            d.Put(kRsaSubkey, kRsaUserUtf8, KeyFixture("pgp_rsa_sec.gpg"));
            u.Cancel();
        }
        if (c.browseCancelled)
            u.answers.push_back(IDYES); // to the browser, which no pick ends
        SetDecodeUi(&u);
        const std::wstring text = Widen(ReadFixture("gpg_to_rsa_key.asc"));
        cWCStr out(L"out");
        EXPECT_FALSE(DecodeTextAndReport(nullptr, out, text.c_str(), static_cast<int32_t>(text.size()), nullptr,
                                         nullptr, nullptr, 65001));
        EXPECT_EQ(Text(out), L"out");
        ASSERT_FALSE(u.messages.empty());
        EXPECT_EQ(u.messages.back().text, L"Error in decoding text.");
        EXPECT_EQ(u.Count(L"Error in decoding text."), 1u);
        EXPECT_EQ(g_secretKeys.Count(), 0);
        SetDecodeUi(nullptr);
    }
}

// A message to the RSA key of the PKCS #12 fixtures with a hidden recipient:
// a public-key session packet with a zero key ID, then a password
// message's data.
Bytes HiddenRecipientMessage(const std::string& p8)
{
    Pkcs8PrivateKeyInfo info;
    cPKAHandle priv, pub;
    if (info.Parse(reinterpret_cast<const uint8_t*>(p8.data()), static_cast<int32_t>(p8.size())) != CR_OK ||
        pka_createPrivateFromPkcs8(priv.out(), info) != CR_OK || priv->GetPublicKey(pub.out()) != CR_OK)
        return Bytes();
    MessageRecipe recipe;
    recipe.sessionPackets = 0;
    const Message m = MakeMessage(recipe);
    const int32_t k = pub->GetKeySize();
    Bytes block(static_cast<size_t>(k));
    int32_t encLength = 0;
    if (pgp_encodeSessionKey(block.data(), k, 9, m.sessionKey.data(), 32) != CR_OK ||
        pka_encrypt(pub.get(), nullptr, &encLength, block.data(), k) != CR_BUFFER_TOO_SMALL)
        return Bytes();
    Bytes pkesk = {3, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    pkesk.resize(10 + static_cast<size_t>(encLength));
    if (pka_encrypt(pub.get(), pkesk.data() + 10, &encLength, block.data(), k) != CR_OK)
        return Bytes();
    pkesk.resize(10 + static_cast<size_t>(encLength));
    Bytes packets = Framed(1, pkesk);
    Add(packets, m.packets);
    return packets;
}

// A hidden recipient: one prompt for every X.509 and SSH key of the
// database; the SSH key (listed last) is tried first and fails, the
// PKCS #12 key decodes.
TEST_F(SecretKeyDecode, HiddenRecipientTriesEveryX509AndSshKey)
{
    const std::string p12 = ReadFile(DataDir() + "/pkcs12/3des.p12");
    const std::string p8 = ReadFile(DataDir() + "/pkcs12/rsa1024.p8.der");
    ASSERT_FALSE(p12.empty());
    ASSERT_FALSE(p8.empty());
    const std::string ssh = KeyFixture("ssh_rsa_key.bin");
    std::string sshFile = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    const std::string b64 = Base64(ssh);
    for (size_t i = 0; i < b64.size(); i += 70)
        sshFile += b64.substr(i, 70) + "\n";
    sshFile += "-----END OPENSSH PRIVATE KEY-----\n";
    db.Put(L"1.S.0A0B0C0D.key", "CN=Fixture", p12);
    db.Put(L"5.S.DEADBEEF.key", "ssh-rsa fixture", sshFile);
    {
        // Both keys open with the one password; the SSH key is listed last.
        ScriptedUi u;
        u.Answer(L"test-pass");
        {
            cPKAHandle sk;
            cWCS note;
            EXPECT_EQ(ParseSshPrivateKey(sk.out(), reinterpret_cast<const uint8_t*>(sshFile.data()),
                                         static_cast<int32_t>(sshFile.size()), nullptr, &note), CR_OK);
            EXPECT_TRUE(sk);
            cWCS all;
            EXPECT_TRUE(ListSecretKeys(all));
            EXPECT_EQ(Text(all), L"X509=0A0B0C0D CN=Fixture\nSSH=DEADBEEF ssh-rsa fixture\n");
        }
        ASSERT_TRUE(LoadAllSecretKeys(g_secretKeys, &u));
        ASSERT_EQ(g_secretKeys.Count(), 2);
        EXPECT_STREQ(g_secretKeys.At(0).Name(), "CN=Fixture");
        EXPECT_STREQ(g_secretKeys.At(1).Name(), "ssh-rsa fixture");
        EXPECT_NE(g_secretKeys.At(1).key, nullptr);
        g_secretKeys.Clear();
    }

    const Bytes packets = HiddenRecipientMessage(p8);
    ASSERT_FALSE(packets.empty());
    ui.Answer(L"test-pass");
    const JobRun r = RunJob(packets, &ui);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.text, L"Our own message.\n");
    EXPECT_EQ(r.info, L"Decoded by secret key: <CN=Fixture>");
    ASSERT_EQ(ui.prompts.size(), 1u);
    EXPECT_EQ(ui.prompts[0].caption, L"Enter password for secret key");
    EXPECT_EQ(ui.prompts[0].info, L"Secret key from local database");
    EXPECT_TRUE(ui.messages.empty());
}

// With a hidden recipient, a key that cannot decrypt at all (a DSA key from
// a PKCS #12 file answers the size query with 30) is passed over: the RSA
// key decodes whether the DSA key is listed last (and so tried first) or
// first.
TEST_F(SecretKeyDecode, HiddenRecipientPassesOverAKeyThatCannotDecrypt)
{
    const std::string rsa = ReadFile(DataDir() + "/pkcs12/3des.p12");
    const std::string dsa = ReadFile(DataDir() + "/pkcs12/dsa_3des.p12");
    ASSERT_FALSE(rsa.empty());
    ASSERT_FALSE(dsa.empty());
    {
        // The DSA key reads, and cannot decrypt.
        cPasswordBuffer password;
        password.SetText(L"test-pass", 65001, false);
        ScriptedUi u;
        cPKAHandle key;
        ASSERT_TRUE(ReadPkcs12SecretKey(&u, reinterpret_cast<const uint8_t*>(dsa.data()),
                                        static_cast<int32_t>(dsa.size()), key.out(), &password));
        int32_t need = 0;
        const uint8_t mpi[] = {0x00, 0x08, 0x5A};
        EXPECT_EQ(pka_decrypt(key.get(), nullptr, &need, mpi, 3), CR_PKA_FAILED);
    }
    const Bytes packets = HiddenRecipientMessage(ReadFile(DataDir() + "/pkcs12/rsa1024.p8.der"));
    ASSERT_FALSE(packets.empty());
    for (bool dsaLast : {true, false}) {
        SCOPED_TRACE(dsaLast ? "DSA listed last" : "DSA listed first");
        Database d;
        d.Put(dsaLast ? L"1.S.0B.key" : L"1.S.0A.key", "CN=DSA", dsa);
        d.Put(dsaLast ? L"1.S.0A.key" : L"1.S.0B.key", "CN=RSA", rsa);
        cWCS all;
        ASSERT_TRUE(ListSecretKeys(all));
        EXPECT_EQ(Text(all), dsaLast ? L"X509=0A CN=RSA\nX509=0B CN=DSA\n" : L"X509=0A CN=DSA\nX509=0B CN=RSA\n");
        ScriptedUi u;
        u.Answer(L"test-pass");
        const JobRun r = RunJob(packets, &u);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.text, L"Our own message.\n");
        EXPECT_EQ(r.info, L"Decoded by secret key: <CN=RSA>");
        EXPECT_EQ(u.prompts.size(), 1u);
        EXPECT_TRUE(u.messages.empty());
    }
}

// Key names cross in the default code page (UTF-8): a user text beyond any
// ANSI code page reaches the key's password prompt and the status line
// whole, on the road by key ID and on the hidden recipient's.
TEST_F(SecretKeyDecode, NonLatinKeyNamesStayWhole)
{
    const char kUserUtf8[] = "\xC5\x81ukasz \xCE\x96\xCE\xAE\xCE\xBD\xCF\x89\xCE\xBD <z@example.org>";
    const std::wstring user = L"\u0141ukasz \u0396\u03AE\u03BD\u03C9\u03BD <z@example.org>";
    ASSERT_EQ(Widen(kUserUtf8), user);
    {
        db.Put(kRsaSubkey, kUserUtf8, KeyFixture("pgp_rsa_sec.gpg"));
        ui.Answer(Widen(Passphrase()));
        const JobRun r = Run("gpg_to_rsa_key.asc");
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.info, L"Decoded by secret key: <" + user + L">");
        ASSERT_EQ(ui.prompts.size(), 1u);
        EXPECT_EQ(ui.prompts[0].info, L"Key User ID:      " + user);
    }
    {
        Database d;
        d.Put(L"1.S.0A0B0C0D.key", kUserUtf8, ReadFile(DataDir() + "/pkcs12/3des.p12"));
        ScriptedUi u;
        u.Answer(L"test-pass");
        const JobRun r = RunJob(HiddenRecipientMessage(ReadFile(DataDir() + "/pkcs12/rsa1024.p8.der")), &u);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.info, L"Decoded by secret key: <" + user + L">");
    }
}

// A picked PKCS #12 key has no OpenPGP ID: the "not compatible" question;
// Yes tries it, it does not open the session key, and the "try another
// secret key" question answered No ends the decoding.
TEST_F(SecretKeyDecode, PickedKeyOfAnotherIdAsksFirst)
{
    const std::wstring picked = L"C:\\1.S.0A0B0C0D.key";
    WriteKey(L"C:", L"1.S.0A0B0C0D.key", "CN=Fixture", ReadFile(DataDir() + "/pkcs12/3des.p12"));
    EnvVar browse(L"GS_KEYMAN_BROWSE", L"1.S.0A0B0C0D.key");
    ui.answers = {IDYES, IDYES, IDNO};
    ui.Answer(L"test-pass");
    const JobRun r = Run("gpg_to_rsa_key.asc");
    DeleteFileW(picked.c_str());
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(ui.prompts.size(), 1u);
    EXPECT_EQ(ui.prompts[0].info, L"User name: fixture key");
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[1].text, L"Public key ID inside the encoded message is not compatible with with the secret "
                                   L"key ID.\n\nDo you want to implement the secret key to decode the message?");
    EXPECT_EQ(ui.messages[2].text,
              L"Error in decoding session key by the secret key.\n\nDo you want to try another secret key?");
    EXPECT_EQ(ui.messages[2].flags, static_cast<uint32_t>(MB_YESNO));
    EXPECT_EQ(g_secretKeys.Count(), 0);
}

// Answers "not compatible" with No and "another location" with Yes, and
// notes how many keys the list held at each "not compatible".
class DecliningUi : public ScriptedUi {
public:
    std::vector<int32_t> listed;
    int ShowMessage(HWND owner, const wchar_t* text, const wchar_t* caption, uint32_t flags) override
    {
        ScriptedUi::ShowMessage(owner, text, caption, flags);
        const std::wstring t = text ? text : L"";
        if (t.find(L"not compatible") != std::wstring::npos) {
            listed.push_back(g_secretKeys.Count());
            return IDNO;
        }
        return t.find(L"another location") != std::wstring::npos ? IDYES : IDNO;
    }
};

// "Not compatible" answered No goes back to the key source; a source that
// hands the same key again (a PKCS #12 key carries a zero ID, so it never
// matches) ends the search as "no key obtained": one question, one copy of
// the key, one password prompt, and the road's one report. The database
// that files the key under the packet's ID, and the browser that picks the
// same file again.
TEST_F(SecretKeyDecode, SameKeyAfterNoEndsTheSearch)
{
    const std::string p12 = ReadFile(DataDir() + "/pkcs12/3des.p12");
    ASSERT_FALSE(p12.empty());
    for (bool inDatabase : {true, false}) {
        SCOPED_TRACE(inDatabase ? "database by ID" : "browsed file");
        Database d;
        const std::wstring picked = L"C:\\1.S.0A0B0C0D.key";
        if (inDatabase)
            d.Put(L"1.S.8349AB4C8EA51E75.key", "CN=Fixture", p12);
        else
            WriteKey(L"C:", L"1.S.0A0B0C0D.key", "CN=Fixture", p12);
        EnvVar browse(L"GS_KEYMAN_BROWSE", inDatabase ? L"" : L"1.S.0A0B0C0D.key");
        DecliningUi u;
        for (int i = 0; i < 6; ++i)
            u.Answer(L"test-pass");
        SetDecodeUi(&u);
        const std::wstring text = Widen(ReadFixture("gpg_to_rsa_key.asc"));
        cWCStr out(L"out");
        EXPECT_FALSE(DecodeTextAndReport(nullptr, out, text.c_str(), static_cast<int32_t>(text.size()), nullptr,
                                         nullptr, nullptr, 65001));
        if (!inDatabase)
            DeleteFileW(picked.c_str());
        SetDecodeUi(nullptr);
        EXPECT_EQ(Text(out), L"out");
        EXPECT_EQ(u.listed, std::vector<int32_t>{1});
        EXPECT_EQ(u.prompts.size(), 1u);
        ASSERT_FALSE(u.messages.empty());
        EXPECT_EQ(u.messages.back().text, L"Error in decoding text.");
        EXPECT_EQ(u.Count(L"Error in decoding text."), 1u);
        EXPECT_EQ(g_secretKeys.Count(), 0);
    }
}

// The PKCS #12 reader: its label from the friendlyName, a wrong password and
// then the right one, a damaged block.
TEST_F(SecretKeyDecode, Pkcs12ReaderPromptsAgainAndRefusesDamage)
{
    const std::string p12 = ReadFile(DataDir() + "/pkcs12/3des.p12");
    ASSERT_FALSE(p12.empty());
    ui.Answer(L"wrong-pass");
    ui.Answer(L"test-pass");
    cPKAHandle key;
    ASSERT_TRUE(ReadPkcs12SecretKey(&ui, reinterpret_cast<const uint8_t*>(p12.data()),
                                    static_cast<int32_t>(p12.size()), key.out(), nullptr));
    EXPECT_TRUE(key);
    ASSERT_EQ(ui.prompts.size(), 2u);
    EXPECT_EQ(ui.prompts[0].caption, L"Enter password for secret key");
    EXPECT_EQ(ui.prompts[0].info, L"User name: fixture key");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, L"The password you entered is invalid");

    ScriptedUi u;
    std::string damaged = p12;
    damaged[0] = 0x04;
    EXPECT_FALSE(ReadPkcs12SecretKey(&u, reinterpret_cast<const uint8_t*>(damaged.data()),
                                     static_cast<int32_t>(damaged.size()), key.out(), nullptr));
    EXPECT_FALSE(key);
    EXPECT_TRUE(u.prompts.empty());
    ASSERT_EQ(u.messages.size(), 1u);
    EXPECT_EQ(u.messages[0].text, L"Secret key packet is invalid.");
    EXPECT_EQ(u.messages[0].flags, static_cast<uint32_t>(MB_ICONERROR));
}

// A DER element of the tag around the bytes.
std::string Der(uint8_t tag, const std::string& content)
{
    uint8_t h[8];
    const size_t n = der_writeHeader(static_cast<uint32_t>(content.size()), tag, h);
    return std::string(reinterpret_cast<const char*>(h), n) + content;
}

std::string OidDer(const char* dotted)
{
    uint8_t buf[64];
    int32_t size = sizeof buf;
    const int32_t n = oid_fromText(buf, &size, dotted);
    return Der(0x06, std::string(reinterpret_cast<const char*>(buf), n > 0 ? static_cast<size_t>(n) : 0));
}

std::string Bmp(const std::wstring& text)
{
    std::string b;
    for (wchar_t c : text)
        b += static_cast<char>(c >> 8), b += static_cast<char>(c & 0xFF);
    return Der(0x1E, b);
}

// A PFX of one shrouded key bag with the attribute SET's content given: the
// call without a password tells the attributes and asks for the password.
std::string PfxWithAttributes(const std::string& attributes)
{
    const std::string params = Der(0x30, Der(0x04, "saltsalt") + Der(0x02, std::string(1, '\x01')));
    const std::string alg = Der(0x30, OidDer("1.2.840.113549.1.12.1.3") + params);
    const std::string epki = Der(0x30, alg + Der(0x04, std::string(16, 'x')));
    const std::string bag = Der(0x30, OidDer("1.2.840.113549.1.12.10.1.2") + Der(0xA0, epki) + Der(0x31, attributes));
    const std::string data = OidDer("1.2.840.113549.1.7.1");
    const std::string ci = Der(0x30, data + Der(0xA0, Der(0x04, Der(0x30, bag))));
    const std::string authSafe = Der(0x30, data + Der(0xA0, Der(0x04, Der(0x30, ci))));
    return Der(0x30, Der(0x02, std::string(1, '\x03')) + authSafe);
}

// The key's label is the friendlyName attribute as the DER reader finds it:
// after another attribute whose value holds the name's identifier bytes,
// and with a length of two bytes.
TEST_F(SecretKeyDecode, Pkcs12LabelIsTheFriendlyNameAttribute)
{
    const std::string friendlyOid = OidDer("1.2.840.113549.1.9.20");
    const std::string decoy = friendlyOid + Der(0x31, Bmp(L"decoy"));
    const std::string localKeyId = Der(0x30, OidDer("1.2.840.113549.1.9.21") + Der(0x31, Der(0x04, decoy)));
    const std::wstring longName(300, L'\x0436');
    struct Case {
        std::string attributes;
        std::wstring info;
    } cases[] = {
        {localKeyId + Der(0x30, friendlyOid + Der(0x31, Bmp(L"real name"))), L"User name: real name"},
        {Der(0x30, friendlyOid + Der(0x31, Bmp(longName))), L"User name: " + longName},
        {localKeyId, L"User name: Empty"},
        {Der(0x30, friendlyOid + Der(0x31, Der(0x0C, "utf8"))), L"User name: Empty"},
    };
    for (const Case& c : cases) {
        const std::string pfx = PfxWithAttributes(c.attributes);
        ScriptedUi u; // no answer: the prompt is cancelled
        cPKAHandle key;
        EXPECT_FALSE(ReadPkcs12SecretKey(&u, reinterpret_cast<const uint8_t*>(pfx.data()),
                                         static_cast<int32_t>(pfx.size()), key.out(), nullptr));
        EXPECT_TRUE(u.messages.empty());
        ASSERT_EQ(u.prompts.size(), 1u);
        // (Compared whole; a failure prints only the lengths.)
        EXPECT_TRUE(u.prompts[0].info == c.info)
            << u.prompts[0].info.size() << " units where " << c.info.size() << " were expected";
    }
}

// The list itself: search from the last entry, names copied, clear.
TEST(SecretKeyListTest, FindsTheLastEntryAndCopiesNames)
{
    SecretKeyList list;
    const uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    char name[] = "first";
    ASSERT_NE(list.Add(nullptr, name, a), nullptr);
    ASSERT_NE(list.Add(nullptr, "", b), nullptr);
    ASSERT_NE(list.Add(nullptr, "third", a), nullptr);
    for (int i = 0; i < 6; ++i)
        ASSERT_NE(list.Add(nullptr, "more", nullptr), nullptr); // grows past its first room
    name[0] = 'X';
    int32_t at = 7;
    ASSERT_TRUE(list.FindByKeyId(a, &at));
    EXPECT_EQ(at, 2);
    EXPECT_STREQ(list.At(0).Name(), "first");
    EXPECT_EQ(list.At(1).Name(), nullptr);
    const uint8_t none[8] = {7};
    EXPECT_FALSE(list.FindByKeyId(none, &at));
    EXPECT_EQ(at, -1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.FindByKeyId(a, &at));
}

} // namespace
