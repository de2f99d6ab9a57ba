/*
 * Supplies memory, random bytes and text conversion on POSIX systems through malloc, getrandom and
 * a hand-written UTF-16 encoder. The allocating calls first ask plat_allocFaultDue and return null
 * when it says so. Both allocator families draw on the C heap, but only plat_heapFree reports
 * blocks to the free observer. Both text conversions end in utf16ToUtf8, while the window-text
 * readers ignore the window and hand back an empty string.
 */
#include "CertificateLib/platform/Platform.h"

#include <cerrno>
#include <cstdlib>
#include <malloc.h>
#include <sys/random.h>

// Zero bytes become one, because malloc(0) may return null and a caller would take that for a
// failure.
void* plat_heapAlloc(size_t n) { return plat_allocFaultDue() ? nullptr : std::malloc(n ? n : 1); }
void plat_heapFree(void* p)
{
    // The observer runs before free, while the block can still be measured and read. The usable
    // size may exceed the size requested.
    if (PlatFreeObserver observe = plat_freeObserver(); observe && p)
        observe(p, malloc_usable_size(p));
    std::free(p);
}

void* plat_globalAlloc(size_t n) { return plat_allocFaultDue() ? nullptr : std::malloc(n ? n : 1); }
void* plat_globalAllocZeroed(size_t n) { return plat_allocFaultDue() ? nullptr : std::calloc(n ? n : 1, 1); }
void plat_globalFree(void* p) { std::free(p); }

bool plat_strongRandom(void* out, size_t n)
{
    unsigned char* p = static_cast<unsigned char*>(out);
    // getrandom may deliver fewer bytes than asked, so p and n move on until nothing is left. A
    // call interrupted by a signal is repeated.
    while (n > 0) {
        ssize_t got = getrandom(p, n, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

int plat_readWindowText(void*, char16_t* out, int maxChars)
{
    if (out && maxChars > 0)
        out[0] = 0;
    return 0;
}

int plat_readWindowTextAnsi(void*, char* out, int maxBytes)
{
    if (out && maxBytes > 0)
        out[0] = 0;
    return 0;
}

namespace {
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD as Windows does.
int utf16ToUtf8(const char16_t* text, int count, char* out, int outSize)
{
    if (!text)
        return 0;
    // A negative count means NUL-terminated text, and the terminator is counted and converted too:
    // "ab" gives count 3.
    if (count < 0) {
        count = 0;
        while (text[count])
            ++count;
        ++count;
    }
    int n = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries 10 bits. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, later
            // written as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        unsigned char b[4];
        int k;
        if (c < 0x80) {
            b[0] = static_cast<unsigned char>(c);
            k = 1;
        } else if (c < 0x800) {
            b[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
            b[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            k = 2;
        } else if (c < 0x10000) {
            b[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
            b[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            b[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            k = 3;
        } else {
            b[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
            b[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            b[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            b[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
            k = 4;
        }
        // With a null out only the length is added up, so a first call can size the buffer.
        if (out) {
            // A character is written whole or not at all. Failure returns 0, though earlier
            // characters are already in out.
            if (n + k > outSize)
                return 0;
            for (int j = 0; j < k; ++j)
                out[n + j] = static_cast<char>(b[j]);
        }
        n += k;
    }
    return n;
}
} // namespace

int plat_wideToMultiByte(uint32_t codePage, const char16_t* text, int count, char* out, int outSize)
{
    if (codePage != kCodePageUtf8)
        return 0;
    return utf16ToUtf8(text, count, out, outSize);
}

int plat_wideToLocale(const char16_t* text, char* out, int outSize)
{
    // Without the terminating NUL, as wcstombs counts.
    int n = utf16ToUtf8(text, -1, out, outSize);
    return n > 0 ? n - 1 : 0;
}
