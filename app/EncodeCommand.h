// The Encode command of the Utility window: the password road (the password
// prompt, then the message body under that password) or the public-key road
// with the chosen recipient, run under the wait cursor, and the report of a
// failure. The Utility window's Encode command calls EncodeTextAndReport
// with itself as owner, the plain pane's text and the encoded pane's text.
#pragma once
#include <windows.h>

#include <cstdint>

#include "support/WideString.h"

// Runs EncodeText; when it fails while a recipient key is chosen, shows
// "Error in decoding text." with the owner's title as caption. Failures of
// the password road (a cancelled prompt included) show nothing.
bool EncodeTextAndReport(HWND owner, cWCS& out, const wchar_t* text, int32_t length);

// With a recipient key chosen: the public-key road. Otherwise the password
// prompt (template 102, with confirmation and checks) and the password road
// under AES-256. The owner's caption is the armour's "Version: " line.
// False on cancel or any failure; out is then unchanged.
bool EncodeText(HWND owner, cWCS& out, const wchar_t* text, int32_t length);

// The owner's caption as armour header text: default code page, at most
// 255 bytes, cut on a character boundary, line breaks made blanks. Returns
// the byte count written to out (256 bytes of room; empty without a caption).
int32_t ReadVersionTitle(HWND owner, char out[256]);

struct RecipientKey;
// The same command with the given recipient in place of the process-wide
// one (the Utility window passes its own).
bool EncodeTextAndReportFor(HWND owner, cWCS& out, const wchar_t* text, int32_t length,
                            const RecipientKey& recipient);
bool EncodeTextFor(HWND owner, cWCS& out, const wchar_t* text, int32_t length, const RecipientKey& recipient);
