// Shared pieces of the decoding tests: a scripted user interface (passwords
// or Cancel, answers to questions, a record of every message), password
// messages put together from the library's packet functions with fixed
// random bytes, and the fixture files.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/MessageDecoding.h"
#include "CertificateLib/CompressAlgs/CompressAlg.h"
#include "CertificateLib/PasswordBuffer.h"
#include "CertificateLib/RandomPool.h"
#include "CertificateLib/openpgp/PgpArmor.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "CertificateLib/openpgp/PgpPacket.h"
#include "resources/resource.h"
#include "support/Instance.h"

namespace decodekit {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- the user

class ScriptedUi : public cDecodeUi {
public:
    struct Prompt {
        std::wstring caption, info;
    };
    struct Message {
        HWND owner;
        std::wstring text, caption;
        uint32_t flags;
    };

    // Each prompt takes the next answer; none left means Cancel.
    std::deque<std::wstring> passwords;
    std::deque<bool> cancels; // parallel to passwords when given: true = Cancel
    std::deque<int> answers;  // to Yes/No questions; none left means No
    std::vector<Prompt> prompts;
    std::vector<Message> messages;
    int hides = 0, shows = 0;

    void Answer(const std::wstring& pw) { passwords.push_back(pw), cancels.push_back(false); }
    void Cancel() { passwords.push_back(L""), cancels.push_back(true); }

    bool AskPassword(const wchar_t* caption, const wchar_t* info, cPasswordBuffer& password) override
    {
        prompts.push_back({caption ? caption : L"", info ? info : L""});
        if (passwords.empty())
            return false;
        const std::wstring pw = passwords.front();
        const bool cancel = cancels.front();
        passwords.pop_front();
        cancels.pop_front();
        if (cancel)
            return false;
        password.SetText(pw.c_str(), 65001, false);
        return true;
    }
    int ShowMessage(HWND owner, const wchar_t* text, const wchar_t* caption, uint32_t flags) override
    {
        messages.push_back({owner, text ? text : L"", caption ? caption : L"", flags});
        if ((flags & 0xF) == MB_YESNO) {
            if (answers.empty())
                return IDNO;
            const int a = answers.front();
            answers.pop_front();
            return a;
        }
        return IDOK;
    }
    void ShowWaitWindow(bool show) override { ++(show ? shows : hides); }
    size_t Count(const std::wstring& text) const
    {
        size_t n = 0;
        for (const auto& m : messages)
            n += m.text == text;
        return n;
    }
};

// The module's string table is the one the tests read: Glyphseal.dll, beside
// the test executable.
inline void UseModuleStrings()
{
    static HMODULE module = [] {
        wchar_t path[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring s(path, n);
        s = s.substr(0, s.find_last_of(L"\\/") + 1) + L"Glyphseal.dll";
        return LoadLibraryW(s.c_str());
    }();
    g_instanceHolder.Init(module, nullptr);
}

// ---------------------------------------------------------------- text

inline std::wstring Widen(const std::string& s, UINT cp = CP_UTF8)
{
    if (s.empty())
        return std::wstring();
    int n = MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(cp, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

inline std::wstring Text(const cWCS& s) { return std::wstring(s.GetBuffer() ? s.GetBuffer() : L"", s.GetLength()); }

// ---------------------------------------------------------------- fixtures

inline std::string FixturePath(const std::string& name)
{
    std::string dir = GS_TEST_DATA_DIR;
    if (!dir.empty() && dir[0] == '/')
        dir = "Z:" + dir; // Wine's drive for the Unix root
    return dir + "/decode/" + name;
}

inline std::string ReadFixture(const std::string& name)
{
    std::ifstream f(FixturePath(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------- messages

inline Bytes Framed(uint8_t tag, const Bytes& body)
{
    cPacketBuffer pb(tag, body.data(), body.size());
    cSecureBuffer out;
    if (!pb.WriteTo(out, false))
        return Bytes();
    return Bytes(out.data, out.data + out.length);
}

inline void Add(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// A literal packet body written by hand: format byte, empty name, date.
inline Bytes LiteralBody(const std::string& data, uint8_t format = 'b')
{
    Bytes b(6 + data.size());
    b[0] = format;
    b[2] = 0x65, b[3] = 0x53, b[4] = 0xF1;
    if (!data.empty())
        std::memcpy(&b[6], data.data(), data.size());
    return b;
}

inline Bytes Compressed(const Bytes& packets)
{
    uint32_t zl = cmp_getBound(2, static_cast<uint32_t>(packets.size()));
    Bytes comp(zl + 1);
    comp[0] = 2;
    EXPECT_EQ(cmp_compressById(2, comp.data() + 1, &zl, packets.data(), static_cast<uint32_t>(packets.size())), 0u);
    comp.resize(zl + 1);
    return comp;
}

// Prefix, quick check, the packets and the modification-detection code, not
// yet encrypted.
inline Bytes SeipdPlaintext(const Bytes& inner, uint8_t prefixSeed = 0x5A)
{
    uint8_t prefix[16];
    for (int i = 0; i < 16; ++i)
        prefix[i] = static_cast<uint8_t>(prefixSeed + 7 * i);
    rnd_setPool(prefix, 16);
    int32_t pl = 0;
    pgp_buildSeipdPlaintext(nullptr, &pl, 16, nullptr, static_cast<int32_t>(inner.size()));
    Bytes plain(static_cast<size_t>(pl));
    EXPECT_EQ(pgp_buildSeipdPlaintext(plain.data(), &pl, 16, inner.data(), static_cast<int32_t>(inner.size())), 0);
    rnd_setPool(nullptr, 0);
    return plain;
}

struct MessageRecipe {
    std::string text = "Our own message.\n";
    uint8_t format = 'b';
    std::string password = "correct horse battery";
    bool compress = true;
    bool encryptedKey = true;     // false: the string-to-key output is the session key
    uint8_t keyAlgorithm = 9;     // the algorithm byte inside the encrypted session key
    int sessionPackets = 1;       // symmetric-key session packets in front
    bool publicKeyPacketFirst = false;
    int32_t count = 65536;
};

struct Message {
    Bytes packets;       // the binary message
    size_t seipdStart = 0; // offset of the encrypted-data packet
    size_t seipdBody = 0;  // offset of its body (the version byte)
    Bytes sessionKey;
};

inline Message MakeMessage(const MessageRecipe& s = MessageRecipe())
{
    Message m;
    m.sessionKey.resize(32);
    for (int i = 0; i < 32; ++i)
        m.sessionKey[i] = static_cast<uint8_t>(0xA0 ^ (i * 29));
    const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    Bytes skesk;
    int32_t n = 0;
    const uint8_t* sk = s.encryptedKey ? m.sessionKey.data() : nullptr;
    const int32_t skl = s.encryptedKey ? 32 : 0;
    pgp_writeSkesk(nullptr, &n, s.keyAlgorithm, sk, skl, 9, s.password.c_str(), 2, salt, s.count);
    skesk.resize(static_cast<size_t>(n));
    EXPECT_EQ(pgp_writeSkesk(skesk.data(), &n, s.keyAlgorithm, sk, skl, 9, s.password.c_str(), 2, salt, s.count), 0);
    if (!s.encryptedKey) {
        PgpS2k s2k;
        s2k.Read(skesk.data() + 2, 11);
        s2k.cipher = 9;
        int32_t kl = 32;
        pgp_s2kDeriveKey(m.sessionKey.data(), &kl, reinterpret_cast<const uint8_t*>(s.password.data()),
                         static_cast<uint32_t>(s.password.size()), &s2k);
    }

    Bytes inner = Framed(11, LiteralBody(s.text, s.format));
    if (s.compress)
        inner = Framed(8, Compressed(inner));
    Bytes plain = SeipdPlaintext(inner);
    cSymAlgHandle aes;
    EXPECT_EQ(sym_create(aes.out(), 9, m.sessionKey.data(), 32), 0);
    sym_cfbInit(aes.get(), nullptr);
    sym_cfbEncrypt(aes.get(), plain.data(), plain.data(), plain.size());
    Bytes seipd = {1};
    Add(seipd, plain);

    if (s.publicKeyPacketFirst) {
        Bytes pkesk = {3, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0x00, 0x08, 0x5A};
        Add(m.packets, Framed(1, pkesk));
    }
    for (int i = 0; i < s.sessionPackets; ++i)
        Add(m.packets, Framed(3, skesk));
    const Bytes framed = Framed(18, seipd);
    // The body starts behind the header, which is as long as the framing
    // leaves in front of the first chunk.
    int32_t hl = 0, bl = 0;
    uint8_t partial = 0, tag = 0;
    pgp_readPacketHeader(&tag, &hl, &bl, &partial, framed.data(), static_cast<int32_t>(framed.size()));
    m.seipdStart = m.packets.size();
    m.seipdBody = m.seipdStart + static_cast<size_t>(hl);
    Add(m.packets, framed);
    return m;
}

inline std::string Armour(const Bytes& packets, const ArmorMarkerPair& markers = kArmorEncodedMessage)
{
    cSecureBuffer out;
    EXPECT_TRUE(pgp_armor(out, packets.data(), static_cast<int32_t>(packets.size()), markers.begin, markers.end,
                          "Glyphseal test", nullptr, 0));
    return std::string(reinterpret_cast<char*>(out.data), static_cast<size_t>(out.length));
}

inline Bytes Dearmour(const std::string& text)
{
    cSecureBuffer raw;
    if (!pgp_dearmorMessage(raw, text.c_str(), static_cast<int32_t>(text.size())))
        return Bytes();
    return Bytes(raw.data, raw.data + raw.length);
}

// Runs one job over binary packets; the job's flags and counters stay for
// the caller to read.
struct JobRun {
    bool ok = false;
    uint8_t cancelled = 0;
    int32_t restarts = 0;
    std::wstring text, info;
};

template <typename Job = cDecodeJob>
inline JobRun RunJob(const Bytes& packets, cDecodeUi* ui, const std::wstring& before = L"",
                     int32_t codePage = 65001)
{
    cWCStr out(before.c_str());
    Job job(&out, packets.data(), static_cast<int32_t>(packets.size()), nullptr, nullptr, codePage, ui);
    JobRun r;
    r.ok = job.RunDecoding();
    r.cancelled = job.cancelled;
    r.restarts = job.restarts;
    r.text = Text(out);
    r.info = Text(job.infoText);
    g_sessionCipher.Release();
    return r;
}

} // namespace decodekit
