#include "support/StringTable.h"

#include "support/Formatter.h"

int32_t MarkResourceList(wchar_t* out, int32_t outUnits, int32_t n)
{
    int32_t text = 0;
    while (text < n && out[text])
        ++text;
    if (text < n && n + 1 < outUnits) {
        out[n] = 0;
        out[n + 1] = 0;
        return n + 1;
    }
    return n;
}

int32_t LoadTableString(HINSTANCE instance, UINT id, wchar_t* out, int32_t outUnits)
{
    if (!out || outUnits < 1)
        return 0;
    const int n = LoadStringW(instance, id, out, outUnits);
    if (n <= 0) {
        out[0] = 0;
        return 0;
    }
    return MarkResourceList(out, outUnits, n);
}

int32_t LoadResStringNarrow(char* out, int32_t outBytes, HINSTANCE instance, UINT id)
{
    if (!out || outBytes < 2)
        return 0;
    out[0] = 0;
    const int n = LoadStringA(instance, id, out, outBytes);
    if (n <= 0) {
        out[0] = 0;
        return 0;
    }
    out[n < outBytes ? n : outBytes - 1] = 0;
    const int32_t withNul = (n < outBytes ? n : outBytes - 1) + 1;
    int32_t text = 0;
    while (text < withNul - 1 && out[text])
        ++text;
    if (text < withNul - 1 && withNul < outBytes) {
        out[withNul] = 0;
        return withNul + 1;
    }
    return withNul;
}

const wchar_t* ResourceErrorText(int32_t kind, wchar_t* out, int32_t outUnits, uint32_t value)
{
    if (!out || outUnits < 1)
        return L"Error: Invalid parameters";
    switch (kind) {
    case 1: FormatBuffer(out, outUnits, L"Error: Memory allocating"); break;
    case 0: FormatBuffer(out, outUnits, L"Error: Resource string 0x%04X is not found", value); break;
    case 2: FormatBuffer(out, outUnits, L"Error: Invalid resource instance 0x%04X", value); break;
    default: FormatBuffer(out, outUnits, L"Error: %d\tValue: 0x%04X", kind, value); break;
    }
    return out;
}
