// The exports of the menu-icon module "Pictoline.dll", shared by the Utility
// window's menu set-up and by the stand-in module of the tests. Both exports
// are extern "C" with the plain C calling convention, undecorated.
#pragma once
#include <windows.h>

#include <cstdint>

#define PICTOLINE_CALL __cdecl

extern "C" {
// Attaches the icon to the menu item (byPosition 0: item is a command id).
// fromToolbar is 1 for the toolbar's pictures and 0 for the others; reserved
// is 0. The module makes its own copy of what it shows: the caller keeps the
// icon and destroys it. Non-zero when the item got the icon.
typedef BOOL(PICTOLINE_CALL* PlAddIconToMenuItemFn)(HMENU menu, UINT item, BOOL byPosition, HICON icon,
                                                     BOOL fromToolbar, DWORD reserved);
// Loads a small icon (16 x 16) of the instance's resources (none: the
// system's icons) into *icon, which the caller destroys. 0 on success.
typedef int32_t(PICTOLINE_CALL* PlLoadIconMetricFn)(HINSTANCE instance, const wchar_t* name, int32_t metric,
                                                     HICON* icon);
}
