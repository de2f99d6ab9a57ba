// The armour's Base64 decoder and CRC-24 against the plain one-character-at-
// a-time forms they replaced, kept here as the reference: every result code,
// length, consumed count and output byte must agree, on random armour bodies
// and on hostile texts.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CertificateLib/openpgp/PgpArmor.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The first 64 characters are the digits in order of value and the one at index 64 is the pad;
// RefAlphabet reads an alphabet string by this layout.
const char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
// Another alphabet: other digits and "." as the pad.
const char kOther[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.";

// ---------------------------------------------------------------- reference

struct RefAlphabet {
    const char* chars;
    char pad;
    int8_t value[256];

    explicit RefAlphabet(const char* a)
    {
        chars = a ? a : kStandard;
        pad = chars[64];
        std::memset(value, -1, sizeof(value));
        // Filling from 63 down to 0 lets the lowest value win if a character occurs twice in the
        // alphabet.
        for (int i = 63; i >= 0; --i)
            value[static_cast<uint8_t>(chars[i])] = static_cast<int8_t>(i);
        // The pad is cleared last, so a pad that is also listed as a digit counts as a pad only.
        value[static_cast<uint8_t>(pad)] = -1;
    }
    bool isPad(char c) const { return c == pad; }
    int of(char c) const { return value[static_cast<uint8_t>(c)]; }
};

// Bit-by-bit CRC in a 24-bit register. Null data or a length of zero or less runs no round and
// gives the start value 0xB704CE.
uint32_t refCrc24(const uint8_t* data, int32_t len)
{
    uint32_t crc = 0xB704CEu;
    for (int32_t i = 0; data && i < len; ++i) {
        crc ^= static_cast<uint32_t>(data[i]) << 16;
        for (int b = 0; b < 8; ++b) {
            crc <<= 1;
            // The shift moves the old top bit to bit 24; the constant has that bit set too, so the
            // XOR brings the register back under 2^24.
            if (crc & 0x1000000u)
                crc ^= 0x1864CFBu;
        }
    }
    return crc & 0xFFFFFFu;
}

// Works out a cap on the decoded length from the counts of digits and pads, or -1 for a null text,
// a negative length or more than two pads. "Zg==" has 2 digits and 2 pads and gives 0 + 1 = 1;
// "QUJDRA=" gives 3 + 2 = 5 although refDecode stores 4 bytes.
int32_t refDecodedSize(const char* text, int32_t len, const char* alphabet)
{
    if (!text || len < 0)
        return -1;
    const RefAlphabet abc(alphabet);
    uint32_t n = 0;
    uint32_t pads = 0;
    bool lineStart = false;
    for (int32_t i = 0; i < len; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lineStart = true;
        } else if (abc.isPad(c)) {
            // A pad that comes first on its line opens the checksum, so counting stops. Characters
            // outside the alphabet leave lineStart alone, so blanks before that pad make no
            // difference. With no line break before it, a pad at the start of the text is an
            // ordinary one.
            if (lineStart)
                break;
            ++pads;
        } else if (abc.of(c) >= 0) {
            ++n;
            lineStart = false;
        }
    }
    if (pads > 2)
        return -1;
    static const uint32_t extra[3] = {0, 2, 1};
    // Digits left over from a group of four add nothing; the pads alone decide the extra bytes.
    // "QQ" therefore gives 0, and refDecode turns it down for want of room.
    return static_cast<int32_t>((n / 4) * 3 + extra[pads]);
}

// The checks run in an order the decoder must share: length pointer, format, room. A short buffer
// gets the needed size in *ioLen. An error met while decoding leaves *ioLen and *consumed as the
// caller had them.
CryptoResult refDecode(uint8_t* out, int32_t* ioLen, const char* text, int32_t len, const char* alphabet,
                       int32_t* consumed)
{
    if (!ioLen)
        return CR_BAD_ARGUMENT;
    const int32_t e = refDecodedSize(text, len, alphabet);
    if (e < 0)
        return CR_ARMOR_FORMAT;
    if (*ioLen < e) {
        *ioLen = e;
        return CR_BUFFER_TOO_SMALL;
    }
    const RefAlphabet abc(alphabet);
    // The room check has passed, so this equals e: spare room in the caller's buffer does not
    // allow more bytes than the counts do.
    const int32_t limit = *ioLen < e ? *ioLen : e;
    int32_t stored = 0;
    uint32_t acc = 0;
    int counted = 0;
    int units = 0;
    bool lineStart = false;
    bool haveChecksum = false;
    uint32_t checksum = 0;
    int32_t i = 0;
    // Writes the top nbytes of the 24-bit group, highest byte first, or nothing if they do not
    // fit. A null output fails here too, so decoding without a buffer gives CR_ARMOR_FORMAT at the
    // first group to be stored.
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
                // Steps over the pad and its four digits, so the consumed count ends right behind
                // the checksum: in "\r\n=AAAAx" the pad is at 2 and i becomes 7, the index of "x".
                i += 5;
                break;
            }
            // A pad inside the data adds six zero bits and counts as a unit but not as a digit.
            // "Zg==" makes the group 0x660000 with counted 2 and units 4, and the one byte stored
            // is 0x66.
            acc = (acc << 6) & 0xFFFFFFu;
            ++units;
            continue;
        }
        const int d = abc.of(c);
        if (d < 0)
            continue;
        // The mask keeps the last four units: in "Zm=9v" the pad makes five, and the bits of "Z"
        // are pushed out before the group is stored.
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
    // Two digits left over give one byte and three give two; a single one holds only 6 bits and is
    // dropped.
    if (counted >= 2) {
        // Missing pads are made up by shifting, so that the first byte sits at bits 16 to 23:
        // "QUJDRA=" ends with 2 digits and 1 pad, is shifted by 6 and yields "D".
        if (units < 4)
            acc = (acc << (6 * (4 - units))) & 0xFFFFFFu;
        if (!store(counted - 1))
            return CR_ARMOR_FORMAT;
    }
    *ioLen = stored;
    if (consumed)
        *consumed = i;
    // Compared after both counts are written, so a wrong checksum still reports how much was
    // stored and read.
    if (haveChecksum && checksum != refCrc24(out, stored))
        return CR_CRC_MISMATCH;
    return CR_OK;
}

// The bare-text forms of dearmouring and the armour check as they were built
// on the two-call decoder: size query, a buffer of that size, decode.
bool refDearmorBare(Bytes& out, const std::string& text)
{
    int32_t size = 0;
    // With no room given, a text of positive size gets the too-small answer and its size; a text
    // of size 0 passes that check and so fails here.
    if (refDecode(nullptr, &size, text.data(), static_cast<int32_t>(text.size()), nullptr, nullptr) != 1)
        return false;
    Bytes decoded(static_cast<size_t>(size));
    int32_t got = size;
    if (refDecode(decoded.data(), &got, text.data(), static_cast<int32_t>(text.size()), nullptr, nullptr) != 0)
        return false;
    decoded.resize(static_cast<size_t>(got));
    out = decoded;
    return true;
}

bool refCheckBare(const std::string& text, const Bytes& expected)
{
    int32_t size = 0;
    if (refDecode(nullptr, &size, text.data(), static_cast<int32_t>(text.size()), nullptr, nullptr) != 1 ||
        size != static_cast<int32_t>(expected.size()))
        return false;
    Bytes decoded(static_cast<size_t>(size));
    int32_t got = size;
    // Stricter than refDearmorBare: a text that stores fewer bytes than its size says is refused,
    // so "QUJDRA=" dearmours to 4 bytes but matches no expected bytes.
    if (refDecode(decoded.data(), &got, text.data(), static_cast<int32_t>(text.size()), nullptr, nullptr) != 0 ||
        got != size)
        return false;
    return decoded == expected;
}

// ---------------------------------------------------------------- inputs

// An armour body as the writer makes it, with its lines ended by CR LF or LF,
// and sometimes spoilt by one changed, dropped or inserted character.
std::string armourBody(std::mt19937& rng, const Bytes& data, bool lf)
{
    int32_t n = 0;
    pgp_armorEncode(nullptr, &n, data.data(), static_cast<int32_t>(data.size()), nullptr, nullptr, nullptr, nullptr,
                    0);
    std::string text(static_cast<size_t>(n), '\0');
    pgp_armorEncode(&text[0], &n, data.data(), static_cast<int32_t>(data.size()), nullptr, nullptr, nullptr, nullptr,
                    0);
    if (lf) {
        std::string t;
        for (char c : text)
            if (c != '\r')
                t += c;
        text = t;
    }
    if (!text.empty() && rng() % 3 == 0) {
        const size_t at = rng() % text.size();
        const char noise[] = "A/=\r\n \t*\x80";
        switch (rng() % 3) {
        case 0:
            text[at] = noise[rng() % (sizeof(noise) - 1)];
            break;
        case 1:
            text.erase(at, 1);
            break;
        default:
            text.insert(at, 1, noise[rng() % (sizeof(noise) - 1)]);
            break;
        }
    }
    return text;
}

// Hostile text: digits, pads, line breaks, blanks and stray bytes in any
// order.
std::string hostile(std::mt19937& rng)
{
    static const char pieces[] = "AQgz09+/=\r\n \t*.-_\x80\xff";
    std::string t;
    const size_t n = rng() % 96;
    for (size_t i = 0; i < n; ++i) {
        if (rng() % 7 == 0)
            t += "\r\n="; // a checksum line start
        else
            t += pieces[rng() % (sizeof(pieces) - 1)];
    }
    if (rng() % 5 == 0)
        t.push_back('\0');
    return t;
}

Bytes randomBytes(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

// Every way of calling the decoder on one text gives what the reference
// gives: code, length, consumed count and the bytes of the whole output.
void expectSameDecoding(const std::string& text, const char* alphabet)
{
    const char* t = text.data();
    const int32_t len = static_cast<int32_t>(text.size());
    const int32_t e = refDecodedSize(t, len, alphabet);
    ASSERT_EQ(pgp_base64DecodedSize(t, len, alphabet), e);
    // Rooms on both sides of the computed size, and larger ones set by the text length. When e is
    // 0 or -1 some entries are negative and are skipped below.
    std::vector<int32_t> rooms = {0, 1, 2, e - 1, e, e + 1, e + 7, len, (len / 4) * 3 + 2, len + 16};
    for (bool withOut : {false, true}) {
        for (int32_t room : rooms) {
            if (room < 0)
                continue;
            // Eight bytes beyond the stated room and a common filler let the last comparison catch
            // a write past the room or into bytes the reference leaves alone.
            Bytes a(static_cast<size_t>(room) + 8, 0xCC), b(a);
            // -7 is no count the reference gives, so it shows whether the consumed count was left
            // unwritten.
            int32_t la = room, lb = room, ca = -7, cb = -7;
            const CryptoResult ra = refDecode(withOut ? a.data() : nullptr, &la, t, len, alphabet, &ca);
            const CryptoResult rb = pgp_base64Decode(withOut ? b.data() : nullptr, &lb, t, len, alphabet, &cb);
            ASSERT_EQ(rb, ra) << "room " << room << (withOut ? "" : " (no output)");
            ASSERT_EQ(lb, la) << "room " << room;
            ASSERT_EQ(cb, ca) << "room " << room;
            ASSERT_EQ(b, a) << "room " << room;
        }
    }
    // Without a length pointer, and without a text.
    EXPECT_EQ(pgp_base64Decode(nullptr, nullptr, t, len, alphabet, nullptr), CR_BAD_ARGUMENT);
}

void expectSameDearmouring(const std::string& text)
{
    Bytes want;
    const bool ok = refDearmorBare(want, text);
    cSecureBuffer out;
    // Old contents make it visible whether a failed dearmouring leaves the buffer as it was.
    ASSERT_TRUE(out.Put("old", 3));
    const bool got = pgp_dearmor(out, text.data(), static_cast<int32_t>(text.size()), nullptr, nullptr, nullptr,
                                 nullptr);
    ASSERT_EQ(got, ok);
    if (ok) {
        ASSERT_EQ(Bytes(out.data, out.data + out.length), want);
        // Whatever the buffer holds beyond the bytes is zero.
        for (int32_t i = out.length; i < out.capacity; ++i)
            ASSERT_EQ(out.data[i], 0) << i;
        // The answer is compared with the reference and not with true, since a text such as
        // "QUJDRA=" dearmours but fails the check against its own bytes.
        ASSERT_EQ(pgp_checkArmor(text.data(), static_cast<int32_t>(text.size()), want.data(),
                                 static_cast<int32_t>(want.size()), nullptr, nullptr),
                  refCheckBare(text, want));
    } else {
        ASSERT_EQ(Bytes(out.data, out.data + out.length), Bytes({'o', 'l', 'd'}));
    }
    // The armour check against other expected bytes: one more, one fewer.
    Bytes longer = want;
    longer.push_back(0);
    EXPECT_EQ(pgp_checkArmor(text.data(), static_cast<int32_t>(text.size()), longer.data(),
                             static_cast<int32_t>(longer.size()), nullptr, nullptr),
              refCheckBare(text, longer));
    if (!want.empty()) {
        Bytes shorter(want.begin(), want.end() - 1);
        EXPECT_EQ(pgp_checkArmor(text.data(), static_cast<int32_t>(text.size()), shorter.data(),
                                 static_cast<int32_t>(shorter.size()), nullptr, nullptr),
                  refCheckBare(text, shorter));
    }
}

TEST(Base64Reference, Crc24OnEveryLengthAndOffset)
{
    std::mt19937 rng(24);
    const Bytes data = randomBytes(rng, 70000);
    for (int32_t off = 0; off < 5; ++off)
        for (int32_t n = 0; n < 80; ++n)
            ASSERT_EQ(pgp_crc24(data.data() + off, n), refCrc24(data.data() + off, n)) << off << " " << n;
    EXPECT_EQ(pgp_crc24(data.data() + 3, 69997), refCrc24(data.data() + 3, 69997));
    EXPECT_EQ(pgp_crc24(data.data(), -5), refCrc24(data.data(), -5));
    EXPECT_EQ(pgp_crc24(nullptr, 10), refCrc24(nullptr, 10));
}

TEST(Base64Reference, ArmourBodiesDecodeAlike)
{
    std::mt19937 rng(64);
    for (int i = 0; i < 1500; ++i) {
        // The first 200 cases take each length from 0 to 199 once; the later ones are random below
        // 3000.
        const size_t n = i < 200 ? static_cast<size_t>(i) : rng() % 3000;
        const std::string text = armourBody(rng, randomBytes(rng, n), i % 2 == 1);
        SCOPED_TRACE(testing::Message() << "case " << i << " (" << n << " bytes)");
        expectSameDecoding(text, nullptr);
        expectSameDearmouring(text);
    }
}

TEST(Base64Reference, HostileTextsDecodeAlike)
{
    std::mt19937 rng(41);
    const std::string fixed[] = {"", "=", "==", "===", "\n=", "\n=AAA", "\n=AAAA", "\r\n=AAAAx", "Zg===",
                                 "Zg==\n=AAAA", "==Zm9v", "Z=m9v", "Zm=9v", "QQ", "QUI", "QUJD", "QUJDRA", "QUJDRA=",
                                 "QUJDRA==", "A\nB\nC\nD\n", "\x80QUJD", std::string("QU\0JD", 5), " = QUJD",
                                 "QUJD\n\n=\x80\x80\x80\x80", "QUJD\n=\n=AAAA", "Zg\n==\n=AAAA",
                                 // Far more blanks than Base64: the reader keeps only the room it needs.
                                 std::string(100000, ' ') + "QUJD\r\n=" + std::string(5000, '\t')};
    for (const std::string& text : fixed) {
        SCOPED_TRACE(testing::Message() << "fixed \"" << text << "\"");
        expectSameDecoding(text, nullptr);
        expectSameDearmouring(text);
    }
    for (int i = 0; i < 6000; ++i) {
        const std::string text = hostile(rng);
        SCOPED_TRACE(testing::Message() << "hostile case " << i);
        // Every third text is decoded with the other alphabet, where "=" is a stray character and
        // "." the pad; dearmouring is compared with the standard one throughout.
        expectSameDecoding(text, i % 3 == 0 ? kOther : nullptr);
        expectSameDearmouring(text);
    }
}

TEST(Base64Reference, OtherAlphabetRoundTrip)
{
    std::mt19937 rng(65);
    for (int i = 0; i < 200; ++i) {
        const Bytes data = randomBytes(rng, rng() % 500);
        int32_t n = 0;
        // No checksum line: the writer opens that line with "=" whatever the
        // alphabet's pad is.
        pgp_armorEncode(nullptr, &n, data.data(), static_cast<int32_t>(data.size()), nullptr, nullptr, nullptr, kOther,
                        kArmorNoChecksum);
        std::string text(static_cast<size_t>(n), '\0');
        ASSERT_EQ(pgp_armorEncode(&text[0], &n, data.data(), static_cast<int32_t>(data.size()), nullptr, nullptr,
                                  nullptr, kOther, kArmorNoChecksum),
                  0);
        EXPECT_EQ(text.find_first_of("+/"), std::string::npos);
        expectSameDecoding(text, kOther);
        // Two spare bytes mean that got must come back changed, as the true length and not the
        // room.
        Bytes back(data.size() + 2);
        int32_t got = static_cast<int32_t>(back.size());
        ASSERT_EQ(pgp_base64Decode(back.data(), &got, text.data(), n, kOther, nullptr), 0);
        back.resize(static_cast<size_t>(got));
        EXPECT_EQ(back, data);
    }
}

} // namespace
