// The password road of encoding: packets, armour, Version line, pool state
// and failures, read back with the library's packet functions.
#include <gtest/gtest.h>

#include "tests/win32/FastSeeds.h"
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/EncodeCommand.h"
#include "app/MessageEncoding.h"
#include "CertificateLib/PasswordBuffer.h"
#include "support/SeedGather.h"
#include "tests/peers/MessageKit.h"

namespace {

// Encodes texts under a password, then takes the armour apart again to check each layer. Encode
// turns the owner window's caption into the Version text, passes it with the message to
// EncodeByPassword and returns the armour as UTF-8. A test then either hands that armour to
// kit::decodeByPassword for a round trip or opens it with InnerPacket, for which WholeInnerPacket
// builds the reference bytes. A FastSeeds object lives through each test that encodes, except the
// last, which waits for the real gatherer.
const char kPassword[] = "correct horse 17";

// Fast seed gathering in a folder of this suite's own.
class FastSeeds : public fastseeds::FastSeeds {
public:
    // With failThread true the gathering fails, and encoding is expected to fail with it.
    explicit FastSeeds(bool failThread = false) : fastseeds::FastSeeds(failThread, L"gs_encode_seed") {}
};

// 65001 is the UTF-8 code page. A null buffer from the converter gives an empty string.
std::string Utf8(const std::wstring& w)
{
    cMbsBuf b(w.c_str(), static_cast<int32_t>(w.size()), false, 65001);
    return std::string(b.GetData() ? b.GetData() : "", static_cast<size_t>(b.GetByteCount()));
}

// The text is read up to its first zero character, and a null buffer counts as empty.
std::string Narrow(const cWCS& s) { return Utf8(std::wstring(s.GetBuffer() ? s.GetBuffer() : L"")); }

// A window that exists only to carry a caption. It lacks WS_VISIBLE, so it never appears, and it
// is destroyed at the end of the scope on the thread that created it, as DestroyWindow requires.
class Captioned {
public:
    explicit Captioned(const std::wstring& caption)
    {
        hwnd_ = CreateWindowExW(0, L"STATIC", caption.c_str(), WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    }
    ~Captioned() { DestroyWindow(hwnd_); }
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_;
};

// An empty result means that EncodeByPassword refused or failed, so callers check for it first.
// EncodeByPassword appends to its out text; out is new in each call, which puts the armour at
// offset 0.
std::string Encode(const std::wstring& text, HWND owner = nullptr, const char* password = kPassword)
{
    cWCS out;
    // The encode command's Version text: the owner's caption.
    char version[256];
    ReadVersionTitle(owner, version);
    if (!EncodeByPassword(version, out, text.c_str(), static_cast<int32_t>(text.size()), 9, password))
        return std::string();
    return Narrow(out);
}

// Gives the text between "Version: " and the line break. With the label at 33 and the break at 53,
// it takes 53 - 33 - 9 = 11 characters from offset 42. A missing line and an empty one both give
// an empty string, so a test for absence has to search the armour itself.
std::string VersionLine(const std::string& armour)
{
    const size_t at = armour.find("Version: ");
    if (at == std::string::npos)
        return std::string();
    const size_t end = armour.find_first_of("\r\n", at);
    return armour.substr(at + 9, end - at - 9);
}

// MB_ERR_INVALID_CHARS makes the count come back as 0 for malformed bytes. An empty input would
// give 0 as well, hence the separate check in front.
bool ValidUtf8(const std::string& s)
{
    return s.empty() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()),
                                            nullptr, 0) > 0;
}

TEST(MessageEncoding, RoundTripsTexts)
{
    FastSeeds seeds;
    std::wstring large;
    for (int i = 0; large.size() < 300000; ++i)
        large += L"Zeile " + std::to_wstring(i) + L": gr\u00fc\u00dfe \u0416\u0443\u043a \u6771\u4eac\r\n";
    const std::wstring texts[] = {
        L"Hello, world.",
        L"\u00c4rger \u00fcber \u00f6l, \u0416\u0443\u043a, \u6771\u4eac, \U0001F510 done",
        L"first\r\n\r\n\r\nafter three breaks\r\n",
        L"\r\n",
        large,
    };
    for (const std::wstring& t : texts) {
        const std::string armour = Encode(t);
        ASSERT_FALSE(armour.empty()) << t.size();
        EXPECT_EQ(armour.rfind("-----BEGIN ENCODED MESSAGE-----", 0), 0u);
        EXPECT_NE(armour.find("-----END ENCODED MESSAGE-----"), std::string::npos);
        const kit::Decoded d = kit::decodeByPassword(armour, kPassword);
        EXPECT_EQ(d.rc, 0) << t.size();
        // Algorithm 2 is ZLIB in OpenPGP, the id that WholeInnerPacket compresses with too.
        EXPECT_EQ(d.compression, 2u);
        // Compared as a bool so that a mismatch does not print the 300,000-unit text.
        EXPECT_TRUE(d.text == Utf8(t)) << t.size();
        EXPECT_NE(kit::decodeByPassword(armour, "wrong password").rc, 0);
    }
}

TEST(MessageEncoding, PacketLayout)
{
    FastSeeds seeds;
    const std::string armour = Encode(L"layout");
    cSecureBuffer raw;
    ASSERT_TRUE(pgp_dearmor(raw, armour.c_str(), static_cast<int32_t>(armour.size()), kArmorEncodedMessage.begin,
                            kArmorEncodedMessage.end, nullptr, nullptr));
    kit::Collector c;
    ASSERT_EQ(pgp_walkPackets(raw.data, raw.length, &c), 0);
    ASSERT_EQ(c.packets.size(), 2u);
    EXPECT_EQ(raw.data[0], 0xC3); // new-form header, tag 3
    const kit::Bytes& sk = c.packets[0].body;
    // Version and cipher make 2 bytes; the key derivation fields 11 (type, hash, 8 of salt,
    // count); the encrypted part holds a cipher byte and the 32-byte session key. That is 46 in
    // all, and puts the count at offset 2 + 1 + 1 + 8 = 12.
    ASSERT_EQ(sk.size(), 2u + 11u + 1u + 32u);
    EXPECT_EQ(sk[0], 4);    // version
    EXPECT_EQ(sk[1], 9);    // AES-256
    EXPECT_EQ(sk[2], 3);    // iterated and salted
    EXPECT_EQ(sk[3], 2);    // SHA-1
    // The count is coded in one byte: (16 + low nibble) << (high nibble + 6), so 0x60 gives 16 <<
    // 12 = 65536.
    EXPECT_EQ(sk[12], 0x60); // 65536 octets
    EXPECT_EQ(c.packets[1].tag, 18);
    EXPECT_EQ(c.packets[1].body[0], 1);
    // 1 version byte + 16 prefix + 2 check + inner + 22 MDC.
    EXPECT_GT(c.packets[1].body.size(), 1u + 18u + 22u);
}

// The inner packet of an encoded message, decrypted by hand.
kit::Bytes InnerPacket(const std::string& armour)
{
    // Goes through the layers in order: armour, packets, session key, decryption, integrity check.
    // A failure at any of them returns an empty result, which callers must rule out before they
    // read the bytes.
    cSecureBuffer raw;
    if (!pgp_dearmor(raw, armour.c_str(), static_cast<int32_t>(armour.size()), kArmorEncodedMessage.begin,
                     kArmorEncodedMessage.end, nullptr, nullptr))
        return {};
    kit::Collector c;
    if (pgp_walkPackets(raw.data, raw.length, &c) != 0 || c.packets.size() != 2)
        return {};
    uint8_t alg = 0;
    uint8_t key[32];
    // Goes in as the room in key, 32 bytes.
    int32_t kl = 32;
    if (pgp_readSkesk(&alg, key, &kl, c.packets[0].body.data(), static_cast<int32_t>(c.packets[0].body.size()),
                      kPassword) != 0)
        return {};
    cSymAlgHandle aes;
    if (sym_create(aes.out(), 9, key, 32) != 0)
        return {};
    // The first body byte is the packet's version and is not encrypted, so decryption starts one
    // byte in.
    kit::Bytes pt(c.packets[1].body.begin() + 1, c.packets[1].body.end());
    // No IV is passed: the randomness sits in the 16-byte prefix at the head of the plaintext,
    // which is decrypted along with the rest.
    sym_cfbInit(aes.get(), nullptr);
    sym_cfbDecrypt(aes.get(), pt.data(), pt.data(), pt.size());
    const uint8_t* inner = nullptr;
    int32_t innerLen = 0;
    // 16 is the AES block size, which fixes the length of the prefix. The check narrows the
    // plaintext to what lies between the 18 bytes in front and the 22 of the MDC.
    if (pgp_checkSeipdPlaintext(&inner, &innerLen, 16, pt.data(), static_cast<int32_t>(pt.size())) != 0)
        return {};
    return kit::Bytes(inner, inner + innerLen);
}

TEST(MessageEncoding, LiteralPacket)
{
    FastSeeds seeds;
    // Decrypt by hand to look at the literal packet's fields.
    const std::string armour = Encode(L"lit");
    // Taken after the encoding, so the packet's date cannot be later. The check below allows it to
    // be up to 120 seconds older.
    const uint32_t before = static_cast<uint32_t>(time(nullptr));
    const kit::Bytes innerBytes = InnerPacket(armour);
    ASSERT_FALSE(innerBytes.empty());
    const uint8_t* inner = innerBytes.data();
    const int32_t innerLen = static_cast<int32_t>(innerBytes.size());
    kit::Collector ic;
    ASSERT_EQ(pgp_walkPackets(inner, innerLen, &ic), 0);
    ASSERT_EQ(ic.packets.size(), 1u);
    EXPECT_EQ(inner[0], 0xA3); // old form, tag 8, indeterminate length
    kit::Bytes lit;
    ASSERT_EQ(kit::decompress(ic.packets[0].body, lit), 0u);
    ASSERT_GT(lit.size(), 2u);
    EXPECT_EQ(lit[0], 0xCB); // new form, tag 11
    // The body is 6 + 3 = 9 bytes, short enough for a single length byte, so the header is two
    // bytes long.
    const uint8_t* body = lit.data() + 2;
    EXPECT_EQ(body[0], 'b');
    EXPECT_EQ(body[1], 0);
    const uint32_t date = (uint32_t(body[2]) << 24) | (uint32_t(body[3]) << 16) | (uint32_t(body[4]) << 8) | body[5];
    EXPECT_LE(date, before);
    EXPECT_GE(date + 120, before);
    // The text follows the format byte, the name length and four date bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(body + 6), 3), "lit");
}

// The inner packet as built whole: the text converted by the system's
// converter into the literal packet (format 'b', no name, the date), framed,
// then compressed in one call behind the compressed packet's header.
kit::Bytes WholeInnerPacket(const std::wstring& text, uint32_t date)
{
    const int n = static_cast<int>(text.size());
    // The first conversion only counts the bytes, so that the body can be sized for the second
    // one.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), n, nullptr, 0, nullptr, nullptr);
    kit::Bytes body(6 + static_cast<size_t>(bytes));
    body[0] = 'b';
    body[1] = 0;
    // Writes the date with its high byte first: 0x65000001 becomes 65 00 00 01.
    for (int k = 0; k < 4; ++k)
        body[2 + k] = static_cast<uint8_t>(date >> (24 - 8 * k));
    if (WideCharToMultiByte(CP_UTF8, 0, text.data(), n, reinterpret_cast<char*>(body.data() + 6), bytes, nullptr,
                            nullptr) != bytes)
        return {};
    cPacketBuffer literal(11, body.data(), body.size());
    cSecureBuffer framed;
    if (!literal.WriteTo(framed, false))
        return {};
    // Holds the worst-case size going in and the compressed size coming out, to which inner is cut
    // at the end.
    uint32_t zlen = cmp_getBound(2, static_cast<uint32_t>(framed.length));
    kit::Bytes inner(2 + static_cast<size_t>(zlen));
    // 0xA3 is 0x80 | 8 << 2 | 3. Length type 3 has no length field, so the algorithm byte follows
    // at once and the compressed data starts at offset 2.
    inner[0] = 0xA3;
    inner[1] = 2;
    if (cmp_compressById(2, inner.data() + 2, &zlen, framed.data, static_cast<uint32_t>(framed.length)) != cae_ok)
        return {};
    inner.resize(2 + zlen);
    return inner;
}

TEST(MessageEncoding, InnerPacketIsTheWholeOneByteForByte)
{
    // The literal packet is compressed piece by piece as it is made; the
    // inner packet must be the one built whole, for texts whose literal
    // packet ends at and beside its chunk edges, with surrogate pairs and
    // three-byte characters at the edges of the pieces converted, with lone
    // surrogates (converted by the system, replacement characters and all),
    // and past 4 MB.
    FastSeeds seeds;
    // The i / 13 term shifts the letters every 13 units, so the pattern repeats after 169 units
    // instead of 26. As 4096 is no multiple of 169, a chunk that is dropped, doubled or swapped
    // changes the bytes.
    const auto ascii = [](size_t n) {
        std::wstring t;
        for (size_t i = 0; i < n; ++i)
            t += static_cast<wchar_t>(L'a' + (i * 7 + i / 13) % 26);
        return t;
    };
    const std::wstring pair = L"\U0001F510";
    std::wstring mixed;
    while (mixed.size() < 40000)
        mixed += L"gr\u00fc\u00dfe \u6771\u4eac " + pair + L" line " + std::to_wstring(mixed.size()) + L"\r\n";
    std::wstring large;
    while (large.size() < (4u << 20) + 300000)
        large += L"Zeile " + std::to_wstring(large.size()) + L": gr\u00fc\u00dfe \u6771\u4eac " + pair + L"\r\n";
    // The literal body is 6 bytes longer than the text, so ascii(4096 - 6) fills 4096 exactly and
    // its neighbour stays one short. ascii(16383) puts the next unit at index 16383, the last one
    // before the 16384 edge. The literal after \xD800 is split because "def" would otherwise be
    // read as more hex digits.
    const std::wstring texts[] = {
        L"a",
        ascii(4096 - 6 - 1),
        ascii(4096 - 6),
        ascii(8192 - 6),
        ascii(8192 - 6 + 1),
        ascii(16384 - 6),
        ascii(3 * 16384 + 5),
        ascii(16383) + pair + ascii(16383) + pair + L"end",   // a pair across each piece edge
        ascii(16382) + pair + ascii(20000),                   // a pair that ends a piece
        ascii(16383) + L"\u6771\u4eac" + ascii(8186),          // three-byte units at the edge
        mixed,
        L"abc\xD800" L"def",                                 // lone high surrogate
        ascii(16383) + L"\xD83D" + ascii(100),               // lone high at a piece edge
        ascii(20000) + L"\xDC00",                            // lone low at the end
        mixed + L"\xD83D",                                   // lone high at the end
        large,
    };
    for (const std::wstring& t : texts) {
        const std::string armour = Encode(t);
        ASSERT_FALSE(armour.empty()) << t.size();
        const kit::Bytes inner = InnerPacket(armour);
        ASSERT_GT(inner.size(), 2u) << t.size();
        kit::Collector ic;
        ASSERT_EQ(pgp_walkPackets(inner.data(), static_cast<int32_t>(inner.size()), &ic), 0);
        ASSERT_EQ(ic.packets.size(), 1u);
        kit::Bytes lit;
        ASSERT_EQ(kit::decompress(ic.packets[0].body, lit), 0u) << t.size();
        PgpWholePacket p;
        ASSERT_EQ(pgp_readWholePacket(&p, lit.data(), static_cast<int32_t>(lit.size()), true), 0) << t.size();
        // The date is read from bytes 2 to 5, so the six fixed bytes must be there.
        ASSERT_GE(p.bodyLength, 6);
        // The reference takes its date from the packet under test; a clock read here could be a
        // second later and make equal packets differ.
        const uint32_t date = (uint32_t(p.body[2]) << 24) | (uint32_t(p.body[3]) << 16) |
                              (uint32_t(p.body[4]) << 8) | p.body[5];
        const kit::Bytes want = WholeInnerPacket(t, date);
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(inner == want) << t.size() << " units: " << inner.size() << " bytes, whole " << want.size();
    }
    EXPECT_TRUE(Encode(L"").empty());
}

TEST(MessageEncoding, VersionLineIsTheCaption)
{
    FastSeeds seeds;
    {
        const std::wstring caption = L"Glyphseal \u2013 \u00dcbersicht \u6771\u4eac";
        Captioned w(caption);
        const std::string armour = Encode(L"x", w.get());
        EXPECT_EQ(VersionLine(armour), Utf8(caption));
        EXPECT_EQ(kit::decodeByPassword(armour, kPassword).text, "x");
    }
    {
        // 200 two-byte letters: cut to at most 255 bytes, on a character
        // boundary, so the armour stays UTF-8.
        const std::wstring caption(200, L'\u0416');
        Captioned w(caption);
        const std::string armour = Encode(L"x", w.get());
        const std::string v = VersionLine(armour);
        // 200 letters would take 400 bytes. 127 of them take 254, and the 128th would need byte
        // 256.
        EXPECT_EQ(v.size(), 254u);
        EXPECT_TRUE(ValidUtf8(v));
        EXPECT_TRUE(ValidUtf8(armour));
        EXPECT_EQ(v, Utf8(caption).substr(0, 254));
        char title[256];
        EXPECT_EQ(ReadVersionTitle(w.get(), title), 254);
    }
    {
        // Three-byte characters after one ASCII letter: 1 + 3k bytes.
        const std::wstring caption = L"A" + std::wstring(120, L'\u6771');
        Captioned w(caption);
        char title[256];
        // 84 characters give 1 + 3 * 84 = 253 bytes; one more would make 256.
        EXPECT_EQ(ReadVersionTitle(w.get(), title), 253);
        EXPECT_TRUE(ValidUtf8(title));
    }
    {
        Captioned w(L"");
        const std::string armour = Encode(L"x", w.get());
        // An empty caption drops the line altogether, label included.
        EXPECT_EQ(armour.find("Version:"), std::string::npos);
        EXPECT_EQ(kit::decodeByPassword(armour, kPassword).text, "x");
    }
    {
        Captioned w(L"two\r\nlines");
        const std::string armour = Encode(L"x", w.get());
        // CR and LF each turn into a space, so a caption cannot break out of its header line.
        EXPECT_EQ(VersionLine(armour), "two  lines");
        EXPECT_EQ(kit::decodeByPassword(armour, kPassword).text, "x");
    }
}

TEST(MessageEncoding, EncodingsDiffer)
{
    FastSeeds seeds;
    const std::string a = Encode(L"same text"), b = Encode(L"same text");
    ASSERT_FALSE(a.empty());
    // Equal armours would mean that nothing random had gone into the encoding.
    EXPECT_NE(a, b);
    EXPECT_EQ(kit::decodeByPassword(b, kPassword).text, "same text");
}

TEST(MessageEncoding, FailuresLeaveTheOutTextAndEmptyThePool)
{
    // One text serves all the calls in the block: refused calls must leave "kept" as it is, and
    // the successful one adds the armour behind it.
    cWCS out(L"kept");
    {
        FastSeeds seeds;
        EXPECT_FALSE(EncodeByPassword(nullptr, out, L"", 0, 9, kPassword));
        EXPECT_STREQ(out.GetBuffer(), L"kept");
        EXPECT_EQ(rnd_pool().base, nullptr);
        EXPECT_FALSE(EncodeByPassword(nullptr, out, L"abc", 3, 0x42, kPassword)); // unknown cipher
        EXPECT_STREQ(out.GetBuffer(), L"kept");
        ASSERT_TRUE(EncodeByPassword(nullptr, out, L"abc", 3, 9, kPassword));
        EXPECT_EQ(out.GetBuffer()[0], L'k');
        EXPECT_NE(std::wstring(out.GetBuffer()).find(L"-----BEGIN ENCODED MESSAGE-----"), std::wstring::npos);
        EXPECT_EQ(rnd_pool().base, nullptr);
        EXPECT_EQ(rnd_pool().size, 0u);
    }
    cWCS none(L"kept");
    {
        // The first FastSeeds has gone out of scope by now; both use the same folder name.
        FastSeeds failing(true);
        EXPECT_FALSE(EncodeByPassword(nullptr, none, L"abc", 3, 9, kPassword));
        EXPECT_STREQ(none.GetBuffer(), L"kept");
        EXPECT_EQ(rnd_pool().base, nullptr);
    }
}

TEST(MessageEncoding, UncompressedWhenTheCompressorFails)
{
    FastSeeds seeds;
    SetCompressionFailureForTest(true);
    const std::string armour = Encode(L"plain \u00e4");
    // Switched back before the checks, so later encodings compress again.
    SetCompressionFailureForTest(false);
    const kit::Decoded d = kit::decodeByPassword(armour, kPassword);
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.compression, 0u);
    EXPECT_EQ(d.text, "plain \xC3\xA4");
}

TEST(MessageEncoding, SessionPacketWriteAndCheck)
{
    uint8_t key[32], salt[8];
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<uint8_t>(i * 7 + 1);
    for (int i = 0; i < 8; ++i)
        salt[i] = static_cast<uint8_t>(0xA0 + i);
    cSecureBuffer pkt;
    ASSERT_EQ(WriteSessionKeyPacket(pkt, key, 32, 9, kPassword, 2, salt, -1), 0);
    // The same bytes as the body writer framed by the packet buffer.
    int32_t n = 0;
    // With a null buffer the call returns 1 and stores the needed size in n; the second call fills
    // the body and returns 0.
    ASSERT_EQ(pgp_writeSkesk(nullptr, &n, 9, key, 32, 9, kPassword, 2, salt, -1), 1);
    kit::Bytes body(static_cast<size_t>(n));
    ASSERT_EQ(pgp_writeSkesk(body.data(), &n, 9, key, 32, 9, kPassword, 2, salt, -1), 0);
    EXPECT_EQ(kit::Bytes(pkt.data, pkt.data + pkt.length), kit::framed(3, body));
    // The salt comes after the version, cipher, derivation type and hash bytes.
    EXPECT_EQ(memcmp(body.data() + 4, salt, 8), 0);

    EXPECT_TRUE(VerifySessionKeyPacket(pkt.data, pkt.length, key, 32, 9, kPassword));
    // Each refusal from here on changes a single thing: the password, the cipher, the key length,
    // one bit of the key, then the packet's length.
    EXPECT_FALSE(VerifySessionKeyPacket(pkt.data, pkt.length, key, 32, 9, "correct horse 18"));
    EXPECT_FALSE(VerifySessionKeyPacket(pkt.data, pkt.length, key, 32, 8, kPassword));
    EXPECT_FALSE(VerifySessionKeyPacket(pkt.data, pkt.length, key, 24, 9, kPassword));
    uint8_t other[32];
    memcpy(other, key, 32);
    other[31] ^= 1;
    EXPECT_FALSE(VerifySessionKeyPacket(pkt.data, pkt.length, other, 32, 9, kPassword));
    for (int32_t cut : {0, 1, 2, 10, pkt.length - 1})
        EXPECT_FALSE(VerifySessionKeyPacket(pkt.data, cut, key, 32, 9, kPassword)) << cut;
}

TEST(MessageEncoding, PasswordChecks)
{
    FastSeeds seeds;
    cPasswordBuffer good, same, other, shortOne, empty, fallback;
    good.SetText(L"long enough", 65001, false);
    same.SetText(L"long enough", 65001, false);
    other.SetText(L"long enougH", 65001, false);
    shortOne.SetText(L"\u00e4\u00e4\u00e4", 65001, false); // 6 bytes of UTF-8
    // A code page the system cannot use falls back to the ANSI one.
    fallback.SetText(L"long enough too", 12345, false);
    ASSERT_TRUE(fallback.HasAnsiFallback());
    EXPECT_EQ(CheckEncodePassword(good, &same), kPasswordAccepted);
    EXPECT_EQ(CheckEncodePassword(good, &other), kPasswordMismatch);
    EXPECT_EQ(CheckEncodePassword(shortOne, nullptr), kPasswordTooShort);
    EXPECT_EQ(CheckEncodePassword(empty, nullptr), kPasswordEmpty);
    EXPECT_EQ(CheckEncodePassword(fallback, nullptr), kPasswordAnsiFallback);
    // The mismatch is reported although the second password also carries the ANSI fallback.
    EXPECT_EQ(CheckEncodePassword(good, &fallback), kPasswordMismatch);

    cWCS out(L"kept");
    // Starts as accepted, so the refusal below has to overwrite it, and the success after that has
    // to set it back.
    PasswordCheck why = kPasswordAccepted;
    EXPECT_FALSE(EncodeByPassword(nullptr, out, L"text", 4, 9, fallback, &why));
    EXPECT_EQ(why, kPasswordAnsiFallback);
    EXPECT_STREQ(out.GetBuffer(), L"kept");
    ASSERT_TRUE(EncodeByPassword(nullptr, out, L"text", 4, 9, good, &why));
    EXPECT_EQ(why, kPasswordAccepted);
    // Skips the four letters of "kept" in front of the armour.
    const std::string armour = Narrow(out).substr(4);
    EXPECT_EQ(kit::decodeByPassword(armour, "long enough").text, "text");
}

TEST(MessageEncodingRealSeeds, OneEncodingWithTheRealGatherer)
{
    // 56 seed bytes at 1 to 127 ms each.
    const DWORD start = GetTickCount();
    const std::string armour = Encode(L"real seeds");
    ASSERT_FALSE(armour.empty());
    // At least 1 ms for each byte gives 56. The unsigned difference stays right when the tick
    // count wraps.
    EXPECT_GE(GetTickCount() - start, 56u);
    EXPECT_EQ(kit::decodeByPassword(armour, kPassword).text, "real seeds");
}

} // namespace
