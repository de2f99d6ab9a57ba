/*
 * Checks a password holder that keeps one password in three blocks: 8-bit text, wide characters
 * and big-endian wide characters. The tests fill it from one form and look at the others, byte by
 * byte where the order of bytes matters. They also cover input that is too long, cut short or of
 * odd length, and the end of a buffer's life, where the blocks are first wiped and then freed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CertificateLib/PasswordBuffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the first n raw bytes, so a caller that wants to see the terminator adds two for it; n
// must not exceed bigEndianSize.
Bytes bigEndianOf(const cPasswordBuffer& p, size_t n) { return Bytes(p.bigEndian, p.bigEndian + n); }

TEST(PasswordBuffer, FreshBlocksAndInitialText)
{
    cPasswordBuffer p;
    ASSERT_NE(p.text, nullptr);
    // Room for 512 bytes and a terminator. The other two blocks take two bytes for each of these:
    // 2 * 513 = 1026.
    EXPECT_EQ(p.textSize, 513u);
    EXPECT_EQ(p.wideSize, 1026u);
    EXPECT_EQ(p.bigEndianSize, 1026u);
    EXPECT_TRUE(p.IsEmpty());
    for (uint32_t i = 0; i < p.textSize; ++i)
        ASSERT_EQ(p.text[i], 0);

    std::string longText(600, 'x');
    cPasswordBuffer q(longText.c_str());
    EXPECT_EQ(q.GetTextLength(), 512u); // at most 512 bytes copied
    cPasswordBuffer r("secret");
    EXPECT_STREQ(r.Text(), "secret");
    // Six bytes are too few and the eight of "secret12" are enough.
    EXPECT_FALSE(r.IsLongEnough());
    cPasswordBuffer s("secret12");
    EXPECT_TRUE(s.IsLongEnough());
    EXPECT_NE(r.Compare(s), 0);
    cPasswordBuffer t("secret12");
    EXPECT_EQ(s.Compare(t), 0);
}

TEST(PasswordBuffer, SetTextUtf8FormsAndByteLength)
{
    // Four two-byte UTF-8 characters are 8 bytes: long enough.
    const char16_t text[] = {0x00E9, 0x00E8, 0x00EA, 0x00EB, 0};
    cPasswordBuffer p;
    // Code page 65001 is UTF-8, so U+00E9 is stored as C3 A9 in the text and as 00 E9 in the
    // big-endian form.
    EXPECT_GT(p.SetText(text, 65001, false), 0);
    EXPECT_EQ(p.GetTextLength(), 8u);
    EXPECT_TRUE(p.IsLongEnough());
    EXPECT_STREQ(p.Text(), "\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB");
    EXPECT_FALSE(p.HasAnsiFallback());
    EXPECT_EQ(bigEndianOf(p, 10), (Bytes{0x00, 0xE9, 0x00, 0xE8, 0x00, 0xEA, 0x00, 0xEB, 0x00, 0x00}));

    const char16_t zhe[] = {0x0416, 0};
    // The same buffer takes a shorter text. Bytes 2 and 3 held 00 E8 and must now be the
    // terminator, or the old password would show behind the new one.
    EXPECT_GT(p.SetText(zhe, 65001, false), 0);
    EXPECT_EQ(bigEndianOf(p, 4), (Bytes{0x04, 0x16, 0x00, 0x00}));
    EXPECT_STREQ(p.Text(), "\xD0\x96");
}

TEST(PasswordBuffer, SetFromWideBuildsAllForms)
{
    const char16_t text[] = {0x00E9, 'a', 0};
    cPasswordBuffer p;
    // A count of -1 takes the text up to its terminator.
    EXPECT_GT(p.SetFromWide(text, -1), 0);
    EXPECT_EQ(bigEndianOf(p, 6), (Bytes{0x00, 0xE9, 0x00, 0x61, 0x00, 0x00}));
    EXPECT_EQ(p.wide[0], 0x00E9);
    EXPECT_EQ(p.wide[1], 'a');
    EXPECT_EQ(p.wide[2], 0);
    EXPECT_EQ(p.wideSize, p.bigEndianSize);
    // A count shorter than the text takes that many characters.
    cPasswordBuffer q;
    EXPECT_GT(q.SetFromWide(text, 1), 0);
    EXPECT_EQ(bigEndianOf(q, 4), (Bytes{0x00, 0xE9, 0x00, 0x00}));
}

TEST(PasswordBuffer, BigEndianInAndBack)
{
    // The same two characters in big-endian and in little-endian order; both must end up
    // big-endian.
    const Bytes forms[] = {{0x00, 0x41, 0x00, 0x42}, {0x41, 0x00, 0x42, 0x00}};
    for (const Bytes& b : forms) {
        cPasswordBuffer p;
        EXPECT_GT(p.SetBigEndian(b.data(), static_cast<uint32_t>(b.size())), 0);
        EXPECT_EQ(bigEndianOf(p, 6), (Bytes{0x00, 0x41, 0x00, 0x42, 0x00, 0x00}));
        // The wide and 8-bit forms are built from the big-endian one, so that has to be set first.
        EXPECT_GT(p.UpdateFromBigEndian(), 0);
        EXPECT_EQ(p.wide[0], u'A');
        EXPECT_EQ(p.wide[1], u'B');
        EXPECT_EQ(p.wide[2], 0);
        EXPECT_STREQ(p.Text(), "AB");
    }
    // An odd length gets a zero byte added.
    const Bytes odd = {0x00, 0x41, 0x00};
    cPasswordBuffer p;
    // The lone third byte and the added zero make one more character, 00 00.
    EXPECT_GT(p.SetBigEndian(odd.data(), 3), 0);
    EXPECT_EQ(bigEndianOf(p, 4), (Bytes{0x00, 0x41, 0x00, 0x00}));
}

TEST(PasswordBuffer, BuildBigEndianFromEightBitText)
{
    cPasswordBuffer p("pw");
    // The wide form is empty: each byte of the 8-bit text becomes 00 byte.
    EXPECT_GT(p.BuildBigEndian(), 0);
    EXPECT_EQ(bigEndianOf(p, 6), (Bytes{0x00, 'p', 0x00, 'w', 0x00, 0x00}));
}

TEST(PasswordBuffer, BmpStringBounds)
{
    const char16_t text[] = {0x0416, 'z', 0};
    uint8_t out[8];
    std::memset(out, 0xEE, sizeof(out));
    // Two characters and a terminator need six bytes, so five are refused with 0. With eight the
    // result is 2, the terminator not counted, and the unused bytes 6 and 7 change from 0xEE to
    // zero.
    EXPECT_EQ(pkcs12_wideToBmpString(out, 5, text, -1), 0);
    EXPECT_EQ(pkcs12_wideToBmpString(out, 8, text, -1), 2);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes{0x04, 0x16, 0x00, 'z', 0, 0, 0, 0}));
}

TEST(PasswordBuffer, WipeZeroesEveryForm)
{
    const char16_t text[] = {'s', 'e', 'c', 0};
    cPasswordBuffer p;
    p.SetText(text, 65001, false);
    p.Wipe();
    for (uint32_t i = 0; i < p.textSize; ++i)
        ASSERT_EQ(p.text[i], 0);
    // wideSize is in bytes, so it is halved to index two-byte characters.
    for (uint32_t i = 0; i < p.wideSize / 2; ++i)
        ASSERT_EQ(p.wide[i], 0);
    for (uint32_t i = 0; i < p.bigEndianSize; ++i)
        ASSERT_EQ(p.bigEndian[i], 0);
    // Wipe leaves the blocks in place, which is why they could be read above; FreeAll gives them
    // up, and the length of a missing text is 0.
    p.FreeAll();
    EXPECT_EQ(p.text, nullptr);
    EXPECT_EQ(p.GetTextLength(), 0u);
}

} // namespace
