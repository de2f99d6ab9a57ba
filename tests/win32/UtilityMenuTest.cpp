// The Utility window's toolbar and menu: the buttons and their tooltips, the
// menu icons added through the menu-icon stand-in "Pictoline.dll" (Wine
// reports Windows 10, so the Vista branch runs; the earlier branches run
// where the test says which system it is), no icons and no message without
// the module, and the menu translated through the language-file stand-in.
#include "tests/win32/UtilityFixture.h"

#include <commctrl.h>
#include <shellapi.h>

#include "companions/pictoline/PictolineTestApi.h"
#include "support/Translation.h"

using namespace utiltest;

namespace {

// Looks the item up by command id (the FALSE argument), so items inside submenus are found from
// the menu bar. The zeroed structure makes the result null both for an item without a bitmap and
// for an id the menu does not hold.
HBITMAP itemBitmap(HWND w, UINT id)
{
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    GetMenuItemInfoW(GetMenu(w), id, FALSE, &info);
    return info.hbmpItem;
}

// The flags decide what item means: a position in this menu with MF_BYPOSITION, or a command id
// that is also searched for in submenus with MF_BYCOMMAND. A missing item gives an empty string,
// and text beyond 255 characters is cut.
std::wstring itemString(HMENU menu, UINT item, UINT flags)
{
    wchar_t text[256] = {0};
    GetMenuStringW(menu, item, text, 256, flags);
    return text;
}

// The stand-in, kept loaded by the test so that its record outlives the
// window's own load and release.
struct Pictoline {
    // Must stay the first member: members are initialised in the order they are declared, and the
    // two lookups below use this handle.
    HMODULE module = LoadLibraryW((dlgtest::binFolder() + L"Pictoline.dll").c_str());
    PlTestCallsFn calls = reinterpret_cast<PlTestCallsFn>(reinterpret_cast<void*>(GetProcAddress(module, "PlTest_Calls")));
    PlTestResetFn reset = reinterpret_cast<PlTestResetFn>(reinterpret_cast<void*>(GetProcAddress(module, "PlTest_Reset")));
    Pictoline()
    {
        // Runs before the test opens its window, so that record() tells only of what happened
        // since this object was made.
        if (reset)
            reset();
    }
    // Gives back only the reference taken above. The function pointers may dangle afterwards, so
    // record() has to be called while the object lives.
    ~Pictoline() { FreeLibrary(module); }
    // Returns a copy of the calls noted so far, at most 64. The count is clamped before the
    // resize: 12 calls give 12 entries, a reported 70 gives 64. Without the export the result is
    // empty, which is why a test that needs calls checks the pointer first.
    std::vector<PlTestCall> record()
    {
        std::vector<PlTestCall> v(64);
        const int32_t n = calls ? calls(v.data(), 64) : 0;
        v.resize(static_cast<size_t>(n < 64 ? n : 64));
        return v;
    }
};

// The pictures the toolbar's commands should get: the images of bitmap 121.
std::vector<uint32_t> menuPictures()
{
    // The position in this vector is the image index, which lets a test look a picture up by a
    // toolbar entry's image number.
    std::vector<uint32_t> out;
    HBITMAP b = static_cast<HBITMAP>(
        LoadImageW(dlgtest::module(), MAKEINTRESOURCEW(IDB_MENU_ICONS), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    // Adding a bitmap cuts it into images of the list's width, so a strip 160 pixels wide becomes
    // ten images of 16.
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 10, 0);
    ImageList_Add(list, b, nullptr);
    // The list keeps its own copy of the pixels, so the bitmap can go at once.
    DeleteObject(b);
    for (int i = 0; i < ImageList_GetImageCount(list); ++i) {
        // Each call makes a new icon that belongs to the caller, hence the DestroyIcon in the same
        // round.
        HICON icon = ImageList_GetIcon(list, i, ILD_NORMAL);
        out.push_back(PlIconFingerprint(icon));
        DestroyIcon(icon);
    }
    ImageList_Destroy(list);
    return out;
}

// The index counts from zero: 5 is the sixth icon in the file. Only the small icon is extracted,
// so there is just one handle to destroy.
uint32_t keyManagerPicture(int index)
{
    HICON small = nullptr;
    ExtractIconExW((dlgtest::binFolder() + L"VLKeyMan.dll").c_str(), index, nullptr, &small, 1);
    const uint32_t f = PlIconFingerprint(small);
    if (small)
        DestroyIcon(small);
    return f;
}

// "#32768" is the window class the system uses for popup menus. Returning TRUE keeps the
// enumeration going; the answer travels through the bool behind p.
BOOL CALLBACK findVisibleMenu(HWND w, LPARAM p)
{
    if (IsWindowVisible(w) && className(w) == L"#32768")
        *reinterpret_cast<bool*>(p) = true;
    return TRUE;
}

// A menu of this thread's windows is open.
bool visibleMenu()
{
    bool open = false;
    // A popup menu is a top-level window of its own, not a child of the window it serves, so it is
    // looked for among all windows of the owning thread.
    for (HWND w : utilityWindows())
        EnumThreadWindows(GetWindowThreadProcessId(w, nullptr), findVisibleMenu, reinterpret_cast<LPARAM>(&open));
    return open;
}

class UtilityMenu : public UtilityTest {};

TEST_F(UtilityMenu, ToolbarButtonsAndTooltips)
{
    struct Button {
        int command, image;
        bool separator;
    };
    std::vector<Button> buttons;
    std::vector<std::wstring> tips;
    int images = 0, cx = 0, cy = 0;
    // These start at the opposite of what is expected, so the checks fail if the callback never
    // fills them in.
    bool disabledList = true;
    LRESULT manageTip = 0, exitTip = 1;
    std::wstring manageText;
    HINSTANCE manageInstance = nullptr;
    const int commands[] = {IDM_OPEN, IDM_SAVE_ENCODED, IDM_SAVE_DECODED, IDM_PASTE, IDM_COPY,
                            IDM_INCREASE_INDENT, IDM_DECREASE_INDENT, IDM_SEND_NOW, IDM_CHOOSE_KEY, IDM_ABOUT};
    // The callback only gathers values; the checks follow once runWindow has returned. A fatal
    // assertion inside the lambda would leave only the lambda, not the test.
    runWindow([&](HWND w) {
        idle(w);
        HWND tb = toolbarOf(w);
        const int n = static_cast<int>(SendMessageW(tb, TB_BUTTONCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            TBBUTTON b{};
            SendMessageW(tb, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
            buttons.push_back(Button{b.idCommand, b.iBitmap, (b.fsStyle & BTNS_SEP) != 0});
        }
        // Borrowed from the toolbar, so it is not destroyed here.
        HIMAGELIST list = reinterpret_cast<HIMAGELIST>(SendMessageW(tb, TB_GETIMAGELIST, 0, 0));
        images = ImageList_GetImageCount(list);
        ImageList_GetIconSize(list, &cx, &cy);
        disabledList = SendMessageW(tb, TB_GETDISABLEDIMAGELIST, 0, 0) != 0;
        HWND tooltip = reinterpret_cast<HWND>(SendMessageW(tb, TB_GETTOOLTIPS, 0, 0));
        for (int id : commands) {
            wchar_t buffer[256] = {0};
            TTTOOLINFOW info{};
            info.cbSize = sizeof info;
            // A tool is identified by window and id together; the toolbar registers each button
            // under its command id. The zeroed buffer leaves an empty string where there is no
            // text.
            info.hwnd = tb;
            info.uId = static_cast<UINT_PTR>(id);
            info.lpszText = buffer;
            SendMessageW(tooltip, TTM_GETTEXTW, 256, reinterpret_cast<LPARAM>(&info));
            tips.push_back(buffer);
        }
        // The window answers for a command it has a text for, and not for others.
        NMTTDISPINFOW request{};
        // This command has no toolbar button, so the notification is built by hand and sent
        // straight to the window, as the tooltip control would do it.
        request.hdr.hwndFrom = tooltip;
        request.hdr.idFrom = IDM_MANAGE_KEYS;
        request.hdr.code = TTN_GETDISPINFOW;
        manageTip = SendMessageW(w, WM_NOTIFY, IDM_MANAGE_KEYS, reinterpret_cast<LPARAM>(&request));
        manageInstance = request.hinst;
        // The answer may be a string resource id instead of a pointer. Null would also pass
        // IS_INTRESOURCE, so it is ruled out first. If the reply is of another kind, manageText
        // stays empty and the comparison below fails.
        if (request.lpszText && IS_INTRESOURCE(request.lpszText)) {
            wchar_t t[128] = {0};
            LoadStringW(request.hinst, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(request.lpszText)), t, 128);
            manageText = t;
        }
        NMTTDISPINFOW none{};
        none.hdr.hwndFrom = tooltip;
        none.hdr.idFrom = IDM_EXIT;
        none.hdr.code = TTN_GETDISPINFOW;
        exitTip = SendMessageW(w, WM_NOTIFY, IDM_EXIT, reinterpret_cast<LPARAM>(&none));
    });
    // Ten commands and three separators make 13 rows. In a separator row the second number is not
    // a picture: for separators iBitmap holds the width in pixels, here 2 or 4.
    const Button expected[] = {{0, 2, true},  {IDM_OPEN, 0, false}, {IDM_SAVE_ENCODED, 1, false},
                               {IDM_SAVE_DECODED, 2, false}, {0, 4, true}, {IDM_PASTE, 3, false},
                               {IDM_COPY, 4, false}, {IDM_INCREASE_INDENT, 5, false}, {IDM_DECREASE_INDENT, 6, false},
                               {0, 4, true}, {IDM_SEND_NOW, 7, false}, {IDM_CHOOSE_KEY, 8, false},
                               {IDM_ABOUT, 9, false}};
    // Fatal, because the loop indexes both arrays up to 13.
    ASSERT_EQ(buttons.size(), 13u);
    for (size_t i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i].separator, expected[i].separator);
        EXPECT_EQ(buttons[i].image, expected[i].image);
        // A separator's command id is left unchecked.
        if (!expected[i].separator) {
            EXPECT_EQ(buttons[i].command, expected[i].command);
        }
    }
    EXPECT_EQ(images, 10);
    EXPECT_EQ(cx, 24);
    EXPECT_EQ(cy, 24);
    EXPECT_FALSE(disabledList);
    const wchar_t* texts[] = {L"Read text from existing file",
                              L"Save encoded text to file",
                              L"Save decoded text to file",
                              L"Paste clipboard text to currently focused window",
                              L"Copy currently focused window text to clipboard",
                              L"Increase indent",
                              L"Decrease indent",
                              L"Send encoded text by E-mail",
                              L"&Choose Public Key for Encoding",
                              L"About Glyphseal"};
    ASSERT_EQ(tips.size(), 10u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(tips[i], texts[i]) << commands[i];
    EXPECT_EQ(manageTip, TRUE);
    EXPECT_EQ(manageInstance, dlgtest::module());
    EXPECT_EQ(manageText, L"Manage key database");
    EXPECT_EQ(exitTip, 0);
}

// On Vista and later the menu gets its icons: the key manager's sixth for the
// database, the system question icon for the help index, each toolbar
// command its picture; Exit the close bitmap.
TEST_F(UtilityMenu, MenuIconsThroughThePictolineModule)
{
    Pictoline pictoline;
    // Without this export record() would return nothing and the loop over the calls would check
    // nothing.
    ASSERT_NE(pictoline.calls, nullptr);
    std::vector<PlTestCall> calls;
    HMENU menu = nullptr;
    HBITMAP exitBitmap = nullptr, manageBitmap = nullptr, openBitmap = nullptr, generateBitmap = nullptr;
    bool menuShown = false;
    runWindow([&](HWND w) {
        idle(w);
        menu = GetMenu(w);
        calls = pictoline.record();
        exitBitmap = itemBitmap(w, IDM_EXIT);
        manageBitmap = itemBitmap(w, IDM_MANAGE_KEYS);
        openBitmap = itemBitmap(w, IDM_OPEN);
        generateBitmap = itemBitmap(w, IDM_GENERATE_KEYS);
        // A person sees them: the Key menu open.
        RECT key{};
        // Position 2 is the third menu on the bar. The rectangle is in screen coordinates, which
        // is also what the non-client mouse message expects.
        GetMenuItemRect(w, menu, 2, &key);
        // Posted, not sent: opening a menu runs a modal loop, and a sent message would not return
        // until the menu closed. The point is the middle of the item, so edges at 80 and 120 give
        // 100.
        PostMessageW(w, WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM((key.left + key.right) / 2, (key.top + key.bottom) / 2));
        menuShown = waitFor([&] { return visibleMenu(); }, 3000);

        dlgtest::screenshot("utility-menu-icons", w);
        // Ends the menu's modal loop so that the window can go on and be closed.
        SendMessageW(w, WM_CANCELMODE, 0, 0);
    });
    EXPECT_TRUE(menuShown);
    // A predefined handle value, not a real bitmap, so it can be compared directly.
    EXPECT_EQ(exitBitmap, HBMMENU_MBAR_CLOSE);
    EXPECT_NE(manageBitmap, nullptr);
    EXPECT_NE(openBitmap, nullptr);
    EXPECT_EQ(generateBitmap, nullptr) << "a command without a picture";

    const std::vector<uint32_t> pictures = menuPictures();
    ASSERT_EQ(pictures.size(), 10u);
    std::vector<UINT> toolbarItems;
    uint32_t questionPicture = 0;
    int keyManagerCalls = 0, helpCalls = 0;
    for (const PlTestCall& c : calls) {
        SCOPED_TRACE(c.item);
        if (strcmp(c.name, "LoadIconMetricT") == 0) {
            EXPECT_EQ(c.item, 32514u);
            EXPECT_EQ(c.reserved, 0u); // the metric asked for
            // Kept for the help index entry further on. The icon must therefore be loaded before
            // it is added to the menu; in the reverse order the comparison would see 0.
            questionPicture = c.picture;
            continue;
        }
        ASSERT_STREQ(c.name, "AddIconToMenuItem");
        EXPECT_EQ(c.menu, menu);
        EXPECT_FALSE(c.byPosition);
        EXPECT_EQ(c.reserved, 0u);
        EXPECT_TRUE(c.applied);
        if (c.item == IDM_MANAGE_KEYS) {
            ++keyManagerCalls;
            EXPECT_FALSE(c.fromToolbar);
            EXPECT_EQ(c.picture, keyManagerPicture(5));
            // Guards against an index that is off by one, and shows that the two neighbouring
            // icons really have different fingerprints.
            EXPECT_NE(c.picture, keyManagerPicture(4));
        } else if (c.item == IDM_HELP_INDEX) {
            ++helpCalls;
            EXPECT_FALSE(c.fromToolbar);
            EXPECT_EQ(c.picture, questionPicture);
            // Without this, two zeros would count as a match when no question icon was ever
            // loaded.
            EXPECT_NE(c.picture, 0u);
        } else {
            EXPECT_TRUE(c.fromToolbar);
            toolbarItems.push_back(c.item);
            // The table ends at an entry whose command is 0. The entry for this command names the
            // image its picture must equal.
            for (const ToolbarEntry* p = MenuIconPairs(); p->command; ++p) {
                if (static_cast<UINT>(p->command) == c.item) {
                    EXPECT_EQ(c.picture, pictures[static_cast<size_t>(p->image)]);
                }
            }
        }
    }
    EXPECT_EQ(keyManagerCalls, 1);
    EXPECT_EQ(helpCalls, 1);
    const std::vector<UINT> expected = {IDM_OPEN, IDM_SAVE_ENCODED, IDM_SAVE_DECODED, IDM_PASTE, IDM_COPY,
                                        IDM_INCREASE_INDENT, IDM_DECREASE_INDENT, IDM_SEND_NOW, IDM_CHOOSE_KEY,
                                        IDM_ABOUT};
    // Compares the order as well as the contents, so a command that is missing, repeated or added
    // fails here.
    EXPECT_EQ(toolbarItems, expected);
}

// The module is looked for by its full path beside the host executable,
// never by its bare name. Without it: no icons from it and no message; the
// system's close bitmap still goes to Exit.
TEST_F(UtilityMenu, WithoutPictolineNoIconsAndNoMessage)
{
    wchar_t path[MAX_PATH];
    ASSERT_TRUE(MenuIconModulePath(path, MAX_PATH));
    EXPECT_EQ(std::wstring(path), dlgtest::binFolder() + L"Pictoline.dll");
    // Loaded on purpose although the window must not find it: once a module is in the process,
    // loading it by bare name succeeds. The empty record at the end thus shows that the bare name
    // was not used as a fallback.
    Pictoline pictoline;
    UtilityEnvironment env;
    env.iconModule = L"C:\\no such folder\\Pictoline.dll";
    std::vector<HBITMAP> bitmaps;
    HBITMAP exitBitmap = nullptr;
    // Starts at 1 so that a callback that never ran does not pass for "no message".
    size_t others = 1;
    runWindow(
        [&](HWND w) {
            idle(w);
            // Gives a message box that comes up late the time to appear before the dialogs are
            // counted.
            Sleep(300);
            others = otherDialogs().size();
            for (UINT id : {IDM_MANAGE_KEYS, IDM_HELP_INDEX, IDM_OPEN, IDM_COPY})
                bitmaps.push_back(itemBitmap(w, id));
            exitBitmap = itemBitmap(w, IDM_EXIT);
        },
        nullptr, nullptr, nullptr, nullptr, &env);
    for (HBITMAP b : bitmaps)
        EXPECT_EQ(b, nullptr);
    EXPECT_EQ(exitBitmap, HBMMENU_MBAR_CLOSE);
    EXPECT_EQ(others, 0u);
    EXPECT_TRUE(pictoline.record().empty());
}

// The branches for earlier systems: before Vista no menu icons at all;
// before XP the toolbar takes its normal and disabled pictures from the two
// older bitmaps.
TEST_F(UtilityMenu, EarlierSystems)
{
    const struct {
        UtilitySystem system;
        bool disabledList;
    } cases[] = {{kSystemXP, false}, {kSystemBeforeXP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.system);
        // Made anew in each round, so the record of one system does not run into the next.
        Pictoline pictoline;
        UtilityEnvironment env;
        env.system = c.system;
        int normalImages = 0, disabledImages = 0, cx = 0;
        bool hasDisabled = false;
        // A non-null start value, since null is the expected result: it can only come from reading
        // the item.
        HBITMAP exitBitmap = HBMMENU_CALLBACK, openBitmap = HBMMENU_CALLBACK;
        runWindow(
            [&](HWND w) {
                idle(w);
                HWND tb = toolbarOf(w);
                HIMAGELIST normal = reinterpret_cast<HIMAGELIST>(SendMessageW(tb, TB_GETIMAGELIST, 0, 0));
                HIMAGELIST disabled = reinterpret_cast<HIMAGELIST>(SendMessageW(tb, TB_GETDISABLEDIMAGELIST, 0, 0));
                normalImages = ImageList_GetImageCount(normal);
                int cy = 0;
                ImageList_GetIconSize(normal, &cx, &cy);
                hasDisabled = disabled != nullptr;
                // The list is absent on the XP branch, so its images are counted only when there
                // is one; the expected counts are 0 and 10.
                disabledImages = disabled ? ImageList_GetImageCount(disabled) : 0;
                exitBitmap = itemBitmap(w, IDM_EXIT);
                openBitmap = itemBitmap(w, IDM_OPEN);
            },
            nullptr, nullptr, nullptr, nullptr, &env);
        EXPECT_EQ(normalImages, 10);
        EXPECT_EQ(cx, 24);
        EXPECT_EQ(hasDisabled, c.disabledList);
        EXPECT_EQ(disabledImages, c.disabledList ? 10 : 0);
        // Here even Exit goes without the close bitmap, unlike the case where only the module is
        // missing.
        EXPECT_EQ(exitBitmap, nullptr);
        EXPECT_EQ(openBitmap, nullptr);
        EXPECT_TRUE(pictoline.record().empty());
    }
}

// A language file for this module translates the menu (and the list's
// texts, which are resource strings).
TEST_F(UtilityMenu, MenuTranslatedByTheLanguageFile)
{
    const std::wstring folder = tempFolder(L"lang");
    ASSERT_TRUE(writeBytes(folder + L"\\verbatex.txt",
                           "// Language: test\r\n// RCFile \"..\\resources\\Glyphseal.rc\"\r\n// Resource file start\r\n"
                           "\"&File\" = \"&Datei\"\r\n"
                           "\"E&xit\" = \"&Beenden\"\r\n"
                           "\"Manage Key &Database\" = \"Schl\xC3\xBCssel&datenbank\"\r\n"
                           "\"password\" = \"Passwort\"\r\n"));
    // The active translation is shared by the whole process, so it is remembered here and
    // published again after the window has closed.
    CTranslatorDll* saved = GetActiveTranslation();
    std::wstring file, exit, manage, edit, listed;
    {
        // The inner scope keeps the translator alive for as long as the window runs, and past the
        // reset that follows it.
        CTranslatorDll t;
        ASSERT_TRUE(t.Init(dlgtest::binFolder().c_str(), L"GsUtilityHost.exe", L"Glyphseal.dll", true, folder.c_str()));
        runWindow([&](HWND w) {
            idle(w);
            HMENU menu = GetMenu(w);
            // The headings on the bar open submenus and are reached by position; the commands
            // below them are reached by id.
            file = itemString(menu, 0, MF_BYPOSITION);
            edit = itemString(menu, 1, MF_BYPOSITION);
            exit = itemString(menu, IDM_EXIT, MF_BYCOMMAND);
            manage = itemString(menu, IDM_MANAGE_KEYS, MF_BYCOMMAND);
            wchar_t item[64] = {0};
            SendDlgItemMessageW(w, IDC_ENCODE_BY, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
            listed = item;
        });
        ResetActiveTranslationForTest();
    }
    PublishTranslation(saved);
    // The file goes first, since only an empty folder can be removed.
    DeleteFileW((folder + L"\\verbatex.txt").c_str());
    RemoveDirectoryW(folder.c_str());
    EXPECT_EQ(file, L"&Datei");
    EXPECT_EQ(edit, L"&Edit"); // not in the language file
    EXPECT_EQ(exit, L"&Beenden");
    EXPECT_EQ(manage, L"Schl\u00fcssel&datenbank");
    EXPECT_EQ(listed, L"Passwort");
}

} // namespace
