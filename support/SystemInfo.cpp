// Version resources, processes, top-level windows, the command line, byte
// counts as short text, OS version probes and thin window wrappers.
#include "support/SystemInfo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "support/Arrays.h"
#include "support/Translation.h"
#include "support/WideString.h"

// ---- version resources ----

bool GetVersionString(const wchar_t* path, wchar_t* out, uint32_t* ioLength, const wchar_t* name,
                      WORD language)
{
    if (!path || !ioLength || !name)
        return false;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    if (size == 0)
        return false;
    cMemBuffer info(static_cast<int32_t>(size));
    if (!info.GetData() || !GetFileVersionInfoW(path, 0, size, info.GetData()))
        return false;
    struct LangCodePage {
        WORD language;
        WORD codePage;
    };
    LangCodePage* list = nullptr;
    UINT listBytes = 0;
    if (!VerQueryValueW(info.GetData(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&list),
                        &listBytes) ||
        !list)
        return false;
    const UINT entries = listBytes / sizeof(LangCodePage);
    for (UINT i = 0; i < entries; ++i) {
        if (language != 0 && list[i].language != language)
            continue;
        wchar_t query[128];
        _snwprintf(query, 127, L"\\StringFileInfo\\%04x%04x\\%.80ls", list[i].language, list[i].codePage, name);
        query[127] = 0;
        wchar_t* value = nullptr;
        UINT units = 0;
        if (!VerQueryValueW(info.GetData(), query, reinterpret_cast<void**>(&value), &units) || !value ||
            units == 0)
            continue;
        const size_t n = BoundedStrLenW(value, static_cast<int32_t>(units));
        if (n == 0)
            continue;
        const uint32_t need = static_cast<uint32_t>(n) + 1;
        const bool fits = *ioLength >= need;
        if (fits && out) {
            memcpy(out, value, n * sizeof(wchar_t));
            out[n] = 0;
        }
        *ioLength = need;
        return fits;
    }
    return false;
}

bool GetModuleVersionString(HMODULE module, wchar_t* out, uint32_t* ioLength, const wchar_t* name)
{
    wchar_t path[MAX_PATH + 1];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return false;
    path[n] = 0;
    return GetVersionString(path, out, ioLength, name, 0);
}

namespace {
cWCS& CopyrightText()
{
    static cWCS text;
    return text;
}
cWMemBuffer& CommandLineCopy()
{
    static cWMemBuffer copy;
    return copy;
}
} // namespace

const wchar_t* GetModuleCopyright(HMODULE module)
{
    cWCS& text = CopyrightText();
    uint32_t units = 0;
    GetModuleVersionString(module, nullptr, &units, L"LegalCopyright");
    text.Assign(L"");
    if (units > 1 && units < 0x100000) {
        wchar_t* room = text.MakeRoom(static_cast<int32_t>(units));
        if (room && GetModuleVersionString(module, room, &units, L"LegalCopyright"))
            text.SetLength(static_cast<int32_t>(units) - 1);
        else
            text.Assign(L"");
    } else {
        text.Assign(L"");
    }
    return text.GetBuffer() ? text.GetBuffer() : L"";
}

// ---- processes ----

HANDLE RunProcess(const wchar_t* commandLine, int waitMode, bool hidden, const wchar_t* folder, DWORD* exitCode,
                  bool skip, HANDLE token, HANDLE* threadOut, DWORD creationFlags, DWORD* processIdOut,
                  DWORD* threadIdOut, HANDLE output, HANDLE input)
{
    if (skip)
        return nullptr;
    if (!commandLine) {
        if (exitCode)
            *exitCode = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    STARTUPINFOW si;
    memset(&si, 0, sizeof(si));
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = hidden ? SW_HIDE : SW_SHOW;
    BOOL inherit = FALSE;
    if (output) {
        SetHandleInformation(output, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        si.hStdOutput = output;
        si.hStdError = output;
        inherit = TRUE;
    }
    if (input) {
        SetHandleInformation(input, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        si.hStdInput = input;
        inherit = TRUE;
    }
    if (inherit)
        si.dwFlags |= STARTF_USESTDHANDLES;

    const OSVERSIONINFOA& v = GetOsVersion();
    DWORD flags = creationFlags;
    flags |= v.dwPlatformId == VER_PLATFORM_WIN32_NT ? CREATE_SHARED_WOW_VDM : CREATE_NEW_CONSOLE;
    if (token)
        flags |= CREATE_SUSPENDED;

    cWMemBuffer line;
    if (!line.Assign(commandLine, -1)) {
        if (exitCode)
            *exitCode = ERROR_NOT_ENOUGH_MEMORY;
        return INVALID_HANDLE_VALUE;
    }
    PROCESS_INFORMATION pi;
    memset(&pi, 0, sizeof(pi));
    if (!CreateProcessW(nullptr, line.GetData(), nullptr, nullptr, inherit, flags, nullptr, folder, &si, &pi)) {
        if (exitCode)
            *exitCode = GetLastError();
        return INVALID_HANDLE_VALUE;
    }
    if (token) {
        HANDLE thread = pi.hThread;
        if (!SetThreadToken(&thread, token)) {
            const DWORD e = GetLastError();
            // The process never ran: end it rather than leave it suspended.
            TerminateProcess(pi.hProcess, e);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
            if (exitCode)
                *exitCode = e;
            return INVALID_HANDLE_VALUE;
        }
        if ((creationFlags & CREATE_SUSPENDED) == 0)
            ResumeThread(pi.hThread);
    }
    if (threadOut)
        *threadOut = pi.hThread;
    else
        CloseHandle(pi.hThread);
    if (processIdOut)
        *processIdOut = pi.dwProcessId;
    if (threadIdOut)
        *threadIdOut = pi.dwThreadId;
    if (waitMode != 0) {
        if (waitMode == 2)
            WaitForProcess(pi.hProcess, pi.dwProcessId);
        else
            WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        if (exitCode)
            *exitCode = code;
        CloseHandle(pi.hProcess);
    }
    return pi.hProcess;
}

bool IsButtonDownMessage(UINT m)
{
    switch (m) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK:
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
        return true;
    default:
        return false;
    }
}

bool WaitForProcess(HANDLE process, DWORD processId)
{
    if (processId == 0)
        processId = GetProcessId(process);
    HWND window = nullptr;
    bool lookedForWindow = false;
    for (;;) {
        const DWORD w = WaitForSingleObject(process, 1000);
        if (w != WAIT_TIMEOUT)
            return true;
        bool attention = false, quit = false;
        WPARAM quitCode = 0;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = msg.wParam;
                break;
            }
            if (msg.message == WM_SETFOCUS || IsButtonDownMessage(msg.message))
                attention = true;
            DWORD code = 0;
            if (GetExitCodeProcess(process, &code) && code != STILL_ACTIVE)
                return true;
        }
        if ((attention || quit) && !lookedForWindow) {
            window = FindProcessWindow(processId);
            lookedForWindow = true;
        }
        if (attention && window) {
            SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
            FLASHWINFO f;
            memset(&f, 0, sizeof(f));
            f.cbSize = sizeof(f);
            f.hwnd = window;
            f.dwFlags = FLASHW_ALL;
            f.uCount = 3;
            f.dwTimeout = 300;
            FlashWindowEx(&f);
        }
        if (quit) {
            if (window)
                PostMessageW(window, WM_QUIT, quitCode, 0);
            PostQuitMessage(static_cast<int>(quitCode));
            return false;
        }
    }
}

namespace {
struct ProcessWindowSearch {
    DWORD processId;
    HWND found;
};
BOOL CALLBACK ProcessWindowProc(HWND window, LPARAM data)
{
    ProcessWindowSearch* s = reinterpret_cast<ProcessWindowSearch*>(data);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == s->processId) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}
} // namespace

HWND FindProcessWindow(DWORD processId)
{
    ProcessWindowSearch s = {processId, nullptr};
    EnumWindows(ProcessWindowProc, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

namespace {
struct TitlePrefixSearch {
    const wchar_t* prefix;
    int prefixLength;
    const char* className;
    TitleWindowCallback callback;
    LPARAM data;
    cWMemBuffer* title; // prefixLength + 20 units
    int count;
    bool stopped;
};
BOOL CALLBACK TitlePrefixProc(HWND window, LPARAM data)
{
    TitlePrefixSearch* s = reinterpret_cast<TitlePrefixSearch*>(data);
    if (s->className) {
        char name[64] = {0};
        if (!GetClassNameA(window, name, sizeof name) || lstrcmpiA(name, s->className) != 0)
            return TRUE;
    }
    s->title->Wipe();
    const int n = GetWindowTextW(window, s->title->GetData(), s->prefixLength + 20);
    if (n < s->prefixLength || wcsncmp(s->title->GetData(), s->prefix, static_cast<size_t>(s->prefixLength)) != 0)
        return TRUE;
    ++s->count;
    if (s->callback && !s->callback(window, s->data)) {
        s->stopped = true;
        return FALSE;
    }
    return TRUE;
}
} // namespace

int EnumWindowsByTitlePrefix(const wchar_t* prefix, TitleWindowCallback callback, LPARAM data,
                             const char* className)
{
    if (!prefix)
        return 0;
    const int plen = static_cast<int>(wcslen(prefix));
    cWMemBuffer title(plen + 20);
    if (!title.GetData())
        return 0;
    // EnumWindows walks a list of the top-level windows taken when it starts;
    // stepping with FindWindowEx from one window to the next loses the rest
    // of the walk when the z-order changes under it (a message box coming up
    // over its owner).
    TitlePrefixSearch s = {prefix, plen, className, callback, data, &title, 0, false};
    EnumWindows(TitlePrefixProc, reinterpret_cast<LPARAM>(&s));
    return s.stopped ? -1 : s.count;
}

const wchar_t* SkipProgramName(const wchar_t* line)
{
    if (!line)
        return L"";
    const wchar_t* p = line;
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"')
            ++p;
        if (*p == L'"')
            ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

const wchar_t* GetCommandLineArgs(bool afterProgram)
{
    cWMemBuffer& copy = CommandLineCopy();
    if (!copy.Assign(GetCommandLineW(), -1))
        return L"";
    return afterProgram ? SkipProgramName(copy.GetData()) : copy.GetData();
}

void WipeCommandLineCopy() { CommandLineCopy().Wipe(); }

// ---- byte sizes ----

char GetDecimalSeparator()
{
    static char cached = 0;
    if (cached == 0) {
        char buf[8] = {0};
        cached = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8) > 0 && buf[0] ? buf[0] : '.';
    }
    return cached;
}

const char* FormatByteSizeA(char* out, size_t outBytes, double value, bool exact)
{
    static const char* const kUnits[9] = {"B", "KB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
    if (!out || outBytes == 0)
        return "NULL";
    int divisions = 0;
    bool remainder = false;
    int tenths = 0;
    if (!exact) {
        while (value >= 1024.0 && divisions < 8) {
            const double whole = value - fmod(value, 1.0);
            const int rest = static_cast<int>(fmod(whole, 1024.0));
            if (rest != 0)
                remainder = true;
            tenths = (rest * 100 / 1024 + 5) / 10;
            value /= 1024.0;
            ++divisions;
        }
        if (remainder && tenths == 10) {
            tenths = 0;
            value += 1.0;
        }
    }
    char fraction[3] = {0, 0, 0};
    if (remainder) {
        fraction[0] = GetDecimalSeparator();
        fraction[1] = static_cast<char>('0' + tenths);
    }
    const long long whole = static_cast<long long>(value);
    snprintf(out, outBytes, "%lld%s %s", whole, fraction, kUnits[divisions]);
    return out;
}

const wchar_t* FormatByteSizeW(wchar_t* out, int32_t outUnits, double value, bool exact)
{
    if (!out || outUnits <= 0)
        return L"NULL";
    cMemBuffer scratch(outUnits);
    if (!scratch.GetData()) {
        out[0] = 0;
        return out;
    }
    const char* text = FormatByteSizeA(scratch.GetData(), static_cast<size_t>(outUnits), value, exact);
    int32_t i = 0;
    for (; i < outUnits - 1 && text[i]; ++i)
        out[i] = static_cast<unsigned char>(text[i]);
    out[i] = 0;
    // The unit after the first blank, in the user's language when it has one.
    int32_t blank = 0;
    while (blank < i && out[blank] != L' ')
        ++blank;
    CTranslatorDll* translation = blank < i ? GetActiveTranslation() : nullptr;
    if (translation && translation->IsUsable()) {
        wchar_t unit[32];
        bool found = false;
        const int32_t n = translation->TranslateString(unit, 32, text + blank + 1, 0, &found, true);
        if (found && n > 0) {
            int32_t at = blank + 1;
            for (int32_t k = 0; k < n && unit[k] && at < outUnits - 1; ++k)
                out[at++] = unit[k];
            out[at] = 0;
        }
    }
    return out;
}

const wchar_t* cWCS::FormatByteSize(uint32_t low, uint32_t high, bool exact, const wchar_t* zeroText)
{
    if (low == 0 && high == 0 && zeroText)
        return zeroText;
    if (buffer)
        SetLength(0);
    wchar_t* room = MakeRoom(80);
    if (!room)
        return L"Null";
    const uint64_t count = (static_cast<uint64_t>(high) << 32) | low;
    FormatByteSizeW(room, 80, static_cast<double>(static_cast<int64_t>(count)), exact);
    SetLength(-1);
    return buffer;
}

// ---- OS version probes ----

namespace {
bool ReadVersion(OSVERSIONINFOA& v)
{
    memset(&v, 0, sizeof(v));
    v.dwOSVersionInfoSize = sizeof(v);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return GetVersionExA(&v) != 0;
#pragma GCC diagnostic pop
}
} // namespace

bool IsXPOrLater()
{
    OSVERSIONINFOA v;
    if (!ReadVersion(v))
        return false;
    return v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion != 0);
}

bool IsVistaOrLater()
{
    OSVERSIONINFOA v;
    if (!ReadVersion(v))
        return false;
    return v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion > 5;
}

// ---- thin wrappers ----

int ReadWindowText(HWND window, wchar_t* out, int units) { return GetWindowTextW(window, out, units); }
LRESULT SendWindowMessage(HWND window, UINT message, WPARAM w, LPARAM l) { return SendMessageW(window, message, w, l); }
LONG GetWindowLongValue(HWND window, int index) { return GetWindowLongW(window, index); }
LONG SetWindowLongValue(HWND window, int index, LONG value) { return SetWindowLongW(window, index, value); }
DWORD SetClassLongValue(HWND window, int index, LONG value) { return SetClassLongW(window, index, value); }

BOOL GetMenuItemText(HMENU menu, UINT item, bool byPosition, wchar_t* out, UINT units)
{
    MENUITEMINFOW mi;
    memset(&mi, 0, sizeof(mi));
    mi.cbSize = sizeof(mi);
    mi.fMask = MIIM_STRING;
    mi.dwTypeData = out;
    mi.cch = units;
    return GetMenuItemInfoW(menu, item, byPosition ? TRUE : FALSE, &mi);
}

UINT GetDlgItemTextSafe(HWND dialog, int id, wchar_t* out, int units)
{
    if (!out || units <= 0)
        return 0;
    const UINT n = GetDlgItemTextW(dialog, id, out, units);
    out[units - 1] = 0;
    return n;
}
