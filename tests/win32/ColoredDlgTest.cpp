// Coloured and link dialogs on real windows made from the test templates.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32/DialogDriver.h"
#include "tests/win32/testres/TestDialogs.h"
#include "support/dialogs/ColoredDlg.h"

namespace {

HINSTANCE self() { return GetModuleHandleW(nullptr); }

// A 32-bit DIB in a memory DC to paint into and read back.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    Canvas(int w, int h)
    {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, w, h};
        HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
        FillRect(dc, &all, magenta);
        DeleteObject(magenta);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
};

bool similar(COLORREF a, COLORREF b, int tolerance = 8)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

RECT itemRect(HWND dialog, int id)
{
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

POINT centreOf(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

void pump(int ms)
{
    const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    MSG m;
    while (GetTickCount() < end) {
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        Sleep(10);
    }
}

const wchar_t kMissingGradientModule[] = L"C:\\gs_no_such_folder\\Msimg32.dll";

TEST(FillGradient, PaintsTheModesAndFailsWithoutTheBinding)
{
    Canvas c(100, 50);
    const RECT r{0, 0, 100, 50};
    const COLORREF blue = RGB(0, 0, 255), white = RGB(255, 255, 255);
    // Horizontal: left edge colour 1, right edge colour 2, same down a column.
    ASSERT_TRUE(FillGradient(c.dc, &r, blue, white, 0));
    EXPECT_TRUE(similar(c.at(0, 25), blue, 12));
    EXPECT_TRUE(similar(c.at(99, 25), white, 12));
    EXPECT_EQ(c.at(50, 0), c.at(50, 49));
    // Vertical: top colour 1, bottom colour 2.
    ASSERT_TRUE(FillGradient(c.dc, &r, blue, white, 1));
    EXPECT_TRUE(similar(c.at(50, 0), blue, 12));
    EXPECT_TRUE(similar(c.at(50, 49), white, 12));
    EXPECT_EQ(c.at(0, 20), c.at(99, 20));
    // Diagonal: only the top-left corner is in colour 1.
    ASSERT_TRUE(FillGradient(c.dc, &r, blue, white, 2));
    EXPECT_TRUE(similar(c.at(0, 0), blue, 16));
    EXPECT_TRUE(similar(c.at(99, 0), white, 16));
    EXPECT_TRUE(similar(c.at(0, 49), white, 16));
    EXPECT_TRUE(similar(c.at(99, 49), white, 16));
    // Equal colours are a solid fill, which needs no binding.
    ASSERT_TRUE(FillGradientFrom(kMissingGradientModule, c.dc, &r, RGB(10, 200, 30), RGB(10, 200, 30), 2));
    EXPECT_EQ(c.at(50, 25), RGB(10, 200, 30));
    // Without the binding nothing is drawn.
    EXPECT_FALSE(FillGradientFrom(kMissingGradientModule, c.dc, &r, blue, white, 2));
    EXPECT_EQ(c.at(0, 0), RGB(10, 200, 30));
    EXPECT_FALSE(FillGradient(nullptr, &r, blue, white, 0));
}

// GradientFill comes from the system folder's Msimg32.dll: a module of that
// name beside the host is never loaded (its code would run in the host).
TEST(FillGradient, NeverBindsAModuleBesideTheHost)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring dir = std::wstring(temp) + L"gs_gradient_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring bin = dlgtest::binFolder();
    const std::wstring probe = dir + L"\\gs_gradient_probe.exe", planted = dir + L"\\Msimg32.dll";
    ASSERT_TRUE(CopyFileW((bin + L"gs_gradient_probe.exe").c_str(), probe.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((bin + L"gs_testmod.dll").c_str(), planted.c_str(), FALSE));
    std::wstring command = L"\"" + probe + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // Wine takes its own module for a system module's name wherever the file
    // lies; the Windows loader takes the file beside the host. The probe is
    // told to load as Windows does (a key that means nothing elsewhere).
    const wchar_t kOverrides[] = L"Software\\Wine\\AppDefaults\\gs_gradient_probe.exe\\DllOverrides";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kOverrides, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t kNativeFirst[] = L"native,builtin";
    RegSetValueExW(key, L"msimg32", 0, REG_SZ, reinterpret_cast<const BYTE*>(kNativeFirst), sizeof kNativeFirst);
    RegCloseKey(key);
    const BOOL started =
        CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi);
    if (started)
        WaitForSingleObject(pi.hProcess, 60000);
    RegDeleteKeyW(HKEY_CURRENT_USER, kOverrides);
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\gs_gradient_probe.exe");
    ASSERT_TRUE(started);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_OBJECT_0);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u) << "1: the module beside the host was loaded; 2: nothing drawn";
    DeleteFileW(probe.c_str());
    DeleteFileW(planted.c_str());
    RemoveDirectoryW(dir.c_str());
}

class BandDlg : public cColoredDlg {
public:
    int hookCalls = 0;
    void OnStaticColor(HDC, HWND) override { ++hookCalls; }
};

struct ColouredFixture : ::testing::Test {
    BandDlg dlg;
    HWND w = nullptr;
    void open()
    {
        w = dlg.Create(self(), IDD_TEST_COLORED, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override
    {
        if (w && IsWindow(w))
            DestroyWindow(w);
    }
    RECT client() const
    {
        RECT r{};
        GetClientRect(w, &r);
        return r;
    }
};

TEST_F(ColouredFixture, DefaultsPaintTheWholeClientInTheWindowColour)
{
    open();
    const RECT cr = client();
    Canvas c(cr.right, cr.bottom);
    EXPECT_EQ(SendMessageW(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(c.dc), 0), 1);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    for (int y = 0; y < cr.bottom; y += 7)
        for (int x = 0; x < cr.right; x += 13)
            ASSERT_EQ(c.at(x, y), window) << x << "," << y;
    EXPECT_EQ(c.at(cr.right - 1, cr.bottom - 1), window);
    // Every static is transparent on the window brush, also the lowest one.
    HDC dc = GetDC(w);
    const INT_PTR brush = dlg.OnPreMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                           reinterpret_cast<LPARAM>(GetDlgItem(w, IDC_TC_BODY)));
    EXPECT_EQ(brush, reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW)));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(dlg.hookCalls, 1);
    ReleaseDC(w, dc);
}

TEST_F(ColouredFixture, BandEndsAtTheItemWithLineAndGradient)
{
    const RECT position{0, 0, 0, 0};
    RECT memory = position;
    dlg.positionMemory = &memory;
    dlg.SetItems(IDC_TC_BANDEND, IDC_TC_TITLE, IDC_TC_SUBTITLE, IDC_TC_LOGO, 0, L"Band caption", RGB(0, 0, 200));
    open();
    EXPECT_EQ(dlgtest::windowText(w), L"Band caption");
    const RECT cr = client();
    const RECT band = itemRect(w, IDC_TC_BANDEND);
    const RECT logo = itemRect(w, IDC_TC_LOGO);
    ASSERT_EQ(dlg.BandBottom(), band.top);
    ASSERT_GE(band.top, logo.bottom - logo.top) << "the template puts the band below the logo's height";
    // The logo is centred in the band's height at its right; the band-end
    // item spans the client and 6 pixels more.
    const LONG y = (band.top - (logo.bottom - logo.top)) / 2;
    EXPECT_EQ(logo.top, y);
    EXPECT_EQ(logo.right, cr.right - y);
    EXPECT_EQ(band.left, 0);
    EXPECT_EQ(band.right - band.left, cr.right + 6);

    Canvas c(cr.right, cr.bottom);
    EXPECT_EQ(SendMessageW(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(c.dc), 0), 1);
    EXPECT_TRUE(similar(c.at(0, 0), RGB(0, 0, 200), 16)) << std::hex << c.at(0, 0);
    EXPECT_TRUE(similar(c.at(cr.right - 1, band.top - 1), GetSysColor(COLOR_WINDOW), 16));
    EXPECT_EQ(c.at(cr.right / 2, band.top), GetSysColor(COLOR_INACTIVECAPTION));
    EXPECT_EQ(c.at(cr.right / 2, band.top + 1), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(c.at(cr.right - 1, cr.bottom - 1), GetSysColor(COLOR_BTNFACE));

    // Without the gradient binding the band is plain.
    {
        dlg.gradientModule = kMissingGradientModule;
        Canvas plain(cr.right, cr.bottom);
        SendMessageW(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(plain.dc), 0);
        EXPECT_EQ(plain.at(0, 0), GetSysColor(COLOR_WINDOW));
        EXPECT_EQ(plain.at(cr.right / 2, band.top / 2), GetSysColor(COLOR_WINDOW));
        EXPECT_EQ(plain.at(cr.right / 2, band.top), GetSysColor(COLOR_INACTIVECAPTION));
        dlg.gradientModule = nullptr;
    }

    // With a width limit only the left part carries the gradient.
    dlg.bandWidthLimit = 20;
    Canvas limited(cr.right, cr.bottom);
    SendMessageW(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(limited.dc), 0);
    EXPECT_TRUE(similar(limited.at(0, 0), RGB(0, 0, 200), 16));
    EXPECT_EQ(limited.at(cr.right - 1, 0), GetSysColor(COLOR_WINDOW));
    dlg.bandWidthLimit = 0;

    // Statics in the band: bold fonts and the window brush; below it: left
    // to the dialog.
    HDC dc = GetDC(w);
    INT_PTR r = dlg.OnPreMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                 reinterpret_cast<LPARAM>(GetDlgItem(w, IDC_TC_TITLE)));
    EXPECT_EQ(r, reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW)));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), dlg.shellDlg10);
    dlg.OnPreMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(GetDlgItem(w, IDC_TC_SUBTITLE)));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), dlg.shellDlg8);
    dlg.largeTitle = 0;
    dlg.OnPreMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(GetDlgItem(w, IDC_TC_TITLE)));
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), dlg.shellDlg8);
    EXPECT_EQ(dlg.hookCalls, 3);
    EXPECT_EQ(dlg.OnPreMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                               reinterpret_cast<LPARAM>(GetDlgItem(w, IDC_TC_BODY))),
              0);
    EXPECT_EQ(dlg.hookCalls, 3);
    ReleaseDC(w, dc);

    LOGFONTA lf{};
    ASSERT_EQ(GetObjectA(dlg.arial12, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_STREQ(lf.lfFaceName, "ARIAL");

    // The colouring flag switches everything off.
    dlg.colouring = 0;
    EXPECT_EQ(dlg.OnPreMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(c.dc), 0), 0);
    dlg.colouring = 1;

    ShowWindow(w, SW_SHOW);
    pump(300);
    dlgtest::screenshot("coloured_dialog", w);

    RECT before{};
    GetWindowRect(w, &before);
    DestroyWindow(w);
    EXPECT_EQ(memory.left, before.left);
    EXPECT_EQ(memory.bottom, before.bottom);
    w = nullptr;
}

TEST_F(ColouredFixture, SetterReplacesAnOpenDialogsSetUp)
{
    open();
    ASSERT_GT(dlg.BandBottom(), client().bottom) << "without a band-end item the band covers the client";
    // A band-end item above the logo's bottom: the logo goes to the top right
    // and the item below it.
    HWND bandEnd = GetDlgItem(w, IDC_TC_BANDEND);
    SetWindowPos(bandEnd, nullptr, 0, 4, 50, 3, SWP_NOZORDER);
    dlg.SetItems(IDC_TC_BANDEND, 0, 0, IDC_TC_LOGO, 0, nullptr, 0);
    const RECT cr = client();
    const RECT logo = itemRect(w, IDC_TC_LOGO);
    const RECT band = itemRect(w, IDC_TC_BANDEND);
    EXPECT_EQ(logo.top, 0);
    EXPECT_EQ(logo.right, cr.right);
    EXPECT_EQ(band.top, logo.bottom);
    EXPECT_EQ(band.left, 0);
    EXPECT_EQ(band.right, cr.right + 6);
    EXPECT_EQ(band.bottom - band.top, 3);
    EXPECT_EQ(dlg.BandBottom(), band.top);
}

// ---- links ----

struct Launch {
    std::wstring verb, target;
    bool commandLine;
};
std::vector<Launch> g_launches;
void captureLaunch(HWND, const wchar_t* verb, const wchar_t* target, bool commandLine)
{
    g_launches.push_back(Launch{verb, target, commandLine});
}

std::vector<int> g_handled;
LPARAM g_reenterPoint = 0;
void rightHandler(HWND dialog, int id)
{
    g_handled.push_back(id);
    // A second click while this one runs is ignored.
    SendMessageW(dialog, WM_RBUTTONUP, 0, g_reenterPoint);
}

const int kLinks[] = {IDC_TL_WEB, IDC_TL_MAIL, IDC_TL_RUNAS, IDC_TL_GIVEN, IDC_TL_COMMAND};
const wchar_t* const kTargets[] = {nullptr, nullptr, nullptr, L"!notepad.exe", L"\"C:\\tools\\t.exe\" /x"};
const cDlgHitStr::LinkHandler kRight[] = {rightHandler, nullptr, nullptr, nullptr, nullptr};

struct LinkFixture : ::testing::Test {
    cDlgHitStr dlg{5, kLinks, kTargets, nullptr, kRight};
    HWND w = nullptr;
    void SetUp() override
    {
        g_launches.clear();
        g_handled.clear();
        SetLinkLaunchHookForTest(captureLaunch);
        w = dlg.Create(self(), IDD_TEST_LINKS, nullptr, nullptr);
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override
    {
        SetLinkLaunchHookForTest(nullptr);
        if (w && IsWindow(w))
            DestroyWindow(w);
    }
    LPARAM at(int id) const
    {
        const POINT p = centreOf(itemRect(w, id));
        return MAKELPARAM(p.x, p.y);
    }
};

TEST_F(LinkFixture, CursorFollowsTheLinks)
{
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    ASSERT_NE(hand, nullptr);
    SetCursor(arrow);
    SendMessageW(w, WM_MOUSEMOVE, 0, at(IDC_TL_WEB));
    EXPECT_EQ(GetCursor(), hand);
    // Between two links the hand stays and the arrow stays remembered.
    SendMessageW(w, WM_MOUSEMOVE, 0, at(IDC_TL_MAIL));
    EXPECT_EQ(GetCursor(), hand);
    EXPECT_EQ(dlg.savedCursor, arrow);
    SendMessageW(w, WM_MOUSEMOVE, 0, at(IDC_TL_PLAIN));
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(dlg.savedCursor, nullptr);
    SendMessageW(w, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(LinkFixture, ClicksOpenTargetsAndRunHandlers)
{
    struct Case {
        UINT message;
        int id;
        const wchar_t* verb;
        const wchar_t* target;
        bool commandLine;
    } cases[] = {
        {WM_LBUTTONUP, IDC_TL_WEB, L"open", L"https://example.org/", false},
        {WM_LBUTTONUP, IDC_TL_MAIL, L"open", L"mailto:team@example.org", false},
        // No right-click handler for this link: the default action.
        {WM_RBUTTONUP, IDC_TL_MAIL, L"open", L"mailto:team@example.org", false},
        {WM_LBUTTONUP, IDC_TL_GIVEN, L"runas", L"notepad.exe", false},
        {WM_LBUTTONUP, IDC_TL_COMMAND, L"open", L"\"C:\\tools\\t.exe\" /x", true},
    };
    for (const Case& c : cases) {
        g_launches.clear();
        SendMessageW(w, c.message, 0, at(c.id));
        ASSERT_EQ(g_launches.size(), 1u) << c.id;
        EXPECT_EQ(g_launches[0].verb, c.verb);
        EXPECT_EQ(g_launches[0].target, c.target);
        EXPECT_EQ(g_launches[0].commandLine, c.commandLine);
    }
    // A control text that is a program, not an address, is not run.
    g_launches.clear();
    SendMessageW(w, WM_LBUTTONUP, 0, at(IDC_TL_RUNAS));
    SendMessageW(w, WM_LBUTTONUP, 0, at(IDC_TL_PLAIN));
    SendMessageW(w, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_TRUE(g_launches.empty());

    // A right click with a handler runs it once, also when it clicks again.
    g_reenterPoint = at(IDC_TL_WEB);
    SendMessageW(w, WM_RBUTTONUP, 0, at(IDC_TL_WEB));
    ASSERT_EQ(g_handled.size(), 1u);
    EXPECT_EQ(g_handled[0], IDC_TL_WEB);
    EXPECT_TRUE(g_launches.empty());
    // The left button of the same link has no handler: the address opens.
    SendMessageW(w, WM_LBUTTONUP, 0, at(IDC_TL_WEB));
    EXPECT_EQ(g_launches.size(), 1u);
}

TEST_F(LinkFixture, ColoursAndUninstallNotice)
{
    HDC dc = GetDC(w);
    HWND web = GetDlgItem(w, IDC_TL_WEB);
    const LRESULT brush = SendMessageW(w, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(web));
    EXPECT_EQ(reinterpret_cast<HBRUSH>(brush), dlg.brush);
    EXPECT_EQ(GetTextColor(dc), static_cast<COLORREF>(0xFF0000));
    LOGBRUSH lb{};
    ASSERT_EQ(GetObjectW(dlg.brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
    EXPECT_EQ(lb.lbColor, static_cast<COLORREF>(0xFFFFFF));
    dlg.OnPreMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                     reinterpret_cast<LPARAM>(GetDlgItem(w, IDC_TL_PLAIN)));
    EXPECT_EQ(GetTextColor(dc), static_cast<COLORREF>(0x0A0A0A));
    ReleaseDC(w, dc);

    MSG m;
    while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    EXPECT_EQ(dlg.DialogProc(WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(L"intl")), TRUE);
    EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    SendMessageW(w, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(L"UnInstall"));
    EXPECT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    while (PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

TEST(LinkDialog, ModalEndsOnACommandThatIsNoLinkAndClicksFromAnotherThread)
{
    g_launches.clear();
    SetLinkLaunchHookForTest(captureLaunch);
    cDlgHitStr dlg(5, kLinks, kTargets, nullptr, nullptr);
    const DWORD thread = GetCurrentThreadId();
    bool sawLink = false;
    std::thread driver([&] {
        HWND d = dlgtest::waitDialog(thread);
        if (!d)
            return;
        RECT r{};
        GetWindowRect(GetDlgItem(d, IDC_TL_WEB), &r);
        MapWindowPoints(HWND_DESKTOP, d, reinterpret_cast<POINT*>(&r), 2);
        const POINT p = centreOf(r);
        SendMessageW(d, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        sawLink = g_launches.size() == 1;
        // A link's own command opens it as well; any other command ends.
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_TL_MAIL, STN_CLICKED), 0);
        PostMessageW(d, WM_COMMAND, 1234, 0);
    });
    const INT_PTR result = dlg.DoModal(self(), IDD_TEST_LINKS, nullptr);
    driver.join();
    SetLinkLaunchHookForTest(nullptr);
    EXPECT_EQ(result, 1234);
    EXPECT_TRUE(sawLink);
    ASSERT_EQ(g_launches.size(), 2u);
    EXPECT_EQ(g_launches[1].target, L"mailto:team@example.org");
}

TEST(LinkText, OnlyAddressesAreOpenable)
{
    struct Case {
        const wchar_t* text;
        bool ok;
    } cases[] = {{L"https://example.org/", true}, {L"HTTP://EXAMPLE.ORG", true}, {L"mailto:a@b.c", true},
                 {L"http://", false},             {L"!notepad.exe", false},      {L"\"C:\\a.exe\" x", false},
                 {L"C:\\Windows\\notepad.exe", false}, {L"file:///C:/x", false}, {L"https://a\r\nb", false},
                 {L"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsOpenableLinkText(c.text), c.ok) << (&c - cases);
    EXPECT_FALSE(IsOpenableLinkText(nullptr));
}

} // namespace
