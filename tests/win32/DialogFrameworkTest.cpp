// The dialog framework on real dialogs made from the module's templates.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "tests/win32/DialogDriver.h"
#include "support/dialogs/Dialog.h"

namespace {

// Covers centring at 50 percent and the right-hand margin of 10 pixels. A 400 by 300 rectangle on
// 1024 by 768 lands at (1024 - 400) / 2 = 312 and (768 - 300) / 2 = 234. One 1020 wide would
// centre at 2, but the margin allows at most 1024 - 1020 - 10 = -6, so the margin wins even when
// the left edge leaves the screen.
TEST(DialogPlacement, PlacesAtPercentAndKeepsTheMargin)
{
    struct Case {
        int w, h, x, y;
    } cases[] = {{400, 300, 312, 234}, {1020, 700, -6, 34}, {100, 100, 462, 334}};
    for (const Case& c : cases) {
        // The rectangle starts away from the origin, so the checks also show that its old position
        // does not count and that its size is kept.
        RECT r{50, 60, 50 + c.w, 60 + c.h};
        PlaceRectOnScreenIn(&r, 50, 50, 1024, 768);
        EXPECT_EQ(r.left, c.x) << c.w;
        EXPECT_EQ(r.top, c.y) << c.h;
        EXPECT_EQ(r.right - r.left, c.w);
        EXPECT_EQ(r.bottom - r.top, c.h);
    }
    // At 100 percent the free width of 824 is cut back to 814 by the margin. At 0 percent the top
    // stays 0, so no margin is added on that side.
    RECT r{0, 0, 200, 100};
    PlaceRectOnScreenIn(&r, 100, 0, 1024, 768);
    EXPECT_EQ(r.left, 1024 - 200 - 10);
    EXPECT_EQ(r.top, 0);
}

TEST(DialogTemplate, RightToLeftBitLandsInTheExtendedStyle)
{
    // DLGTEMPLATE: style, dwExtendedStyle, ...
    uint8_t plain[18] = {0x40, 0x00, 0xC8, 0x80, 0x01, 0x00, 0x00, 0x00};
    ASSERT_TRUE(SetTemplateLayoutRtl(plain, sizeof plain));
    uint32_t v;
    std::memcpy(&v, plain + 4, 4);
    // The bytes are little-endian: the old extended style 0x00000001 keeps its bit and gains
    // 0x00400000, which is WS_EX_LAYOUTRTL. The style in the first four bytes must come through
    // unchanged.
    EXPECT_EQ(v, 0x00400001u);
    std::memcpy(&v, plain, 4);
    EXPECT_EQ(v, 0x80C80040u);

    // DLGTEMPLATEEX: dlgVer 1, signature 0xFFFF, helpID, exStyle, style.
    uint8_t ex[26] = {0x01, 0x00, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00};
    // In the extended form the extended style is at offset 8, behind helpID. Writing at offset 4,
    // as for the plain form, would damage helpID instead.
    ASSERT_TRUE(SetTemplateLayoutRtl(ex, sizeof ex));
    std::memcpy(&v, ex + 4, 4);
    EXPECT_EQ(v, 0x1234u) << "helpID must stay untouched";
    std::memcpy(&v, ex + 8, 4);
    EXPECT_EQ(v, 0x00400008u);

    // A DLGTEMPLATE whose style happens to start with 0xFFFF is not taken
    // for the extended form.
    uint8_t ffff[18] = {0xFF, 0xFF, 0xC8, 0x80};
    ASSERT_TRUE(SetTemplateLayoutRtl(ffff, sizeof ffff));
    std::memcpy(&v, ffff + 4, 4);
    EXPECT_EQ(v, 0x00400000u);

    // The header says extended form, whose extended style fills bytes 8 to 11, so 10 bytes are too
    // few. A length of 6 does not even cover the plain form's field at bytes 4 to 7.
    uint8_t tiny[10] = {0x01, 0x00, 0xFF, 0xFF};
    EXPECT_FALSE(SetTemplateLayoutRtl(tiny, sizeof tiny));
    EXPECT_FALSE(SetTemplateLayoutRtl(tiny, 6));
    EXPECT_FALSE(SetTemplateLayoutRtl(nullptr, 100));
}

// A dialog with two anchored controls: the password edit grows both ways and the OK button keeps
// its distance from the right edge. The anchors are set in OnInitDialog because the controls exist
// by then. checkLayout relies on exactly these anchors.
class LayoutDlg : public cDlgBase {
public:
    BOOL OnInitDialog() override
    {
        layout.SetItemAnchor(IDC_PASSWORD_EDIT, cDlgLayout::kStretchWidth | cDlgLayout::kStretchHeight);
        layout.SetItemAnchor(IDOK, cDlgLayout::kMoveRight);
        return TRUE;
    }
};

// Gives a child's rectangle in the dialog's client coordinates, left below right in both layouts.
// In a mirrored dialog client x grows from right to left, so the screen's left edge converts to
// the larger x and the two are swapped. This lets checkLayout use the same numbers for mirrored
// and normal dialogs.
RECT clientRectOf(HWND dialog, HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dialog, &a);
    ScreenToClient(dialog, &b);
    if (b.x < a.x)
        std::swap(a.x, b.x);
    return RECT{a.x, a.y, b.x, b.y};
}

// Only the message is sent and the window keeps its real size, so the layout has to work from the
// size in lParam. GetClientRect would still give the old one.
void resizeClient(HWND dialog, int w, int h)
{
    // WM_SIZE as the system sends it after a resize of the client area.
    SendMessageW(dialog, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w, h));
}

// Grows, shrinks below the controls' size and grows back: the anchored
// controls follow and get their design rectangles again.
void checkLayout(LayoutDlg& dlg)
{
    HWND d = dlg.GetHwnd();
    ASSERT_NE(d, nullptr);
    ShowWindow(d, SW_SHOWNA);
    RECT client;
    GetClientRect(d, &client);
    const int w = client.right, h = client.bottom;
    HWND edit = GetDlgItem(d, IDC_PASSWORD_EDIT);
    HWND ok = GetDlgItem(d, IDOK);
    // The design rectangles, taken before the first size message; every later expectation is
    // measured from them.
    const RECT edit0 = clientRectOf(d, edit);
    const RECT ok0 = clientRectOf(d, ok);

    resizeClient(d, w + 40, h + 30);
    RECT e = clientRectOf(d, edit);
    EXPECT_EQ(e.left, edit0.left);
    EXPECT_EQ(e.right, edit0.right + 40);
    EXPECT_EQ(e.bottom, edit0.bottom + 30);
    RECT o = clientRectOf(d, ok);
    EXPECT_EQ(o.left, ok0.left + 40);
    EXPECT_TRUE(IsWindowVisible(edit));

    // At this size the stretched edit would have a negative width and height. Growing back must
    // still give the exact design rectangles, which fails if the layout adds up changes from
    // already clipped rectangles.
    resizeClient(d, 10, 10); // far below the edit's width and height
    resizeClient(d, w + 40, h + 30);
    resizeClient(d, w, h);
    e = clientRectOf(d, edit);
    EXPECT_EQ(e.left, edit0.left);
    EXPECT_EQ(e.top, edit0.top);
    EXPECT_EQ(e.right, edit0.right);
    EXPECT_EQ(e.bottom, edit0.bottom);
    o = clientRectOf(d, ok);
    EXPECT_EQ(o.left, ok0.left);
    EXPECT_EQ(o.right, ok0.right);
}

TEST(DialogFramework, ModelessDialogKeepsMinimumSizeAndLayout)
{
    HMODULE mod = dlgtest::module();
    ASSERT_NE(mod, nullptr);
    LayoutDlg dlg;
    HWND d = dlg.Create(mod, IDD_PASSWORD, nullptr, nullptr);
    ASSERT_NE(d, nullptr) << GetLastError();
    EXPECT_EQ(dlg.GetHwnd(), d);
    // The window's user slot holds the cDlg base pointer, so the object is cast to that type
    // before the addresses are compared.
    EXPECT_EQ(reinterpret_cast<cDlg*>(GetWindowLongPtrW(d, DWLP_USER)), static_cast<cDlg*>(&dlg));
    // A dialog procedure's return value normally says only whether the message was handled. The
    // sender sees NFR_UNICODE here only if the answer is passed on as the message's result.
    EXPECT_EQ(SendMessageW(d, WM_NOTIFYFORMAT, 0, NF_QUERY), NFR_UNICODE);

    RECT wr;
    GetWindowRect(d, &wr);
    MINMAXINFO info{};
    SendMessageW(d, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // The smallest tracking size is the whole window as created, frame included, not its client
    // area.
    EXPECT_EQ(info.ptMinTrackSize.x, wr.right - wr.left);
    EXPECT_EQ(info.ptMinTrackSize.y, wr.bottom - wr.top);
    EXPECT_EQ(dlg.sizeLimits, 3u);
    // Larger stays allowed: the maximum is not applied.
    info.ptMaxTrackSize.x = 5000;
    SendMessageW(d, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMaxTrackSize.x, 5000);

    checkLayout(dlg);
    // The object's destructor destroys the modeless window.
}

// Takes the creation steps one by one instead of calling Create, because the right-to-left bit
// must be in the template copy before the window is made from it. The layout checks are then the
// same as for the normal dialog.
TEST(DialogFramework, MirroredDialogFromExtendedTemplate)
{
    HMODULE mod = dlgtest::module();
    ASSERT_NE(mod, nullptr);
    LayoutDlg dlg;
    dlg.Init(mod, nullptr);
    void* copy = dlg.LoadTemplate(IDD_PASSWORD);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(reinterpret_cast<const uint16_t*>(copy)[1], 0xFFFF) << "the template is a DLGTEMPLATEEX";
    ASSERT_TRUE(SetTemplateLayoutRtl(copy, static_cast<uint32_t>(dlg.templateCopy.GetSize())));
    // Set by hand, since Create is not called here, and before the window exists, so that the
    // first messages already find the object marked as modeless.
    dlg.modeless = 1;
    // The init parameter is passed as a cDlg pointer, cast before it becomes an integer. A cast
    // from the derived type straight to LPARAM would skip any base adjustment.
    HWND d = CreateDialogIndirectParamW(mod, static_cast<LPCDLGTEMPLATEW>(copy), nullptr, cDlg::DialogProcThunk,
                                        reinterpret_cast<LPARAM>(static_cast<cDlg*>(&dlg)));
    ASSERT_NE(d, nullptr);
    EXPECT_NE(GetWindowLongW(d, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    checkLayout(dlg);
}

// While the dialog is minimised, its title is the chosen item's text, a comma and the normal
// title. Restoring must bring back the plain title, so the original has to be kept somewhere in
// between.
TEST(DialogFramework, TitleShowsTheItemWhileMinimised)
{
    LayoutDlg dlg;
    dlg.titleItemId = IDC_PASSWORD_INFO;
    HWND d = dlg.Create(dlgtest::module(), IDD_PASSWORD, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    ShowWindow(d, SW_SHOWNA);
    SetDlgItemTextW(d, IDC_PASSWORD_INFO, L"3 of 7");
    ShowWindow(d, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(d));
    EXPECT_EQ(dlgtest::windowText(d), L"3 of 7, Enter password");
    ShowWindow(d, SW_RESTORE);
    EXPECT_EQ(dlgtest::windowText(d), L"Enter password");
}

TEST(DialogFramework, MissingTemplateGivesMinusOne)
{
    cDlg dlg;
    EXPECT_EQ(dlg.DoModal(dlgtest::module(), 4242, nullptr), -1);
    EXPECT_EQ(dlg.Create(dlgtest::module(), 4242, nullptr, nullptr), nullptr);
}

TEST(DialogFramework, ModalDialogEndsWithTheCommand)
{
    const DWORD me = GetCurrentThreadId();
    std::wstring title;
    // DoModal blocks this thread until the dialog ends, so another thread has to find the dialog
    // and press its button. The thread id is taken beforehand because the dialog belongs to the
    // test's thread, not the driver's.
    std::thread driver([&] {
        HWND d = dlgtest::waitDialog(me);
        if (!d)
            return;
        title = dlgtest::windowText(d);
        dlgtest::click(d, IDCANCEL);
    });
    // The base dialog procedure ends on any command (an edit's notification
    // too); the cracker's default ends on a button click only.
    cDlgBase dlg;
    // The parent handle is not a real window. waitDialog without an owner accepts only unowned
    // dialogs, so the driver finds this one only if the bad parent was dropped.
    const INT_PTR r = dlg.DoModal(dlgtest::module(), IDD_PASSWORD, reinterpret_cast<HWND>(0x1234));
    // Joined before title is read, as the driver thread writes it.
    driver.join();
    EXPECT_EQ(r, IDCANCEL);
    EXPECT_EQ(title, L"Enter password");
}

// Counts what reaches each hook. OnPreMessage answers WM_USER + 7 with a non-zero value and lets
// the rest through, while DialogProc counts both WM_USER + 7 and WM_USER + 9, so a count of 0
// after the first shows that the filter stopped it.
class CountingDlg : public cDlg {
public:
    void OnHelp(HELPINFO*) override { ++helps; }
    BOOL OnInitDialog() override
    {
        ++inits;
        return TRUE;
    }
    INT_PTR OnPreMessage(UINT message, WPARAM, LPARAM) override { return message == WM_USER + 7 ? 55 : 0; }
    INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_USER + 7 || message == WM_USER + 9)
            ++userSeen;
        return cDlg::DialogProc(message, wParam, lParam);
    }
    int helps = 0, inits = 0, userSeen = 0;
};

int g_chainedInits = 0;
INT_PTR CALLBACK chainedProc(HWND, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG)
        ++g_chainedInits;
    return message == WM_USER + 8 ? 66 : 0;
}

TEST(DialogFramework, HelpRegionPreFilterAndChainedProcedure)
{
    CountingDlg dlg;
    dlg.helpButton = 1;
    HWND d = dlg.Create(dlgtest::module(), IDD_PASSWORD, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dlg.inits, 1);
    RECT w;
    GetWindowRect(d, &w);
    // Offsets are from the window's top right corner, and helps is the running total after each
    // click. The first two points are opposite corners of the region, which spans right - 78 to
    // right - 51 and top - 4 to top + 14, both ends included. The last four lie one pixel outside
    // each side, so the total stays at 3.
    struct Pt {
        int x, y;
        int helps;
    } points[] = {
        {w.right - 78, w.top - 4, 1}, {w.right - 51, w.top + 14, 2}, {w.right - 60, w.top, 3},
        {w.right - 79, w.top, 3},     {w.right - 50, w.top, 3},      {w.right - 60, w.top + 15, 3},
        {w.right - 60, w.top - 5, 3},
    };
    for (const Pt& p : points) {
        SendMessageW(d, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y));
        EXPECT_EQ(dlg.helps, p.helps) << p.x - w.right << "," << p.y - w.top;
    }
    dlg.helpButton = 0;
    // The same point as the third click above, which counted; with helpButton off it must not.
    SendMessageW(d, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(w.right - 60, w.top));
    EXPECT_EQ(dlg.helps, 3);
    // The pre-filter's answer ends the message.
    SendMessageW(d, WM_USER + 7, 0, 0);
    EXPECT_EQ(dlg.userSeen, 0);
    SendMessageW(d, WM_USER + 9, 0, 0);
    EXPECT_EQ(dlg.userSeen, 1);
    DestroyWindow(d);

    // A chained procedure replaces the object's dialog procedure.
    CountingDlg chained;
    g_chainedInits = 0;
    HWND c = chained.Create(dlgtest::module(), IDD_PASSWORD, nullptr, chainedProc);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(g_chainedInits, 1);
    EXPECT_EQ(chained.inits, 0);
    DestroyWindow(c);
}

// Swallows the character x and passes everything else on. Returning FALSE keeps the message from
// the control, and the value put in result becomes what SendMessage returns.
class BlockingInterceptor : public cInterceptor {
public:
    BOOL Filter(LRESULT* result, HWND, UINT message, WPARAM wParam, LPARAM) override
    {
        if (message == WM_CHAR && wParam == L'x') {
            ++blocked;
            *result = 77;
            return FALSE;
        }
        return TRUE;
    }
    int blocked = 0;
};

TEST(DialogInterceptor, FilterSeesFirstAndUnicodePassesIntact)
{
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 200, 20, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(edit, nullptr);
    BlockingInterceptor spy;
    ASSERT_TRUE(spy.Attach(edit));
    // No single-byte code page holds all three non-ASCII letters, so a detour through 8-bit text
    // would show as a difference.
    const wchar_t text[] = L"p\u00e4ss\u0416\u4e2d";
    SetWindowTextW(edit, text);
    EXPECT_EQ(dlgtest::windowText(edit), text);
    EXPECT_EQ(SendMessageW(edit, WM_CHAR, L'x', 0), 77);
    EXPECT_EQ(spy.blocked, 1);
    EXPECT_EQ(dlgtest::windowText(edit), text); // the control never saw it
    // The text has 6 characters; a position past the end puts the caret behind the last one, so
    // the typed letter is appended.
    SendMessageW(edit, EM_SETSEL, 100, 100);
    SendMessageW(edit, WM_CHAR, L'y', 0);
    EXPECT_EQ(dlgtest::windowText(edit), std::wstring(text) + L"y");

    ASSERT_TRUE(spy.Detach(edit));
    // A window that was never attached is refused.
    EXPECT_FALSE(spy.Detach(reinterpret_cast<HWND>(0x4321)));
    SendMessageW(edit, EM_SETSEL, 100, 100);
    // With the filter gone the same x reaches the edit, giving "yx" at the end, and the blocked
    // count stays at 1.
    SendMessageW(edit, WM_CHAR, L'x', 0);
    EXPECT_EQ(spy.blocked, 1);
    EXPECT_EQ(dlgtest::windowText(edit), std::wstring(text) + L"yx");
    DestroyWindow(edit);
}

LRESULT CALLBACK ansiControlProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

TEST(DialogInterceptor, PassesWideTextToAnAnsiControl)
{
    // A control of an 8-bit class: its procedure is reached through a
    // conversion handle, so a wide message must go on through the wide call.
    WNDCLASSA wc{};
    wc.lpfnWndProc = ansiControlProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = "GsAnsiControl";
    RegisterClassA(&wc);
    HWND control = CreateWindowExA(0, "GsAnsiControl", "", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr,
                                   wc.hInstance, nullptr);
    ASSERT_NE(control, nullptr);
    // Asked before Attach, because putting a wide window procedure on a window can change this
    // answer.
    ASSERT_FALSE(IsWindowUnicode(control));
    BlockingInterceptor spy;
    ASSERT_TRUE(spy.Attach(control));
    SetWindowTextW(control, L"password text");
    char narrow[64] = {0};
    spy.Detach(nullptr);
    GetWindowTextA(control, narrow, 64);
    // Wide text handed on without conversion would begin with the bytes 0x70 0x00, and an 8-bit
    // reader would stop after "p". The full text shows that the conversion took place.
    EXPECT_STREQ(narrow, "password text");
    DestroyWindow(control);
}

} // namespace
