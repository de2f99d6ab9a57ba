// Paths and the file system: the long-path rule, path splitting, attribute
// and existence tests, the upward search for a file, and whole-file writes.
#pragma once
#include <windows.h>

#include <cstdint>

#include "support/WideString.h"

// A drive path ("X:\...") longer than 259 units.
bool IsLongDrivePath(const wchar_t* path);

// Holder of the "\\?\" form of a long drive path.
class cLongName : public cWCS {
public:
    cLongName() : cWCS() {}
    const wchar_t* Make(const wchar_t* path);
};

HANDLE FindFirstFileLong(const wchar_t* path, WIN32_FIND_DATAW* findData, DWORD* lastError = nullptr);
DWORD GetFileAttributesLong(const wchar_t* path);
HANDLE CreateFileLong(const wchar_t* path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa,
                      DWORD disposition, DWORD flags, HANDLE templateFile);
bool CreateDirectoryLong(const wchar_t* path, LPSECURITY_ATTRIBUTES sa, DWORD* lastError = nullptr);
bool GetFileInfoLong(const wchar_t* path, WIN32_FIND_DATAW* findData, DWORD* lastError = nullptr);
int AccessLong(const wchar_t* path, int mode);
bool PathExists(const wchar_t* path);
int32_t SplitPathW(const wchar_t* path, wchar_t* folder, wchar_t* name);
int32_t SplitPathA(const char* path, char* folder, char* name);
int32_t SplitPathStr(const wchar_t* path, cWCS* folder, cWCS* name);
int32_t GetLongPathStr(const wchar_t* path, cWCS& out);
enum : uint32_t { kFindClimb = 1, kFindTakeFirst = 2 };
bool FindFileUpward(cWCS& out, const wchar_t* fileName, HMODULE module, uint32_t flags,
                    const wchar_t* subfolder);
// The same search from the folder of startPath (a file path, or a folder
// ending in a backslash) instead of a module's.
bool FindFileUpwardFrom(cWCS& out, const wchar_t* fileName, const wchar_t* startPath, uint32_t flags,
                        const wchar_t* subfolder);
int64_t GetFileSize64(HANDLE file);
uint32_t WriteFileBytes(const wchar_t* path, const void* bytes, uint32_t count, bool append,
                        DWORD* lastError, DWORD shareMode);
uint32_t WriteToHandle(HANDLE file, const void* bytes, uint32_t count, bool append, DWORD* lastError);
bool FlushFileHandle(HANDLE file);

// A handle to close after a delay; allocated with new, released by
// DelayedCloseHandle.
struct DelayedClose {
    uint32_t delayMs;
    HANDLE handle;
};
int DelayedCloseHandle(DelayedClose* record);
