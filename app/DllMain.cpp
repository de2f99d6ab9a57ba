// Module entry of Glyphseal.dll and the functions it exports to the host.
// The host calls the exports on its user-interface thread, cdecl, by their
// undecorated names (Glyphseal.def).
#include <windows.h>

#include "app/AboutBox.h"
#include "app/Help.h"
#include "app/Module.h"
#include "app/WaitDialog.h"
#include "support/DllLoad.h"
#include "support/Instance.h"
#include "support/Translation.h"
#include "support/WideString.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
        // The module's one record of its instance (GetModuleInstance).
        g_instanceHolder.Init(instance, nullptr);
        // Known before a second thread exists; it takes no lock.
        GetDefaultCodePage();
        // Bound on first need, outside the loader lock. The language file is
        // kept only when it was made for this module's resource script.
        g_translator.Defer(instance, L"Glyphseal.rc");
        // Every decoding of the module runs under the wait window.
        UseWaitDialogDecoding(true);
    } else if (reason == DLL_PROCESS_DETACH && reserved) {
        // The process ends: what this module bound goes with it untouched.
        NoteProcessExit();
    }
    return TRUE;
}

extern "C" {

int __cdecl OnAbout(HWND owner)
{
    return static_cast<int>(ShowAboutBox(owner));
}

void __cdecl OnHelp(HWND)
{
    ShowHelp();
}

// Forgets the user's settings: the placement, the save format and the
// host's flags, then the product key itself.
int __cdecl ResetSettings()
{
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

} // extern "C"
