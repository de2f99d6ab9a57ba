// A host for the module's entry tests: loads Glyphseal.dll from its own
// folder, asks for help twice (each time closing the "File not found." box
// and noting its text), and ends the process. What it sees goes, as lines,
// into the file that GS_VX_TRACE names, the same file the translation
// module notes its own calls in:
//   probe: attached            after the module's attach
//   probe: box <text>          the text of each box (UTF-8, on one line)
//   probe: exiting             right before the process ends
#include <windows.h>

#include <algorithm>
#include <string>
#include <thread>

#include "tests/win32/DialogDriver.h"

namespace {

std::wstring g_trace;

void Note(const std::string& line)
{
    HANDLE f = CreateFileW(g_trace.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return;
    const std::string text = line + "\n";
    DWORD put = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    CloseHandle(f);
}

std::string Utf8(const std::wstring& w)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? static_cast<size_t>(n - 1) : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    return s;
}

} // namespace

int wmain(int, wchar_t**)
{
    wchar_t trace[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"GS_VX_TRACE", trace, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return 2;
    g_trace = trace;
    const std::wstring dll = dlgtest::binFolder() + L"Glyphseal.dll";
    HMODULE mod = LoadLibraryW(dll.c_str());
    if (!mod)
        return 3;
    Note("probe: attached");
    typedef void(__cdecl * OnHelpFn)(HWND);
    auto help = reinterpret_cast<OnHelpFn>(reinterpret_cast<void*>(GetProcAddress(mod, "OnHelp")));
    if (!help)
        return 4;
    const DWORD thread = GetCurrentThreadId();
    for (int i = 0; i < 2; ++i) {
        std::wstring text;
        std::thread driver([&] {
            HWND w = dlgtest::waitDialog(thread);
            if (!w)
                return;
            text = dlgtest::staticTexts(w);
            PostMessageW(w, WM_COMMAND, IDOK, 0);
        });
        help(nullptr);
        driver.join();
        std::replace(text.begin(), text.end(), L'\n', L' ');
        Note("probe: box " + Utf8(text));
    }
    Note("probe: exiting");
    return 0;
}
