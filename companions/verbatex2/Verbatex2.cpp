// The translation module: reads a language file and translates narrow keys,
// dialog texts and menu items through it.
//
// Language file: UTF-8 (with or without a byte-order mark) or UTF-16 little
// endian with its mark, read line by line (LF or CR LF) in the form of
// support/text/LanguageFile.h. The entry "LAYOUT" = "RTL" marks a
// right-to-left language. A file without the start line does not load.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/TranslatorApi.h"
#include "support/text/LanguageFile.h"

namespace {

struct Language {
    bool used = false;
    bool rightToLeft = false;
    std::vector<std::pair<std::wstring, std::wstring>> entries;
};

enum { kMaxLanguages = 16 };
Language g_languages[kMaxLanguages];
CRITICAL_SECTION g_lock;
bool g_detached = false;

// With GS_VX_TRACE naming a file, the loads, releases and language calls of
// this module, and any call after its process detach, are appended to it as
// lines, so that a test can see when the module was bound and released.
void Trace(const char* call)
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"GS_VX_TRACE", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return;
    HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return;
    std::string line = g_detached ? std::string("after detach: ") + call : std::string(call);
    line += "\n";
    DWORD put = 0;
    WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &put, nullptr);
    CloseHandle(f);
}

struct Guard {
    Guard() { EnterCriticalSection(&g_lock); }
    ~Guard() { LeaveCriticalSection(&g_lock); }
};

std::wstring FromCodePage(const char* bytes, int n, UINT cp)
{
    if (n <= 0)
        return std::wstring();
    const int need = MultiByteToWideChar(cp, 0, bytes, n, nullptr, 0);
    if (need <= 0)
        return std::wstring();
    std::wstring w(static_cast<size_t>(need), L'\0');
    MultiByteToWideChar(cp, 0, bytes, n, &w[0], need);
    return w;
}

bool ReadWholeFile(const wchar_t* path, std::string& out)
{
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(f, &size) && size.QuadPart >= 0 && size.QuadPart < (16 << 20);
    if (ok) {
        out.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        ok = out.empty() || (ReadFile(f, &out[0], static_cast<DWORD>(out.size()), &got, nullptr) && got == out.size());
    }
    CloseHandle(f);
    return ok;
}

bool ParseLanguage(const std::wstring& text, Language& lang)
{
    bool body = false;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(L'\n', pos);
        if (end == std::wstring::npos)
            end = text.size();
        std::wstring line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (!body) {
            body = langfile_isBodyStart(line.c_str());
            continue;
        }
        std::wstring key, value;
        if (!langfile_readEntry(line.data(), line.size(), key, value))
            continue;
        if (key == L"LAYOUT")
            lang.rightToLeft = value == L"RTL";
        lang.entries.emplace_back(std::move(key), std::move(value));
    }
    return body;
}

Language* Find(int32_t handle)
{
    if (handle < 1 || handle > kMaxLanguages || !g_languages[handle - 1].used)
        return nullptr;
    return &g_languages[handle - 1];
}

const std::wstring* Lookup(const Language& lang, const std::wstring& key)
{
    for (const auto& e : lang.entries)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

// The narrow key as wide text: keyLength bytes (trailing NULs dropped), or
// up to its NUL when keyLength is 0.
std::wstring KeyText(const char* key, int32_t keyLength)
{
    if (!key)
        return std::wstring();
    int n = keyLength > 0 ? keyLength : static_cast<int>(std::strlen(key));
    while (n > 0 && key[n - 1] == 0)
        --n;
    return FromCodePage(key, n, CP_ACP);
}

int32_t Put(wchar_t* out, int32_t outUnits, const std::wstring& text)
{
    if (!out || outUnits < 1)
        return -1;
    const size_t n = text.size() < static_cast<size_t>(outUnits - 1) ? text.size() : static_cast<size_t>(outUnits - 1);
    std::memcpy(out, text.data(), n * sizeof(wchar_t));
    out[n] = 0;
    return static_cast<int32_t>(n);
}

int32_t Translate(int32_t handle, wchar_t* out, int32_t outUnits, const char* key, int32_t keyLength, bool onlyFound)
{
    Guard g;
    Language* lang = Find(handle);
    if (!lang || !key)
        return -1;
    const std::wstring k = KeyText(key, keyLength);
    if (const std::wstring* v = Lookup(*lang, k))
        return Put(out, outUnits, *v);
    return onlyFound ? 0 : Put(out, outUnits, k);
}

bool TranslateWindowText(const Language& lang, HWND window)
{
    wchar_t text[2048];
    const int n = GetWindowTextW(window, text, 2048);
    if (n <= 0)
        return false;
    const std::wstring* v = Lookup(lang, std::wstring(text, static_cast<size_t>(n)));
    return v && SetWindowTextW(window, v->c_str());
}

struct DialogWalk {
    const Language* lang;
    int32_t changed;
};

BOOL CALLBACK TranslateChild(HWND child, LPARAM param)
{
    DialogWalk* walk = reinterpret_cast<DialogWalk*>(param);
    if (TranslateWindowText(*walk->lang, child))
        ++walk->changed;
    return TRUE;
}

int32_t TranslateMenuItems(const Language& lang, HMENU menu, int depth)
{
    if (!menu || depth > 8)
        return 0;
    int32_t changed = 0;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        wchar_t text[512] = {};
        MENUITEMINFOW info;
        std::memset(&info, 0, sizeof info);
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING | MIIM_SUBMENU;
        info.dwTypeData = text;
        info.cch = 511;
        if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info))
            continue;
        if (info.hSubMenu)
            changed += TranslateMenuItems(lang, info.hSubMenu, depth + 1);
        if (!text[0])
            continue;
        const std::wstring* v = Lookup(lang, text);
        if (!v)
            continue;
        MENUITEMINFOW set;
        std::memset(&set, 0, sizeof set);
        set.cbSize = sizeof set;
        set.fMask = MIIM_STRING;
        set.dwTypeData = const_cast<wchar_t*>(v->c_str());
        if (SetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &set))
            ++changed;
    }
    return changed;
}

void SetExStyleBit(HWND window, LONG bit, bool on)
{
    const LONG ex = GetWindowLongW(window, GWL_EXSTYLE);
    SetWindowLongW(window, GWL_EXSTYLE, on ? (ex | bit) : (ex & ~bit));
}

} // namespace

extern "C" {

__declspec(dllexport) void VX_CALL InitInstance(HMODULE) { Trace("InitInstance"); }

__declspec(dllexport) void VX_CALL UnloadEnvironment() { Trace("UnloadEnvironment"); }

__declspec(dllexport) BOOL VX_CALL vxLoadLang(const wchar_t* path, int32_t* handle)
{
    Trace("vxLoadLang");
    if (!path || !handle)
        return FALSE;
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return FALSE;
    std::wstring text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        text.assign(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    } else {
        size_t skip = 0;
        if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
            skip = 3;
        text = FromCodePage(bytes.data() + skip, static_cast<int>(bytes.size() - skip), CP_UTF8);
    }
    Language lang;
    if (!ParseLanguage(text, lang))
        return FALSE;
    Guard g;
    for (int i = 0; i < kMaxLanguages; ++i) {
        if (!g_languages[i].used) {
            g_languages[i] = std::move(lang);
            g_languages[i].used = true;
            *handle = i + 1;
            SetProcessDefaultLayout(g_languages[i].rightToLeft ? LAYOUT_RTL : 0);
            return TRUE;
        }
    }
    return FALSE;
}

__declspec(dllexport) void VX_CALL vxReset(int32_t handle)
{
    Trace("vxReset");
    Guard g;
    if (Language* lang = Find(handle)) {
        const bool wasRtl = lang->rightToLeft;
        *lang = Language();
        if (wasRtl)
            SetProcessDefaultLayout(0);
    }
}

__declspec(dllexport) int32_t VX_CALL vxTranslateStrW(int32_t handle, wchar_t* out, int32_t outUnits, const char* key,
                                                      int32_t keyLength)
{
    if (g_detached)
        Trace("vxTranslateStrW");
    return Translate(handle, out, outUnits, key, keyLength, false);
}

__declspec(dllexport) int32_t VX_CALL vxTryTranslateStrW(int32_t handle, wchar_t* out, int32_t outUnits,
                                                         const char* key, int32_t keyLength)
{
    if (g_detached)
        Trace("vxTryTranslateStrW");
    return Translate(handle, out, outUnits, key, keyLength, true);
}

__declspec(dllexport) int32_t VX_CALL vxTranslateDialogW(int32_t handle, HWND dialog)
{
    if (g_detached)
        Trace("vxTranslateDialogW");
    Guard g;
    Language* lang = Find(handle);
    if (!lang || !IsWindow(dialog))
        return -1;
    DialogWalk walk{lang, 0};
    if (TranslateWindowText(*lang, dialog))
        ++walk.changed;
    EnumChildWindows(dialog, TranslateChild, reinterpret_cast<LPARAM>(&walk));
    return walk.changed;
}

__declspec(dllexport) int32_t VX_CALL vxTranslateMenuW(int32_t handle, HMENU menu)
{
    if (g_detached)
        Trace("vxTranslateMenuW");
    Guard g;
    Language* lang = Find(handle);
    if (!lang || !IsMenu(menu))
        return -1;
    return TranslateMenuItems(*lang, menu, 0);
}

__declspec(dllexport) int32_t VX_CALL vxSetDialogLayout(HWND dialog, int32_t rightToLeft)
{
    if (g_detached)
        Trace("vxSetDialogLayout");
    if (!IsWindow(dialog))
        return 0;
    SetExStyleBit(dialog, WS_EX_LAYOUTRTL, rightToLeft != 0);
    return 1;
}

__declspec(dllexport) int32_t VX_CALL vxSetTextDirection(HWND control, int32_t rightToLeft)
{
    if (g_detached)
        Trace("vxSetTextDirection");
    if (!IsWindow(control))
        return 0;
    SetExStyleBit(control, WS_EX_RTLREADING, rightToLeft != 0);
    return 1;
}

} // extern "C"

// The exports keep the calling convention and types the binding expects.
static_assert(std::is_same<decltype(&vxLoadLang), VxLoadLangFn>::value, "vxLoadLang");
static_assert(std::is_same<decltype(&vxReset), VxResetFn>::value, "vxReset");
static_assert(std::is_same<decltype(&vxTranslateStrW), VxTranslateStrWFn>::value, "vxTranslateStrW");
static_assert(std::is_same<decltype(&vxTryTranslateStrW), VxTranslateStrWFn>::value, "vxTryTranslateStrW");
static_assert(std::is_same<decltype(&vxTranslateDialogW), VxTranslateDialogWFn>::value, "vxTranslateDialogW");
static_assert(std::is_same<decltype(&vxTranslateMenuW), VxTranslateMenuWFn>::value, "vxTranslateMenuW");
static_assert(std::is_same<decltype(&vxSetDialogLayout), VxSetDialogLayoutFn>::value, "vxSetDialogLayout");
static_assert(std::is_same<decltype(&vxSetTextDirection), VxSetTextDirectionFn>::value, "vxSetTextDirection");

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        InitializeCriticalSection(&g_lock);
    else if (reason == DLL_PROCESS_DETACH) {
        g_detached = true;
        DeleteCriticalSection(&g_lock);
    }
    return TRUE;
}
