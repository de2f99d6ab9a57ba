// A stand-in menu-icon module for the tests and the demo: it draws each icon
// it is given into a bitmap of its own, which becomes the menu item's
// bitmap, and records every call (with a fingerprint of the icon's picture)
// for the tests to read.
#include <windows.h>

#include <cstring>
#include <type_traits>

#include "companions/pictoline/PictolineTestApi.h"

namespace {

CRITICAL_SECTION g_lock;
enum { kMaxCalls = 64 };
PlTestCall g_calls[kMaxCalls];
int32_t g_count = 0;

void Record(const char* name, HMENU menu, UINT item, BOOL byPosition, BOOL fromToolbar, DWORD reserved,
            uint32_t picture, BOOL applied)
{
    EnterCriticalSection(&g_lock);
    if (g_count < kMaxCalls) {
        PlTestCall& c = g_calls[g_count++];
        std::memset(&c, 0, sizeof c);
        strncpy(c.name, name, sizeof c.name - 1);
        c.menu = menu;
        c.item = item;
        c.byPosition = byPosition;
        c.fromToolbar = fromToolbar;
        c.reserved = reserved;
        c.picture = picture;
        c.applied = applied;
    }
    LeaveCriticalSection(&g_lock);
}

// The icon over the menu's colour in an opaque 32-bit bitmap.
HBITMAP IconBitmap(HICON icon)
{
    const int size = GetSystemMetrics(SM_CXSMICON) > 0 ? GetSystemMetrics(SM_CXSMICON) : 16;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = size;
    bi.bmiHeader.biHeight = -size;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        const COLORREF menu = GetSysColor(COLOR_MENU);
        const uint32_t ground = (GetRValue(menu) << 16) | (GetGValue(menu) << 8) | GetBValue(menu);
        uint32_t* px = static_cast<uint32_t*>(bits);
        for (int i = 0; i < size * size; ++i)
            px[i] = ground;
        HGDIOBJ old = SelectObject(dc, bitmap);
        DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        GdiFlush();
        SelectObject(dc, old);
        for (int i = 0; i < size * size; ++i)
            px[i] |= 0xFF000000u;
    }
    DeleteDC(dc);
    return bitmap;
}

} // namespace

extern "C" {

__declspec(dllexport) BOOL PICTOLINE_CALL AddIconToMenuItem(HMENU menu, UINT item, BOOL byPosition, HICON icon,
                                                            BOOL fromToolbar, DWORD reserved)
{
    BOOL applied = FALSE;
    if (menu && icon) {
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_BITMAP;
        info.hbmpItem = IconBitmap(icon);
        applied = info.hbmpItem && SetMenuItemInfoW(menu, item, byPosition, &info);
        // A bitmap that no item took is nobody's.
        if (info.hbmpItem && !applied)
            DeleteObject(info.hbmpItem);
    }
    Record("AddIconToMenuItem", menu, item, byPosition, fromToolbar, reserved, PlIconFingerprint(icon), applied);
    return applied;
}

__declspec(dllexport) int32_t PICTOLINE_CALL LoadIconMetricT(HINSTANCE instance, const wchar_t* name, int32_t metric,
                                                             HICON* icon)
{
    if (!icon)
        return E_INVALIDARG;
    *icon = nullptr;
    const int size = metric == 0 ? 16 : 32;
    HICON shared = static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, size, size, LR_SHARED));
    if (shared)
        *icon = CopyIcon(shared);
    const UINT id = IS_INTRESOURCE(name) ? static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)) : 0;
    Record("LoadIconMetricT", nullptr, id, FALSE, FALSE, static_cast<DWORD>(metric), PlIconFingerprint(*icon),
           *icon != nullptr);
    return *icon ? 0 : E_FAIL;
}

__declspec(dllexport) int32_t PICTOLINE_CALL PlTest_Calls(PlTestCall* out, int32_t max)
{
    EnterCriticalSection(&g_lock);
    const int32_t n = g_count;
    for (int32_t i = 0; out && i < n && i < max; ++i)
        out[i] = g_calls[i];
    LeaveCriticalSection(&g_lock);
    return n;
}

__declspec(dllexport) void PICTOLINE_CALL PlTest_Reset()
{
    EnterCriticalSection(&g_lock);
    g_count = 0;
    LeaveCriticalSection(&g_lock);
}

} // extern "C"

// The exports keep the calling convention and types the module's callers expect.
static_assert(std::is_same<decltype(&AddIconToMenuItem), PlAddIconToMenuItemFn>::value, "AddIconToMenuItem");
static_assert(std::is_same<decltype(&LoadIconMetricT), PlLoadIconMetricFn>::value, "LoadIconMetricT");
static_assert(std::is_same<decltype(&PlTest_Calls), PlTestCallsFn>::value, "PlTest_Calls");

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        InitializeCriticalSection(&g_lock);
    else if (reason == DLL_PROCESS_DETACH)
        DeleteCriticalSection(&g_lock);
    return TRUE;
}
