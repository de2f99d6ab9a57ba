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
// A folder (its first folderLength units, -1: all of it) and a file name
// joined by one backslash into out, which holds outUnits units with the NUL.
// False when the folder is empty or the path does not fit.
bool JoinFolderFile(wchar_t* out, int32_t outUnits, const wchar_t* folder, int32_t folderLength,
                    const wchar_t* fileName);
// The file of that name beside a module (null: the host executable): the
// module's folder joined with it. False when the module's path cannot be
// had whole, has no folder, or the result does not fit.
bool ModuleFolderFile(wchar_t* out, int32_t outUnits, HMODULE module, const wchar_t* fileName);
int32_t GetLongPathStr(const wchar_t* path, cWCS& out);
// The length of a path's root, its trailing backslash included: "X:\",
// "\\server\share\", "\\?\X:\", "\\?\UNC\server\share\" (the whole path when it
// ends inside its root); 0 for a relative path.
int32_t PathRootLength(const wchar_t* path);
// Whether a folder (with or without its trailing backslash) is a root, where
// anyone may create a file or folder: no code and no help file is taken from
// a root or from a folder directly in it that an upward search looks into.
bool IsRootFolder(const wchar_t* folder);

// Looks for the file beside the module and, with kFindClimb, in each folder
// above it, and in each folder's subfolder when one is given; never in a
// root (see IsRootFolder) nor in the root's subfolder.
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
