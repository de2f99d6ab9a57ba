#include "support/text/HexText.h"

static int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

int32_t HexToBytes(uint8_t* out, int32_t outSize, const wchar_t* hex)
{
    if (!hex)
        return 0;
    int32_t count = 0;
    const wchar_t* p = hex;
    for (;;) {
        while (*p == L' ')
            ++p;
        const int hi = HexDigit(p[0]);
        if (hi < 0)
            break;
        const int lo = HexDigit(p[1]);
        if (lo < 0)
            break;
        if (out && count < outSize)
            out[count] = static_cast<uint8_t>(hi * 16 + lo);
        ++count;
        p += 2;
    }
    return count;
}

int32_t BytesToHex(wchar_t* out, int32_t outUnits, const uint8_t* bytes, int32_t count, wchar_t separator)
{
    if (!out || outUnits < 1)
        return 0;
    static const wchar_t digits[] = L"0123456789ABCDEF";
    const int32_t per = separator ? 3 : 2;
    int32_t pos = 0;
    int32_t i = 0;
    for (; bytes && i < count; ++i) {
        if (pos + per + 1 > outUnits)
            break;
        out[pos++] = digits[bytes[i] >> 4];
        out[pos++] = digits[bytes[i] & 15];
        if (separator)
            out[pos++] = separator;
    }
    out[pos] = 0;
    return i;
}
