// Drives the Utility window from a helper thread: the window runs modally on
// the test's thread (or in a host process), the helper finds it, types into
// its panes, chooses commands, answers the prompts and boxes that come up,
// and reads the window's state back.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/ClipboardEncode.h"
#include "app/PasswordDlg.h"
#include "app/UtilityWindow.h"
#include "resources/resource.h"
#include "tests/win32/DialogDriver.h"

namespace utiltest {

using dlgtest::className;
using dlgtest::windowText;

// Waits up to ms for the condition, polling.
inline bool waitFor(const std::function<bool()>& condition, int ms = 15000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        Sleep(20);
    }
    return true;
}

struct Search {
    DWORD process;
    std::vector<HWND> found;
    bool utility; // marked Utility windows only, else every visible dialog
};

inline BOOL CALLBACK collect(HWND w, LPARAM p)
{
    Search* s = reinterpret_cast<Search*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != s->process || !IsWindowVisible(w) || className(w) != L"#32770")
        return TRUE;
    const bool marked = GetPropW(w, kUtilityWindowProperty) != nullptr;
    if (marked == s->utility)
        s->found.push_back(w);
    return TRUE;
}

// The visible Utility windows of a process (top first).
inline std::vector<HWND> utilityWindows(DWORD process = GetCurrentProcessId())
{
    Search s{process, {}, true};
    EnumWindows(collect, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The visible dialogs of a process that are not Utility windows: prompts,
// message boxes, the wait dialog, file dialogs, the about box.
inline std::vector<HWND> otherDialogs(DWORD process = GetCurrentProcessId())
{
    Search s{process, {}, false};
    EnumWindows(collect, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

inline HWND waitUtility(DWORD process = GetCurrentProcessId(), size_t count = 1, int ms = 20000)
{
    HWND w = nullptr;
    waitFor(
        [&] {
            const std::vector<HWND> all = utilityWindows(process);
            if (all.size() < count)
                return false;
            w = all.front();
            return true;
        },
        ms);
    return w;
}

// A message to a window of another thread, given up after 10 seconds so
// that a stuck window fails the test instead of hanging it.
inline LRESULT send(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(w, message, wParam, lParam, SMTO_NORMAL, 10000, &answer))
        ADD_FAILURE() << "window " << w << " did not answer message " << message;
    return static_cast<LRESULT>(answer);
}

inline std::wstring text(HWND w, int id)
{
    HWND item = GetDlgItem(w, id);
    const LRESULT n = send(item, WM_GETTEXTLENGTH, 0, 0);
    std::wstring s(static_cast<size_t>(n > 0 ? n : 0) + 1, L'\0');
    const LRESULT got = send(item, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(&s[0]));
    s.resize(static_cast<size_t>(got > 0 ? got : 0));
    return s;
}

// The pane's whole text replaced as the user would (select all, then type or
// paste): the pane reports the change.
inline void setText(HWND w, int id, const std::wstring& t)
{
    HWND pane = GetDlgItem(w, id);
    send(pane, EM_SETSEL, 0, -1);
    send(pane, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(t.c_str()));
}

// A command posted as a menu would send it (its handler may open modal windows).
inline void command(HWND w, int id) { PostMessageW(w, WM_COMMAND, MAKEWPARAM(id, 0), 0); }
// A command that opens nothing, done when this returns.
inline void sendCommand(HWND w, int id) { send(w, WM_COMMAND, MAKEWPARAM(id, 0), 0); }

// The focus moved to a control by the dialog itself.
inline void focus(HWND w, int id) { send(w, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(w, id)), TRUE); }

// The control that has the focus in the window's thread.
inline HWND focused(HWND w)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info))
        return nullptr;
    return info.hwndFocus;
}

// Runs the step with the focus on the control. Other tests' windows on the
// display may take the activation (and with it the focus) at any moment: the
// step is done again until the focus stayed put all through it.
inline bool withFocus(HWND w, int id, const std::function<void()>& step)
{
    HWND control = GetDlgItem(w, id);
    for (int attempt = 0; attempt < 20; ++attempt) {
        focus(w, id);
        if (focused(w) != control) {
            Sleep(50);
            continue;
        }
        step();
        if (focused(w) == control)
            return true;
    }
    ADD_FAILURE() << "the focus did not stay on control " << id;
    return false;
}

inline bool enabled(HWND w, int id) { return IsWindowEnabled(GetDlgItem(w, id)) != FALSE; }

inline UINT menuState(HWND w, UINT id) { return GetMenuState(GetMenu(w), id, MF_BYCOMMAND); }
inline bool menuEnabled(HWND w, UINT id) { return !(menuState(w, id) & (MF_GRAYED | MF_DISABLED)); }
inline bool menuChecked(HWND w, UINT id) { return (menuState(w, id) & MF_CHECKED) != 0; }

inline HWND toolbarOf(HWND w)
{
    HWND child = FindWindowExW(w, nullptr, L"ToolbarWindow32", nullptr);
    return child;
}

inline bool buttonEnabled(HWND w, int id) { return send(toolbarOf(w), TB_ISBUTTONENABLED, static_cast<WPARAM>(id), 0) != 0; }

// The window has no modal window over it and takes input again, and its
// thread is back in a message loop (a message sent to it has been answered
// with nothing modal over the window before or after): the command that ran
// has ended.
inline bool idle(HWND w)
{
    auto free = [&] {
        if (!IsWindowEnabled(w))
            return false;
        for (HWND d : otherDialogs())
            if (GetWindow(d, GW_OWNER) == w)
                return false;
        return true;
    };
    return waitFor([&] {
        if (!free())
            return false;
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &answer))
            return false;
        return free();
    });
}

// The first visible dialog of the process that satisfies the test.
inline HWND waitOther(const std::function<bool(HWND)>& test, DWORD process = GetCurrentProcessId(), int ms = 20000)
{
    HWND found = nullptr;
    waitFor(
        [&] {
            for (HWND d : otherDialogs(process))
                if (test(d)) {
                    found = d;
                    return true;
                }
            return false;
        },
        ms);
    return found;
}

inline bool isPrompt(HWND d) { return GetDlgItem(d, IDC_PASSWORD_EDIT) != nullptr; }
inline bool isMessageBox(HWND d) { return GetDlgItem(d, 0xFFFF) != nullptr && !isPrompt(d); }

// Answers the next password prompt of the process (template 102 gets the
// confirmation too); false when none came.
inline bool answerPrompt(const std::wstring& password, DWORD process = GetCurrentProcessId())
{
    HWND d = waitOther(isPrompt, process);
    if (!d)
        return false;
    dlgtest::type(d, IDC_PASSWORD_EDIT, password);
    if (GetDlgItem(d, IDC_PASSWORD_CONFIRM))
        dlgtest::type(d, IDC_PASSWORD_CONFIRM, password);
    dlgtest::click(d, IDOK);
    return dlgtest::waitGone(d);
}

inline bool cancelPrompt(DWORD process = GetCurrentProcessId())
{
    HWND d = waitOther(isPrompt, process);
    if (!d)
        return false;
    dlgtest::click(d, IDCANCEL);
    return dlgtest::waitGone(d);
}

// The text of the next message box of the process, answered with OK; empty
// when none came.
inline std::wstring answerBox(DWORD process = GetCurrentProcessId(), int ms = 20000)
{
    HWND d = waitOther(isMessageBox, process, ms);
    if (!d)
        return std::wstring();
    const std::wstring t = dlgtest::itemText(d, 0xFFFF);
    PostMessageW(d, WM_COMMAND, IDOK, 0);
    dlgtest::waitGone(d);
    return t;
}

// Closes whatever is still open over the window (answering every box and
// prompt with Cancel, or OK where there is no Cancel) and then the window;
// the texts of what had to be closed.
inline std::vector<std::wstring> closeAll(HWND w)
{
    std::vector<std::wstring> left;
    for (int round = 0; round < 50 && IsWindow(w); ++round) {
        for (HWND d : otherDialogs()) {
            left.push_back(windowText(d) + L": " + dlgtest::staticTexts(d));
            PostMessageW(d, WM_COMMAND, GetDlgItem(d, IDCANCEL) ? IDCANCEL : IDOK, 0);
        }
        PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
        dlgtest::waitGone(w, 1000);
    }
    return left;
}

inline BOOL CALLBACK describeWindow(HWND w, LPARAM p)
{
    DWORD pid = 0;
    const DWORD tid = GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId())
        return TRUE;
    DWORD_PTR answer = 0;
    const bool answers = SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &answer) != 0;
    wchar_t title[128] = {0};
    InternalGetWindowText(w, title, 128);
    std::wstring line = L"  window " + std::to_wstring(reinterpret_cast<uintptr_t>(w)) + L" thread " +
                        std::to_wstring(tid) + L" class " + className(w) + L" title '" + title + L"' visible " +
                        std::to_wstring(IsWindowVisible(w) ? 1 : 0) + L" owner " +
                        std::to_wstring(reinterpret_cast<uintptr_t>(GetWindow(w, GW_OWNER))) +
                        (answers ? L" answers" : L" DOES NOT ANSWER");
    reinterpret_cast<std::wstring*>(p)->append(line + L"\n");
    return TRUE;
}

// Prints the process's top-level windows (which thread, whether it answers)
// when a test has taken far too long, so that a hang tells where it is.
class Watchdog {
public:
    explicit Watchdog(int seconds)
        : done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), thread_([this, seconds] {
              if (WaitForSingleObject(done_, static_cast<DWORD>(seconds) * 1000) != WAIT_TIMEOUT)
                  return;
              std::wstring all;
              EnumWindows(describeWindow, reinterpret_cast<LPARAM>(&all));
              std::printf("watchdog: still running after %d s; the windows of this process:\n%s", seconds,
                          std::string(all.begin(), all.end()).c_str());
              std::fflush(stdout);
          })
    {
    }
    ~Watchdog()
    {
        SetEvent(done_);
        thread_.join();
        CloseHandle(done_);
    }

private:
    HANDLE done_;
    std::thread thread_;
};

// Runs a Utility window on this thread with the texts; the driver gets the
// window on a helper thread. When the driver returns, the window is closed
// (Cancel) if it is still open; anything else left open over it fails the
// test. Returns the window's result.
inline bool runWindow(const std::function<void(HWND)>& driver, const wchar_t* encoded = nullptr,
                      const wchar_t* plain = nullptr, const wchar_t* info = nullptr, bool* found = nullptr,
                      const UtilityEnvironment* env = nullptr)
{
    bool seen = false;
    std::vector<std::wstring> left;
    Watchdog watchdog(60);
    std::thread helper([&] {
        HWND w = waitUtility();
        if (!w)
            return;
        seen = true;
        driver(w);
        if (IsWindow(w)) {
            PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
            if (!dlgtest::waitGone(w, 5000))
                left = closeAll(w);
        }
    });
    const bool ok = ShowUtilityWindow(nullptr, encoded, encoded ? -1 : 0, plain, plain ? -1 : 0, info, env);
    helper.join();
    if (found)
        *found = seen;
    EXPECT_TRUE(seen) << "no Utility window came";
    for (const std::wstring& l : left)
        ADD_FAILURE() << "left open over the window: " << std::string(l.begin(), l.end());
    return ok;
}

} // namespace utiltest
