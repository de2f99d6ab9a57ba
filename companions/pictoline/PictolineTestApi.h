// Test-only exports of the stand-in menu-icon module: the record of its
// calls, and the fingerprint by which a test tells one icon's picture from
// another's.
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/PictolineApi.h"

struct PlTestCall {
    char name[24];   // "AddIconToMenuItem" or "LoadIconMetricT"
    HMENU menu;
    UINT item;       // command id (or the icon id asked for)
    BOOL byPosition;
    BOOL fromToolbar;
    DWORD reserved;
    uint32_t picture; // PlIconFingerprint of the icon passed or handed out
    BOOL applied;     // the item got a bitmap
};

extern "C" {
// Copies up to max calls, oldest first; returns how many were recorded.
typedef int32_t(PICTOLINE_CALL* PlTestCallsFn)(PlTestCall* out, int32_t max);
typedef void(PICTOLINE_CALL* PlTestResetFn)();
}

// The icon drawn at 16 x 16 over white, hashed (FNV-1a over its pixels).
inline uint32_t PlIconFingerprint(HICON icon)
{
    if (!icon)
        return 0;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 16;
    bi.bmiHeader.biHeight = -16;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    uint32_t hash = 2166136261u;
    if (bitmap && bits) {
        uint32_t* px = static_cast<uint32_t*>(bits);
        for (int i = 0; i < 256; ++i)
            px[i] = 0x00FFFFFFu;
        HGDIOBJ old = SelectObject(dc, bitmap);
        DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
        GdiFlush();
        for (int i = 0; i < 256; ++i) {
            const uint32_t v = px[i] & 0x00FFFFFFu;
            for (int b = 0; b < 3; ++b) {
                hash ^= (v >> (8 * b)) & 0xFFu;
                hash *= 16777619u;
            }
        }
        SelectObject(dc, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    DeleteDC(dc);
    return hash;
}
