/*
 * Converts between narrow and UTF-16 text and keeps the results in growable buffers that are wiped
 * before they are freed. Conversions go through MbsToWide and WideToMbs, which try a direct UTF-8
 * routine for input with a count and otherwise call the system. The string and buffer classes ask
 * them for the size first and then for the text, except where AppendMbs can bound the size
 * beforehand. A failed allocation shows up as a null buffer or in the return value, so results
 * have to be checked before the pointer is used.
 */
#include "support/WideString.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "support/Arrays.h"
#include "support/Formatter.h"
#include "support/text/Utf8Fast.h"

namespace {

std::atomic<int32_t> g_failAllocs{0};

// A failed exchange reloads n, so when threads race each pending failure is used up by one
// allocation.
bool FailThisAlloc()
{
    int32_t n = g_failAllocs.load();
    while (n > 0) {
        if (g_failAllocs.compare_exchange_weak(n, n - 1))
            return true;
    }
    return false;
}

// Rounds up to whole 4096-byte blocks and reports the room in units: 1 unit gets 4096 bytes and a
// capacity of 2048; 2049 units need 4098 bytes and get 8192. The block arrives zeroed, so unused
// room already reads as NUL.
wchar_t* AllocUnits(int32_t units, int32_t* capacity)
{
    const int64_t bytes = (static_cast<int64_t>(units) * 2 + 4095) & ~static_cast<int64_t>(4095);
    void* p = nullptr;
    if (units > 0 && bytes > 0 && bytes < 0x7fffffff && !FailThisAlloc())
        p = std::calloc(1, static_cast<size_t>(bytes));
    if (!p) {
        OutputDebugStringA("Assertion! Error in memory allocation!");
        *capacity = 0;
        return nullptr;
    }
    *capacity = static_cast<int32_t>(bytes / 2);
    return static_cast<wchar_t*>(p);
}

// Wipes the whole capacity rather than the current length, since text cut off by an earlier
// shortening still lies behind the NUL.
void FreeUnits(wchar_t* p, int32_t capacity)
{
    if (p) {
        sup_wipe(p, static_cast<size_t>(capacity) * 2);
        std::free(p);
    }
}

int32_t NarrowListLength(const char* s)
{
    // Up to the last string's end: the final NUL excluded.
    int32_t i = 0;
    // Stops at the first pair of NULs, so the list must end with two: "ab" and "c", stored as a b
    // 0 c 0 0, stop at index 4 and give 5.
    while (s[i] || s[i + 1])
        ++i;
    return s[0] ? i + 1 : 0;
}

int32_t WideListLength(const wchar_t* s)
{
    int32_t i = 0;
    while (s[i] || s[i + 1])
        ++i;
    return s[0] ? i + 1 : 0;
}

UINT ResolveCodePage(int32_t cp) { return static_cast<UINT>(cp == -1 ? GetDefaultCodePage() : cp); }

// The casts between wchar_t and char16_t below and the two bytes per unit in AllocUnits depend on
// this.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units");

} // namespace

void SetStringAllocFailuresForTest(int32_t n) { g_failAllocs.store(n); }

// ---- code pages ----

const OSVERSIONINFOA& GetOsVersion()
{
    static const OSVERSIONINFOA v = [] {
        OSVERSIONINFOA r;
        std::memset(&r, 0, sizeof r);
        r.dwOSVersionInfoSize = sizeof r;
        GetVersionExA(&r);
        return r;
    }();
    return v;
}

int32_t CodePageForVersion(const OSVERSIONINFOA& v)
{
    // Platform 1 is the Windows 9x line: 4.0 is Windows 95, 4.10 is Windows 98. Windows Me reports
    // 4.90 and so gets 65001 (UTF-8).
    if (v.dwPlatformId == 1 && v.dwMajorVersion == 4 && v.dwMinorVersion <= 10)
        return 0;
    return 65001;
}

int32_t GetDefaultCodePage()
{
    static const int32_t cp = CodePageForVersion(GetOsVersion());
    return cp;
}

// Returns the units written, or the units needed when out is null or outUnits is 0; 0 stands for
// empty input as well as failure. A negative inBytes means NUL-terminated input, and the result
// then counts the NUL.
int32_t MbsToWide(wchar_t* out, int32_t outUnits, const char* in, int32_t inBytes, int32_t codePage)
{
    if (!in || inBytes == 0)
        return 0;
    const UINT cp = ResolveCodePage(codePage);
    // Well-formed UTF-8 with a count has the one conversion, made here;
    // anything else (and a short room, with its error) is the system's.
    if (cp == CP_UTF8 && inBytes > 0 && outUnits >= 0) {
        const int32_t r = WellFormedUtf8ToUtf16(out && outUnits > 0 ? reinterpret_cast<char16_t*>(out) : nullptr,
                                                out ? outUnits : 0, reinterpret_cast<const uint8_t*>(in), inBytes);
        if (r > 0)
            return r;
    }
    return MultiByteToWideChar(cp, 0, in, inBytes, out, out ? outUnits : 0);
}

int32_t MbsToWideList(wchar_t* out, int32_t outUnits, const char* in, int32_t inBytes, bool list,
                      int32_t codePage)
{
    if (!in)
        return 0;
    // The extra 1 takes in the final NUL, so the converted list keeps its double NUL: a 0 b 0 0
    // measures 4 and is converted as 5 bytes.
    if (inBytes < 0 && list)
        inBytes = NarrowListLength(in) + 1;
    return MbsToWide(out, outUnits, in, inBytes, codePage);
}

int32_t WideToMbs(char* out, int32_t outBytes, const wchar_t* in, int32_t inUnits, bool list, int32_t codePage)
{
    if (!in || inUnits == 0)
        return 0;
    if (inUnits < 0 && list)
        inUnits = WideListLength(in) + 1;
    const UINT cp = ResolveCodePage(codePage);
    if (cp == CP_UTF8 && inUnits > 0 && outBytes >= 0) {
        const int32_t r = WellFormedUtf16ToUtf8(out && outBytes > 0 ? reinterpret_cast<uint8_t*>(out) : nullptr,
                                                out ? outBytes : 0, reinterpret_cast<const char16_t*>(in), inUnits);
        if (r > 0)
            return r;
    }
    const int r = WideCharToMultiByte(cp, 0, in, inUnits, out, out ? outBytes : 0, nullptr, nullptr);
    return r > 0 ? r : 0;
}

int32_t BoundedStrLenW(const wchar_t* text, int32_t limit)
{
    if (!text)
        return 0;
    int32_t i = 0;
    // The limit is tested before the read, so text without a NUL is not read past it; a negative
    // limit removes the bound.
    while ((limit < 0 || i < limit) && text[i])
        ++i;
    return i;
}

int32_t CompareTextN(const wchar_t* a, const wchar_t* b, int32_t n)
{
    if (!a && !b)
        return 0;
    if (!a)
        return -1000;
    if (!b)
        return 1000;
    if (n <= 0)
        return 0;
    return wcsncmp(a, b, static_cast<size_t>(n));
}

// Fills exactly n units, padding with NULs. With n 4, "abcdef" becomes "abc" and a NUL when
// keepNul is set, otherwise "abcd" with no NUL. The two ranges must not overlap.
void CopyStrW(wchar_t* out, const wchar_t* text, int32_t n, bool keepNul)
{
    if (!out || n < 1)
        return;
    int32_t len = text ? BoundedStrLenW(text, n) : 0; // units without the NUL, at most n
    if (keepNul && len >= n)
        len = n - 1;
    if (len > 0)
        std::memcpy(out, text, static_cast<size_t>(len) * sizeof(wchar_t));
    for (int32_t i = len; i < n; ++i)
        out[i] = 0;
}

// ---- cWCS ----

cWCS::cWCS(const wchar_t* text, int32_t count) : buffer(nullptr), capacity(0), length(0)
{
    // With no text this still allocates a block holding one NUL, so a new string has a null buffer
    // only when the allocation failed.
    Append(text, count);
}

cWCS::cWCS(int32_t n) : buffer(nullptr), capacity(0), length(0) { Append(nullptr, n); }

cWCS::~cWCS() { Free(); }

void cWCS::Free()
{
    FreeUnits(buffer, capacity);
    buffer = nullptr;
    capacity = 0;
    length = 0;
}

// Returns the units added plus one for the NUL, so appending nothing gives 1, and 0 means failure
// with the old text untouched. A null text appends count NULs, which count towards the length.
int32_t cWCS::Append(const wchar_t* text, int32_t count)
{
    if (text) {
        if (count < 0)
            count = static_cast<int32_t>(wcslen(text));
    } else if (count < 0) {
        count = 0;
    }
    if (count > 0x3ffffff0 - length)
        return 0;
    const int32_t r = count + 1;
    if (!(buffer && length + r < capacity)) {
        int32_t cap = 0;
        wchar_t* block = AllocUnits(length + r, &cap);
        if (!block)
            return 0;
        if (buffer)
            std::memcpy(block, buffer, static_cast<size_t>(length) * sizeof(wchar_t));
        // The appended text may lie in the old block: copy it before release.
        if (text)
            std::memcpy(block + length, text, static_cast<size_t>(count) * sizeof(wchar_t));
        FreeUnits(buffer, capacity);
        buffer = block;
        capacity = cap;
    } else if (text) {
        std::memmove(buffer + length, text, static_cast<size_t>(count) * sizeof(wchar_t));
    }
    if (text) {
        buffer[length + count] = 0;
    } else {
        // A kept block may still hold units of a longer earlier text here, so the new range and
        // its NUL are cleared explicitly.
        for (int32_t i = 0; i < r; ++i)
            buffer[length + i] = 0;
    }
    length += count;
    return r;
}

// Builds the new text in a temporary and swaps, so text may point into the middle of this string:
// the old block lives until temp is destroyed. The swap happens on failure too and then leaves
// this string without a buffer.
int32_t cWCS::Assign(const wchar_t* text, int32_t count)
{
    // Given its own buffer, the string only moves its end inside the block, and the result is the
    // length without the extra one for the NUL.
    if (text && text == buffer) {
        if (count == -1)
            return length;
        if (count < 0 || count >= capacity)
            return 0;
        length = count;
        buffer[length] = 0;
        return length;
    }
    cWCS temp;
    temp.Free();
    const int32_t r = temp.Append(text, count);
    Swap(temp);
    return r;
}

int32_t cWCS::SetFromMbs(const char* bytes, int32_t count, bool list, int32_t codePage)
{
    // A null with count -1 leaves the text alone. A list is measured without its last NUL, which
    // the store to buffer[u] puts back.
    if (count == -1) {
        if (!bytes)
            return length;
        count = list ? NarrowListLength(bytes) : static_cast<int32_t>(std::strlen(bytes));
    }
    int32_t u = 0;
    if (count >= 1 && bytes)
        u = MbsToWide(nullptr, 0, bytes, count, codePage);
    if (!buffer || capacity < u + 1) {
        Free();
        buffer = AllocUnits(u + 1, &capacity);
        if (!buffer)
            return 0; // no buffer, length 0
    }
    length = u;
    if (u > 0)
        MbsToWide(buffer, u, bytes, count, codePage);
    buffer[u] = 0;
    return length;
}

int32_t cWCS::AssignMbs(const char* bytes, int32_t count, int32_t codePage)
{
    return SetFromMbs(bytes, count, false, codePage);
}

bool cWCS::Grow(int32_t units)
{
    if (buffer && units < capacity)
        return true;
    int32_t cap = 0;
    wchar_t* block = AllocUnits(units + 1, &cap);
    if (!block)
        return false;
    if (buffer)
        std::memcpy(block, buffer, static_cast<size_t>(length) * sizeof(wchar_t));
    FreeUnits(buffer, capacity);
    buffer = block;
    capacity = cap;
    return true;
}

int32_t cWCS::AppendMbs(const char* bytes, int32_t count, int32_t codePage)
{
    if (count == -1)
        count = bytes ? static_cast<int32_t>(std::strlen(bytes)) : 0;
    if (!bytes || count < 1)
        return Append(nullptr, 0);
    // One pass over the bytes, straight behind the text: in the code pages
    // in use a byte gives at most one UTF-16 unit (a four-byte UTF-8
    // sequence two), so count units of room take the whole conversion
    // without asking its size first.
    if (count <= 0x3ffffff0 - length && Grow(length + count)) {
        const int32_t u = MbsToWide(buffer + length, count, bytes, count, codePage);
        if (u > 0 || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
            const int32_t added = u > 0 ? u : 0;
            length += added;
            // The conversion wrote over the old NUL and adds none for an explicit count. Two UTF-8
            // bytes forming one unit lengthen the text by 1 and return 2.
            buffer[length] = 0;
            return added + 1;
        }
    }
    // A code page that gives more units than bytes, or no block for the
    // room: the size first, then the text.
    cWCS temp;
    temp.SetFromMbs(bytes, count, false, codePage);
    if (!temp.buffer)
        return 0;
    return Append(temp.buffer, temp.length);
}

int32_t cWCS::SetLength(int32_t n)
{
    if (n == -1)
        n = BoundedStrLenW(buffer, length);
    if (n < 0)
        return 0;
    // Without a buffer the length is 0, so even n 0 goes to Append and gets a block. Growing from
    // 5 to 8 appends three NULs.
    if (n > length || !buffer) {
        if (!Append(nullptr, n - length))
            return 0;
    } else if (n < length) {
        length = n;
        buffer[n] = 0;
    }
    return length + 1;
}

// Sets the length to the text up to its first NUL plus n and returns where those n units start;
// for n 0 it returns the start of the buffer instead. The pointer lasts until the block is next
// replaced.
wchar_t* cWCS::MakeRoom(int32_t n)
{
    if (n == 0)
        return buffer;
    const int32_t t = BoundedStrLenW(buffer, length);
    if (!SetLength(t + n))
        return nullptr;
    return buffer + t;
}

int32_t cWCS::AppendNarrow(const char* bytes, int32_t count)
{
    if (!bytes)
        return 0;
    if (count < 0)
        count = static_cast<int32_t>(std::strlen(bytes));
    if (count == 0)
        return 0;
    wchar_t* room = MakeRoom(count);
    if (!room)
        return 0;
    // Each byte is sign-extended without any code page: 0x41 becomes 0x0041 and 0xE9 becomes
    // 0xFFE9.
    for (int32_t i = 0; i < count; ++i)
        room[i] = static_cast<wchar_t>(static_cast<int16_t>(static_cast<signed char>(bytes[i])));
    return count;
}

// Looks at the whole length: NULs alone are empty, but text behind a leading NUL is not, although
// GetTextLength gives 0 for it.
bool cWCS::IsEmpty() const
{
    if (!buffer || length == 0)
        return true;
    for (int32_t i = 0; i < length; ++i)
        if (buffer[i])
            return false;
    return true;
}

int32_t cWCS::GetTextLength() const { return BoundedStrLenW(buffer, length); }

void cWCS::Swap(cWCS& other)
{
    wchar_t* b = buffer;
    buffer = other.buffer;
    other.buffer = b;
    int32_t c = capacity;
    capacity = other.capacity;
    other.capacity = c;
    int32_t l = length;
    length = other.length;
    other.length = l;
}

wchar_t cWCS::CharFromEnd(int32_t i) const
{
    if (!buffer || i < 0 || i >= length)
        return 0;
    return buffer[length - 1 - i];
}

int32_t cWCS::FillFromWindow(HWND window)
{
    const int32_t n = GetWindowTextLengthW(window) + 1;
    if (!SetLength(n)) {
        SetLength(0);
        return 0;
    }
    const int32_t got = GetWindowTextW(window, buffer, n);
    if (got <= 0) {
        SetLength(0);
        return 0;
    }
    // GetWindowTextLengthW may report more than the text has, so the length is set to what was
    // copied.
    SetLength(got);
    return got;
}

wchar_t* cWCS::AssignWindowText(HWND window)
{
    SetLength(0);
    FillFromWindow(window);
    return buffer;
}

// ---- formatting ----

const wchar_t* cWCSF::FormatArgs(const wchar_t* format, va_list args)
{
    // The text is formatted apart from this string, so arguments may point into its current text
    // until the swap.
    cWCS temp(4090);
    if (!temp.GetBuffer())
        return L"<NULL>";
    FormatV(temp.GetBuffer(), temp.GetLength(), args, format);
    temp.UpdateLength();
    Swap(temp);
    return buffer;
}

const wchar_t* cWCSF::Format(const wchar_t* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const wchar_t* r = FormatArgs(format, ap);
    va_end(ap);
    return r;
}

const wchar_t* cWCSF::AppendFormatArgs(const wchar_t* format, va_list args)
{
    cWCS temp(4090);
    if (!temp.GetBuffer())
        return L"<NULL>";
    FormatV(temp.GetBuffer(), 4090, args, format);
    Append(temp.GetBuffer(), -1);
    return buffer;
}

const wchar_t* cWCSF::AppendFormat(const wchar_t* format, ...)
{
    va_list ap;
    va_start(ap, format);
    const wchar_t* r = AppendFormatArgs(format, ap);
    va_end(ap);
    return r;
}

const wchar_t* cWCSF::SetSystemErrorText(int32_t code)
{
    // Read before any other call can replace the thread's last error.
    if (code == -1)
        code = static_cast<int32_t>(GetLastError());
    wchar_t* msg = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system stores a pointer through the cast argument,
    // and the block must go back through LocalFree. Inserts are ignored because no arguments are
    // passed for them.
    const DWORD got = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, static_cast<DWORD>(code), 1024,
                                     reinterpret_cast<wchar_t*>(&msg), 0, nullptr);
    if (got && msg) {
        Assign(msg, -1);
        LocalFree(msg);
    } else {
        // Saved before LocalFree, which could change it.
        const DWORD err = GetLastError();
        if (msg)
            LocalFree(msg);
        Format(L"FormatMessage error %d, Original error %d", static_cast<int32_t>(err), code);
    }
    // System messages end in a line break, which would separate the code from its text: code 5
    // ends up as "Access is denied. (0x5)" in English.
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n'))
        SetLength(length - 1);
    AppendFormat(L" (0x%X)", code);
    return buffer;
}

cWCStr::cWCStr(const char* bytes, int32_t count, bool list, int32_t codePage) : cWCSF()
{
    SetFromMbs(bytes, count, list, codePage);
}

const wchar_t* cWCStr::Format(const wchar_t* format, ...)
{
    // 4096 units and a NUL take 8194 bytes, so a new block has 12288 bytes and a capacity of 6144,
    // all of which is offered to FormatV.
    if (!SetLength(4096))
        return L"cWCStr::SetLength( 4096 ) returns <NULL>";
    va_list ap;
    va_start(ap, format);
    FormatV(buffer, capacity, ap, format);
    va_end(ap);
    length = BoundedStrLenW(buffer, capacity);
    return buffer;
}

cWCSFromMbs::cWCSFromMbs(const char* bytes, int32_t count, bool list, int32_t codePage) : cWCS()
{
    SetFromMbs(bytes, count, list, codePage);
}

// ---- cMbsBuf ----

namespace {

char* AllocBytes(int32_t n, int32_t* capacity)
{
    const int64_t bytes = (static_cast<int64_t>(n) + 4095) & ~static_cast<int64_t>(4095);
    void* p = nullptr;
    if (n > 0 && bytes < 0x7fffffff && !FailThisAlloc())
        p = std::calloc(1, static_cast<size_t>(bytes));
    if (!p) {
        OutputDebugStringA("Assertion! Error in memory allocation!");
        *capacity = 0;
        return nullptr;
    }
    *capacity = static_cast<int32_t>(bytes);
    return static_cast<char*>(p);
}

} // namespace

cMbsBuf::cMbsBuf(const wchar_t* text, int32_t count, bool list, int32_t codePage)
    : data(nullptr), length(0), capacity(0), countsNul(true)
{
    Build(text, count, list, codePage);
}

cMbsBuf::~cMbsBuf() { Release(); }

void cMbsBuf::Release()
{
    if (data) {
        sup_wipe(data, static_cast<size_t>(capacity));
        std::free(data);
    }
    data = nullptr;
    length = 0;
    capacity = 0;
}

// Converts twice, first for the size. With count -1 the conversion includes the NUL, so "ab" gives
// length 3, but 2 with count 2; the extra byte leaves room for the NUL stored at data[d].
bool cMbsBuf::Build(const wchar_t* text, int32_t count, bool list, int32_t codePage)
{
    const int32_t d = WideToMbs(nullptr, 0, text, count, list, codePage);
    countsNul = count < 0;
    if (!data || d + 1 > capacity) {
        Release();
        data = AllocBytes(d + 1, &capacity);
        if (!data)
            return false;
    } else {
        sup_wipe(data, static_cast<size_t>(capacity));
    }
    length = d;
    if (d > 0)
        WideToMbs(data, d + 1, text, count, list, codePage);
    data[d] = 0;
    return true;
}

// Hands out n zeroed bytes plus a NUL, all counted in the length; the old contents are gone even
// when this fails.
char* cMbsBuf::Alloc(int32_t n)
{
    Release();
    if (n < 0)
        return nullptr;
    data = AllocBytes(n + 1, &capacity);
    length = data ? n + 1 : 0;
    countsNul = true;
    return data;
}

bool cMbsBuf::AssignWide(const wchar_t* text, int32_t count, bool list, int32_t codePage)
{
    return Build(text, count, list, codePage);
}

// The source must not point into this buffer, whose old contents are wiped or released before the
// copy.
char* cMbsBuf::Set(const char* bytes, int32_t count)
{
    if (count < 0)
        count = bytes ? static_cast<int32_t>(std::strlen(bytes)) : 0;
    if (count > 0x7ffff000)
        return nullptr;
    if (!data || count + 1 > capacity) {
        Release();
        data = AllocBytes(count + 1, &capacity);
        if (!data)
            return nullptr;
    } else {
        sup_wipe(data, static_cast<size_t>(capacity));
    }
    if (bytes && count > 0)
        std::memcpy(data, bytes, static_cast<size_t>(count));
    data[count] = 0;
    length = count + 1;
    countsNul = true;
    return data;
}

int32_t cMbsBuf::Append(const char* bytes, int32_t count)
{
    if (!data)
        return Set(bytes, count) ? (count < 0 ? (bytes ? static_cast<int32_t>(std::strlen(bytes)) : 0) : count) : 0;
    if (count < 0) {
        if (!bytes)
            return 0;
        count = static_cast<int32_t>(std::strlen(bytes));
    }
    if (count == 0)
        return 0;
    // Starts on the old NUL when the length counts it: "ab" from Set has length 3 and its end at
    // 2, and adding "cd" gives newEnd 4 and length 5.
    const int32_t end = TextEnd();
    if (count > 0x7ffff000 - end)
        return 0;
    const int32_t newEnd = end + count;
    if (newEnd < capacity) {
        if (bytes)
            std::memmove(data + end, bytes, static_cast<size_t>(count));
        else
            std::memset(data + end, 0, static_cast<size_t>(count));
        data[newEnd] = 0;
    } else {
        int32_t cap = 0;
        char* block = AllocBytes(newEnd + 1, &cap);
        if (!block)
            return 0;
        // Both copies come before Release, since bytes may lie in the old block.
        std::memcpy(block, data, static_cast<size_t>(end));
        if (bytes)
            std::memcpy(block + end, bytes, static_cast<size_t>(count));
        block[newEnd] = 0;
        const bool keep = countsNul;
        Release();
        countsNul = keep;
        data = block;
        capacity = cap;
    }
    length = newEnd + (countsNul ? 1 : 0);
    return count;
}

int32_t cMbsBuf::GetLength() const
{
    if (!data)
        return 0;
    return static_cast<int32_t>(strnlen(data, static_cast<size_t>(capacity)));
}
