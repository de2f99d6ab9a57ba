#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/win32/testres/TestStrings.h"
#include "support/Instance.h"
#include "support/ResStrings.h"
#include "support/StringTable.h"
#include "support/Translation.h"

namespace {

struct Box {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT flags;
};

std::vector<Box> g_boxes;

int RecordBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags)
{
    g_boxes.push_back({owner, text, caption, flags});
    return IDOK;
}

class BoxCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_boxes.clear();
        SetMessageBoxHookForTest(RecordBox);
        ResetActiveTranslationForTest();
    }
    void TearDown() override { SetMessageBoxHookForTest(nullptr); }
};

HINSTANCE Self() { return GetModuleHandleW(nullptr); }

HWND MakeWindow(const wchar_t* text, HWND parent = nullptr)
{
    return CreateWindowExW(0, L"STATIC", text, parent ? WS_POPUP : WS_OVERLAPPED, 0, 0, 50, 50, parent, nullptr,
                           Self(), nullptr);
}

} // namespace

TEST(SupportResString, WideTextIsTheTableText)
{
    // No translation: the table's own UTF-16 text, not narrow bytes widened.
    ResetActiveTranslationForTest();
    wchar_t out[64];
    const int32_t n = LoadResString(Self(), IDS_TEST_NONASCII, out, 64, true, true);
    EXPECT_STREQ(out, L"Grüße – ✓ ok");
    EXPECT_EQ(n, 12);

    cWCS s;
    s.LoadResString(Self(), IDS_TEST_NONASCII);
    EXPECT_STREQ(s.GetBuffer(), L"Grüße – ✓ ok");
    EXPECT_EQ(s.GetLength(), 12);
}

TEST(SupportResString, ListsMissingAndNarrow)
{
    ResetActiveTranslationForTest();
    wchar_t out[64];
    std::memset(out, 0x55, sizeof out);
    // "Text files\0*.txt": 16 units, one more for the list end.
    const int32_t n = LoadResString(Self(), IDS_TEST_LIST, out, 64, false, false);
    EXPECT_EQ(n, 17);
    EXPECT_STREQ(out, L"Text files");
    EXPECT_STREQ(out + 11, L"*.txt");
    EXPECT_EQ(out[16], 0);
    EXPECT_EQ(out[17], 0);

    EXPECT_EQ(LoadResString(Self(), IDS_TEST_MISSING, out, 64, true, true), 0);
    EXPECT_EQ(out[0], 0);
    cWCS s(L"previous", -1);
    s.LoadResString(Self(), IDS_TEST_MISSING);
    EXPECT_STREQ(s.GetBuffer(), L"<NULL>");

    char narrow[64];
    EXPECT_EQ(LoadResStringNarrow(narrow, 64, Self(), IDS_TEST_PLAIN), 11); // NUL counted
    EXPECT_STREQ(narrow, "Plain text");
    EXPECT_EQ(LoadResStringNarrow(narrow, 64, Self(), IDS_TEST_LIST), 18); // and the list end
    EXPECT_EQ(LoadResStringNarrow(narrow, 64, Self(), IDS_TEST_MISSING), 0);

    EXPECT_GT(LoadResStringA(Self(), IDS_TEST_PLAIN, narrow, 64), 0);
    EXPECT_STREQ(narrow, "Plain text");
    LoadResStringA(Self(), IDS_TEST_MISSING, narrow, 64);
    EXPECT_STREQ(narrow, "Error: Resource string 0x0063 is not found");
    LoadResStringA(nullptr, IDS_TEST_PLAIN, narrow, 64);
    EXPECT_STREQ(narrow, "Error: Invalid resource instance 0x0000");
    // A small output is cut, never overrun.
    char small[6];
    std::memset(small, 0x55, sizeof small);
    LoadResStringA(Self(), IDS_TEST_PLAIN, small, 6);
    EXPECT_EQ(small[5], 0);
}

TEST(SupportResString, ErrorTexts)
{
    wchar_t out[80];
    EXPECT_STREQ(ResourceErrorText(1, out, 80, 5), L"Error: Memory allocating");
    EXPECT_STREQ(ResourceErrorText(0, out, 80, 0x63), L"Error: Resource string 0x0063 is not found");
    EXPECT_STREQ(ResourceErrorText(2, out, 80, 0), L"Error: Invalid resource instance 0x0000");
    EXPECT_STREQ(ResourceErrorText(7, out, 80, 0x1234), L"Error: 7\tValue: 0x1234");
    EXPECT_STREQ(ResourceErrorText(0, nullptr, 0, 1), L"Error: Invalid parameters");
}

TEST_F(BoxCapture, OwnerAndCaptionRules)
{
    HWND named = MakeWindow(L"Owner title");
    HWND unnamed = MakeWindow(L"");
    ASSERT_TRUE(named && unnamed);
    ShowOwnerMessageBox(named, L"a", MB_OK, nullptr);
    ShowOwnerMessageBox(unnamed, L"b", MB_OK, nullptr);
    ShowOwnerMessageBox(nullptr, L"c", MB_OK, nullptr);
    ShowOwnerMessageBox(named, L"d", MB_OK, L"Given");
    HWND gone = MakeWindow(L"gone");
    DestroyWindow(gone);
    ShowMessageBox(gone, L"e", L"x", MB_OK);
    ASSERT_EQ(g_boxes.size(), 5u);
    EXPECT_EQ(g_boxes[0].caption, L"Owner title");
    EXPECT_EQ(g_boxes[0].owner, named);
    EXPECT_EQ(g_boxes[1].caption, L"");
    EXPECT_EQ(g_boxes[2].caption, L"Attention!");
    EXPECT_EQ(g_boxes[3].caption, L"Given");
    EXPECT_EQ(g_boxes[4].owner, GetDesktopWindow());
    for (const Box& b : g_boxes)
        EXPECT_EQ(b.flags & (MB_RIGHT | MB_RTLREADING), 0u);
    DestroyWindow(named);
    DestroyWindow(unnamed);
}

TEST_F(BoxCapture, DlgMessageBoxAndHolder)
{
    DlgMessageBox(Self(), nullptr, IDS_TEST_MISSING, MB_OK, L"c");
    DlgMessageBox(Self(), nullptr, IDS_TEST_NONASCII, MB_ICONWARNING, L"Caption");
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].text, L"Error: Resource string 0x0063 is not found");
    EXPECT_EQ(g_boxes[0].caption, L"DlgMessageBox");
    EXPECT_EQ(g_boxes[0].flags, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(g_boxes[1].text, L"Grüße – ✓ ok");
    EXPECT_EQ(g_boxes[1].flags, static_cast<UINT>(MB_ICONWARNING));

    g_boxes.clear();
    cInstanceHolder holder(Self());
    EXPECT_EQ(holder.GetInstance(), Self());
    EXPECT_STREQ(holder.GetTitle(), L"");
    EXPECT_EQ(holder.GetOwner(), GetDesktopWindow());
    HWND owner = MakeWindow(L"o");
    holder.Init(nullptr, owner);
    EXPECT_EQ(holder.GetInstance(), Self()); // a null instance is not stored
    EXPECT_EQ(holder.GetOwner(), owner);
    holder.ShowMessageFmt(L"42", IDS_TEST_CAPTION, IDS_TEST_FORMAT, MB_OK);
    holder.ShowMessageFmt(L"as is %s", IDS_TEST_CAPTION, 0, MB_OK);
    holder.ShowMessageIds(IDS_TEST_NONASCII, IDS_TEST_CAPTION, MB_OK);
    DestroyWindow(owner);
    EXPECT_EQ(holder.GetOwner(), GetDesktopWindow());
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[0].text, L"Copied 42 bytes");
    EXPECT_EQ(g_boxes[0].caption, L"Test caption");
    EXPECT_EQ(g_boxes[0].owner, owner);
    EXPECT_EQ(g_boxes[1].text, L"as is %s");
    EXPECT_EQ(g_boxes[2].text, L"Grüße – ✓ ok");
    EXPECT_STREQ(holder.SetTitle(L"New"), L"New");
}

TEST_F(BoxCapture, DialogCaptionChoice)
{
    HWND parent = MakeWindow(L"Parent caption");
    HWND dlg = MakeWindow(L"Own", parent);
    ASSERT_TRUE(parent && dlg);
    g_instanceHolder.SetTitle(L"");
    cDlgFuncsHolder h(Self());
    h.SetWindow(dlg);
    EXPECT_STREQ(h.ChooseCaption(L"Given"), L"Given");
    EXPECT_STREQ(h.ChooseCaption(nullptr), L"Parent caption");
    EXPECT_STREQ(g_instanceHolder.GetTitle(), L"Parent caption");
    h.SetTitle(L"Own title");
    EXPECT_STREQ(h.ChooseCaption(nullptr), L"Own title");
    h.ShowResMessage(IDS_TEST_PLAIN, MB_OK, nullptr);
    h.ShowMessage(L"text", MB_OK, L"c");
    ASSERT_EQ(g_boxes.size(), 2u);
    EXPECT_EQ(g_boxes[0].text, L"Plain text");
    EXPECT_EQ(g_boxes[0].caption, L"Own title");
    EXPECT_EQ(g_boxes[0].owner, dlg);
    EXPECT_EQ(g_boxes[1].caption, L"c");
    g_instanceHolder.SetTitle(L"");
    DestroyWindow(dlg);
    DestroyWindow(parent);
}

TEST(SupportDlgText, FormatFromItem)
{
    HWND dlg = MakeWindow(L"d");
    HWND a = CreateWindowExW(0, L"STATIC", L"Key: %s!", WS_CHILD, 0, 0, 10, 10, dlg, (HMENU)101, Self(), nullptr);
    HWND b = CreateWindowExW(0, L"STATIC", L"plain", WS_CHILD, 0, 0, 10, 10, dlg, (HMENU)102, Self(), nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(SetDlgItemTextFmt(dlg, 101, L"abc"));
    EXPECT_TRUE(SetDlgItemTextFmtA(dlg, 102, "Gr\xC3\xBC\xC3\x9F"));
    wchar_t text[64];
    GetDlgItemTextW(dlg, 101, text, 64);
    EXPECT_STREQ(text, L"Key: abc!");
    GetDlgItemTextW(dlg, 102, text, 64);
    EXPECT_STREQ(text, L"Grüß");
    DestroyWindow(dlg);
}
