#include "support/Files.h"

#include <io.h>

#include <cstring>
#include <cwchar>

// ---- long paths ----

bool IsLongDrivePath(const wchar_t* path)
{
    if (!path || !path[0] || path[1] != L':' || path[2] != L'\\')
        return false;
    return wcslen(path) > 259;
}

const wchar_t* cLongName::Make(const wchar_t* path)
{
    if (!IsLongDrivePath(path))
        return path;
    Assign(L"\\\\?\\", 4);
    Append(path, -1);
    return buffer;
}

HANDLE FindFirstFileLong(const wchar_t* path, WIN32_FIND_DATAW* findData, DWORD* lastError)
{
    HANDLE h = FindFirstFileW(path, findData);
    DWORD err = GetLastError();
    if (h == INVALID_HANDLE_VALUE && IsLongDrivePath(path)) {
        cLongName ln;
        h = FindFirstFileW(ln.Make(path), findData);
        err = GetLastError();
    }
    if (lastError)
        *lastError = h == INVALID_HANDLE_VALUE ? err : 0;
    SetLastError(h == INVALID_HANDLE_VALUE ? err : 0);
    return h;
}

DWORD GetFileAttributesLong(const wchar_t* path)
{
    DWORD a = GetFileAttributesW(path);
    if (a == INVALID_FILE_ATTRIBUTES && IsLongDrivePath(path)) {
        cLongName ln;
        a = GetFileAttributesW(ln.Make(path));
    }
    return a;
}

HANDLE CreateFileLong(const wchar_t* path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                      DWORD disposition, DWORD flags, HANDLE templateFile)
{
    HANDLE h = CreateFileW(path, access, share, sa, disposition, flags, templateFile);
    if (h == INVALID_HANDLE_VALUE && IsLongDrivePath(path)) {
        cLongName ln;
        h = CreateFileW(ln.Make(path), access, share, sa, disposition, flags, templateFile);
    }
    return h;
}

bool CreateDirectoryLong(const wchar_t* path, LPSECURITY_ATTRIBUTES sa, DWORD* lastError)
{
    BOOL ok = CreateDirectoryW(path, sa);
    DWORD err = ok ? 0 : GetLastError();
    if (!ok && IsLongDrivePath(path)) {
        cLongName ln;
        ok = CreateDirectoryW(ln.Make(path), sa);
        err = ok ? 0 : GetLastError();
    }
    if (lastError)
        *lastError = err;
    return PathExists(path);
}

bool GetFileInfoLong(const wchar_t* path, WIN32_FIND_DATAW* findData, DWORD* lastError)
{
    WIN32_FIND_DATAW local;
    WIN32_FIND_DATAW* fd = findData ? findData : &local;
    DWORD err = 0;
    if (!path) {
        if (lastError)
            *lastError = ERROR_INVALID_PARAMETER;
        return false;
    }
    HANDLE h = FindFirstFileLong(path, fd, &err);
    if (h != INVALID_HANDLE_VALUE) {
        FindClose(h);
        if (lastError)
            *lastError = 0;
        return true;
    }
    std::memset(fd, 0, sizeof *fd);
    WIN32_FILE_ATTRIBUTE_DATA ad;
    BOOL ok = GetFileAttributesExW(path, GetFileExInfoStandard, &ad);
    if (!ok && IsLongDrivePath(path)) {
        cLongName ln;
        ok = GetFileAttributesExW(ln.Make(path), GetFileExInfoStandard, &ad);
    }
    if (ok) {
        std::memcpy(fd, &ad, sizeof ad);
        if (lastError)
            *lastError = 0;
        return true;
    }
    err = GetLastError();
    const size_t len = wcslen(path);
    if (len > 1 && len < 260 && path[len - 1] == L'\\' && PathExists(path)) {
        wchar_t trimmed[260];
        std::memcpy(trimmed, path, (len - 1) * sizeof(wchar_t));
        trimmed[len - 1] = 0;
        h = FindFirstFileLong(trimmed, fd, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            FindClose(h);
            if (lastError)
                *lastError = 0;
            return true;
        }
        std::memset(fd, 0, sizeof *fd);
        fd->dwFileAttributes = GetFileAttributesLong(path);
        if (lastError)
            *lastError = 0;
        return true;
    }
    if (lastError)
        *lastError = err;
    return false;
}

int AccessLong(const wchar_t* path, int mode)
{
    if (!path)
        return -1;
    if (!IsLongDrivePath(path))
        return _waccess(path, mode) == 0 ? 0 : -1;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileLong(path, &fd, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    FindClose(h);
    if (mode == 0 || (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    const DWORD access = (mode & 2) ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
    HANDLE f = CreateFileLong(path, access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return -1;
    CloseHandle(f);
    return 0;
}

bool PathExists(const wchar_t* path) { return path && AccessLong(path, 0) == 0; }

template <typename C>
static int32_t SplitPathT(const C* path, C* folder, C* name, size_t nameMax, size_t nameMaxAfterSlash)
{
    if (!path)
        return 0;
    size_t len = 0;
    while (path[len])
        ++len;
    size_t slash = len;
    for (size_t i = len; i > 0; --i) {
        if (path[i - 1] == C('\\')) {
            slash = i - 1;
            break;
        }
    }
    if (slash == len) {
        if (len > nameMax)
            return 0;
        if (folder)
            folder[0] = 0;
        if (name) {
            std::memcpy(name, path, len * sizeof(C));
            name[len] = 0;
        }
        return 0;
    }
    const size_t nameLen = len - slash - 1;
    if (slash > 258 || nameLen > nameMaxAfterSlash)
        return 0;
    if (folder) {
        std::memcpy(folder, path, slash * sizeof(C));
        folder[slash] = 0;
    }
    if (name) {
        std::memcpy(name, path + slash + 1, nameLen * sizeof(C));
        name[nameLen] = 0;
    }
    return static_cast<int32_t>(slash + 1);
}

int32_t SplitPathW(const wchar_t* path, wchar_t* folder, wchar_t* name)
{
    return SplitPathT<wchar_t>(path, folder, name, 259, 258);
}

int32_t SplitPathA(const char* path, char* folder, char* name) { return SplitPathT<char>(path, folder, name, 259, 259); }

int32_t SplitPathStr(const wchar_t* path, cWCS* folder, cWCS* name)
{
    if (!path)
        return 0;
    const wchar_t* slash = wcsrchr(path, L'\\');
    if (!slash) {
        if (folder)
            folder->Assign(L"", 0);
        if (name)
            name->Assign(path, -1);
        return 0;
    }
    if (folder)
        folder->Assign(path, static_cast<int32_t>(slash - path));
    if (name)
        name->Assign(slash + 1, -1);
    return static_cast<int32_t>(slash - path + 1);
}

bool JoinFolderFile(wchar_t* out, int32_t outUnits, const wchar_t* folder, int32_t folderLength,
                    const wchar_t* fileName)
{
    if (!out || outUnits < 1)
        return false;
    out[0] = 0;
    if (!folder || !fileName)
        return false;
    const size_t length = folderLength < 0 ? wcslen(folder) : static_cast<size_t>(folderLength);
    const size_t nameLength = wcslen(fileName);
    const bool slash = length > 0 && folder[length - 1] == L'\\';
    if (length == 0 || length + (slash ? 0 : 1) + nameLength >= static_cast<size_t>(outUnits))
        return false;
    wmemcpy(out, folder, length);
    size_t at = length;
    if (!slash)
        out[at++] = L'\\';
    wmemcpy(out + at, fileName, nameLength);
    out[at + nameLength] = 0;
    return true;
}

bool ModuleFolderFile(wchar_t* out, int32_t outUnits, HMODULE module, const wchar_t* fileName)
{
    if (out && outUnits > 0)
        out[0] = 0;
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(module, path, MAX_PATH);
    // A truncated path names another folder.
    if (n == 0 || n >= MAX_PATH)
        return false;
    const wchar_t* slash = wcsrchr(path, L'\\');
    return slash && JoinFolderFile(out, outUnits, path, static_cast<int32_t>(slash - path), fileName);
}

int32_t GetLongPathStr(const wchar_t* path, cWCS& out)
{
    if (!path)
        return 0;
    DWORD need = GetLongPathNameW(path, nullptr, 0);
    if (need == 0 && IsLongDrivePath(path)) {
        cLongName ln;
        need = GetLongPathNameW(ln.Make(path), nullptr, 0);
    }
    if (need == 0 || need > 0x100000)
        return 0;
    cWCS temp(static_cast<int32_t>(need));
    if (!temp.GetBuffer())
        return 0;
    DWORD got = GetLongPathNameW(path, temp.GetBuffer(), need);
    if (got == 0 && IsLongDrivePath(path)) {
        cLongName ln;
        got = GetLongPathNameW(ln.Make(path), temp.GetBuffer(), need);
    }
    if (got == 0 || got >= need)
        return 0;
    temp.SetLength(static_cast<int32_t>(got));
    out.Swap(temp);
    return out.GetLength();
}

int32_t PathRootLength(const wchar_t* path)
{
    if (!path || !path[0])
        return 0;
    const size_t len = wcslen(path);
    // The end of the component that starts at i, behind its backslash (or
    // the path's end).
    auto component = [&](size_t i) {
        while (i < len && path[i] != L'\\')
            ++i;
        return i < len ? i + 1 : len;
    };
    // A drive letter and its colon at i.
    auto drive = [&](size_t i) {
        const wchar_t c = path[i];
        return i + 1 < len && path[i + 1] == L':' && ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'));
    };
    if (path[0] == L'\\' && len > 1 && path[1] == L'\\') {
        size_t i = 2;
        if (len > 3 && (path[2] == L'?' || path[2] == L'.') && path[3] == L'\\') {
            i = 4;
            if (drive(i))
                return static_cast<int32_t>(i + 2 < len && path[i + 2] == L'\\' ? i + 3 : i + 2);
            if (len >= i + 4 && _wcsnicmp(path + i, L"UNC\\", 4) == 0)
                i += 4; // \\?\UNC\server\share\ below
            else
                return static_cast<int32_t>(component(i)); // a volume name
        }
        return static_cast<int32_t>(component(component(i))); // server, then share
    }
    if (drive(0))
        return len > 2 && path[2] == L'\\' ? 3 : 2;
    return path[0] == L'\\' ? 1 : 0;
}

bool IsRootFolder(const wchar_t* folder)
{
    if (!folder)
        return false;
    size_t len = wcslen(folder);
    while (len > 0 && folder[len - 1] == L'\\')
        --len;
    const int32_t root = PathRootLength(folder);
    // The root without its backslash is no shorter than the folder.
    return root > 0 && static_cast<size_t>(root) >= len;
}

bool FindFileUpward(cWCS& out, const wchar_t* fileName, HMODULE module, uint32_t flags,
                    const wchar_t* subfolder)
{
    if (!fileName)
        return false;
    wchar_t start[260] = {};
    const DWORD got = GetModuleFileNameW(module, start, 260);
    if (got == 0 || got >= 260)
        return false;
    return FindFileUpwardFrom(out, fileName, start, flags, subfolder);
}

bool FindFileUpwardFrom(cWCS& out, const wchar_t* fileName, const wchar_t* startPath, uint32_t flags,
                        const wchar_t* subfolder)
{
    if (!fileName || !startPath)
        return false;
    cWCS folder(startPath, -1);
    for (;;) {
        // Cut behind the last backslash.
        wchar_t* buf = folder.GetBuffer();
        wchar_t* slash = wcsrchr(buf, L'\\');
        if (!slash)
            return false;
        folder.SetLength(static_cast<int32_t>(slash - buf + 1));
        // The search ends below the root: neither the root nor its
        // subfolder is looked into.
        if (IsRootFolder(folder.GetBuffer()))
            return false;
        cWCS candidate(folder.GetBuffer(), folder.GetLength());
        candidate.Append(fileName, -1);
        if ((flags & kFindTakeFirst) || PathExists(candidate.GetBuffer())) {
            out.Swap(candidate);
            return true;
        }
        if (subfolder && subfolder[0]) {
            cWCS sub(folder.GetBuffer(), folder.GetLength());
            sub.Append(subfolder, -1);
            sub.Append(L"\\", 1);
            sub.Append(fileName, -1);
            if (PathExists(sub.GetBuffer())) {
                out.Swap(sub);
                return true;
            }
        }
        if (!(flags & kFindClimb))
            return false;
        // Drop the trailing backslash and climb.
        folder.SetLength(folder.GetLength() - 1);
    }
}

int64_t GetFileSize64(HANDLE file)
{
    LARGE_INTEGER s;
    if (!GetFileSizeEx(file, &s))
        return -1;
    return s.QuadPart;
}

uint32_t WriteToHandle(HANDLE file, const void* bytes, uint32_t count, bool append, DWORD* lastError)
{
    if (append) {
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        if (!SetFilePointerEx(file, zero, nullptr, FILE_END)) {
            if (lastError)
                *lastError = GetLastError();
            return 0;
        }
    }
    DWORD written = 0;
    if (!WriteFile(file, bytes, count, &written, nullptr)) {
        if (lastError)
            *lastError = GetLastError();
        return 0;
    }
    if (lastError)
        *lastError = 0;
    return written;
}

uint32_t WriteFileBytes(const wchar_t* path, const void* bytes, uint32_t count, bool append, DWORD* lastError,
                        DWORD shareMode)
{
    HANDLE h = append ? CreateFileLong(path, GENERIC_READ | GENERIC_WRITE, shareMode, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr)
                      : CreateFileLong(path, GENERIC_WRITE, shareMode, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (lastError)
            *lastError = GetLastError();
        return 0;
    }
    const uint32_t n = WriteToHandle(h, bytes, count, append, lastError);
    CloseHandle(h);
    return n;
}

bool FlushFileHandle(HANDLE file) { return FlushFileBuffers(file) != 0; }

int DelayedCloseHandle(DelayedClose* record)
{
    if (!record)
        return -1;
    Sleep(record->delayMs);
    CloseHandle(record->handle);
    delete record;
    return 0;
}
