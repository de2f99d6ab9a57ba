// Registry keys, 32-bit values, and the registry-backed window placement.
#include "support/Registry.h"

#include <commctrl.h>

#include <cstring>
#include <cwchar>

#include "CertificateLib/SecureMem.h"
#include "support/WindowHelpers.h"

namespace {

wchar_t* HeapCopy(const wchar_t* text)
{
    if (!text)
        return nullptr;
    const size_t n = wcslen(text) + 1;
    wchar_t* p = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, n * sizeof(wchar_t)));
    if (p)
        memcpy(p, text, n * sizeof(wchar_t));
    return p;
}

void HeapRelease(void* p)
{
    if (p)
        HeapFree(GetProcessHeap(), 0, p);
}

int32_t* NewWidths(int32_t count)
{
    if (count <= 0)
        return nullptr;
    int32_t* w = static_cast<int32_t*>(HeapAlloc(GetProcessHeap(), 0, static_cast<size_t>(count) * 4));
    if (w)
        for (int32_t i = 0; i < count; ++i)
            w[i] = 100;
    return w;
}

int32_t ReadInt32(const uint8_t* p)
{
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

} // namespace

// ---- cRegKey ----

cRegKey::cRegKey(HKEY root, const wchar_t* path, DWORD options, REGSAM access)
    : key(nullptr), result(ERROR_SUCCESS), disposition(0)
{
    Open(root, path, options, access);
    if (result == ERROR_FILE_NOT_FOUND && (access & KEY_CREATE_SUB_KEY) != 0)
        Create(root, path, options, access);
}

LONG cRegKey::Open(HKEY root, const wchar_t* path, DWORD options, REGSAM access)
{
    Close();
    result = RegOpenKeyExW(root, path, options, access, &key);
    if (result != ERROR_SUCCESS)
        key = nullptr;
    return result;
}

LONG cRegKey::Create(HKEY root, const wchar_t* path, DWORD options, REGSAM access)
{
    Close();
    result = RegCreateKeyExW(root, path, 0, nullptr, options, access, nullptr, &key, &disposition);
    if (result != ERROR_SUCCESS)
        key = nullptr;
    return result;
}

LONG cRegKey::Close()
{
    if (key) {
        result = RegCloseKey(key);
        key = nullptr;
    }
    return result;
}

DWORD ReadRegDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD defaultValue)
{
    cRegKey k(root, path, 0, KEY_READ);
    if (!k.IsOpen())
        return defaultValue;
    DWORD value = 0; // bytes a shorter value leaves unset read as 0
    DWORD size = sizeof(value);
    DWORD type = 0;
    if (RegQueryValueExW(k.Handle(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
        ERROR_SUCCESS)
        return defaultValue;
    return value;
}

bool WriteRegDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD value)
{
    cRegKey k(root, path, 0, KEY_WRITE);
    if (!k.IsOpen())
        return false;
    return RegSetValueExW(k.Handle(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

// ---- cRegWndPos ----

cRegWndPos::cRegWndPos(HKEY rootKey, const wchar_t* path, const wchar_t* name, int32_t size, int32_t columns)
{
    if (size < kBaseSize)
        size = kBaseSize;
    // The derived record behind the base starts out zero too.
    memset(reinterpret_cast<void*>(this), 0, static_cast<size_t>(size));
    recordSize = size;
    root = rootKey;
    keyPath = HeapCopy(path);
    valueName = HeapCopy(name);
    columnWidths = NewWidths(columns);
    columnCount = columnWidths ? columns : 0;
    viewBits = 0;
}

cRegWndPos::~cRegWndPos()
{
    HeapRelease(columnWidths);
    HeapRelease(valueName);
    HeapRelease(keyPath);
    columnWidths = nullptr;
    valueName = nullptr;
    keyPath = nullptr;
}

int32_t cRegWndPos::DerivedSize() const
{
    return recordSize > kBaseSize ? recordSize - kBaseSize : 0;
}

void cRegWndPos::SetColumns(int32_t count, uint32_t bits)
{
    HeapRelease(columnWidths);
    columnWidths = NewWidths(count);
    columnCount = columnWidths ? count : 0;
    viewBits = bits;
}

bool cRegWndPos::SaveWindow(HWND window, HWND listView, const void* callerBytes, uint32_t callerLength)
{
    if (window) {
        if (IsIconic(window))
            return false;
        RECT r;
        if (GetWindowRect(window, &r))
            rect = r;
    }
    if (listView) {
        viewBits = static_cast<uint32_t>(GetWindowLongW(listView, GWL_STYLE)) & 3u;
        for (int32_t i = 0; i < columnCount; ++i)
            columnWidths[i] = static_cast<int32_t>(SendMessageW(listView, LVM_GETCOLUMNWIDTH, i, 0));
    }
    return Save(callerBytes, callerLength);
}

bool cRegWndPos::Save(const void* callerBytes, uint32_t callerLength)
{
    if (!root || !keyPath)
        return false;
    cRegKey k;
    if (k.Open(root, keyPath, 0, KEY_WRITE) == ERROR_FILE_NOT_FOUND)
        k.Create(root, keyPath, 0, KEY_WRITE);
    if (!k.IsOpen())
        return false;

    // The record's whole size is reserved first: the buffer grows to exactly
    // what each append asks for.
    const int32_t derived = DerivedSize();
    const uint64_t total = 4ull + 4ull * static_cast<uint64_t>(columnCount > 0 ? columnCount : 0) + 4 + sizeof(RECT) +
                           static_cast<uint64_t>(derived > 0 ? derived : 0) + (callerBytes ? callerLength : 0);
    cSecureBuffer v;
    if (total > INT32_MAX || !v.Reserve(static_cast<size_t>(total)))
        return false;
    bool built = v.AppendInt32(static_cast<uint32_t>(columnCount)) != 0;
    for (int32_t i = 0; built && i < columnCount; ++i)
        built = v.AppendInt32(static_cast<uint32_t>(columnWidths[i])) != 0;
    built = built && v.AppendInt32(viewBits) != 0;
    built = built && v.Append(&rect, sizeof(rect)) != 0;
    if (built && derived > 0)
        built = v.Append(DerivedRecord(), static_cast<size_t>(derived)) != 0;
    if (built && callerBytes && callerLength)
        built = v.Append(callerBytes, callerLength) != 0;
    if (!built)
        return false;
    return RegSetValueExW(k.Handle(), valueName, 0, REG_BINARY, v.data, static_cast<DWORD>(v.length)) ==
           ERROR_SUCCESS;
}

bool cRegWndPos::Restore(HWND window, HWND listView, void* callerBuffer, uint32_t callerLength, UINT swpFlags)
{
    if (!root || !keyPath)
        return false;
    cSecureBuffer v;
    {
        cRegKey k;
        if (k.Open(root, keyPath, 0, KEY_READ) != ERROR_SUCCESS)
            return false;
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(k.Handle(), valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_BINARY || size == 0)
            return false;
        if (!v.Alloc(size))
            return false;
        DWORD got = size;
        if (RegQueryValueExW(k.Handle(), valueName, nullptr, &type, v.data, &got) != ERROR_SUCCESS ||
            type != REG_BINARY || got > size)
            return false;
        v.length = static_cast<int32_t>(got);
    }
    const uint8_t* p = v.data;
    const uint32_t size = static_cast<uint32_t>(v.length);
    if (size < 4)
        return false;
    const int32_t n = ReadInt32(p);
    if (n < 0)
        return false;
    const uint64_t need = 8u + 4u * static_cast<uint64_t>(static_cast<uint32_t>(n));
    if (need > size)
        return false;
    if (n > 0) {
        bool anyWidth = false;
        for (int32_t i = 0; i < n && !anyWidth; ++i)
            anyWidth = ReadInt32(p + 4 + 4 * static_cast<size_t>(i)) != 0;
        if (!anyWidth)
            return false;
    }
    const uint32_t storedBits = static_cast<uint32_t>(ReadInt32(p + 4 + 4 * static_cast<size_t>(n)));
    if (columnCount < n) {
        SetColumns(n, storedBits);
        if (columnCount < n)
            return false;
    }
    for (int32_t i = 0; i < n; ++i)
        columnWidths[i] = ReadInt32(p + 4 + 4 * static_cast<size_t>(i));
    viewBits = storedBits;

    uint32_t at = static_cast<uint32_t>(need);
    if (size - at < sizeof(RECT))
        return false;
    memcpy(&rect, p + at, sizeof(RECT));
    at += sizeof(RECT);
    uint32_t derived = static_cast<uint32_t>(DerivedSize());
    if (derived > size - at)
        derived = size - at;
    if (derived)
        memcpy(DerivedRecord(), p + at, derived);
    at += derived;
    uint32_t rest = size - at;
    if (rest > callerLength)
        rest = callerLength;
    if (rest && callerBuffer)
        memcpy(callerBuffer, p + at, rest);

    // Placement goes back only when both corners lie on a display monitor.
    const POINT topLeft = {rect.left, rect.top};
    const POINT bottomRight = {rect.right, rect.bottom};
    if (window && IsRectOnMonitors(topLeft, bottomRight, 0, true))
        SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     swpFlags | SWP_NOZORDER);
    if (listView) {
        const LONG style = GetWindowLongW(listView, GWL_STYLE);
        SetWindowLongW(listView, GWL_STYLE, static_cast<LONG>((static_cast<uint32_t>(style) & ~3u) | (viewBits & 3u)));
        for (int32_t i = 0; i < columnCount; ++i)
            SendMessageW(listView, LVM_SETCOLUMNWIDTH, i, MAKELPARAM(columnWidths[i] & 0xFFFF, 0));
    }
    return true;
}
