// The decoding's last step on the 32-bit build: the literal data's UTF-8
// text appended to the result string (cWCS::AppendMbs), beside the system's
// conversion of the same bytes alone (size query and conversion into a
// buffer that is already there), in the same run.
#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>

#include "bench/speed/Speed.h"
#include "support/WideString.h"

namespace {

std::string* g_text = nullptr;
std::vector<wchar_t>* g_units = nullptr;

bool setupText()
{
    g_text = new std::string;
    while (g_text->size() < 16384)
        *g_text += "Plain text of a letter, Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 and \xF0\x9F\x98\x80.\r\n";
    g_text->resize(16384);
    g_units = new std::vector<wchar_t>(16384);
    return true;
}

void teardownText()
{
    delete g_text;
    delete g_units;
    g_text = nullptr;
    g_units = nullptr;
}

void runSystem(uint8_t*, size_t n)
{
    const int units = MultiByteToWideChar(CP_UTF8, 0, g_text->data(), static_cast<int>(n), nullptr, 0);
    MultiByteToWideChar(CP_UTF8, 0, g_text->data(), static_cast<int>(n), g_units->data(), units);
}

void runAppend(uint8_t*, size_t n)
{
    cWCS text;
    text.AppendMbs(g_text->data(), static_cast<int32_t>(n), CP_UTF8);
}

} // namespace

GS_SPEED_CASE(utf8System, "UTF-8 to UTF-16 (system, 2 passes)", setupText, runSystem, teardownText);
GS_SPEED_CASE(utf8Append, "UTF-8 to UTF-16 (cWCS::AppendMbs)", setupText, runAppend, teardownText);
#endif
