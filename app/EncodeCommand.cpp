// The Encode command: chooses the road, asks for the password and reports.
#include "app/EncodeCommand.h"

#include "CertificateLib/PasswordBuffer.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "app/MessageEncoding.h"
#include "app/Module.h"
#include "app/PasswordDlg.h"
#include "app/PublicKeyEncoding.h"
#include "resources/resource.h"
#include "support/Instance.h"
#include "support/ResStrings.h"

namespace {

bool IsUtf8Continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// "Session key algorithm %s" with the cipher's name.
void BuildInfoText(cWCStr& info)
{
    const char* name = sym_getName(kEncodeCipher);
    wchar_t wideName[64] = {0};
    if (name) {
        int32_t i = 0;
        for (; i < 63 && name[i]; ++i)
            wideName[i] = static_cast<unsigned char>(name[i]);
        wideName[i] = 0;
    }
    FormatModuleText(info, IDS_SESSION_KEY_ALGORITHM, L"Session key algorithm %s", wideName);
}

bool EncodeByPasswordPrompt(HWND owner, const char* version, cWCS& out, const wchar_t* text, int32_t length)
{
    cWCStr info;
    BuildInfoText(info);
    cPasswordBuffer password;
    bool ok = false;
    {
        cPasswordDlg dlg(info.GetBuffer(), IDC_PASSWORD_INFO, IDC_PASSWORD_EDIT, IDC_PASSWORD_CONFIRM,
                         kEncodePasswordMessages, nullptr, &password);
        if (dlg.DoModal(GetModuleInstance(), IDD_PASSWORD_CONFIRM, owner) == IDOK) {
            g_instanceHolder.SetSysCursor(LOWORD(IDC_WAIT));
            // The buffer overload repeats the dialog's checks: a password
            // whose 8-bit form is not its UTF-8 form never encodes.
            ok = EncodeByPassword(version, out, text, length, kEncodeCipher, password);
            g_instanceHolder.RestoreCursor();
        }
    }
    password.Wipe();
    return ok;
}

} // namespace

int32_t ReadVersionTitle(HWND owner, char out[256])
{
    out[0] = 0;
    if (!owner)
        return 0;
    wchar_t title[256];
    const int units = GetWindowTextW(owner, title, 256);
    if (units <= 0)
        return 0;
    const int32_t codePage = GetDefaultCodePage();
    cMbsBuf bytes(title, units, false, codePage);
    const char* b = bytes.GetData();
    int32_t n = bytes.GetByteCount();
    if (!b || n <= 0)
        return 0;
    if (n > 255) {
        n = 255;
        if (codePage == 65001) {
            // Step back to the start of the character that would be cut.
            while (n > 0 && IsUtf8Continuation(static_cast<uint8_t>(b[n])))
                --n;
        } else {
            int32_t i = 0, last = 0;
            while (i < n) {
                last = i;
                i += IsDBCSLeadByteEx(static_cast<UINT>(codePage ? codePage : CP_ACP), static_cast<BYTE>(b[i])) ? 2 : 1;
            }
            if (i > n)
                n = last;
        }
    }
    for (int32_t i = 0; i < n; ++i)
        out[i] = (b[i] == '\r' || b[i] == '\n') ? ' ' : b[i];
    out[n] = 0;
    return n;
}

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
    char version[256];
    ReadVersionTitle(owner, version);
    if (!recipient.block.empty())
        return EncodeTextToRecipient(version, out, text, length, recipient);
    return EncodeByPasswordPrompt(owner, version, out, text, length);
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
        // The decoding's failure text, on purpose: the module has no text of
        // its own for a failed encoding.
        DlgMessageBox(GetModuleInstance(), owner, IDS_DECODE_ERROR, MB_OK, caption.GetBuffer());
    }
    return false;
}
