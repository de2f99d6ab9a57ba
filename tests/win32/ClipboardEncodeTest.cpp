// ClipboardEncode as the host calls it: the host stand-in (Glyphseal.exe)
// loads the module in its own process and calls the export; this test puts
// the clipboard text in place, drives the host's windows from outside (the
// real wait and password dialogs, the Utility window) and reads what the
// host prints.
#include "tests/win32/UtilityFixture.h"

#include <atomic>
#include <thread>

#include "tests/peers/MessageKit.h"

using namespace utiltest;

namespace {

// The host stand-in with its command line; its output is gathered until it
// ends.
class HostRun {
public:
    explicit HostRun(const std::wstring& arguments)
    {
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        HANDLE write = nullptr;
        CreatePipe(&read_, &write, &sa, 0);
        SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = write;
        si.hStdError = write;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        std::wstring line = L"\"" + dlgtest::binFolder() + L"Glyphseal.exe\" " + arguments;
        started_ = CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi_) != FALSE;
        CloseHandle(write);
        reader_ = std::thread([this] {
            char buf[512];
            DWORD got = 0;
            while (ReadFile(read_, buf, sizeof buf, &got, nullptr) && got)
                output_.append(buf, got);
        });
    }
    ~HostRun()
    {
        if (started_ && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(pi_.hProcess, 1);
        finish(5000);
    }
    DWORD pid() const { return started_ ? pi_.dwProcessId : 0; }
    bool started() const { return started_; }
    // Waits for the host's end; its whole output.
    std::string finish(int ms = 30000)
    {
        if (started_) {
            WaitForSingleObject(pi_.hProcess, static_cast<DWORD>(ms));
            CloseHandle(pi_.hThread);
            CloseHandle(pi_.hProcess);
            started_ = false;
        }
        if (reader_.joinable())
            reader_.join();
        if (read_) {
            CloseHandle(read_);
            read_ = nullptr;
        }
        return output_;
    }

private:
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
    HANDLE read_ = nullptr;
    std::thread reader_;
    std::string output_;
};

const char kPassword[] = "correct horse battery";

// The text as the plain pane shows it: every line feed without its carriage
// return gets one.
std::wstring windowsLines(const std::string& text)
{
    std::wstring out;
    const std::wstring w = widen(text);
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] == L'\n' && (i == 0 || w[i - 1] != L'\r'))
            out += L'\r';
        out += w[i];
    }
    return out;
}

struct Seen {
    std::wstring encoded, plain, status, box;
    bool prompted = false;
    size_t windows = 0;
};

// Answers the host's prompt (or a box) as asked, then reads and closes its
// Utility window.
Seen drive(HostRun& host, bool answer, bool boxFirst)
{
    Seen s;
    if (boxFirst)
        s.box = answerBox(host.pid());
    if (answer)
        s.prompted = answerPrompt(widen(kPassword), host.pid());
    HWND w = waitUtility(host.pid());
    if (!w)
        return s;
    Sleep(300);
    s.windows = utilityWindows(host.pid()).size();
    s.encoded = text(w, IDC_ENCODED_PANE);
    s.plain = text(w, IDC_PLAIN_PANE);
    s.status = text(w, IDC_UTILITY_STATUS);
    PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
    return s;
}

class ClipboardEncodeHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        gpgMessage = dataFile("decode/gpg_aes256_zlib.asc");
        plain = windowsLines(dataFile("decode/plain.txt"));
        ownMessage = kit::encodeByPassword(utf8(plain), kPassword);
        ASSERT_FALSE(gpgMessage.empty());
        ASSERT_FALSE(ownMessage.empty());
    }
    void TearDown() override { emptyClipboard(); }
    std::string gpgMessage, ownMessage;
    std::wstring plain;
};

TEST_F(ClipboardEncodeHost, RequestsByTable)
{
    struct Case {
        const char* name;
        std::wstring arguments;
        std::string clipboard;
        bool prompt, box;
        bool decoded; // plain pane holds the decoded text, encoded pane the clipboard
        bool opened;  // plain pane holds the clipboard, encoded pane empty
    };
    const Case cases[] = {
        {"0x8, PGP markers", L"clip 0x8", gpgMessage, true, false, true, false},
        {"0x8, ENCODED markers", L"clip 0x8", ownMessage, true, false, true, false},
        {"0x8, plain text", L"clip 0x8", "just some text", false, false, false, true},
        {"0x8, with -password", L"clip 0x8 -password \"correct horse battery\"", ownMessage, false, false, true,
         false},
        {"0x1", L"clip 0x1", gpgMessage, true, false, true, false},
        {"0x1, empty clipboard", L"clip 0x1", "", false, true, false, false},
        {"0x2", L"clip 0x2", ownMessage, false, false, false, true},
        {"0x3: decoding wins", L"clip 0x3", ownMessage, true, false, true, false},
        {"none", L"clip 0", ownMessage, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putClipboard(widen(c.clipboard));
        HostRun host(c.arguments);
        ASSERT_TRUE(host.started());
        const Seen s = drive(host, c.prompt, c.box);
        const std::string out = host.finish();
        EXPECT_EQ(s.prompted, c.prompt);
        EXPECT_EQ(s.windows, 1u);
        EXPECT_EQ(s.box, c.box ? L"Error in decoding text." : L"");
        if (c.decoded) {
            EXPECT_EQ(s.encoded, widen(c.clipboard));
            EXPECT_EQ(s.plain, plain);
            EXPECT_EQ(s.status, L"Decoded by password ");
        } else if (c.opened) {
            EXPECT_EQ(s.plain, windowsLines(c.clipboard));
            EXPECT_TRUE(s.encoded.empty());
        } else {
            EXPECT_TRUE(s.plain.empty());
            EXPECT_TRUE(s.encoded.empty());
            EXPECT_TRUE(s.status.empty());
        }
        char result[64];
        const unsigned flags = static_cast<unsigned>(wcstoul(c.arguments.c_str() + 5, nullptr, 0));
        snprintf(result, sizeof result, "ClipboardEncode(0x%x) returned -1", flags);
        EXPECT_NE(out.find(result), std::string::npos) << out;
    }
}

// With a window open, 0x8 from the host's timer fills that window and
// returns 0; no second window opens.
TEST_F(ClipboardEncodeHost, TimerRequestFillsTheOpenWindow)
{
    putClipboard(widen(gpgMessage));
    HostRun host(L"clip 0 --timer 1500 clip:0x8");
    HWND w = waitUtility(host.pid());
    ASSERT_NE(w, nullptr);
    const bool emptyFirst = text(w, IDC_ENCODED_PANE).empty();
    const bool prompted = answerPrompt(widen(kPassword), host.pid());
    waitFor([&] { return !text(w, IDC_PLAIN_PANE).empty(); });
    Sleep(300);
    const size_t windows = utilityWindows(host.pid()).size();
    const std::wstring decoded = text(w, IDC_PLAIN_PANE), encoded = text(w, IDC_ENCODED_PANE);
    const std::wstring status = text(w, IDC_UTILITY_STATUS);
    PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
    const std::string out = host.finish();
    EXPECT_TRUE(emptyFirst);
    EXPECT_TRUE(prompted);
    EXPECT_EQ(windows, 1u);
    EXPECT_EQ(decoded, plain);
    EXPECT_EQ(encoded, widen(gpgMessage));
    EXPECT_EQ(status, L"Decoded by password ");
    EXPECT_NE(out.find("timer ClipboardEncode(0x8) returned 0"), std::string::npos) << out;
    EXPECT_NE(out.find("host: ClipboardEncode(0x0) returned -1"), std::string::npos) << out;
}

// 0x18 never hands over: a second window opens, 24 pixels lower and further
// right than the first (whose placement was stored).
TEST_F(ClipboardEncodeHost, TimerRequestWith0x10OpensASecondWindow)
{
    putClipboard(L"for the second window");
    RECT stored{70, 60, 0, 0};
    {
        // The first window's natural size, stored at a known place.
        HostRun probe(L"clip 0");
        HWND w = waitUtility(probe.pid());
        ASSERT_NE(w, nullptr);
        RECT r{};
        GetWindowRect(w, &r);
        stored.right = stored.left + (r.right - r.left);
        stored.bottom = stored.top + (r.bottom - r.top);
        PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
        probe.finish();
    }
    regSetBinary(L"GSDlgPos", placementBytes(stored, RECT{}, 0));
    HostRun host(L"clip 0 --timer 1500 clip:0x18");
    HWND first = waitUtility(host.pid());
    ASSERT_NE(first, nullptr);
    HWND second = waitUtility(host.pid(), 2);
    ASSERT_NE(second, nullptr);
    Sleep(300);
    RECT a{}, b{};
    HWND other = nullptr;
    for (HWND w : utilityWindows(host.pid()))
        if (w != first)
            other = w;
    ASSERT_NE(other, nullptr);
    GetWindowRect(first, &a);
    GetWindowRect(other, &b);
    const std::wstring secondPlain = text(other, IDC_PLAIN_PANE);
    PostMessageW(other, WM_COMMAND, IDCANCEL, 0);
    dlgtest::waitGone(other);
    Sleep(200);
    PostMessageW(first, WM_COMMAND, IDCANCEL, 0);
    const std::string out = host.finish();
    EXPECT_EQ(a.left, stored.left);
    EXPECT_EQ(a.top, stored.top);
    EXPECT_EQ(b.left, a.left + 24);
    EXPECT_EQ(b.top, a.top + 24);
    EXPECT_EQ(b.right - b.left, a.right - a.left);
    EXPECT_EQ(secondPlain, L"for the second window");
    EXPECT_NE(out.find("timer ClipboardEncode(0x18) returned -1"), std::string::npos) << out;
}

// ResetSettings while the window is open: the key goes, and the window's
// close writes "UTF" but not "GSDlgPos".
TEST_F(ClipboardEncodeHost, ResetWhileTheWindowIsOpen)
{
    regSetBinary(L"GSDlgPos", placementBytes(RECT{50, 50, 760, 494}, RECT{}, 0));
    regSetDword(L"Flags", 1);
    HostRun host(L"clip 0 --timer 800 reset");
    HWND w = waitUtility(host.pid());
    ASSERT_NE(w, nullptr);
    const bool keyGone = waitFor([] { return !regHas(L"Flags"); });
    Sleep(200);
    PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
    const std::string out = host.finish();
    EXPECT_TRUE(keyGone);
    EXPECT_NE(out.find("timer ResetSettings returned 0"), std::string::npos) << out;
    EXPECT_FALSE(regHas(L"GSDlgPos"));
    EXPECT_TRUE(regHas(L"UTF"));
}

} // namespace
