/*
 * Loads modules by path and finds their exports by name, keeping the handle, the last export found
 * and a state code under one lock per object. The public loading and lookup methods take that lock
 * and hand over to the Locked methods, which expect it to be held. The free functions use such
 * bindings to call system functions, some through a lasting binding and some through one made for
 * a single call. Failures are reported through ShowBoundMessageBoxA, which uses a binding itself
 * unless a hook is set.
 */
#include "support/DllLoad.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <cwchar>

// Needs a member named lock in scope, so it fits only inside the class; the guard lasts to the end
// of the enclosing block.
#define DLL_LOCK(name) cAutoLock autoLock_(lock, name, __LINE__)

namespace {

std::atomic<BoundMessageBoxHook> g_boxHook{nullptr};
std::atomic<bool> g_processExiting{false};

template <typename F>
F ProcAs(void* p)
{
    return reinterpret_cast<F>(p);
}

} // namespace

void SetBoundMessageBoxHookForTest(BoundMessageBoxHook hook) { g_boxHook.store(hook); }

bool GetSystemModulePath(wchar_t* out, int32_t outUnits, const wchar_t* name)
{
    if (!out || outUnits < 2 || !name)
        return false;
    out[0] = 0;
    const UINT n = GetSystemDirectoryW(out, static_cast<UINT>(outUnits));
    const size_t nameLength = wcslen(name);
    // The path needs n units, a backslash, the name and a terminator. With n = 19 and a name of 7
    // units that makes 28: a buffer of 27 is refused, 28 is enough. A buffer too small for the
    // folder alone also ends here, since n is then the size required.
    if (n == 0 || n + 1 + nameLength >= static_cast<size_t>(outUnits)) {
        out[0] = 0;
        return false;
    }
    out[n] = L'\\';
    std::memcpy(out + n + 1, name, (nameLength + 1) * sizeof(wchar_t));
    return true;
}

void NoteProcessExit() { g_processExiting.store(true); }
bool IsProcessExiting() { return g_processExiting.load(); }

// ---- CDll ----

CDll::CDll() : errorState(kNothingLoaded), lastProc(nullptr), module(nullptr), reportFlag(0)
{
    DLL_LOCK(L"CDll::CDll");
    std::memset(modulePath, 0, sizeof modulePath);
}

CDll::CDll(bool alteredSearch, const wchar_t* path, const char* functionName, bool report)
    : errorState(kLoading), lastProc(nullptr), module(nullptr), reportFlag(0)
{
    DLL_LOCK(L"CDll::CDll");
    std::memset(modulePath, 0, sizeof modulePath);
    LoadLocked(alteredSearch, path, functionName, report);
}

CDll::CDll(bool alteredSearch, const char* path, const char* functionName, bool report)
    : errorState(kLoading), lastProc(nullptr), module(nullptr), reportFlag(0)
{
    DLL_LOCK(L"CDll::CDll");
    std::memset(modulePath, 0, sizeof modulePath);
    // The zeroed array and the limit of 259 keep a terminator in the last element.
    wchar_t wide[260] = {};
    if (path)
        MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 259);
    LoadLocked(alteredSearch, wide, functionName, report);
}

CDll::~CDll()
{
    {
        DLL_LOCK(L"CDll::Unload");
        UnloadLocked();
    }
}

bool CDll::Load(bool alteredSearch, const wchar_t* path, const char* functionName, bool report)
{
    DLL_LOCK(L"CDll::Load");
    return LoadLocked(alteredSearch, path, functionName, report);
}

bool CDll::LoadA(bool alteredSearch, const char* path, const char* functionName, bool report)
{
    DLL_LOCK(L"CDll::Load");
    wchar_t wide[260] = {};
    if (path)
        MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 259);
    return LoadLocked(alteredSearch, wide, functionName, report);
}

bool CDll::LoadLocked(bool alteredSearch, const wchar_t* path, const char* functionName, bool report)
{
    // The former module goes first, so a failed load leaves the object with no module rather than
    // the old one.
    UnloadLocked();
    errorState = kLoading;
    // The flag is set here and not cleared, so once a caller asks for reports, later loads through
    // this object report too.
    if (report)
        reportFlag = 1;
    module = LoadLibraryExW(path ? path : L"", nullptr, alteredSearch ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    // Read straight after the load, before another system call can replace the code.
    const DWORD err = GetLastError();
    if (module) {
        // The export is optional. It runs before the requested function is looked up, and with the
        // object's lock held.
        typedef void(__cdecl * InitFn)(HMODULE);
        if (void* init = reinterpret_cast<void*>(::GetProcAddress(module, "InitInstance")))
            ProcAs<InitFn>(init)(module);
        std::memset(modulePath, 0, sizeof modulePath);
        if (path)
            wcsncpy(modulePath, path, 259);
        // A missing function makes the load return false with kFunctionMissing, yet the module
        // stays loaded and further names can be looked up.
        if (functionName)
            return LookupLocked(functionName, reportFlag != 0, nullptr);
        errorState = kUsable;
        return true;
    }
    if (reportFlag) {
        char narrow[260] = {};
        if (path)
            WideCharToMultiByte(CP_ACP, 0, path, -1, narrow, 259, nullptr, nullptr);
        char text[600];
        snprintf(text, sizeof text, "Can not load module %s\nerr - %d", narrow, static_cast<int>(err));
        ShowBoundMessageBoxA(nullptr, text, "Error", MB_ICONERROR);
    }
    errorState = kNothingLoaded;
    return false;
}

void CDll::Unload()
{
    DLL_LOCK(L"CDll::Unload");
    UnloadLocked();
}

void CDll::UnloadLocked()
{
    if (!module)
        return;
    // Only the handle is forgotten here; see NoteProcessExit for the reason.
    if (g_processExiting.load()) {
        errorState = kUnloaded;
        module = nullptr;
        return;
    }
    typedef void(__cdecl * UnloadFn)();
    // This must come before FreeLibrary, because the function's code lies in the module being
    // released.
    if (void* un = reinterpret_cast<void*>(::GetProcAddress(module, "UnloadEnvironment")))
        ProcAs<UnloadFn>(un)();
    errorState = kUnloaded;
    FreeLibrary(module);
    module = nullptr;
}

bool CDll::LookupLocked(const char* name, bool report, void** out)
{
    // Without a module, lastProc and errorState keep their values; only the caller's pointer is
    // cleared.
    if (!module) {
        if (out)
            *out = nullptr;
        return false;
    }
    lastProc = name ? reinterpret_cast<void*>(::GetProcAddress(module, name)) : nullptr;
    if (!lastProc && report)
        ShowMissingProcBox("Can not get procedure address -", name ? name : "", "Error", MB_ICONERROR);
    errorState = lastProc ? kUsable : kFunctionMissing;
    if (out)
        *out = lastProc;
    return lastProc != nullptr;
}

bool CDll::GetProcAddress(const char* name, bool report, void** out)
{
    DLL_LOCK(L"CDll::GetProcAddress");
    return LookupLocked(name, report, out);
}

bool CDll::FindProc(const char* name, bool report, void** out)
{
    DLL_LOCK(L"CDll::GetProcAddress");
    // Unlike GetProcAddress, this leaves *out untouched when no module is loaded.
    if (!module)
        return false;
    return LookupLocked(name, report, out);
}

bool CDll::LoadProc(bool alteredSearch, const char* path, const char* name, bool report)
{
    DLL_LOCK(L"CDll::Load");
    // An already loaded module is used as it is: path and alteredSearch count only for the first
    // load.
    if (module)
        return LookupLocked(name, report, nullptr);
    wchar_t wide[260] = {};
    if (path)
        MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 259);
    return LoadLocked(alteredSearch, wide, name, report);
}

void* CDll::getProc()
{
    DLL_LOCK(L"CDll::getProc");
    return lastProc;
}

int32_t CDll::getLastError()
{
    DLL_LOCK(L"CDll::getLastError");
    return errorState;
}

// ---- bound system functions ----

namespace {

CDll& DiskFreeBinding()
{
    static CDll binding(false, L"KERNEL32.dll", "GetDiskFreeSpaceExW", false);
    return binding;
}

CDll& MessageBoxBinding()
{
    // Reporting must stay off here. A report would call ShowBoundMessageBoxA, which would enter
    // this function again while the static is still being constructed.
    static CDll binding(false, L"user32.dll", "MessageBoxA", false);
    return binding;
}

} // namespace

bool QueryDiskFreeSpace(const wchar_t* path, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                        ULARGE_INTEGER* totalFree)
{
    typedef BOOL(WINAPI * Fn)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    CDll& b = DiskFreeBinding();
    void* p = nullptr;
    {
        // One lock spans the check and the read, so the state and the pointer belong together.
        // Both methods take the same lock again, so it has to be re-entrant.
        cAutoLock guard(b.GetLock(), L"CDll::getProc", __LINE__);
        if (b.hasError())
            return false;
        p = b.getProc();
    }
    if (!p)
        return false;
    // These receive the totals that the caller did not ask for.
    ULARGE_INTEGER t1, t2;
    return ProcAs<Fn>(p)(path, freeToCaller, total ? total : &t1, totalFree ? totalFree : &t2) != 0;
}

BOOL GetUserNameBound(wchar_t* buffer, DWORD* size)
{
    typedef BOOL(WINAPI * Fn)(LPWSTR, LPDWORD);
    // The binding lives for this call only; its destructor releases the module after the function
    // has returned, so the pointer must not be kept.
    CDll b;
    if (!b.LoadProc(false, "advapi32.dll", "GetUserNameW", true))
        return 0;
    return ProcAs<Fn>(b.getProc())(buffer, size);
}

bool GetProcessLayoutBound(DWORD* layout)
{
    typedef BOOL(WINAPI * Fn)(DWORD*);
    CDll b;
    if (!b.LoadProc(false, "user32.dll", "GetProcessDefaultLayout", false))
        return false;
    return ProcAs<Fn>(b.getProc())(layout) != 0;
}

bool IsProcessLayoutRTL()
{
    DWORD layout = 0;
    if (!GetProcessLayoutBound(&layout))
        return false;
    // Bit 0 is the right-to-left layout flag; other bits are ignored.
    return (layout & 1) != 0;
}

int ShowBoundMessageBoxA(HWND window, const char* text, const char* caption, UINT flags)
{
    // The hook is loaded once, so the pointer tested is the one called even if another thread
    // changes it meanwhile.
    if (BoundMessageBoxHook hook = g_boxHook.load())
        return hook(window, text, caption, flags);
    typedef int(WINAPI * Fn)(HWND, LPCSTR, LPCSTR, UINT);
    CDll& b = MessageBoxBinding();
    if (b.hasError())
        return -1;
    void* p = b.getProc();
    if (!p)
        return -1;
    return ProcAs<Fn>(p)(window, text, caption, flags);
}

int ShowMissingProcBox(const char* prefix, const char* name, const char* caption, UINT flags)
{
    char text[1024];
    // Longer text is cut to 1023 characters and stays terminated.
    snprintf(text, sizeof text, "%s '%s'", prefix ? prefix : "", name ? name : "");
    return ShowBoundMessageBoxA(nullptr, text, caption, flags);
}
