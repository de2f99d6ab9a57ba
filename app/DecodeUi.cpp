// The module's decoding interface: real prompts and message boxes.
#include "app/PasswordDlg.h"
#include "app/WaitDialog.h"
#include "resources/resource.h"

bool cModuleDecodeUi::AskPassword(const wchar_t* caption, const wchar_t* info, cPasswordBuffer& password)
{
    cPasswordDlg dlg(info && info[0] ? info : nullptr, IDC_PASSWORD_INFO, IDC_PASSWORD_EDIT,
                     caption && caption[0] ? caption : nullptr, &password);
    return dlg.DoModal(GetDecodeResourceModule(), IDD_PASSWORD, GetOwner()) == IDOK;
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
