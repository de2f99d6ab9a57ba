#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/FileView.h"
#include "support/Files.h"
#include "support/TextFile.h"
#include "support/text/HexText.h"

namespace {

std::wstring TempFolder(const wchar_t* tag)
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    std::wstring dir = std::wstring(base) + L"gs_files_" + tag + L"_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

void WriteAll(const std::wstring& path, const std::string& bytes)
{
    DWORD err = 0;
    ASSERT_EQ(WriteFileBytes(path.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()), false, &err,
                             FILE_SHARE_READ),
              bytes.size());
}

std::vector<std::wstring> ReadLines(cStringBuffer& r, int32_t n)
{
    std::vector<std::wstring> out;
    std::vector<wchar_t> buf(static_cast<size_t>(n));
    while (r.ReadLine(buf.data(), n))
        out.push_back(buf.data());
    return out;
}

std::string Utf8(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

} // namespace

TEST(SupportPaths, SplitAndLongRule)
{
    struct Row {
        const wchar_t* path;
        const wchar_t* folder;
        const wchar_t* name;
        int32_t result;
    };
    const Row rows[] = {
        {L"C:\\file.txt", L"C:", L"file.txt", 3},
        {L"file.txt", L"", L"file.txt", 0},
        {L"\\x", L"", L"x", 1},
        {L"C:\\a\\b\\", L"C:\\a\\b", L"", 7},
    };
    for (const Row& r : rows) {
        wchar_t folder[260] = L"?", name[260] = L"?";
        EXPECT_EQ(SplitPathW(r.path, folder, name), r.result);
        EXPECT_STREQ(folder, r.folder);
        EXPECT_STREQ(name, r.name);
        char nf[260] = "?", nn[260] = "?";
        std::string narrow(r.path, r.path + wcslen(r.path));
        EXPECT_EQ(SplitPathA(narrow.c_str(), nf, nn), r.result);
        EXPECT_EQ(std::string(nn), std::string(r.name, r.name + wcslen(r.name)));
        cWCS f2, n2;
        EXPECT_EQ(SplitPathStr(r.path, &f2, &n2), r.result);
        EXPECT_STREQ(n2.GetBuffer(), r.name);
    }
    char nf[8] = "?";
    EXPECT_EQ(SplitPathA("", nf, nullptr), 0);
    std::wstring longName = L"C:\\" + std::wstring(270, L'n');
    wchar_t f[260] = L"?", n[260] = L"?";
    EXPECT_EQ(SplitPathW(longName.c_str(), f, n), 0);
    EXPECT_STREQ(n, L"?"); // nothing written

    const std::wstring drive = L"C:\\" + std::wstring(297, L'a');
    const std::wstring unc = L"\\\\server\\share\\" + std::wstring(290, L'a');
    EXPECT_TRUE(IsLongDrivePath(drive.c_str()));
    EXPECT_FALSE(IsLongDrivePath((L"C:\\" + std::wstring(256, L'a')).c_str()));
    EXPECT_FALSE(IsLongDrivePath(unc.c_str()));
    EXPECT_FALSE(IsLongDrivePath(nullptr));
    cLongName ln;
    EXPECT_EQ(std::wstring(ln.Make(drive.c_str())), L"\\\\?\\" + drive);
    EXPECT_EQ(ln.Make(unc.c_str()), unc.c_str());
}

TEST(SupportPaths, RootsOfDrivesSharesAndPrefixes)
{
    struct Row {
        const wchar_t* path;
        int32_t root;
        bool isRoot;
    };
    const Row rows[] = {
        {L"C:\\A\\B\\host.exe", 3, false},
        {L"C:\\", 3, true},
        {L"c:", 2, true},
        {L"C:\\Shared", 3, false},
        {L"\\\\server\\share\\dir\\host.exe", 15, false},
        {L"\\\\server\\share\\", 15, true},
        {L"\\\\server\\share", 14, true},
        {L"\\\\server\\", 9, true},
        {L"\\\\?\\C:\\dir\\x", 7, false},
        {L"\\\\?\\C:\\", 7, true},
        {L"\\\\?\\UNC\\server\\share\\dir", 21, false},
        {L"\\\\?\\unc\\server\\share\\", 21, true},
        {L"\\\\.\\D:\\x", 7, false},
        {L"\\dir", 1, false},
        {L"\\", 1, true},
        {L"dir\\x", 0, false},
        {L"", 0, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(PathRootLength(r.path), r.root) << std::string(r.path, r.path + wcslen(r.path));
        EXPECT_EQ(IsRootFolder(r.path), r.isRoot) << std::string(r.path, r.path + wcslen(r.path));
    }
    EXPECT_EQ(PathRootLength(nullptr), 0);
    EXPECT_FALSE(IsRootFolder(nullptr));
}

// A folder and a file name joined by one backslash (none added when the
// folder ends in one), within the room given; the file beside a module.
TEST(SupportPaths, FolderAndFileJoined)
{
    const struct {
        const wchar_t* folder;
        int32_t length;
        const wchar_t* name;
        int32_t units;
        const wchar_t* expected; // null: refused
    } cases[] = {
        {L"C:\\a", -1, L"f.dll", 260, L"C:\\a\\f.dll"},
        {L"C:\\a\\", -1, L"f.dll", 260, L"C:\\a\\f.dll"},
        {L"C:\\abc\\g.exe", 4, L"f.dll", 260, L"C:\\a\\f.dll"},
        {L"C:", -1, L"f.dll", 260, L"C:\\f.dll"},
        {L"C:\\a", -1, L"", 260, L"C:\\a\\"},
        {L"C:\\a", -1, L"f.dll", 11, L"C:\\a\\f.dll"}, // exactly the room with the NUL
        {L"C:\\a", -1, L"f.dll", 10, nullptr},
        {L"", -1, L"f.dll", 260, nullptr},
        {L"C:\\a", 0, L"f.dll", 260, nullptr},
    };
    for (const auto& c : cases) {
        wchar_t out[260] = L"stale";
        const bool ok = JoinFolderFile(out, c.units, c.folder, c.length, c.name);
        EXPECT_EQ(ok, c.expected != nullptr) << c.folder << " " << c.units;
        EXPECT_EQ(std::wstring(out), std::wstring(c.expected ? c.expected : L"")) << c.folder;
    }

    wchar_t host[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, host, MAX_PATH);
    ASSERT_TRUE(n > 0 && n < MAX_PATH);
    std::wstring expected(host, n);
    expected = expected.substr(0, expected.rfind(L'\\') + 1) + L"Pictoline.dll";
    wchar_t beside[MAX_PATH];
    ASSERT_TRUE(ModuleFolderFile(beside, MAX_PATH, nullptr, L"Pictoline.dll"));
    EXPECT_EQ(std::wstring(beside), expected);
    EXPECT_TRUE(ModuleFolderFile(beside, static_cast<int32_t>(expected.size()) + 1, nullptr, L"Pictoline.dll"));
    EXPECT_FALSE(ModuleFolderFile(beside, static_cast<int32_t>(expected.size()), nullptr, L"Pictoline.dll"));
    EXPECT_EQ(beside[0], 0);
}

TEST(SupportPaths, LongPathFiles)
{
    const std::wstring dir = TempFolder(L"long");
    std::wstring deep = dir;
    while (deep.size() < 300)
        deep += L"\\" + std::wstring(60, L'd');
    ASSERT_GT(deep.size(), 259u);
    DWORD err = 0;
    std::wstring step = dir;
    while (step.size() < deep.size()) {
        step += L"\\" + std::wstring(60, L'd');
        EXPECT_TRUE(CreateDirectoryLong(step.c_str(), nullptr, &err)) << err;
    }
    EXPECT_TRUE(PathExists(deep.c_str()));
    const std::wstring file = deep + L"\\f.txt";
    EXPECT_EQ(WriteFileBytes(file.c_str(), "12345", 5, false, &err, 0), 5u);
    EXPECT_EQ(WriteFileBytes(file.c_str(), "67", 2, true, &err, 0), 2u);
    EXPECT_NE(GetFileAttributesLong(file.c_str()), INVALID_FILE_ATTRIBUTES);
    WIN32_FIND_DATAW fd;
    EXPECT_TRUE(GetFileInfoLong(file.c_str(), &fd, &err));
    EXPECT_EQ(fd.nFileSizeLow, 7u);
    EXPECT_EQ(AccessLong(file.c_str(), 4), 0);
    EXPECT_EQ(AccessLong(file.c_str(), 2), 0);
    cFileView v(file.c_str(), true, 0);
    EXPECT_EQ(v.GetStatus(), cFileView::kOpen);
    ASSERT_NE(v.GetView(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.GetView()), 7), "1234567");
}

TEST(SupportPaths, InfoAccessAndUpward)
{
    const std::wstring dir = TempFolder(L"info");
    const std::wstring file = dir + L"\\a.txt";
    WriteAll(file, "abc");
    WIN32_FIND_DATAW fd;
    DWORD err = 0;
    EXPECT_TRUE(GetFileInfoLong((dir + L"\\").c_str(), &fd, &err));
    EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(GetFileInfoLong((dir + L"\\missing").c_str(), &fd, &err));
    EXPECT_NE(err, 0u);
    EXPECT_TRUE(PathExists(file.c_str()));
    EXPECT_FALSE(PathExists(nullptr));
    EXPECT_EQ(AccessLong((dir + L"\\missing").c_str(), 0), -1);
    EXPECT_TRUE(CreateDirectoryLong(dir.c_str(), nullptr, &err)); // existed before
    cWCS longForm;
    EXPECT_GT(GetLongPathStr(file.c_str(), longForm), 0);

    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize64(h), 3);
    EXPECT_EQ(WriteToHandle(h, "de", 2, true, &err), 2u);
    EXPECT_TRUE(FlushFileHandle(h));
    EXPECT_EQ(GetFileSize64(h), 5);
    EXPECT_EQ(DelayedCloseHandle(new DelayedClose{1, h}), 0);
    EXPECT_EQ(GetFileSize64(h), -1); // closed
    EXPECT_EQ(DelayedCloseHandle(nullptr), -1);

    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    wchar_t exeFolder[260], exeName[260];
    SplitPathW(exe, exeFolder, exeName);
    cWCS found;
    ASSERT_TRUE(FindFileUpward(found, exeName, nullptr, 0, nullptr));
    EXPECT_STREQ(found.GetBuffer(), exe);
    // bin's parent holds CMakeCache.txt; its subfolder "support" holds the library.
    EXPECT_FALSE(FindFileUpward(found, L"CMakeCache.txt", nullptr, 0, nullptr));
    EXPECT_TRUE(FindFileUpward(found, L"CMakeCache.txt", nullptr, kFindClimb, nullptr));
    EXPECT_TRUE(FindFileUpward(found, L"libgssupport.a", nullptr, kFindClimb, L"support"));
    EXPECT_FALSE(FindFileUpward(found, L"gs-no-such-file.zz", nullptr, kFindClimb, L"support"));
    EXPECT_TRUE(FindFileUpward(found, L"gs-no-such-file.zz", nullptr, kFindTakeFirst, nullptr));
    EXPECT_EQ(std::wstring(found.GetBuffer()), std::wstring(exeFolder) + L"\\gs-no-such-file.zz");
}

TEST(SupportFileView, OpenStatesAndViews)
{
    const std::wstring dir = TempFolder(L"view");
    cFileView missing((dir + L"\\none.bin").c_str(), true, 0);
    EXPECT_EQ(missing.GetStatus(), cFileView::kEmpty);
    EXPECT_EQ(missing.GetLastErrorCode(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    const std::wstring empty = dir + L"\\empty.bin";
    WriteAll(empty, "");
    cFileView e(empty.c_str(), true, 0);
    EXPECT_EQ(e.GetStatus(), cFileView::kOpen);
    EXPECT_EQ(e.GetView(), nullptr);

    // Views of twice the window, moving by one window.
    const uint32_t w = 65536;
    std::string data(3 * w + 10, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + (i >> 16));
    const std::wstring big = dir + L"\\big.bin";
    WriteAll(big, data);
    cFileView v(big.c_str(), true, w);
    ASSERT_EQ(v.GetStatus(), cFileView::kOpen);
    struct Expect {
        int64_t offset;
        uint32_t length;
    };
    const Expect views[] = {{0, 2 * w}, {w, 2 * w}, {2 * w, w + 10}};
    for (size_t i = 0; i < 3; ++i) {
        if (i) {
            ASSERT_TRUE(v.MapNextView());
        }
        EXPECT_EQ(v.GetViewOffset(), views[i].offset);
        EXPECT_EQ(v.GetViewLength(), views[i].length);
        EXPECT_EQ(std::memcmp(v.GetView(), data.data() + views[i].offset, views[i].length), 0);
    }
    EXPECT_FALSE(v.MapNextView());
    EXPECT_TRUE(v.MapFirstView());
    EXPECT_EQ(v.GetViewOffset(), 0);
    v.Close();
    EXPECT_EQ(v.GetStatus(), cFileView::kEmpty);

    // Another holder has the file open for writing: the shared-write retry.
    HANDLE writer = CreateFileW(big.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    cFileView shared(big.c_str(), true, 0);
    EXPECT_EQ(shared.GetStatus(), cFileView::kOpen);
    EXPECT_EQ(shared.GetViewLength(), data.size());
    CloseHandle(writer);
}

TEST(SupportLineReader, EncodingsAndEmptyLines)
{
    struct Row {
        std::string bytes;
        bool wide, utf8;
    };
    const Row rows[] = {
        {std::string("\xFF\xFE" "A\0", 4), true, false},
        {std::string("\xFE\xFF\0A", 4), true, false},
        {std::string("\xEF\xBB\xBF" "A"), false, true},
        {std::string("A\0", 2), true, false},
        {std::string("A"), false, false},
    };
    for (const Row& r : rows) {
        cStringBuffer b(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()), false);
        EXPECT_EQ(b.IsWide(), r.wide);
        EXPECT_EQ(b.IsUtf8(), r.utf8);
        auto lines = ReadLines(b, 16);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], L"A");
    }
    cStringBuffer zero("\0", 1, false);
    EXPECT_TRUE(zero.IsWide());

    const std::string t = "a\r\n\r\nb";
    cStringBuffer skip(t.data(), static_cast<uint32_t>(t.size()), false);
    EXPECT_EQ(ReadLines(skip, 16), (std::vector<std::wstring>{L"a", L"b"}));
    cStringBuffer keep(t.data(), static_cast<uint32_t>(t.size()), false);
    keep.SetSkipEmpty(false);
    EXPECT_EQ(ReadLines(keep, 16), (std::vector<std::wstring>{L"a", L"", L"b"}));
    cStringBuffer tab("x\ty\rz\n", 6, true);
    EXPECT_EQ(ReadLines(tab, 16), (std::vector<std::wstring>{L"x", L"y", L"z"}));
}

TEST(SupportLineReader, PiecesLoseNothing)
{
    // 10 characters in a 4-unit buffer: 3, 3, 3 and 1, the last ending the line.
    cStringBuffer b("0123456789\nnext", 15, false);
    wchar_t buf[4];
    const wchar_t* pieces[] = {L"012", L"345", L"678", L"9"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(b.ReadLine(buf, 4));
        EXPECT_STREQ(buf, pieces[i]);
        EXPECT_EQ(b.AtLineEnd(), i == 3);
    }
    ASSERT_TRUE(b.ReadLine(buf, 4));
    EXPECT_STREQ(buf, L"nex");

    // A piece that fills the buffer right before CR LF completes its line.
    cStringBuffer c("abc\r\ndef", 8, false);
    ASSERT_TRUE(c.ReadLine(buf, 4));
    EXPECT_STREQ(buf, L"abc");
    EXPECT_TRUE(c.AtLineEnd());
    ASSERT_TRUE(c.ReadLine(buf, 4));
    EXPECT_STREQ(buf, L"def");
    EXPECT_FALSE(c.ReadLine(buf, 4));

    // UTF-8, 8-bit and UTF-16 lines in small pieces give back every character.
    std::wstring text;
    for (int i = 0; i < 300; ++i)
        text += (i % 5 == 0) ? L'\x20AC' : (i % 7 == 0 ? L'\xE9' : static_cast<wchar_t>(L'a' + i % 26));
    text += L"\xD83D\xDE00" L"end";
    const std::string u8 = "\xEF\xBB\xBF" + Utf8(text) + "\r\nsecond";
    std::string latin;
    std::wstring latinWide;
    for (int i = 0; i < 300; ++i) {
        const unsigned char ch = static_cast<unsigned char>(0x41 + (i * 37) % 190);
        latin += static_cast<char>(ch);
        latinWide += static_cast<wchar_t>(ch);
    }
    std::string u16("\xFF\xFE", 2);
    for (wchar_t ch : text) {
        u16 += static_cast<char>(ch & 0xFF);
        u16 += static_cast<char>(ch >> 8);
    }
    struct Row {
        std::string bytes;
        std::wstring first;
    };
    for (wchar_t ch : std::wstring(L"\nsecond")) {
        u16 += static_cast<char>(ch & 0xFF);
        u16 += static_cast<char>(ch >> 8);
    }
    const Row rows[] = {{u8, text}, {latin + "\nsecond", latinWide}, {u16, text}};
    for (const Row& r : rows) {
        for (int32_t n : {2, 3, 4, 7, 64}) {
            cStringBuffer rd(r.bytes.data(), static_cast<uint32_t>(r.bytes.size()), false);
            std::vector<wchar_t> piece(static_cast<size_t>(n));
            std::wstring line;
            for (;;) {
                ASSERT_TRUE(rd.ReadLine(piece.data(), n)) << n;
                line += piece.data();
                if (rd.AtLineEnd())
                    break;
            }
            if (n > 2) {
                EXPECT_EQ(line, r.first) << n;
            }
            cWCS second;
            EXPECT_TRUE(rd.ReadLineStr(second));
            EXPECT_STREQ(second.GetBuffer(), L"second") << n;
        }
    }
    cStringBuffer whole(u8.data(), static_cast<uint32_t>(u8.size()), false);
    cWCS s;
    EXPECT_TRUE(whole.ReadLineStr(s));
    EXPECT_EQ(std::wstring(s.GetBuffer()), text);
}

TEST(SupportLineReader, FindLines)
{
    const std::string t = "// RCFile \"x.rc\"\r\nkey=value\nkeyless\n";
    cStringBuffer b(t.data(), static_cast<uint32_t>(t.size()), false);
    wchar_t first[8];
    ASSERT_TRUE(b.ReadLine(first, 8));
    const uint32_t pos = b.GetReadPosition();
    char out[32];
    EXPECT_TRUE(b.FindLineA(out, 32, "key=", true));
    EXPECT_STREQ(out, "value");
    EXPECT_TRUE(b.FindLineA(out, 32, "// RCFile ", false));
    EXPECT_STREQ(out, "// RCFile \"x.rc\"");
    EXPECT_FALSE(b.FindLineA(out, 32, "nokey", false));
    EXPECT_STREQ(out, "");
    wchar_t wout[6];
    EXPECT_TRUE(b.FindLineW(wout, 6, L"key=", true));
    EXPECT_STREQ(wout, L"value");
    EXPECT_TRUE(b.FindLineW(wout, 6, L"keyless", false));
    EXPECT_STREQ(wout, L"keyle"); // cut so that a NUL ends it
    cWCS s;
    EXPECT_TRUE(b.FindLineStr(s, L"key", false));
    EXPECT_STREQ(s.GetBuffer(), L"key=value");
    EXPECT_FALSE(b.FindLineStr(s, L"zzz", false));
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(b.GetReadPosition(), pos);
    EXPECT_TRUE(b.SetBytes(t.data(), static_cast<uint32_t>(t.size()), true));
    EXPECT_TRUE(b.FindLineA(out, 32, "key=", true));
}

TEST(SupportLineReader, FileAcrossViews)
{
    const std::wstring dir = TempFolder(L"reader");
    // Lines of every length, some longer than a window, multi-byte
    // characters everywhere so that some straddle view ends.
    std::vector<std::wstring> lines;
    for (int i = 0; i < 400; ++i) {
        std::wstring l;
        const int len = (i % 50 == 7) ? 70000 : (i * 131) % 900;
        for (int k = 0; k < len; ++k)
            l += (k % 3 == 0) ? L'\x4E2D' : (k % 3 == 1 ? L'\xE9' : static_cast<wchar_t>(L'a' + (i + k) % 26));
        lines.push_back(l + std::to_wstring(i));
    }
    std::string u8 = "\xEF\xBB\xBF";
    std::string be("\xFE\xFF", 2);
    for (const auto& l : lines) {
        u8 += Utf8(l) + "\r\n";
        for (wchar_t ch : l) {
            be += static_cast<char>(ch >> 8);
            be += static_cast<char>(ch & 0xFF);
        }
        be += std::string("\0\r\0\n", 4);
    }
    struct Row {
        const wchar_t* name;
        const std::string* bytes;
    };
    const Row rows[] = {{L"u8.txt", &u8}, {L"be.txt", &be}};
    for (const Row& r : rows) {
        const std::wstring path = dir + L"\\" + r.name;
        WriteAll(path, *r.bytes);
        cStringFile f(path.c_str(), 65536);
        ASSERT_EQ(f.GetStatus(), cFileView::kOpen);
        cWCS line;
        size_t i = 0;
        while (f.ReadLineStr(line)) {
            ASSERT_LT(i, lines.size());
            ASSERT_EQ(std::wstring(line.GetBuffer()), lines[i]) << i;
            ++i;
        }
        EXPECT_EQ(i, lines.size());
        // The language-file lookups map the file again from its start.
        char out[64];
        const std::wstring key = lines[1].substr(0, 3);
        EXPECT_TRUE(f.FindLineA(out, 64, Utf8(key).c_str(), false));
        EXPECT_EQ(std::string(out).substr(0, Utf8(key).size()), Utf8(key));
        wchar_t wout[8];
        EXPECT_TRUE(f.FindLineW(wout, 8, key.c_str(), false));
        EXPECT_EQ(std::wstring(wout), lines[1].substr(0, 7));
        EXPECT_FALSE(f.FindLineW(wout, 8, L"\x4E2D\x4E2D", false));
    }
}

TEST(SupportHex, BothWays)
{
    struct Row {
        const wchar_t* hex;
        std::vector<uint8_t> bytes;
    };
    const Row rows[] = {
        {L"0a 1B", {0x0A, 0x1B}}, {L"0a1", {0x0A}}, {L"  ff00", {0xFF, 0x00}}, {L"zz", {}}, {L"", {}},
    };
    for (const Row& r : rows) {
        uint8_t out[8] = {};
        const int32_t n = HexToBytes(out, 8, r.hex);
        ASSERT_EQ(n, static_cast<int32_t>(r.bytes.size()));
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), r.bytes);
        EXPECT_EQ(HexToBytes(nullptr, 0, r.hex), n);
    }
    uint8_t one[1] = {0x55};
    EXPECT_EQ(HexToBytes(one, 1, L"0102"), 2); // the size needed
    EXPECT_EQ(one[0], 0x01);

    wchar_t out[8];
    const uint8_t bytes[] = {0x0A, 0xFF, 0x33};
    EXPECT_EQ(BytesToHex(out, 8, bytes, 3, L' '), 2);
    EXPECT_STREQ(out, L"0A FF ");
    EXPECT_EQ(BytesToHex(out, 8, bytes, 3, 0), 3);
    EXPECT_STREQ(out, L"0AFF33");
    EXPECT_EQ(BytesToHex(out, 2, bytes, 3, 0), 0);
    EXPECT_STREQ(out, L"");
}
