// The Utility window's text commands: text files opened by their encoding
// and saved in one of four, clipboard copy and paste of a pane, indenting,
// bare line feeds, and the host program's option pages.
#pragma once
#include <windows.h>

#include <cstdint>

#include "CertificateLib/SecureMem.h"
#include "support/WideString.h"

// The "Save options" item of a save format and back (anything unknown is
// Unicode).
uint32_t MenuIdFromSaveFormat(uint32_t format);
uint32_t SaveFormatFromMenuId(uint32_t menuId);

// Appends the format's mark and the text in its encoding (length -1: up to
// the NUL); false when nothing could be appended.
bool SaveTextAs(cSecureBuffer& out, uint32_t format, const wchar_t* text, int32_t length);
// Replaces out by the text of a file's bytes: FF FE UTF-16 little endian,
// FE FF big endian, EF BB BF UTF-8, a zero among the first two bytes UTF-16
// little endian, else the default code page; the mark is not part of the text.
bool ReadTextBytes(cWCS& out, const uint8_t* bytes, uint32_t size);

// Opens a text file that the user picks into the Utility window's panes: an
// armoured text goes to the encoded pane and is decoded at once, any other
// text to the plain pane. False when cancelled or unreadable (shown).
bool OpenTextFileInto(HWND dialog);
// Saves a pane (the encoded or the plain one) of the Utility window in the
// save format to a file the user picks. False when cancelled, empty or not
// written (shown).
bool SaveTextFileOf(HWND dialog, bool encoded);

// The pane's text, when not empty, to the clipboard as Unicode text.
bool CopyPaneText(HWND dialog, int paneId);
// The clipboard's text in place of the pane's ("Clipboard is empty" when
// there is none).
bool PastePaneText(HWND dialog, int paneId);

// Puts "> " before every line of the edit (increase), or takes a leading
// "> " (else a single ">") from each. Lines are joined with CR LF; a text
// that ended with a line break ends with one. False for an empty edit.
bool IndentText(HWND edit, bool increase);
bool IndentLines(cWCS& out, const wchar_t* text, int32_t length, bool increase);

// When the text holds a line feed that is neither preceded nor followed by
// a carriage return and is not its first character, every line feed not
// preceded by a carriage return becomes CR LF (the caret stays where it was).
void FixLineBreaks(HWND edit);
// The same over a text: true when out holds a changed text.
bool FixLineBreaksText(cWCS& out, const wchar_t* text, int32_t length);

// "Glyphseal.exe" in this module's folder (empty when it cannot be built).
const wchar_t* GetHostExePath();
// Starts "\"path\" arguments" as a new process with a shown window, without
// waiting; true when it started.
bool RunHostProgram(const wchar_t* path, const wchar_t* arguments);
