#include "CertificateLib/openpgp/PgpArmor.h"

#include <cstring>

const ArmorMarkerPair kArmorEncodedMessage = {"-----BEGIN ENCODED MESSAGE-----",
                                              "-----END ENCODED MESSAGE-----"};
const ArmorMarkerPair kArmorPgpMessage = {"-----BEGIN PGP MESSAGE-----", "-----END PGP MESSAGE-----"};

namespace {

const char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

struct Alphabet {
    const char* chars; // 65 characters, the last one the pad
    char pad;
    int8_t value[256]; // -1 outside the alphabet (the pad included)

    explicit Alphabet(const char* a)
    {
        chars = a ? a : kStandardAlphabet;
        pad = chars[64];
        std::memset(value, -1, sizeof(value));
        for (int i = 63; i >= 0; --i)
            value[static_cast<uint8_t>(chars[i])] = static_cast<int8_t>(i);
        value[static_cast<uint8_t>(pad)] = -1;
    }
    bool isPad(char c) const { return c == pad; }
    int of(char c) const { return value[static_cast<uint8_t>(c)]; }
};

bool given(const char* s) { return s && *s; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Plain byte search of a NUL-terminated needle within hay[0, len).
const char* findBytes(const char* hay, int32_t len, const char* needle)
{
    const size_t n = std::strlen(needle);
    if (n == 0 || len < 0 || static_cast<size_t>(len) < n)
        return nullptr;
    const char* last = hay + (static_cast<size_t>(len) - n);
    for (const char* p = hay; p <= last; ++p) {
        p = static_cast<const char*>(std::memchr(p, needle[0], static_cast<size_t>(last - p) + 1));
        if (!p)
            return nullptr;
        if (std::memcmp(p, needle, n) == 0)
            return p;
    }
    return nullptr;
}

// The LF that ends the line starting at p, or end.
const char* lineEnd(const char* p, const char* end)
{
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    return lf ? lf : end;
}

// [p, q) holds only CR, SP and TAB.
bool isBlankRun(const char* p, const char* q)
{
    for (; p < q; ++p)
        if (*p != '\r' && *p != ' ' && *p != '\t')
            return false;
    return true;
}

// A header line "Key: value": after optional blanks, a key of printable
// characters other than blanks and ':', then ':'. Base64 text never holds
// a ':'.
bool isHeaderLine(const char* p, const char* q)
{
    while (p < q && (*p == ' ' || *p == '\t'))
        ++p;
    const char* key = p;
    while (p < q && *p > ' ' && *p < 0x7F && *p != ':')
        ++p;
    return p > key && p < q && *p == ':';
}

// [p, q) could be a line of Base64 text or the checksum line: alphabet
// characters and "=" only, between blanks.
bool isBase64Line(const char* p, const char* q)
{
    static const Alphabet standard(nullptr);
    while (p < q && (*p == ' ' || *p == '\t'))
        ++p;
    while (q > p && (q[-1] == '\r' || q[-1] == ' ' || q[-1] == '\t'))
        --q;
    for (; p < q; ++p)
        if (standard.of(*p) < 0 && *p != '=')
            return false;
    return true;
}

// Offset (from base) of the text behind the first empty line at or after
// from: an LF opens a candidate line, CR, SP and TAB leave it empty, any
// other byte spoils it, and the next LF on an empty candidate ends it. 0
// when there is none.
int32_t emptyLineAfter(const char* from, const char* end, const char* base = nullptr)
{
    if (!base)
        base = from;
    bool candidate = false;
    for (const char* p = from; p < end; ++p) {
        if (*p == '\n') {
            if (candidate)
                return static_cast<int32_t>(p + 1 - base);
            candidate = true;
        } else if (*p != '\r' && *p != ' ' && *p != '\t') {
            candidate = false;
        }
    }
    return 0;
}

} // namespace

uint32_t pgp_crc24(const uint8_t* data, int32_t len)
{
    uint32_t crc = 0xB704CEu;
    for (int32_t i = 0; data && i < len; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 16;
        for (int b = 0; b < 8; ++b) {
            crc <<= 1;
            if (crc & 0x1000000u)
                crc ^= 0x1864CFBu;
        }
    }
    return crc & 0xFFFFFFu;
}

CryptoResult pgp_armorEncode(char* out, int32_t* ioLen, const uint8_t* data, int32_t len,
                             const char* beginMarker, const char* endMarker, const char* version,
                             const char* alphabet, uint32_t flags)
{
    if (!ioLen || len < 0 || (len > 0 && !data))
        return CR_BAD_ARGUMENT;
    const Alphabet abc(alphabet);
    const bool checksum = !(flags & kArmorNoChecksum);
    const bool markers = given(beginMarker) && given(endMarker);
    const bool hasVersion = given(version);
    const bool breaks = !(flags & kArmorNoLineBreaks) || checksum || markers || hasVersion;

    const uint64_t chars = 4ull * ((static_cast<uint64_t>(len) + 2) / 3);
    uint64_t lines = (chars + 63) / 64;
    uint64_t size = chars;
    if (checksum) {
        size += 5;
        lines += 1;
    }
    if (markers) {
        size += std::strlen(beginMarker) + std::strlen(endMarker);
        lines += 2;
    }
    if (hasVersion) {
        size += 9 + std::strlen(version);
        lines += 1;
    }
    // The empty line that ends the header block, there even without a
    // header (RFC 4880, section 6.2).
    const bool headerEnd = markers || hasVersion;
    if (headerEnd)
        lines += 1;
    if (breaks)
        size += 2 * lines;
    if (size > static_cast<uint64_t>(INT32_MAX))
        return CR_ARMOR_FORMAT;
    const int32_t needed = static_cast<int32_t>(size);
    if (*ioLen < needed || !out) {
        *ioLen = needed;
        return CR_BUFFER_TOO_SMALL;
    }

    char* w = out;
    auto newline = [&]() {
        if (breaks) {
            *w++ = '\r';
            *w++ = '\n';
        }
    };
    auto put = [&](const char* s) {
        const size_t n = std::strlen(s);
        std::memcpy(w, s, n);
        w += n;
    };

    if (markers) {
        put(beginMarker);
        newline();
    }
    if (hasVersion) {
        put("Version: ");
        put(version);
        newline();
    }
    if (headerEnd)
        newline();
    int32_t onLine = 0;
    for (int32_t i = 0; i < len; i += 3) {
        const int32_t rest = len - i;
        const uint32_t v = (static_cast<uint32_t>(data[i]) << 16) |
                           (rest > 1 ? static_cast<uint32_t>(data[i + 1]) << 8 : 0) |
                           (rest > 2 ? data[i + 2] : 0u);
        *w++ = abc.chars[(v >> 18) & 63];
        *w++ = abc.chars[(v >> 12) & 63];
        *w++ = rest > 1 ? abc.chars[(v >> 6) & 63] : abc.pad;
        *w++ = rest > 2 ? abc.chars[v & 63] : abc.pad;
        if (++onLine == 16) {
            newline();
            onLine = 0;
        }
    }
    if (onLine)
        newline();
    if (checksum) {
        const uint32_t crc = pgp_crc24(data, len);
        char* line = w;
        *w++ = '=';
        *w++ = abc.chars[(crc >> 18) & 63];
        *w++ = abc.chars[(crc >> 12) & 63];
        *w++ = abc.chars[(crc >> 6) & 63];
        *w++ = abc.chars[crc & 63];
        newline();
        // Read the checksum back through the alphabet.
        uint32_t back = 0;
        for (int i = 1; i <= 4; ++i) {
            const int d = abc.of(line[i]);
            if (d < 0)
                return CR_ARMOR_SELF_CHECK;
            back = (back << 6) | static_cast<uint32_t>(d);
        }
        if (back != crc)
            return CR_ARMOR_SELF_CHECK;
    }
    if (markers) {
        put(endMarker);
        newline();
    }
    if (w - out != needed)
        return CR_ARMOR_SELF_CHECK;
    *ioLen = needed;
    return CR_OK;
}

bool pgp_armor(cSecureBuffer& out, const uint8_t* data, int32_t len, const char* beginMarker,
               const char* endMarker, const char* version, const char* alphabet, uint32_t flags)
{
    int32_t needed = 0;
    if (pgp_armorEncode(nullptr, &needed, data, len, beginMarker, endMarker, version, alphabet, flags) !=
        CR_BUFFER_TOO_SMALL)
        return false;
    const int32_t start = out.length;
    if (!out.AppendSpace(static_cast<size_t>(needed)))
        return false;
    char* text = reinterpret_cast<char*>(out.data + start);
    int32_t room = needed;
    if (pgp_armorEncode(text, &room, data, len, beginMarker, endMarker, version, alphabet, flags) != CR_OK)
        return false;
    return pgp_checkArmor(text, room, data, len, beginMarker, endMarker);
}

int32_t pgp_armorHeaderLength(const char* block, int32_t len)
{
    if (!block || len <= 0)
        return 0;
    static const char kBlankHeader[] = "\r\n\r\n \r\n\r\n";
    if (const char* p = findBytes(block, len, kBlankHeader))
        return static_cast<int32_t>(p - block) + 9;

    // The rest of the begin marker's line, then the header lines: every
    // "Key: value" line, in any order and number, up to the first empty
    // line, behind which the Base64 text starts.
    const char* end = block + len;
    const char* line = lineEnd(block, end);
    if (line == end || !isBlankRun(block, line))
        return emptyLineAfter(block, end);
    ++line;
    const char* lastHeaderLf = nullptr;
    for (;;) {
        const char* lf = lineEnd(line, end);
        if (lf == end)
            break; // an unended line is no header
        if (isBlankRun(line, lf))
            return static_cast<int32_t>(lf + 1 - block);
        if (!isHeaderLine(line, lf))
            break;
        lastHeaderLf = lf;
        line = lf + 1;
    }
    // No empty line after the headers, as stored messages of this system's
    // own have it: the Base64 text follows the last header line directly,
    // or the marker line when there is none. A line that cannot be Base64
    // there means another layout: the first empty line ends it.
    if (line < end && !isBase64Line(line, lineEnd(line, end)))
        return emptyLineAfter(lastHeaderLf ? lastHeaderLf : block, end, block);
    return lastHeaderLf ? static_cast<int32_t>(lastHeaderLf - block) : 0;
}

CryptoResult pgp_findArmorBlock(const char** base64, int32_t* base64Len, const char* text, int32_t len,
                                const char* beginMarker, const char* endMarker,
                                const char** firstHeaderLine, const char** afterEnd,
                                int32_t* afterEndLen)
{
    if (!text || len <= 0 || !given(beginMarker) || !given(endMarker))
        return CR_ARMOR_FORMAT;
    const char* b = findBytes(text, len, beginMarker);
    if (!b)
        return CR_ARMOR_FORMAT;
    const char* block = b + std::strlen(beginMarker);
    const int32_t restLen = static_cast<int32_t>(text + len - block);
    const char* e = findBytes(block, restLen, endMarker);
    if (!e)
        return CR_ARMOR_FORMAT;
    const int32_t blockLen = static_cast<int32_t>(e - block);
    const char* after = e + std::strlen(endMarker);
    if (afterEnd)
        *afterEnd = after;
    if (afterEndLen)
        *afterEndLen = static_cast<int32_t>(text + len - after);

    const int32_t d = pgp_armorHeaderLength(block, blockLen);
    if (base64)
        *base64 = block + d;
    if (base64Len)
        *base64Len = blockLen - d;
    if (firstHeaderLine) {
        *firstHeaderLine = nullptr;
        if (d >= 2) {
            const char* p = block + 1;
            while (p < e && isBlank(*p))
                ++p;
            *firstHeaderLine = p;
        }
    }
    return CR_OK;
}

int32_t pgp_base64DecodedSize(const char* text, int32_t len, const char* alphabet)
{
    if (!text || len < 0)
        return -1;
    const Alphabet abc(alphabet);
    uint32_t n = 0;
    uint32_t pads = 0;
    bool lineStart = false;
    for (int32_t i = 0; i < len; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lineStart = true;
        } else if (abc.isPad(c)) {
            if (lineStart)
                break; // the checksum line
            ++pads;
        } else if (abc.of(c) >= 0) {
            ++n;
            lineStart = false;
        }
    }
    if (pads > 2)
        return -1;
    static const uint32_t extra[3] = {0, 2, 1};
    return static_cast<int32_t>((n / 4) * 3 + extra[pads]);
}

CryptoResult pgp_base64Decode(uint8_t* out, int32_t* ioLen, const char* text, int32_t len,
                              const char* alphabet, int32_t* consumed)
{
    if (!ioLen)
        return CR_BAD_ARGUMENT;
    const int32_t e = pgp_base64DecodedSize(text, len, alphabet);
    if (e < 0)
        return CR_ARMOR_FORMAT;
    if (*ioLen < e) {
        *ioLen = e;
        return CR_BUFFER_TOO_SMALL;
    }
    const Alphabet abc(alphabet);
    const int32_t limit = *ioLen < e ? *ioLen : e;
    int32_t stored = 0;
    uint32_t acc = 0;
    int counted = 0;
    int units = 0; // 6-bit groups in the accumulator, pad shifts included
    bool lineStart = false;
    bool haveChecksum = false;
    uint32_t checksum = 0;
    int32_t i = 0;

    auto store = [&](int nbytes) -> bool {
        if (!out || stored + nbytes > limit)
            return false;
        for (int k = 0; k < nbytes; ++k)
            out[stored++] = static_cast<uint8_t>(acc >> (16 - 8 * k));
        return true;
    };

    for (; i < len; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lineStart = true;
            continue;
        }
        if (abc.isPad(c)) {
            if (lineStart) {
                if (len - i - 1 < 4)
                    return CR_CRC_MISMATCH;
                for (int k = 1; k <= 4; ++k) {
                    const int d = abc.of(text[i + k]);
                    if (d < 0)
                        return CR_CRC_MISMATCH;
                    checksum = (checksum << 6) | static_cast<uint32_t>(d);
                }
                haveChecksum = true;
                i += 5;
                break;
            }
            acc = (acc << 6) & 0xFFFFFFu;
            ++units;
            continue;
        }
        const int d = abc.of(c);
        if (d < 0)
            continue;
        acc = ((acc << 6) | static_cast<uint32_t>(d)) & 0xFFFFFFu;
        lineStart = false;
        ++units;
        if (++counted == 4) {
            if (!store(3))
                return CR_ARMOR_FORMAT;
            acc = 0;
            counted = 0;
            units = 0;
        }
    }
    if (counted >= 2) {
        // Pad characters have shifted the data into bits 23..; an unpadded
        // tail is shifted there now.
        if (units < 4)
            acc = (acc << (6 * (4 - units))) & 0xFFFFFFu;
        if (!store(counted - 1))
            return CR_ARMOR_FORMAT;
    }
    *ioLen = stored;
    if (consumed)
        *consumed = i;
    if (haveChecksum && checksum != pgp_crc24(out, stored))
        return CR_CRC_MISMATCH;
    return CR_OK;
}

namespace {

// The Base64 text and the after-end text of an armoured block, or of a bare
// Base64 text when no begin marker is given.
bool locate(const char* text, int32_t len, const char* beginMarker, const char* endMarker,
            const char** b64, int32_t* b64Len, const char** header, const char** after,
            int32_t* afterLen)
{
    *header = nullptr;
    *after = nullptr;
    *afterLen = 0;
    if (given(beginMarker)) {
        return pgp_findArmorBlock(b64, b64Len, text, len, beginMarker, endMarker, header, after,
                                  afterLen) == CR_OK;
    }
    *b64 = text;
    *b64Len = len;
    if (given(endMarker)) {
        if (const char* e = findBytes(text, len, endMarker)) {
            *b64Len = static_cast<int32_t>(e - text);
            *after = e + std::strlen(endMarker);
            *afterLen = static_cast<int32_t>(text + len - *after);
        }
    }
    return true;
}

int32_t textLength(const char* text, int32_t len)
{
    if (!text)
        return 0;
    if (len == -1) {
        const size_t n = std::strlen(text);
        return n > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
    }
    return len < 0 ? 0 : len;
}

} // namespace

bool pgp_dearmor(cSecureBuffer& out, const char* text, int32_t len, const char* beginMarker,
                 const char* endMarker, cSecureBuffer* headerLine, cSecureBuffer* restOfLine)
{
    len = textLength(text, len);
    if (!text || len == 0)
        return false;
    const char* b64 = nullptr;
    int32_t b64Len = 0;
    const char* header = nullptr;
    const char* after = nullptr;
    int32_t afterLen = 0;
    if (!locate(text, len, beginMarker, endMarker, &b64, &b64Len, &header, &after, &afterLen))
        return false;
    for (int32_t i = 0; after && i < afterLen; ++i) {
        if (after[i] == '\0' || after[i] == '\r' || after[i] == '\n') {
            afterLen = i;
            break;
        }
    }

    int32_t size = 0;
    if (pgp_base64Decode(nullptr, &size, b64, b64Len, nullptr, nullptr) != CR_BUFFER_TOO_SMALL)
        return false;
    cSecureBuffer decoded;
    if (!decoded.Alloc(static_cast<size_t>(size)))
        return false;
    int32_t got = size;
    if (pgp_base64Decode(decoded.data, &got, b64, b64Len, nullptr, nullptr) != CR_OK)
        return false;
    decoded.length = got; // bytes beyond stay zero

    if (headerLine) {
        headerLine->Clear();
        if (header) {
            const char* end = text + len;
            const char* lf = static_cast<const char*>(std::memchr(header, '\n', static_cast<size_t>(end - header)));
            const size_t n = static_cast<size_t>((lf ? lf : end) - header);
            if (n)
                headerLine->Put(header, n);
        }
    }
    if (restOfLine) {
        restOfLine->Clear();
        if (after && afterLen > 0)
            restOfLine->Put(after, static_cast<size_t>(afterLen));
    }
    out.Swap(decoded);
    return true;
}

bool pgp_checkArmor(const char* text, int32_t len, const uint8_t* expected, int32_t expectedLen,
                    const char* beginMarker, const char* endMarker)
{
    len = textLength(text, len);
    if (!text || len == 0 || expectedLen < 0)
        return false;
    const char* b64 = nullptr;
    int32_t b64Len = 0;
    const char* header = nullptr;
    const char* after = nullptr;
    int32_t afterLen = 0;
    if (!locate(text, len, beginMarker, endMarker, &b64, &b64Len, &header, &after, &afterLen))
        return false;
    int32_t size = 0;
    if (pgp_base64Decode(nullptr, &size, b64, b64Len, nullptr, nullptr) != CR_BUFFER_TOO_SMALL ||
        size != expectedLen)
        return false;
    cSecureBuffer decoded;
    if (!decoded.Alloc(static_cast<size_t>(size)))
        return false;
    int32_t got = size;
    if (pgp_base64Decode(decoded.data, &got, b64, b64Len, nullptr, nullptr) != CR_OK || got != expectedLen)
        return false;
    return std::memcmp(decoded.data, expected, static_cast<size_t>(got)) == 0;
}
