#include "support/text/LanguageFile.h"

#include <cwchar>

#include "support/text/LineReader.h"

namespace {

const wchar_t kBodyStart[] = L"// Resource file start";
const wchar_t kRcFile[] = L"// RCFile \"";

bool StartsWith(const wchar_t* text, const wchar_t* head) { return wcsncmp(text, head, wcslen(head)) == 0; }

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// A quoted text with escapes that starts at line[i] (the opening quote); i
// moves behind the closing quote. False when the text is not closed.
bool ReadQuoted(const wchar_t* line, size_t length, size_t& i, std::wstring& out)
{
    if (i >= length || line[i] != L'"')
        return false;
    ++i;
    out.clear();
    while (i < length) {
        wchar_t c = line[i++];
        if (c == L'"')
            return true;
        if (c == L'\\' && i < length) {
            const wchar_t e = line[i++];
            switch (e) {
            case L'n': c = L'\n'; break;
            case L'r': c = L'\r'; break;
            case L't': c = L'\t'; break;
            default: c = e; break;
            }
        }
        out.push_back(c);
    }
    return false;
}

} // namespace

bool langfile_isBodyStart(const wchar_t* line) { return line && StartsWith(line, kBodyStart); }

bool langfile_rcFileName(const wchar_t* line, const wchar_t** name, size_t* length)
{
    if (!line || !StartsWith(line, kRcFile))
        return false;
    const size_t start = wcslen(kRcFile);
    const wchar_t* lastQuote = wcsrchr(line, L'"');
    if (lastQuote < line + start)
        return false; // only the opening quote
    if (name)
        *name = line + start;
    if (length)
        *length = static_cast<size_t>(lastQuote - (line + start));
    return true;
}

bool langfile_asciiNoCaseEquals(const wchar_t* a, const wchar_t* b, size_t n)
{
    auto fold = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; };
    for (size_t i = 0; i < n; ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

bool langfile_headerNames(cLineReader& reader, const wchar_t* expectedName, LangNameEquals equals)
{
    if (!expectedName || !equals)
        return false;
    const size_t expected = wcslen(expectedName);
    wchar_t line[kLangLineUnits + 1];
    while (reader.ReadLine(line, kLangLineUnits)) {
        line[kLangLineUnits] = 0;
        if (langfile_isBodyStart(line))
            break;
        const wchar_t* name = nullptr;
        size_t n = 0;
        if (!langfile_rcFileName(line, &name, &n))
            continue;
        if (n >= expected && equals(name + n - expected, expectedName, expected))
            return true;
    }
    return false;
}

bool langfile_readEntry(const wchar_t* line, size_t length, std::wstring& key, std::wstring& value)
{
    key.clear();
    value.clear();
    if (!line)
        return false;
    size_t i = 0;
    while (i < length && IsBlank(line[i]))
        ++i;
    if (i == length || (i + 1 < length && line[i] == L'/' && line[i + 1] == L'/'))
        return false;
    std::wstring k, v;
    if (!ReadQuoted(line, length, i, k))
        return false;
    while (i < length && line[i] != L'=')
        ++i;
    while (i < length && line[i] != L'"')
        ++i;
    if (!ReadQuoted(line, length, i, v))
        return false;
    key.swap(k);
    value.swap(v);
    return true;
}
