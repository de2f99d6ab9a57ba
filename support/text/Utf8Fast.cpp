#include "support/text/Utf8Fast.h"

#include <cstddef>
#include <cstring>

namespace {

inline uint32_t load32(const void* p)
{
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

inline void store32(void* p, uint32_t w) { std::memcpy(p, &w, 4); }

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif

// The ASCII bytes at p, eight at a time while they last, widened to units
// at o (only when Write); p moves past them, and the count is returned.
// Whole groups only: the caller takes the rest one at a time.
template <bool Write>
inline size_t widenAsciiRun(const uint8_t*& p, const uint8_t* end, char16_t* o)
{
    const uint8_t* const start = p;
    const uint8_t* q = p;
    while (end - q >= 8) {
        const uint32_t a = load32(q);
        const uint32_t b = load32(q + 4);
        if ((a | b) & 0x80808080u)
            break;
        if (Write) {
            if (kLittleEndian) {
                // Byte k of a word becomes unit k: two units a 32-bit store.
                store32(o, (a & 0xFFu) | ((a << 8) & 0xFF0000u));
                store32(o + 2, ((a >> 16) & 0xFFu) | ((a >> 8) & 0xFF0000u));
                store32(o + 4, (b & 0xFFu) | ((b << 8) & 0xFF0000u));
                store32(o + 6, ((b >> 16) & 0xFFu) | ((b >> 8) & 0xFF0000u));
            } else {
                for (int k = 0; k < 8; ++k)
                    o[k] = q[k];
            }
            o += 8;
        }
        q += 8;
    }
    p = q;
    return static_cast<size_t>(q - start);
}

// The ASCII units at p, four at a time, narrowed to bytes at o.
template <bool Write>
inline size_t narrowAsciiRun(const char16_t*& p, const char16_t* end, uint8_t* o)
{
    const char16_t* const start = p;
    const char16_t* q = p;
    while (end - q >= 4) {
        const uint32_t a = load32(q);
        const uint32_t b = load32(q + 2);
        if ((a | b) & 0xFF80FF80u)
            break;
        if (Write) {
            if (kLittleEndian) {
                store32(o, (a & 0xFFu) | ((a >> 8) & 0xFF00u) | ((b & 0xFFu) << 16) | ((b << 8) & 0xFF000000u));
            } else {
                for (int k = 0; k < 4; ++k)
                    o[k] = static_cast<uint8_t>(q[k]);
            }
            o += 4;
        }
        q += 4;
    }
    p = q;
    return static_cast<size_t>(q - start);
}

inline bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The code point of the well-formed sequence at p (p[0] >= 0x80) and its
// length, or a length of 0 when the sequence is ill-formed: the table of
// well-formed byte sequences of the Unicode standard (no overlong forms, no
// surrogates, nothing above U+10FFFF).
inline int sequenceAt(const uint8_t* p, const uint8_t* end, uint32_t* cp)
{
    const uint8_t b = p[0];
    const ptrdiff_t left = end - p;
    if (b >= 0xC2 && b <= 0xDF) {
        if (left < 2 || !isContinuation(p[1]))
            return 0;
        *cp = (static_cast<uint32_t>(b & 0x1F) << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (left < 3)
            return 0;
        const uint8_t lo = b == 0xE0 ? 0xA0 : 0x80;
        const uint8_t hi = b == 0xED ? 0x9F : 0xBF;
        if (p[1] < lo || p[1] > hi || !isContinuation(p[2]))
            return 0;
        *cp = (static_cast<uint32_t>(b & 0x0F) << 12) | (static_cast<uint32_t>(p[1] & 0x3F) << 6) | (p[2] & 0x3Fu);
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (left < 4)
            return 0;
        const uint8_t lo = b == 0xF0 ? 0x90 : 0x80;
        const uint8_t hi = b == 0xF4 ? 0x8F : 0xBF;
        if (p[1] < lo || p[1] > hi || !isContinuation(p[2]) || !isContinuation(p[3]))
            return 0;
        *cp = (static_cast<uint32_t>(b & 0x07) << 18) | (static_cast<uint32_t>(p[1] & 0x3F) << 12) |
              (static_cast<uint32_t>(p[2] & 0x3F) << 6) | (p[3] & 0x3Fu);
        return 4;
    }
    return 0;
}

inline bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// One pass over the text, writing from out on (Write) or only counting; the
// count of units or bytes, or -1 at the first ill-formed sequence.
template <bool Write>
ptrdiff_t utf8ToUtf16(char16_t* out, const uint8_t* p, const uint8_t* const end)
{
    size_t at = 0;
    while (p < end) {
        if (*p < 0x80) {
            at += widenAsciiRun<Write>(p, end, Write ? out + at : nullptr);
            for (; p < end && *p < 0x80; ++p, ++at)
                if (Write)
                    out[at] = *p;
            continue;
        }
        uint32_t cp = 0;
        const int len = sequenceAt(p, end, &cp);
        if (len == 0)
            return -1;
        if (cp >= 0x10000) {
            if (Write) {
                out[at] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                out[at + 1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            }
            at += 2;
        } else {
            if (Write)
                out[at] = static_cast<char16_t>(cp);
            ++at;
        }
        p += len;
    }
    return static_cast<ptrdiff_t>(at);
}

template <bool Write>
ptrdiff_t utf16ToUtf8(uint8_t* out, const char16_t* p, const char16_t* const end)
{
    size_t at = 0;
    while (p < end) {
        const char16_t c = *p;
        if (c < 0x80) {
            at += narrowAsciiRun<Write>(p, end, Write ? out + at : nullptr);
            for (; p < end && *p < 0x80; ++p, ++at)
                if (Write)
                    out[at] = static_cast<uint8_t>(*p);
        } else if (c < 0x800) {
            if (Write) {
                out[at] = static_cast<uint8_t>(0xC0 | (c >> 6));
                out[at + 1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            }
            at += 2;
            ++p;
        } else if (isHighSurrogate(c) && end - p >= 2 && isLowSurrogate(p[1])) {
            const uint32_t cp = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (p[1] - 0xDC00u);
            if (Write) {
                out[at] = static_cast<uint8_t>(0xF0 | (cp >> 18));
                out[at + 1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
                out[at + 2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
                out[at + 3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
            }
            at += 4;
            p += 2;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            return -1; // unpaired
        } else {
            if (Write) {
                out[at] = static_cast<uint8_t>(0xE0 | (c >> 12));
                out[at + 1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
                out[at + 2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
            }
            at += 3;
            ++p;
        }
    }
    return static_cast<ptrdiff_t>(at);
}

} // namespace

int32_t WellFormedUtf8ToUtf16(char16_t* out, int32_t room, const uint8_t* in, int32_t n)
{
    if (!in || n <= 0 || room < 0)
        return -1;
    // A byte gives at most one unit (a four-byte sequence two), so a room
    // of n units never runs short; a smaller one is measured first.
    if (!out || room < n) {
        const ptrdiff_t needed = utf8ToUtf16<false>(nullptr, in, in + n);
        if (needed < 0 || (out && needed > room))
            return -1;
        if (!out)
            return static_cast<int32_t>(needed);
    }
    return static_cast<int32_t>(utf8ToUtf16<true>(out, in, in + n));
}

int32_t WellFormedUtf16ToUtf8(uint8_t* out, int32_t room, const char16_t* in, int32_t n)
{
    // Three bytes a unit must stay countable (and within a result).
    if (!in || n <= 0 || room < 0 || n > INT32_MAX / 3)
        return -1;
    // A smaller room than three bytes a unit is measured first.
    if (!out || room < 3 * n) {
        const ptrdiff_t needed = utf16ToUtf8<false>(nullptr, in, in + n);
        if (needed < 0 || (out && needed > room))
            return -1;
        if (!out)
            return static_cast<int32_t>(needed);
    }
    return static_cast<int32_t>(utf16ToUtf8<true>(out, in, in + n));
}
