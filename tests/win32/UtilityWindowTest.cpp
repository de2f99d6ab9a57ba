// The Utility window as a user meets it, on the module's real template 116:
// its panes, labels and states, Encode and Decode through the real prompts,
// the recipient picked in the key-manager stand-in, Enter, Esc, the close box
// and Exit, resizing, and the clipboard requests it serves.
#include "tests/win32/UtilityFixture.h"

#include <atomic>
#include <thread>

#include "app/KeyManagerApi.h"
#include "companions/vlkeyman/KeyManTestApi.h"
#include "tests/peers/MessageKit.h"

using namespace utiltest;

namespace {

const std::wstring kPlain = L"Treffen um 8 Uhr, Gru\u00df \u6771\u4eac \U0001F512\r\nZweite Zeile\r\n";
const std::wstring kPassword = L"correct horse 17";

RECT childRect(HWND w, int id)
{
    RECT r{};
    GetWindowRect(GetDlgItem(w, id), &r);
    MapWindowPoints(HWND_DESKTOP, w, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

std::wstring listItem(HWND w, int i)
{
    HWND list = GetDlgItem(w, IDC_ENCODE_BY);
    const LRESULT n = SendMessageW(list, CB_GETLBTEXTLEN, i, 0);
    if (n < 0)
        return L"<none>";
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(&s[0]));
    s.resize(static_cast<size_t>(n));
    return s;
}

int listCount(HWND w) { return static_cast<int>(SendDlgItemMessageW(w, IDC_ENCODE_BY, CB_GETCOUNT, 0, 0)); }
int listSelection(HWND w) { return static_cast<int>(SendDlgItemMessageW(w, IDC_ENCODE_BY, CB_GETCURSEL, 0, 0)); }

// The user picks a list item as the drop-down would report it.
void chooseListItem(HWND w, int item)
{
    HWND list = GetDlgItem(w, IDC_ENCODE_BY);
    SendMessageW(list, CB_SETCURSEL, item, 0);
    PostMessageW(w, WM_COMMAND, MAKEWPARAM(IDC_ENCODE_BY, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

bool startsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// Clicks Encode and answers the encoding prompt; the encoded pane's text.
std::wstring encodeByPassword(HWND w, const std::wstring& password)
{
    dlgtest::click(w, IDC_ENCODE);
    EXPECT_TRUE(answerPrompt(password));
    EXPECT_TRUE(waitFor([&] { return !text(w, IDC_ENCODED_PANE).empty(); }));
    idle(w);
    return text(w, IDC_ENCODED_PANE);
}

// Clicks Decode and answers the decoding prompt; the plain pane's text.
std::wstring decodeByPassword(HWND w, const std::wstring& password)
{
    dlgtest::click(w, IDC_DECODE);
    EXPECT_TRUE(answerPrompt(password));
    EXPECT_TRUE(waitFor([&] { return !text(w, IDC_PLAIN_PANE).empty(); }));
    idle(w);
    return text(w, IDC_PLAIN_PANE);
}

class UtilityWindow : public UtilityTest {};

TEST_F(UtilityWindow, EmptyWindowTitleLabelsListAndStates)
{
    std::wstring title, plainLabel, encodedLabel, item0, item1, status;
    int items = 0, selection = -1;
    bool encodeOn = true, decodeOn = true, sendOn = true, saveOn = true, marked = false;
    runWindow([&](HWND w) {
        title = windowText(w);
        plainLabel = text(w, IDC_PLAIN_LABEL);
        encodedLabel = text(w, IDC_ENCODED_LABEL);
        status = text(w, IDC_UTILITY_STATUS);
        items = listCount(w);
        selection = listSelection(w);
        item0 = listItem(w, 0);
        item1 = listItem(w, 1);
        encodeOn = enabled(w, IDC_ENCODE);
        decodeOn = enabled(w, IDC_DECODE);
        sendOn = menuEnabled(w, IDM_SEND_NOW);
        saveOn = menuEnabled(w, IDM_SAVE_ENCODED) || menuEnabled(w, IDM_SAVE_DECODED);
        marked = GetPropW(w, kUtilityWindowProperty) != nullptr;
        dlgtest::screenshot("utility-empty", w);
    });
    EXPECT_EQ(title, L"Glyphseal Utility v. 1.0.0.1");
    EXPECT_EQ(plainLabel, L"Decoded plain text:");
    EXPECT_EQ(encodedLabel, L"Encoded text:");
    EXPECT_TRUE(status.empty());
    EXPECT_EQ(items, 2);
    EXPECT_EQ(selection, 0);
    EXPECT_EQ(item0, L"password");
    EXPECT_EQ(item1, L"Choose public key...");
    EXPECT_FALSE(encodeOn);
    EXPECT_FALSE(decodeOn);
    EXPECT_FALSE(sendOn);
    EXPECT_FALSE(saveOn);
    EXPECT_TRUE(marked);
    EXPECT_EQ(OpenUtilityWindowCount(), 0);
}

// The labels gain their pane's size (two bytes per character); the buttons,
// menu items and toolbar buttons follow the panes and the focus.
TEST_F(UtilityWindow, StatesFollowPanesAndFocus)
{
    putClipboard(L"on the clipboard");
    struct Seen {
        std::wstring plainLabel, encodedLabel;
        bool encode, decode, send, saveEncoded, saveDecoded, indent, copy, paste;
    };
    std::vector<Seen> seen;
    auto read = [&](HWND w) {
        return Seen{text(w, IDC_PLAIN_LABEL), text(w, IDC_ENCODED_LABEL), enabled(w, IDC_ENCODE),
                    enabled(w, IDC_DECODE), menuEnabled(w, IDM_SEND_NOW), menuEnabled(w, IDM_SAVE_ENCODED),
                    menuEnabled(w, IDM_SAVE_DECODED),
                    menuEnabled(w, IDM_INCREASE_INDENT) && buttonEnabled(w, IDM_INCREASE_INDENT) &&
                        buttonEnabled(w, IDM_DECREASE_INDENT),
                    buttonEnabled(w, IDM_COPY), buttonEnabled(w, IDM_PASTE)};
    };
    // The states as they stand with the focus on the control.
    auto look = [&](HWND w, int focusId) {
        idle(w);
        Seen s;
        withFocus(w, focusId, [&] { s = read(w); });
        seen.push_back(s);
    };
    runWindow([&](HWND w) {
        look(w, IDC_ENCODE_BY); // 0: empty, focus on the list
        setText(w, IDC_PLAIN_PANE, L"abc");
        look(w, IDC_ENCODE_BY); // 1: plain text, focus on the list
        look(w, IDC_PLAIN_PANE); // 2: plain text with the focus
        setText(w, IDC_ENCODED_PANE, std::wstring(700, L'x'));
        look(w, IDC_ENCODED_PANE); // 3: both, focus on the encoded pane
        setText(w, IDC_PLAIN_PANE, L"");
        look(w, IDC_PLAIN_PANE); // 4: empty plain pane with the focus
    });
    ASSERT_EQ(seen.size(), 5u);
    const Seen expected[] = {
        {L"Decoded plain text:", L"Encoded text:", false, false, false, false, false, false, false, false},
        {L"Decoded plain text: 6 B", L"Encoded text:", true, false, false, false, true, false, false, false},
        {L"Decoded plain text: 6 B", L"Encoded text:", true, false, false, false, true, true, true, true},
        {L"Decoded plain text: 6 B", L"Encoded text: 1.4 KB", true, true, true, true, true, false, true, true},
        {L"Decoded plain text:", L"Encoded text: 1.4 KB", false, true, true, true, false, false, false, true},
    };
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        const Seen& s = seen[i];
        const Seen& e = expected[i];
        EXPECT_EQ(s.plainLabel, e.plainLabel);
        EXPECT_EQ(s.encodedLabel, e.encodedLabel);
        EXPECT_EQ(s.encode, e.encode);
        EXPECT_EQ(s.decode, e.decode);
        EXPECT_EQ(s.send, e.send);
        EXPECT_EQ(s.saveEncoded, e.saveEncoded);
        EXPECT_EQ(s.saveDecoded, e.saveDecoded);
        EXPECT_EQ(s.indent, e.indent);
        EXPECT_EQ(s.copy, e.copy);
        EXPECT_EQ(s.paste, e.paste);
    }
}

TEST_F(UtilityWindow, EncodeByPasswordAndDecodeBack)
{
    std::wstring encoded, decoded, status, statusAfterEncode, encodedLabel;
    runWindow([&](HWND w) {
        setText(w, IDC_PLAIN_PANE, kPlain);
        SetDlgItemTextW(w, IDC_UTILITY_STATUS, L"old status");
        encoded = encodeByPassword(w, kPassword);
        statusAfterEncode = text(w, IDC_UTILITY_STATUS);
        encodedLabel = text(w, IDC_ENCODED_LABEL);
        decoded = decodeByPassword(w, kPassword);
        status = text(w, IDC_UTILITY_STATUS);
    });
    ASSERT_TRUE(startsWith(encoded, L"-----BEGIN ENCODED MESSAGE-----\r\nVersion: Glyphseal Utility v. 1.0.0.1\r\n"))
        << utf8(encoded);
    EXPECT_TRUE(statusAfterEncode.empty());
    EXPECT_TRUE(startsWith(encodedLabel, L"Encoded text: ")) << utf8(encodedLabel);
    // An independent reader opens it with the password.
    const kit::Decoded d = kit::decodeByPassword(utf8(encoded), utf8(kPassword));
    EXPECT_EQ(d.rc, 0);
    EXPECT_EQ(d.text, utf8(kPlain));
    EXPECT_EQ(decoded, kPlain);
    EXPECT_EQ(status, L"Decoded by password ");
}

TEST_F(UtilityWindow, EncodeToPickedRecipientMailItAndDecodeBack)
{
    KeyDatabase db;
    putSshPair(db);
    db.pick(kSshPublic);
    std::wstring listed, encoded, decoded, status;
    int selection = -1;
    runWindow([&](HWND w) {
        chooseListItem(w, 1);
        waitFor([&] { return listCount(w) == 3; });
        idle(w);
        listed = listItem(w, 2);
        selection = listSelection(w);
        setText(w, IDC_PLAIN_PANE, kPlain);
        dlgtest::click(w, IDC_ENCODE); // no prompt: the recipient's key
        waitFor([&] { return !text(w, IDC_ENCODED_PANE).empty(); });
        idle(w);
        encoded = text(w, IDC_ENCODED_PANE);
        command(w, IDM_SEND_NOW);
        waitFor([&] { return !sentMail().empty(); });
        // The secret key's prompt (an unprotected key takes any password).
        dlgtest::click(w, IDC_DECODE);
        answerPrompt(L"unused");
        waitFor([&] { return !text(w, IDC_PLAIN_PANE).empty(); });
        idle(w);
        decoded = text(w, IDC_PLAIN_PANE);
        status = text(w, IDC_UTILITY_STATUS);
        dlgtest::screenshot("utility-both-panes-recipient", w);
    });
    EXPECT_EQ(listed, L"public key <Carol Fixture <carol@fixture.test>>");
    EXPECT_EQ(selection, 2);
    EXPECT_TRUE(startsWith(encoded, L"-----BEGIN ENCODED MESSAGE-----")) << utf8(encoded);
    EXPECT_EQ(decoded, kPlain);
    EXPECT_EQ(status, L"Decoded by secret key: <Carol Fixture <carol@fixture.test>>");
    ASSERT_EQ(sentMail().size(), 1u);
    EXPECT_EQ(sentMail()[0].subject, "Encrypted message");
    EXPECT_EQ(sentMail()[0].body, utf8(encoded));
    EXPECT_EQ(sentMail()[0].name, kSshUser);
    EXPECT_EQ(sentMail()[0].address, "SMTP:carol@fixture.test");
}

// A cancelled pick, from the list or from the Key menu, goes back to the
// password and forgets the recipient picked before: Encode asks for a
// password again.
TEST_F(UtilityWindow, CancelledPickForgetsTheRecipient)
{
    KeyDatabase db;
    putSshPair(db);
    for (const bool fromMenu : {false, true}) {
        SCOPED_TRACE(fromMenu ? "command 40028" : "list item 1");
        int countAfter = -1, selectionAfter = -1;
        bool prompted = false;
        runWindow([&](HWND w) {
            db.pick(kSshPublic);
            chooseListItem(w, 1);
            waitFor([&] { return listCount(w) == 3; });
            idle(w);
            db.pick(nullptr); // the user cancels the next pick
            if (fromMenu)
                command(w, IDM_CHOOSE_KEY);
            else
                chooseListItem(w, 1);
            waitFor([&] { return listCount(w) == 2; });
            idle(w);
            countAfter = listCount(w);
            selectionAfter = listSelection(w);
            setText(w, IDC_PLAIN_PANE, L"to whom?");
            dlgtest::click(w, IDC_ENCODE);
            prompted = cancelPrompt();
            idle(w);
        });
        EXPECT_EQ(countAfter, 2);
        EXPECT_EQ(selectionAfter, 0);
        EXPECT_TRUE(prompted);
    }
}

// Two windows of one process: a pick in one leaves the other's road alone.
TEST_F(UtilityWindow, EachWindowKeepsItsOwnRecipient)
{
    KeyDatabase db;
    putSshPair(db);
    db.pick(kSshPublic);
    std::atomic<HWND> second{nullptr};
    bool secondPrompted = false;
    std::wstring firstEncoded;
    runWindow([&](HWND first) {
        chooseListItem(first, 1);
        waitFor([&] { return listCount(first) == 3; });
        idle(first);
        std::thread other([&] { ShowUtilityWindow(nullptr, nullptr, 0, L"second window", -1, nullptr); });
        waitFor([&] { return utilityWindows().size() == 2; });
        for (HWND w : utilityWindows())
            if (w != first)
                second = w;
        HWND w2 = second.load();
        idle(w2);
        dlgtest::click(w2, IDC_ENCODE);
        secondPrompted = cancelPrompt();
        idle(w2);
        PostMessageW(w2, WM_COMMAND, IDCANCEL, 0);
        other.join();
        setText(first, IDC_PLAIN_PANE, L"first window");
        dlgtest::click(first, IDC_ENCODE);
        waitFor([&] { return !text(first, IDC_ENCODED_PANE).empty(); }, 5000);
        firstEncoded = text(first, IDC_ENCODED_PANE);
    });
    EXPECT_NE(second.load(), nullptr);
    EXPECT_TRUE(secondPrompted) << "the second window encodes by password";
    EXPECT_TRUE(startsWith(firstEncoded, L"-----BEGIN ENCODED MESSAGE-----")) << "the first keeps its recipient";
}

// Enter in a pane breaks the line; elsewhere it does nothing, also after a
// hand-over whose flags (0x2) the dialog manager would take for a default
// button id.
TEST_F(UtilityWindow, EnterBreaksLinesInPanesOnly)
{
    putClipboard(L"handed over");
    std::wstring plain, encoded;
    int handedOver = -2;
    bool openAfterEnter = false;
    runWindow([&](HWND w) {
        setText(w, IDC_PLAIN_PANE, L"ab");
        setText(w, IDC_ENCODED_PANE, L"cd");
        for (int id : {IDC_PLAIN_PANE, IDC_ENCODED_PANE}) {
            focus(w, id);
            SendMessageW(GetDlgItem(w, id), EM_SETSEL, 1, 1);
            PostMessageW(GetDlgItem(w, id), WM_KEYDOWN, VK_RETURN, 0x001C0001);
            PostMessageW(GetDlgItem(w, id), WM_KEYUP, VK_RETURN, 0xC01C0001);
        }
        waitFor([&] { return text(w, IDC_ENCODED_PANE).size() == 4; }, 5000);
        plain = text(w, IDC_PLAIN_PANE);
        encoded = text(w, IDC_ENCODED_PANE);
        handedOver = ClipboardEncodeRequest(nullptr, kClipboardOpen);
        focus(w, IDC_ENCODE_BY);
        HWND list = GetDlgItem(w, IDC_ENCODE_BY);
        PostMessageW(list, WM_KEYDOWN, VK_RETURN, 0x001C0001);
        PostMessageW(list, WM_KEYUP, VK_RETURN, 0xC01C0001);
        Sleep(500);
        openAfterEnter = IsWindow(w) && IsWindowVisible(w);
    });
    EXPECT_EQ(plain, L"a\r\nb");
    EXPECT_EQ(encoded, L"c\r\nd");
    EXPECT_EQ(handedOver, 0);
    EXPECT_TRUE(openAfterEnter);
}

// Esc, the close box and Exit end the window with Cancel (2), a minimised
// window too.
TEST_F(UtilityWindow, EscCloseBoxAndExitEndWithCancel)
{
    struct Way {
        const char* name;
        std::function<void(HWND)> end;
    } ways[] = {
        {"Esc", [](HWND w) {
             PostMessageW(GetDlgItem(w, IDC_ENCODE_BY), WM_KEYDOWN, VK_ESCAPE, 0x00010001);
         }},
        {"close box", [](HWND w) { PostMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"Exit", [](HWND w) { command(w, IDM_EXIT); }},
        {"Exit when minimised",
         [](HWND w) {
             SendMessageW(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
             command(w, IDM_EXIT);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        bool ended = false;
        std::thread helper([&] {
            HWND w = waitUtility();
            if (!w)
                return;
            idle(w);
            way.end(w);
            ended = dlgtest::waitGone(w, 5000);
            if (!ended)
                PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
        });
        cDlgGlyphseal dlg(nullptr, 0, nullptr, 0, nullptr);
        const INT_PTR r = dlg.DoModal(dlgtest::module(), IDD_UTILITY, nullptr);
        helper.join();
        EXPECT_TRUE(ended);
        EXPECT_EQ(r, IDCANCEL);
    }
}

// A taller window gives the height to the plain pane only; a wider one
// stretches both panes, the list and the status line and moves the buttons.
// Back at its first size, every control is where it was.
TEST_F(UtilityWindow, ResizingGivesHeightToThePlainPane)
{
    const int ids[6] = {IDC_PLAIN_PANE, IDC_ENCODED_PANE, IDC_ENCODE_BY, IDC_UTILITY_STATUS, IDC_ENCODE, IDC_DECODE};
    RECT before[6], after[6], back[6];
    auto take = [&](HWND w, RECT* out) {
        idle(w);
        for (int i = 0; i < 6; ++i)
            out[i] = childRect(w, ids[i]);
    };
    runWindow([&](HWND w) {
        take(w, before);
        RECT r{};
        GetWindowRect(w, &r);
        const int width = r.right - r.left, height = r.bottom - r.top;
        SetWindowPos(w, nullptr, 0, 0, width + 80, height + 100, SWP_NOMOVE | SWP_NOZORDER);
        take(w, after);
        SetWindowPos(w, nullptr, 0, 0, width + 80, height + 400, SWP_NOMOVE | SWP_NOZORDER);
        idle(w);
        SetWindowPos(w, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
        take(w, back);
    });
    auto height = [](const RECT& r) { return r.bottom - r.top; };
    auto width = [](const RECT& r) { return r.right - r.left; };
    EXPECT_EQ(height(after[0]) - height(before[0]), 100); // plain pane
    EXPECT_EQ(height(after[1]), height(before[1]));       // the encoded pane keeps its height
    EXPECT_EQ(after[1].top - before[1].top, 100);
    EXPECT_EQ(after[3].top - before[3].top, 100); // the status line and Decode follow the bar
    EXPECT_EQ(after[5].top - before[5].top, 100);
    EXPECT_EQ(after[4].top, before[4].top);
    for (int i : {0, 1, 2, 3})
        EXPECT_EQ(width(after[i]) - width(before[i]), 80) << i;
    for (int i : {4, 5}) {
        EXPECT_EQ(after[i].left - before[i].left, 80) << i;
        EXPECT_EQ(width(after[i]), width(before[i])) << i;
    }
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(EqualRect(&back[i], &before[i])) << ids[i];
}

} // namespace
