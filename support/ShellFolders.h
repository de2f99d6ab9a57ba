// The shell folder functions of shell32.dll, bound once per process, and
// the paths of the shell's special folders.
#pragma once
#include <windows.h>

#include <cstdint>

#include "support/DllLoad.h"

class cShell32Dll : public CDll {
public:
    cShell32Dll();
    static cShell32Dll& getStatic();
    bool GetSpecialFolderPath(HWND owner, wchar_t* buffer, int folderId, bool create);

    void* pExtractIconW;
    void* pExtractIconA;
    void* pExtractIconExW;
    void* pExtractIconExA;
    void* pSHBrowseForFolder;
    void* pSHGetPathFromIDList;
    void* pSHGetPathFromIDListW;
    void* pSHGetMalloc;
    void* pSHGetSpecialFolderLocation;
    void* pFindExecutableA;
    void* pSHGetFileInfoA;
    void* pSHGetSpecialFolderPathA;
    void* pSHGetSpecialFolderPathW;
    uint32_t reserved[2];
};
