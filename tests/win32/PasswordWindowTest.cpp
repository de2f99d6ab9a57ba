// The password buffer's window and code-page forms, on real edit controls.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "CertificateLib/PasswordBuffer.h"

namespace {

class EditWindow {
public:
    EditWindow()
    {
        hwnd_ = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | ES_AUTOHSCROLL, 0, 0, 200, 20, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
        SendMessageW(hwnd_, EM_SETLIMITTEXT, 4000, 0);
    }
    ~EditWindow() { DestroyWindow(hwnd_); }
    HWND get() const { return hwnd_; }
    void set(const std::wstring& t) { SetWindowTextW(hwnd_, t.c_str()); }

private:
    HWND hwnd_;
};

TEST(PasswordWindow, ReadsUtf8FromTheControl)
{
    EditWindow edit;
    ASSERT_NE(edit.get(), nullptr);
    edit.set(L"p\u00e4ss\u0416word");
    cPasswordBuffer p;
    EXPECT_GT(p.ReadWindow(edit.get()), 0);
    EXPECT_STREQ(p.Text(), "p\xC3\xA4ss\xD0\x96word");
    EXPECT_FALSE(p.HasAnsiFallback());
    EXPECT_EQ(p.bigEndian[2], 0x00);
    EXPECT_EQ(p.bigEndian[3], 0xE4);
    EXPECT_EQ(p.bigEndian[8], 0x04);
    EXPECT_EQ(p.bigEndian[9], 0x16);
}

TEST(PasswordWindow, CutsAt511Characters)
{
    EditWindow edit;
    edit.set(std::wstring(600, L'k'));
    cPasswordBuffer p;
    EXPECT_GT(p.ReadWindow(edit.get()), 0);
    EXPECT_EQ(p.GetTextLength(), 511u);
    EXPECT_EQ(p.wide[510], L'k');
    EXPECT_EQ(p.wide[511], 0);
    EXPECT_FALSE(p.HasAnsiFallback());
}

TEST(PasswordWindow, LongNonLatinFallsBackAndIsMarked)
{
    // 300 Cyrillic letters: 600 bytes of UTF-8, more than the 8-bit block.
    EditWindow edit;
    edit.set(std::wstring(300, L'\u0416'));
    cPasswordBuffer p;
    p.ReadWindow(edit.get());
    EXPECT_TRUE(p.HasAnsiFallback());
    EXPECT_LE(p.GetTextLength(), 512u);
    // The wide and big-endian forms keep every character.
    EXPECT_EQ(p.wide[299], L'\u0416');
    EXPECT_EQ(p.bigEndian[598], 0x04);
}

TEST(PasswordWindow, CodePageFormsAndFallback)
{
    const wchar_t text[] = L"\u00e9t\u00e9";
    cPasswordBuffer p;
    EXPECT_GT(p.SetText(text, 1252, false), 0);
    EXPECT_STREQ(p.Text(), "\xE9t\xE9");
    EXPECT_GT(p.SetText(text, 65001, false), 0);
    EXPECT_STREQ(p.Text(), "\xC3\xA9t\xC3\xA9");
    // An invalid code page falls back to the ANSI code page.
    EXPECT_GT(p.SetText(L"abc", 12345, false), 0);
    EXPECT_STREQ(p.Text(), "abc");
    EXPECT_TRUE(p.HasAnsiFallback());
    // The legacy conversion gives code page 1251 bytes for Cyrillic.
    EXPECT_GT(p.SetText(L"\u0416\u0430", 0, true), 0);
    EXPECT_STREQ(p.Text(), "\xC6\xE0");
}

} // namespace
