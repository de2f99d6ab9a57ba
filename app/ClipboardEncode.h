// The ClipboardEncode export's work: the request handed to a Utility window
// of this process that is already open, or a Utility window of its own with
// the clipboard's texts (ClipboardRequest.h).
#pragma once
#include <windows.h>

#include <cstdint>

// The export's work: without 0x10, the first marked Utility window of this
// process (in the system's window order) receives the request and its
// result (0) is returned; otherwise RunClipboardRequest.
int ClipboardEncodeRequest(HWND owner, uint32_t flags);
// Reads the clipboard and opens a Utility window for it: 0 when the window
// ended with IDOK, else -1 (the window ends only with IDCANCEL).
int RunClipboardRequest(HWND owner, uint32_t flags);
struct UtilityEnvironment;

// Runs a Utility window modally under owner with the texts (any may be
// null) in the environment given (null: the module's own); true when it
// ended with IDOK.
bool ShowUtilityWindow(HWND owner, const wchar_t* encoded, int32_t encodedLength, const wchar_t* plain,
                       int32_t plainLength, const wchar_t* info, const UtilityEnvironment* env = nullptr);
// Stores a marked Utility window of this process in the slot (an HWND*)
// and stops the walk; other windows are passed over.
BOOL FindUtilityWindowCallback(HWND window, LPARAM slot);
