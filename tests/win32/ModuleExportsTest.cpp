// The module's exports as the host reaches them: by undecorated name from
// the loaded module, called cdecl on the calling thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "tests/win32/DialogDriver.h"

namespace {

// Looks up the exports with GetProcAddress, casts them to the cdecl types below and calls them on
// the test thread. OnAbout and OnHelp return only once their box is closed, so a second thread
// started beforehand finds the box, copies its texts and dismisses it. The reset test works on the
// product's real key under HKEY_CURRENT_USER, and that key is gone afterwards.
typedef int(__cdecl* OnAboutFn)(HWND);
typedef void(__cdecl* OnHelpFn)(HWND);
typedef int(__cdecl* ResetSettingsFn)();

const wchar_t kProductKey[] = L"Software\\Ardenn\\Glyphseal";

// Returns null for a name that is not exported; callers check this before they call through the
// pointer.
void* entry(const char* name) { return reinterpret_cast<void*>(GetProcAddress(dlgtest::module(), name)); }

bool keyExists()
{
    // Any error on opening counts as absent.
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, &k) != ERROR_SUCCESS)
        return false;
    RegCloseKey(k);
    return true;
}

TEST(ModuleExports, FoundByUndecoratedName)
{
    ASSERT_NE(dlgtest::module(), nullptr);
    for (const char* name : {"ClipboardEncode", "OnAbout", "OnHelp", "ResetSettings"})
        EXPECT_NE(entry(name), nullptr) << name;
    // The leading underscore is the 32-bit cdecl decoration, which must not show in the export
    // table.
    EXPECT_EQ(entry("_ResetSettings"), nullptr);
    EXPECT_EQ(entry("_ClipboardEncode"), nullptr);
}

TEST(ModuleExports, ResetSettingsRemovesValuesAndKey)
{
    auto reset = reinterpret_cast<ResetSettingsFn>(entry("ResetSettings"));
    ASSERT_NE(reset, nullptr);
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    const BYTE placement[64] = {1, 2, 3};
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(k, L"GSDlgPos", 0, REG_BINARY, placement, sizeof placement), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, L"UTF", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, L"Flags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    RegCloseKey(k);

    EXPECT_EQ(reset(), 0);
    EXPECT_FALSE(keyExists());
    // Without the key the registry's own error comes back.
    EXPECT_EQ(reset(), ERROR_FILE_NOT_FOUND);
    // A reset that fails must not create the key either.
    EXPECT_FALSE(keyExists());
}

TEST(ModuleExports, OnAboutShowsTheAboutBoxAndReturnsItsEndCode)
{
    auto about = reinterpret_cast<OnAboutFn>(entry("OnAbout"));
    ASSERT_NE(about, nullptr);
    // Taken outside the lambda, because the box belongs to this thread and not to the driver.
    const DWORD thread = GetCurrentThreadId();
    std::wstring caption, statics;
    bool found = false;
    std::thread driver([&] {
        HWND w = dlgtest::waitDialog(thread);
        if (!w)
            return;
        found = true;
        caption = dlgtest::windowText(w);
        statics = dlgtest::staticTexts(w);
        dlgtest::click(w, IDOK);
    });
    const int r = about(nullptr);
    // The join has to come before the checks, as the driver writes the variables they read.
    driver.join();
    ASSERT_TRUE(found);
    EXPECT_EQ(r, IDOK);
    EXPECT_FALSE(caption.empty());
    EXPECT_NE(statics.find(L"Glyphseal v. "), std::wstring::npos) << std::string(statics.begin(), statics.end());
}

TEST(ModuleExports, OnHelpWithoutHelpFileSaysFileNotFound)
{
    auto help = reinterpret_cast<OnHelpFn>(entry("OnHelp"));
    ASSERT_NE(help, nullptr);
    const DWORD thread = GetCurrentThreadId();
    std::wstring text;
    bool found = false;
    std::thread driver([&] {
        HWND w = dlgtest::waitDialog(thread);
        if (!w)
            return;
        found = true;
        text = dlgtest::staticTexts(w);
        // Posted, so the driver does not wait for the box to handle it.
        PostMessageW(w, WM_COMMAND, IDOK, 0);
    });
    help(nullptr);
    driver.join();
    ASSERT_TRUE(found);
    // rfind at position 0 tests the start only, so more text may follow.
    EXPECT_EQ(text.rfind(L"File not found.", 0), 0u) << std::string(text.begin(), text.end());
}

} // namespace
