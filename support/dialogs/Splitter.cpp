// The splitter bar.
#include "support/dialogs/Splitter.h"

#include <cstring>
#include <cwchar>

#include "support/DllLoad.h"
#include "support/Registry.h"

namespace {

const wchar_t kClassName[] = L"VLSplitterWClass";
const wchar_t kValueName[] = L"SplitterPos";
bool g_classRegistered = false;

LONG widthOf(const RECT& r) { return r.right - r.left; }
LONG heightOf(const RECT& r) { return r.bottom - r.top; }
LONG atLeastZero(LONG v) { return v < 0 ? 0 : v; }

} // namespace

bool RegisterSplitterClass(HINSTANCE instance)
{
    if (g_classRegistered)
        return true;
    WNDCLASSEXW wc;
    std::memset(&wc, 0, sizeof wc);
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &cSplitter::SplitterWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_SIZEWE);
    wc.lpszClassName = kClassName;
    g_classRegistered = RegisterClassExW(&wc) != 0;
    return g_classRegistered;
}

cSplitter::cSplitter(HINSTANCE inst, HKEY rootKey, const wchar_t* path)
    : root(rootKey), keyPath(nullptr), instance(inst)
{
    if (path) {
        const size_t n = wcslen(path);
        keyPath = new wchar_t[n + 1];
        std::memcpy(keyPath, path, (n + 1) * sizeof(wchar_t));
    }
    RegisterSplitterClass(inst);
}

cSplitter::~cSplitter() { Release(); }

void cSplitter::Delete(bool freeObject)
{
    if (freeObject)
        delete this;
    else
        Release();
}

void cSplitter::Release()
{
    if (barWindow && IsWindow(barWindow)) {
        RECT r;
        GetChildRect(&r, nullptr);
        SavePos(&r);
        SetWindowLongPtrW(barWindow, GWLP_USERDATA, 0);
        DestroyWindow(barWindow);
    }
    barWindow = nullptr;
    delete[] keyPath;
    keyPath = nullptr;
    delete[] extraWindows;
    extraWindows = nullptr;
    extraCount = 0;
}

void cSplitter::GetChildRect(RECT* out, HWND w) const
{
    if (!out)
        return;
    *out = RECT{};
    HWND target = w ? w : barWindow;
    if (!target || !GetWindowRect(target, out))
        return;
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(out), 2);
    if (out->right < out->left) {
        const LONG t = out->left;
        out->left = out->right;
        out->right = t;
    }
}

bool cSplitter::Create(HWND parentWindow, HWND first, HWND second, const HWND* extra, int32_t count)
{
    if (!parentWindow || !first || !second || barWindow)
        return false;
    rightToLeft = IsProcessLayoutRTL() ? 1 : 0;
    dragging = 0;
    parent = parentWindow;
    firstPane = first;
    secondPane = second;
    RECT f, s;
    GetChildRect(&f, first);
    GetChildRect(&s, second);
    horizontal = f.bottom <= s.top ? 1 : 0;
    RECT bar;
    LPCWSTR cursorId;
    extraWidth = extraHeight = 0;
    if (horizontal) {
        bar = RECT{f.left, f.bottom, s.right, s.top};
        const LONG gap = s.top - f.bottom;
        if (gap > thickness) {
            extraHeight = gap - thickness;
            bar.bottom -= extraHeight;
        }
        cursorId = IDC_SIZENS;
    } else {
        bar = RECT{f.right, f.top, s.left, f.bottom};
        const LONG gap = s.left - f.right;
        if (gap > thickness) {
            extraWidth = gap - thickness;
            bar.right -= extraWidth;
        }
        cursorId = IDC_SIZEWE;
    }
    HWND w = CreateWindowExW(rightToLeft ? WS_EX_LAYOUTRTL : 0, kClassName, L"", 0x50000003u, bar.left, bar.top,
                             atLeastZero(widthOf(bar)), atLeastZero(heightOf(bar)), parent, nullptr, instance, this);
    if (!w)
        return false;
    SetClassLongPtrW(w, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursorW(nullptr, cursorId)));
    // The windows that follow the second pane are known before a stored
    // position moves the panes, so that they follow it too.
    delete[] extraWindows;
    extraWindows = nullptr;
    extraCount = 0;
    if (extra && count > 0) {
        extraWindows = new HWND[static_cast<size_t>(count)];
        std::memcpy(extraWindows, extra, static_cast<size_t>(count) * sizeof(HWND));
        extraCount = count;
    }
    RECT stored;
    if (LoadPos(&stored)) {
        // The stored rectangle comes from the registry: it is used only
        // when it lies inside the parent, and only along the bar's axis.
        RECT client{};
        GetClientRect(parent, &client);
        RECT current;
        GetChildRect(&current, nullptr);
        RECT moved = current;
        if (horizontal && stored.top >= 0 && stored.bottom <= client.bottom && stored.top < stored.bottom) {
            moved.top = stored.top;
            moved.bottom = stored.top + heightOf(current);
            MoveBar(&moved);
        } else if (!horizontal && stored.left >= 0 && stored.right <= client.right && stored.left < stored.right) {
            moved.left = stored.left;
            moved.right = stored.left + widthOf(current);
            MoveBar(&moved);
        }
    }
    GetWindowRect(barWindow, &barRect);
    return true;
}

void cSplitter::MoveBar(const RECT* r)
{
    if (!r || !barWindow)
        return;
    RECT f, s;
    GetChildRect(&f, firstPane);
    GetChildRect(&s, secondPane);
    const LONG w = widthOf(*r), h = heightOf(*r);
    if (horizontal) {
        if (r->top <= f.top) {
            MoveWindow(barWindow, r->left, f.bottom, w, h, FALSE);
        } else {
            MoveWindow(barWindow, r->left, r->top, w, h, FALSE);
            MoveWindow(firstPane, f.left, f.top, widthOf(f), r->top - f.top, FALSE);
            const LONG top = r->bottom + extraHeight;
            MoveWindow(secondPane, s.left, top, widthOf(s), atLeastZero(s.bottom - top), FALSE);
            const LONG dy = r->top - f.bottom;
            for (int32_t i = 0; i < extraCount; ++i) {
                RECT e;
                GetChildRect(&e, extraWindows[i]);
                MoveWindow(extraWindows[i], e.left, e.top + dy, widthOf(e), heightOf(e), FALSE);
            }
        }
    } else {
        if (r->left <= f.left) {
            MoveWindow(barWindow, f.right, r->top, w, h, FALSE);
        } else {
            MoveWindow(barWindow, r->left, r->top, w, h, FALSE);
            MoveWindow(firstPane, f.left, f.top, r->left - f.left, heightOf(f), FALSE);
            const LONG left = r->right + extraWidth;
            MoveWindow(secondPane, left, s.top, atLeastZero(s.right - left), heightOf(s), FALSE);
            const LONG dx = r->left - f.right;
            for (int32_t i = 0; i < extraCount; ++i) {
                RECT e;
                GetChildRect(&e, extraWindows[i]);
                MoveWindow(extraWindows[i], e.left + dx, e.top, widthOf(e), heightOf(e), FALSE);
            }
        }
    }
    // The children were moved without repaint: they are invalidated too.
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

bool cSplitter::LoadPos(RECT* out) const
{
    if (!keyPath || !out)
        return false;
    cRegKey key;
    if (key.Open(root, keyPath, 0, KEY_QUERY_VALUE) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key.Handle(), kValueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size != 16)
        return false;
    int32_t v[4];
    size = sizeof v;
    if (RegQueryValueExW(key.Handle(), kValueName, nullptr, &type, reinterpret_cast<BYTE*>(v), &size) !=
            ERROR_SUCCESS ||
        type != REG_BINARY || size != 16)
        return false;
    *out = RECT{v[0], v[1], v[2], v[3]};
    return true;
}

bool cSplitter::SavePos(const RECT* r) const
{
    if (!keyPath || !r)
        return false;
    cRegKey key;
    if (key.Open(root, keyPath, 0, KEY_SET_VALUE) != ERROR_SUCCESS)
        return false;
    const int32_t v[4] = {static_cast<int32_t>(r->left), static_cast<int32_t>(r->top), static_cast<int32_t>(r->right),
                          static_cast<int32_t>(r->bottom)};
    return RegSetValueExW(key.Handle(), kValueName, 0, REG_BINARY, reinterpret_cast<const BYTE*>(v), sizeof v) ==
           ERROR_SUCCESS;
}

void cSplitter::StartDrag(int x, int y)
{
    GetChildRect(&barRect, nullptr);
    dragStartRect = barRect;
    pressX = static_cast<int16_t>(x);
    pressY = static_cast<int16_t>(y);
    SetCapture(barWindow);
    dragging = 1;
    InvalidateRect(barWindow, nullptr, TRUE);
}

void cSplitter::Track(int x, int y)
{
    RECT bar;
    GetChildRect(&bar, nullptr);
    if (horizontal) {
        RECT f, client{};
        GetChildRect(&f, firstPane);
        GetClientRect(parent, &client);
        LONG top = y + bar.top - pressY;
        if (top < f.top + 1)
            top = f.top + 1;
        else if (top > client.bottom - 6)
            top = client.bottom - 6;
        SetWindowPos(barWindow, nullptr, bar.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    RECT s;
    GetChildRect(&s, secondPane);
    if ((bar.left < 5 && x < pressX) || (s.right - bar.right < 5 && x > pressX))
        return;
    LONG left = x + bar.left - pressX;
    // A long jump stops at the edges as well.
    if (left > s.right - widthOf(bar))
        left = s.right - widthOf(bar);
    if (left < 0)
        left = 0;
    SetWindowPos(barWindow, nullptr, left, bar.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void cSplitter::EndDrag()
{
    // Cleared first: releasing the capture sends WM_CAPTURECHANGED, which
    // ends a drag only while one is going on. A capture that another window
    // has taken is left to it.
    dragging = 0;
    ShowWindow(barWindow, SW_HIDE);
    if (GetCapture() == barWindow)
        ReleaseCapture();
    RECT bar;
    GetChildRect(&bar, nullptr);
    MoveBar(&bar);
    ShowWindow(barWindow, SW_SHOW);
}

void cSplitter::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(barWindow, &ps);
    if (dc && dragging) {
        RECT client;
        GetClientRect(barWindow, &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    }
    EndPaint(barWindow, &ps);
}

LRESULT CALLBACK cSplitter::SplitterWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        const CREATESTRUCTW* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        cSplitter* self = cs ? static_cast<cSplitter*>(cs->lpCreateParams) : nullptr;
        if (self) {
            self->barWindow = window;
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        return 0;
    }
    cSplitter* self = reinterpret_cast<cSplitter*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
        const int x = static_cast<short>(LOWORD(lParam));
        const int y = static_cast<short>(HIWORD(lParam));
        switch (message) {
        case WM_LBUTTONDOWN:
            self->StartDrag(x, y);
            break;
        case WM_MOUSEMOVE:
            if (self->dragging)
                self->Track(x, y);
            break;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            // A lost capture (another window took the mouse, or the system
            // did) ends the drag as the release would.
            if (self->dragging)
                self->EndDrag();
            break;
        case WM_PAINT:
            self->Paint();
            break;
        default:
            break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
