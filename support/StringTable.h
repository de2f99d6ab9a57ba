// The module's own string table, without translation: narrow strings as the
// keys of the translation, wide strings as the last word of a lookup, and the
// texts shown for a string that is missing.
#pragma once
#include <windows.h>

#include <cstdint>

// A string of n units that holds a NUL inside (a list) gets a second NUL
// behind its end when it fits; returns the count, one more then.
int32_t MarkResourceList(wchar_t* out, int32_t outUnits, int32_t n);
// LoadStringW of the table, a list marked as above; 0 when the string does
// not exist.
int32_t LoadTableString(HINSTANCE instance, UINT id, wchar_t* out, int32_t outUnits);
// LoadStringA of the table, NUL-terminated, the count with the NUL (and one
// more for a list's second NUL); 0 when the string does not exist.
int32_t LoadResStringNarrow(char* out, int32_t outBytes, HINSTANCE instance, UINT id);
// The error texts: kind 0 a missing string, 1 no memory, 2 an invalid
// instance, other kinds the kind and the value.
const wchar_t* ResourceErrorText(int32_t kind, wchar_t* out, int32_t outUnits, uint32_t value);
