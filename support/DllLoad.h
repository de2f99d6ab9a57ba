// Modules and system functions bound by name at run time.
#pragma once
#include <windows.h>

#include <cstdint>

#include "support/Arrays.h"

class CDll {
public:
    enum : int32_t { kUsable = 0, kNothingLoaded = 1, kFunctionMissing = 2, kUnloaded = 3, kLoading = 4 };

    CDll();
    CDll(bool alteredSearch, const wchar_t* path, const char* functionName, bool report);
    CDll(bool alteredSearch, const char* path, const char* functionName, bool report);
    ~CDll();
    CDll(const CDll&) = delete;
    CDll& operator=(const CDll&) = delete;

    bool Load(bool alteredSearch, const wchar_t* path, const char* functionName, bool report);
    bool LoadA(bool alteredSearch, const char* path, const char* functionName, bool report);
    void Unload();
    bool GetProcAddress(const char* name, bool report, void** out);
    bool FindProc(const char* name, bool report, void** out);
    bool LoadProc(bool alteredSearch, const char* path, const char* name, bool report);
    void* getProc();
    int32_t getLastError();
    bool hasError() { return getLastError() != 0; }

    HMODULE GetModule() const { return module; }
    const wchar_t* GetModulePath() const { return modulePath; }
    cLock& GetLock() { return lock; }

protected:
    bool LoadLocked(bool alteredSearch, const wchar_t* path, const char* functionName, bool report);
    void UnloadLocked();
    bool LookupLocked(const char* name, bool report, void** out);

    cLock lock;
    int32_t errorState;
    void* lastProc;
    HMODULE module;
    uint8_t reportFlag;
    wchar_t modulePath[260];
};

// The full path of a module in the system folder (GetSystemDirectoryW). A
// module that is not one of the system's known modules is loaded by it, never
// by its bare name, which the loader would look for beside the host first.
bool GetSystemModulePath(wchar_t* out, int32_t outUnits, const wchar_t* name);

// The process ends (the module's detach with a non-null reserved argument):
// other modules may be detached already, so from then on no binding calls an
// export of its module or releases it; the modules go with the process.
void NoteProcessExit();
bool IsProcessExiting();

bool QueryDiskFreeSpace(const wchar_t* path, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                        ULARGE_INTEGER* totalFree);
BOOL GetUserNameBound(wchar_t* buffer, DWORD* size);
bool GetProcessLayoutBound(DWORD* layout);
bool IsProcessLayoutRTL();
int ShowBoundMessageBoxA(HWND window, const char* text, const char* caption, UINT flags);
int ShowMissingProcBox(const char* prefix, const char* name, const char* caption, UINT flags);

// Test seam: receives every box instead of the screen while set; returns
// the box's answer.
typedef int (*BoundMessageBoxHook)(HWND window, const char* text, const char* caption, UINT flags);
void SetBoundMessageBoxHookForTest(BoundMessageBoxHook hook);
