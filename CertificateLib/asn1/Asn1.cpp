// The DER element reader and writers and the object-identifier codec.
#include "CertificateLib/asn1/Asn1.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

CryptoResult parseElement(Asn1Item& it, const uint8_t* in, int32_t len, int depth)
{
    if (!in)
        return CR_MALFORMED_KEY;
    if (len < 2)
        return CR_TRAILING_BYTES;
    const uint32_t avail = static_cast<uint32_t>(len);
    it.element = in;
    it.tag = in[0];
    it.indefinite = 0;
    const uint8_t l = in[1];
    if (l > 0x84)
        return CR_MALFORMED_KEY;
    if (l == 0x80) {
        if (depth >= kAsn1MaxIndefiniteDepth)
            return CR_MALFORMED_KEY;
        it.indefinite = 1;
        it.content = in + 2;
        uint32_t used = 0;
        for (;;) {
            Asn1Item child;
            CryptoResult rc = parseElement(child, in + 2 + used, static_cast<int32_t>(avail - 2 - used), depth + 1);
            if (rc)
                return rc;
            used += static_cast<uint32_t>(child.elementSize); // within avail - 2 - used
            if (child.tag == DER_END_OF_CONTENTS)
                break;
        }
        it.contentLength = static_cast<int32_t>(used);
        it.elementSize = static_cast<int32_t>(used + 2);
        return CR_OK;
    }
    uint32_t header = 2;
    uint32_t length = l;
    if (l > 0x80) {
        const uint32_t n = l - 0x80u;
        if (avail - 2 < n) // the length octets themselves must be inside the input
            return CR_TRAILING_BYTES;
        length = 0;
        for (uint32_t i = 0; i < n; ++i)
            length = (length << 8) | in[2 + i];
        header += n;
    }
    if (length > avail - header)
        return CR_TRAILING_BYTES;
    it.contentLength = static_cast<int32_t>(length);
    it.content = in + header;
    it.elementSize = static_cast<int32_t>(header + length);
    return CR_OK;
}

} // namespace

Asn1Item::Asn1Item() : tag(0), contentLength(0), content(nullptr), element(nullptr), elementSize(0), indefinite(0) {}

CryptoResult Asn1Item::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen, int expectedTag)
{
    CryptoResult rc = parseElement(*this, in, len, 0);
    if (rc)
        return rc;
    if (rest)
        *rest = element + elementSize;
    if (restLen)
        *restLen = len - elementSize;
    if (expectedTag == -1 || expectedTag == tag || expectedTag == (tag & DER_TAG_NUMBER_MASK))
        return CR_OK;
    return CR_UNEXPECTED_TAG;
}

CryptoResult Asn1Item::ParseInteger(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen)
{
    return Parse(in, len, rest, restLen, DER_INTEGER);
}

bool Asn1Item::IsContextSpecific() const { return (tag & DER_CONTEXT_SPECIFIC) != 0; }

int Asn1Item::GetContextNumber() const { return IsContextSpecific() ? (tag & 0x0F) : -1; }

int Asn1Item::CompareInteger(uint32_t v) const
{
    int32_t n = contentLength > 0 ? contentLength : 0;
    const uint8_t* p = content;
    if (!p)
        n = 0;
    for (int32_t i = 0; i + 4 < n; ++i)
        if (p[i])
            return 1;
    uint32_t x = 0;
    for (int32_t i = n > 4 ? n - 4 : 0; i < n; ++i)
        x = (x << 8) | p[i];
    return x > v ? 1 : (x < v ? -1 : 0);
}

bool Asn1Item::GetInt32(int32_t* out) const
{
    const int32_t n = content && contentLength > 0 ? contentLength : 0;
    uint32_t x = 0;
    for (int32_t i = 0; i < n && i < 4; ++i)
        x = (x << 8) | content[i];
    if (out)
        *out = static_cast<int32_t>(x);
    return n > 4;
}

size_t der_writeHeader(uint32_t contentLength, uint8_t tag, uint8_t* out)
{
    size_t n = 0;
    if (contentLength >= 128)
        for (uint32_t v = contentLength; v; v >>= 8)
            ++n;
    if (out) {
        out[0] = tag;
        if (n == 0) {
            out[1] = static_cast<uint8_t>(contentLength);
        } else {
            out[1] = static_cast<uint8_t>(0x80 | n);
            for (size_t i = 0; i < n; ++i)
                out[2 + i] = static_cast<uint8_t>(contentLength >> (8 * (n - 1 - i)));
        }
    }
    return 2 + n;
}

int32_t Asn1Item::PrepareWrite(uint8_t t, int32_t len)
{
    tag = t;
    contentLength = len < 0 ? 0 : len;
    content = nullptr;
    element = nullptr;
    indefinite = 0;
    elementSize = static_cast<int32_t>(der_writeHeader(static_cast<uint32_t>(contentLength), t, nullptr)) + contentLength;
    return elementSize;
}

int32_t Asn1Item::WriteHeader(uint8_t* buf, int32_t bufLen, int32_t* pos)
{
    if (!buf || bufLen < 0 || elementSize <= 0)
        return 0;
    const int32_t at = pos ? *pos : 0;
    if (at < 0 || at > bufLen || elementSize > bufLen - at)
        return 0;
    if (!pos && bufLen != elementSize)
        return 0;
    uint8_t* p = buf + at;
    const int32_t h = static_cast<int32_t>(der_writeHeader(static_cast<uint32_t>(contentLength), tag, p));
    element = p;
    content = p + h;
    if (pos)
        *pos = at + elementSize;
    return h;
}

CryptoResult Asn1Item::WriteContent(const void* bytes, int32_t count)
{
    if (!content || count != contentLength || (count && !bytes))
        return CR_DER_ENCODING;
    if (count)
        std::memcpy(const_cast<uint8_t*>(content), bytes, static_cast<size_t>(count));
    return CR_OK;
}

CryptoResult Asn1BitString::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen)
{
    unusedBits = 0;
    CryptoResult rc = item.Parse(in, len, rest, restLen, -1);
    if (rc)
        return rc;
    if (item.tag != DER_BIT_STRING)
        return CR_MALFORMED_KEY;
    if (item.contentLength <= 0 || item.indefinite)
        return CR_MALFORMED_KEY; // no unused-bits byte to read
    if (item.content[0] <= 7) {
        unusedBits = item.content[0];
        item.content += 1;
        item.contentLength -= 1;
    }
    return CR_OK;
}

int32_t Asn1BitString::PrepareWrite(int32_t contentLength)
{
    unusedBits = 0;
    return item.PrepareWrite(DER_BIT_STRING, contentLength + 1);
}

int32_t Asn1BitString::WriteHeader(uint8_t* buf, int32_t bufLen, int32_t* pos)
{
    const int32_t h = item.WriteHeader(buf, bufLen, pos);
    if (h) {
        uint8_t* c = const_cast<uint8_t*>(item.content);
        c[0] = 0;
        item.content = c + 1;
    }
    return h;
}

CryptoResult Asn1BitString::WriteContent(const void* bytes, int32_t count)
{
    if (!item.content || count != item.contentLength - 1 || (count && !bytes))
        return CR_DER_ENCODING;
    if (count)
        std::memcpy(const_cast<uint8_t*>(item.content), bytes, static_cast<size_t>(count));
    return CR_OK;
}

int32_t Asn1Integer::PrepareWrite(uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    first = 3;
    for (int i = 0; i < 4; ++i)
        if (bytes[i]) {
            first = i;
            break;
        }
    // A set top bit would read back as a negative number: keep one 00 before it.
    if (first > 0 && (bytes[first] & 0x80))
        --first;
    return item.PrepareWrite(DER_INTEGER, 4 - first);
}

CryptoResult Asn1Integer::WriteContent() { return item.WriteContent(bytes + first, 4 - first); }

// ---- identifier codec ----

char* oid_toText(char* out, const uint8_t* content, int32_t length)
{
    if (!out || !content || length <= 0)
        return nullptr;
    // Scratch room for the longest text the 246-character rule lets through:
    // 245 characters, '.', ten digits and the terminator.
    char scratch[kOidTextSize + 8];
    size_t used = 0;
    int32_t i = 0;
    bool firstArc = true;
    while (i < length) {
        uint32_t v = 0;
        for (;;) {
            const uint8_t b = content[i++];
            if (v > (0xFFFFFFFFu >> 7))
                return nullptr; // arc beyond 32 bits
            v = (v << 7) | (b & 0x7Fu);
            if (!(b & 0x80) || i >= length)
                break;
        }
        int n;
        if (firstArc) {
            const uint32_t a1 = v < 40 ? 0 : (v < 80 ? 1 : 2);
            n = std::snprintf(scratch, sizeof scratch, "%u.%u", a1, v - 40 * a1);
            firstArc = false;
        } else {
            if (used >= 246)
                return nullptr;
            n = std::snprintf(scratch + used, sizeof scratch - used, ".%u", v);
        }
        if (n < 0 || static_cast<size_t>(n) >= sizeof scratch - used)
            return nullptr;
        used += static_cast<size_t>(n);
    }
    if (used >= kOidTextSize)
        return nullptr; // the text would not fit the caller's buffer
    std::memcpy(out, scratch, used + 1);
    std::memset(scratch, 0, sizeof scratch);
    return out;
}

namespace {

// Reads one decimal arc; returns false when none is there or it overflows.
bool readArc(const char*& p, uint32_t* v)
{
    if (*p < '0' || *p > '9')
        return false;
    uint32_t x = 0;
    while (*p >= '0' && *p <= '9') {
        const uint32_t d = static_cast<uint32_t>(*p - '0');
        if (x > (0xFFFFFFFFu - d) / 10)
            return false;
        x = x * 10 + d;
        ++p;
    }
    if (*p == '.')
        ++p;
    else if (*p)
        return false;
    *v = x;
    return true;
}

bool putBase128(uint8_t* buf, size_t room, size_t* n, uint32_t v)
{
    uint8_t tmp[5];
    int k = 0;
    do {
        tmp[k++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v);
    if (room - *n < static_cast<size_t>(k))
        return false;
    while (k--)
        buf[(*n)++] = static_cast<uint8_t>(tmp[k] | (k ? 0x80 : 0));
    return true;
}

} // namespace

int32_t oid_fromText(uint8_t* out, int32_t* size, const char* text)
{
    if (!text)
        return 0;
    uint8_t scratch[256];
    size_t n = 0;
    const char* p = text;
    uint32_t first = 0, second = 0;
    if (!readArc(p, &first))
        return 0;
    if (!*p && p[-1] != '.') {
        second = 0; // a single arc
        if (first > 0xFFFFFFFFu / 40)
            return 0;
        if (!putBase128(scratch, sizeof scratch, &n, first * 40))
            return 0;
    } else {
        if (!readArc(p, &second))
            return 0;
        if (first > (0xFFFFFFFFu - second) / 40)
            return 0;
        if (!putBase128(scratch, sizeof scratch, &n, first * 40 + second))
            return 0;
        while (*p) {
            uint32_t v;
            if (!readArc(p, &v) || !putBase128(scratch, sizeof scratch, &n, v))
                return 0;
        }
    }
    if (p[-1] == '.')
        return 0; // trailing dot
    if (size && *size < static_cast<int32_t>(n)) {
        *size = static_cast<int32_t>(n);
        return -1;
    }
    if (out)
        std::memcpy(out, scratch, n);
    if (size)
        *size = static_cast<int32_t>(n);
    return static_cast<int32_t>(n);
}

Asn1Oid::~Asn1Oid() { std::free(text); }

CryptoResult Asn1Oid::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen)
{
    CryptoResult rc = item.Parse(in, len, rest, restLen, -1);
    if (rc)
        return rc;
    if (item.tag != DER_OID)
        return CR_MALFORMED_KEY;
    if (item.indefinite)
        return CR_DER_ENCODING;
    char buf[kOidTextSize];
    if (!oid_toText(buf, item.content, item.contentLength))
        return CR_DER_ENCODING;
    const size_t n = std::strlen(buf);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (!copy)
        return CR_NO_MEMORY_DER;
    std::memcpy(copy, buf, n + 1);
    std::free(text);
    text = copy;
    return CR_OK;
}

bool Asn1Oid::MatchesPath(const char* const* names) const
{
    const char* t = Text();
    return t && oid_checkNamePath(t, names, 0) == CR_OK;
}

bool Asn1Oid::MatchesPathPrefix(const char* const* names, int n) const
{
    const char* t = Text();
    return t && n > 0 && oid_checkNamePath(t, names, n) == CR_OK;
}

int32_t Asn1Oid::PrepareWrite(const char* dotted)
{
    writeText = dotted;
    int32_t n = oid_fromText(nullptr, nullptr, dotted);
    if (n < 0)
        n = 0;
    return item.PrepareWrite(DER_OID, n);
}

CryptoResult Asn1Oid::WriteContent()
{
    if (!writeText || !item.content)
        return CR_DER_ENCODING;
    uint8_t buf[256];
    int32_t size = sizeof buf;
    const int32_t n = oid_fromText(buf, &size, writeText);
    if (n <= 0 || n != item.contentLength)
        return CR_DER_ENCODING;
    return item.WriteContent(buf, n);
}

CryptoResult Asn1AlgorithmId::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen)
{
    row = nullptr;
    parameters = Asn1Item();
    CryptoResult rc = item.Parse(in, len, rest, restLen, DER_SEQUENCE);
    if (rc)
        return rc;
    const uint8_t* p;
    int32_t left;
    rc = algorithm.Parse(item.content, item.contentLength, &p, &left);
    if (rc)
        return rc;
    const OidEntry* found = nullptr;
    if (!oid_getNamePath(nullptr, 0, algorithm.text, &found) || !found)
        return CR_UNKNOWN_ALG_ID;
    if (left > 0) {
        rc = parameters.Parse(p, left, &p, &left, -1);
        if (rc)
            return rc;
        if (left > 0)
            return CR_TRAILING_BYTES;
    }
    row = found;
    return CR_OK;
}

CryptoResult DigestInfo::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen)
{
    CryptoResult rc = item.Parse(in, len, rest, restLen, DER_SEQUENCE);
    if (rc)
        return rc;
    const uint8_t* p;
    int32_t left;
    rc = digestAlgorithm.Parse(item.content, item.contentLength, &p, &left);
    if (rc)
        return rc;
    return digest.Parse(p, left, nullptr, nullptr, DER_OCTET_STRING);
}
