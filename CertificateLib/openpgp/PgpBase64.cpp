#include "CertificateLib/openpgp/PgpBase64.h"

#include <cstring>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/openpgp/PgpArmor.h"

namespace {

const char kStandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// ------------------------------------------------------------------ CRC-24

// The CRC-24 register is kept in the top 24 bits of a 32-bit word, so that
// eight input bytes are folded in at once through eight tables (table k: a
// byte followed by k zero bytes).
struct Crc24Tables {
    uint32_t t[8][256];

    Crc24Tables()
    {
        const uint32_t poly = 0x864CFBu << 8;
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t v = i << 24;
            for (int b = 0; b < 8; ++b)
                v = (v & 0x80000000u) ? (v << 1) ^ poly : v << 1;
            t[0][i] = v;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    }
};

const Crc24Tables& crcTables()
{
    static const Crc24Tables tables;
    return tables;
}

// ------------------------------------------------------------------ decoder

// The decoder's state over the text, as one character at a time would leave
// it.
struct Scan {
    int32_t digits = 0;      // digits before the checksum line
    int32_t pads = 0;        // pad characters before it
    int32_t stored = 0;      // bytes written
    int32_t checksumAt = -1; // the "=" at a line start that opens the checksum line
    uint32_t acc = 0;        // the 24-bit accumulator
    int counted = 0;         // digits in the accumulator
    int units = 0;           // 6-bit shifts in it, pad shifts included
    bool lineStart = false;
};

void scanText(uint8_t* out, int32_t room, const uint8_t* t, int32_t len, const Base64Alphabet& abc, Scan& s)
{
    const uint32_t* g0 = abc.group[0];
    const uint32_t* g1 = abc.group[1];
    const uint32_t* g2 = abc.group[2];
    const uint32_t* g3 = abc.group[3];
    int32_t i = 0;
    while (i < len) {
        if (s.counted == 0) {
            // Whole groups of four digits, as a line of the armour holds them.
            while (len - i >= 4) {
                const uint32_t w = g0[t[i]] | g1[t[i + 1]] | g2[t[i + 2]] | g3[t[i + 3]];
                if (w & Base64Alphabet::kNotDigit)
                    break;
                if (out) {
                    if (room - s.stored < 3)
                        break;
                    uint8_t* o = out + s.stored;
                    o[0] = static_cast<uint8_t>(w >> 16);
                    o[1] = static_cast<uint8_t>(w >> 8);
                    o[2] = static_cast<uint8_t>(w);
                    s.stored += 3;
                }
                s.digits += 4;
                s.units = 0;
                s.lineStart = false;
                i += 4;
            }
            if (i >= len)
                break;
        }
        const uint8_t c = t[i];
        switch (abc.kind[c]) {
        case Base64Alphabet::kLineBreak:
            s.lineStart = true;
            break;
        case Base64Alphabet::kPad:
            if (s.lineStart) {
                s.checksumAt = i;
                return;
            }
            ++s.pads;
            s.acc = (s.acc << 6) & 0xFFFFFFu;
            ++s.units;
            break;
        case Base64Alphabet::kDigit:
            s.acc = ((s.acc << 6) | static_cast<uint32_t>(abc.value[c])) & 0xFFFFFFu;
            s.lineStart = false;
            ++s.units;
            ++s.digits;
            if (++s.counted == 4) {
                // A group that does not fit means the room is below the
                // expected size: the call answers 1 without these bytes.
                if (out && room - s.stored >= 3) {
                    out[s.stored] = static_cast<uint8_t>(s.acc >> 16);
                    out[s.stored + 1] = static_cast<uint8_t>(s.acc >> 8);
                    out[s.stored + 2] = static_cast<uint8_t>(s.acc);
                    s.stored += 3;
                }
                s.acc = 0;
                s.counted = 0;
                s.units = 0;
            }
            break;
        default:
            break;
        }
        ++i;
    }
}

int32_t expectedSize(const Scan& s)
{
    if (s.pads > 2)
        return -1;
    static const int32_t extra[3] = {0, 2, 1};
    return (s.digits / 4) * 3 + extra[s.pads];
}

} // namespace

// ------------------------------------------------------------------ alphabet

Base64Alphabet::Base64Alphabet(const char* a)
{
    chars = a ? a : kStandardAlphabet;
    pad = chars[64];
    std::memset(value, -1, sizeof(value));
    // The first occurrence of a character gives its value.
    for (int i = 63; i >= 0; --i)
        value[static_cast<uint8_t>(chars[i])] = static_cast<int8_t>(i);
    value[static_cast<uint8_t>(pad)] = -1;
    for (int c = 0; c < 256; ++c) {
        if (c == '\r' || c == '\n')
            kind[c] = kLineBreak;
        else if (c == static_cast<uint8_t>(pad))
            kind[c] = kPad;
        else if (value[c] >= 0)
            kind[c] = kDigit;
        else
            kind[c] = kIgnored;
        for (int k = 0; k < 4; ++k)
            group[k][c] = kind[c] == kDigit ? static_cast<uint32_t>(value[c]) << (18 - 6 * k) : kNotDigit;
    }
}

const Base64Alphabet& Base64Alphabet::Standard()
{
    static const Base64Alphabet standard(nullptr);
    return standard;
}

int32_t pgp_base64UpperBound(int32_t len)
{
    return len <= 0 ? 2 : (len / 4) * 3 + 2;
}

CryptoResult pgp_base64DecodeOnce(uint8_t* out, int32_t room, int32_t* written, int32_t* expected, const char* text,
                                  int32_t len, const Base64Alphabet& abc, int32_t* consumed)
{
    if (expected)
        *expected = -1;
    if (!text || len < 0)
        return CR_ARMOR_FORMAT;
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text);
    Scan s;
    scanText(out, room, t, len, abc, s);

    const int32_t e = expectedSize(s);
    if (expected)
        *expected = e;
    if (e < 0)
        return CR_ARMOR_FORMAT;
    if (room < e) {
        if (written)
            *written = e;
        return CR_BUFFER_TOO_SMALL;
    }
    // Without an output the first whole group has nowhere to go.
    if (!out && s.digits >= 4)
        return CR_ARMOR_FORMAT;

    bool haveChecksum = false;
    uint32_t checksum = 0;
    int32_t end = len;
    if (s.checksumAt >= 0) {
        const int32_t at = s.checksumAt;
        if (len - at - 1 < 4)
            return CR_CRC_MISMATCH;
        for (int k = 1; k <= 4; ++k) {
            const int d = abc.value[t[at + k]];
            if (d < 0)
                return CR_CRC_MISMATCH;
            checksum = (checksum << 6) | static_cast<uint32_t>(d);
        }
        haveChecksum = true;
        end = at + 5;
    }
    if (s.counted >= 2) {
        // Pad characters have shifted the data into bits 23..; an unpadded
        // tail is shifted there now.
        uint32_t acc = s.acc;
        if (s.units < 4)
            acc = (acc << (6 * (4 - s.units))) & 0xFFFFFFu;
        const int32_t tail = s.counted - 1;
        if (!out || s.stored + tail > e)
            return CR_ARMOR_FORMAT;
        for (int k = 0; k < tail; ++k)
            out[s.stored++] = static_cast<uint8_t>(acc >> (16 - 8 * k));
    }
    if (written)
        *written = s.stored;
    if (consumed)
        *consumed = end;
    if (haveChecksum && checksum != pgp_crc24(out, s.stored))
        return CR_CRC_MISMATCH;
    return CR_OK;
}

// ------------------------------------------------------------------ flat functions

uint32_t pgp_crc24(const uint8_t* data, int32_t len)
{
    const Crc24Tables& tab = crcTables();
    uint32_t crc = 0xB704CEu << 8;
    if (!data || len <= 0)
        return crc >> 8;
    int32_t i = 0;
    auto word = [data](int32_t at) { return byteorder::load32be(data + at); };
    for (; len - i >= 8; i += 8) {
        const uint32_t x = crc ^ word(i);
        const uint32_t y = word(i + 4);
        crc = tab.t[7][x >> 24] ^ tab.t[6][(x >> 16) & 0xFF] ^ tab.t[5][(x >> 8) & 0xFF] ^ tab.t[4][x & 0xFF] ^
              tab.t[3][y >> 24] ^ tab.t[2][(y >> 16) & 0xFF] ^ tab.t[1][(y >> 8) & 0xFF] ^ tab.t[0][y & 0xFF];
    }
    for (; i < len; ++i)
        crc = (crc << 8) ^ tab.t[0][(crc >> 24) ^ data[i]];
    return crc >> 8;
}

namespace {

int32_t countedSize(const char* text, int32_t len, const Base64Alphabet& abc)
{
    Scan s;
    scanText(nullptr, 0, reinterpret_cast<const uint8_t*>(text), len, abc, s);
    return expectedSize(s);
}

CryptoResult decodeWith(uint8_t* out, int32_t* ioLen, const char* text, int32_t len, const Base64Alphabet& abc,
                        int32_t* consumed)
{
    const int32_t room = *ioLen;
    if (out) {
        // A refused call leaves the output as it was: the size is counted
        // before anything is written. (The armour reader's own pass,
        // pgp_base64DecodeOnce, needs no such care.)
        const int32_t e = countedSize(text, len, abc);
        if (e < 0)
            return CR_ARMOR_FORMAT;
        if (room < e) {
            *ioLen = e;
            return CR_BUFFER_TOO_SMALL;
        }
    }
    return pgp_base64DecodeOnce(out, room, ioLen, nullptr, text, len, abc, consumed);
}

} // namespace

int32_t pgp_base64DecodedSize(const char* text, int32_t len, const char* alphabet)
{
    if (!text || len < 0)
        return -1;
    if (!alphabet)
        return countedSize(text, len, Base64Alphabet::Standard());
    const Base64Alphabet custom(alphabet);
    return countedSize(text, len, custom);
}

CryptoResult pgp_base64Decode(uint8_t* out, int32_t* ioLen, const char* text, int32_t len, const char* alphabet,
                              int32_t* consumed)
{
    if (!ioLen)
        return CR_BAD_ARGUMENT;
    if (!text || len < 0)
        return CR_ARMOR_FORMAT;
    if (!alphabet)
        return decodeWith(out, ioLen, text, len, Base64Alphabet::Standard(), consumed);
    const Base64Alphabet custom(alphabet);
    return decodeWith(out, ioLen, text, len, custom, consumed);
}
