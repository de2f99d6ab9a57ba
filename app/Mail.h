// Sending the encoded text as an e-mail through Simple MAPI.
#pragma once
#include <windows.h>
#include <mapi.h>

#include <cstdint>

#include "support/WideString.h"

// Hands the encoded text to the mail client's compose dialog, addressed to
// the recipient text (none when it is empty). True when the mail was handed
// over.
bool MailEncodedText(HWND owner, const wchar_t* recipient, const wchar_t* encodedText);

// Converts subject, body and attachment name to 8-bit text in the ANSI code
// page (the one the 8-bit MAPISendMail reads) and sends through
// SendMailByMapi. The MAPI result, or -1.
int32_t SendMailText(HWND owner, const wchar_t* attachmentPath, const wchar_t* recipientName,
                     const wchar_t* recipientAddress, const wchar_t* subject, const wchar_t* body,
                     const wchar_t* attachmentName, bool quiet);

// The MAPI result, or -1 when "mapi32.dll" or its MAPISendMail cannot be
// bound. Failures other than a cancel are shown unless quiet. The recipient
// is named by its whole text and addressed "SMTP:" by the part of the
// address text that one <...> pair encloses (the whole text without one).
int32_t SendMailByMapi(HWND owner, const wchar_t* attachmentPath, const wchar_t* recipientName,
                       const wchar_t* recipientAddress, const char* subject, const char* body,
                       const char* attachmentName, bool quiet);

// The mailbox of a recipient text: what one <...> pair encloses ("Alice
// <a@x>" gives "a@x"), else the whole text.
void MailAddressFromRecipient(cWCS& out, const wchar_t* recipient);

// The text of a MAPI result in the error message (empty for 0 and 1).
void MapiResultText(uint32_t result, wchar_t* out, int32_t outUnits);

// Test seams: the function called instead of the bound MAPISendMail while
// set, and the module it is bound from (null restores mapi32.dll from the
// system folder).
typedef ULONG(PASCAL* MapiSendMailFn)(LHANDLE session, ULONG_PTR uiParam, lpMapiMessage message, FLAGS flags,
                                      ULONG reserved);
void SetMapiSendMailForTest(MapiSendMailFn fn);
void SetMapiModuleForTest(const wchar_t* path);
