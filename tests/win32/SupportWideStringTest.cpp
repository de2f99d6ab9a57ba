/*
 * Pins down the exact behaviour of the wide and narrow string buffers and their free helper
 * functions: return values, stored lengths, block growth, conversions, and results on null or
 * failed input. Each test builds its own strings and often carries one object through a chain of
 * calls, so a line's expected numbers depend on the lines before it. Two pieces of state outlive a
 * call: the allocation failure switch, which must be set back to 0, and the thread's last error,
 * which the error text is built from. Return values differ between methods: some count the
 * terminating NUL, others do not.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/WideString.h"

TEST(SupportWideString, BlocksAndAppend)
{
    // A null text still yields a real, empty block, so callers can read the buffer without a null
    // check.
    cWCS e(static_cast<const wchar_t*>(nullptr), -1);
    EXPECT_EQ(e.GetCapacity(), 2048);
    EXPECT_EQ(e.GetLength(), 0);
    ASSERT_NE(e.GetBuffer(), nullptr);
    EXPECT_EQ(e.GetBuffer()[0], 0);

    // length + count + 1 == capacity needs a new block; one unit less does not.
    std::wstring t(47, L'k');
    // With 2000 units in place, adding 46 gives 2000 + 46 + 1 = 2047, which fits; adding 47 gives
    // 2048 and moves the text. Append returns the units added plus one for the NUL.
    cWCS a(2000);
    ASSERT_EQ(a.GetCapacity(), 2048);
    wchar_t* block = a.GetBuffer();
    EXPECT_EQ(a.Append(t.c_str(), 46), 47);
    EXPECT_EQ(a.GetBuffer(), block);
    EXPECT_EQ(a.GetCapacity(), 2048);
    cWCS b(2000);
    wchar_t* blockB = b.GetBuffer();
    EXPECT_EQ(b.Append(t.c_str(), 47), 48);
    EXPECT_NE(b.GetBuffer(), blockB); // a new block (of 2048 units again)
    EXPECT_EQ(b.GetCapacity(), 2048);
    EXPECT_EQ(b.GetLength(), 2047);
    EXPECT_EQ(b.GetBuffer()[2047], 0);

    // Appending the string's own text when a new block is needed.
    std::wstring x(1500, L'x');
    // The distinct first unit marks where each copy starts, so a shifted or overlapped second half
    // would fail the comparison.
    x[0] = L'<';
    cWCS c(x.c_str(), -1);
    // 1500 + 1500 + 1 exceeds 2048, so the text moves while the source still points into the old
    // block; that block must stay readable until the copy is done.
    EXPECT_EQ(c.Append(c.GetBuffer(), c.GetLength()), 1501);
    EXPECT_EQ(std::wstring(c.GetBuffer()), x + x);

    cWCS d(L"ab", -1);
    EXPECT_EQ(d.AppendChar(L'c'), 2);
    // Extend adds zero units that count in the stored length (5), while GetTextLength stops at the
    // first NUL (3). UpdateLength later brings the stored length back to 3 and returns 4, the NUL
    // included.
    EXPECT_EQ(d.Extend(2), 3);
    EXPECT_EQ(d.GetLength(), 5);
    EXPECT_EQ(d.GetTextLength(), 3);
    EXPECT_EQ(d.CharFromEnd(0), 0);
    // The index counts back from the last stored unit: 5 - 1 - 2 = 2, the 'c'. Positions outside
    // the string give 0 rather than a read out of bounds.
    EXPECT_EQ(d.CharFromEnd(2), L'c');
    EXPECT_EQ(d.CharFromEnd(5), 0);
    EXPECT_EQ(d.CharFromEnd(-1), 0);
    EXPECT_EQ(d.UpdateLength(), 4);
    EXPECT_EQ(d.GetLength(), 3);
    EXPECT_FALSE(d.IsEmpty());
    cWCS z(4);
    EXPECT_TRUE(z.IsEmpty());
}

TEST(SupportWideString, AssignAndLength)
{
    cWCS s(L"abcdef", -1);
    // Assigning from the start of the own buffer returns the bare length (3), whereas a real copy
    // returns the length plus one, as "bc" does below with 3.
    EXPECT_EQ(s.Assign(s.GetBuffer(), 3), 3); // own buffer: shortened
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.GetBuffer()[3], 0);
    EXPECT_STREQ(s.GetBuffer(), L"abc");
    EXPECT_EQ(s.Assign(s.GetBuffer(), s.GetCapacity()), 0); // too long: unchanged
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.Assign(s.GetBuffer(), -1), 3);
    EXPECT_EQ(s.Assign(s.GetBuffer() + 1, -1), 3); // inside the own text: a copy
    EXPECT_STREQ(s.GetBuffer(), L"bc");
    EXPECT_EQ(s.Set(L"hello", 4), 5);
    EXPECT_STREQ(s.GetBuffer(), L"hell");

    cWCStr n(L"ab\0\0\0", 5);
    EXPECT_EQ(n.GetLength(), 5);
    // -1 measures the text up to its first NUL, giving length 2 and a return of 3; the NULs passed
    // in had been counted until then.
    EXPECT_EQ(n.SetLength(-1), 3);
    EXPECT_EQ(n.GetLength(), 2);
    EXPECT_EQ(n.SetLength(6), 7);
    EXPECT_EQ(n.GetBuffer()[5], 0);
    // Room opens at the first NUL, not at the stored length of 6, so the pointer is two units in
    // and the new length is 2 + 3 = 5.
    wchar_t* room = n.MakeRoom(3);
    ASSERT_EQ(room, n.GetBuffer() + 2);
    EXPECT_EQ(n.GetLength(), 5);
    EXPECT_EQ(n.MakeRoom(0), n.GetBuffer());

    cWCS w(L"x", -1);
    // No code page is involved: each char is widened with its sign, so 0xE9 becomes 0xFFE9. The
    // literal is split because 'A' would otherwise be read as part of the hex escape.
    EXPECT_EQ(w.AppendNarrow("\xE9" "A", 2), 2);
    EXPECT_EQ(w.GetBuffer()[1], static_cast<wchar_t>(0xFFE9));
    EXPECT_EQ(w.GetBuffer()[2], L'A');
    EXPECT_EQ(w.AppendNarrow("q", 0), 0);

    cWCS o(L"zz", -1);
    cWCS p(L"yyy", -1);
    o.Swap(p);
    EXPECT_STREQ(o.GetBuffer(), L"yyy");
    EXPECT_EQ(p.GetLength(), 2);
    o.Free();
    EXPECT_EQ(o.GetBuffer(), nullptr);
    EXPECT_EQ(o.GetCapacity(), 0);
    EXPECT_TRUE(o.IsEmpty());
}

TEST(SupportWideString, NarrowConversions)
{
    cWCStr s("h\xC3\xA9", -1, false, 65001);
    EXPECT_EQ(s.GetLength(), 2);
    EXPECT_EQ(s.GetBuffer()[1], static_cast<wchar_t>(0xE9));
    cWCSFromMbs m("abc", 2);
    EXPECT_STREQ(m.GetBuffer(), L"ab");
    // Two UTF-8 bytes become one unit, and the return adds the NUL: 2. AssignMbs returns the
    // length without it, as "back" giving 4 shows.
    EXPECT_EQ(m.AppendMbs("\xC3\xA9", 2, 65001), 2);
    EXPECT_STREQ(m.GetBuffer(), L"ab\xE9");
    EXPECT_EQ(m.AssignMbs("", 0, 65001), 0);
    EXPECT_EQ(m.GetBuffer()[0], 0);
    const int32_t before = m.AssignMbs("keep", -1);
    EXPECT_EQ(m.SetFromMbs(nullptr, -1, false, 65001), before); // unchanged
    EXPECT_STREQ(m.GetBuffer(), L"keep");

    // A failed allocation leaves no buffer and length 0, and writes nothing.
    std::string longText(5000, 'n');
    // Makes the next string allocation fail; 5000 units outgrow a 2048-unit block, so one is
    // needed. The switch is cleared straight after, or later calls could fail too.
    SetStringAllocFailuresForTest(1);
    m.SetFromMbs(longText.c_str(), -1, false, 65001);
    SetStringAllocFailuresForTest(0);
    EXPECT_EQ(m.GetBuffer(), nullptr);
    EXPECT_EQ(m.GetLength(), 0);
    EXPECT_EQ(m.GetCapacity(), 0);
    EXPECT_EQ(m.AssignMbs("back", -1), 4);
    EXPECT_STREQ(m.GetBuffer(), L"back");

    // A failed append leaves the string usable.
    SetStringAllocFailuresForTest(1);
    // Unlike the failed assignment above, a failed append returns 0 and keeps the old block and
    // text.
    EXPECT_EQ(m.Append(std::wstring(3000, L'w').c_str(), -1), 0);
    SetStringAllocFailuresForTest(0);
    EXPECT_STREQ(m.GetBuffer(), L"back");

    wchar_t wbuf[8];
    EXPECT_EQ(MbsToWide(nullptr, 0, "abc", 3, -1), 3);
    EXPECT_EQ(MbsToWide(wbuf, 8, "\xC3\xA9", 2, 65001), 1);
    // In list form the length runs through the double NUL: 'a', NUL, 'b', NUL and the literal's
    // own closing NUL make 5.
    EXPECT_EQ(MbsToWideList(nullptr, 0, "a\0b\0", -1, true, 65001), 5);
    char nb[8];
    // With -1 the terminator is converted as well: two bytes for the letter plus one NUL.
    EXPECT_EQ(WideToMbs(nullptr, 0, L"\xE9", -1, false, 65001), 3);
    EXPECT_EQ(WideToMbs(nb, 8, L"ab", 2, false, -1), 2);
    EXPECT_EQ(WideToMbs(nb, 1, L"abc", 3, false, -1), 0); // does not fit
}

// Narrow text appended in one pass gives exactly the system's conversion of
// the same bytes: unreadable and cut sequences, surrogate pairs, NULs inside,
// texts longer than the string's block, behind text already there.
TEST(SupportWideString, AppendMbsGivesTheSystemsConversion)
{
    std::string big;
    while (big.size() < 70000)
        big += "Gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93 \xF0\x9F\x98\x80 plain text\r\n";
    // The explicit length of 10 takes in the inner NUL and the literal's closing one (5 + 1 + 3 +
    // 1), so a conversion that stopped at a NUL would come out short.
    const std::string texts[] = {
        "plain",
        "\xC3\xA9t\xC3\xA9",
        "\xF0\x9F\x98\x80 pair",
        "bad \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xFF\xFE",
        "cut \xE2\x82",
        "\xF0\x9F\x98",
        std::string("inner\0nul", 10),
        big,
    };
    for (int32_t cp : {65001, -1, 1252}) {
        for (const std::string& t : texts) {
            // -1 means the default page only to the string functions; the system call needs the
            // actual number.
            const UINT page = static_cast<UINT>(cp == -1 ? GetDefaultCodePage() : cp);
            const int n = MultiByteToWideChar(page, 0, t.data(), static_cast<int>(t.size()), nullptr, 0);
            std::wstring want(static_cast<size_t>(n), L'\0');
            MultiByteToWideChar(page, 0, t.data(), static_cast<int>(t.size()), &want[0], n);
            // The heads cover an empty string, one with a NUL inside, where appending must go by
            // the stored length, and one of 2046 units that leaves almost no room in a 2048-unit
            // block.
            for (const std::wstring& head : {std::wstring(), std::wstring(L"ab\0c", 4), std::wstring(2046, L'h')}) {
                cWCS s(head.data(), static_cast<int32_t>(head.size()));
                EXPECT_EQ(s.AppendMbs(t.data(), static_cast<int32_t>(t.size()), cp), n + 1) << cp << " " << t.size();
                ASSERT_EQ(s.GetLength(), static_cast<int32_t>(head.size()) + n);
                EXPECT_EQ(std::wstring(s.GetBuffer(), static_cast<size_t>(s.GetLength())), head + want) << cp;
                EXPECT_EQ(s.GetBuffer()[s.GetLength()], 0);
            }
        }
    }
    cWCS s(L"x", 1);
    EXPECT_EQ(s.AppendMbs(nullptr, -1, 65001), 1);
    EXPECT_EQ(s.AppendMbs("", 0, 65001), 1);
    EXPECT_EQ(s.AppendMbs("yz", -1, 65001), 3);
    EXPECT_STREQ(s.GetBuffer(), L"xyz");
}

TEST(SupportWideString, HelperFunctions)
{
    EXPECT_EQ(BoundedStrLenW(L"abcdef", 4), 4);
    EXPECT_EQ(BoundedStrLenW(L"ab", -1), 2);
    EXPECT_EQ(BoundedStrLenW(nullptr, 5), 0);
    EXPECT_EQ(CompareTextN(nullptr, nullptr, 3), 0);
    // A null text sorts before any other, with fixed results of -1000 and 1000; two nulls are
    // equal.
    EXPECT_EQ(CompareTextN(nullptr, L"a", 3), -1000);
    EXPECT_EQ(CompareTextN(L"a", nullptr, 3), 1000);
    EXPECT_EQ(CompareTextN(L"abX", L"abY", 2), 0);
    EXPECT_LT(CompareTextN(L"abX", L"abY", 3), 0);

    struct Row {
        const wchar_t* text;
        int32_t n;
        bool keep;
        std::wstring expect; // n units
    };
    // Short text is padded with NULs to n units. Text that fills n gets no terminator unless keep
    // is set, which gives up the last unit: "abc" in 3 becomes "ab" and a NUL.
    const Row rows[] = {
        {L"abc", 5, false, std::wstring(L"abc\0\0", 5)},
        {L"abc", 3, false, std::wstring(L"abc", 3)},
        {L"abc", 3, true, std::wstring(L"ab\0", 3)},
        {nullptr, 3, false, std::wstring(3, L'\0')},
    };
    for (const Row& r : rows) {
        wchar_t out[8];
        for (auto& c : out)
            c = L'#';
        CopyStrW(out, r.text, r.n, r.keep);
        EXPECT_EQ(std::wstring(out, static_cast<size_t>(r.n)), r.expect);
        // The unit just past n must keep its filler, which shows that nothing is written beyond
        // the count.
        EXPECT_EQ(out[r.n], L'#');
    }
    wchar_t untouched = L'#';
    CopyStrW(&untouched, L"x", 0, false);
    EXPECT_EQ(untouched, L'#');
}

TEST(SupportWideString, CodePageRule)
{
    struct Row {
        DWORD platform, major, minor;
        int32_t cp;
    };
    // Platform 1 gets 0 below version 4.90 and 65001 from there on. Platform 2 gets 65001 even at
    // 4.10, so the version alone does not decide.
    const Row rows[] = {
        {1, 4, 0, 0}, {1, 4, 10, 0}, {1, 4, 90, 65001}, {2, 4, 10, 65001}, {2, 6, 1, 65001}, {1, 5, 0, 65001},
    };
    for (const Row& r : rows) {
        OSVERSIONINFOA v{};
        v.dwPlatformId = r.platform;
        v.dwMajorVersion = r.major;
        v.dwMinorVersion = r.minor;
        EXPECT_EQ(CodePageForVersion(v), r.cp) << r.platform << " " << r.major << "." << r.minor;
    }
    EXPECT_EQ(GetDefaultCodePage(), CodePageForVersion(GetOsVersion()));
    EXPECT_EQ(GetOsVersion().dwPlatformId, 2u);
    EXPECT_EQ(GetDefaultCodePage(), 65001);
}

TEST(SupportWideString, SystemErrorText)
{
    cWCSF s;
    s.SetSystemErrorText(ERROR_FILE_NOT_FOUND);
    std::wstring t(s.GetBuffer());
    // Stops the test here on a shorter text, since size() - 6 is unsigned and would wrap round.
    ASSERT_GE(t.size(), 6u);
    EXPECT_EQ(t.substr(t.size() - 6), L" (0x2)");
    EXPECT_EQ(t.find(L'\r'), std::wstring::npos);
    EXPECT_EQ(t.find(L'\n'), std::wstring::npos);

    const DWORD code = 0x2AAAAAA1;
    wchar_t* probe = nullptr;
    const DWORD got = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                         FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, code, 1024, reinterpret_cast<wchar_t*>(&probe), 0, nullptr);
    // Read at once, before another call can replace it; this number becomes the first one in the
    // expected fallback text.
    const DWORD err = GetLastError();
    ASSERT_EQ(got, 0u);
    wchar_t expect[128];
    swprintf(expect, 128, L"FormatMessage error %d, Original error %d (0x%X)", static_cast<int>(err),
             static_cast<int>(code), static_cast<unsigned>(code));
    // -1 tells the method to take the code from the thread's last error, so nothing may come
    // between these two calls.
    SetLastError(code);
    s.SetSystemErrorText(-1);
    EXPECT_STREQ(s.GetBuffer(), expect);
}

TEST(SupportWideString, WindowText)
{
    HWND w = CreateWindowW(L"STATIC", L"window text", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // Starting with text longer than the window's shows that no tail of it survives.
    cWCStr s(L"previous longer content", -1);
    EXPECT_STREQ(s.AssignWindowText(w), L"window text");
    EXPECT_EQ(s.GetLength(), 11);
    SetWindowTextW(w, L"");
    EXPECT_EQ(s.FillFromWindow(w), 0);
    EXPECT_EQ(s.GetLength(), 0);
    DestroyWindow(w);
}

TEST(SupportMbsBuf, LengthsAndAppend)
{
    cMbsBuf a(L"abc", -1, false, 65001);
    EXPECT_EQ(a.GetByteCount(), 4);
    EXPECT_EQ(std::memcmp(a.GetData(), "abc", 4), 0);
    // Built with an explicit count, the buffer reports 3 bytes, without the NUL, yet a NUL still
    // follows the text. Built with -1 it reports 4.
    cMbsBuf b(L"abc", 3, false, 65001);
    EXPECT_EQ(b.GetByteCount(), 3);
    EXPECT_EQ(std::memcmp(b.GetData(), "abc", 4), 0);
    EXPECT_EQ(b.GetCapacity(), 4096);
    EXPECT_EQ(b.GetLength(), 3);

    // Appending after each way of building: the bytes land at the text's end
    // and the buffer keeps its own length convention.
    struct Row {
        const char* name;
        cMbsBuf* buf;
        int32_t expectLength;
    };
    cMbsBuf viaSet;
    viaSet.Set("abc", 3);
    EXPECT_EQ(viaSet.GetByteCount(), 4);
    cMbsBuf viaAlloc;
    char* p = viaAlloc.Alloc(3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(viaAlloc.GetByteCount(), 4);
    std::memcpy(p, "abc", 3);
    cMbsBuf viaAppend;
    viaAppend.Append("abc", 3); // no block: a set
    cMbsBuf viaAssign(L"zzzzzzzz", -1, false, 65001);
    EXPECT_TRUE(viaAssign.AssignWide(L"abc", 3, false, 65001));
    // Buffers that count their NUL end at 3 + 2 + 1 = 6, the others at 5. The last entry began
    // with -1, but its later AssignWide with 3 decides the convention.
    Row rows[] = {{"wide -1", &a, 6},           {"wide 3", &b, 5},         {"set", &viaSet, 6},
                  {"alloc", &viaAlloc, 6},      {"append", &viaAppend, 6}, {"assign 3", &viaAssign, 5}};
    for (Row& r : rows) {
        EXPECT_EQ(r.buf->Append("de", -1), 2) << r.name;
        EXPECT_EQ(r.buf->GetByteCount(), r.expectLength) << r.name;
        EXPECT_STREQ(r.buf->GetData(), "abcde") << r.name;
        EXPECT_EQ(r.buf->GetData()[5], 0) << r.name;
    }

    // Growing into a new block keeps the text.
    std::string big(6000, 'g');
    EXPECT_EQ(a.Append(big.c_str(), -1), 6000);
    // The 6 bytes counted before, NUL included, plus 6000 make 6006, which needs a second
    // 4096-byte step.
    EXPECT_EQ(a.GetByteCount(), 6006);
    EXPECT_EQ(a.GetCapacity(), 8192);
    EXPECT_EQ(std::string(a.GetData()), "abcde" + big);
    EXPECT_EQ(a.Append(nullptr, -1), 0);

    // A shorter conversion into an existing block leaves nothing of the old text.
    cMbsBuf c(L"abcdef", -1, false, 65001);
    EXPECT_TRUE(c.AssignWide(L"xy", -1, false, 65001));
    EXPECT_EQ(c.GetByteCount(), 3);
    EXPECT_STREQ(c.GetData(), "xy");
    // Bytes 2 to 7 cover the rest of "abcdef" and its NUL, so the old tail must be cleared, not
    // just cut off by a terminator.
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(c.GetData()[i], 0) << i;
    EXPECT_TRUE(c.AssignWide(L"\xE9", 1, false, 65001));
    EXPECT_EQ(c.GetByteCount(), 2);

    // Alloc over an existing block starts afresh.
    cMbsBuf d(L"secret", -1, false, 65001);
    ASSERT_NE(d.Alloc(10), nullptr);
    // The byte count covers the requested 10 plus a NUL, while GetLength finds no text yet.
    EXPECT_EQ(d.GetByteCount(), 11);
    EXPECT_EQ(d.GetLength(), 0);
}
