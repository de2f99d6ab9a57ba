// A file mapped into memory whole, or through views of twice a window that
// advance by one window for large files.
#pragma once
#include <windows.h>

#include <cstdint>

#include "support/WideString.h"

class cFileView {
public:
    enum : int32_t { kOpen = 0, kEmpty = 1, kFailed = 2 };

    cFileView();
    cFileView(const wchar_t* path, bool readOnly, uint32_t windowSize);
    virtual ~cFileView();
    cFileView(const cFileView&) = delete;
    cFileView& operator=(const cFileView&) = delete;

    bool Open(const wchar_t* path, bool readOnly);
    bool OpenAndMap(const wchar_t* path, bool readOnly);
    virtual bool MapFirstView();
    bool MapNextView();
    void Close();

    int32_t GetStatus() const { return status; }
    DWORD GetLastErrorCode() const { return lastError; }
    int64_t GetFileSize() const { return fileSize; }
    const uint8_t* GetView() const { return view; }
    uint32_t GetViewLength() const { return viewLength; }
    int64_t GetViewOffset() const { return currentOffset; }
    uint32_t GetWindowSize() const { return windowSize; }
    bool ViewReachesEnd() const;

protected:
    void Unmap();

    cWCS path;
    HANDLE file;
    HANDLE mapping;
    int32_t status;
    DWORD lastError;
    int64_t fileSize;
    uint8_t* view;
    int64_t currentOffset;
    int64_t nextOffset;
    uint32_t windowSize;
    uint32_t viewLength;
    DWORD mapAccess;
    uint8_t deferredMap;
};
