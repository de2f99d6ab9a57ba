// The Encode command: chooses the road, asks for the password and reports.
#include "app/EncodeCommand.h"

#include "CertificateLib/PasswordBuffer.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "app/MessageDecoding.h"
#include "app/MessageEncoding.h"
#include "app/PasswordDlg.h"
#include "app/PublicKeyEncoding.h"
#include "resources/resource.h"
#include "support/Instance.h"
#include "support/ResStrings.h"

namespace {

// "Session key algorithm %s" with the cipher's name.
void BuildInfoText(HINSTANCE module, cWCStr& info)
{
    wchar_t format[260];
    if (LoadResString(module, IDS_SESSION_KEY_ALGORITHM, format, 260, true, true) <= 0)
        return;
    const char* name = sym_getName(kEncodeCipher);
    wchar_t wideName[64] = {0};
    if (name) {
        int32_t i = 0;
        for (; i < 63 && name[i]; ++i)
            wideName[i] = static_cast<unsigned char>(name[i]);
        wideName[i] = 0;
    }
    info.Format(format, wideName);
}

bool EncodeByPasswordPrompt(HWND owner, cWCS& out, const wchar_t* text, int32_t length)
{
    HINSTANCE module = GetDecodeResourceModule();
    cWCStr info;
    BuildInfoText(module, info);
    cPasswordBuffer password;
    bool ok = false;
    {
        cPasswordDlg dlg(info.GetBuffer(), IDC_PASSWORD_INFO, IDC_PASSWORD_EDIT, IDC_PASSWORD_CONFIRM,
                         kEncodePasswordMessages, nullptr, &password);
        if (dlg.DoModal(module, IDD_PASSWORD_CONFIRM, owner) == IDOK) {
            g_instanceHolder.SetSysCursor(32514); // IDC_WAIT
            // The buffer overload repeats the dialog's checks: a password
            // whose 8-bit form is not its UTF-8 form never encodes.
            ok = EncodeByPassword(owner, out, text, length, kEncodeCipher, password);
            g_instanceHolder.RestoreCursor();
        }
    }
    password.Wipe();
    return ok;
}

} // namespace

bool EncodeText(HWND owner, cWCS& out, const wchar_t* text, int32_t length)
{
    return EncodeTextFor(owner, out, text, length, GetRecipientKey());
}

bool EncodeTextAndReport(HWND owner, cWCS& out, const wchar_t* text, int32_t length)
{
    return EncodeTextAndReportFor(owner, out, text, length, GetRecipientKey());
}

bool EncodeTextFor(HWND owner, cWCS& out, const wchar_t* text, int32_t length, const RecipientKey& recipient)
{
    if (!recipient.block.empty())
        return EncodeTextToRecipient(owner, out, text, length, recipient);
    return EncodeByPasswordPrompt(owner, out, text, length);
}

bool EncodeTextAndReportFor(HWND owner, cWCS& out, const wchar_t* text, int32_t length,
                            const RecipientKey& recipient)
{
    if (EncodeTextFor(owner, out, text, length, recipient))
        return true;
    if (!recipient.block.empty()) {
        cWCStr caption;
        if (owner && IsWindow(owner))
            caption.AssignWindowText(owner);
        DlgMessageBox(GetDecodeResourceModule(), owner, IDS_DECODE_ERROR, MB_OK, caption.GetBuffer());
    }
    return false;
}
