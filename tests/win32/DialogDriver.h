// Drives real dialogs of another thread from a helper thread: finds them by
// their thread (never desktop-wide, tests run side by side), types into
// their edits, clicks their buttons, reads their texts, and saves a
// screenshot of a window for a person to look at.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/Instance.h"

namespace dlgtest {

inline std::wstring className(HWND w)
{
    wchar_t name[64] = {0};
    GetClassNameW(w, name, 64);
    return name;
}

inline std::wstring windowText(HWND w)
{
    wchar_t text[2048] = {0};
    GetWindowTextW(w, text, 2048);
    return text;
}

inline std::wstring itemText(HWND dialog, int id) { return windowText(GetDlgItem(dialog, id)); }

inline BOOL CALLBACK collectDialog(HWND w, LPARAM p)
{
    if (IsWindowVisible(w) && className(w) == L"#32770")
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
}

inline BOOL CALLBACK collectStatic(HWND c, LPARAM p)
{
    if (className(c) == L"Static") {
        const std::wstring t = windowText(c);
        if (!t.empty())
            *reinterpret_cast<std::wstring*>(p) += t;
    }
    return TRUE;
}

// The visible dialog windows of a thread.
inline std::vector<HWND> threadDialogs(DWORD thread)
{
    std::vector<HWND> found;
    EnumThreadWindows(thread, collectDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Waits for a visible dialog of the thread; with owner set, for one owned by
// that window (a message box over a dialog).
inline HWND waitDialog(DWORD thread, HWND owner = nullptr, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        for (HWND w : threadDialogs(thread))
            if (owner ? GetWindow(w, GW_OWNER) == owner : GetWindow(w, GW_OWNER) == nullptr)
                return w;
        Sleep(20);
    }
    return nullptr;
}

// The static texts of a window (a message box's message), joined.
inline std::wstring staticTexts(HWND w)
{
    std::wstring all;
    EnumChildWindows(w, collectStatic, reinterpret_cast<LPARAM>(&all));
    return all;
}

inline void type(HWND dialog, int id, const std::wstring& text)
{
    SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// A click posted to the button (its handler may open a modal box).
inline void click(HWND dialog, int id) { PostMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

inline bool waitGone(HWND w, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (IsWindow(w) && IsWindowVisible(w)) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        Sleep(20);
    }
    return true;
}

struct ShotArea {
    RECT rect;
    std::vector<HWND> menus;
};

inline BOOL CALLBACK addMenuArea(HWND w, LPARAM p)
{
    if (IsWindowVisible(w) && className(w) == L"#32768") {
        ShotArea* a = reinterpret_cast<ShotArea*>(p);
        RECT r{};
        GetWindowRect(w, &r);
        UnionRect(&a->rect, &a->rect, &r);
        a->menus.push_back(w);
    }
    return TRUE;
}

// Writes a window's picture as a 24-bit BMP file: what it draws of itself
// when asked (PrintWindow), or with fromSurface what it has drawn so far (its
// window device context, whatever stands over it on the display).
inline bool printToBmp(HWND w, const std::wstring& file, bool fromSurface = false)
{
    RECT r{};
    GetWindowRect(w, &r);
    const int cx = r.right - r.left, cy = r.bottom - r.top;
    if (cx <= 0 || cy <= 0)
        return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        if (fromSurface) {
            HDC windowDc = GetWindowDC(w);
            ok = windowDc && BitBlt(dc, 0, 0, cx, cy, windowDc, 0, 0, SRCCOPY);
            if (windowDc)
                ReleaseDC(w, windowDc);
        } else {
            ok = PrintWindow(w, dc, 0) != FALSE;
        }
        GdiFlush();
        SelectObject(dc, old);
        const DWORD stride = (static_cast<DWORD>(cx) * 3 + 3) & ~3u;
        const DWORD size = stride * static_cast<DWORD>(cy);
        BITMAPFILEHEADER fh{};
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
        fh.bfSize = fh.bfOffBits + size;
        HANDLE f = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (ok && f != INVALID_HANDLE_VALUE) {
            DWORD put = 0;
            ok = WriteFile(f, &fh, sizeof fh, &put, nullptr) && WriteFile(f, &bi.bmiHeader, sizeof bi.bmiHeader, &put, nullptr) &&
                 WriteFile(f, bits, size, &put, nullptr);
        }
        if (f != INVALID_HANDLE_VALUE)
            CloseHandle(f);
    }
    if (bitmap)
        DeleteObject(bitmap);
    DeleteDC(dc);
    return ok;
}

// Saves the window (with its thread's open menus) as
// build/win32/screenshots/<name>.png for a person to look at. The window is
// taken from its own device context, so the picture holds the window alone
// whatever stands over it (the Wine suites share one display, and a window
// just shown there may not have reached it yet); its open menus are taken as
// they draw themselves (PrintWindow) and laid over it by ImageMagick, run as
// a Unix program. Waits until the file is there; nothing is checked from the
// picture.
inline void screenshot(const char* name, HWND window)
{
#ifdef GS_BIN_DIR
    if (!window || !IsWindow(window))
        return;
    Sleep(300); // let the window paint
    ShotArea area{RECT{}, {}};
    GetWindowRect(window, &area.rect);
    EnumThreadWindows(GetWindowThreadProcessId(window, nullptr), addMenuArea, reinterpret_cast<LPARAM>(&area));
    const RECT& r = area.rect;
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    const std::string dir = std::string(GS_BIN_DIR) + "/../screenshots";
    const std::string file = dir + "/" + name + ".png";
    auto winPath = [](const std::string& unixPath) {
        std::wstring p = L"Z:";
        for (char c : unixPath)
            p += (c == '/') ? L'\\' : static_cast<wchar_t>(c);
        return p;
    };
    CreateDirectoryW(winPath(dir).c_str(), nullptr);
    char canvas[64];
    std::snprintf(canvas, sizeof canvas, "-size %ldx%ld xc:gray", r.right - r.left, r.bottom - r.top);
    std::vector<HWND> windows{window};
    windows.insert(windows.end(), area.menus.begin(), area.menus.end());
    std::string layers, cleanup;
    for (size_t i = 0; i < windows.size(); ++i) {
        const std::string layer = file + ".layer" + std::to_string(i) + ".bmp";
        RECT m{};
        GetWindowRect(windows[i], &m);
        if (!printToBmp(windows[i], winPath(layer), i == 0))
            continue;
        char at[48];
        std::snprintf(at, sizeof at, " -geometry +%ld+%ld -composite", m.left - r.left, m.top - r.top);
        layers += " '" + layer + "'" + at;
        cleanup += " '" + layer + "'";
    }
    if (layers.empty())
        return;
    const std::string script = "convert " + std::string(canvas) + layers + " png:'" + file + ".part' && mv '" +
                               file + ".part' '" + file + "'; rm -f" + cleanup;
    const std::wstring winFile = winPath(file);
    DeleteFileW(winFile.c_str());
    std::wstring cmd = L"/bin/sh -c \"";
    for (char c : script)
        cmd += static_cast<wchar_t>(c);
    cmd += L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const bool started =
        CreateProcessW(L"Z:\\bin\\sh", &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != FALSE;
    if (pi.hThread)
        CloseHandle(pi.hThread);
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    for (int i = 0; started && i < 200 && GetFileAttributesW(winFile.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(50);
#else
    (void)name;
    (void)window;
#endif
}

inline std::wstring binFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L"\\/") + 1);
}

// The shipped module, whose resources the dialogs come from.
inline HMODULE module()
{
    static HMODULE mod = LoadLibraryW((binFolder() + L"Glyphseal.dll").c_str());
    return mod;
}

// Makes the module instance record (the application's instance) the shipped
// module, or with false the test executable again.
inline void useModule(bool shipped)
{
    g_instanceHolder.Init(shipped ? module() : GetModuleHandleW(nullptr), nullptr);
}

} // namespace dlgtest
