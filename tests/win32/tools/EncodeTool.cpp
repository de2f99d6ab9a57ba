// Writes password messages made by the encoder, for the peer decryption
// check: for each case, <name>.txt (the UTF-8 plain text), <name>.pw (the
// password), <name>.version (the armour's Version text: the owner's caption,
// empty for an owner without one and for no owner), and two encodings of
// the text, <name>.asc and <name>.again.asc.
// usage: gs_encode_tool OUTPUT-FOLDER
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/EncodeCommand.h"
#include "app/MessageEncoding.h"
#include "support/SeedGather.h"

namespace {

void YieldSleep(DWORD) { Sleep(0); }

bool WriteAll(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

std::string Utf8(const std::wstring& w)
{
    cMbsBuf b(w.c_str(), static_cast<int32_t>(w.size()), false, 65001);
    return std::string(b.GetData() ? b.GetData() : "", static_cast<size_t>(b.GetByteCount()));
}

std::string Encode(HWND owner, const std::wstring& text, const std::string& password, std::string* title)
{
    cWCS out;
    char version[256];
    ReadVersionTitle(owner, version);
    *title = version;
    if (!EncodeByPassword(version, out, text.c_str(), static_cast<int32_t>(text.size()), kEncodeCipher,
                          password.c_str()))
        return std::string();
    return Utf8(std::wstring(out.GetBuffer(), static_cast<size_t>(out.GetLength())));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: gs_encode_tool OUTPUT-FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::wstring seedRoot = std::wstring(L"C:\\windows\\fonts");
    SeedGatherSeams seams = {seedRoot.c_str(), &YieldSleep, nullptr, 0, false};
    SetSeedGatherSeamsForTest(&seams);

    HWND owner = CreateWindowExW(0, L"STATIC", L"Glyphseal \u00dcbersicht \u6771\u4eac", WS_POPUP, 0, 0, 10, 10,
                                 nullptr, nullptr, nullptr, nullptr);
    HWND uncaptioned = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    std::wstring large;
    for (int i = 0; large.size() < 300000; ++i)
        large += L"Zeile " + std::to_wstring(i) + L": gr\u00fc\u00dfe \u0416\u0443\u043a \u6771\u4eac\r\n";
    struct Case {
        const char* name;
        std::wstring text;
        std::string password;
        HWND owner;
    };
    const Case cases[] = {
        {"ascii", L"Hello from the encoder.\r\n", "correct horse 17", owner},
        {"nonascii", L"\u00c4rger \u00fcber \u00f6l, \u0416\u0443\u043a, \u6771\u4eac, \U0001F510", "correct horse 17",
         owner},
        {"emptylines", L"first\r\n\r\n\r\nafter three empty lines\r\n\r\n", "correct horse 17", owner},
        {"large", large, "correct horse 17", owner},
        {"utf8password", L"under a non-ASCII password", "p\xC3\xA4ssw\xC3\xB6rd \xD0\x96 2", owner},
        // No Version header: the armour's empty line follows the marker.
        {"nocaption", L"from an owner without a caption\r\n", "correct horse 17", uncaptioned},
        {"noowner", L"from no owner at all\r\n", "correct horse 17", nullptr},
    };
    int failures = 0;
    for (const Case& c : cases) {
        const std::string base = dir + "\\" + c.name;
        std::string title;
        const std::string a = Encode(c.owner, c.text, c.password, &title);
        const std::string b = Encode(c.owner, c.text, c.password, &title);
        if (a.empty() || b.empty()) {
            fprintf(stderr, "%s: encoding failed\n", c.name);
            ++failures;
            continue;
        }
        if (!WriteAll(base + ".txt", Utf8(c.text)) || !WriteAll(base + ".pw", c.password) ||
            !WriteAll(base + ".version", title) || !WriteAll(base + ".asc", a) || !WriteAll(base + ".again.asc", b)) {
            fprintf(stderr, "%s: cannot write\n", c.name);
            ++failures;
        }
    }
    DestroyWindow(uncaptioned);
    DestroyWindow(owner);
    SetSeedGatherSeamsForTest(nullptr);
    for (int i = 0; i < 200 && LiveSeedWalkersForTest() != 0; ++i)
        Sleep(10);
    return failures ? 1 : 0;
}
