// The wait dialog and the decode worker thread: the user-interface thread
// sits in a small modal dialog (template 115) while the decoding job runs on
// a detached worker, whose prompts and message boxes the dialog owns.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "app/MessageDecoding.h"
#include "support/dialogs/Dialog.h"

// Starts a detached thread; null when it cannot be started.
typedef HANDLE (*DecodeThreadStarter)(LPTHREAD_START_ROUTINE proc, void* parameter);

class cDecryptDlg : public cDlgBase {
public:
    // starter null: CreateThread.
    explicit cDecryptDlg(cDecodeJob& job, DecodeThreadStarter starter = nullptr);

    BOOL OnInitDialog() override;
    bool OnDestroy() override;
    bool OnCommand(int id, HWND control, int code) override;
    INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Asks for the wait window shown or hidden; any thread. Before the
    // modal loop has shown the dialog the request waits for that show.
    static void RequestVisible(bool show);

    cDecodeJob& job;
    HWND savedOwner = nullptr;
    // Set by the worker once it no longer touches this object, before it
    // posts the end; until then no command ends the dialog.
    std::atomic<bool> done{false};
    bool started = false;

private:
    void ApplyVisibility();

    DecodeThreadStarter starter_;
    bool shown_ = false;
};

// The worker thread's procedure; its parameter is the cDecryptDlg.
DWORD WINAPI DecodeThreadProc(void* dialog);

// The wait window of the decoding that runs, or null.
HWND GetWaitWindow();

// The runner that shows the wait dialog over owner and runs the job behind
// it on the worker thread; the second one starts that thread through
// starter (null: CreateThread).
void RunJobBehindWaitDialog(HWND owner, cDecodeJob& job);
void RunJobBehindWaitDialog(HWND owner, cDecodeJob& job, DecodeThreadStarter starter);

// The module's decoding interface: the password prompt (template 107) and
// the module's message boxes, owned by the module's current owner window
// (the wait window while a decoding runs), the wait window shown and hidden
// through the dialog.
class cModuleDecodeUi : public cDecodeUi {
public:
    bool AskPassword(const wchar_t* caption, const wchar_t* info, cPasswordBuffer& password) override;
    int ShowMessage(HWND owner, const wchar_t* text, const wchar_t* caption, uint32_t flags) override;
    HWND GetOwner() override;
    void ShowWaitWindow(bool show) override;
};

// Installs the wait dialog's runner and the module's interface for every
// decoding of the module; false undoes both.
void UseWaitDialogDecoding(bool on);
