// The about box (template 108).
#include "app/AboutBox.h"

#include <cwchar>

#include "app/Module.h"
#include "resources/resource.h"
#include "support/SystemInfo.h"
#include "support/Translation.h"
#include "support/WideString.h"

namespace {

const wchar_t kVersionFormat[] =
    L"Glyphseal v. %s for Windows.\nUses strong symmetric and public key based encryption algorithms for text "
    L"encoding.";

const int kAboutLinks[] = {IDC_ABOUT_HOME_PAGE, IDC_ABOUT_SUPPORT_MAIL, IDC_ABOUT_TRANSLATOR_MAIL,
                           IDC_ABOUT_TRANSLATOR_WEB};
// The vendor links are the module's own; the translator's come from the
// language file and are taken from the controls (web and mail addresses
// only).
const wchar_t* const kAboutTargets[] = {L"https://glyphseal.ardenn.example/", L"mailto:support@ardenn.example",
                                        nullptr, nullptr};

} // namespace

void FormatAboutVersion(const wchar_t* staticText, const wchar_t* version, wchar_t* out, int32_t outUnits)
{
    if (!out || outUnits < 1)
        return;
    const wchar_t* format = staticText && staticText[0] && CheckPlaceholdersW(staticText, kVersionFormat)
                                ? staticText
                                : kVersionFormat;
    cWCSF text;
    text.Format(format, version ? version : L"");
    const int32_t limit = outUnits - 1 < 256 ? outUnits - 1 : 256;
    int32_t n = text.GetLength() < limit ? text.GetLength() : limit;
    // Never leave half a surrogate pair at the cut.
    if (n > 0 && n < text.GetLength() && text.GetBuffer()[n - 1] >= 0xD800 && text.GetBuffer()[n - 1] < 0xDC00)
        --n;
    CopyStrW(out, n > 0 ? text.GetBuffer() : L"", n + 1, true);
    out[n] = 0;
}

cDlgAbout::cDlgAbout(int32_t count, const int* ids, const wchar_t* const* targets, int versionId,
                     const wchar_t* version)
    : cDlg(IDI_ABOUT), cDlgHitStr(count, ids, targets), versionItemId(versionId)
{
    versionText[0] = 0;
    if (version) {
        wcsncpy(versionText, version, 100);
        versionText[100] = 0;
    }
}

BOOL cDlgAbout::OnInitDialog()
{
    wchar_t current[512];
    GetItemText(versionItemId, current, 512);
    wchar_t line[257];
    FormatAboutVersion(current, versionText, line, 257);
    SetItemText(versionItemId, line);

    SetItemText(IDC_ABOUT_LEGAL, GetModuleCopyright(GetModuleInstance()));
    ShowTranslatorCredits(window, IDC_ABOUT_TRANSLATOR_GROUP, IDC_ABOUT_TRANSLATOR_NAME, IDC_ABOUT_TRANSLATOR_MAIL,
                          IDC_ABOUT_TRANSLATOR_WEB);
    return cDlgHitStr::OnInitDialog();
}

INT_PTR ShowAboutBox(HWND owner)
{
    const HMODULE module = GetModuleInstance();
    wchar_t version[101] = {};
    uint32_t units = 101;
    if (!GetModuleVersionString(module, version, &units, L"FileVersion"))
        version[0] = 0;
    version[100] = 0;
    cDlgAbout dlg(4, kAboutLinks, kAboutTargets, IDC_ABOUT_VERSION, version);
    return dlg.DoModal(module, IDD_ABOUT, owner);
}
