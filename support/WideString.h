// Wide strings that own their memory (grown in whole 4096-byte blocks and
// zeroed before release), the code-page rule and the narrow text buffer.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <cstdint>

class cWCS {
public:
    cWCS(const wchar_t* text = nullptr, int32_t count = -1);
    explicit cWCS(int32_t n);
    ~cWCS();
    cWCS(const cWCS&) = delete;
    cWCS& operator=(const cWCS&) = delete;

    int32_t Append(const wchar_t* text, int32_t count = -1);
    int32_t Add(const wchar_t* text, int32_t count = -1) { return Append(text, count); }
    int32_t Extend(int32_t n) { return Append(nullptr, n); }
    int32_t AppendChar(wchar_t unit) { return Append(&unit, 1); }
    int32_t Assign(const wchar_t* text, int32_t count = -1);
    int32_t Set(const wchar_t* text, int32_t count = -1) { return Assign(text, count); }
    int32_t AssignMbs(const char* bytes, int32_t count, int32_t codePage = -1);
    int32_t AppendMbs(const char* bytes, int32_t count, int32_t codePage);
    int32_t AppendMbsDefault(const char* bytes, int32_t count) { return AppendMbs(bytes, count, -1); }
    int32_t SetFromMbs(const char* bytes, int32_t count, bool list, int32_t codePage);
    int32_t SetLength(int32_t n);
    int32_t UpdateLength() { return SetLength(-1); }
    wchar_t* MakeRoom(int32_t n);
    virtual int32_t AppendNarrow(const char* bytes, int32_t count);
    void Free();
    bool IsEmpty() const;
    int32_t GetTextLength() const;
    wchar_t* GetBuffer() const { return buffer; }
    int32_t GetLength() const { return length; }
    int32_t GetCapacity() const { return capacity; }
    void Swap(cWCS& other);
    wchar_t CharFromEnd(int32_t i) const;
    int32_t FillFromWindow(HWND window);
    wchar_t* AssignWindowText(HWND window);
    // The byte count as short text with its unit (zeroText for a count of 0
    // when one is given).
    const wchar_t* FormatByteSize(uint32_t low, uint32_t high, bool exact, const wchar_t* zeroText = nullptr);
    // A resource string (the translation first when asked); "<NULL>" when
    // there is none.
    wchar_t* LoadResString(HINSTANCE instance, UINT id, bool translate = true, bool check = true);

    operator const wchar_t*() const { return buffer; }

protected:
    // Makes the block hold units units and the NUL, keeping the text.
    bool Grow(int32_t units);

    wchar_t* buffer;
    int32_t capacity;
    int32_t length;
};

class cWCSF : public cWCS {
public:
    cWCSF(const wchar_t* text = nullptr, int32_t count = -1) : cWCS(text, count) {}
    explicit cWCSF(int32_t n) : cWCS(n) {}

    const wchar_t* Format(const wchar_t* format, ...);
    const wchar_t* FormatArgs(const wchar_t* format, va_list args);
    const wchar_t* AppendFormat(const wchar_t* format, ...);
    const wchar_t* AppendFormatArgs(const wchar_t* format, va_list args);
    const wchar_t* SetSystemErrorText(int32_t code = -1);
};

class cWCStr : public cWCSF {
public:
    cWCStr() : cWCSF() {}
    cWCStr(const wchar_t* text, int32_t count = -1) : cWCSF(text, count) {}
    explicit cWCStr(int32_t n) : cWCSF(n) {}
    cWCStr(const char* bytes, int32_t count, bool list, int32_t codePage);

    // Formats in place; arguments must not point into this string.
    const wchar_t* Format(const wchar_t* format, ...);
};

class cWCSFromMbs : public cWCS {
public:
    cWCSFromMbs(const char* bytes, int32_t count = -1, bool list = false, int32_t codePage = -1);
};

// The OS version record, read once.
const OSVERSIONINFOA& GetOsVersion();
// The code-page rule over a version record: 0 (ANSI) on Windows 95 and 98,
// 65001 everywhere else.
int32_t CodePageForVersion(const OSVERSIONINFOA& v);
int32_t GetDefaultCodePage();

int32_t MbsToWide(wchar_t* out, int32_t outUnits, const char* in, int32_t inBytes, int32_t codePage);
int32_t MbsToWideList(wchar_t* out, int32_t outUnits, const char* in, int32_t inBytes, bool list,
                      int32_t codePage);
int32_t WideToMbs(char* out, int32_t outBytes, const wchar_t* in, int32_t inUnits, bool list,
                  int32_t codePage);
int32_t BoundedStrLenW(const wchar_t* text, int32_t limit);
int32_t CompareTextN(const wchar_t* a, const wchar_t* b, int32_t n);
void CopyStrW(wchar_t* out, const wchar_t* text, int32_t n, bool keepNul);

// Narrow text converted from wide text. Its length is the byte count the
// conversion reported: with the count -1 it includes the terminating NUL,
// with an explicit count it does not; a NUL always follows the data.
class cMbsBuf {
public:
    cMbsBuf(const wchar_t* text = nullptr, int32_t count = -1, bool list = false, int32_t codePage = -1);
    ~cMbsBuf();
    cMbsBuf(const cMbsBuf&) = delete;
    cMbsBuf& operator=(const cMbsBuf&) = delete;

    char* Alloc(int32_t n);
    bool AssignWide(const wchar_t* text, int32_t count = -1, bool list = false, int32_t codePage = -1);
    char* Set(const char* bytes, int32_t count);
    int32_t Append(const char* bytes, int32_t count);
    int32_t GetLength() const;

    char* GetData() const { return data; }
    int32_t GetByteCount() const { return length; }
    int32_t GetCapacity() const { return capacity; }

private:
    void Release();
    bool Build(const wchar_t* text, int32_t count, bool list, int32_t codePage);
    int32_t TextEnd() const { return (countsNul && length > 0) ? length - 1 : length; }

    char* data;
    int32_t length;
    int32_t capacity;
    bool countsNul; // the length includes the terminating NUL
};

// Test seam: the next n block allocations of strings and narrow buffers fail.
void SetStringAllocFailuresForTest(int32_t n);
