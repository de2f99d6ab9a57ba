// What a decoding asks of the user interface: the password prompt, its
// message boxes and questions, the wait window and the wait cursor, and the
// module's texts. The decoding job, the public-key session and the secret-key
// sources talk to the user through it alone; the module installs the real
// one (WaitDialog.h), the tests a scripted one.
#pragma once
#include <windows.h>

#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "support/WideString.h"

struct cPasswordBuffer;

// The code of a cancelled password prompt inside a decoding; never a
// library result.
enum : int { kPromptCancelled = -1 };

class cDecodeUi {
public:
    cDecodeUi() = default;
    virtual ~cDecodeUi() = default;
    cDecodeUi(const cDecodeUi&) = delete;
    cDecodeUi& operator=(const cDecodeUi&) = delete;

    // One password prompt (template 107) with this caption and info line:
    // true for OK with the password in the buffer, false for Cancel. An
    // interface that cannot ask (the default) answers Cancel.
    virtual bool AskPassword(const wchar_t* caption, const wchar_t* info, cPasswordBuffer& password);
    // A message box; returns the button that ended it (IDOK, IDYES, ...).
    virtual int ShowMessage(HWND owner, const wchar_t* text, const wchar_t* caption, uint32_t flags);
    // The window that owns the job's prompts and messages.
    virtual HWND GetOwner() { return owner; }
    virtual void ShowWaitWindow(bool show);
    virtual void SetWaitCursor(bool on);
    // A resource string of the module; false (and an empty text) when absent.
    virtual bool LoadText(uint32_t id, cWCS& out);

    // The resource string id formatted with the arguments, or fallback.
    void FormatText(cWCSF& out, uint32_t id, const wchar_t* fallback, ...);
    // A message box owned by GetOwner() under the product's name.
    int Ask(const wchar_t* text, uint32_t flags);
    int AskText(uint32_t id, uint32_t flags);
    // "The password you entered is invalid".
    void ShowPasswordInvalid();

    HWND owner = nullptr;
    HWND waitWindow = nullptr;

private:
    HCURSOR savedCursor_ = nullptr;
};

// The one "ask until the password opens it" loop: asks through ui (none:
// Cancel) and hands each password to open, which returns CR_BAD_PASSWORD
// for a password that does not open what it guards; that shows "The password
// you entered is invalid" and asks again. kPromptCancelled for Cancel, else
// open's first other result (CR_OK when it opened).
template <typename Open>
CryptoResult AskUntilOpened(cDecodeUi* ui, const wchar_t* caption, const wchar_t* info, cPasswordBuffer& password,
                            Open open)
{
    for (;;) {
        if (!ui || !ui->AskPassword(caption, info, password))
            return kPromptCancelled;
        const CryptoResult rc = open(password);
        if (rc != CR_BAD_PASSWORD)
            return rc;
        ui->ShowPasswordInvalid();
    }
}
