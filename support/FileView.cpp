/*
 * Gives access to a file through memory-mapped views, either the whole file at once or a window
 * that moves forward. Open obtains the file and mapping handles and maps the first view, unless
 * OpenAndMap postpones that step to do it itself. MapNextView then advances from nextOffset until
 * the end of the file is reached. Mapping is possible only while status is kOpen.
 */
#include "support/FileView.h"

#include "support/Files.h"

cFileView::cFileView()
    : path(), file(INVALID_HANDLE_VALUE), mapping(nullptr), status(kEmpty), lastError(0), fileSize(0),
      view(nullptr), currentOffset(0), nextOffset(0), windowSize(0), viewLength(0), mapAccess(FILE_MAP_READ),
      deferredMap(0)
{
}

cFileView::cFileView(const wchar_t* p, bool readOnly, uint32_t window) : cFileView()
{
    // The window must be set before Open, which uses it to judge the file size and to map the
    // first view.
    windowSize = window;
    Open(p, readOnly);
}

cFileView::~cFileView() { Close(); }

void cFileView::Unmap()
{
    if (view) {
        UnmapViewOfFile(view);
        view = nullptr;
    }
}

void cFileView::Close()
{
    // Released in reverse order of creation: view, mapping, file. The path, window size and last
    // error survive.
    Unmap();
    if (mapping) {
        CloseHandle(mapping);
        mapping = nullptr;
    }
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    status = kEmpty;
    fileSize = 0;
    currentOffset = nextOffset = 0;
    viewLength = 0;
}

bool cFileView::Open(const wchar_t* p, bool readOnly)
{
    Close();
    status = kEmpty;
    path.Assign(p ? p : L"", -1);
    // Only reading requires the file to exist; for writing, OPEN_ALWAYS creates it.
    if (readOnly && !PathExists(p)) {
        lastError = ERROR_FILE_NOT_FOUND;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    // Set in advance, so the error returns below leave kFailed behind.
    status = kFailed;
    const DWORD access = readOnly ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE);
    const DWORD disposition = readOnly ? OPEN_EXISTING : OPEN_ALWAYS;
    file = CreateFileLong(p, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The first attempt denies writers and fails if one already has the file open; the second
    // accepts that writer.
    if (file == INVALID_HANDLE_VALUE && readOnly && GetLastError() == ERROR_SHARING_VIOLATION)
        file = CreateFileLong(p, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        lastError = GetLastError();
        return false;
    }
    fileSize = GetFileSize64(file);
    if (fileSize < 0) {
        lastError = GetLastError();
        fileSize = 0;
        return false;
    }
    // Windows cannot map an empty file, so it counts as open with no mapping and no view.
    if (fileSize == 0) {
        status = kOpen;
        return true;
    }
    // Without a window the whole file becomes one view, whose length must fit the 32-bit
    // viewLength.
    if (windowSize == 0 && fileSize >= (int64_t(1) << 32)) {
        lastError = ERROR_FILE_TOO_LARGE;
        return false;
    }
    mapping = CreateFileMappingA(file, nullptr, readOnly ? PAGE_READONLY : PAGE_READWRITE, 0, 0, nullptr);
    if (!mapping) {
        lastError = GetLastError();
        return false;
    }
    mapAccess = readOnly ? FILE_MAP_READ : FILE_MAP_ALL_ACCESS;
    status = kOpen;
    if (deferredMap)
        return true;
    if (!MapFirstView()) {
        status = kFailed;
        return false;
    }
    return true;
}

bool cFileView::OpenAndMap(const wchar_t* p, bool readOnly)
{
    deferredMap = 1;
    const bool ok = Open(p, readOnly);
    deferredMap = 0;
    if (!ok)
        return false;
    if (!MapFirstView()) {
        status = kFailed;
        return false;
    }
    return true;
}

bool cFileView::MapFirstView()
{
    Unmap();
    currentOffset = nextOffset = 0;
    viewLength = 0;
    return MapNextView();
}

bool cFileView::ViewReachesEnd() const
{
    return windowSize == 0 || currentOffset + static_cast<int64_t>(viewLength) >= fileSize;
}

bool cFileView::MapNextView()
{
    if (status != kOpen)
        return false;
    if (windowSize) {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        const uint32_t g = si.dwAllocationGranularity ? si.dwAllocationGranularity : 65536;
        // View offsets must be multiples of the allocation granularity, so the window is rounded
        // up: 100000 with a granularity of 65536 becomes 131072.
        windowSize = static_cast<uint32_t>(((uint64_t(windowSize) + g - 1) / g) * g);
    }
    if (view) {
        if (!windowSize)
            return true;
        Unmap();
    }
    // The previous view reached the end. It has already been unmapped, so a false result leaves no
    // view.
    if (nextOffset != 0 && currentOffset + static_cast<int64_t>(viewLength) >= fileSize)
        return false;
    currentOffset = nextOffset;
    if (currentOffset >= fileSize)
        return fileSize == 0;
    const int64_t remaining = fileSize - currentOffset;
    // A view spans two windows but advances by one, so neighbours overlap and data crossing a
    // window's edge can be seen whole. With a window of 65536 and a file of 200000 bytes, the
    // views start at 0, 65536 and 131072, with lengths 131072, 131072 and 68928.
    int64_t len = int64_t(windowSize) * 2;
    if (!windowSize || remaining < len)
        len = remaining;
    view = static_cast<uint8_t*>(MapViewOfFile(mapping, mapAccess, static_cast<DWORD>(currentOffset >> 32),
                                               static_cast<DWORD>(currentOffset & 0xffffffffu),
                                               static_cast<SIZE_T>(len)));
    if (!view) {
        lastError = GetLastError();
        viewLength = 0;
        return false;
    }
    viewLength = static_cast<uint32_t>(len);
    nextOffset = currentOffset + windowSize;
    return true;
}
