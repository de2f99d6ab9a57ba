// The password prompt on the module's real templates, driven from a helper
// thread, and the "-password " option.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "resources/resource.h"
#include "tests/win32/DialogDriver.h"
#include "app/PasswordDlg.h"
#include "support/SystemInfo.h"

namespace {

using dlgtest::click;
using dlgtest::itemText;
using dlgtest::type;
using dlgtest::waitDialog;

// The size test rejects an empty string, which find_first_not_of alone would pass: a spy that
// recorded nothing fails here. It passes for exactly 511 digits L'0', not for null characters.
bool allZeros(const std::wstring& s)
{
    return s.size() == 511 && s.find_first_not_of(L'0') == std::wstring::npos;
}

// Records the edits' texts at the moment the prompt closes.
class SpyPasswordDlg : public cPasswordDlg {
public:
    using cPasswordDlg::cPasswordDlg;
    // The base class handles the message first, so the edits are read after it has acted on the
    // button. The window must still exist at that point. A refused OK records the typed text too,
    // and the Cancel that follows replaces it, so the strings end up describing the last button. A
    // one-edit prompt has a zero confirmId and skips the second read.
    INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        const INT_PTR r = cPasswordDlg::DialogProc(message, wParam, lParam);
        if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            passwordAtClose = itemText(window, passwordId);
            if (confirmId)
                confirmAtClose = itemText(window, confirmId);
        }
        return r;
    }
    std::wstring passwordAtClose, confirmAtClose;
};

TEST(PasswordDialog, DecodingPromptReturnsTheTypedPassword)
{
    // Taken here because DoModal blocks this thread while the helper searches for the dialog by
    // its owner's thread id. Calling GetCurrentThreadId inside the lambda would return the
    // helper's own id.
    const DWORD me = GetCurrentThreadId();
    // The helper writes these and the test reads them after join(), so they need no lock.
    std::wstring title, label, info;
    std::thread driver([&] {
        HWND d = waitDialog(me);
        if (!d)
            return;
        title = dlgtest::windowText(d);
        label = itemText(d, IDC_PASSWORD_LABEL);
        info = itemText(d, IDC_PASSWORD_INFO);
        // One letter from Latin-1, a space and one Cyrillic letter. In UTF-8, U+00E9 becomes C3 A9
        // and U+0416 becomes D0 96, which are the bytes expected in the buffer below.
        type(d, IDC_PASSWORD_EDIT, L"s\u00e9same \u0416");
        dlgtest::screenshot("password-107", d);
        click(d, IDOK);
    });
    cPasswordBuffer buffer;
    // The null caption leaves the template's own title in place, which the title check relies on.
    SpyPasswordDlg dlg(L"Message for Alice", IDC_PASSWORD_INFO, IDC_PASSWORD_EDIT, nullptr, &buffer);
    const INT_PTR r = dlg.DoModal(dlgtest::module(), IDD_PASSWORD, nullptr);
    driver.join();
    EXPECT_EQ(r, IDOK);
    EXPECT_EQ(title, L"Enter password");
    EXPECT_EQ(label, L"&Password :");
    EXPECT_EQ(info, L"Message for Alice");
    EXPECT_STREQ(buffer.Text(), "s\xC3\xA9same \xD0\x96");
    // By the time OK has been handled, the edit no longer holds the password but a run of zeros as
    // long as the longest text the buffer takes.
    EXPECT_TRUE(allZeros(dlg.passwordAtClose));
}

TEST(PasswordDialog, DecodingPromptCancelAndEmptyPassword)
{
    const DWORD me = GetCurrentThreadId();
    // The Cancel turn types text first, to show that it does not reach the buffer. The OK turn
    // types nothing, to show that an empty entry is accepted. The prompt's result equals the id of
    // the button clicked.
    for (int id : {IDCANCEL, IDOK}) {
        std::thread driver([&] {
            HWND d = waitDialog(me);
            if (!d)
                return;
            if (id == IDCANCEL)
                type(d, IDC_PASSWORD_EDIT, L"typed then cancelled");
            click(d, id);
        });
        cPasswordBuffer buffer;
        const INT_PTR r = RunPasswordPrompt(dlgtest::module(), nullptr, IDD_PASSWORD, &buffer);
        driver.join();
        EXPECT_EQ(r, id);
        // An empty password is accepted while decoding; a cancelled one
        // leaves nothing behind.
        EXPECT_STREQ(buffer.Text(), "");
    }
}

// One row of the encoding prompt's test. The message field steers both threads: null makes the
// helper stop after OK and the test compare the buffer, a text makes the helper wait for a box,
// and an empty string makes it check that no box comes.
struct CheckCase {
    const wchar_t* password;
    const wchar_t* confirm;
    const wchar_t* message; // null: accepted; empty: stays open silently
};

// The rows fix the order and the units of the checks. An empty password is reported even if the
// confirmation has text. Length counts UTF-8 bytes, not letters: three umlauts give 6 and are
// refused, four such letters give 8 and pass, as does "eightch8". A trailing space counts as a
// mismatch, while a confirmation left empty raises no message.
TEST(PasswordDialog, EncodingPromptChecksTheEntries)
{
    // 300 letters of 2 bytes each make 600 bytes of UTF-8, too many for the 8-bit form although
    // the 300 characters fit the wide one.
    const std::wstring cyrillic300(300, L'\u0416');
    const CheckCase cases[] = {
        {L"", L"", L"Password is empty"},
        {L"", L"something long", L"Password is empty"},
        {L"seven77", L"seven77", L"Password length is too short"},
        {L"\u00e4\u00f6\u00fc", L"\u00e4\u00f6\u00fc", L"Password length is too short"}, // 6 bytes
        {L"password1", L"password2", L"Passwords mismatch"},
        {L"password1", L"password1 ", L"Passwords mismatch"},
        {L"password1", L"", L""},
        {cyrillic300.c_str(), cyrillic300.c_str(), L"Error in checking password."},
        {L"\u00e4\u00f6\u00fc\u00df", L"\u00e4\u00f6\u00fc\u00df", nullptr}, // 8 bytes
        {L"eightch8", L"eightch8", nullptr},
    };
    const DWORD me = GetCurrentThreadId();
    bool shot = false;
    for (const CheckCase& c : cases) {
        // The row number comes from pointer subtraction, so c must stay a reference into the
        // array; a copy would give a meaningless index.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        std::wstring boxText, boxCaption;
        bool stillOpen = false;
        std::thread driver([&] {
            HWND d = waitDialog(me);
            if (!d)
                return;
            type(d, IDC_PASSWORD_EDIT, c.password);
            type(d, IDC_PASSWORD_CONFIRM, c.confirm);
            // Takes the picture on the first row alone. The flag outlives the helpers, and each is
            // joined before the next starts, so two threads do not touch it at once.
            if (!shot) {
                dlgtest::screenshot("password-102", d);
                shot = true;
            }
            click(d, IDOK);
            if (!c.message)
                return;
            if (*c.message) {
                // The message box runs on the same thread as the prompt, so d is passed along to
                // tell the two windows apart.
                HWND box = waitDialog(me, d);
                if (!box)
                    return;
                boxText = dlgtest::staticTexts(box);
                boxCaption = dlgtest::windowText(box);
                // Posting returns at once instead of waiting for the box's thread. waitGone then
                // holds the helper back until the box has closed, so the prompt is examined and
                // cancelled after it.
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                dlgtest::waitGone(box);
            } else {
                // No box comes; the focus goes to the confirmation edit.
                HWND box = waitDialog(me, d, 700);
                // A box that does come is recorded, so the comparison with the empty message
                // fails, and it is dismissed, so the modal loop can still end.
                if (box) {
                    boxText = dlgtest::staticTexts(box);
                    PostMessageW(box, WM_COMMAND, IDOK, 0);
                }
            }
            // Must be read before the Cancel click, which closes the window and overwrites its
            // text.
            stillOpen = IsWindow(d) && IsWindowVisible(d) && itemText(d, IDC_PASSWORD_EDIT) == c.password;
            click(d, IDCANCEL);
        });
        cPasswordBuffer buffer;
        SpyPasswordDlg dlg(nullptr, IDC_PASSWORD_INFO, IDC_PASSWORD_EDIT, IDC_PASSWORD_CONFIRM,
                           kEncodePasswordMessages, nullptr, &buffer);
        const INT_PTR r = dlg.DoModal(dlgtest::module(), IDD_PASSWORD_CONFIRM, nullptr);
        driver.join();
        EXPECT_TRUE(allZeros(dlg.passwordAtClose));
        EXPECT_TRUE(allZeros(dlg.confirmAtClose));
        if (!c.message) {
            EXPECT_EQ(r, IDOK);
            cPasswordBuffer expected;
            // Builds the expected bytes with the buffer's own UTF-8 conversion (code page 65001),
            // so the row needs no second spelling of its password.
            expected.SetText(c.password, 65001, false);
            EXPECT_STREQ(buffer.Text(), expected.Text());
            continue;
        }
        EXPECT_EQ(r, IDCANCEL);
        EXPECT_TRUE(stillOpen) << "a refused entry keeps the dialog and its text";
        EXPECT_EQ(boxText, c.message);
        if (*c.message) {
            EXPECT_EQ(boxCaption, L"Enter password");
        }
    }
}

// An info line whose template text holds a '%' is formatted with the info
// text; a caption replaces the title.
class FormatInfoDlg : public cPasswordDlg {
public:
    using cPasswordDlg::cPasswordDlg;
    // The template text is replaced before the base class handles WM_INITDIALOG, because that is
    // when it looks at the info line. In the other order the '%' would arrive too late to be
    // formatted.
    INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_INITDIALOG)
            SetItemText(infoId, L"Key of %s:");
        return cPasswordDlg::DialogProc(message, wParam, lParam);
    }
};

TEST(PasswordDialog, InfoLineFormatAndCaption)
{
    const DWORD me = GetCurrentThreadId();
    std::wstring title, info;
    bool focused = false;
    // The helper cancels after its checks, since title, info line and focus can be read only while
    // the dialog is open. The focus wait ends after 200 rounds of 10 ms, about two seconds.
    std::thread driver([&] {
        HWND d = waitDialog(me);
        if (!d)
            return;
        title = dlgtest::windowText(d);
        info = itemText(d, IDC_PASSWORD_INFO);
        // The dialog may be found before its initial focus is set: wait for
        // it (a busy machine can take a while), but not forever.
        for (int i = 0; i < 200 && !focused; ++i) {
            // GetFocus would report on the calling thread's own queue, so the helper asks about
            // the dialog's thread instead. The call fails unless cbSize is filled in first.
            GUITHREADINFO gui{};
            gui.cbSize = sizeof gui;
            focused = GetGUIThreadInfo(me, &gui) && gui.hwndFocus == GetDlgItem(d, IDC_PASSWORD_EDIT);
            if (!focused)
                Sleep(10);
        }
        click(d, IDCANCEL);
    });
    cPasswordBuffer buffer;
    FormatInfoDlg dlg(L"Bob <bob@example.org>", IDC_PASSWORD_INFO, IDC_PASSWORD_EDIT, L"Secret key", &buffer);
    EXPECT_EQ(dlg.DoModal(dlgtest::module(), IDD_PASSWORD, nullptr), IDCANCEL);
    driver.join();
    EXPECT_EQ(title, L"Secret key");
    EXPECT_EQ(info, L"Key of Bob <bob@example.org>:");
    EXPECT_TRUE(focused) << "the focus starts in the password edit";
}

// The constructor without a message table is used, so there is no text to show and the call
// reports -1. No helper thread runs here: a box would wait for a user.
TEST(PasswordDialog, CheckMessageNeedsATable)
{
    cPasswordBuffer buffer;
    cPasswordDlg dlg(nullptr, IDC_PASSWORD_INFO, IDC_PASSWORD_EDIT, nullptr, &buffer);
    EXPECT_EQ(dlg.ShowCheckMessage(kPasswordEmpty), -1);
}

struct OptionCase {
    const wchar_t* line;
    const wchar_t* value; // null: absent
};

// The option counts when it starts the line or follows a blank, outside quotes, in lower case and
// with a blank behind it. So "-password " yields an empty value, while "-password" and "-passwordx
// y" yield none. Extra blanks before the value are skipped, quotes around it are dropped, and an
// unclosed quote runs to the end of the line.
TEST(PasswordOption, FoundAtTheStartOfAnArgumentOutsideQuotes)
{
    const OptionCase cases[] = {
        {L"-password secret", L"secret"},
        {L"-password \"two words\" -x", L"two words"},
        {L"/a -password   spaced tail", L"spaced"},
        {L"-password \"open quote", L"open quote"},
        {L"-password ", L""},
        {L"-password", nullptr},
        {L"-passwordx y", nullptr},
        {L"-Password x", nullptr},
        {L"C:\\dir-password x\\file.txt", nullptr},
        {L"\"C:\\my -password dir\\f.txt\"", nullptr},
        {L"\"C:\\my -password dir\\f.txt\" -password real", L"real"},
        {L"\t-password tab", L"tab"},
        {L"", nullptr},
    };
    for (const OptionCase& c : cases) {
        // The parser takes a writable buffer, so each row gets a copy of its literal. The copy
        // lives until the last comparison, since the result may point into it.
        std::wstring line = c.line;
        const wchar_t* v = ParsePasswordOption(&line[0]);
        if (!c.value) {
            EXPECT_EQ(v, nullptr) << c.line;
        } else {
            ASSERT_NE(v, nullptr) << c.line;
            EXPECT_STREQ(v, c.value) << c.line;
        }
    }
    // The program name ends at its closing quote, or at the first blank if unquoted, and the
    // blanks behind it are skipped too. With nothing behind it the result is an empty string, not
    // null.
    EXPECT_STREQ(SkipProgramName(L"\"C:\\a b\\host.exe\"  -password x"), L"-password x");
    EXPECT_STREQ(SkipProgramName(L"host.exe\t-password x"), L"-password x");
    EXPECT_STREQ(SkipProgramName(L"host.exe"), L"");
}

// The scenarios below run one process each, with the option on the command
// line (see CMakeLists.txt); they are disabled in the ordinary run.
bool zeroed(const wchar_t* p, int32_t units)
{
    // A null pointer or a count of zero also passes, so a caller that needs proof of a real buffer
    // has to check the count itself, as is done for the line copy.
    for (int32_t i = 0; p && i < units; ++i)
        if (p[i])
            return false;
    return true;
}

// The steps depend on their order: the option is read, the first prompt uses it up, and later
// prompts find it taken. No helper thread clicks anything, so a window that opened would block the
// run.
TEST(DISABLED_PasswordOptionRun, AnswersTheFirstPromptThenCancel)
{
    // Copied into a string because GetCommandLineW returns the process's own buffer; comparing
    // that pointer with itself later would prove nothing.
    const std::wstring hostLine = GetCommandLineW();
    ASSERT_NE(hostLine.find(L"two words"), std::wstring::npos) << "run with -password \"two words\"";
    const wchar_t* before = GetPasswordOption();
    ASSERT_NE(before, nullptr);
    EXPECT_STREQ(before, L"two words");

    cPasswordBuffer first;
    EXPECT_EQ(RunPasswordPrompt(dlgtest::module(), nullptr, IDD_PASSWORD, &first), IDOK);
    EXPECT_STREQ(first.Text(), "two words");
    EXPECT_TRUE(PasswordOptionPresentForTest());

    // The module's copies are wiped; the host's buffer is left as it was.
    int32_t units = 0;
    const wchar_t* line = PasswordOptionLineCopyForTest(&units);
    EXPECT_GT(units, 0);
    EXPECT_TRUE(zeroed(line, units));
    const wchar_t* value = PasswordOptionValueForTest(&units);
    EXPECT_TRUE(zeroed(value, units));
    EXPECT_EQ(std::wstring(GetCommandLineW()), hostLine);
    EXPECT_EQ(GetPasswordOption(), nullptr) << "no new copy once taken";

    // Later prompts end as cancelled without a window, whatever the template.
    for (UINT t : {IDD_PASSWORD_CONFIRM, IDD_PASSWORD}) {
        cPasswordBuffer later;
        EXPECT_EQ(RunPasswordPrompt(dlgtest::module(), nullptr, t, &later), IDCANCEL);
        EXPECT_STREQ(later.Text(), "");
    }
}

// The command line does contain the option's text, but inside a quoted path. The prompt must
// therefore open, and the helper's flag together with the typed text proves that the answer came
// from the window.
TEST(DISABLED_PasswordOptionRun, QuotedPathIsNotTheOption)
{
    ASSERT_NE(std::wstring(GetCommandLineW()).find(L"-password "), std::wstring::npos);
    const DWORD me = GetCurrentThreadId();
    bool shown = false;
    std::thread driver([&] {
        HWND d = waitDialog(me);
        if (!d)
            return;
        shown = true;
        type(d, IDC_PASSWORD_EDIT, L"typed");
        click(d, IDOK);
    });
    cPasswordBuffer buffer;
    EXPECT_EQ(RunPasswordPrompt(dlgtest::module(), nullptr, IDD_PASSWORD, &buffer), IDOK);
    driver.join();
    EXPECT_TRUE(shown);
    EXPECT_STREQ(buffer.Text(), "typed");
    EXPECT_FALSE(PasswordOptionPresentForTest());
}

} // namespace
