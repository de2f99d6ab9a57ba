// Drives real dialogs of another thread from a helper thread: finds them by
// their thread (never desktop-wide, tests run side by side), types into
// their edits, clicks their buttons, reads their texts, and saves a
// screenshot of the display for a person to look at.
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

// Saves the display as build/win32/screenshots/<name>.png through xwd and
// ImageMagick, run as Unix programs; waits until the file is there. Nothing
// is checked from the picture.
inline void screenshot(const char* name)
{
#ifdef GS_BIN_DIR
    Sleep(200); // let the windows paint
    const std::string dir = std::string(GS_BIN_DIR) + "/../screenshots";
    const std::string file = dir + "/" + name + ".png";
    const std::string script = "mkdir -p '" + dir + "' && xwd -root -silent | convert xwd:- png:'" + file +
                               ".part' && mv '" + file + ".part' '" + file + "'";
    std::wstring winFile = L"Z:";
    for (char c : file)
        winFile += (c == '/') ? L'\\' : static_cast<wchar_t>(c);
    DeleteFileW(winFile.c_str());
    std::wstring cmd = L"/bin/sh -c \"";
    for (char c : script)
        cmd += static_cast<wchar_t>(c);
    cmd += L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(L"Z:\\bin\\sh", &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return;
    if (pi.hThread)
        CloseHandle(pi.hThread);
    if (pi.hProcess)
        CloseHandle(pi.hProcess);
    for (int i = 0; i < 200 && GetFileAttributesW(winFile.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        Sleep(50);
#else
    (void)name;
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
