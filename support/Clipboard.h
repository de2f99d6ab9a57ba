// Clipboard text in and out.
#pragma once
#include <windows.h>

#include <cstdint>

#include "support/WideString.h"

// False when the clipboard cannot be opened; otherwise true unless some
// format's data can be obtained and locked.
bool IsClipboardEmpty(HWND owner);
// Opens, empties and closes the clipboard; false when any step failed.
bool ClearClipboard(HWND owner);
// Replaces the clipboard's contents by the text as CF_UNICODETEXT (count -1:
// up to the NUL). True only when the clipboard was opened and emptied and
// took the block.
bool SetClipboardText(HWND owner, const wchar_t* text, int32_t count = -1);
// Appends the clipboard's text (Unicode, else the first 8-bit text format,
// converted from the default code page) to out; true when text was read.
// Nothing is read past the size of the clipboard's block.
bool GetClipboardText(HWND owner, cWCS& out, bool quiet);
