#include "support/Files.h"

#include <io.h>

#include <cstring>
#include <cwchar>

#include "support/Arrays.h"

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
        // Drop the trailing backslash and climb; the root ends the search.
        if (folder.GetLength() <= 3)
            return false;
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

// ---- cFileView ----

cFileView::cFileView()
    : path(), file(INVALID_HANDLE_VALUE), mapping(nullptr), status(kEmpty), lastError(0), fileSize(0),
      view(nullptr), currentOffset(0), nextOffset(0), windowSize(0), viewLength(0), mapAccess(FILE_MAP_READ),
      deferredMap(0)
{
}

cFileView::cFileView(const wchar_t* p, bool readOnly, uint32_t window) : cFileView()
{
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
    if (readOnly && !PathExists(p)) {
        lastError = ERROR_FILE_NOT_FOUND;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    status = kFailed;
    const DWORD access = readOnly ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE);
    const DWORD disposition = readOnly ? OPEN_EXISTING : OPEN_ALWAYS;
    file = CreateFileLong(p, access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    if (fileSize == 0) {
        status = kOpen;
        return true;
    }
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
        windowSize = static_cast<uint32_t>(((uint64_t(windowSize) + g - 1) / g) * g);
    }
    if (view) {
        if (!windowSize)
            return true;
        Unmap();
    }
    if (nextOffset != 0 && currentOffset + static_cast<int64_t>(viewLength) >= fileSize)
        return false;
    currentOffset = nextOffset;
    if (currentOffset >= fileSize)
        return fileSize == 0;
    const int64_t remaining = fileSize - currentOffset;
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

// ---- cStringBuffer ----

cStringBuffer::cStringBuffer()
    : copy(0), data(nullptr), size(0), skipEmpty(1), readPos(0), startPos(0), wide(0), utf8(0), tabEndsLine(0),
      endOfLine(0), bigEndian(0), midLine(0), copyShift(0)
{
}

cStringBuffer::cStringBuffer(const void* bytes, uint32_t n, bool tab) : cStringBuffer()
{
    tabEndsLine = tab ? 1 : 0;
    SetData(bytes, n);
}

cStringBuffer::~cStringBuffer() { Release(); }

void cStringBuffer::Release() { copy.Free(); }

bool cStringBuffer::SetBytes(const void* bytes, uint32_t n, bool detect)
{
    copy.Free();
    data = nullptr;
    size = 0;
    readPos = startPos = 0;
    wide = utf8 = bigEndian = midLine = 0;
    endOfLine = 0;
    if (n && !copy.Assign(bytes, n))
        return false;
    if (detect) {
        SetData(copy.data, n);
    } else {
        data = copy.data;
        size = n;
    }
    return true;
}

void cStringBuffer::SetData(const void* bytes, uint32_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    if (!b)
        n = 0;
    wide = utf8 = bigEndian = midLine = endOfLine = 0;
    copyShift = 0;
    data = b;
    size = n;
    startPos = 0;
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        wide = 1;
        startPos = 2;
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        wide = 1;
        bigEndian = 1;
        Repoint(b, n, true);
    } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        utf8 = 1;
        startPos = 3;
    } else if ((n >= 1 && b[0] == 0) || (n >= 2 && b[1] == 0)) {
        wide = 1;
    }
    readPos = startPos;
}

void cStringBuffer::Repoint(const uint8_t* bytes, uint32_t n, bool firstBlock)
{
    if (!bigEndian) {
        data = bytes;
        size = n;
        return;
    }
    // Big-endian text is read from a swapped copy (the mark left out).
    const uint32_t skip = firstBlock ? 2 : 0;
    cSecureBuffer swapped(0);
    const uint32_t m = n > skip ? n - skip : 0;
    uint8_t* out = m ? swapped.Alloc(m) : nullptr;
    if (m && !out) {
        data = nullptr;
        size = 0;
        return;
    }
    for (uint32_t i = 0; i + 1 < m; i += 2) {
        out[i] = bytes[skip + i + 1];
        out[i + 1] = bytes[skip + i];
    }
    if (m & 1)
        out[m - 1] = bytes[skip + m - 1];
    copy.Swap(swapped);
    swapped.Free();
    data = copy.data;
    size = m;
    copyShift = skip;
}

namespace {

enum class Step { Char, LineEnd, End, NeedMore };

struct Unit {
    Step step;
    wchar_t u[2];
    int units;
    uint32_t bytes;
};

bool IsCont(uint8_t b) { return (b & 0xC0) == 0x80; }

} // namespace

bool cStringBuffer::ReadLine(wchar_t* out, int32_t n)
{
    if (!out || n < 2)
        return false;
    out[0] = 0;
    if (!MakeDataAvailable())
        return false;
    bool final = IsFinalBlock();
    int32_t count = 0;

    // The next character or line end at position pos.
    auto next = [&](uint32_t pos) -> Unit {
        Unit r{Step::End, {0, 0}, 0, 0};
        if (!data || pos >= size) {
            if (!final)
                r.step = Step::NeedMore; // the text goes on in the next block
            return r;
        }
        const uint32_t left = size - pos;
        uint32_t c;
        if (wide) {
            if (left < 2) {
                r.step = final ? Step::End : Step::NeedMore;
                return r;
            }
            c = uint32_t(data[pos]) | (uint32_t(data[pos + 1]) << 8);
            r.bytes = 2;
        } else {
            c = data[pos];
            r.bytes = 1;
        }
        if (c == L'\r' || c == L'\n' || (tabEndsLine && c == L'\t')) {
            r.step = Step::LineEnd;
            if (c == L'\r') {
                const uint32_t w = wide ? 2 : 1;
                if (left >= 2 * w) {
                    const uint32_t d = wide ? (uint32_t(data[pos + 2]) | (uint32_t(data[pos + 3]) << 8))
                                            : data[pos + 1];
                    if (d == L'\n')
                        r.bytes += w;
                } else if (!final) {
                    r.step = Step::NeedMore; // the LF may follow in the next block
                }
            }
            return r;
        }
        r.step = Step::Char;
        r.units = 1;
        if (!wide && utf8 && c >= 0x80) {
            uint32_t len = 0, cp = 0, min = 0;
            if (c >= 0xC2 && c <= 0xDF) {
                len = 2;
                cp = c & 0x1F;
                min = 0x80;
            } else if (c >= 0xE0 && c <= 0xEF) {
                len = 3;
                cp = c & 0x0F;
                min = 0x800;
            } else if (c >= 0xF0 && c <= 0xF4) {
                len = 4;
                cp = c & 0x07;
                min = 0x10000;
            }
            bool ok = len != 0;
            uint32_t i = 1;
            for (; ok && i < len; ++i) {
                if (i >= left) {
                    if (!final) {
                        r.step = Step::NeedMore;
                        return r;
                    }
                    ok = false;
                    break;
                }
                if (!IsCont(data[pos + i])) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (data[pos + i] & 0x3F);
            }
            if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
                ok = false;
            if (!ok) {
                r.u[0] = 0xFFFD; // one replacement per unreadable byte
                return r;
            }
            r.bytes = len;
            if (cp >= 0x10000) {
                cp -= 0x10000;
                r.u[0] = static_cast<wchar_t>(0xD800 + (cp >> 10));
                r.u[1] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
                r.units = 2;
            } else {
                r.u[0] = static_cast<wchar_t>(cp);
            }
            return r;
        }
        r.u[0] = static_cast<wchar_t>(c);
        return r;
    };

    endOfLine = 0;
    for (;;) {
        Unit s = next(readPos);
        if (s.step == Step::NeedMore) {
            if (count > 0)
                break; // the piece ends here; the rest comes with the next block
            // Nothing read yet: move on to the next block and go on there.
            const uint8_t* before = data;
            const uint32_t beforePos = readPos;
            if (!MakeDataAvailable() || (data == before && readPos == beforePos))
                return false;
            final = IsFinalBlock();
            continue;
        }
        if (s.step == Step::End) {
            if (count == 0) {
                midLine = 0;
                return false;
            }
            endOfLine = 1;
            break;
        }
        if (s.step == Step::LineEnd) {
            readPos += s.bytes;
            if (count == 0 && skipEmpty && !midLine)
                continue;
            endOfLine = 1;
            break;
        }
        if (count + s.units > n - 1) {
            if (count > 0)
                break; // full: the character stays for the next piece
            // A pair that can never fit a two-unit buffer.
            s.u[0] = 0xFFFD;
            s.units = 1;
        }
        out[count] = s.u[0];
        if (s.units == 2)
            out[count + 1] = s.u[1];
        count += s.units;
        readPos += s.bytes;
    }
    if (!endOfLine) {
        // A full piece directly followed by a line end completes the line.
        Unit s = next(readPos);
        if (s.step == Step::LineEnd) {
            readPos += s.bytes;
            endOfLine = 1;
        }
    }
    out[count] = 0;
    midLine = endOfLine ? 0 : 1;
    return true;
}

bool cStringBuffer::ReadLineStr(cWCS& line)
{
    line.SetLength(0);
    cWMemBuffer piece(4096);
    if (!piece.GetData())
        return false;
    for (;;) {
        if (!ReadLine(piece.GetData(), 4096))
            return false;
        line.Append(piece.GetData(), -1);
        if (endOfLine)
            return true;
    }
}

bool cStringBuffer::MakeDataAvailable() { return true; }

bool cStringBuffer::FindLineA(char* out, int32_t outBytes, const char* key, bool rest)
{
    if (out && outBytes > 0)
        out[0] = 0;
    if (!key)
        return false;
    const uint32_t savedPos = readPos;
    const uint8_t savedEol = endOfLine, savedMid = midLine;
    readPos = startPos;
    midLine = 0;
    const size_t keyLen = std::strlen(key);
    bool found = false;
    wchar_t wline[2048];
    char line[2048 * 3 + 1];
    while (ReadLine(wline, 2048)) {
        int32_t len = 0;
        if (!wide && !utf8) {
            for (; wline[len] && len < 2047; ++len)
                line[len] = static_cast<char>(wline[len] & 0xFF);
        } else {
            len = WideToMbs(line, static_cast<int32_t>(sizeof line), wline, -1, false, utf8 ? 65001 : -1);
            if (len > 0)
                --len; // the NUL
        }
        if (len > 2047)
            len = 2047;
        line[len] = 0;
        if (std::strncmp(line, key, keyLen) == 0) {
            found = true;
            if (out && outBytes > 0) {
                const char* src = rest ? line + keyLen : line;
                const size_t l = std::strlen(src);
                const size_t c = l < size_t(outBytes - 1) ? l : size_t(outBytes - 1);
                std::memcpy(out, src, c);
                out[c] = 0;
            }
            break;
        }
    }
    readPos = savedPos;
    endOfLine = savedEol;
    midLine = savedMid;
    return found;
}

bool cStringBuffer::FindLineStr(cWCS& out, const wchar_t* key, bool rest)
{
    out.SetLength(0);
    if (!key)
        return false;
    const uint32_t savedPos = readPos;
    const uint8_t savedEol = endOfLine, savedMid = midLine;
    readPos = startPos;
    midLine = 0;
    const int32_t keyLen = static_cast<int32_t>(wcslen(key));
    bool found = false;
    cWCS line;
    for (;;) {
        const bool ok = ReadLineStr(line);
        if (line.GetLength() >= keyLen && wcsncmp(line.GetBuffer(), key, static_cast<size_t>(keyLen)) == 0) {
            out.Assign(line.GetBuffer() + (rest ? keyLen : 0), line.GetLength() - (rest ? keyLen : 0));
            found = true;
            break;
        }
        if (!ok)
            break;
    }
    readPos = savedPos;
    endOfLine = savedEol;
    midLine = savedMid;
    return found;
}

bool cStringBuffer::FindLineW(wchar_t* out, int32_t outUnits, const wchar_t* key, bool rest)
{
    cWCS s;
    const bool found = FindLineStr(s, key, rest);
    if (out && outUnits > 0)
        CopyStrW(out, found ? s.GetBuffer() : L"", outUnits, true);
    return found;
}

// ---- cStringFile ----

cStringFile::cStringFile(const wchar_t* p, uint32_t window) : cFileView(), cStringBuffer()
{
    windowSize = window;
    if (p)
        OpenAndMap(p, true);
}

cStringFile::~cStringFile()
{
    Release();
    Close();
}

bool cStringFile::MapFirstView()
{
    const bool ok = cFileView::MapFirstView();
    if (ok && status == kOpen)
        SetData(view, view ? viewLength : 0);
    else
        SetData(nullptr, 0);
    return ok && status == kOpen;
}

bool cStringFile::IsFinalBlock() const { return ViewReachesEnd(); }

bool cStringFile::MakeDataAvailable()
{
    if (!windowSize || readPos + copyShift < windowSize || ViewReachesEnd())
        return true;
    const uint32_t shift = copyShift;
    if (!MapNextView())
        return false;
    readPos = readPos + shift - windowSize;
    copyShift = 0;
    Repoint(view, viewLength, false);
    return true;
}

bool cStringFile::FindLineA(char* out, int32_t outBytes, const char* key, bool rest)
{
    MapFirstView();
    return cStringBuffer::FindLineA(out, outBytes, key, rest);
}

bool cStringFile::FindLineW(wchar_t* out, int32_t outUnits, const wchar_t* key, bool rest)
{
    MapFirstView();
    return cStringBuffer::FindLineW(out, outUnits, key, rest);
}

// ---- hex ----

static int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

int32_t HexToBytes(uint8_t* out, int32_t outSize, const wchar_t* hex)
{
    if (!hex)
        return 0;
    int32_t count = 0;
    const wchar_t* p = hex;
    for (;;) {
        while (*p == L' ')
            ++p;
        const int hi = HexDigit(p[0]);
        if (hi < 0)
            break;
        const int lo = HexDigit(p[1]);
        if (lo < 0)
            break;
        if (out && count < outSize)
            out[count] = static_cast<uint8_t>(hi * 16 + lo);
        ++count;
        p += 2;
    }
    return count;
}

int32_t BytesToHex(wchar_t* out, int32_t outUnits, const uint8_t* bytes, int32_t count, wchar_t separator)
{
    if (!out || outUnits < 1)
        return 0;
    static const wchar_t digits[] = L"0123456789ABCDEF";
    const int32_t per = separator ? 3 : 2;
    int32_t pos = 0;
    int32_t i = 0;
    for (; bytes && i < count; ++i) {
        if (pos + per + 1 > outUnits)
            break;
        out[pos++] = digits[bytes[i] >> 4];
        out[pos++] = digits[bytes[i] & 15];
        if (separator)
            out[pos++] = separator;
    }
    out[pos] = 0;
    return i;
}
