// The wait dialog and the decode worker, through the real dialogs: the wait
// dialog (template 115) on this thread, the password prompt (107) and the
// message boxes on the worker, driven from a helper thread that finds them
// by thread and process.
#include <atomic>
#include <functional>
#include <set>

#include "tests/win32/DecodeTestKit.h"
#include "tests/win32/DialogDriver.h"
#include "app/PasswordDlg.h"
#include "app/WaitDialog.h"
#include "support/Instance.h"

using namespace decodekit;

namespace {

const std::wstring kRight = L"correct horse battery";
const std::wstring kWrong = L"wrong horse battery";
const std::wstring kInvalid = L"The password you entered is invalid";
const wchar_t* const kCancel = L"\x1B"; // a script entry that answers Cancel

struct Found {
    DWORD process, exceptThread;
    std::vector<HWND> windows;
};

BOOL CALLBACK collectProcessDialog(HWND w, LPARAM p)
{
    Found* f = reinterpret_cast<Found*>(p);
    DWORD pid = 0;
    const DWORD tid = GetWindowThreadProcessId(w, &pid);
    if (pid == f->process && tid != f->exceptThread && IsWindowVisible(w) && dlgtest::className(w) == L"#32770")
        f->windows.push_back(w);
    return TRUE;
}

// The visible dialogs of this process on threads other than the given one
// (the worker's prompts and boxes).
std::vector<HWND> workerDialogs(DWORD uiThread)
{
    Found f{GetCurrentProcessId(), uiThread, {}};
    EnumWindows(collectProcessDialog, reinterpret_cast<LPARAM>(&f));
    return f.windows;
}

BOOL CALLBACK collectWait(HWND w, LPARAM p)
{
    if (dlgtest::className(w) == L"#32770" && GetDlgItem(w, IDC_DECODE_WAIT_TEXT))
        *reinterpret_cast<HWND*>(p) = w;
    return TRUE;
}

// The wait dialog of the thread, shown or hidden.
HWND findWait(DWORD thread)
{
    HWND w = nullptr;
    EnumThreadWindows(thread, collectWait, reinterpret_cast<LPARAM>(&w));
    return w;
}

// What the user saw, and what the script answers.
struct Session {
    std::deque<std::wstring> passwords; // kCancel for Cancel; none left: Cancel
    std::deque<int> answers;            // to Yes/No boxes; none left: No
    std::function<void(HWND wait, HWND prompt)> atFirstPrompt;

    std::atomic<bool> finished{false};
    int prompts = 0;
    std::vector<std::wstring> boxes;
    // Each box's caption, the text of its message control, and whether it
    // stood above every other window (system modal).
    struct Box {
        std::wstring caption, message;
        bool topmost;
    };
    std::vector<Box> boxDetails;
    std::wstring waitText;
    bool promptsOwnedByWait = true;
    bool waitHiddenDuringPrompts = true;
    bool sawWait = false;
};

// The helper thread: answers every prompt and box of the worker until the
// decoding has returned.
void drive(DWORD uiThread, Session& s)
{
    std::set<HWND> handled;
    HWND wait = nullptr;
    while (!s.finished.load()) {
        if (!wait && (wait = findWait(uiThread)) != nullptr) {
            s.sawWait = true;
            s.waitText = dlgtest::itemText(wait, IDC_DECODE_WAIT_TEXT);
        }
        for (HWND d : workerDialogs(uiThread)) {
            if (handled.count(d))
                continue;
            handled.insert(d);
            if (GetWindow(d, GW_OWNER) != wait || !wait)
                s.promptsOwnedByWait = false;
            if (GetDlgItem(d, IDC_PASSWORD_EDIT)) {
                ++s.prompts;
                // The wait window steps aside while the prompt is shown.
                if (wait && !dlgtest::waitGone(wait, 3000))
                    s.waitHiddenDuringPrompts = false;
                if (s.prompts == 1 && s.atFirstPrompt)
                    s.atFirstPrompt(wait, d);
                std::wstring pw = kCancel;
                if (!s.passwords.empty()) {
                    pw = s.passwords.front();
                    s.passwords.pop_front();
                }
                if (pw == kCancel) {
                    dlgtest::click(d, IDCANCEL);
                } else {
                    dlgtest::type(d, IDC_PASSWORD_EDIT, pw);
                    dlgtest::click(d, IDOK);
                }
            } else {
                s.boxes.push_back(dlgtest::staticTexts(d));
                // The message box's text control has the id 0xFFFF.
                s.boxDetails.push_back({dlgtest::windowText(d), dlgtest::itemText(d, 0xFFFF),
                                        (GetWindowLongW(d, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0});
                // A box may keep the buttons it does not use, hidden.
                const HWND ok = GetDlgItem(d, IDOK);
                int button = IDOK;
                if (!ok || !IsWindowVisible(ok)) {
                    button = IDNO;
                    if (!s.answers.empty()) {
                        button = s.answers.front();
                        s.answers.pop_front();
                    }
                }
                dlgtest::click(d, button);
            }
            dlgtest::waitGone(d, 5000);
        }
        Sleep(20);
    }
}

class WaitDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlgtest::useModule(true);
        UseWaitDialogDecoding(true);
        g_instanceHolder.SetOwner(nullptr);
    }
    void TearDown() override
    {
        UseWaitDialogDecoding(false);
        dlgtest::useModule(false);
        g_sessionCipher.Release();
    }

    // Decodes armoured text behind the wait dialog while the helper thread
    // plays the user.
    bool Decode(const std::string& armoured, Session& s, std::wstring* text, std::wstring* info = nullptr,
                const std::wstring& before = L"")
    {
        const std::wstring wide = Widen(armoured);
        const DWORD me = GetCurrentThreadId();
        std::thread helper([&] { drive(me, s); });
        cWCStr out(before.c_str()), status;
        const bool ok = DecodeArmouredText(nullptr, out, wide.c_str(), static_cast<int32_t>(wide.size()), &status,
                                           nullptr, nullptr, 65001);
        s.finished.store(true);
        helper.join();
        *text = Text(out);
        if (info)
            *info = Text(status);
        // The wait dialog is gone and the module's owner is back.
        EXPECT_EQ(findWait(me), nullptr);
        EXPECT_EQ(GetWaitWindow(), nullptr);
        EXPECT_EQ(g_instanceHolder.GetOwnerField(), nullptr);
        return ok;
    }
};

std::string OwnMessage(bool encryptedKey = true)
{
    MessageRecipe recipe;
    recipe.encryptedKey = encryptedKey;
    return Armour(MakeMessage(recipe).packets);
}

TEST_F(WaitDialog, RightPasswordOurOwnAndThePeers)
{
    const std::wstring plain = Widen(ReadFixture("plain.txt"));
    ASSERT_FALSE(plain.empty());
    struct Case {
        std::string name, armoured;
        std::wstring text;
    };
    std::vector<Case> cases = {{"own", OwnMessage(), L"Our own message.\n"}};
    for (const char* f : {"gpg_aes256_zlib.asc", "gpg_twofish_none.asc", "gpg_key_and_password.asc", "sq_zlib.asc",
                          "sq_none.asc", "rnp_camellia256_zlib.asc", "rnp_aes256_none.asc"})
        cases.push_back({f, ReadFixture(f), plain});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.passwords = {kRight};
        std::wstring text, info;
        EXPECT_TRUE(Decode(c.armoured, s, &text, &info, L"kept: "));
        EXPECT_EQ(text, L"kept: " + c.text);
        EXPECT_EQ(info, L"Decoded by password ");
        EXPECT_EQ(s.prompts, 1);
        // The key of gpg's public-key session packet is asked for once
        // (answered No); then the password opens the message.
        if (c.name == "gpg_key_and_password.asc") {
            ASSERT_EQ(s.boxes.size(), 1u);
            EXPECT_NE(s.boxes[0].find(L"local database."), std::wstring::npos);
        } else {
            EXPECT_TRUE(s.boxes.empty());
        }
        EXPECT_TRUE(s.sawWait);
        EXPECT_EQ(s.waitText, L"Please wait for decoding data...");
        EXPECT_TRUE(s.promptsOwnedByWait);
        EXPECT_TRUE(s.waitHiddenDuringPrompts);
    }
}

// Ours and sq's carry an encrypted session key (refused at the session
// packet); gpg's and rnp's do not (the quick check of the data fails and
// the walk begins again). Either way: one box, then the prompt again.
TEST_F(WaitDialog, WrongThenRight)
{
    const std::wstring plain = Widen(ReadFixture("plain.txt"));
    struct Case {
        std::string name, armoured;
        std::wstring text;
    } cases[] = {{"own, encrypted key", OwnMessage(true), L"Our own message.\n"},
                 {"own, no encrypted key", OwnMessage(false), L"Our own message.\n"},
                 {"gpg", ReadFixture("gpg_aes256_zlib.asc"), plain},
                 {"sq", ReadFixture("sq_zlib.asc"), plain},
                 {"rnp", ReadFixture("rnp_aes256_none.asc"), plain}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.passwords = {kWrong, kRight};
        std::wstring text;
        EXPECT_TRUE(Decode(c.armoured, s, &text));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(s.prompts, 2);
        ASSERT_EQ(s.boxes.size(), 1u);
        EXPECT_EQ(s.boxes[0], kInvalid);
        EXPECT_TRUE(s.promptsOwnedByWait);
    }
}

TEST_F(WaitDialog, CancelEndsWithoutMessage)
{
    for (const std::string& armoured : {OwnMessage(), ReadFixture("gpg_aes256_zlib.asc")}) {
        Session s;
        s.passwords = {kCancel};
        std::wstring text, info;
        EXPECT_TRUE(Decode(armoured, s, &text, &info, L"untouched"));
        EXPECT_EQ(text, L"untouched");
        EXPECT_TRUE(info.empty());
        EXPECT_EQ(s.prompts, 1);
        EXPECT_TRUE(s.boxes.empty());
    }
}

// A compressed literal of 9 MiB of zeros goes past the 8 MB the buffer may
// grow to unasked: the worker's real system-modal question box appears after
// the password; No ends the decoding with nothing, Yes gives the zeros.
TEST_F(WaitDialog, DecompressionBombAsksThroughTheRealBox)
{
    SetMessageBoxHookForTest(nullptr); // the real box, not a recorder
    MessageRecipe recipe;
    recipe.text.assign(9u << 20, '\0');
    const std::string armoured = Armour(MakeMessage(recipe).packets);
    ASSERT_LT(armoured.size(), 300000u);
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        Session s;
        s.passwords = {kRight};
        s.answers = {answer};
        std::wstring text, info;
        const bool ok = Decode(armoured, s, &text, &info, L"untouched");
        EXPECT_EQ(s.prompts, 1);
        ASSERT_EQ(s.boxDetails.size(), 1u); // the question, and nothing after it
        EXPECT_EQ(s.boxDetails[0].caption, L"Decompress data");
        const std::wstring& message = s.boxDetails[0].message;
        EXPECT_NE(message.find(L"Decompressed package exceeds"), std::wstring::npos) << message;
        EXPECT_NE(message.find(L"8 MB"), std::wstring::npos) << message;
        EXPECT_NE(message.find(L"Do you want to continue decompressing?"), std::wstring::npos) << message;
        EXPECT_TRUE(s.boxDetails[0].topmost);
        EXPECT_TRUE(s.answers.empty()); // the question was answered
        if (answer == IDNO) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(text, L"untouched");
            EXPECT_TRUE(info.empty());
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(info, L"Decoded by password ");
            ASSERT_EQ(text.size(), 9u + (9u << 20));
            EXPECT_EQ(text.compare(0, 9, L"untouched"), 0);
            EXPECT_EQ(text.find_first_not_of(L'\0', 9), std::wstring::npos);
        }
    }
}

// A starter that holds the worker back until released, so that the wait
// dialog is seen shown while the worker runs.
std::atomic<HANDLE> g_release{nullptr};

DWORD WINAPI HeldWorker(void* dialog)
{
    WaitForSingleObject(g_release.load(), 20000);
    return DecodeThreadProc(dialog);
}

HANDLE StartHeld(LPTHREAD_START_ROUTINE, void* parameter)
{
    return CreateThread(nullptr, 0, HeldWorker, parameter, 0, nullptr);
}

TEST_F(WaitDialog, KeysAndCloseDoNotEndItWhileTheWorkerRuns)
{
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(release, nullptr);
    g_release.store(release);
    SetDecodeJobRunner([](HWND owner, cDecodeJob& job) { RunJobBehindWaitDialog(owner, job, StartHeld); });

    const DWORD me = GetCurrentThreadId();
    bool visibleBefore = false, aliveAfterKeys = false, visibleAfterKeys = false;
    std::thread user([&] {
        HWND wait = nullptr;
        for (int i = 0; i < 500 && !(wait && IsWindowVisible(wait)); ++i) {
            Sleep(20);
            wait = findWait(me);
        }
        visibleBefore = wait && IsWindowVisible(wait);
        if (wait) {
            dlgtest::screenshot("wait-115", wait);
            // Enter and Escape (the dialog manager turns them into IDOK and
            // IDCANCEL), Alt+F4 and a plain close.
            PostMessageW(wait, WM_KEYDOWN, VK_RETURN, 0);
            PostMessageW(wait, WM_KEYDOWN, VK_ESCAPE, 0);
            PostMessageW(wait, WM_SYSCOMMAND, SC_CLOSE, 0);
            PostMessageW(wait, WM_CLOSE, 0, 0);
            PostMessageW(wait, WM_COMMAND, IDCANCEL, 0);
            Sleep(500);
            aliveAfterKeys = IsWindow(wait) != FALSE;
            visibleAfterKeys = IsWindowVisible(wait) != FALSE;
        }
        SetEvent(release);
    });
    Session s;
    s.passwords = {kRight};
    std::wstring text;
    EXPECT_TRUE(Decode(OwnMessage(), s, &text));
    user.join();
    CloseHandle(release);
    EXPECT_TRUE(visibleBefore);
    EXPECT_TRUE(aliveAfterKeys);
    EXPECT_TRUE(visibleAfterKeys);
    EXPECT_EQ(text, L"Our own message.\n");
    EXPECT_EQ(s.prompts, 1);
    EXPECT_TRUE(s.waitHiddenDuringPrompts);
}

// The modal loop still dispatches this thread's timers: one that starts a
// second decoding while the first waits for its password gets false at once.
struct Nested {
    std::atomic<int> result{-1}; // -1 not run yet
    std::string armoured;
};
Nested* g_nested = nullptr;

void CALLBACK NestedDecode(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    if (!g_nested || g_nested->result.load() != -1)
        return;
    const std::wstring wide = Widen(g_nested->armoured);
    cWCStr out;
    const bool ok = DecodeArmouredText(nullptr, out, wide.c_str(), static_cast<int32_t>(wide.size()), nullptr,
                                       nullptr, nullptr, 65001);
    g_nested->result.store(ok ? 1 : 0);
}

TEST_F(WaitDialog, SecondDecodingWhileOneRunsReturnsFalse)
{
    Nested nested;
    nested.armoured = OwnMessage();
    g_nested = &nested;
    Session s;
    s.passwords = {kRight};
    s.atFirstPrompt = [&](HWND, HWND) {
        for (int i = 0; i < 250 && nested.result.load() == -1; ++i)
            Sleep(20);
    };
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, NestedDecode);
    ASSERT_NE(timer, 0u);
    std::wstring text;
    EXPECT_TRUE(Decode(nested.armoured, s, &text));
    KillTimer(nullptr, timer);
    g_nested = nullptr;
    EXPECT_EQ(nested.result.load(), 0);
    EXPECT_EQ(s.prompts, 1); // the nested one never asked
    EXPECT_EQ(text, L"Our own message.\n");

    // Once it has ended, the next decoding runs again.
    Session again;
    again.passwords = {kRight};
    EXPECT_TRUE(Decode(nested.armoured, again, &text));
}

HANDLE CannotStart(LPTHREAD_START_ROUTINE, void*)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

TEST_F(WaitDialog, WorkerThatCannotStartFailsTheDecoding)
{
    SetDecodeJobRunner([](HWND owner, cDecodeJob& job) { RunJobBehindWaitDialog(owner, job, CannotStart); });
    Session s;
    s.passwords = {kRight};
    std::wstring text;
    EXPECT_FALSE(Decode(OwnMessage(), s, &text, nullptr, L"untouched"));
    EXPECT_EQ(text, L"untouched");
    EXPECT_EQ(s.prompts, 0);
    EXPECT_TRUE(s.boxes.empty());
}

// The module's owner window is the wait window while the job runs and the
// one from before afterwards.
TEST_F(WaitDialog, OwnerIsRestored)
{
    HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    g_instanceHolder.SetOwner(host);
    Session s;
    s.passwords = {kRight};
    HWND ownerDuring = nullptr;
    s.atFirstPrompt = [&](HWND, HWND) { ownerDuring = g_instanceHolder.GetOwnerField(); };
    const std::wstring wide = Widen(OwnMessage());
    const DWORD me = GetCurrentThreadId();
    std::thread helper([&] { drive(me, s); });
    cWCStr out;
    EXPECT_TRUE(DecodeArmouredText(host, out, wide.c_str(), static_cast<int32_t>(wide.size()), nullptr, nullptr,
                                   nullptr, 65001));
    s.finished.store(true);
    helper.join();
    EXPECT_NE(ownerDuring, nullptr);
    EXPECT_NE(ownerDuring, host);
    EXPECT_EQ(g_instanceHolder.GetOwnerField(), host);
    g_instanceHolder.SetOwner(nullptr);
    DestroyWindow(host);
}

} // namespace
