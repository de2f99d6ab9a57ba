#include "app/WaitDialog.h"

#include "app/Module.h"
#include "app/PasswordDlg.h"
#include "resources/resource.h"
#include "support/Instance.h"

namespace {

// Posted to the wait dialog: wParam 1 show, 0 hide, 2 apply the last request
// again (after the first show).
constexpr UINT kMsgWaitVisible = WM_APP + 0x15;

std::atomic<HWND> g_waitWindow{nullptr};

HANDLE StartDetached(LPTHREAD_START_ROUTINE proc, void* parameter)
{
    return CreateThread(nullptr, 0, proc, parameter, 0, nullptr);
}

// The visibility the last request asked for (user-interface thread only).
bool g_wantVisible = true;

} // namespace

HWND GetWaitWindow() { return g_waitWindow.load(); }

cDecryptDlg::cDecryptDlg(cDecodeJob& decodeJob, DecodeThreadStarter starter) : job(decodeJob), starter_(starter) {}

BOOL cDecryptDlg::OnInitDialog()
{
    g_wantVisible = true;
    g_waitWindow.store(window);
    savedOwner = g_instanceHolder.GetOwnerField();
    g_instanceHolder.SetOwner(window);

    HANDLE thread = (starter_ ? starter_ : StartDetached)(DecodeThreadProc, this);
    if (thread) {
        started = true;
        CloseHandle(thread);
    } else {
        // No worker: the decoding has failed, and the dialog ends at once.
        job.result = 0;
        done.store(true);
        PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    }
    return TRUE;
}

bool cDecryptDlg::OnDestroy()
{
    g_instanceHolder.SetOwner(savedOwner);
    HWND self = window;
    g_waitWindow.compare_exchange_strong(self, nullptr);
    return false;
}

bool cDecryptDlg::OnCommand(int id, HWND, int)
{
    // Enter, Escape and Alt+F4 arrive here as commands too: while the
    // worker still writes to this object they change nothing.
    if (done.load())
        EndDialog(window, id);
    return true;
}

void cDecryptDlg::ApplyVisibility()
{
    if (shown_)
        ShowWindow(window, g_wantVisible ? SW_SHOWNA : SW_HIDE);
}

INT_PTR cDecryptDlg::DialogProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMsgWaitVisible) {
        if (wParam != 2)
            g_wantVisible = wParam != 0;
        ApplyVisibility();
        return TRUE;
    }
    if (message == WM_SHOWWINDOW && wParam && !shown_) {
        // The modal loop shows the dialog the first time its queue is
        // empty; a hide asked for before that is applied now.
        shown_ = true;
        if (!g_wantVisible)
            PostMessageW(window, kMsgWaitVisible, 2, 0);
    }
    return cDlgBase::DialogProc(message, wParam, lParam);
}

void cDecryptDlg::RequestVisible(bool show)
{
    if (HWND w = g_waitWindow.load())
        PostMessageW(w, kMsgWaitVisible, show ? 1 : 0, 0);
}

DWORD WINAPI DecodeThreadProc(void* parameter)
{
    cDecryptDlg* dlg = static_cast<cDecryptDlg*>(parameter);
    g_instanceHolder.SetSysCursor(LOWORD(IDC_WAIT));
    // The job releases its session cipher and secret keys when it ends.
    const bool ok = dlg->job.RunDecoding();
    g_instanceHolder.RestoreCursor();
    dlg->job.result = ok ? 1 : 0;
    const HWND window = dlg->GetHwnd();
    // From here on the dialog object may be gone.
    dlg->done.store(true);
    PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    return 0;
}

void RunJobBehindWaitDialog(HWND owner, cDecodeJob& job) { RunJobBehindWaitDialog(owner, job, nullptr); }

void RunJobBehindWaitDialog(HWND owner, cDecodeJob& job, DecodeThreadStarter starter)
{
    job.result = 0;
    cDecryptDlg dlg(job, starter);
    dlg.DoModal(GetModuleInstance(), IDD_DECODE_WAIT, owner);
    if (!dlg.started)
        return;
    // The modal loop ends only after the worker is done, unless a quit
    // message cut it short: then the object must still outlive the worker.
    bool quit = false;
    WPARAM quitCode = 0;
    while (!dlg.done.load()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = msg.wParam;
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
}

// ------------------------------------------------------------ cModuleDecodeUi

bool cModuleDecodeUi::AskPassword(const wchar_t* caption, const wchar_t* info, cPasswordBuffer& password)
{
    cPasswordDlg dlg(info && info[0] ? info : nullptr, IDC_PASSWORD_INFO, IDC_PASSWORD_EDIT,
                     caption && caption[0] ? caption : nullptr, &password);
    return dlg.DoModal(GetModuleInstance(), IDD_PASSWORD, GetOwner()) == IDOK;
}

int cModuleDecodeUi::ShowMessage(HWND owner, const wchar_t* text, const wchar_t* caption, uint32_t flags)
{
    return ShowMessageBox(owner, text, caption, flags);
}

HWND cModuleDecodeUi::GetOwner()
{
    const HWND current = g_instanceHolder.GetOwnerField();
    return current && IsWindow(current) ? current : owner;
}

void cModuleDecodeUi::ShowWaitWindow(bool show) { cDecryptDlg::RequestVisible(show); }

void UseWaitDialogDecoding(bool on)
{
    static cModuleDecodeUi ui;
    SetDecodeUi(on ? &ui : nullptr);
    SetDecodeJobRunner(on ? static_cast<DecodeJobRunner>(RunJobBehindWaitDialog) : nullptr);
}
