// The about box: version, vendor links, legal notice and translator.
#pragma once
#include <windows.h>

#include <cstdint>

#include "support/dialogs/ColoredDlg.h"

class cDlgAbout : public cDlgHitStr {
public:
    cDlgAbout(int32_t linkCount, const int* linkIds, const wchar_t* const* linkTargets, int versionItemId,
              const wchar_t* version);

    BOOL OnInitDialog() override;

    int versionItemId;
    wchar_t versionText[101];
};

// The module's about box under the owner; its end code (-1 when it cannot
// be made).
INT_PTR ShowAboutBox(HWND owner);

// The version line as the box shows it: the static's text with the version
// put in (at most 256 characters). A text whose placeholders differ from
// the built-in one (a translation's mistake) is replaced by the built-in one.
void FormatAboutVersion(const wchar_t* staticText, const wchar_t* version, wchar_t* out, int32_t outUnits);
