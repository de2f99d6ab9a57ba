// The fast UTF-8 conversions against the system's own converters over
// hostile texts: every result (sizes, units, bytes, failures) must be the
// system's.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/WideString.h"

namespace {

struct WideResult {
    int32_t size = 0;
    int32_t written = 0;
    std::wstring text;
    int32_t shortResult = 0;
    DWORD shortError = 0;
};

struct NarrowResult {
    int32_t size = 0;
    int32_t written = 0;
    std::string text;
    int32_t shortResult = 0;
    DWORD shortError = 0;
};

WideResult SystemWiden(const std::string& in)
{
    WideResult r;
    const int n = static_cast<int>(in.size());
    r.size = MultiByteToWideChar(CP_UTF8, 0, in.data(), n, nullptr, 0);
    r.text.assign(static_cast<size_t>(r.size > 0 ? r.size : 0) + 1, L'\x5A5A');
    r.written = MultiByteToWideChar(CP_UTF8, 0, in.data(), n, &r.text[0], r.size);
    r.text.resize(static_cast<size_t>(r.written > 0 ? r.written : 0));
    if (r.size > 1) {
        std::wstring room(static_cast<size_t>(r.size), L'\0');
        SetLastError(0);
        r.shortResult = MultiByteToWideChar(CP_UTF8, 0, in.data(), n, &room[0], r.size - 1);
        r.shortError = GetLastError();
    }
    return r;
}

WideResult OurWiden(const std::string& in)
{
    WideResult r;
    const int32_t n = static_cast<int32_t>(in.size());
    r.size = MbsToWide(nullptr, 0, in.data(), n, 65001);
    r.text.assign(static_cast<size_t>(r.size > 0 ? r.size : 0) + 1, L'\x5A5A');
    r.written = MbsToWide(&r.text[0], r.size, in.data(), n, 65001);
    EXPECT_EQ(r.text[static_cast<size_t>(r.size > 0 ? r.size : 0)], L'\x5A5A') << "wrote past the room";
    r.text.resize(static_cast<size_t>(r.written > 0 ? r.written : 0));
    if (r.size > 1) {
        std::wstring room(static_cast<size_t>(r.size), L'\0');
        SetLastError(0);
        r.shortResult = MbsToWide(&room[0], r.size - 1, in.data(), n, 65001);
        r.shortError = GetLastError();
    }
    return r;
}

NarrowResult SystemNarrow(const std::wstring& in)
{
    NarrowResult r;
    const int n = static_cast<int>(in.size());
    r.size = WideCharToMultiByte(CP_UTF8, 0, in.data(), n, nullptr, 0, nullptr, nullptr);
    r.text.assign(static_cast<size_t>(r.size > 0 ? r.size : 0) + 1, '\x5A');
    r.written = WideCharToMultiByte(CP_UTF8, 0, in.data(), n, &r.text[0], r.size, nullptr, nullptr);
    r.text.resize(static_cast<size_t>(r.written > 0 ? r.written : 0));
    if (r.size > 1) {
        std::string room(static_cast<size_t>(r.size), '\0');
        SetLastError(0);
        r.shortResult = WideCharToMultiByte(CP_UTF8, 0, in.data(), n, &room[0], r.size - 1, nullptr, nullptr);
        r.shortError = GetLastError();
    }
    return r;
}

NarrowResult OurNarrow(const std::wstring& in)
{
    NarrowResult r;
    const int32_t n = static_cast<int32_t>(in.size());
    r.size = WideToMbs(nullptr, 0, in.data(), n, false, 65001);
    r.text.assign(static_cast<size_t>(r.size > 0 ? r.size : 0) + 1, '\x5A');
    r.written = WideToMbs(&r.text[0], r.size, in.data(), n, false, 65001);
    EXPECT_EQ(r.text[static_cast<size_t>(r.size > 0 ? r.size : 0)], '\x5A') << "wrote past the room";
    r.text.resize(static_cast<size_t>(r.written > 0 ? r.written : 0));
    if (r.size > 1) {
        std::string room(static_cast<size_t>(r.size), '\0');
        SetLastError(0);
        r.shortResult = WideToMbs(&room[0], r.size - 1, in.data(), n, false, 65001);
        r.shortError = GetLastError();
    }
    return r;
}

std::string Hex(const std::string& s)
{
    static const char* d = "0123456789ABCDEF";
    std::string h;
    for (size_t i = 0; i < s.size() && i < 64; ++i) {
        const uint8_t b = static_cast<uint8_t>(s[i]);
        h += d[b >> 4];
        h += d[b & 15];
        h += ' ';
    }
    return h;
}

std::string Hex(const std::wstring& s)
{
    static const char* d = "0123456789ABCDEF";
    std::string h;
    for (size_t i = 0; i < s.size() && i < 32; ++i) {
        const uint16_t u = static_cast<uint16_t>(s[i]);
        for (int k = 12; k >= 0; k -= 4)
            h += d[(u >> k) & 15];
        h += ' ';
    }
    return h;
}

// The system's result and ours agree in every part; false (with the text
// shown) at the first that does not.
bool SameWiden(const std::string& in)
{
    const WideResult want = SystemWiden(in);
    const WideResult got = OurWiden(in);
    const bool same = want.size == got.size && want.written == got.written && want.text == got.text &&
                      want.shortResult == got.shortResult && want.shortError == got.shortError;
    EXPECT_TRUE(same) << "UTF-8 in (" << in.size() << " bytes): " << Hex(in) << "\nsystem " << want.size << "/"
                      << want.written << ": " << Hex(want.text) << "\nours   " << got.size << "/" << got.written
                      << ": " << Hex(got.text) << "\nshort room: system " << want.shortResult << " error "
                      << want.shortError << ", ours " << got.shortResult << " error " << got.shortError;
    return same;
}

bool SameNarrow(const std::wstring& in)
{
    const NarrowResult want = SystemNarrow(in);
    const NarrowResult got = OurNarrow(in);
    const bool same = want.size == got.size && want.written == got.written && want.text == got.text &&
                      want.shortResult == got.shortResult && want.shortError == got.shortError;
    EXPECT_TRUE(same) << "UTF-16 in (" << in.size() << " units): " << Hex(in) << "\nsystem " << want.size << "/"
                      << want.written << ": " << Hex(want.text) << "\nours   " << got.size << "/" << got.written
                      << ": " << Hex(got.text) << "\nshort room: system " << want.shortResult << " error "
                      << want.shortError << ", ours " << got.shortResult << " error " << got.shortError;
    return same;
}

// A byte of a hostile UTF-8 text: ASCII (NUL among it), continuation bytes,
// every kind of lead byte, bytes that never occur.
char HostileByte(std::mt19937& rng)
{
    static const uint8_t kinds[][2] = {{0x00, 0x00}, {0x20, 0x7F}, {0x80, 0xBF}, {0x80, 0xBF}, {0x80, 0xBF},
                                       {0xC0, 0xC1}, {0xC2, 0xDF}, {0xE0, 0xE0}, {0xE1, 0xEC}, {0xED, 0xED},
                                       {0xEE, 0xEF}, {0xF0, 0xF0}, {0xF1, 0xF3}, {0xF4, 0xF4}, {0xF5, 0xFF}};
    const auto& k = kinds[rng() % (sizeof kinds / sizeof kinds[0])];
    return static_cast<char>(k[0] + rng() % (k[1] - k[0] + 1));
}

// A unit of a hostile UTF-16 text: ASCII (NUL among it), two- and
// three-byte units, high and low surrogates alone, in pairs and reversed.
void HostileUnits(std::mt19937& rng, std::wstring& out)
{
    switch (rng() % 9) {
    case 0:
        out += L'\0';
        break;
    case 1:
    case 2:
        out += static_cast<wchar_t>(0x20 + rng() % 0x60);
        break;
    case 3:
        out += static_cast<wchar_t>(0x80 + rng() % 0x780);
        break;
    case 4:
        out += static_cast<wchar_t>(0x800 + rng() % (0xD800 - 0x800));
        break;
    case 5:
        out += static_cast<wchar_t>(0xE000 + rng() % 0x2000);
        break;
    case 6:
        out += static_cast<wchar_t>(0xD800 + rng() % 0x400);
        out += static_cast<wchar_t>(0xDC00 + rng() % 0x400);
        break;
    case 7:
        out += static_cast<wchar_t>(0xD800 + rng() % 0x400);
        break;
    default:
        out += static_cast<wchar_t>(0xDC00 + rng() % 0x400);
        break;
    }
}

void AppendUtf8(std::string& s, uint32_t cp)
{
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A long mostly-ASCII text with words in other scripts, as the road carries.
std::string LongText(std::mt19937& rng, size_t bytes)
{
    static const char* const words[] = {"request", "served", "cache", "Gr\xC3\xBC\xC3\x9F" "e", "Zo\xC3\xAB",
                                        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
                                        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xF0\x9F\x98\x80", "ok"};
    std::string s;
    while (s.size() < bytes) {
        s += words[rng() % (sizeof words / sizeof words[0])];
        s += rng() % 8 ? ' ' : '\n';
    }
    return s;
}

} // namespace

TEST(SupportUtf8Fast, EveryShortByteSequenceAsTheSystemHasIt)
{
    // Every one- and two-byte text, and each between ASCII bytes.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string two{static_cast<char>(a), static_cast<char>(b)};
            if (!SameWiden(two) || !SameWiden("x" + two + "y"))
                return;
        }
    }
    // Every three-byte text whose lead byte opens a three-byte sequence,
    // its other bytes from just below to just above the continuation range;
    // each alone (a text that is well-formed but for it is converted here),
    // cut short, and followed by ASCII.
    for (int a = 0xE0; a <= 0xEF; ++a) {
        for (int b = 0x7E; b <= 0xC1; ++b) {
            for (int c = 0x7E; c <= 0xC1; ++c) {
                const std::string three{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                if (!SameWiden(three) || (c == 0x80 && (!SameWiden(three.substr(0, 2)) || !SameWiden(three + "z"))))
                    return;
            }
        }
    }
    // Four-byte texts over every lead byte from 0xF0 and the range of the
    // second byte, the last two at and beyond the edges of theirs.
    for (int a = 0xF0; a <= 0xF7; ++a)
        for (int b = 0x7E; b <= 0xC1; ++b)
            for (int c : {0x7F, 0x80, 0xA5, 0xBF, 0xC0})
                for (int d : {0x7F, 0x80, 0xBF, 0xC0})
                    if (!SameWiden(std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                                               static_cast<char>(d)}))
                        return;
    // Lead bytes that open no sequence, and stray continuation bytes.
    for (int a = 0x80; a < 0x100; ++a)
        if (!SameWiden(std::string{static_cast<char>(a), '\x80', '\x80', '\x80'}) ||
            !SameWiden(std::string{'q', static_cast<char>(a)}))
            return;
}

TEST(SupportUtf8Fast, EveryCodePointAsTheSystemHasIt)
{
    // Every code point's UTF-8 form (surrogates' forms among them) in one
    // text, and its UTF-16 unit or pair in another.
    std::string utf8;
    std::wstring utf16;
    for (uint32_t cp = 1; cp < 0x110000; cp += cp < 0x10000 ? 1 : 13) {
        AppendUtf8(utf8, cp);
        if (cp < 0x10000) {
            utf16 += static_cast<wchar_t>(cp);
        } else {
            utf16 += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
            utf16 += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        if (cp % 61 == 0) {
            utf8 += ' ';
            utf16 += L' ';
        }
    }
    EXPECT_TRUE(SameWiden(utf8));
    EXPECT_TRUE(SameNarrow(utf16));
    // Each unit alone, and between ASCII: lone surrogates at either end.
    for (uint32_t u = 1; u < 0x10000; u += 1 + (u > 0xE000 ? 7 : 0)) {
        const wchar_t c = static_cast<wchar_t>(u);
        if (!SameNarrow(std::wstring(1, c)) || !SameNarrow(std::wstring{L'a', c, L'b'}))
            return;
    }
    // Empty texts, as the system has them (nothing).
    EXPECT_TRUE(SameWiden(std::string()));
    EXPECT_TRUE(SameNarrow(std::wstring()));
    // A byte-order mark at the start is a character like any other.
    EXPECT_TRUE(SameWiden("\xEF\xBB\xBFtext"));
    EXPECT_TRUE(SameNarrow(L"\xFEFFtext"));
}

TEST(SupportUtf8Fast, HostileTextsAsTheSystemHasThem)
{
    std::mt19937 rng(20240517);
    for (int i = 0; i < 3000; ++i) {
        // Random bytes and units of every kind...
        std::string s;
        const int n = 1 + static_cast<int>(rng() % (i < 2000 ? 24 : 600));
        for (int k = 0; k < n; ++k)
            s += HostileByte(rng);
        if (!SameWiden(s))
            return;
        std::wstring w;
        while (static_cast<int>(w.size()) < n)
            HostileUnits(rng, w);
        if (!SameNarrow(w))
            return;
        // ...and well-formed texts with one of them put in anywhere (at the
        // end among the places), so that a text is refused for its one
        // defect, and otherwise converted here.
        std::string text = LongText(rng, 1 + rng() % 200);
        std::wstring wide;
        for (uint32_t k = 0, m = 1 + rng() % 60; k < m; ++k)
            HostileUnits(rng, wide);
        for (wchar_t& c : wide)
            if ((c >= 0xD800 && c <= 0xDFFF) && rng() % 4)
                c = L'z';
        const size_t at = rng() % (text.size() + 1);
        const size_t wat = rng() % (wide.size() + 1);
        if (i % 3)
            text.insert(at, 1, HostileByte(rng));
        if (i % 2)
            wide.insert(wat, 1, static_cast<wchar_t>(0xD800 + rng() % 0x800));
        if (!SameWiden(text) || !SameNarrow(wide))
            return;
    }
}

TEST(SupportUtf8Fast, LongTextsAsTheSystemHasThem)
{
    std::mt19937 rng(7);
    std::string text = LongText(rng, (4 << 20) + 300000); // past 4 MB
    EXPECT_TRUE(SameWiden(text));
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                                              static_cast<int>(text.size()), nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                        static_cast<int>(wide.size()));
    EXPECT_TRUE(SameNarrow(wide));
    // The same with hostile bytes and units strewn in, a NUL among them, and
    // a text that ends in the middle of a sequence.
    for (int k = 0; k < 2000; ++k) {
        text[rng() % text.size()] = HostileByte(rng);
        wide[rng() % wide.size()] = static_cast<wchar_t>(0xD800 + rng() % 0x800);
    }
    text[text.size() / 2] = '\0';
    wide[wide.size() / 3] = L'\0';
    text += "\xE6\x97";
    wide += L'\xD83D';
    EXPECT_TRUE(SameWiden(text));
    EXPECT_TRUE(SameNarrow(wide));
    // An ASCII text, and one without a single ASCII byte.
    EXPECT_TRUE(SameWiden(std::string(1 << 20, 'a')));
    std::string cjk;
    for (int k = 0; k < 100000; ++k)
        AppendUtf8(cjk, 0x4E00 + static_cast<uint32_t>(rng() % 0x5000));
    EXPECT_TRUE(SameWiden(cjk));
    cjk[cjk.size() / 2] = '\xFF';
    EXPECT_TRUE(SameWiden(cjk));
}
