// The option globals and the window placements, created in the module's
// start-up order (support/StartupOrder.h: after the decoder's cipher holder,
// key list, translation binding and recipient key block, app/Module.cpp) and
// destroyed in the reverse order at process exit.
#include "app/AppState.h"

#include "support/StartupOrder.h"

const wchar_t kProductKey[] = L"Software\\Ardenn\\Glyphseal";

AppOptions g_appOptions = {};

UtilityPlacement::UtilityPlacement(HKEY root, const wchar_t* keyPath, const wchar_t* valueName)
    : cRegWndPos(root, keyPath, valueName, static_cast<int32_t>(sizeof(UtilityPlacement)), 0), splitter{},
      optionBits(0)
{
}

GS_STARTUP(kStartUtilityPlacement) UtilityPlacement g_utilityPlacement(HKEY_CURRENT_USER, kProductKey, L"GSDlgPos");
GS_STARTUP(kStartPasswordPlacement) cRegWndPos g_passwordPlacement(nullptr, nullptr, nullptr, cRegWndPos::kBaseSize,
                                                                    0);

uint32_t PackOptionBits(const AppOptions& o)
{
    return (o.autoSend ? kOptionAutoSend : 0u) | (o.copyEncoded ? kOptionCopyEncoded : 0u) |
           (o.copyDecoded ? kOptionCopyDecoded : 0u) | (o.clearOnExit ? kOptionClearOnExit : 0u);
}

void UnpackOptionBits(AppOptions& o, uint32_t bits)
{
    o.autoSend = (bits & kOptionAutoSend) ? 1 : 0;
    o.copyEncoded = (bits & kOptionCopyEncoded) ? 1 : 0;
    o.copyDecoded = (bits & kOptionCopyDecoded) ? 1 : 0;
    o.clearOnExit = (bits & kOptionClearOnExit) ? 1 : 0;
}

uint32_t SaveFormatFromStored(DWORD stored) { return stored > kSaveAnsi ? static_cast<uint32_t>(kSaveUnicode) : stored; }

int ResetAppSettings()
{
    g_appOptions.resetPending = 1;
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_ALL_ACCESS, &key);
    if (opened != ERROR_SUCCESS)
        return static_cast<int>(opened);
    RegDeleteValueW(key, L"GSDlgPos");
    RegDeleteValueW(key, L"Flags");
    RegDeleteValueW(key, L"UTF");
    RegCloseKey(key);
    RegDeleteKeyW(HKEY_CURRENT_USER, kProductKey);
    return 0;
}
