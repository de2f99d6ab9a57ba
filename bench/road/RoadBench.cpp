// The encode and decode roads of the module timed in process, for
// bench/road_vs_gpg.py: the real EncodeByPassword and DecodeArmouredText on
// a text or a message read from a file, with the seed bytes gathered fast (as
// the encode tests do) and a decode interface that answers the password and
// says Yes to the size question. Prints one line of key=value figures.
//
// usage: gs_road_bench encode TEXT-FILE PASSWORD OUT-FILE
//        gs_road_bench decode ARMOURED-FILE PASSWORD OUT-FILE
//        gs_road_bench seeds KEYS-FOLDER
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/DecodeUi.h"
#include "app/KeyManagerApi.h"
#include "app/MessageDecoding.h"
#include "app/MessageEncoding.h"
#include "app/PublicKeyEncoding.h"
#include "CertificateLib/PasswordBuffer.h"
#include "CertificateLib/openpgp/PgpPacket.h"
#include "CertificateLib/pubkey/Pka.h"
#include "tests/win32/FastSeeds.h"

namespace {

const wchar_t kPlainText[] = L"A short text for the seed timing.\r\n";
// The armour's "Version: " text, as the module's window gives it.
const char kVersion[] = "Glyphseal";

double Now()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool ReadAll(const char* path, std::string& out)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return false;
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    return fclose(f) == 0;
}

bool WriteAll(const char* path, const char* bytes, size_t n)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    const bool ok = fwrite(bytes, 1, n, f) == n;
    return fclose(f) == 0 && ok;
}

std::wstring Widen(const std::string& s)
{
    if (s.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

bool WriteUtf8(const char* path, const cWCS& text)
{
    const int units = text.GetLength();
    if (units <= 0)
        return WriteAll(path, "", 0);
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.GetBuffer(), units, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.GetBuffer(), units, &s[0], n, nullptr, nullptr);
    return WriteAll(path, s.data(), s.size());
}

PROCESS_MEMORY_COUNTERS Memory()
{
    PROCESS_MEMORY_COUNTERS m = {};
    m.cb = sizeof m;
    GetProcessMemoryInfo(GetCurrentProcess(), &m, sizeof m);
    return m;
}

void Report(const char* road, double seconds, size_t in, size_t out, const PROCESS_MEMORY_COUNTERS& before)
{
    const PROCESS_MEMORY_COUNTERS after = Memory();
    printf("road=%s ms=%.3f in=%zu out=%zu ws_before=%lu peak_ws=%lu private_before=%lu peak_private=%lu\n", road,
           seconds * 1000.0, in, out, static_cast<unsigned long>(before.WorkingSetSize),
           static_cast<unsigned long>(after.PeakWorkingSetSize), static_cast<unsigned long>(before.PagefileUsage),
           static_cast<unsigned long>(after.PeakPagefileUsage));
}

// The decode interface of the bench: the one password, Yes to every
// question, nothing shown.
class BenchUi : public cDecodeUi {
public:
    explicit BenchUi(const std::string& password) : password_(Widen(password)) {}
    bool AskPassword(const wchar_t*, const wchar_t*, cPasswordBuffer& password) override
    {
        if (asked_++ > 0)
            return false; // a second prompt means the password was wrong
        password.SetText(password_.c_str(), 65001, false);
        return true;
    }
    int ShowMessage(HWND, const wchar_t*, const wchar_t*, uint32_t flags) override
    {
        ++questions;
        return (flags & 0xF) == MB_YESNO ? IDYES : IDOK;
    }
    void ShowWaitWindow(bool) override {}
    void SetWaitCursor(bool) override {}
    bool LoadText(uint32_t, cWCS& out) override
    {
        out.Assign(L"", 0);
        return false;
    }
    int questions = 0;

private:
    std::wstring password_;
    int asked_ = 0;
};

int Encode(const char* textFile, const char* password, const char* outFile)
{
    std::wstring text;
    size_t textBytes = 0;
    {
        std::string utf8;
        if (!ReadAll(textFile, utf8) || utf8.empty()) {
            fprintf(stderr, "cannot read %s\n", textFile);
            return 2;
        }
        textBytes = utf8.size();
        text = Widen(utf8);
    }
    cWCS out;
    bool ok;
    double seconds;
    PROCESS_MEMORY_COUNTERS before;
    {
        fastseeds::FastSeeds seeds(false, L"gs_road_bench_seed");
        before = Memory();
        const double t0 = Now();
        ok = EncodeByPassword(kVersion, out, text.c_str(), static_cast<int32_t>(text.size()), kEncodeCipher, password);
        seconds = Now() - t0;
    }
    if (!ok) {
        fprintf(stderr, "encoding failed\n");
        return 1;
    }
    Report("encode", seconds, textBytes, static_cast<size_t>(out.GetLength()), before);
    return WriteUtf8(outFile, out) ? 0 : 1;
}

int Decode(const char* messageFile, const char* password, const char* outFile)
{
    std::wstring text;
    size_t messageBytes = 0;
    {
        std::string armoured;
        if (!ReadAll(messageFile, armoured) || armoured.empty()) {
            fprintf(stderr, "cannot read %s\n", messageFile);
            return 2;
        }
        messageBytes = armoured.size();
        text = Widen(armoured);
    }
    BenchUi ui(password);
    SetDecodeUi(&ui);
    cWCS out;
    const PROCESS_MEMORY_COUNTERS before = Memory();
    const double t0 = Now();
    const bool ok = DecodeArmouredText(nullptr, out, text.c_str(), static_cast<int32_t>(text.size()), nullptr,
                                       nullptr, nullptr, 65001);
    const double seconds = Now() - t0;
    SetDecodeUi(nullptr);
    if (!ok || out.GetLength() <= 0) {
        fprintf(stderr, "decoding failed\n");
        return 1;
    }
    Report("decode", seconds, messageBytes, static_cast<size_t>(out.GetLength()), before);
    printf("questions=%d\n", ui.questions);
    return WriteUtf8(outFile, out) ? 0 : 1;
}

// ---------------------------------------------------------------- seeds

std::vector<uint8_t> PacketOfTag(const std::string& file, uint8_t wanted, bool framed)
{
    std::string data;
    if (!ReadAll(file.c_str(), data))
        return {};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data());
    int32_t offset = 0;
    while (offset < static_cast<int32_t>(data.size())) {
        const int32_t start = offset;
        uint8_t tag = 0;
        const uint8_t* body = nullptr;
        int32_t len = 0;
        if (pgp_readPacket(&tag, &body, &len, bytes, static_cast<int32_t>(data.size()), &offset) != CR_OK || len < 0)
            break;
        if (tag == wanted)
            return framed ? std::vector<uint8_t>(bytes + start, bytes + offset) : std::vector<uint8_t>(body, body + len);
    }
    return {};
}

// One encoding of a short text, timed; fast seeds or the real gathering.
double TimeOnce(bool fast, const std::vector<uint8_t>* recipient)
{
    std::unique_ptr<fastseeds::FastSeeds> seeds;
    if (fast)
        seeds.reset(new fastseeds::FastSeeds(false, L"gs_road_bench_seed"));
    cWCS out;
    const double t0 = Now();
    bool ok;
    if (recipient) {
        cPKAHandle key;
        uint8_t keyId[8] = {0};
        ok = LoadRecipientKey(key.out(), kKeyKindPgp, recipient->data(), static_cast<int32_t>(recipient->size()),
                              keyId) == CR_OK &&
             EncodeByPublicKey(kVersion, out, kPlainText, -1, key.get(), keyId);
    } else {
        ok = EncodeByPassword(kVersion, out, kPlainText, -1, kEncodeCipher, "bench password 1");
    }
    const double seconds = Now() - t0;
    return ok ? seconds : -1.0;
}

int Seeds(const std::string& keys)
{
    const std::vector<uint8_t> rsa = PacketOfTag(keys + "\\pgp_rsa_pub.gpg", 6, true);
    const std::vector<uint8_t> elgamal = PacketOfTag(keys + "\\pgp_dsa_pub.gpg", 14, false);
    if (rsa.empty() || elgamal.empty()) {
        fprintf(stderr, "cannot read the key fixtures in %s\n", keys.c_str());
        return 2;
    }
    const struct {
        const char* name;
        const std::vector<uint8_t>* key;
    } roads[] = {{"password", nullptr}, {"rsa", &rsa}, {"elgamal", &elgamal}};
    int failures = 0;
    for (const auto& r : roads) {
        const double fast = TimeOnce(true, r.key);
        const double real = TimeOnce(false, r.key);
        if (fast < 0 || real < 0) {
            fprintf(stderr, "%s: encoding failed\n", r.name);
            ++failures;
            continue;
        }
        printf("seeds=%s real_ms=%.1f fast_ms=%.1f seed_delay_ms=%.1f\n", r.name, real * 1000.0, fast * 1000.0,
               (real - fast) * 1000.0);
    }
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "encode" && argc == 5)
        return Encode(argv[2], argv[3], argv[4]);
    if (mode == "decode" && argc == 5)
        return Decode(argv[2], argv[3], argv[4]);
    if (mode == "seeds" && argc == 3)
        return Seeds(argv[2]);
    fprintf(stderr, "usage: gs_road_bench encode TEXT PASSWORD OUT | decode MESSAGE PASSWORD OUT | seeds KEYS\n");
    return 2;
}
