// The Utility window's text commands: files through the real open and save
// dialogs (exact bytes in each of the four encodings, reading back by mark,
// an armoured file decoded at once, the messages), copy and paste, indent
// and un-indent, and bare line feeds.
#include "tests/win32/UtilityFixture.h"

#include <commdlg.h>
#include <dlgs.h>

#include "tests/peers/MessageKit.h"

using namespace utiltest;

namespace {

bool isFileDialog(HWND d) { return GetDlgItem(d, IDOK) && (GetDlgItem(d, cmb13) || GetDlgItem(d, edt1)); }

// Answers the next file dialog with the path; false when none came (or, when
// asked to wait, it did not close).
bool chooseFile(const std::wstring& path, bool waitClosed = true)
{
    HWND d = waitOther(isFileDialog);
    if (!d)
        return false;
    Sleep(200);
    HWND edit = GetDlgItem(d, cmb13) ? GetDlgItem(d, cmb13) : GetDlgItem(d, edt1);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, IDOK)));
    return !waitClosed || dlgtest::waitGone(d);
}

std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Saves a pane in a format through the save dialog; the file's bytes.
std::string saveAs(HWND w, bool encoded, UINT formatItem, const std::wstring& path)
{
    DeleteFileW(path.c_str());
    sendCommand(w, static_cast<int>(formatItem));
    command(w, encoded ? IDM_SAVE_ENCODED : IDM_SAVE_DECODED);
    EXPECT_TRUE(chooseFile(path));
    idle(w);
    std::string bytes;
    waitFor([&] { return !(bytes = readBytes(path)).empty(); }, 5000);
    return bytes;
}

// Opens a file through the open dialog.
void open(HWND w, const std::wstring& path)
{
    command(w, IDM_OPEN);
    EXPECT_TRUE(chooseFile(path));
}

class UtilityText : public UtilityTest {
protected:
    std::wstring folder = tempFolder(L"files");
    std::vector<std::wstring> files;
    std::wstring file(const std::wstring& name)
    {
        files.push_back(folder + L"\\" + name);
        return files.back();
    }
    void TearDown() override
    {
        for (const auto& f : files)
            DeleteFileW(f.c_str());
        RemoveDirectoryW(folder.c_str());
        UtilityTest::TearDown();
    }
};

// Each format's exact bytes, and the file opens as the same text.
TEST_F(UtilityText, SavedBytesByFormatAndReopened)
{
    const std::wstring other = L"\u00e9\u20ac\U0001F512"; // a surrogate pair at the end
    const struct {
        const wchar_t* name;
        UINT item;
        std::wstring text;
        const char* bytes;
    } cases[] = {
        {L"u16.txt", IDM_SAVE_UNICODE, L"abc", "FF FE 61 00 62 00 63 00"},
        {L"u16be.txt", IDM_SAVE_UNICODE_BE, L"abc", "FE FF 00 61 00 62 00 63"},
        {L"u8.txt", IDM_SAVE_UTF8, L"abc", "EF BB BF 61 62 63"},
        {L"ansi.txt", IDM_SAVE_ANSI, L"abc", "61 62 63"},
        {L"u16x.txt", IDM_SAVE_UNICODE, other, "FF FE E9 00 AC 20 3D D8 12 DD"},
        {L"u16bex.txt", IDM_SAVE_UNICODE_BE, other, "FE FF 00 E9 20 AC D8 3D DD 12"},
        {L"u8x.txt", IDM_SAVE_UTF8, other, "EF BB BF C3 A9 E2 82 AC F0 9F 94 92"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.name));
        const std::wstring path = file(c.name);
        std::string bytes;
        std::wstring reopened, encodedAfter;
        runWindow([&](HWND w) {
            setText(w, IDC_PLAIN_PANE, c.text);
            setText(w, IDC_ENCODED_PANE, L"something");
            bytes = saveAs(w, false, c.item, path);
            setText(w, IDC_PLAIN_PANE, L"before opening");
            open(w, path);
            waitFor([&] { return text(w, IDC_PLAIN_PANE) != L"before opening"; });
            idle(w);
            reopened = text(w, IDC_PLAIN_PANE);
            encodedAfter = text(w, IDC_ENCODED_PANE);
        });
        EXPECT_EQ(hex(bytes), c.bytes);
        EXPECT_EQ(reopened, c.text);
        EXPECT_TRUE(encodedAfter.empty());
    }
    // The encoded pane saves the same way.
    const std::wstring path = file(L"encoded.txt");
    std::string bytes;
    runWindow([&](HWND w) {
        setText(w, IDC_ENCODED_PANE, L"xy");
        bytes = saveAs(w, true, IDM_SAVE_UNICODE_BE, path);
    });
    EXPECT_EQ(hex(bytes), "FE FF 00 78 00 79");
}

// A stored format above the last one saves as Unicode, the format its item
// shows.
TEST_F(UtilityText, OddStoredFormatSavesUnicode)
{
    regSetDword(L"UTF", 7);
    const std::wstring path = file(L"odd.txt");
    std::string bytes;
    runWindow([&](HWND w) {
        setText(w, IDC_PLAIN_PANE, L"abc");
        DeleteFileW(path.c_str());
        command(w, IDM_SAVE_DECODED);
        chooseFile(path);
        idle(w);
        waitFor([&] { return !(bytes = readBytes(path)).empty(); }, 5000);
    });
    EXPECT_EQ(hex(bytes), "FF FE 61 00 62 00 63 00");
}

// Files without a mark: UTF-16 little endian (a zero among the first two
// bytes), else the default code page (UTF-8); an empty file is an empty text.
TEST_F(UtilityText, FilesWithoutMarkOpen)
{
    const struct {
        const wchar_t* name;
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {L"le.txt", std::string("a\0b\0\x16\x04", 6), L"ab\u0416"},
        {L"be_mark.txt", std::string("\xFE\xFF\x04\x16\x00z", 6), L"\u0416z"},
        {L"utf8.txt", "caf\xC3\xA9 \xE2\x82\xAC", L"caf\u00e9 \u20ac"},
        {L"empty.txt", "", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.name));
        const std::wstring path = file(c.name);
        ASSERT_TRUE(writeBytes(path, c.bytes));
        std::wstring plain, encoded;
        runWindow([&](HWND w) {
            setText(w, IDC_PLAIN_PANE, L"old");
            setText(w, IDC_ENCODED_PANE, L"old");
            open(w, path);
            waitFor([&] { return text(w, IDC_ENCODED_PANE).empty(); });
            idle(w);
            plain = text(w, IDC_PLAIN_PANE);
            encoded = text(w, IDC_ENCODED_PANE);
        });
        EXPECT_EQ(plain, c.text);
        EXPECT_TRUE(encoded.empty());
    }
}

// An armoured file opens decoded, the message in the encoded pane; a
// cancelled prompt leaves the plain pane as it was.
TEST_F(UtilityText, ArmouredFileOpensDecoded)
{
    const std::string message = kit::encodeByPassword("Die Nachricht\nzweite Zeile", "pass word 1");
    ASSERT_FALSE(message.empty());
    const std::wstring path = file(L"message.asc");
    ASSERT_TRUE(writeBytes(path, message));
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "answered");
        std::wstring plain, encoded, status, title;
        runWindow([&](HWND w) {
            setText(w, IDC_PLAIN_PANE, L"as it was");
            open(w, path);
            HWND prompt = waitOther(isPrompt);
            title = prompt ? windowText(prompt) : L"";
            if (cancel)
                cancelPrompt();
            else
                answerPrompt(L"pass word 1");
            waitFor([&] { return !text(w, IDC_ENCODED_PANE).empty(); });
            idle(w);
            plain = text(w, IDC_PLAIN_PANE);
            encoded = text(w, IDC_ENCODED_PANE);
            status = text(w, IDC_UTILITY_STATUS);
        });
        EXPECT_EQ(title, L"Enter password for encoding text file");
        EXPECT_EQ(encoded, widen(message));
        EXPECT_EQ(plain, cancel ? L"as it was" : L"Die Nachricht\r\nzweite Zeile");
        EXPECT_EQ(status, cancel ? L"" : L"Decoded by password ");
    }
}

// The messages: a file that cannot be opened, an empty pane, a file that
// cannot be written.
TEST_F(UtilityText, OpenWriteAndEmptyMessages)
{
    const std::wstring path = file(L"held.txt");
    ASSERT_TRUE(writeBytes(path, "held"));
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::wstring openBox, emptyBox, writeBox, plainAfter;
    bool dialogForEmpty = true;
    runWindow([&](HWND w) {
        setText(w, IDC_PLAIN_PANE, L"kept");
        open(w, path);
        openBox = answerBox();
        idle(w);
        plainAfter = text(w, IDC_PLAIN_PANE);
        setText(w, IDC_ENCODED_PANE, L"");
        command(w, IDM_SAVE_ENCODED);
        emptyBox = answerBox();
        dialogForEmpty = waitOther(isFileDialog, GetCurrentProcessId(), 500) != nullptr;
        command(w, IDM_SAVE_DECODED);
        chooseFile(path, false);
        // The dialog asks before it replaces the file; then the write fails.
        HWND ask = waitOther(isMessageBox);
        if (ask) {
            PostMessageW(ask, WM_COMMAND, IDYES, 0);
            dlgtest::waitGone(ask);
        }
        writeBox = answerBox();
        idle(w);
    });
    CloseHandle(held);
    EXPECT_EQ(openBox, L"Error in opening file '" + path + L"'.");
    EXPECT_EQ(plainAfter, L"kept");
    EXPECT_EQ(emptyBox, L"Empty");
    EXPECT_FALSE(dialogForEmpty);
    EXPECT_EQ(writeBox, L"Error in writing file.\nFile name:\n '" + path + L"'");
}

// Copy takes the focused pane (nothing with the focus elsewhere); paste
// replaces the focused pane's text, with line feeds mended in the plain
// pane, and warns of an empty clipboard.
TEST_F(UtilityText, CopyAndPaste)
{
    std::wstring copiedPlain, copiedEncoded, afterButton, pastedEncoded, pastedPlain, emptyWarning, plainAfterWarning;
    int lines = 0;
    runWindow([&](HWND w) {
        setText(w, IDC_PLAIN_PANE, L"plain text");
        setText(w, IDC_ENCODED_PANE, L"encoded text");
        emptyClipboard();
        withFocus(w, IDC_PLAIN_PANE, [&] { sendCommand(w, IDM_COPY); });
        copiedPlain = clipboardText();
        withFocus(w, IDC_ENCODED_PANE, [&] { sendCommand(w, IDM_COPY); });
        copiedEncoded = clipboardText();
        putClipboard(L"untouched");
        withFocus(w, IDC_ENCODE, [&] { sendCommand(w, IDM_COPY); });
        afterButton = clipboardText();

        putClipboard(L"pasted");
        withFocus(w, IDC_ENCODED_PANE, [&] { sendCommand(w, IDM_PASTE); });
        pastedEncoded = text(w, IDC_ENCODED_PANE);
        putClipboard(L"one\ntwo\nthree");
        withFocus(w, IDC_PLAIN_PANE, [&] { sendCommand(w, IDM_PASTE); });
        pastedPlain = text(w, IDC_PLAIN_PANE);
        lines = static_cast<int>(SendDlgItemMessageW(w, IDC_PLAIN_PANE, EM_GETLINECOUNT, 0, 0));
        emptyClipboard();
        withFocus(w, IDC_PLAIN_PANE, [] {});
        command(w, IDM_PASTE);
        HWND box = waitOther(isMessageBox);
        if (box) {
            emptyWarning = windowText(box) + L": " + dlgtest::itemText(box, 0xFFFF);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            dlgtest::waitGone(box);
        }
        idle(w);
        plainAfterWarning = text(w, IDC_PLAIN_PANE);
    });
    EXPECT_EQ(copiedPlain, L"plain text");
    EXPECT_EQ(copiedEncoded, L"encoded text");
    EXPECT_EQ(afterButton, L"untouched");
    EXPECT_EQ(pastedEncoded, L"pasted");
    EXPECT_EQ(pastedPlain, L"one\r\ntwo\r\nthree");
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(emptyWarning, L"Warning: Clipboard is empty");
    EXPECT_EQ(plainAfterWarning, L"one\r\ntwo\r\nthree");
}

TEST_F(UtilityText, IndentCommandsOnThePlainPane)
{
    std::wstring twice, once;
    runWindow([&](HWND w) {
        setText(w, IDC_PLAIN_PANE, L"first\r\nsecond\r\n");
        focus(w, IDC_PLAIN_PANE);
        sendCommand(w, IDM_INCREASE_INDENT);
        sendCommand(w, IDM_INCREASE_INDENT);
        twice = text(w, IDC_PLAIN_PANE);
        sendCommand(w, IDM_DECREASE_INDENT);
        once = text(w, IDC_PLAIN_PANE);
    });
    EXPECT_EQ(twice, L"> > first\r\n> > second\r\n");
    EXPECT_EQ(once, L"> first\r\n> second\r\n");
}

// A large text in each format: the exact bytes (the mark, then every unit or
// byte in order) after what the buffer already held. The buffer grows to
// exactly what it is asked for, so the framed size is taken once; a copy of
// the whole buffer per character would not finish.
TEST(UtilitySaveText, LargeTextInEachFormat)
{
    const std::wstring unit = L"abc\u00e9\u20ac\U0001F512\r\n"; // 9 UTF-16 units, 14 UTF-8 bytes
    const std::string unitUtf8 = "abc\xC3\xA9\xE2\x82\xAC\xF0\x9F\x94\x92\r\n";
    const size_t repeats = 150000; // 1,350,000 units; above 2 MB in each format
    std::wstring text, ascii;
    std::string utf8 = "\xEF\xBB\xBF", ansi;
    for (size_t i = 0; i < repeats; ++i) {
        text += unit;
        utf8 += unitUtf8;
        ascii += L"line 0123456789\r\n";
    }
    ansi.assign(ascii.begin(), ascii.end());
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (wchar_t c : text) {
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>((c >> 8) & 0xFF);
        le += lo;
        le += hi;
        be += hi;
        be += lo;
    }
    const struct {
        uint32_t format;
        const std::wstring* text;
        const std::string* bytes;
    } cases[] = {
        {kSaveUnicode, &text, &le},
        {kSaveUnicodeBigEndian, &text, &be},
        {kSaveUtf8, &text, &utf8},
        {kSaveAnsi, &ascii, &ansi},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        cSecureBuffer out;
        ASSERT_TRUE(out.Append("head", 4));
        ASSERT_TRUE(SaveTextAs(out, c.format, c.text->c_str(), static_cast<int32_t>(c.text->size())));
        ASSERT_EQ(static_cast<size_t>(out.length), 4 + c.bytes->size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data), 4), "head");
        EXPECT_TRUE(std::string(reinterpret_cast<const char*>(out.data) + 4, c.bytes->size()) == *c.bytes);
        EXPECT_GT(c.bytes->size(), 2000000u);
    }
    // An empty text: the mark alone (nothing for ANSI).
    for (uint32_t format : {kSaveUnicode, kSaveUnicodeBigEndian, kSaveUtf8, kSaveAnsi}) {
        cSecureBuffer out;
        ASSERT_TRUE(SaveTextAs(out, format, L"", 0));
        EXPECT_EQ(out.length, format == kSaveUtf8 ? 3 : format == kSaveAnsi ? 0 : 2);
    }
}

// A file's bytes that cannot be held as text (no room for the units) are a
// failure, so the open message shows, not an empty pane; with room they read.
// The text is long enough to need a block of its own in every form.
TEST(UtilityReadText, NoRoomIsAFailure)
{
    const std::string ascii(5000, 'a');
    const std::string utf8 = "\xEF\xBB\xBF" + ascii;
    std::string le = "\xFF\xFE";
    for (char c : ascii) {
        le += c;
        le += '\0';
    }
    const std::string* const forms[] = {&ascii, &utf8, &le};
    for (const std::string* bytes : forms) {
        SCOPED_TRACE(bytes->size());
        const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes->data());
        cWCS out;
        SetStringAllocFailuresForTest(100); // every string block refused
        const bool read = ReadTextBytes(out, data, static_cast<uint32_t>(bytes->size()));
        SetStringAllocFailuresForTest(0);
        EXPECT_FALSE(read);
        ASSERT_TRUE(ReadTextBytes(out, data, static_cast<uint32_t>(bytes->size())));
        EXPECT_EQ(std::wstring(out.GetBuffer(), static_cast<size_t>(out.GetLength())),
                  std::wstring(ascii.begin(), ascii.end()));
    }
}

// Whole lines are read however long they are; a text that ended with a line
// break ends with one, without a mark on the empty tail; empty lines stay;
// the first characters never change how the text is read.
TEST(UtilityIndentLines, Table)
{
    const std::wstring longLine(5000, L'w');
    const struct {
        std::wstring text;
        bool increase;
        std::wstring expected;
    } cases[] = {
        {L"a\r\nb", true, L"> a\r\n> b"},
        {L"a\r\nb\r\n", true, L"> a\r\n> b\r\n"},
        {L"a\nb\n", true, L"> a\r\n> b\r\n"},
        {L"\r\n", true, L"> \r\n"},
        {L"a\r\n\r\nb", true, L"> a\r\n> \r\n> b"},
        {longLine, true, L"> " + longLine},
        {longLine + L"\r\n" + longLine, true, L"> " + longLine + L"\r\n> " + longLine},
        {L"\u0416\u0436 x", true, L"> \u0416\u0436 x"},
        {L"\uFEFFab", true, L"> \uFEFFab"},
        {L"\U0001F512" + std::wstring(4095, L'v'), true, L"> \U0001F512" + std::wstring(4095, L'v')},
        {L"> a\r\n>b\r\n>> c\r\nd", false, L"a\r\nb\r\n> c\r\nd"},
        {L"> > x\r\n", false, L"> x\r\n"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SCOPED_TRACE(i);
        cWCStr out;
        ASSERT_TRUE(IndentLines(out, cases[i].text.c_str(), static_cast<int32_t>(cases[i].text.size()),
                                cases[i].increase));
        EXPECT_TRUE(std::wstring(out.GetBuffer(), out.GetLength()) == cases[i].expected);
    }
    cWCStr out;
    EXPECT_FALSE(IndentLines(out, L"", 0, true));
}

// A line feed without its carriage return becomes CR LF; one behind a
// carriage return stays as it is. Nothing changes unless some line feed is
// neither preceded nor followed by a carriage return and is not the first
// character.
TEST(UtilityLineFeeds, Table)
{
    const struct {
        const wchar_t* text;
        const wchar_t* expected; // null: unchanged
    } cases[] = {
        {L"a\nb", L"a\r\nb"},
        {L"a\r\nb\nc", L"a\r\nb\r\nc"},
        {L"a\nb\n", L"a\r\nb\r\n"},
        {L"\na\r\nb\nc", L"\r\na\r\nb\r\nc"},
        {L"\nab", nullptr},
        {L"a\n\rb", nullptr},
        {L"a\r\nb\r\n", nullptr},
        {L"abc", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf8(c.text));
        cWCStr out;
        const bool changed = FixLineBreaksText(out, c.text, static_cast<int32_t>(wcslen(c.text)));
        EXPECT_EQ(changed, c.expected != nullptr);
        if (c.expected) {
            EXPECT_EQ(std::wstring(out.GetBuffer(), out.GetLength()), c.expected);
        }
    }
}

// A decoded text with Unix line ends shows one line per line, its last line
// kept without a final line feed.
TEST_F(UtilityText, DecodedUnixLinesShowOnePerLine)
{
    const std::string message = kit::encodeByPassword("eins\nzwei\ndrei", "pass word 1");
    std::wstring plain;
    int lines = 0;
    runWindow([&](HWND w) {
        setText(w, IDC_ENCODED_PANE, widen(message));
        dlgtest::click(w, IDC_DECODE);
        answerPrompt(L"pass word 1");
        waitFor([&] { return !text(w, IDC_PLAIN_PANE).empty(); });
        idle(w);
        plain = text(w, IDC_PLAIN_PANE);
        lines = static_cast<int>(SendDlgItemMessageW(w, IDC_PLAIN_PANE, EM_GETLINECOUNT, 0, 0));
    });
    EXPECT_EQ(plain, L"eins\r\nzwei\r\ndrei");
    EXPECT_EQ(lines, 3);
}

} // namespace
