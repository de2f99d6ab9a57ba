#include "support/ShellFolders.h"

#include <objbase.h>
#include <shlobj.h>

#include "support/Files.h"
#include "support/WideString.h"

#define DLL_LOCK(name) cAutoLock autoLock_(lock, name, __LINE__)

namespace {

template <typename F>
F ProcAs(void* p)
{
    return reinterpret_cast<F>(p);
}

} // namespace

cShell32Dll::cShell32Dll()
    : CDll(false, "shell32.dll", nullptr, true), pExtractIconW(nullptr), pExtractIconA(nullptr),
      pExtractIconExW(nullptr), pExtractIconExA(nullptr), pSHBrowseForFolder(nullptr), pSHGetPathFromIDList(nullptr),
      pSHGetPathFromIDListW(nullptr), pSHGetMalloc(nullptr), pSHGetSpecialFolderLocation(nullptr),
      pFindExecutableA(nullptr), pSHGetFileInfoA(nullptr), pSHGetSpecialFolderPathA(nullptr),
      pSHGetSpecialFolderPathW(nullptr), reserved{0, 0}
{
    if (!module || errorState != kUsable)
        return;
    DLL_LOCK(L"CDll::GetProcAddress");
    LookupLocked("SHGetSpecialFolderPathA", false, &pSHGetSpecialFolderPathA);
    LookupLocked("SHGetSpecialFolderPathW", false, &pSHGetSpecialFolderPathW);
    LookupLocked("SHGetPathFromIDListW", false, &pSHGetPathFromIDListW);
    errorState = kUsable;
    LookupLocked("SHGetSpecialFolderLocation", true, &pSHGetSpecialFolderLocation);
    LookupLocked("SHBrowseForFolder", true, &pSHBrowseForFolder);
    LookupLocked("SHGetPathFromIDList", true, &pSHGetPathFromIDList);
    LookupLocked("SHGetMalloc", true, &pSHGetMalloc);
    LookupLocked("FindExecutableA", true, &pFindExecutableA);
    LookupLocked("ExtractIconW", true, &pExtractIconW);
    errorState = kUsable;
    LookupLocked("ExtractIconA", true, &pExtractIconA);
    LookupLocked("ExtractIconExW", true, &pExtractIconExW);
    LookupLocked("ExtractIconExA", true, &pExtractIconExA);
    errorState = kUsable;
    LookupLocked("SHGetFileInfoA", false, &pSHGetFileInfoA);
    errorState = kUsable;
    if (!pSHGetFileInfoA)
        LookupLocked("SHGetFileInfo", true, &pSHGetFileInfoA);
}

namespace {

cLock& Shell32Lock()
{
    static cLock lock;
    return lock;
}

} // namespace

cShell32Dll& cShell32Dll::getStatic()
{
    // The lock is built before the binding (and so destroyed after it).
    cLock& lock = Shell32Lock();
    cAutoLock guard(lock, L"cShell32Dll::getStatic", __LINE__);
    static cShell32Dll binding;
    return binding;
}

bool cShell32Dll::GetSpecialFolderPath(HWND owner, wchar_t* buffer, int folderId, bool create)
{
    if (!buffer)
        return false;
    typedef BOOL(WINAPI * PathW)(HWND, LPWSTR, int, BOOL);
    typedef HRESULT(WINAPI * Location)(HWND, int, LPITEMIDLIST*);
    typedef BOOL(WINAPI * FromIdListW)(LPCITEMIDLIST, LPWSTR);
    typedef HRESULT(WINAPI * GetMalloc)(IMalloc**);
    if (pSHGetSpecialFolderPathW)
        return ProcAs<PathW>(pSHGetSpecialFolderPathW)(owner, buffer, folderId, create) != 0;
    if (!pSHGetSpecialFolderLocation)
        return false;
    LPITEMIDLIST list = nullptr;
    const HRESULT hr = ProcAs<Location>(pSHGetSpecialFolderLocation)(owner, folderId, &list);
    if (FAILED(hr) || !list) {
        const wchar_t* tail = nullptr;
        switch (folderId) {
        case 6: tail = L"\\Favorites"; break;
        case 8: tail = L"\\Recent"; break;
        case 19: tail = L"\\NetHood"; break;
        case 32: tail = L"\\Temporary Internet Files"; break;
        case 33: tail = L"\\Cookies"; break;
        case 34: tail = L"\\History"; break;
        default: return false;
        }
        wchar_t windows[260] = {};
        const UINT wl = GetWindowsDirectoryW(windows, 260);
        if (wl == 0 || wl >= 260)
            return false;
        wchar_t user[101] = {};
        DWORD userSize = 100;
        if (!GetUserNameBound(user, &userSize))
            user[0] = 0;
        user[100] = 0;
        cWCS path(windows, -1);
        path.Append(L"\\Profiles\\", -1);
        path.Append(user, -1);
        path.Append(tail, -1);
        CopyStrW(buffer, path.GetBuffer(), 260, true);
    } else {
        if (!pSHGetPathFromIDListW)
            return false;
        const BOOL conv = ProcAs<FromIdListW>(pSHGetPathFromIDListW)(list, buffer);
        if (pSHGetMalloc) {
            IMalloc* m = nullptr;
            if (SUCCEEDED(ProcAs<GetMalloc>(pSHGetMalloc)(&m)) && m) {
                m->Free(list);
                m->Release();
            }
        }
        if (conv != 1)
            return false;
    }
    if (create)
        CreateDirectoryLong(buffer, nullptr, nullptr);
    return true;
}

