/*
 * Holds three separate window helpers. The placement check asks whether two corners lie on the
 * primary screen or on the monitors found by enumeration, keeping a margin from the edges. The
 * icon list owns the small icons it extracts from a file and destroys them when it is freed or
 * loaded again. The last helper gives a window's rectangle in another window's coordinates.
 */
#include "support/WindowHelpers.h"

#include <shellapi.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace {

bool PointInRect(const POINT& p, const RECT& r, int32_t m)
{
    // Edges count as inside; a positive margin shrinks the rectangle on each side, a negative one
    // widens it.
    return r.left + m <= p.x && p.x <= r.right - m && r.top + m <= p.y && p.y <= r.bottom - m;
}

BOOL CALLBACK CollectMonitor(HMONITOR, HDC, LPRECT rect, LPARAM param)
{
    auto* list = reinterpret_cast<std::vector<RECT>*>(param);
    if (list->size() < 64)
        list->push_back(*rect);
    return TRUE;
}

} // namespace

int32_t CountPointsInRects(const RECT* rects, int32_t rectCount, const POINT* points, int32_t pointCount,
                           int32_t margin)
{
    int32_t total = 0;
    for (int32_t p = 0; p < pointCount; ++p) {
        for (int32_t r = 0; r < rectCount; ++r) {
            if (PointInRect(points[p], rects[r], margin)) {
                ++total;
                break;
            }
        }
    }
    return total;
}

bool IsRectOnMonitors(POINT topLeft, POINT bottomRight, int32_t margin, bool allMonitors)
{
    if (!allMonitors) {
        const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return PointInRect(topLeft, screen, margin) && PointInRect(bottomRight, screen, margin);
    }
    // A point on the seam of two monitors lies in both rectangles; it is
    // counted once.
    std::vector<RECT> monitors;
    EnumDisplayMonitors(nullptr, nullptr, CollectMonitor, reinterpret_cast<LPARAM>(&monitors));
    const POINT points[2] = {topLeft, bottomRight};
    // 2 means that each corner lies on some monitor, not necessarily the same one.
    return CountPointsInRects(monitors.data(), static_cast<int32_t>(monitors.size()), points, 2, margin) == 2;
}

// ---- cIconList ----

cIconList::cIconList(HMODULE module, int32_t n) : icons(nullptr), count(0)
{
    wchar_t file[260] = {};
    const DWORD got = GetModuleFileNameW(module, file, 260);
    // A result of 260 means the path was cut off, so nothing is loaded.
    if (got > 0 && got < 260)
        Load(file, n);
}

cIconList::cIconList(const wchar_t* file, int32_t n) : icons(nullptr), count(0) { Load(file, n); }

bool cIconList::Load(const wchar_t* file, int32_t n)
{
    if (!file)
        return false;
    if (n == -1) {
        // Index -1 without arrays asks only for the number of icons in the file.
        n = static_cast<int32_t>(ExtractIconExW(file, -1, nullptr, nullptr, 0));
        if (n < 1)
            return false;
    }
    Free();
    if (n < 1 || static_cast<uint64_t>(n) * sizeof(HICON) > 0xffffffffull)
        return false;
    icons = static_cast<HICON*>(calloc(static_cast<size_t>(n), sizeof(HICON)));
    if (!icons)
        return false;
    count = n;
    // Slots that receive no icon stay null from calloc while count stays n, so GetAt can return
    // null for a valid index.
    const UINT got = ExtractIconExW(file, 0, nullptr, icons, static_cast<UINT>(n));
    return got != 0 && got != UINT_MAX;
}

void cIconList::Free()
{
    if (icons) {
        for (int32_t i = count - 1; i >= 0; --i)
            if (icons[i])
                DestroyIcon(icons[i]);
        free(icons);
    }
    icons = nullptr;
    count = 0;
}

bool GetWindowRectRelative(HWND reference, HWND window, RECT* out)
{
    if (!out || !GetWindowRect(window, out))
        return false;
    MapWindowPoints(HWND_DESKTOP, reference, reinterpret_cast<POINT*>(out), 2);
    return true;
}
