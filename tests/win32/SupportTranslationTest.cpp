#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32/testres/TestStrings.h"
#include "support/Files.h"
#include "support/Instance.h"
#include "support/ResStrings.h"
#include "support/SystemInfo.h"
#include "support/Translation.h"

namespace {

HINSTANCE Self() { return GetModuleHandleW(nullptr); }

std::wstring BinFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.rfind(L'\\'));
}

std::wstring TempFolder(const wchar_t* tag)
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    std::wstring dir = std::wstring(base) + L"gs_tr_" + tag + L"_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

void WriteAll(const std::wstring& path, const std::string& bytes)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD w = 0;
    if (!bytes.empty())
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &w, nullptr);
    CloseHandle(f);
}

const char kHeader[] = "// Language: test\r\n// RCFile \"..\\resources\\Glyphseal.RC\"\r\n// Resource file start\r\n";

const char kEntries[] =
    "\"Plain text\" = \"Texte simple\"\r\n"
    "\"Copied %s bytes\" = \"Copie de %d octets\"\r\n"
    "\"Key %1 of %2\" = \"%2 : cl\xC3\xA9 %1\"\r\n"
    "\"Item %1\" = \"Objet %10\"\r\n"
    "\"HELP_FILE\" = \"aide.chm\"\r\n"
    "\"TRANSLATOR_NAME\" = \"Jeanne Test\"\r\n"
    "\"TRANSLATOR_WEB\" = \"https://example.org\"\r\n"
    "\"&Open\" = \"&Ouvrir\"\r\n"
    "\"&Save\" = \"&Enregistrer\"\r\n";

struct Box {
    std::wstring text;
    UINT flags;
};
std::vector<Box> g_boxes;
int RecordBox(HWND, const wchar_t* text, const wchar_t*, UINT flags)
{
    g_boxes.push_back({text, flags});
    return IDOK;
}

// A binding over a language file "verbatex.txt" beside a host folder of
// the test's own, with the module from the test executable's folder.
class TranslationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetActiveTranslationForTest();
        GetProcessDefaultLayout(&savedLayout);
        folder = TempFolder(L"lang");
        langFile = folder + L"\\verbatex.txt";
        DeleteFileW((folder + L"\\aide.chm").c_str());
    }
    void TearDown() override
    {
        ResetActiveTranslationForTest();
        SetMessageBoxHookForTest(nullptr);
        // The language may have changed the process layout.
        SetProcessDefaultLayout(savedLayout);
    }
    bool Start(CTranslatorDll& t, const std::string& text, bool publish = true)
    {
        WriteAll(langFile, text);
        return t.Init(BinFolder().c_str(), L"VeilstoneGsTrHost.exe", L"Glyphseal.dll", publish, folder.c_str());
    }
    DWORD savedLayout = 0;
    std::wstring folder;
    std::wstring langFile;
};

} // namespace

TEST(SupportPlaceholders, Table)
{
    struct Row {
        const wchar_t* translated;
        const char* original;
        bool pass;
    };
    const Row rows[] = {
        {L"no placeholder", "none", true},
        {L"added %s", "none", false},
        {L"dropped", "has %s", false},
        {L"%s then %d", "%s then %d", true},
        {L"%d then %s", "%s then %d", false},
        {L"%2 before %1", "%1 before %2", true},
        {L"%1 twice %1", "%1 and %2", false},
        {L"%s, %s", "%1, %2", true},
        {L"%s, %s, %s", "%1, %2", false},
        {L"%s, %d", "%1, %2", false},
        {L"%10", "%1", false},  // the digits are one number
        {L"%1", "%10", false},
        {L"%1 %2 %3 %4 %5 %6 %7 %8 %9", "%9 %8 %7 %6 %5 %4 %3 %2 %1", true},
        {L"%1 %3", "%1 %3", false}, // a gap
        {L"100%% sure %s", "%s is 100%%", true},
        {L"%s %s", "%s", false},
        {L"%s", "%s %s", false},
        {L"50%", "50%", true}, // a final '%' is literal
        {L"%s 50%", "50%", false},
        {L"", "", true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CheckPlaceholders(r.translated, r.original), r.pass) << r.original;
    EXPECT_TRUE(CheckPlaceholdersW(L"%2 %1", L"%1 %2"));
}

// From a host in C:\X\B the search meets C:\X\B, C:\X\B\Shared, C:\X and
// C:\X\Shared, and stops there: the drive's root and its "Shared" folder,
// where any user may create files, are never looked into (a module only in
// C:\Shared is not found).
TEST(SupportTranslatorSearch, UpwardWithSharedBelowTheRoot)
{
    const std::wstring a = L"C:\\gs_tr_search_" + std::to_wstring(GetCurrentProcessId()), b = a + L"\\B";
    for (const std::wstring& d : {a, b, a + L"\\Shared", b + L"\\Shared", std::wstring(L"C:\\Shared")})
        CreateDirectoryW(d.c_str(), nullptr);
    const std::wstring start = b + L"\\host.exe";
    const std::wstring atRoot[] = {L"C:\\verbatex2.dll", L"C:\\Shared\\verbatex2.dll"};
    // Candidates in the order the search must meet them, placed from the
    // last to the first: each new one is then the one found.
    const std::wstring order[] = {b + L"\\verbatex2.dll", b + L"\\Shared\\verbatex2.dll", a + L"\\verbatex2.dll",
                                  a + L"\\Shared\\verbatex2.dll"};
    for (const std::wstring& f : order)
        DeleteFileW(f.c_str());
    cWCS found;
    for (const std::wstring& f : atRoot) {
        WriteAll(f, "x");
        EXPECT_FALSE(FindTranslatorModule(found, start.c_str())) << std::string(f.begin(), f.end());
    }
    for (int i = 3; i >= 0; --i) {
        WriteAll(order[i], "x");
        ASSERT_TRUE(FindTranslatorModule(found, start.c_str()));
        EXPECT_STREQ(found.GetBuffer(), order[i].c_str());
    }
    // A host in the root itself finds nothing, not even beside it.
    EXPECT_FALSE(FindTranslatorModule(found, L"C:\\host.exe"));
    for (const std::wstring& f : order)
        DeleteFileW(f.c_str());
    for (const std::wstring& f : atRoot)
        DeleteFileW(f.c_str());
    for (const std::wstring& d : {b + L"\\Shared", a + L"\\Shared", b, a, std::wstring(L"C:\\Shared")})
        RemoveDirectoryW(d.c_str());
}

TEST(SupportTranslatorSearch, BindingFallbacks)
{
    const std::wstring base = TempFolder(L"bind");
    const std::wstring sub = base + L"\\sub";
    CreateDirectoryW(sub.c_str(), nullptr);
    const std::wstring bin = BinFolder();
    // A file that is no module: the module in the parent folder is taken.
    WriteAll(sub + L"\\verbatex2.dll", "not a module");
    ASSERT_TRUE(CopyFileW((bin + L"\\verbatex2.dll").c_str(), (base + L"\\verbatex2.dll").c_str(), FALSE));
    {
        CTranslatorDll t;
        EXPECT_TRUE(t.BindExports((sub + L"\\verbatex2.dll").c_str()));
        EXPECT_EQ(t.getLastError(), 0);
        EXPECT_STREQ(t.GetModulePath(), (base + L"\\verbatex2.dll").c_str());
    }
    // Found directly below the root and not loadable: the module in the
    // root is not taken in its place.
    const std::wstring top = L"C:\\gs_tr_bind_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(top.c_str(), nullptr);
    WriteAll(top + L"\\verbatex2.dll", "not a module");
    ASSERT_TRUE(CopyFileW((bin + L"\\verbatex2.dll").c_str(), L"C:\\verbatex2.dll", FALSE));
    {
        CTranslatorDll t;
        EXPECT_FALSE(t.BindExports((top + L"\\verbatex2.dll").c_str()));
        EXPECT_EQ(t.GetModule(), nullptr);
    }
    DeleteFileW(L"C:\\verbatex2.dll");
    DeleteFileW((top + L"\\verbatex2.dll").c_str());
    RemoveDirectoryW(top.c_str());
    // A module without the exports: error state 2, the module stays.
    const std::wstring other = TempFolder(L"bind_other");
    ASSERT_TRUE(CopyFileW((bin + L"\\gs_testmod.dll").c_str(), (other + L"\\verbatex2.dll").c_str(), FALSE));
    {
        CTranslatorDll t;
        EXPECT_FALSE(t.BindExports((other + L"\\verbatex2.dll").c_str()));
        EXPECT_EQ(t.getLastError(), 2);
        EXPECT_NE(t.GetModule(), nullptr);
        EXPECT_FALSE(t.LoadLanguage(L"C:\\missing.txt"));
        EXPECT_EQ(t.getLastError(), 2);
        EXPECT_FALSE(t.IsUsable());
    }
    // Nothing found: never the current folder nor the application folder
    // (the search has looked there), only the system folder.
    wchar_t oldDir[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, oldDir);
    ASSERT_TRUE(SetCurrentDirectoryW(other.c_str()));
    {
        CTranslatorDll t;
        EXPECT_FALSE(t.BindExports(L""));
        EXPECT_EQ(t.GetModule(), nullptr);
    }
    SetCurrentDirectoryW(oldDir);
    DeleteFileW((other + L"\\verbatex2.dll").c_str());
    DeleteFileW((base + L"\\verbatex2.dll").c_str());
    DeleteFileW((sub + L"\\verbatex2.dll").c_str());
}

// The deferred start-up binds nothing until it is needed, and then once,
// however many threads need it at the same time; each of them returns only
// with the binding done. The translation module notes each load.
TEST(SupportTranslationBinding, DeferredBindsOnceForConcurrentFirstUse)
{
    const std::wstring trace = TempFolder(L"once") + L"\\trace.log";
    DeleteFileW(trace.c_str());
    SetEnvironmentVariableW(L"GS_VX_TRACE", trace.c_str());
    auto loads = [&] {
        std::string all;
        HANDLE f = CreateFileW(trace.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            char buf[4096];
            DWORD got = 0;
            while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got)
                all.append(buf, got);
            CloseHandle(f);
        }
        size_t n = 0;
        for (size_t at = all.find("InitInstance"); at != std::string::npos; at = all.find("InitInstance", at + 1))
            ++n;
        return n;
    };
    {
        CTranslatorDll t;
        t.Defer(Self(), L"Glyphseal.rc");
        EXPECT_EQ(t.GetModule(), nullptr);
        EXPECT_EQ(loads(), 0u);
        std::vector<std::thread> threads;
        std::vector<HMODULE> seen(8, nullptr);
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] {
                t.BindDeferred();
                seen[i] = t.GetModule();
            });
        for (std::thread& th : threads)
            th.join();
        for (HMODULE m : seen)
            EXPECT_NE(m, nullptr);
        t.BindDeferred();
        EXPECT_EQ(loads(), 1u);
        EXPECT_EQ(GetActiveTranslation(), &t);
    }
    EXPECT_EQ(GetActiveTranslation(), nullptr);
    SetEnvironmentVariableW(L"GS_VX_TRACE", nullptr);
    DeleteFileW(trace.c_str());
}

TEST_F(TranslationTest, StringsFollowTheLanguage)
{
    CTranslatorDll t;
    ASSERT_TRUE(Start(t, std::string(kHeader) + kEntries));
    ASSERT_EQ(GetActiveTranslation(), &t);
    ASSERT_TRUE(t.IsUsable());
    EXPECT_TRUE(t.CheckRCFile(L"Glyphseal.rc", true));
    EXPECT_FALSE(t.IsRightToLeft());

    wchar_t out[128];
    LoadResString(Self(), IDS_TEST_PLAIN, out, 128, true, true);
    EXPECT_STREQ(out, L"Texte simple");
    LoadResString(Self(), IDS_TEST_PLAIN, out, 128, false, true);
    EXPECT_STREQ(out, L"Plain text");
    // Placeholders that differ: the untranslated text.
    LoadResString(Self(), IDS_TEST_FORMAT, out, 128, true, true);
    EXPECT_STREQ(out, L"Copied %s bytes");
    LoadResString(Self(), IDS_TEST_POSITIONAL, out, 128, true, true);
    EXPECT_STREQ(out, L"%2 : clé %1");
    // No translation in the language: the table's own text, whole.
    LoadResString(Self(), IDS_TEST_NONASCII, out, 128, true, true);
    EXPECT_STREQ(out, L"Grüße – ✓ ok");
    LoadResString(Self(), IDS_TEST_NONASCII_FMT, out, 128, true, true);
    EXPECT_STREQ(out, L"Größe %s");
    char narrow[128];
    LoadResStringA(Self(), IDS_TEST_PLAIN, narrow, 128);
    EXPECT_STREQ(narrow, "Texte simple");

    bool found = true;
    EXPECT_GT(t.TranslateString(out, 128, "Item %1", 0, &found, true), 0);
    EXPECT_FALSE(found);
    EXPECT_STREQ(out, L"Item %1");
    EXPECT_GT(t.TranslateString(out, 128, "Item %1", 0, nullptr, false), 0);
    EXPECT_STREQ(out, L"Objet %10");
    EXPECT_GT(t.TranslateString(out, 128, "Item %1", 0, nullptr, true), 0);
    EXPECT_STREQ(out, L"Item %1");
    // A small output is cut, never overrun.
    wchar_t small[5];
    std::memset(small, 0x55, sizeof small);
    t.TranslateString(small, 5, "Plain text", 0, &found, true);
    EXPECT_EQ(small[4], 0);

    // Help file beside the language file, when it exists.
    EXPECT_FALSE(t.GetHelpFilePath(out, 128));
    WriteAll(folder + L"\\aide.chm", "x");
    ASSERT_TRUE(t.GetHelpFilePath(out, 128));
    EXPECT_EQ(std::wstring(out), folder + L"\\aide.chm");
    DeleteFileW((folder + L"\\aide.chm").c_str());
}

// The help file is a file of the language's folder: a HELP_FILE value with
// a folder, a drive or ".." is refused even when the file it names exists.
TEST_F(TranslationTest, HelpFileNameStaysInTheLanguageFolder)
{
    const std::wstring sub = folder + L"\\sub";
    CreateDirectoryW(sub.c_str(), nullptr);
    const std::wstring parentFile = folder.substr(0, folder.rfind(L'\\')) + L"\\gs_tr_up.chm";
    for (const std::wstring& f : {parentFile, sub + L"\\aide.chm", folder + L"\\aide.chm"})
        WriteAll(f, "x");
    struct Row {
        const char* value;
        bool taken;
    };
    std::string drive = std::string(1, static_cast<char>(folder[0])) + ":aide.chm";
    const Row rows[] = {
        {"aide.chm", true},
        {"..\\\\gs_tr_up.chm", false},
        {"sub\\\\aide.chm", false},
        {"sub/aide.chm", false},
        {drive.c_str(), false},
        {"..", false},
    };
    for (const Row& r : rows) {
        CTranslatorDll t;
        ASSERT_TRUE(Start(t, std::string(kHeader) + "\"HELP_FILE\" = \"" + r.value + "\"\r\n", false)) << r.value;
        wchar_t out[MAX_PATH];
        EXPECT_EQ(t.GetHelpFilePath(out, MAX_PATH), r.taken) << r.value;
        if (r.taken) {
            EXPECT_EQ(std::wstring(out), folder + L"\\aide.chm");
        }
    }
    for (const std::wstring& f : {parentFile, sub + L"\\aide.chm", folder + L"\\aide.chm"})
        DeleteFileW(f.c_str());
    RemoveDirectoryW(sub.c_str());
}

// Byte sizes carry their unit in the language of the module's translation.
TEST_F(TranslationTest, ByteSizeUnitsFollowTheLanguage)
{
    wchar_t w[32];
    EXPECT_STREQ(FormatByteSizeW(w, 32, 1024, false), L"1 KB");
    ASSERT_TRUE(Start(g_translator,
                      std::string(kHeader) + "\"KB\" = \"Ko\"\r\n\"MB\" = \"Mo\"\r\n\"GB\" = \"Gigaoctets\"\r\n"));
    ASSERT_TRUE(g_translator.IsUsable());
    struct Case {
        double value;
        int32_t units;
        const wchar_t* want;
    };
    const Case cases[] = {
        {1024, 32, L"1 Ko"},
        {3.0 * 1048576, 32, L"3 Mo"},
        {512, 32, L"512 B"}, // no translation: the unit stays
        {1073741824.0, 32, L"1 Gigaoctets"},
        {1073741824.0, 8, L"1 Gigao"}, // cut to the room given
    };
    for (const Case& c : cases) {
        std::memset(w, 0x55, sizeof w);
        EXPECT_STREQ(FormatByteSizeW(w, c.units, c.value, false), c.want) << c.value;
        if (c.units < 32) {
            EXPECT_EQ(w[c.units], static_cast<wchar_t>(0x5555)) << "written past the room";
        }
    }
    cWCS s;
    EXPECT_STREQ(s.FormatByteSize(2048, 0, false), L"2 Ko");
    g_translator.LoadLanguage(nullptr); // the language goes
    EXPECT_FALSE(g_translator.IsUsable());
    EXPECT_STREQ(FormatByteSizeW(w, 32, 1024, false), L"1 KB");
}

TEST_F(TranslationTest, DialogsMenusAndCredits)
{
    CTranslatorDll t;
    ASSERT_TRUE(Start(t, std::string(kHeader) + kEntries));
    HWND dlg = CreateWindowExW(0, L"STATIC", L"&Open", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr, Self(), nullptr);
    ASSERT_TRUE(dlg);
    auto child = [&](const wchar_t* text, int id, int y) {
        return CreateWindowExW(0, L"STATIC", text, WS_CHILD, 0, y, 100, 20, dlg, (HMENU)(INT_PTR)id, Self(), nullptr);
    };
    child(L"&Save", 101, 0);
    child(L"Copied %s bytes", 102, 20);
    child(L"Key %1 of %2", 103, 40);
    EXPECT_GE(t.TranslateDialog(dlg, false), 3);
    wchar_t text[128];
    GetWindowTextW(dlg, text, 128);
    EXPECT_STREQ(text, L"&Ouvrir");
    GetDlgItemTextW(dlg, 101, text, 128);
    EXPECT_STREQ(text, L"&Enregistrer");
    // Translated in place with other placeholders: put back.
    GetDlgItemTextW(dlg, 102, text, 128);
    EXPECT_STREQ(text, L"Copied %s bytes");
    GetDlgItemTextW(dlg, 103, text, 128);
    EXPECT_STREQ(text, L"%2 : clé %1");
    SetDlgItemTextFmt(dlg, 102, L"12");
    GetDlgItemTextW(dlg, 102, text, 128);
    EXPECT_STREQ(text, L"Copied 12 bytes");

    HMENU menu = CreateMenu();
    HMENU popup = CreatePopupMenu();
    AppendMenuW(popup, MF_STRING, 1, L"&Save");
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), L"&Open");
    EXPECT_EQ(t.TranslateMenu(menu), 2);
    GetMenuStringW(menu, 0, text, 128, MF_BYPOSITION);
    EXPECT_STREQ(text, L"&Ouvrir");
    GetMenuStringW(popup, 1, text, 128, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"&Enregistrer");
    DestroyMenu(menu);

    // Credits: name and web from the language, e-mail empty.
    HWND group = child(L"Translator", 1017, 200);
    child(L"", 1018, 220);
    child(L"old", 1011, 240);
    child(L"", 1012, 260);
    ASSERT_TRUE(group);
    EXPECT_TRUE(ShowTranslatorCredits(dlg, 1017, 1018, 1011, 1012));
    GetDlgItemTextW(dlg, 1018, text, 128);
    EXPECT_STREQ(text, L"Jeanne Test");
    GetDlgItemTextW(dlg, 1011, text, 128);
    EXPECT_STREQ(text, L"");
    GetDlgItemTextW(dlg, 1012, text, 128);
    EXPECT_STREQ(text, L"https://example.org");
    EXPECT_FALSE(ShowTranslatorCredits(dlg, 4242, 1018, 1011, 1012));

    // Without a usable language the group goes and the box is shortened.
    t.LoadLanguage(nullptr);
    RECT before, groupRect, after;
    GetWindowRect(dlg, &before);
    GetWindowRect(group, &groupRect);
    EXPECT_FALSE(ShowTranslatorCredits(dlg, 1017, 1018, 1011, 1012));
    GetWindowRect(dlg, &after);
    EXPECT_FALSE(IsWindowVisible(group) && GetWindowLongW(group, GWL_STYLE) & WS_VISIBLE);
    EXPECT_EQ(after.bottom, groupRect.top + 3);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.top, before.top);
    DestroyWindow(dlg);
}

TEST_F(TranslationTest, ResourceFileCheck)
{
    struct Row {
        const char* header;
        bool match;
    };
    const Row rows[] = {
        {"// RCFile \"..\\res\\Glyphseal.RC\"\r\n// Resource file start\r\n", true},
        {"// other\r\n// RCFile \"C:\\src\\glyphseal.rc\" trailing\r\n// Resource file start\r\n", true},
        {"// RCFile \"Other.rc\"\r\n// Resource file start\r\n", false},
        {"// RCFile \"seal.rc\"\r\n// Resource file start\r\n", false},
        {"// RCFile \"Glyphseal.rc\r\n// Resource file start\r\n", false},
        {"// Resource file start\r\n// RCFile \"Glyphseal.rc\"\r\n", false},
    };
    for (const Row& r : rows) {
        CTranslatorDll t;
        ASSERT_TRUE(Start(t, r.header, false));
        ASSERT_TRUE(t.IsUsable());
        EXPECT_EQ(t.CheckRCFile(L"Glyphseal.rc", true), r.match) << r.header;
        EXPECT_EQ(t.IsUsable(), r.match);
        if (!r.match) {
            EXPECT_EQ(t.getLastError(), 1);
        }
    }
    // A file of 0 bytes: published with error state 1, nothing translated.
    CTranslatorDll t;
    EXPECT_FALSE(Start(t, ""));
    EXPECT_EQ(GetActiveTranslation(), &t);
    EXPECT_EQ(t.getLastError(), 1);
    wchar_t out[64];
    LoadResString(Self(), IDS_TEST_NONASCII, out, 64, true, true);
    EXPECT_STREQ(out, L"Grüße – ✓ ok");
}

TEST_F(TranslationTest, RightToLeftLanguage)
{
    g_boxes.clear();
    SetMessageBoxHookForTest(RecordBox);
    CTranslatorDll t;
    ASSERT_TRUE(Start(t, std::string(kHeader) + "\"LAYOUT\" = \"RTL\"\r\n" + kEntries));
    EXPECT_TRUE(t.IsRightToLeft());
    DWORD layout = 0;
    GetProcessDefaultLayout(&layout);
    EXPECT_EQ(layout & 1, 1u);
    ShowMessageBox(nullptr, L"rtl", L"c", MB_OK);
    ShowOwnerMessageBox(nullptr, L"rtl", MB_ICONERROR, nullptr);
    t.LoadLanguage(nullptr); // the language goes
    ShowMessageBox(nullptr, L"ltr", L"c", MB_OK);
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[0].flags, static_cast<UINT>(MB_RIGHT | MB_RTLREADING));
    EXPECT_EQ(g_boxes[1].flags, static_cast<UINT>(MB_ICONERROR | MB_RIGHT | MB_RTLREADING));
    EXPECT_EQ(g_boxes[2].flags, 0u);
}

// The registry values of the language folder. Every key here is the test's
// own and is removed afterwards; the per-machine values are written by this
// (32-bit) process itself, so both sides see the same view.
class TranslationRegistry : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const wchar_t* p : {L"GsTrUser", L"GsTrMachine", L"GsTrBoth", L"GsTrLong", L"GsTrFile", L"GsTrRaw",
                                 L"Veilstone", L"Scourline"}) {
            const std::wstring key = std::wstring(L"SOFTWARE\\Ardenn\\") + p;
            RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
        }
    }
    static void SetValue(HKEY root, const wchar_t* product, const std::wstring& value, bool withNul = true,
                         DWORD type = REG_SZ)
    {
        const std::wstring key = std::wstring(L"SOFTWARE\\Ardenn\\") + product;
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        const DWORD bytes = static_cast<DWORD>((value.size() + (withNul ? 1 : 0)) * sizeof(wchar_t));
        RegSetValueExW(k, L"TranslationFolder", 0, type, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
        RegCloseKey(k);
    }
};

TEST_F(TranslationRegistry, FolderValues)
{
    wchar_t out[260];
    EXPECT_FALSE(FindTranslationFolder(out, 260, L"GsTrUser.exe"));
    SetValue(HKEY_CURRENT_USER, L"GsTrUser", L"C:\\Lang");
    ASSERT_TRUE(FindTranslationFolder(out, 260, L"GsTrUser.exe"));
    EXPECT_STREQ(out, L"C:\\Lang\\");

    // Per machine: found when not empty.
    SetValue(HKEY_LOCAL_MACHINE, L"GsTrMachine", L"");
    EXPECT_FALSE(FindTranslationFolder(out, 260, L"GsTrMachine"));
    SetValue(HKEY_LOCAL_MACHINE, L"GsTrMachine", L"D:\\M\\");
    ASSERT_TRUE(FindTranslationFolder(out, 260, L"GsTrMachine.dll"));
    EXPECT_STREQ(out, L"D:\\M\\");

    // An empty per-user value wins over the machine's and switches off.
    SetValue(HKEY_LOCAL_MACHINE, L"GsTrBoth", L"D:\\M");
    SetValue(HKEY_CURRENT_USER, L"GsTrBoth", L"");
    ASSERT_TRUE(FindTranslationFolder(out, 260, L"GsTrBoth.exe"));
    EXPECT_STREQ(out, L"");
    cWCS file(L"x", -1);
    EXPECT_TRUE(FindLanguageFile(file, L"GsTrBoth.exe", L"Glyphseal.dll"));
    EXPECT_EQ(file.GetLength(), 0);

    // Data without a NUL, and binary data, read as text.
    SetValue(HKEY_CURRENT_USER, L"GsTrRaw", L"C:\\Raw", false);
    ASSERT_TRUE(FindTranslationFolder(out, 260, L"GsTrRaw"));
    EXPECT_STREQ(out, L"C:\\Raw\\");
    SetValue(HKEY_CURRENT_USER, L"GsTrRaw", L"C:\\Bin", false, REG_BINARY);
    ASSERT_TRUE(FindTranslationFolder(out, 260, L"GsTrRaw"));
    EXPECT_STREQ(out, L"C:\\Bin\\");

    // Lengths at the edge of the output with its backslash.
    const std::wstring fits = L"C:\\" + std::wstring(255, L'f');        // 258 units + '\' + NUL
    const std::wstring tooLong = L"C:\\" + std::wstring(256, L'f');     // 259 + '\' + NUL: no room
    const std::wstring fitsSlash = L"C:\\" + std::wstring(255, L'f') + L"\\"; // 259 + NUL
    SetValue(HKEY_CURRENT_USER, L"GsTrLong", fits);
    std::memset(out, 0x55, sizeof out);
    ASSERT_TRUE(FindTranslationFolder(out, 260, L"GsTrLong"));
    EXPECT_EQ(std::wstring(out), fits + L"\\");
    SetValue(HKEY_CURRENT_USER, L"GsTrLong", fitsSlash);
    ASSERT_TRUE(FindTranslationFolder(out, 260, L"GsTrLong"));
    EXPECT_EQ(std::wstring(out), fitsSlash);
    for (const std::wstring& v : {tooLong, std::wstring(260, L'g'), std::wstring(400, L'h')}) {
        SetValue(HKEY_CURRENT_USER, L"GsTrLong", v, false);
        std::memset(out, 0x55, sizeof out);
        EXPECT_FALSE(FindTranslationFolder(out, 260, L"GsTrLong")) << v.size();
        EXPECT_EQ(out[0], 0);
    }

    wchar_t name[64];
    ProductKeyName(name, 64, L"Tool.EXE");
    EXPECT_STREQ(name, L"Tool");
    ProductKeyName(name, 64, L"ScourlineTM.exe");
    EXPECT_STREQ(name, L"Scourline");
    ProductKeyName(name, 64, L"ScourlineTMX");
    EXPECT_STREQ(name, L"ScourlineTMX");
}

TEST_F(TranslationRegistry, LanguageFileOrder)
{
    const std::wstring dir = TempFolder(L"files");
    const std::wstring own = dir + L"\\Glyphseal.dll.txt", common = dir + L"\\verbatex.txt";
    WriteAll(own, "x");
    WriteAll(common, "x");
    SetValue(HKEY_CURRENT_USER, L"GsTrFile", dir);
    cWCS file;
    ASSERT_TRUE(FindLanguageFile(file, L"GsTrFile.exe", L"Glyphseal.dll"));
    EXPECT_STREQ(file.GetBuffer(), own.c_str());
    DeleteFileW(own.c_str());
    ASSERT_TRUE(FindLanguageFile(file, L"GsTrFile.exe", L"Glyphseal.dll"));
    EXPECT_STREQ(file.GetBuffer(), common.c_str());
    DeleteFileW(common.c_str());
    EXPECT_FALSE(FindLanguageFile(file, L"GsTrFile.exe", L"Glyphseal.dll"));

    // The family's other products stand in for a host without a value,
    // unless the host is one of them.
    WriteAll(common, "x");
    EXPECT_FALSE(FindLanguageFile(file, L"GsTrNone.exe", L"Glyphseal.dll"));
    SetValue(HKEY_CURRENT_USER, L"Scourline", dir);
    ASSERT_TRUE(FindLanguageFile(file, L"GsTrNone.exe", L"Glyphseal.dll"));
    EXPECT_STREQ(file.GetBuffer(), common.c_str());
    EXPECT_FALSE(FindLanguageFile(file, L"VeilstoneX.exe", L"Glyphseal.dll"));
    DeleteFileW(common.c_str());
}
