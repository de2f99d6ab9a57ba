// Mail through Simple MAPI (a double stands in for MAPISendMail and
// captures the message), help (a double for HtmlHelpW, real files for the
// search and the "File not found." message) and the about box as a real
// dialog driven from a helper thread.
#include <gtest/gtest.h>
#include <windows.h>
#include <htmlhelp.h>

#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "app/AboutBox.h"
#include "tests/win32/DialogDriver.h"
#include "app/Help.h"
#include "app/Mail.h"
#include "app/Module.h"
#include "resources/resource.h"
#include "resources/version.h"
#include "support/DllLoad.h"
#include "support/Instance.h"
#include "support/Translation.h"
#include "support/dialogs/ColoredDlg.h"

namespace {

// ---- the MAPI double ----

struct SentMail {
    ULONG_PTR session, ui;
    FLAGS flags;
    std::string subject, body;
    ULONG messageFlags, recipCount, fileCount;
    // Kept apart from recipCount so a test can tell a null recipient array from an array passed
    // with a count of zero.
    bool hasRecips;
    ULONG recipClass = 0;
    std::string name, address;
};

// One entry per call in call order, failed attempts included, so a logon retry shows up as two
// entries.
std::vector<SentMail> g_sent;
std::deque<ULONG> g_results; // answers in turn; none left: success

// Copies each text into std::string because the message structure belongs to the caller and need
// not outlive the call. Null texts become empty strings, and only the first recipient is read. The
// signature and calling convention must match MAPISendMail, since the code under test calls this
// through the same kind of pointer.
ULONG PASCAL fakeSendMail(LHANDLE session, ULONG_PTR ui, lpMapiMessage m, FLAGS flags, ULONG)
{
    SentMail s{};
    s.session = session;
    s.ui = ui;
    s.flags = flags;
    s.subject = m->lpszSubject ? m->lpszSubject : "";
    s.body = m->lpszNoteText ? m->lpszNoteText : "";
    s.messageFlags = m->flFlags;
    s.recipCount = m->nRecipCount;
    s.fileCount = m->nFileCount;
    s.hasRecips = m->lpRecips != nullptr;
    if (m->lpRecips && m->nRecipCount) {
        s.recipClass = m->lpRecips->ulRecipClass;
        s.name = m->lpRecips->lpszName ? m->lpRecips->lpszName : "";
        s.address = m->lpRecips->lpszAddress ? m->lpRecips->lpszAddress : "";
    }
    // Recorded before the answer is chosen, so a call that is told to fail can still be examined.
    g_sent.push_back(s);
    if (g_results.empty())
        return SUCCESS_SUCCESS;
    const ULONG r = g_results.front();
    g_results.pop_front();
    return r;
}

struct Box {
    HWND owner;
    std::wstring text, caption;
    UINT flags;
};
std::vector<Box> g_boxes;

// Records the message and answers IDOK at once. A real box would block the test run until somebody
// closed it.
int captureBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags)
{
    g_boxes.push_back({owner, text ? text : L"", caption ? caption : L"", flags});
    return IDOK;
}

// Separate from g_boxes, so that a test can tell the DLL loader's report from a message shown by
// the mail functions themselves.
std::vector<std::string> g_boundBoxes;
int captureBoundBox(HWND, const char* text, const char*, UINT)
{
    g_boundBoxes.push_back(text ? text : "");
    return IDOK;
}

// The recording lists are shared by all tests in this program, so SetUp empties them before it
// installs the doubles. TearDown puts null back into every hook, including the module path that
// only one test sets, so nothing leaks into the next test.
struct MailFixture : ::testing::Test {
    void SetUp() override
    {
        g_sent.clear();
        g_results.clear();
        g_boxes.clear();
        g_boundBoxes.clear();
        SetMapiSendMailForTest(fakeSendMail);
        SetMessageBoxHookForTest(captureBox);
        SetBoundMessageBoxHookForTest(captureBoundBox);
    }
    void TearDown() override
    {
        SetMapiSendMailForTest(nullptr);
        SetMapiModuleForTest(nullptr);
        SetMessageBoxHookForTest(nullptr);
        SetBoundMessageBoxHookForTest(nullptr);
    }
};

// Plain ASCII, so each wide character becomes one identical byte in the ANSI code page and the
// expected mail body can be written as the same text.
const wchar_t kArmour[] = L"-----BEGIN ENCODED MESSAGE-----\r\nVersion: Utility\r\n\r\njA0ECQMI\r\n=AbCd\r\n"
                          L"-----END ENCODED MESSAGE-----\r\n";

TEST_F(MailFixture, EncodedTextGoesToTheRecipient)
{
    // Not a real window. The double only records the handle, so any recognisable value shows that
    // the owner is passed through unchanged.
    HWND owner = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    ASSERT_TRUE(MailEncodedText(owner, L"alice@example.org", kArmour));
    ASSERT_EQ(g_sent.size(), 1u);
    const SentMail& s = g_sent[0];
    EXPECT_EQ(s.session, 0u);
    EXPECT_EQ(s.ui, reinterpret_cast<ULONG_PTR>(owner));
    EXPECT_EQ(s.flags, static_cast<FLAGS>(10)); // MAPI_DIALOG | MAPI_NEW_SESSION
    EXPECT_EQ(s.subject, "Encrypted message");
    EXPECT_EQ(s.body, "-----BEGIN ENCODED MESSAGE-----\r\nVersion: Utility\r\n\r\njA0ECQMI\r\n=AbCd\r\n"
                      "-----END ENCODED MESSAGE-----\r\n");
    EXPECT_EQ(s.messageFlags, 5u);
    EXPECT_EQ(s.fileCount, 0u);
    EXPECT_EQ(s.recipCount, 1u);
    EXPECT_EQ(s.recipClass, static_cast<ULONG>(MAPI_TO));
    // A recipient without angle brackets serves as both name and mailbox; only the address gets
    // the "SMTP:" prefix.
    EXPECT_EQ(s.name, "alice@example.org");
    EXPECT_EQ(s.address, "SMTP:alice@example.org");
    EXPECT_TRUE(g_boxes.empty());
}

// An empty recipient and a null one must behave alike: the message still goes out, with a zero
// count and a null recipient array rather than one blank recipient. The list is not cleared
// between the calls, so the second is at index 1.
TEST_F(MailFixture, PasswordRoadOpensWithoutRecipient)
{
    ASSERT_TRUE(MailEncodedText(nullptr, L"", kArmour));
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].recipCount, 0u);
    EXPECT_FALSE(g_sent[0].hasRecips);
    ASSERT_TRUE(MailEncodedText(nullptr, nullptr, kArmour));
    EXPECT_EQ(g_sent[1].recipCount, 0u);
}

// The 8-bit MAPISendMail reads its texts in the ANSI code page (1252 in
// this Wine prefix), whatever the module's default code page is.
TEST_F(MailFixture, TextsAreAnsiAndTheRecipientIsBounded)
{
    // These two checks are the precondition of the test: the default code page and the ANSI one
    // must differ, or a conversion through the wrong one would go unnoticed. In 1252 the u-umlaut
    // is the single byte FC, in UTF-8 it would be C3 BC.
    ASSERT_EQ(GetDefaultCodePage(), 65001);
    ASSERT_EQ(GetACP(), 1252u);
    ASSERT_TRUE(MailEncodedText(nullptr, L"J\u00fcrgen <j@example.org>", L"gr\u00fc\u00dfe \U0001F512"));
    EXPECT_EQ(g_sent[0].name, "J\xFCrgen <j@example.org>");
    EXPECT_EQ(g_sent[0].address, "SMTP:j@example.org");
    EXPECT_EQ(g_sent[0].subject, "Encrypted message");
    // The literal is split because a hex escape takes every hex digit that follows, and the "e"
    // would be read as part of \xDF. The lock sign has no place in 1252 and is a surrogate pair in
    // UTF-16, hence two question marks.
    EXPECT_EQ(g_sent[0].body, "gr\xFC\xDF" "e ??");

    // A recipient text longer than 1024 bytes is cut, the "SMTP:" prefix
    // counted; a surrogate pair at the limit is never cut in half.
    struct Long {
        std::wstring text;
        // Expected length with the prefix and without the terminator, at most 1023. With 1017
        // letters the address has 5 + 1017 = 1022 bytes, and the pair, which needs two, is dropped
        // whole. With 1016 letters it has 1021, so both bytes fit and give 1023.
        size_t addressBytes;
    } longs[] = {
        {std::wstring(100000, L'a'), 1023},
        {std::wstring(1100, L'\u00e9'), 1023},
        {std::wstring(1017, L'a') + L"\U0001F512", 1022},
        {std::wstring(1016, L'a') + L"\U0001F512", 1023},
    };
    for (const Long& l : longs) {
        // Cleared in each round so that index 0 is the call just made.
        g_sent.clear();
        ASSERT_TRUE(MailEncodedText(nullptr, l.text.c_str(), L"x"));
        EXPECT_EQ(g_sent[0].address.size(), l.addressBytes);
        EXPECT_EQ(g_sent[0].address.compare(0, 5, "SMTP:"), 0);
        EXPECT_LT(g_sent[0].name.size(), 1024u);
    }
}

// The mailbox is what one <...> pair encloses; the name stays whole.
TEST_F(MailFixture, AddressFromOnePairOfAngleBrackets)
{
    // Only exactly one well-formed pair is taken as enclosing the mailbox. Two pairs, a stray ">"
    // before the pair, a missing ">" or nested brackets make the text ambiguous, and the whole
    // recipient is then returned unchanged.
    const struct {
        const wchar_t* recipient;
        const wchar_t* mailbox;
    } cases[] = {
        {L"Alice <alice@example.org>", L"alice@example.org"},
        {L"<alice@example.org>", L"alice@example.org"},
        {L"alice@example.org", L"alice@example.org"},
        {L"A <a@x> B <b@y>", L"A <a@x> B <b@y>"},
        {L"A > <a@x>", L"A > <a@x>"},
        {L"A <a@x", L"A <a@x"},
        {L"A <<a@x>>", L"A <<a@x>>"},
        {L"", L""},
    };
    for (const auto& c : cases) {
        cWCS out;
        MailAddressFromRecipient(out, c.recipient);
        // An empty result may leave the string without a buffer, and std::wstring must not be
        // built from null.
        EXPECT_EQ(std::wstring(out.GetBuffer() ? out.GetBuffer() : L""), c.mailbox) << c.recipient;
    }
    ASSERT_TRUE(MailEncodedText(nullptr, L"Alice Example <alice@example.org>", kArmour));
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].name, "Alice Example <alice@example.org>");
    EXPECT_EQ(g_sent[0].address, "SMTP:alice@example.org");
}

// Each case queues the answers of the double and lists the flags of the calls they should cause.
// With a logon failure followed by 0, the first call uses flags 10, the second 9, and the result
// is 0 without a box. Two logon failures end after the second call with result 3 and a box, so
// there is just one retry. A user abort is returned as 1 but shows no message, because the user
// caused it.
TEST_F(MailFixture, ResultsLogonRetryAndMessages)
{
    struct Case {
        std::vector<ULONG> answers;
        int32_t result;
        std::vector<FLAGS> calls;
        const wchar_t* box; // null: no box
    } cases[] = {
        {{0}, 0, {10}, nullptr},
        {{MAPI_USER_ABORT}, 1, {10}, nullptr},
        {{MAPI_E_LOGIN_FAILURE, 0}, 0, {10, 9}, nullptr},
        {{MAPI_E_LOGIN_FAILURE, MAPI_E_LOGIN_FAILURE}, 3, {10, 9}, L"E-mail cannot be send (error LOGON_FAILURE)"},
        {{MAPI_E_FAILURE}, 2, {10}, L"E-mail cannot be send (error E_FALURE)"},
        {{MAPI_E_DISK_FULL}, 4, {10}, L"E-mail cannot be send (error DISK_FULL)"},
        {{MAPI_E_ATTACHMENT_NOT_FOUND}, 11, {10}, L"E-mail cannot be send (error ATTACHMENT_NOT_FOUND)"},
        {{0x1A}, 0x1A, {10}, L"E-mail cannot be send (error number: 0x1A)"},
    };
    HWND owner = GetDesktopWindow();
    for (const Case& c : cases) {
        g_sent.clear();
        g_boxes.clear();
        // Replaces the queue. Each case holds as many answers as expected calls; a surplus call
        // would be answered with success and then be caught by the count of calls.
        g_results.assign(c.answers.begin(), c.answers.end());
        EXPECT_EQ(SendMailText(owner, nullptr, L"bob@example.org", L"bob@example.org", L"s", L"b", nullptr, false),
                  c.result);
        // Fatal on purpose: the loop below indexes g_sent by the expected number of calls and
        // would run past its end if there were fewer.
        ASSERT_EQ(g_sent.size(), c.calls.size()) << c.result;
        for (size_t i = 0; i < c.calls.size(); ++i)
            EXPECT_EQ(g_sent[i].flags, c.calls[i]);
        if (!c.box) {
            EXPECT_TRUE(g_boxes.empty()) << c.result;
            continue;
        }
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0].text, c.box);
        EXPECT_EQ(g_boxes[0].caption, L"Send e-Mail");
        EXPECT_EQ(g_boxes[0].flags, static_cast<UINT>(MB_SYSTEMMODAL | MB_ICONERROR));
        EXPECT_EQ(g_boxes[0].owner, owner);
    }
    // Quiet: the result without a box; MailEncodedText reports failure.
    g_boxes.clear();
    g_results.assign({MAPI_E_FAILURE});
    // The last argument is the quiet switch: the same failure that shows a box in the table above
    // now only comes back as the result 2.
    EXPECT_EQ(SendMailText(nullptr, nullptr, nullptr, nullptr, L"s", L"b", nullptr, true), 2);
    EXPECT_TRUE(g_boxes.empty());
    g_results.assign({MAPI_USER_ABORT});
    // An abort counts as not sent for the caller of MailEncodedText, although no error is shown.
    EXPECT_FALSE(MailEncodedText(nullptr, L"a@b.c", L"x"));
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(MailFixture, UnboundMapiReturnsMinusOne)
{
    // Removes the double that SetUp installed, so that the function has to be looked up in the
    // module named below.
    SetMapiSendMailForTest(nullptr);
    // No module at all, and a module without MAPISendMail.
    const std::wstring noExport = dlgtest::binFolder() + L"gs_testmod.dll";
    const std::wstring paths[] = {L"C:\\no\\such\\folder\\mapi32.dll", noExport};
    for (const std::wstring& p : paths) {
        g_boundBoxes.clear();
        SetMapiModuleForTest(p.c_str());
        // Minus one lies outside the MAPI result codes and tells "could not be called" from "was
        // called and failed". The quiet switch is off here, yet the mail functions add no box,
        // since the loader has already reported the problem.
        EXPECT_EQ(SendMailText(nullptr, nullptr, L"a@b.c", L"a@b.c", L"s", L"b", nullptr, false), -1);
        EXPECT_FALSE(MailEncodedText(nullptr, L"a@b.c", L"x"));
        EXPECT_TRUE(g_sent.empty());
        EXPECT_TRUE(g_boxes.empty()); // no message of the mail functions' own
        EXPECT_FALSE(g_boundBoxes.empty()); // the loader's report
    }
}

// ---- help ----

struct HelpCall {
    HWND owner;
    std::wstring file;
    UINT command;
    DWORD_PTR data;
};
std::vector<HelpCall> g_helpCalls;

// Returns null, as if no help window had opened, while the tests still expect ShowHelp to succeed.
// Its result therefore depends on finding a file and not on the window handle.
HWND WINAPI fakeHtmlHelp(HWND owner, const wchar_t* file, UINT command, DWORD_PTR data)
{
    g_helpCalls.push_back({owner, file ? file : L"", command, data});
    return nullptr;
}

// Makes an empty file, which is enough because the search looks for existence and the help viewer
// is replaced by a double. ASSERT_NE needs a function returning void, and on failure it leaves
// only this helper, not the test that called it.
void touch(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

// Gives each test an empty folder that plays the module's folder, with the process id in its name
// so that parallel runs do not collide. The tests decide by the files they create which help file
// can be found.
struct HelpFixture : ::testing::Test {
    std::wstring dir;
    std::wstring modulePath;
    // Borrowed pointer to the translation that was active before the test; TearDown publishes it
    // again. It has to be read before the reset in SetUp, which would lose it.
    CTranslatorDll* savedTranslation = nullptr;
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        dir = std::wstring(temp) + L"gs_help_" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(dir.c_str(), nullptr);
        // No file of this name is created. The path only tells the search which folder to look in.
        modulePath = dir + L"\\Glyphseal.dll";
        SetHelpModulePathForTest(modulePath.c_str());
        dlgtest::useModule(true);
        SetHtmlHelpForTest(fakeHtmlHelp);
        SetMessageBoxHookForTest(captureBox);
        savedTranslation = GetActiveTranslation();
        ResetActiveTranslationForTest();
        g_helpCalls.clear();
        g_boxes.clear();
    }
    void TearDown() override
    {
        PublishTranslation(savedTranslation);
        SetHelpModulePathForTest(nullptr);
        dlgtest::useModule(false);
        SetHtmlHelpForTest(nullptr);
        SetMessageBoxHookForTest(nullptr);
        // Both deletions are tried whether or not the test made the files, because
        // RemoveDirectoryW works only on an empty folder.
        DeleteFileW((dir + L"\\Glyphseal.chm").c_str());
        DeleteFileW((dir + L"\\vaultbook.chm").c_str());
        RemoveDirectoryW(dir.c_str());
    }
};

// With both files present the module's own one wins, and it is opened as a plain path without a
// topic, unlike the shared file.
TEST_F(HelpFixture, OwnHelpFileComesFirst)
{
    touch(dir + L"\\Glyphseal.chm");
    touch(dir + L"\\vaultbook.chm");
    wchar_t path[260];
    ASSERT_TRUE(FindHelpFile(path, 260));
    EXPECT_EQ(std::wstring(path), dir + L"\\Glyphseal.chm");
    ASSERT_TRUE(ShowHelp());
    ASSERT_EQ(g_helpCalls.size(), 1u);
    EXPECT_EQ(g_helpCalls[0].file, dir + L"\\Glyphseal.chm");
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(HelpFixture, SharedHelpFileOpensAtThisModulesTopic)
{
    touch(dir + L"\\vaultbook.chm");
    ASSERT_TRUE(ShowHelp());
    ASSERT_EQ(g_helpCalls.size(), 1u);
    EXPECT_EQ(g_helpCalls[0].owner, GetDesktopWindow());
    // The part after "::" is the topic inside the compiled help file. It is added to the path
    // after the file has been found, as no file on disk bears the combined name.
    EXPECT_EQ(g_helpCalls[0].file,
              dir + L"\\vaultbook.chm::/HTML_Help/html/05_compressing_and_encrypting/15_glyphseal.htm");
    EXPECT_EQ(g_helpCalls[0].command, static_cast<UINT>(HH_DISPLAY_TOPIC));
    EXPECT_EQ(g_helpCalls[0].data, 0u);
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(HelpFixture, NoHelpFileShowsFileNotFound)
{
    EXPECT_FALSE(ShowHelp());
    EXPECT_TRUE(g_helpCalls.empty());
    ASSERT_EQ(g_boxes.size(), 1u);
    // The message names the shared file, the last candidate of the search, and not the module's
    // own help file.
    EXPECT_EQ(g_boxes[0].text, L"File not found.\nFile name:\n '" + dir + L"\\vaultbook.chm'");
    EXPECT_EQ(g_boxes[0].caption, L"Glyphseal");
    EXPECT_EQ(g_boxes[0].flags & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(HelpFixture, SharedPathWithTopicThatDoesNotFitIsNotFound)
{
    // The shared file exists, but its path with the topic passes 259 units.
    std::wstring deep = dir + L"\\" + std::wstring(200 - dir.size(), L'd');
    // The folder path is 201 units long, the shared file's path 215, and the topic adds 64. That
    // makes 279, too many for a buffer of 260 but not for one of 400. The temporary folder's path
    // must be shorter than 200 units, since the fill length is an unsigned difference.
    ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    const std::wstring module = deep + L"\\Glyphseal.dll";
    const std::wstring shared = deep + L"\\vaultbook.chm";
    touch(shared);
    SetHelpModulePathForTest(module.c_str());
    wchar_t path[260];
    EXPECT_FALSE(FindHelpFile(path, 260));
    // On failure the buffer holds an empty string, not a truncated path that a caller might open.
    EXPECT_EQ(path[0], 0);
    // FindHelpFile shows the message itself; ShowHelp is not involved here.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].text.find(shared), std::wstring::npos);
    // A larger buffer takes it.
    g_boxes.clear();
    wchar_t wide[400];
    ASSERT_TRUE(FindHelpFile(wide, 400));
    EXPECT_EQ(std::wstring(wide), shared + kSharedHelpTopic);
    DeleteFileW(shared.c_str());
    RemoveDirectoryW(deep.c_str());
}

// ---- the about box ----

TEST(AboutVersionLine, FormatsAndRejectsForeignPlaceholders)
{
    // The line used whenever a translated text is unusable, already filled with the version number
    // of the cases below.
    const std::wstring builtIn =
        L"Glyphseal v. 1.2.3.4 for Windows.\nUses strong symmetric and public key based encryption algorithms for "
        L"text encoding.";
    // A translated text is used as a format only if its placeholders are the single %s that the
    // call supplies. Further ones would make the formatter read arguments that were never passed,
    // and a text without any would hide the version.
    struct Case {
        const wchar_t* text;
        const wchar_t* version;
        std::wstring expected;
    } cases[] = {
        {L"Version %s!", L"1.2.3.4", L"Version 1.2.3.4!"},
        // A translation whose placeholders differ falls back to the built-in line.
        {L"Version %s %s %d", L"1.2.3.4", builtIn},
        {L"No placeholder", L"1.2.3.4", builtIn},
        {L"", L"1.2.3.4", builtIn},
        {nullptr, L"1.2.3.4", builtIn},
    };
    for (const Case& c : cases) {
        wchar_t out[257];
        FormatAboutVersion(c.text, c.version, out, 257);
        EXPECT_EQ(std::wstring(out), c.expected);
    }
    // At most 256 characters.
    const std::wstring longVersion(300, L'9');
    // Larger than needed, so that the limit of 256 characters is what cuts the text and not the
    // buffer: "v " takes two, which leaves 254 of the 300 nines.
    wchar_t out[300];
    FormatAboutVersion(L"v %s", longVersion.c_str(), out, 300);
    EXPECT_EQ(std::wstring(out), L"v " + std::wstring(254, L'9'));
}

struct Launch {
    std::wstring verb, target;
};
std::vector<Launch> g_launches;
// Takes the place of the shell launch, so clicking a link in the test opens neither a browser nor
// a mail program.
void captureLaunch(HWND, const wchar_t* verb, const wchar_t* target, bool)
{
    g_launches.push_back({verb ? verb : L"", target ? target : L""});
}

// The rectangle comes in screen coordinates, but a mouse message carries client coordinates of the
// window that receives it. That is the dialog here, not the control, hence the conversion against
// the dialog.
LPARAM centreOf(HWND dialog, int id)
{
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(dialog, &p);
    return MAKELPARAM(p.x, p.y);
}

TEST(AboutBox, ShowsVersionLinksAndClosesWithOk)
{
    dlgtest::useModule(true);
    CTranslatorDll* saved = GetActiveTranslation();
    ResetActiveTranslationForTest();
    SetLinkLaunchHookForTest(captureLaunch);
    g_launches.clear();

    // Taken on the test's own thread, which will own the dialog. Inside the lambda the same call
    // would return the driver's id.
    const DWORD thread = GetCurrentThreadId();
    std::wstring caption, version, home, support, legal;
    // Starts as true, the opposite of what is expected, so that a driver that never reads it
    // cannot make the check pass.
    bool groupVisible = true, found = false;
    // ShowAboutBox is modal and blocks this thread until the dialog closes, so a second thread has
    // to read and click. It must be started first. Its results go into captured locals that are
    // read only after join.
    std::thread driver([&] {
        HWND w = dlgtest::waitDialog(thread);
        if (!w)
            return;
        found = true;
        caption = dlgtest::windowText(w);
        version = dlgtest::itemText(w, IDC_ABOUT_VERSION);
        home = dlgtest::itemText(w, IDC_ABOUT_HOME_PAGE);
        support = dlgtest::itemText(w, IDC_ABOUT_SUPPORT_MAIL);
        legal = dlgtest::itemText(w, IDC_ABOUT_LEGAL);
        groupVisible = IsWindowVisible(GetDlgItem(w, IDC_ABOUT_TRANSLATOR_GROUP)) != FALSE;
        dlgtest::screenshot("about_box", w);
        // SendMessageW returns only when the dialog's thread has handled the message, so both
        // clicks are finished before OK closes the box.
        SendMessageW(w, WM_LBUTTONUP, 0, centreOf(w, IDC_ABOUT_HOME_PAGE));
        SendMessageW(w, WM_LBUTTONUP, 0, centreOf(w, IDC_ABOUT_SUPPORT_MAIL));
        dlgtest::click(w, IDOK);
    });
    const INT_PTR r = ShowAboutBox(nullptr);
    driver.join();

    // The global state is restored before the first ASSERT, which would leave the test at once and
    // skip anything after it.
    SetLinkLaunchHookForTest(nullptr);
    PublishTranslation(saved);
    dlgtest::useModule(false);

    ASSERT_TRUE(found);
    EXPECT_EQ(r, IDOK);
    // Not taken for a Utility window: the title does not begin with the
    // product name.
    EXPECT_NE(caption.compare(0, 9, L"Glyphseal"), 0);
    EXPECT_FALSE(caption.empty());
    // The version string is narrow; copying it character by character widens it correctly as long
    // as it is ASCII.
    const std::string number = GS_VERSION_STR;
    const std::wstring v = L"Glyphseal v. " + std::wstring(number.begin(), number.end());
    EXPECT_EQ(version, v + L" for Windows.\nUses strong symmetric and public key based encryption algorithms for "
                           L"text encoding.");
    EXPECT_EQ(home, L"https://glyphseal.ardenn.example/");
    EXPECT_EQ(support, L"support@ardenn.example");
    EXPECT_EQ(legal, L"Copyright \u00a9 2026 Ardenn");
    EXPECT_FALSE(groupVisible); // no translation: no translator credits
    ASSERT_EQ(g_launches.size(), 2u);
    EXPECT_EQ(g_launches[0].target, L"https://glyphseal.ardenn.example/");
    // The dialog shows the bare address, and the "mailto:" is added only for the launch.
    EXPECT_EQ(g_launches[1].target, L"mailto:support@ardenn.example");
}

} // namespace

namespace {

// Like touch, but with content. The bytes are written as given, without a byte order mark or line
// end conversion.
void writeAll(const std::wstring& path, const std::string& bytes)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD w = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &w, nullptr);
    CloseHandle(f);
}

// A language file beside a host folder of the test's own: its help file
// comes before the module's, and the about box shows its translator.
TEST(TranslatedHelpAndAbout, LanguageFileNamesHelpAndTranslator)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"gs_about_lang_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    // The help file is given by name only; the search below finds it in the folder of this
    // language file.
    writeAll(folder + L"\\verbatex.txt",
             "// Language: test\r\n// RCFile \"..\\resources\\Glyphseal.rc\"\r\n// Resource file start\r\n"
             "\"HELP_FILE\" = \"aide.chm\"\r\n"
             "\"TRANSLATOR_NAME\" = \"Jeanne Test\"\r\n"
             "\"TRANSLATOR_EMAIL\" = \"mailto:jeanne@example.org\"\r\n");
    const std::wstring moduleDir = folder + L"\\mod";
    CreateDirectoryW(moduleDir.c_str(), nullptr);
    const std::wstring modulePath = moduleDir + L"\\Glyphseal.dll";
    touch(moduleDir + L"\\Glyphseal.chm");

    CTranslatorDll* saved = GetActiveTranslation();
    {
        CTranslatorDll t;
        ASSERT_TRUE(t.Init(dlgtest::binFolder().c_str(), L"GsAboutHost.exe", L"Glyphseal.dll", true, folder.c_str()));
        // Init has made the local object the active translation, which FindHelpFile and
        // ShowAboutBox read without being handed it.
        ASSERT_EQ(GetActiveTranslation(), &t);
        SetHelpModulePathForTest(modulePath.c_str());
        dlgtest::useModule(true);

        // The language's help file while it exists, else the module's own.
        wchar_t path[260];
        // The language file already names aide.chm, but the file does not exist yet, so the search
        // falls through to the module's own help. Once it is created the same call prefers it, so
        // its existence is checked anew each time.
        ASSERT_TRUE(FindHelpFile(path, 260));
        EXPECT_EQ(std::wstring(path), moduleDir + L"\\Glyphseal.chm");
        touch(folder + L"\\aide.chm");
        ASSERT_TRUE(FindHelpFile(path, 260));
        EXPECT_EQ(std::wstring(path), folder + L"\\aide.chm");

        const DWORD thread = GetCurrentThreadId();
        std::wstring name, mail;
        bool groupVisible = false, found = false;
        std::thread driver([&] {
            HWND w = dlgtest::waitDialog(thread);
            if (!w)
                return;
            found = true;
            name = dlgtest::itemText(w, IDC_ABOUT_TRANSLATOR_NAME);
            mail = dlgtest::itemText(w, IDC_ABOUT_TRANSLATOR_MAIL);
            groupVisible = IsWindowVisible(GetDlgItem(w, IDC_ABOUT_TRANSLATOR_GROUP)) != FALSE;
            dlgtest::screenshot("about_box_translator", w);
            dlgtest::click(w, IDOK);
        });
        // A non-fatal check, because leaving the test here would destroy a thread that has not
        // been joined and end the whole program.
        EXPECT_EQ(ShowAboutBox(nullptr), IDOK);
        driver.join();
        EXPECT_TRUE(found);
        EXPECT_TRUE(groupVisible);
        EXPECT_EQ(name, L"Jeanne Test");
        EXPECT_EQ(mail, L"mailto:jeanne@example.org");

        SetHelpModulePathForTest(nullptr);
        dlgtest::useModule(false);
        // Must come before the block ends: t is destroyed there, and the active translation would
        // otherwise point to a dead object.
        ResetActiveTranslationForTest();
    }
    PublishTranslation(saved);
    // Files first, then the inner folder, then the outer one, since a folder can be removed only
    // when it is empty.
    DeleteFileW((folder + L"\\aide.chm").c_str());
    DeleteFileW((moduleDir + L"\\Glyphseal.chm").c_str());
    DeleteFileW((folder + L"\\verbatex.txt").c_str());
    RemoveDirectoryW(moduleDir.c_str());
    RemoveDirectoryW(folder.c_str());
}

} // namespace
