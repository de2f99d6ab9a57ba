// The file layer: the long-path rule, path splitting, attribute and
// existence tests, whole-file writes, mapped file views, the line reader and
// hex text.
#pragma once
#include <windows.h>

#include <cstdint>

#include "CertificateLib/SecureMem.h"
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

// A file mapped whole or through a window that moves by one window size,
// with views of twice the window size.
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

// A line reader over a block of text whose encoding it recognises by its
// byte-order mark.
class cStringBuffer {
public:
    cStringBuffer();
    cStringBuffer(const void* bytes, uint32_t size, bool tabEndsLine);
    virtual ~cStringBuffer();
    cStringBuffer(const cStringBuffer&) = delete;
    cStringBuffer& operator=(const cStringBuffer&) = delete;

    virtual bool FindLineA(char* out, int32_t outBytes, const char* key, bool rest);
    virtual bool FindLineW(wchar_t* out, int32_t outUnits, const wchar_t* key, bool rest);
    virtual bool FindLineStr(cWCS& out, const wchar_t* key, bool rest);
    virtual bool MakeDataAvailable();

    bool SetBytes(const void* bytes, uint32_t size, bool detect);
    void SetData(const void* bytes, uint32_t size);
    bool ReadLine(wchar_t* out, int32_t outUnits);
    bool ReadLineStr(cWCS& line);
    void Release();

    bool IsWide() const { return wide != 0; }
    bool IsUtf8() const { return utf8 != 0; }
    bool AtLineEnd() const { return endOfLine != 0; }
    void SetSkipEmpty(bool on) { skipEmpty = on ? 1 : 0; }
    void SetTabEndsLine(bool on) { tabEndsLine = on ? 1 : 0; }
    uint32_t GetReadPosition() const { return readPos; }

protected:
    // True when the attached block ends where the text ends.
    virtual bool IsFinalBlock() const { return true; }
    // Points the reader at a further block of the same text.
    void Repoint(const uint8_t* bytes, uint32_t size, bool firstBlock);

    cSecureBuffer copy;
    const uint8_t* data;
    uint32_t size;
    uint8_t skipEmpty;
    uint32_t readPos;
    uint32_t startPos;
    uint8_t wide;
    uint8_t utf8;
    uint8_t tabEndsLine;
    uint8_t endOfLine;
    uint8_t bigEndian;
    uint8_t midLine;    // the last piece ended inside a line
    uint32_t copyShift; // bytes of the block left out of the owned copy
};

// A text file read line by line through moving views.
class cStringFile : public cFileView, public cStringBuffer {
public:
    cStringFile(const wchar_t* path, uint32_t windowSize = 0);
    ~cStringFile() override;

    bool MapFirstView() override;
    bool FindLineA(char* out, int32_t outBytes, const char* key, bool rest) override;
    bool FindLineW(wchar_t* out, int32_t outUnits, const wchar_t* key, bool rest) override;
    bool MakeDataAvailable() override;

protected:
    bool IsFinalBlock() const override;
};

int32_t HexToBytes(uint8_t* out, int32_t outSize, const wchar_t* hex);
int32_t BytesToHex(wchar_t* out, int32_t outUnits, const uint8_t* bytes, int32_t count, wchar_t separator);
