// The cryptographic library's only window onto the operating system. Two
// implementations exist: Platform_win32.cpp (the shipped 32-bit module) and
// Platform_posix.cpp (native builds for tests, sanitizers and fuzzing).
// Nothing else in the library includes windows.h.
#pragma once
#include <cstddef>
#include <cstdint>

// The process's general-purpose heap (HeapAlloc on the process heap).
void* plat_heapAlloc(size_t n);
void plat_heapFree(void* p);

// Fixed blocks from the global heap (GlobalAlloc(GMEM_FIXED) / GlobalFree):
// the blocks of cSecureBuffer, shared with the key-manager module.
void* plat_globalAlloc(size_t n);
// The same with every byte zero (GMEM_ZEROINIT): the heap zeroes it, and a
// large block of fresh pages costs nothing until its pages are written.
void* plat_globalAllocZeroed(size_t n);
void plat_globalFree(void* p);

// Test only, for the suites' out-of-memory paths (the product never calls
// it): plat_testFailAllocation(n) with n > 0 makes the n-th following
// allocation through plat_heapAlloc or plat_globalAlloc fail, after which
// the hook disarms itself; 0 disarms it. plat_allocFaultDue is the
// allocators' check.
void plat_testFailAllocation(int n);
bool plat_allocFaultDue();

// Test only, for the suites' wiping checks (the product never calls it):
// while an observer is set, every block handed to plat_heapFree is shown to
// it, with its usable size, just before it goes back to the heap. Null
// removes it.
typedef void (*PlatFreeObserver)(const void* block, size_t size);
void plat_testObserveFrees(PlatFreeObserver observer);
PlatFreeObserver plat_freeObserver();

// The platform's cryptographically strong generator. Returns true when all n
// bytes were filled.
bool plat_strongRandom(void* out, size_t n);

// Text of a window (an edit control) as UTF-16, at most maxChars units
// including the NUL; returns the units read. The native build has no
// windows and reads nothing.
int plat_readWindowText(void* window, char16_t* out, int maxChars);
// The same text in the ANSI code page, at most maxBytes bytes with the NUL.
int plat_readWindowTextAnsi(void* window, char* out, int maxBytes);

enum : uint32_t { kCodePageAnsi = 0, kCodePageUtf8 = 65001 };

// Converts count UTF-16 units (-1: up to and including the NUL) into the
// code page; returns the bytes written, or 0 when the conversion fails or
// does not fit. With out null, returns the bytes needed. The native build
// knows UTF-8 only.
int plat_wideToMultiByte(uint32_t codePage, const char16_t* text, int count, char* out, int outSize);
// The C runtime's locale-dependent conversion (wcstombs); the same
// conventions. The native build converts to UTF-8.
int plat_wideToLocale(const char16_t* text, char* out, int outSize);
