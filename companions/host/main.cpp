// Stand-in for the host program: loads Glyphseal.dll from its own folder,
// owns a titled window and calls the module's four exports (cdecl, by their
// undecorated names) as its command line asks, printing their results.
//
//   Glyphseal.exe                      opens the Utility window (ClipboardEncode, flags 0)
//   Glyphseal.exe clip <flags>         ClipboardEncode(window, flags); flags in C notation (0x18)
//   Glyphseal.exe about | help | reset OnAbout(window) | OnHelp(window) | ResetSettings()
//   Glyphseal.exe info                 the module's version and entry points only
//   Glyphseal.exe SetOptions           the assistant's option pages: leaves a marker and ends
//
// Options, anywhere after the command:
//   --timer <ms> clip:<flags>|reset    one more call from a timer while the first one runs
//   --close-after <ms>                 closes the Utility window that much after it shows
//   -password <value>                  read by the module itself from the command line
//
// The marker of "SetOptions" is the file named by GS_HOST_MARKER, else
// "SetOptions.marker" in the temporary folder; it holds the command line.
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

typedef int(__cdecl* ClipboardEncodeFn)(HWND owner, uint32_t flags);
typedef int(__cdecl* OnAboutFn)(HWND owner);
typedef void(__cdecl* OnHelpFn)(HWND owner);
typedef int(__cdecl* ResetSettingsFn)();

const wchar_t kUtilityProperty[] = L"Glyphseal.UtilityWindow";

struct TimedCall {
    UINT ms;
    std::wstring what;
    UINT_PTR id;
};

struct Host {
    HMODULE module = nullptr;
    HWND window = nullptr;
    std::vector<TimedCall> timers;
    UINT closeAfter = 0;
    DWORD closeAt = 0; // tick count once the window showed
} g_host;

std::wstring moduleFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    size_t slash = s.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : s.substr(0, slash + 1);
}

std::string narrow(const wchar_t* w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
    return s;
}

std::string versionString(const std::wstring& file, const wchar_t* name)
{
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (!size)
        return std::string();
    std::string block(size, '\0');
    if (!GetFileVersionInfoW(file.c_str(), 0, size, &block[0]))
        return std::string();
    std::wstring key = L"\\StringFileInfo\\040904b0\\";
    key += name;
    wchar_t* value = nullptr;
    UINT len = 0;
    if (!VerQueryValueW(&block[0], key.c_str(), reinterpret_cast<void**>(&value), &len) || !value)
        return std::string();
    return narrow(value);
}

void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

uint32_t parseFlags(const std::wstring& text) { return static_cast<uint32_t>(wcstoul(text.c_str(), nullptr, 0)); }

template <typename Fn> Fn entry(const char* name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(g_host.module, name)));
}

// One call of an export, by its command word; -1000 when it is missing.
int call(const std::wstring& what, const char* when)
{
    if (what == L"reset") {
        auto fn = entry<ResetSettingsFn>("ResetSettings");
        const int r = fn ? fn() : -1000;
        say("host: %sResetSettings returned %d\n", when, r);
        return r;
    }
    if (what == L"about") {
        auto fn = entry<OnAboutFn>("OnAbout");
        const int r = fn ? fn(g_host.window) : -1000;
        say("host: %sOnAbout returned %d\n", when, r);
        return r;
    }
    if (what == L"help") {
        auto fn = entry<OnHelpFn>("OnHelp");
        if (fn)
            fn(g_host.window);
        say("host: %sOnHelp returned\n", when);
        return fn ? 0 : -1000;
    }
    uint32_t flags = 0;
    if (what.compare(0, 5, L"clip:") == 0)
        flags = parseFlags(what.substr(5));
    auto fn = entry<ClipboardEncodeFn>("ClipboardEncode");
    const int r = fn ? fn(g_host.window, flags) : -1000;
    say("host: %sClipboardEncode(0x%x) returned %d\n", when, flags, r);
    return r;
}

BOOL CALLBACK findUtility(HWND w, LPARAM slot)
{
    if (IsWindowVisible(w) && GetPropW(w, kUtilityProperty)) {
        *reinterpret_cast<HWND*>(slot) = w;
        return FALSE;
    }
    return TRUE;
}

enum : UINT_PTR { kCloseTimer = 1, kFirstCallTimer = 100 };

LRESULT CALLBACK hostProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER) {
        if (wParam == kCloseTimer) {
            HWND utility = nullptr;
            EnumThreadWindows(GetCurrentThreadId(), findUtility, reinterpret_cast<LPARAM>(&utility));
            if (utility && !g_host.closeAt)
                g_host.closeAt = GetTickCount() + g_host.closeAfter;
            if (utility && g_host.closeAt && static_cast<LONG>(GetTickCount() - g_host.closeAt) >= 0) {
                PostMessageW(utility, WM_COMMAND, IDCANCEL, 0);
                g_host.closeAt = 0;
            }
            return 0;
        }
        for (TimedCall& t : g_host.timers) {
            if (t.id == wParam) {
                KillTimer(w, wParam);
                call(t.what, "timer ");
            }
        }
        return 0;
    }
    return DefWindowProcW(w, message, wParam, lParam);
}

int leaveMarker()
{
    wchar_t path[MAX_PATH] = {0};
    const DWORD named = GetEnvironmentVariableW(L"GS_HOST_MARKER", path, MAX_PATH);
    if (named >= MAX_PATH)
        return 1; // the name does not fit
    if (!named) {
        static const wchar_t kMarker[] = L"SetOptions.marker";
        const DWORD temp = GetTempPathW(MAX_PATH, path);
        if (temp == 0 || temp + wcslen(kMarker) >= MAX_PATH)
            return 1;
        wcscat(path, kMarker);
    }
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return 1;
    const std::string line = narrow(GetCommandLineW());
    DWORD put = 0;
    WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
    CloseHandle(f);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::wstring> args(argv + 1, argv + argc);
    std::wstring command = args.empty() ? L"clip:0" : args[0];
    if (command == L"SetOptions")
        return leaveMarker();
    if (command == L"clip" && args.size() > 1)
        command = L"clip:" + args[1];
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == L"--timer" && i + 2 < args.size()) {
            g_host.timers.push_back(TimedCall{static_cast<UINT>(_wtoi(args[i + 1].c_str())), args[i + 2], 0});
            i += 2;
        } else if (args[i] == L"--close-after" && i + 1 < args.size()) {
            g_host.closeAfter = static_cast<UINT>(_wtoi(args[++i].c_str()));
        } else if (i == 0 && args[i][0] == L'-') {
            command = L"clip:0"; // options only: the Utility window
        }
    }

    const std::wstring dll = moduleFolder() + L"Glyphseal.dll";
    g_host.module = LoadLibraryW(dll.c_str());
    if (!g_host.module) {
        say("host: cannot load %s (error %lu)\n", narrow(dll.c_str()).c_str(), GetLastError());
        return 1;
    }
    say("host: loaded %s\n", narrow(dll.c_str()).c_str());
    say("host: %s %s, %s\n", versionString(dll, L"ProductName").c_str(), versionString(dll, L"FileVersion").c_str(),
        versionString(dll, L"LegalCopyright").c_str());
    static const char* const kEntries[] = {"ClipboardEncode", "OnAbout", "OnHelp", "ResetSettings"};
    int offered = 0;
    for (const char* e : kEntries) {
        const bool has = GetProcAddress(g_host.module, e) != nullptr;
        offered += has;
        say("host: entry point %-16s %s\n", e, has ? "present" : "missing");
    }
    say("host: %d of 4 entry points present\n", offered);

    int result = 0;
    if (command != L"info") {
        WNDCLASSW wc{};
        wc.lpfnWndProc = hostProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"GlyphsealHostWindow";
        RegisterClassW(&wc);
        // The host's own window stays hidden; the module's windows are owned by it.
        g_host.window = CreateWindowExW(0, wc.lpszClassName, L"Glyphseal host", WS_OVERLAPPEDWINDOW, 0, 0, 320, 120,
                                        nullptr, nullptr, wc.hInstance, nullptr);
        UINT_PTR next = kFirstCallTimer;
        for (TimedCall& t : g_host.timers) {
            t.id = next++;
            SetTimer(g_host.window, t.id, t.ms, nullptr);
        }
        if (g_host.closeAfter)
            SetTimer(g_host.window, kCloseTimer, 100, nullptr);
        result = call(command, "");
        DestroyWindow(g_host.window);
    }
    FreeLibrary(g_host.module);
    say("host: unloaded cleanly\n");
    (void)result; // printed above
    return 0;
}
