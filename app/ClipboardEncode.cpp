#include "app/ClipboardEncode.h"

#include <cwchar>

#include "app/ClipboardRequest.h"
#include "app/Module.h"
#include "app/UtilityWindow.h"
#include "resources/resource.h"
#include "support/ResStrings.h"
#include "support/SystemInfo.h"

BOOL FindUtilityWindowCallback(HWND window, LPARAM slot)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !GetPropW(window, kUtilityWindowProperty))
        return TRUE;
    *reinterpret_cast<HWND*>(slot) = window;
    return FALSE;
}

bool ShowUtilityWindow(HWND owner, const wchar_t* encoded, int32_t encodedLength, const wchar_t* plain,
                       int32_t plainLength, const wchar_t* info, const UtilityEnvironment* env)
{
    cDlgGlyphseal dlg(encoded, encodedLength, plain, plainLength, info, env ? *env : UtilityEnvironment());
    return dlg.DoModal(GetModuleInstance(), IDD_UTILITY, owner) == IDOK;
}

int RunClipboardRequest(HWND owner, uint32_t flags)
{
    ClipboardTexts texts;
    BuildClipboardTexts(owner, flags, texts);
    const bool ok = ShowUtilityWindow(owner, texts.encoded.GetBuffer(), texts.encoded.GetLength(),
                                      texts.plain.GetBuffer(), texts.plain.GetLength(), texts.info.GetBuffer());
    return ok ? 0 : -1;
}

int ClipboardEncodeRequest(HWND owner, uint32_t flags)
{
    if (!(flags & kClipboardNoHandOver)) {
        wchar_t product[64];
        if (LoadResString(GetModuleInstance(), IDS_PRODUCT_NAME, product, 64, true, true) <= 0)
            wcscpy(product, L"Glyphseal");
        HWND open = nullptr;
        EnumWindowsByTitlePrefix(product, FindUtilityWindowCallback, reinterpret_cast<LPARAM>(&open), "#32770");
        if (open)
            return static_cast<int>(SendMessageW(open, kMsgClipboardRequest, flags, 0));
    }
    return RunClipboardRequest(owner, flags);
}
