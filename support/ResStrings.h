// Resource strings in their lookup order: the active translation first (when
// the caller allows it), then the module's own string table, and for the
// narrow reader the error texts.
#pragma once
#include <windows.h>

#include <cstdint>

// The translated string when there is one (with the placeholder check when
// asked), else the table's; a list gets its second NUL; 0 when the string
// does not exist.
int32_t LoadResString(HINSTANCE instance, UINT id, wchar_t* out, int32_t outUnits, bool translate, bool check);
// Narrow: the translation, else the table, else the error text of a missing
// string or instance in the default code page; the byte length.
int32_t LoadResStringA(HINSTANCE instance, UINT id, char* out, int32_t outBytes);
