#include "CertificateLib/openpgp/PgpArmor.h"
#include "CertificateLib/openpgp/PgpBase64.h"

#include <cstring>

const ArmorMarkerPair kArmorEncodedMessage = {"-----BEGIN ENCODED MESSAGE-----",
                                              "-----END ENCODED MESSAGE-----"};
const ArmorMarkerPair kArmorPgpMessage = {"-----BEGIN PGP MESSAGE-----", "-----END PGP MESSAGE-----"};

namespace {

bool given(const char* s) { return s && *s; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The first byte c in [p, p + n), or null: four bytes at a time (the C
// library's search is a byte loop on some systems, and the armour searches
// run over whole messages).
const char* findByte(const char* p, char c, size_t n)
{
    const uint32_t ones = 0x01010101u;
    const uint32_t pattern = ones * static_cast<uint8_t>(c);
    size_t i = 0;
    for (; n - i >= 4; i += 4) {
        uint32_t w;
        std::memcpy(&w, p + i, 4);
        w ^= pattern;
        // A zero byte in w is a byte equal to c.
        if ((w - ones) & ~w & 0x80808080u)
            break;
    }
    for (; i < n; ++i)
        if (p[i] == c)
            return p + i;
    return nullptr;
}

// Plain byte search of a NUL-terminated needle within hay[0, len): the first
// occurrence. The candidates are found by the needle's byte at pivot, which
// should be one that the text seldom holds (the candidates come in order, so
// the first that matches is the first occurrence).
const char* findBytes(const char* hay, int32_t len, const char* needle, size_t pivot = 0)
{
    const size_t n = std::strlen(needle);
    if (n == 0 || pivot >= n || len < 0 || static_cast<size_t>(len) < n)
        return nullptr;
    const char* last = hay + (static_cast<size_t>(len) - n) + pivot; // the pivot of the last candidate
    for (const char* p = hay + pivot; p <= last; ++p) {
        p = findByte(p, needle[pivot], static_cast<size_t>(last - p) + 1);
        if (!p)
            return nullptr;
        if (std::memcmp(p - pivot, needle, n) == 0)
            return p - pivot;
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
    const Base64Alphabet& standard = Base64Alphabet::Standard();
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

// The 24-bit value of four checksum characters, or -1 when one is not in the
// alphabet.
int64_t readChecksumBack(const char* alphabet, const char* digits)
{
    auto read = [digits](const Base64Alphabet& abc) -> int64_t {
        uint32_t back = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = abc.of(digits[i]);
            if (d < 0)
                return -1;
            back = (back << 6) | static_cast<uint32_t>(d);
        }
        return back;
    };
    if (!alphabet)
        return read(Base64Alphabet::Standard());
    const Base64Alphabet custom(alphabet);
    return read(custom);
}

} // namespace

CryptoResult pgp_armorEncode(char* out, int32_t* ioLen, const uint8_t* data, int32_t len,
                             const char* beginMarker, const char* endMarker, const char* version,
                             const char* alphabet, uint32_t flags)
{
    if (!ioLen || len < 0 || (len > 0 && !data))
        return CR_BAD_ARGUMENT;
    const char* chars = alphabet ? alphabet : Base64Alphabet::Standard().chars;
    const char pad = chars[64];
    const bool checksum = !(flags & kArmorNoChecksum);
    const bool markers = given(beginMarker) && given(endMarker);
    const bool hasVersion = given(version);
    const bool breaks = !(flags & kArmorNoLineBreaks) || checksum || markers || hasVersion;

    const uint64_t digits = 4ull * ((static_cast<uint64_t>(len) + 2) / 3);
    uint64_t lines = (digits + 63) / 64;
    uint64_t size = digits;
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
    const int32_t whole = len - len % 3;
    for (int32_t i = 0; i < whole; i += 3) {
        const uint32_t v = (static_cast<uint32_t>(data[i]) << 16) | (static_cast<uint32_t>(data[i + 1]) << 8) |
                           data[i + 2];
        w[0] = chars[v >> 18];
        w[1] = chars[(v >> 12) & 63];
        w[2] = chars[(v >> 6) & 63];
        w[3] = chars[v & 63];
        w += 4;
        if (++onLine == 16) {
            newline();
            onLine = 0;
        }
    }
    if (whole < len) {
        const int32_t rest = len - whole;
        const uint32_t v = (static_cast<uint32_t>(data[whole]) << 16) |
                           (rest > 1 ? static_cast<uint32_t>(data[whole + 1]) << 8 : 0u);
        *w++ = chars[v >> 18];
        *w++ = chars[(v >> 12) & 63];
        *w++ = rest > 1 ? chars[(v >> 6) & 63] : pad;
        *w++ = pad;
        ++onLine;
    }
    if (onLine)
        newline();
    if (checksum) {
        const uint32_t crc = pgp_crc24(data, len);
        char* line = w;
        *w++ = '=';
        *w++ = chars[(crc >> 18) & 63];
        *w++ = chars[(crc >> 12) & 63];
        *w++ = chars[(crc >> 6) & 63];
        *w++ = chars[crc & 63];
        newline();
        // Read the checksum back through the alphabet.
        if (readChecksumBack(alphabet, line + 1) != static_cast<int64_t>(crc))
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
    // Found by its blank, which Base64 lines never hold (while a CR ends
    // each of them).
    static const char kBlankHeader[] = "\r\n\r\n \r\n\r\n";
    if (const char* p = findBytes(block, len, kBlankHeader, 4))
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

    // One pass over the text into a buffer that cannot be too small; an
    // empty block (nothing expected) is no message.
    const int32_t upper = pgp_base64UpperBound(b64Len);
    cSecureBuffer decoded;
    if (!decoded.Alloc(static_cast<size_t>(upper)))
        return false;
    int32_t got = 0;
    int32_t size = -1;
    if (pgp_base64DecodeOnce(decoded.data, upper, &got, &size, b64, b64Len, Base64Alphabet::Standard(), nullptr) !=
            CR_OK ||
        size <= 0)
        return false;
    decoded.length = got; // bytes beyond stay zero
    if (upper - size > size / 16 + 4096) {
        // Much of the text was no Base64 (blanks, stray bytes): keep only
        // the room the decoded size needs.
        cSecureBuffer exact;
        if (!exact.Alloc(static_cast<size_t>(size)))
            return false;
        if (got > 0)
            std::memcpy(exact.data, decoded.data, static_cast<size_t>(got));
        exact.length = got;
        decoded.Swap(exact);
    }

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

bool pgp_dearmorMessage(cSecureBuffer& out, const char* text, int32_t len)
{
    return pgp_dearmor(out, text, len, kArmorPgpMessage.begin, kArmorPgpMessage.end, nullptr, nullptr) ||
           pgp_dearmor(out, text, len, kArmorEncodedMessage.begin, kArmorEncodedMessage.end, nullptr, nullptr);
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
    // The block must decode to exactly the expected size: a room of that
    // size refuses a longer one, and the size found tells a shorter one.
    if (expectedLen == 0)
        return false;
    cSecureBuffer decoded;
    if (!decoded.Alloc(static_cast<size_t>(expectedLen)))
        return false;
    int32_t got = 0;
    int32_t size = -1;
    if (pgp_base64DecodeOnce(decoded.data, expectedLen, &got, &size, b64, b64Len, Base64Alphabet::Standard(),
                             nullptr) != CR_OK ||
        size != expectedLen || got != expectedLen)
        return false;
    return std::memcmp(decoded.data, expected, static_cast<size_t>(got)) == 0;
}
