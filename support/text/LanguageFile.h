// The language file as this module and the translation module read it.
//
// A header comes first, up to the line that begins with "// Resource file
// start"; in it, a line that begins with "// RCFile " and a double quote
// names the resource file the language was made from, the name ending at the
// line's last double quote. After the start line each entry is one line
//     "key" = "value"
// where both texts take the escapes \n, \r, \t, \" and \\ (any other escaped
// unit stands for itself); blank lines and lines that begin with "//" are no
// entries, nor is a line that does not have that form.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class cLineReader;

// Header lines are read in pieces of at most this many units, the NUL
// included.
enum : int32_t { kLangLineUnits = 280 };

// Whether a line begins the entries.
bool langfile_isBodyStart(const wchar_t* line);
// The resource file a header line names: true with the name (from behind
// the opening quote up to the line's last quote, before any NUL).
bool langfile_rcFileName(const wchar_t* line, const wchar_t** name, size_t* length);

// Whether n units of two texts are equal, case ignored as the caller's
// platform ignores it.
typedef bool (*LangNameEquals)(const wchar_t* a, const wchar_t* b, size_t n);
// The same for the letters A to Z only.
bool langfile_asciiNoCaseEquals(const wchar_t* a, const wchar_t* b, size_t n);

// Reads the header from the reader, up to the start line or the end: true
// when a header line names a resource file whose name ends in expectedName.
bool langfile_headerNames(cLineReader& reader, const wchar_t* expectedName, LangNameEquals equals);

// One line (length units, NULs allowed) read as an entry: true with its key
// and value unescaped.
bool langfile_readEntry(const wchar_t* line, size_t length, std::wstring& key, std::wstring& value);
