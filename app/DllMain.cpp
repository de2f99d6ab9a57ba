// Module entry of Glyphseal.dll and the functions it exports to the host.
// The host calls the exports on its user-interface thread, cdecl, by their
// undecorated names (Glyphseal.def).
#include <windows.h>

#include "app/AboutBox.h"
#include "app/AppState.h"
#include "app/ClipboardEncode.h"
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

// Decodes the clipboard, or opens the Utility window with its text, or hands
// the request to a Utility window of this process that is already open.
int __cdecl ClipboardEncode(HWND owner, uint32_t flags)
{
    return ClipboardEncodeRequest(owner, flags);
}

// Forgets the user's settings: the placement, the save format and the
// host's flags, then the product key itself. An open Utility window then
// stores no placement when it closes.
int __cdecl ResetSettings()
{
    return ResetAppSettings();
}

} // extern "C"
