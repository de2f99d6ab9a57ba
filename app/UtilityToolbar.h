// The Utility window's toolbar with its tooltips, the enabled and checked
// states of its menu items and toolbar buttons, and the menu icons (through
// the menu-icon module "Pictoline.dll" on Windows Vista and later).
#pragma once
#include <windows.h>

#include <cstdint>

// The toolbar of one window; the toolbar window goes with the dialog, the
// image lists go with this object.
class cUtilityToolbar {
public:
    explicit cUtilityToolbar(HWND parentWindow) : parent(parentWindow) {}
    ~cUtilityToolbar();
    cUtilityToolbar(const cUtilityToolbar&) = delete;
    cUtilityToolbar& operator=(const cUtilityToolbar&) = delete;

    HWND parent;
    HWND window = nullptr;
};

// One toolbar entry: a command with its image, or a separator (command 0)
// whose image number is its width in pixels.
struct ToolbarEntry {
    int command;
    int image;
};
enum : int32_t { kToolbarEntryCount = 13, kToolbarImageCount = 10 };
extern const ToolbarEntry kToolbarEntries[kToolbarEntryCount];

// The tooltip's resource string of a command; 0 for none.
UINT ToolbarTipStringId(int command);

// The (command, image) pairs of the toolbar's commands, ended by a pair of
// zeros; built once per process.
const ToolbarEntry* MenuIconPairs();

// Which system the window takes itself to run on (kSystemAsReported: the
// support library's probes).
enum UtilitySystem : int32_t { kSystemAsReported = 0, kSystemBeforeXP = 1, kSystemXP = 2, kSystemVista = 3 };

// What a Utility window takes from its surroundings: the system, the host
// program that its "options" item starts (null: GetHostExePath) and the
// menu-icon module's full path (null: "Pictoline.dll" beside the host
// executable). The module's windows take the defaults; a test gives a
// window its own.
struct UtilityEnvironment {
    UtilitySystem system = kSystemAsReported;
    const wchar_t* hostProgram = nullptr;
    const wchar_t* iconModule = nullptr;
};
bool UtilityIsXPOrLater(const UtilityEnvironment& env);
bool UtilityIsVistaOrLater(const UtilityEnvironment& env);
// The host program of the environment.
const wchar_t* UtilityHostProgram(const UtilityEnvironment& env);
// The menu-icon module of the environment.
bool MenuIconModulePath(wchar_t* out, int32_t outUnits, const UtilityEnvironment& env = UtilityEnvironment());

// Creates the toolbar at the top of the parent, which grows to make room.
// The object's window is null when the toolbar could not be made.
cUtilityToolbar* CreateUtilityToolbar(HWND parent, const UtilityEnvironment& env);
// The dialog grows by the toolbar's height and its other children move down
// by it; then the toolbar sizes itself. True when the toolbar has a height.
bool FitToolbar(HWND parent, HWND toolbar);

// The enabled states of the toolbar's buttons (toolbar null: none) for the
// Utility window's panes, focus and clipboard.
void RefreshUtilityToolbar(HWND dialog, HWND toolbar);
// Those, then the menu's checked options and enabled items, and unless
// refreshOnly its icons (Windows Vista and later).
void RefreshUtilityMenu(HWND dialog, HWND toolbar, bool refreshOnly, const UtilityEnvironment& env);
// The text of a toolbar tooltip (TTN_GETDISPINFO); 0 for any other
// notification.
LRESULT UtilityToolbarNotify(NMHDR* header);
