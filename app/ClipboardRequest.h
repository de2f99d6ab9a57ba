// The clipboard request of the host (the ClipboardEncode export): its flags,
// and the clipboard's text decoded or kept for encoding, as the Utility
// window's panes take them (ClipboardEncode.h hands the request over or
// opens the window).
#pragma once
#include <windows.h>

#include <cstdint>

#include "support/WideString.h"

// ClipboardEncodeFlags, tested in the order 0x8, 0x1, 0x2.
enum : uint32_t {
    kClipboardDecode = 0x1,       // decode the clipboard text
    kClipboardOpen = 0x2,         // open the clipboard text in the plain pane
    kClipboardDecodeOrOpen = 0x8, // decode an armoured clipboard text, else open it
    kClipboardNoHandOver = 0x10,  // never hand the request to an open window
};

// The texts a request gives the window's panes and status line.
struct ClipboardTexts {
    cWCStr encoded;
    cWCStr plain;
    cWCStr info;
};
// The tests and texts of a request, run under owner: the clipboard text
// decoded (0x1, or 0x8 with an armoured text) or put into the plain pane
// (0x2, or 0x8 otherwise); nothing for none of them.
void BuildClipboardTexts(HWND owner, uint32_t flags, ClipboardTexts& out);

// Whether the text holds an armoured message (DearmorText finds one).
bool IsArmouredText(const wchar_t* text, int32_t length);

// What a decoding for a window came to.
enum DecodeOutcome { kDecodeFailed, kDecodeCancelled, kDecoded };
// Decodes the armoured text under owner with the caption and info formats
// of the resource strings given, for the UTF-8 result. Decoded: the text in
// plain and the status text in info. A failure has shown its message;
// failed or cancelled, plain and info are left as they were.
DecodeOutcome DecodeForWindow(HWND owner, const wchar_t* text, int32_t length, uint32_t captionId,
                              uint32_t infoId, cWCS& plain, cWCS& info);
