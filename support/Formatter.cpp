#include "support/Formatter.h"

#include <windows.h>

#include <cstring>
#include <cwchar>

#include "support/Arrays.h"

namespace {

enum { kScratchUnits = 512, kConvUnits = 100 };

// Output of one call: appends cut at the buffer's end.
struct Output {
    wchar_t* out;
    int32_t n;
    int32_t len;

    // Appends t units; false when the output became (or was) full.
    bool Append(const wchar_t* text, int32_t t)
    {
        if (len >= n)
            return false;
        const int32_t room = n - len;
        if (t < room) {
            std::memcpy(out + len, text, static_cast<size_t>(t) * sizeof(wchar_t));
            len += t;
            out[len] = 0;
            return true;
        }
        std::memcpy(out + len, text, static_cast<size_t>(room - 1) * sizeof(wchar_t));
        len = n - 1;
        out[len] = 0;
        len = n;
        return false;
    }
};

bool IsConversionLetter(wchar_t c)
{
    return c && wcschr(L"cCdiouxXeEfgGnpsS", c) != nullptr;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

int CallRuntime(wchar_t* buf, const wchar_t* conv, ...)
{
    VsnwprintfFn fn = GetRuntimeVsnwprintf();
    buf[0] = 0;
    if (!fn)
        return -1;
    va_list ap;
    va_start(ap, conv);
    const int r = fn(buf, kScratchUnits - 1, conv, ap);
    va_end(ap);
    // The runtime leaves no NUL when the text is cut.
    buf[kScratchUnits - 1] = 0;
    return r;
}

} // namespace

VsnwprintfFn GetRuntimeVsnwprintf()
{
    static const VsnwprintfFn fn = []() -> VsnwprintfFn {
        HMODULE m = GetModuleHandleW(L"msvcrt.dll");
        if (!m)
            m = LoadLibraryW(L"msvcrt.dll");
        if (!m)
            return nullptr;
        return reinterpret_cast<VsnwprintfFn>(reinterpret_cast<void*>(GetProcAddress(m, "_vsnwprintf")));
    }();
    return fn;
}

wchar_t* FormatBuffer(wchar_t* out, int32_t n, const wchar_t* format, ...)
{
    va_list ap;
    va_start(ap, format);
    wchar_t* r = FormatV(out, n, ap, format);
    va_end(ap);
    return r;
}

wchar_t* FormatV(wchar_t* out, int32_t n, va_list args, const wchar_t* format)
{
    if (!out || n < 1)
        return out;
    out[0] = 0;
    if (!format)
        return out;
    va_list ap;
    va_copy(ap, args);
    Output o{out, n, 0};
    cArray<const wchar_t*> strings;
    bool positional = false;
    wchar_t scratch[kScratchUnits];
    wchar_t* result = out;
    const wchar_t* p = format;

    for (;;) {
        const wchar_t* pct = wcschr(p, L'%');
        if (!pct) {
            o.Append(p, static_cast<int32_t>(wcslen(p)));
            break;
        }
        if (!o.Append(p, static_cast<int32_t>(pct - p)))
            break;
        const wchar_t* q = pct + 1;
        const wchar_t k = *q;
        const wchar_t* text = nullptr;
        int32_t textLen = -1;
        const wchar_t* next = nullptr;
        scratch[0] = 0;

        if (k == L'%') {
            text = L"%";
            next = q + 1;
        } else if (k == L'P') {
            const int32_t m = va_arg(ap, int32_t);
            if (m >= 0 && m < kScratchUnits) {
                for (int32_t i = 0; i < m; ++i)
                    scratch[i] = L' ';
                scratch[m] = 0;
                text = scratch;
            } else {
                text = L"'Invalid value'";
            }
            next = q + 1;
        } else {
            // Flags, width, precision, size prefix, letter.
            const bool digitStart = IsDigit(k) || k == L'-';
            if (k == L'-' && !IsDigit(q[1])) {
                result = nullptr;
                break;
            }
            const wchar_t* s = q;
            bool left = false;
            if (digitStart) {
                // "%5", "%05", "%-5": digits right after the '%' (or its '-');
                // a leading 0 is the zero flag and part of the number.
                if (*s == L'-') {
                    left = true;
                    ++s;
                }
            } else {
                while (*s && wcschr(L"+0 #-", *s)) {
                    if (*s == L'-')
                        left = true;
                    ++s;
                }
            }
            // Leading number right after '%' (or '-'), the positional reference.
            const wchar_t* refStart = q + (k == L'-' ? 1 : 0);
            int32_t ref = 0;
            const wchar_t* refEnd = refStart;
            while (IsDigit(*refEnd)) {
                if (ref < 100000)
                    ref = ref * 10 + (*refEnd - L'0');
                ++refEnd;
            }
            int32_t width = 0;
            while (IsDigit(*s)) {
                if (width < 100000)
                    width = width * 10 + (*s - L'0');
                ++s;
            }
            int32_t precision = -1;
            if (*s == L'.') {
                ++s;
                precision = 0;
                while (IsDigit(*s)) {
                    if (precision < 100000)
                        precision = precision * 10 + (*s - L'0');
                    ++s;
                }
            }
            bool wide64 = false;
            if (wcsncmp(s, L"I64", 3) == 0) {
                wide64 = true;
                s += 3;
            } else if (wcsncmp(s, L"I32", 3) == 0) {
                s += 3;
            } else if (*s == L'I' || *s == L'l' || *s == L'h') {
                ++s;
            }
            const wchar_t c = *s;
            const bool letter = IsConversionLetter(c);

            if (digitStart && (positional || !letter)) {
                // Positional reference to a string argument, 1 to 9; the
                // text behind the digits stays literal.
                positional = true;
                if (ref < 1 || ref > 9)
                    break;
                while (strings.GetCount() < ref) {
                    const wchar_t* a = va_arg(ap, const wchar_t*);
                    if (!strings.AddItem(a))
                        break;
                }
                if (strings.GetCount() < ref)
                    break;
                text = strings[ref - 1];
                if (!text)
                    text = L"<Null>";
                next = refEnd;
            } else if (!letter) {
                // Not a conversion: the '%' stays as literal text.
                text = L"%";
                next = q;
            } else if (c == L's') {
                const wchar_t* a = va_arg(ap, const wchar_t*);
                strings.AddItem(a);
                const wchar_t* src = a ? a : L"NULL";
                int32_t len = static_cast<int32_t>(wcslen(src));
                if (precision >= 0 && len > precision)
                    len = precision;
                if (len < width && width < kScratchUnits) {
                    const int32_t pad = width - len;
                    if (left) {
                        std::memcpy(scratch, src, static_cast<size_t>(len) * sizeof(wchar_t));
                        for (int32_t i = 0; i < pad; ++i)
                            scratch[len + i] = L' ';
                    } else {
                        for (int32_t i = 0; i < pad; ++i)
                            scratch[i] = L' ';
                        std::memcpy(scratch + pad, src, static_cast<size_t>(len) * sizeof(wchar_t));
                    }
                    scratch[width] = 0;
                    text = scratch;
                } else {
                    text = src;
                    textLen = len;
                }
                next = s + 1;
            } else if (c == L'p') {
                void* a = va_arg(ap, void*);
                CallRuntime(scratch, L"0x%p", a);
                text = scratch;
                next = s + 1;
            } else if (c == L'n') {
                // Stores a count in the C library: not performed; the
                // argument slot is consumed and nothing is written.
                (void)va_arg(ap, void*);
                text = L"";
                next = s + 1;
            } else {
                const size_t convLen = static_cast<size_t>(s + 1 - pct);
                const bool eight = wide64 || c == L'e' || c == L'E' || c == L'f' || c == L'g' || c == L'G';
                wchar_t conv[kConvUnits];
                const bool fits = convLen < kConvUnits;
                if (fits) {
                    std::memcpy(conv, pct, convLen * sizeof(wchar_t));
                    conv[convLen] = 0;
                }
                if (c == L'e' || c == L'E' || c == L'f' || c == L'g' || c == L'G') {
                    const double v = va_arg(ap, double);
                    if (fits)
                        CallRuntime(scratch, conv, v);
                } else if (eight) {
                    const unsigned long long v = va_arg(ap, unsigned long long);
                    if (fits)
                        CallRuntime(scratch, conv, v);
                } else {
                    const uint32_t v = va_arg(ap, uint32_t);
                    if (fits)
                        CallRuntime(scratch, conv, v);
                }
                if (!fits) {
                    scratch[0] = pct[0];
                    scratch[1] = pct[1] == L'%' ? 0 : pct[1];
                    scratch[2] = 0;
                }
                text = scratch;
                next = s + 1;
            }
        }
        if (textLen < 0)
            textLen = static_cast<int32_t>(wcslen(text));
        if (!o.Append(text, textLen))
            break;
        p = next;
    }
    va_end(ap);
    return result;
}
