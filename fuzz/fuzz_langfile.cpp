// The language file: the header check for the resource file's name and the
// entries behind the start line, read as the module and the translation
// module read them.
#include <cwchar>
#include <string>

#include "fuzz/FuzzInput.h"
#include "fuzz/TextReaders.h"
#include "support/text/LanguageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    FuzzInput in(d, n);
    const uint32_t size = static_cast<uint32_t>(in.size);

    cLineReader header(in.data, size, false);
    const bool named = langfile_headerNames(header, L"Glyphseal.rc", langfile_asciiNoCaseEquals);
    // A name that matches ignoring case matches the lower-case name too.
    cLineReader again(in.data, size, false);
    if (langfile_headerNames(again, L"glyphseal.rc", langfile_asciiNoCaseEquals) != named)
        __builtin_trap();

    // The entries: whole lines behind the start line.
    cLineReader body(in.data, size, false);
    const std::vector<std::u32string> lines = ReadAllLines(body, kLangLineUnits, 4 * size + 16);
    bool started = false;
    std::wstring key, value;
    for (const std::u32string& l : lines) {
        const std::wstring line(l.begin(), l.end());
        if (!started) {
            started = langfile_isBodyStart(line.c_str());
            const wchar_t* name = nullptr;
            size_t length = 0;
            if (langfile_rcFileName(line.c_str(), &name, &length) &&
                (name < line.c_str() || name + length > line.c_str() + line.size()))
                __builtin_trap();
            continue;
        }
        if (langfile_readEntry(line.data(), line.size(), key, value)) {
            // Two quotes, an '=' and two more quotes at least around them.
            if (key.size() + value.size() + 5 > line.size())
                __builtin_trap();
        } else if (!key.empty() || !value.empty()) {
            __builtin_trap();
        }
    }
    return 0;
}
