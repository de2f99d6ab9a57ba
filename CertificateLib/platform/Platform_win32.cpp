/*
 * Supplies memory, random bytes, window text and text conversion on Windows through the process
 * heap, GlobalAlloc, RtlGenRandom and the Win32 text calls. The allocating calls first ask
 * plat_allocFaultDue and return null when it says so. Blocks must go back through the free call of
 * their own family, since the two use different Windows allocators, and only plat_heapFree reports
 * to the free observer.
 */
#include "CertificateLib/platform/Platform.h"

#include <windows.h>

void* plat_heapAlloc(size_t n)
{
    return plat_allocFaultDue() ? nullptr : HeapAlloc(GetProcessHeap(), 0, n ? n : 1);
}
void plat_heapFree(void* p)
{
    if (!p)
        return;
    if (PlatFreeObserver observe = plat_freeObserver()) {
        // The size is read while the block is still allocated. HeapSize signals failure with -1,
        // and then the observer is skipped but the block is still freed.
        const SIZE_T size = HeapSize(GetProcessHeap(), 0, p);
        if (size != static_cast<SIZE_T>(-1))
            observe(p, size);
    }
    HeapFree(GetProcessHeap(), 0, p);
}

void* plat_globalAlloc(size_t n)
{
    // GMEM_FIXED makes the returned handle the memory pointer itself, so no GlobalLock is needed
    // and plat_globalFree can cast the pointer back.
    return plat_allocFaultDue() ? nullptr : GlobalAlloc(GMEM_FIXED, n ? n : 1);
}
void* plat_globalAllocZeroed(size_t n)
{
    return plat_allocFaultDue() ? nullptr : GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, n ? n : 1);
}
void plat_globalFree(void* p)
{
    if (p)
        GlobalFree(static_cast<HGLOBAL>(p));
}

namespace {
typedef BOOLEAN(WINAPI* RtlGenRandomFn)(PVOID, ULONG);

// advapi32's SystemFunction036 (RtlGenRandom), bound once.
RtlGenRandomFn boundGenerator()
{
    // The static is initialised once, even with several threads, and a failed lookup is remembered
    // as null.
    static RtlGenRandomFn fn = []() -> RtlGenRandomFn {
        HMODULE mod = LoadLibraryExW(L"advapi32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!mod)
            mod = LoadLibraryW(L"advapi32.dll");
        if (!mod)
            return nullptr;
        return reinterpret_cast<RtlGenRandomFn>(
            reinterpret_cast<void*>(GetProcAddress(mod, "SystemFunction036")));
    }();
    return fn;
}
} // namespace

bool plat_strongRandom(void* out, size_t n)
{
    RtlGenRandomFn fn = boundGenerator();
    if (!fn)
        return false;
    unsigned char* p = static_cast<unsigned char*>(out);
    while (n > 0) {
        // The length parameter is a 32-bit ULONG, so large requests are split: 0x18000000 bytes
        // take one call of 0x10000000 and one of 0x08000000.
        ULONG chunk = n > 0x10000000u ? 0x10000000u : static_cast<ULONG>(n);
        if (!fn(p, chunk))
            return false;
        p += chunk;
        n -= chunk;
    }
    return true;
}

#include <cstdlib>

int plat_readWindowText(void* window, char16_t* out, int maxChars)
{
    if (!out || maxChars <= 0)
        return 0;
    // Ensures an empty string if the call below fails. Its result 0 can mean failure or an empty
    // title.
    out[0] = 0;
    return GetWindowTextW(static_cast<HWND>(window), reinterpret_cast<wchar_t*>(out), maxChars);
}

int plat_readWindowTextAnsi(void* window, char* out, int maxBytes)
{
    if (!out || maxBytes <= 0)
        return 0;
    out[0] = 0;
    return GetWindowTextA(static_cast<HWND>(window), out, maxBytes);
}

int plat_wideToMultiByte(uint32_t codePage, const char16_t* text, int count, char* out, int outSize)
{
    if (!text)
        return 0;
    // A null out is paired with size 0, which makes the call return the required length.
    return WideCharToMultiByte(codePage, 0, reinterpret_cast<const wchar_t*>(text), count, out, out ? outSize : 0,
                               nullptr, nullptr);
}

int plat_wideToLocale(const char16_t* text, char* out, int outSize)
{
    if (!text)
        return 0;
    // With a null out, wcstombs only counts. The count leaves out the NUL, and -1 marks a
    // character the locale cannot represent.
    size_t n = std::wcstombs(out, reinterpret_cast<const wchar_t*>(text), out ? static_cast<size_t>(outSize) : 0);
    if (n == static_cast<size_t>(-1))
        return 0;
    return static_cast<int>(n);
}
