// The toolbar, the menu and toolbar state, and the menu icons.
#include "app/UtilityToolbar.h"

#include <commctrl.h>

#include <cwchar>

#include "app/AppState.h"
#include "app/KeyManager.h"
#include "app/Module.h"
#include "app/PictolineApi.h"
#include "app/TextFiles.h"
#include "resources/resource.h"
#include "support/Clipboard.h"
#include "support/DllLoad.h"
#include "support/Files.h"
#include "support/SystemInfo.h"
#include "support/WindowHelpers.h"
#include "support/dialogs/Dialog.h"

// Builds a toolbar from this one table, keeps its buttons and the window's menu in step with the
// panes, the focus, the clipboard and the options, and puts pictures on menu items. The table
// feeds both the buttons in CreateUtilityToolbar and, through MenuIconPairs, the menu pictures, so
// a command looks the same in both places. RefreshUtilityMenu does the toolbar first, then the
// menu, and adds the pictures only on a full refresh. The image lists are held by the toolbar
// control alone, which is why the bar object has to be deleted while its window still exists.
const ToolbarEntry kToolbarEntries[kToolbarEntryCount] = {
    {0, 2},
    {IDM_OPEN, 0},
    {IDM_SAVE_ENCODED, 1},
    {IDM_SAVE_DECODED, 2},
    {0, 4},
    {IDM_PASTE, 3},
    {IDM_COPY, 4},
    {IDM_INCREASE_INDENT, 5},
    {IDM_DECREASE_INDENT, 6},
    {0, 4},
    {IDM_SEND_NOW, 7},
    {IDM_CHOOSE_KEY, 8},
    {IDM_ABOUT, 9},
};

namespace {

// Searched by command from the start, so the order of the rows does not matter.
const struct {
    int command;
    UINT text;
} kTips[] = {
    {IDM_ABOUT, IDS_TIP_ABOUT},
    {IDM_INCREASE_INDENT, IDS_TIP_INCREASE_INDENT},
    {IDM_DECREASE_INDENT, IDS_TIP_DECREASE_INDENT},
    {IDM_SEND_NOW, IDS_TIP_SEND_MAIL},
    {IDM_OPEN, IDS_TIP_OPEN},
    {IDM_SAVE_ENCODED, IDS_TIP_SAVE_ENCODED},
    {IDM_PASTE, IDS_TIP_PASTE},
    {IDM_COPY, IDS_TIP_COPY},
    {IDM_SAVE_DECODED, IDS_TIP_SAVE_DECODED},
    {IDM_CHOOSE_KEY, IDS_TIP_CHOOSE_KEY},
    {IDM_MANAGE_KEYS, IDS_TIP_MANAGE_KEYS},
};

// Turns a bitmap resource into an image list of square pictures; ImageList_Add derives their
// number from the bitmap's width, so at size 24 a strip 240 pixels wide gives ten. Returns null on
// any failure, and the caller owns the list.
HIMAGELIST LoadImageStrip(UINT bitmapId, int size, UINT listFlags, UINT loadFlags)
{
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, loadFlags));
    if (!bitmap)
        return nullptr;
    HIMAGELIST list = ImageList_Create(size, size, listFlags, kToolbarImageCount, 0);
    // ImageList_Add returns the index of the first new picture, so 0 is success here and only -1
    // is failure.
    if (list && ImageList_Add(list, bitmap, nullptr) < 0) {
        ImageList_Destroy(list);
        list = nullptr;
    }
    // The list holds its own copy of the pixels, so the bitmap can go whether or not the add
    // succeeded.
    DeleteObject(bitmap);
    return list;
}

bool HasText(HWND edit) { return edit && GetWindowTextLengthW(edit) > 0; }

void EnableItem(HMENU menu, UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); }

void CheckItem(HMENU menu, UINT id, bool on) { CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED)); }

// GetMenuState answers -1 for an id that the menu does not hold, which no real state equals.
bool InMenu(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND) != static_cast<UINT>(-1); }

// The item's data is written only when withData is set; otherwise the mask leaves whatever the
// item already carries untouched.
void SetItemBitmap(HMENU menu, UINT id, HBITMAP bitmap, ULONG_PTR data, bool withData)
{
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP | (withData ? MIIM_DATA : 0);
    info.hbmpItem = bitmap;
    info.dwItemData = data;
    SetMenuItemInfoW(menu, id, FALSE, &info);
}

// Step 4 of the menu set-up: icons from the key manager, the system and the
// toolbar's own pictures, through the menu-icon module.
void AddMenuIcons(HWND window, HMENU menu, bool withToolbar, const UtilityEnvironment& env)
{
    SetItemBitmap(menu, IDM_EXIT, HBMMENU_MBAR_CLOSE, 0, false);
    // For HBMMENU_SYSTEM the system takes the item's data as a window handle and draws that
    // window's icon, hence the data here and none for the close glyph.
    SetItemBitmap(menu, IDM_ABOUT, HBMMENU_SYSTEM, reinterpret_cast<ULONG_PTR>(window), true);

    wchar_t path[MAX_PATH];
    // The two system pictures above are already set by now, so without the module the menu still
    // keeps those.
    if (!MenuIconModulePath(path, MAX_PATH, env) || !PathExists(path))
        return;
    CDll pictoline;
    if (!pictoline.Load(false, path, "AddIconToMenuItem", false) || !pictoline.getProc())
        return;
    auto addIcon = reinterpret_cast<PlAddIconToMenuItemFn>(pictoline.getProc());

    cIconList keyIcons;
    CKeyManDll& keyManager = GetKeyManDll();
    if (keyManager.IsLoaded() && keyManager.GetModule()) {
        wchar_t keyManagerPath[MAX_PATH];
        const DWORD n = GetModuleFileNameW(keyManager.GetModule(), keyManagerPath, MAX_PATH);
        // A path that does not fit is cut and reported as MAX_PATH units, so only a smaller n is a
        // whole path. GetAt(5) is the sixth icon, so the count has to be at least 6.
        if (n > 0 && n < MAX_PATH && keyIcons.Load(keyManagerPath, -1) && keyIcons.GetCount() > 5)
            addIcon(menu, IDM_MANAGE_KEYS, FALSE, keyIcons.GetAt(5), FALSE, 0);
    }

    // This export is optional: without it only the help item goes without a picture, and the rest
    // of the set-up carries on.
    void* loadMetric = nullptr;
    if (pictoline.GetProcAddress("LoadIconMetricT", false, &loadMetric) && loadMetric) {
        HICON question = nullptr;
        if (reinterpret_cast<PlLoadIconMetricFn>(loadMetric)(nullptr, IDI_QUESTION, 0, &question) == 0 &&
            question) {
            addIcon(menu, IDM_HELP_INDEX, FALSE, question, FALSE, 0);
            DestroyIcon(question);
        }
    }

    if (withToolbar) {
        HIMAGELIST images = LoadImageStrip(IDB_MENU_ICONS, 16, ILC_COLOR32, LR_CREATEDIBSECTION);
        const int count = images ? ImageList_GetImageCount(images) : 0;
        // Stops at the pair whose command is 0. When the strip failed to load, count is 0 and
        // every pair is skipped, so images is not used as null. Toolbar commands that have no menu
        // item are passed over too.
        for (const ToolbarEntry* p = MenuIconPairs(); p->command; ++p) {
            if (p->image >= count || !InMenu(menu, static_cast<UINT>(p->command)))
                continue;
            // ImageList_GetIcon makes a new icon on each call, which this loop has to destroy
            // itself.
            HICON icon = ImageList_GetIcon(images, p->image, ILD_NORMAL);
            if (!icon)
                continue;
            addIcon(menu, static_cast<UINT>(p->command), FALSE, icon, TRUE, 0);
            DestroyIcon(icon);
        }
        if (images)
            ImageList_Destroy(images);
    }
    keyIcons.Free();
}

} // namespace

bool UtilityIsXPOrLater(const UtilityEnvironment& env)
{
    // The enumerators rise with the system's age, so a pinned kSystemVista (3) also passes the XP
    // test (2), while kSystemBeforeXP (1) fails it.
    return env.system == kSystemAsReported ? IsXPOrLater() : env.system >= kSystemXP;
}

bool UtilityIsVistaOrLater(const UtilityEnvironment& env)
{
    return env.system == kSystemAsReported ? IsVistaOrLater() : env.system >= kSystemVista;
}

const wchar_t* UtilityHostProgram(const UtilityEnvironment& env)
{
    return env.hostProgram ? env.hostProgram : GetHostExePath();
}

// Leaves out empty on an early failure with a valid buffer, so a caller does not read an old path.
bool MenuIconModulePath(wchar_t* out, int32_t outUnits, const UtilityEnvironment& env)
{
    if (!out || outUnits < 1)
        return false;
    out[0] = 0;
    if (env.iconModule) {
        // The terminator needs a place too: a buffer of 260 units takes a path of at most 259.
        if (static_cast<int32_t>(wcslen(env.iconModule)) >= outUnits)
            return false;
        wcscpy(out, env.iconModule);
        return true;
    }
    // Beside the host executable, by its full path, as the key manager.
    return ModuleFolderFile(out, outUnits, nullptr, L"Pictoline.dll");
}

// Separators have command 0, which is in no row, so they get 0 as well; UtilityToolbarNotify then
// leaves the tooltip alone.
UINT ToolbarTipStringId(int command)
{
    for (const auto& t : kTips)
        if (t.command == command)
            return t.text;
    return 0;
}

const ToolbarEntry* MenuIconPairs()
{
    // One slot more than the table has rows, so the closing pair fits even if no row were a
    // separator. Today three of the 13 rows are separators: ten pairs are filled and the end
    // stands at index 10.
    static ToolbarEntry pairs[kToolbarEntryCount + 1];
    // The initialiser of a local static runs once, even when several threads arrive together, so
    // callers never see a half-filled array.
    static const bool built = [] {
        int n = 0;
        for (const ToolbarEntry& e : kToolbarEntries)
            if (e.command)
                pairs[n++] = e;
        pairs[n] = ToolbarEntry{0, 0};
        return true;
    }();
    (void)built;
    return pairs;
}

cUtilityToolbar::~cUtilityToolbar()
{
    if (!window || !IsWindow(window))
        return;
    // Setting a null list makes the control hand back the one it had. The control does not destroy
    // its lists itself, so this is where they are released.
    HIMAGELIST normal = reinterpret_cast<HIMAGELIST>(SendMessageW(window, TB_SETIMAGELIST, 0, 0));
    HIMAGELIST disabled = reinterpret_cast<HIMAGELIST>(SendMessageW(window, TB_SETDISABLEDIMAGELIST, 0, 0));
    if (normal)
        ImageList_Destroy(normal);
    if (disabled)
        ImageList_Destroy(disabled);
}

// The result is an object even when the control could not be created, so callers test its window
// as well; they own the object and delete it.
cUtilityToolbar* CreateUtilityToolbar(HWND parent, const UtilityEnvironment& env)
{
    auto* bar = new cUtilityToolbar(parent);
    INITCOMMONCONTROLSEX init{sizeof init, ICC_BAR_CLASSES};
    InitCommonControlsEx(&init);
    bar->window = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                                  WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS | TBSTYLE_FLAT | CCS_TOP, 0, 0, 100, 100,
                                  parent, nullptr, GetModuleInstance(), nullptr);
    if (!bar->window)
        return bar;
    HWND tb = bar->window;
    // Has to come before the buttons are added, since the control learns from it which layout of
    // TBBUTTON it is given.
    SendMessageW(tb, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    if (UtilityIsXPOrLater(env)) {
        HIMAGELIST images = LoadImageStrip(IDB_TOOLBAR, 24, ILC_COLOR32, LR_CREATEDIBSECTION);
        SendMessageW(tb, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    } else {
        const UINT load = LR_CREATEDIBSECTION | LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS;
        // Here the greyed look comes from a strip of its own, while the branch above leaves it to
        // the control to derive from the normal pictures.
        HIMAGELIST normal = LoadImageStrip(IDB_TOOLBAR_OLD, 24, ILC_COLOR24, load);
        HIMAGELIST disabled = LoadImageStrip(IDB_TOOLBAR_OLD_DISABLED, 24, ILC_COLOR24, load);
        SendMessageW(tb, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(normal));
        SendMessageW(tb, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(disabled));
    }
    TBBUTTON buttons[kToolbarEntryCount] = {};
    for (int i = 0; i < kToolbarEntryCount; ++i) {
        const ToolbarEntry& e = kToolbarEntries[i];
        // For a separator the control itself reads iBitmap as a width, so both kinds of row are
        // copied the same way: {0, 4} becomes a gap of 4 pixels.
        buttons[i].iBitmap = e.image;
        buttons[i].idCommand = e.command;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = e.command ? BTNS_BUTTON : BTNS_SEP;
    }
    SendMessageW(tb, TB_ADDBUTTONSW, kToolbarEntryCount, reinterpret_cast<LPARAM>(buttons));
    SendMessageW(tb, TB_SETBITMAPSIZE, 0, MAKELPARAM(24, 24));
    SendMessageW(tb, TB_SETBUTTONSIZE, 0, MAKELPARAM(24, 24));
    FitToolbar(parent, tb);
    return bar;
}

namespace {

struct MoveDown {
    HWND parent, skip;
    int dy;
};

BOOL CALLBACK MoveChildDown(HWND child, LPARAM p)
{
    const MoveDown* m = reinterpret_cast<const MoveDown*>(p);
    // EnumChildWindows also visits grandchildren, such as the edit inside a combo box. Those
    // travel with their own parent and would be shifted twice if they were moved here. TRUE keeps
    // the enumeration going.
    if (child == m->skip || GetParent(child) != m->parent)
        return TRUE;
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, m->parent, reinterpret_cast<POINT*>(&r), 2);
    // Puts the corners in order, so that r.left is the smaller x that SetWindowPos expects as the
    // position.
    if (r.right < r.left) {
        const LONG t = r.left;
        r.left = r.right;
        r.right = t;
    }
    SetWindowPos(child, nullptr, r.left, r.top + m->dy, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    return TRUE;
}

} // namespace

// To be called once per toolbar, because each call shifts and grows again. With a bar 30 pixels
// high, a child at y 10 goes to 40 and a window 400 high becomes 430.
bool FitToolbar(HWND parent, HWND toolbar)
{
    if (!parent || !toolbar)
        return false;
    SendMessageW(toolbar, TB_AUTOSIZE, 0, 0);
    RECT bar{};
    GetWindowRect(toolbar, &bar);
    const int height = bar.bottom - bar.top;
    if (height <= 0)
        return false;
    MoveDown m{parent, toolbar, height};
    EnumChildWindows(parent, MoveChildDown, reinterpret_cast<LPARAM>(&m));
    RECT w{};
    GetWindowRect(parent, &w);
    SetWindowPos(parent, nullptr, 0, 0, w.right - w.left, w.bottom - w.top + height,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    SendMessageW(toolbar, TB_AUTOSIZE, 0, 0);
    return true;
}

// ---- state of the toolbar and the menu ----

void RefreshUtilityToolbar(HWND dialog, HWND tb)
{
    if (!tb)
        return;
    HWND plain = GetDlgItem(dialog, IDC_PLAIN_PANE), encoded = GetDlgItem(dialog, IDC_ENCODED_PANE);
    const HWND focus = GetFocus();
    const bool plainText = HasText(plain), encodedText = HasText(encoded);
    // The test for a null focus matters: a pane that does not exist is null too and would
    // otherwise count as focused.
    const bool inPane = focus && (focus == plain || focus == encoded);
    EnableToolbarButton(tb, IDM_SAVE_DECODED, plainText);
    // Indenting works on the plain pane only, so text in it is not enough; it must also have the
    // focus.
    EnableToolbarButton(tb, IDM_INCREASE_INDENT, plainText && focus == plain);
    EnableToolbarButton(tb, IDM_DECREASE_INDENT, plainText && focus == plain);
    EnableToolbarButton(tb, IDM_SAVE_ENCODED, encodedText);
    EnableToolbarButton(tb, IDM_SEND_NOW, encodedText);
    EnableToolbarButton(tb, IDM_COPY, inPane && HasText(focus));
    EnableToolbarButton(tb, IDM_PASTE, inPane && !IsClipboardEmpty(dialog));
}

void RefreshUtilityMenu(HWND dialog, HWND toolbar, bool refreshOnly, const UtilityEnvironment& env)
{
    RefreshUtilityToolbar(dialog, toolbar);
    HMENU menu = GetMenu(dialog);
    if (!menu)
        return;
    CheckItem(menu, IDM_AUTO_SEND, g_appOptions.autoSend != 0);
    CheckItem(menu, IDM_COPY_ENCODED, g_appOptions.copyEncoded != 0);
    CheckItem(menu, IDM_COPY_DECODED, g_appOptions.copyDecoded != 0);
    CheckItem(menu, IDM_CLEAR_ON_EXIT, g_appOptions.clearOnExit != 0);

    HWND plain = GetDlgItem(dialog, IDC_PLAIN_PANE);
    const bool plainText = HasText(plain);
    EnableItem(menu, IDM_SAVE_ENCODED, HasText(GetDlgItem(dialog, IDC_ENCODED_PANE)));
    EnableItem(menu, IDM_SAVE_DECODED, plainText);
    EnableItem(menu, IDM_HOST_OPTIONS, PathExists(UtilityHostProgram(env)));
    EnableItem(menu, IDM_CLEAR_CLIPBOARD, !IsClipboardEmpty(dialog));
    EnableItem(menu, IDM_INCREASE_INDENT, plainText && GetFocus() == plain);
    EnableItem(menu, IDM_DECREASE_INDENT, plainText && GetFocus() == plain);
    // The pictures are added once, by the full refresh at set-up; the frequent refreshes after a
    // keystroke or a focus change stop here.
    if (refreshOnly || !UtilityIsVistaOrLater(env))
        return;
    AddMenuIcons(dialog, menu, toolbar != nullptr, env);
    // A change to the menu of a visible window does not show in the bar until it is redrawn.
    DrawMenuBar(dialog);
}

LRESULT UtilityToolbarNotify(NMHDR* header)
{
    if (!header)
        return 0;
    // The control may ask in either character set, and the two structures differ, so each code
    // needs its own cast. For a toolbar tooltip idFrom is the button's command.
    if (header->code == TTN_GETDISPINFOW || header->code == TTN_GETDISPINFOA) {
        const UINT text = ToolbarTipStringId(static_cast<int>(header->idFrom));
        if (!text)
            return 0;
        if (header->code == TTN_GETDISPINFOW)
            return FillToolTipInfoW(GetModuleInstance(), reinterpret_cast<NMTTDISPINFOW*>(header), text);
        return FillToolTipInfoA(GetModuleInstance(), reinterpret_cast<NMTTDISPINFOA*>(header), text);
    }
    return 0;
}
