// Coloured and link dialogs.
#include "support/dialogs/ColoredDlg.h"

#include <cstring>
#include <cwchar>

#include <shellapi.h>

#include "support/DllLoad.h"
#include "support/SystemInfo.h"

namespace {

// While this is set, launch passes each request to it and starts nothing itself.
LinkLaunchHook g_launchHook = nullptr;
// One link handler runs at a time in the whole module.
bool g_handlerRunning = false;

// Copies the bits of the pointer, since static_cast does not convert void* to a function pointer.
template <class F>
F procAs(void* p)
{
    F f;
    static_assert(sizeof f == sizeof p, "function pointer size");
    std::memcpy(&f, &p, sizeof f);
    return f;
}

// A child's window rectangle in the dialog's client coordinates, left and
// right in order also in a mirrored dialog.
RECT clientRectOf(HWND dialog, HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
    if (r.right < r.left) {
        const LONG t = r.left;
        r.left = r.right;
        r.right = t;
    }
    return r;
}

void fillSys(HDC dc, const RECT& r, int index) { FillRect(dc, &r, GetSysColorBrush(index)); }

// GradientFill takes 16-bit colour channels, so the 8-bit value moves to the high byte: 0x80
// becomes 0x8000.
TRIVERTEX vertex(LONG x, LONG y, COLORREF c)
{
    TRIVERTEX v;
    v.x = x;
    v.y = y;
    v.Red = static_cast<COLOR16>(GetRValue(c) << 8);
    v.Green = static_cast<COLOR16>(GetGValue(c) << 8);
    v.Blue = static_cast<COLOR16>(GetBValue(c) << 8);
    v.Alpha = 0;
    return v;
}

bool startsWithNoCase(const wchar_t* text, const wchar_t* prefix)
{
    const size_t n = wcslen(prefix);
    return wcslen(text) >= n && _wcsnicmp(text, prefix, n) == 0;
}

// Command lines go to RunProcess, which is not given the verb; other targets go to the shell with
// it. Closing the process handle does not end the program, it only gives up the reference to it.
void launch(HWND dialog, const wchar_t* verb, const wchar_t* target, bool commandLine)
{
    if (g_launchHook) {
        g_launchHook(dialog, verb, target, commandLine);
        return;
    }
    if (commandLine) {
        HANDLE process = RunProcess(target, 0, false, nullptr, nullptr, false, nullptr, nullptr, 0, nullptr,
                                    nullptr, nullptr, nullptr);
        if (process && process != INVALID_HANDLE_VALUE)
            CloseHandle(process);
        return;
    }
    ShellExecuteW(dialog, verb, target, nullptr, nullptr, SW_SHOWNORMAL);
}

} // namespace

void SetLinkLaunchHookForTest(LinkLaunchHook hook) { g_launchHook = hook; }

bool FillGradient(HDC dc, const RECT* rect, COLORREF colour1, COLORREF colour2, int mode)
{
    return FillGradientFrom(nullptr, dc, rect, colour1, colour2, mode);
}

// Returns false when the gradient cannot be painted, so the caller can fall back to a plain fill,
// as EraseBackground does. Equal colours take a solid brush and need no module; otherwise
// GradientFill is looked up in modulePath or, when that is null, in Msimg32.dll.
bool FillGradientFrom(const wchar_t* modulePath, HDC dc, const RECT* rect, COLORREF colour1, COLORREF colour2,
                      int mode)
{
    if (!dc || !rect)
        return false;
    if (colour1 == colour2) {
        HBRUSH solid = CreateSolidBrush(colour1);
        if (!solid)
            return false;
        FillRect(dc, rect, solid);
        DeleteObject(solid);
        return true;
    }
    typedef BOOL(WINAPI * Fn)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
    wchar_t systemPath[MAX_PATH];
    if (!modulePath && GetSystemModulePath(systemPath, MAX_PATH, L"Msimg32.dll"))
        modulePath = systemPath;
    if (!modulePath)
        return false;
    CDll binding;
    if (!binding.Load(false, modulePath, "GradientFill", false) || !binding.getProc())
        return false;
    Fn gradientFill = procAs<Fn>(binding.getProc());
    // Mode 2 fades diagonally: only the top left corner has colour1. Triangle 0, 1, 3 carries the
    // fade as far as the line from top right to bottom left; triangle 1, 2, 3 has colour2 at its
    // three corners and is flat.
    if (mode == 2) {
        TRIVERTEX v[4] = {vertex(rect->left, rect->top, colour1), vertex(rect->right, rect->top, colour2),
                          vertex(rect->right, rect->bottom, colour2), vertex(rect->left, rect->bottom, colour2)};
        GRADIENT_TRIANGLE t[2] = {{0, 1, 3}, {1, 2, 3}};
        return gradientFill(dc, v, 4, t, 2, GRADIENT_FILL_TRIANGLE) != 0;
    }
    // Other modes go to GradientFill as they are: 0 fades from left to right, 1 from top to
    // bottom.
    TRIVERTEX v[2] = {vertex(rect->left, rect->top, colour1), vertex(rect->right, rect->bottom, colour2)};
    GRADIENT_RECT g = {0, 1};
    return gradientFill(dc, v, 2, &g, 1, static_cast<ULONG>(mode)) != 0;
}

bool IsOpenableLinkText(const wchar_t* text)
{
    if (!text || !*text)
        return false;
    for (const wchar_t* p = text; *p; ++p)
        if (*p < 0x20 || *p == 0x7F)
            return false;
    static const wchar_t* const schemes[] = {L"https://", L"http://", L"mailto:"};
    for (const wchar_t* s : schemes)
        if (startsWithNoCase(text, s) && wcslen(text) > wcslen(s))
            return true;
    return false;
}

// ---- cFonts ----

void cFonts::CreateFonts(HWND window)
{
    HDC dc = GetDC(window);
    const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc)
        ReleaseDC(window, dc);
    auto make = [dpi](int points, const char* face) {
        // A negative height asks for the character height in pixels: at 96 dpi 10 points give 13,
        // 12 give 16 and 8 give 11.
        return CreateFontA(-MulDiv(points, dpi, 72), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                           VARIABLE_PITCH | FF_SWISS, face);
    };
    // Fonts that exist are kept, so SetUpOnOpen can run again on an open dialog without leaking
    // handles.
    if (!shellDlg10)
        shellDlg10 = make(10, "MS Shell Dlg");
    if (!arial12)
        arial12 = make(12, "ARIAL");
    if (!shellDlg8)
        shellDlg8 = make(8, "MS Shell Dlg");
}

void cFonts::DeleteFonts()
{
    HFONT* fonts[] = {&shellDlg10, &arial12, &shellDlg8};
    for (HFONT* f : fonts) {
        if (*f)
            DeleteObject(*f);
        *f = nullptr;
    }
}

// ---- cColoredDlg ----

cColoredDlg::cColoredDlg()
{
    SetItems(0, 0, 0, 0, 0, nullptr, 0xFFFFFF);
    // Replaces the colour just passed: 0 means no gradient, and EraseBackground then leaves the
    // band plain.
    gradientColour = 0;
}

cColoredDlg::~cColoredDlg()
{
    delete[] caption;
    caption = nullptr;
}

void cColoredDlg::SetItems(int bandEnd, int title, int subtitle, int logo, UINT icon, const wchar_t* captionText,
                           COLORREF gradient)
{
    bandEndItemId = bandEnd;
    titleItemId = title;
    subtitleItemId = subtitle;
    logoItemId = logo;
    iconId = icon;
    gradientColour = gradient;
    // Passing the dialog's own caption back leaves it alone; freeing it first would leave nothing
    // to copy from.
    if (captionText != caption) {
        delete[] caption;
        caption = nullptr;
        if (captionText) {
            const size_t n = wcslen(captionText);
            caption = new wchar_t[n + 1];
            std::memcpy(caption, captionText, (n + 1) * sizeof(wchar_t));
        }
    }
    if (window && IsWindow(window))
        SetUpOnOpen();
}

// The order matters: the logo and the band-end item are moved first, the band is measured again,
// and only then does layout.Init run, ahead of the layout.Step calls on WM_SIZE.
void cColoredDlg::SetUpOnOpen()
{
    // A left of 0 is taken as no remembered position. Only the place is restored, not the size.
    if (positionMemory && positionMemory->left != 0)
        SetWindowPos(window, nullptr, positionMemory->left, positionMemory->top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    HWND bandEnd = bandEndItemId ? GetItem(bandEndItemId) : nullptr;
    auto computeBand = [&]() {
        if (bandEnd) {
            bandRect = clientRectOf(window, bandEnd);
        } else {
            GetWindowRect(window, &bandRect);
            bandRect.top = bandRect.bottom;
        }
    };
    computeBand();
    RECT client{};
    GetClientRect(window, &client);
    const LONG clientWidth = client.right - client.left;
    HWND logo = logoItemId ? GetItem(logoItemId) : nullptr;
    if (logo) {
        const RECT l = clientRectOf(window, logo);
        const LONG lw = l.right - l.left;
        const LONG lh = l.bottom - l.top;
        const UINT flags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
        if (!bandEnd) {
            SetWindowPos(logo, nullptr, clientWidth - lw, 0, 0, 0, flags);
        } else {
            const RECT b = clientRectOf(window, bandEnd);
            const LONG bh = b.bottom - b.top;
            // If the logo is taller than the space above the band-end item, that item moves down
            // to the logo's height: top 30 and logo height 40 put it at 40. Otherwise the logo is
            // centred above it with an equal gap at the right: top 60 and logo height 40 give 10
            // above and 10 to the right.
            if (b.top < lh) {
                SetWindowPos(logo, nullptr, clientWidth - lw, 0, 0, 0, flags);
                SetWindowPos(bandEnd, nullptr, 0, lh, clientWidth, bh, SWP_NOZORDER | SWP_NOACTIVATE);
            } else {
                const LONG y = (b.top - lh) / 2;
                SetWindowPos(logo, nullptr, clientWidth - lw - y, y, 0, 0, flags);
                SetWindowPos(bandEnd, nullptr, 0, b.top, clientWidth, bh, SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
    }
    if (bandEnd) {
        const RECT b = clientRectOf(window, bandEnd);
        UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE;
        // SWP_SHOWWINDOW is added only for an item that has the visible style, so a hidden one
        // stays hidden.
        if (GetWindowLongW(bandEnd, GWL_STYLE) & WS_VISIBLE)
            flags |= SWP_SHOWWINDOW;
        SetWindowPos(bandEnd, nullptr, 0, 0, b.right - b.left + 6, b.bottom - b.top, flags);
        // The band follows the item where it was moved to.
        computeBand();
    }
    layout.Init(window);
    CreateFonts(window);
    if (caption)
        SetWindowTextW(window, caption);
}

// Paints from back to front: the button face over the whole client area, the band in window
// colour, a line one pixel high under it, then the gradient over the band.
INT_PTR cColoredDlg::EraseBackground(HDC dc)
{
    RECT client{};
    GetClientRect(window, &client);
    fillSys(dc, client, COLOR_BTNFACE);
    RECT band = client;
    band.bottom = BandBottom();
    fillSys(dc, band, COLOR_WINDOW);
    RECT line{band.left, band.bottom, band.right, band.bottom + 1};
    fillSys(dc, line, COLOR_INACTIVECAPTION);
    // Narrows only the gradient; the band already has its full width in COLOR_WINDOW, the colour
    // the gradient fades into.
    if (bandWidthLimit > 0 && band.right - band.left > bandWidthLimit)
        band.right = band.left + bandWidthLimit;
    const COLORREF plain = GetSysColor(COLOR_WINDOW);
    if (gradientColour && !FillGradientFrom(gradientModule, dc, &band, gradientColour, plain, 2))
        fillSys(dc, band, COLOR_WINDOW);
    // The dialog manager hands the sender the message result, not the
    // procedure's answer: the erase is reported there.
    SetWindowLongPtrW(window, DWLP_MSGRESULT, 1);
    return 1;
}

INT_PTR cColoredDlg::StaticColour(HDC dc, HWND control)
{
    const RECT r = clientRectOf(window, control);
    if (r.top > BandBottom())
        return 0;
    HWND title = titleItemId ? GetItem(titleItemId) : nullptr;
    HWND subtitle = subtitleItemId ? GetItem(subtitleItemId) : nullptr;
    if (title && control == title) {
        if (HFONT f = largeTitle ? shellDlg10 : shellDlg8)
            SelectObject(dc, f);
    } else if (subtitle && control == subtitle) {
        if (shellDlg8)
            SelectObject(dc, shellDlg8);
    }
    // Called before SetBkMode, so the background stays transparent whatever mode this call leaves
    // in the device context.
    OnStaticColor(dc, control);
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_WINDOW));
}

// A result of 0 means that no answer was given here. When BandBottom is 0, erasing and static
// colours are not touched.
INT_PTR cColoredDlg::OnPreMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!colouring || !window)
        return 0;
    switch (message) {
    case WM_INITDIALOG:
        SetUpOnOpen();
        return 0;
    case WM_ERASEBKGND:
        if (BandBottom() == 0)
            return 0;
        return EraseBackground(reinterpret_cast<HDC>(wParam));
    case WM_CTLCOLORSTATIC:
        if (BandBottom() == 0)
            return 0;
        return StaticColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DESTROY:
        if (positionMemory)
            GetWindowRect(window, positionMemory);
        return 0;
    case WM_SIZE:
        layout.Step(LOWORD(lParam), HIWORD(lParam));
        return 0;
    default:
        return 0;
    }
}

// ---- cDlgHitStr ----

cDlgHitStr::cDlgHitStr(int32_t count, const int* ids, const wchar_t* const* targets, const LinkHandler* left,
                       const LinkHandler* right)
    : linkCount(ids && count > 0 ? count : 0), linkIds(ids), linkTargets(targets), leftClick(left),
      rightClick(right)
{
}

cDlgHitStr::~cDlgHitStr()
{
    // A brush from GetSysColorBrush belongs to the system, so only one made by CreateSolidBrush is
    // deleted.
    if (ownBrush && brush)
        DeleteObject(brush);
    brush = nullptr;
}

BOOL cDlgHitStr::OnInitDialog()
{
    savedCursor = nullptr;
    linkCursor = LoadCursorW(nullptr, IDC_HAND);
    if (!linkCursor)
        linkCursor = LoadCursorW(nullptr, IDC_CROSS);
    // A COLORREF is laid out as 0x00BBGGRR, so this is pure blue.
    linkColour = 0xFF0000;
    textColour = 0x0A0A0A;
    if (ownBrush && brush)
        DeleteObject(brush);
    ownBrush = false;
    if (colouring) {
        brush = CreateSolidBrush(0xFFFFFF);
        ownBrush = brush != nullptr;
    }
    if (!brush || !colouring)
        brush = GetSysColorBrush(COLOR_BTNFACE);
    return TRUE;
}

// The index returned is shared by the tables of ids, targets and click handlers. Entries with id 0
// are skipped.
int32_t cDlgHitStr::FindLink(HWND control) const
{
    if (!control)
        return -1;
    for (int32_t i = 0; i < linkCount; ++i)
        if (linkIds[i] && GetItem(linkIds[i]) == control)
            return i;
    return -1;
}

int32_t cDlgHitStr::LinkAt(POINT client) const
{
    POINT screen = client;
    ClientToScreen(window, &screen);
    for (int32_t i = 0; i < linkCount; ++i) {
        HWND link = linkIds[i] ? GetItem(linkIds[i]) : nullptr;
        RECT r;
        if (link && GetWindowRect(link, &r) && PtInRect(&r, screen))
            return i;
    }
    return -1;
}

INT_PTR cDlgHitStr::OnPreMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CTLCOLORSTATIC) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        const bool link = FindLink(reinterpret_cast<HWND>(lParam)) >= 0;
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, link ? linkColour : textColour);
        if (link) {
            SetWindowLongPtrW(window, DWLP_MSGRESULT, reinterpret_cast<LONG_PTR>(brush));
            // A link gets its answer here and does not reach the base class, so title fonts and
            // OnStaticColor do not apply to it. Other controls go on to the base with the text
            // colour just set.
            return reinterpret_cast<INT_PTR>(brush);
        }
    }
    return cColoredDlg::OnPreMessage(message, wParam, lParam);
}

INT_PTR cDlgHitStr::DialogProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_WININICHANGE: {
        const wchar_t* section = reinterpret_cast<const wchar_t*>(lParam);
        if (section && wcscmp(section, L"UnInstall") == 0) {
            PostMessageW(window, WM_QUIT, 0, 0);
            PostQuitMessage(0);
        }
        return TRUE;
    }
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_COMMAND:
        OnLinkClick(wParam, lParam);
        return TRUE;
    case WM_MOUSEMOVE: {
        // Client coordinates are signed; without the cast to short, -1 would arrive as 65535.
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (LinkAt(p) >= 0) {
            HCURSOR previous = SetCursor(linkCursor);
            // On a further move over a link SetCursor returns the link cursor itself; saving that
            // would lose the cursor to restore.
            if (previous != linkCursor)
                savedCursor = previous;
        } else if (savedCursor) {
            SetCursor(savedCursor);
            savedCursor = nullptr;
        }
        return FALSE;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        POINT screen = p;
        ClientToScreen(window, &screen);
        for (int32_t i = 0; i < linkCount; ++i) {
            HWND link = linkIds[i] ? GetItem(linkIds[i]) : nullptr;
            RECT r;
            if (!link || !GetWindowRect(link, &r) || !PtInRect(&r, screen))
                continue;
            // OnLinkClick picks its handler from currentClick, so the table for this button has to
            // be set first.
            currentClick = message == WM_RBUTTONUP ? rightClick : leftClick;
            OnLinkClick(static_cast<WPARAM>(linkIds[i]), 0);
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// Tries the click handler of the link first, then the given target, then the control's own text.
// An id that is no link, such as a button's, closes the dialog and becomes its result.
INT_PTR cDlgHitStr::OnLinkClick(WPARAM id, LPARAM)
{
    const int command = LOWORD(id);
    int32_t index = -1;
    for (int32_t i = 0; i < linkCount; ++i)
        if (linkIds[i] == command) {
            index = i;
            break;
        }
    if (index < 0) {
        EndDialog(window, command);
        return 0;
    }
    if (currentClick && currentClick[index]) {
        // A handler may run its own message loop and let another click in; that click is dropped
        // instead of nesting.
        if (!g_handlerRunning) {
            g_handlerRunning = true;
            currentClick[index](window, linkIds[index]);
            g_handlerRunning = false;
        }
        return 0;
    }
    // A target the caller gave is the program's own; a control's text may
    // come from a translation file and opens only web and mail addresses.
    const bool given = linkTargets && linkTargets[index];
    wchar_t text[2048] = {0};
    const wchar_t* target = linkTargets && linkTargets[index] ? linkTargets[index] : nullptr;
    if (!target) {
        GetItemText(linkIds[index], text, 2048);
        if (!IsOpenableLinkText(text))
            return 0;
        target = text;
    }
    const wchar_t* verb = L"open";
    // A leading ! asks for elevation and is cut off: "!setup.exe" becomes the verb runas with the
    // target setup.exe. Text read from a control cannot get here with a ! because it must start
    // with a scheme.
    if (given && target[0] == L'!') {
        verb = L"runas";
        ++target;
    }
    if (!*target)
        return 0;
    // A leading quote marks a command line, which may carry arguments behind the quoted program
    // path.
    if (given && target[0] == L'"') {
        // RunProcess cannot elevate: an elevated command line starts nothing.
        if (verb[0] == L'o')
            launch(window, verb, target, true);
        return 0;
    }
    launch(window, verb, target, false);
    return 0;
}
