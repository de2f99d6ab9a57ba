// The password prompt: the password and its confirmation for encoding, the
// single password for decoding, and the host's "-password " option.
#pragma once
#include <windows.h>

#include <cstdint>

#include "CertificateLib/PasswordBuffer.h"
#include "app/PasswordCheck.h"
#include "support/Arrays.h"
#include "support/dialogs/Dialog.h"

// Resource string ids for the check codes, on the encoding road.
extern const uint32_t kEncodePasswordMessages[kPasswordCheckCodes];

class cPasswordDlg : public cDlg {
public:
    cPasswordDlg(const wchar_t* infoText, int infoId, int passwordId, const wchar_t* caption,
                 cPasswordBuffer* buffer);
    cPasswordDlg(const wchar_t* infoText, int infoId, int passwordId, int confirmId, const uint32_t* messages,
                 const wchar_t* caption, cPasswordBuffer* buffer);
    ~cPasswordDlg() override;

    INT_PTR DoModal(HINSTANCE inst, UINT templateId, HWND owner, DLGPROC chained = nullptr) override;
    INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual int ShowCheckMessage(int code);

    cWMemBuffer captionText; // none: the template's title
    cWMemBuffer infoText;    // none: the template's line
    int infoId;
    cPasswordBuffer* password;
    int passwordId;
    int confirmId;
    const uint32_t* messageTable;

private:
    void Close(int id);
};

// Reads the edits into the buffers and checks them (PasswordCheck): without
// a confirmation edit the password is taken as it is.
int CheckPasswordFields(cPasswordBuffer* buffer, HWND passwordEdit, HWND confirmEdit, cPasswordBuffer* second);

// The "-password " option's value from the host's command line (in the
// module's copy), or null; null as well once the prompts have taken it.
const wchar_t* GetPasswordOption();
// Finds "-password " at the start of an argument outside quotes and cuts its
// value out in place (a NUL at its end); null when absent.
wchar_t* ParsePasswordOption(wchar_t* line);

// Runs the password prompt modally: template 107 (decoding, one edit) or 102
// (encoding, with confirmation and the checks). IDOK with the password in
// buffer, or IDCANCEL; -1 when the dialog cannot be made. infoText may be
// null (the template's own line stays).
INT_PTR RunPasswordPrompt(HINSTANCE inst, HWND owner, UINT templateId, cPasswordBuffer* buffer,
                          const wchar_t* infoText = nullptr);

// Test views of the option state: the module's copy of the command line and
// of the value (both wiped once the value is taken), and the present flag.
const wchar_t* PasswordOptionLineCopyForTest(int32_t* units);
const wchar_t* PasswordOptionValueForTest(int32_t* units);
bool PasswordOptionPresentForTest();
