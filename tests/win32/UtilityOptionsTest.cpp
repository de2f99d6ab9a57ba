// The Utility window's options and what it keeps: the check marks and their
// bits, the stored placement (bytes read back) and its restoring, the
// cascade of a further window, a reset while a window is open, mail, the
// clipboard options, the key-manager and host commands, and clipboard
// requests that arrive while the window is busy.
#include "tests/win32/UtilityFixture.h"

#include <atomic>
#include <thread>

#include "app/KeyManager.h"
#include "companions/vlkeyman/KeyManTestApi.h"

using namespace utiltest;

namespace {

const std::wstring kPassword = L"correct horse 17";

RECT rectOf(HWND w)
{
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}

RECT barRect(HWND w)
{
    HWND bar = FindWindowExW(w, nullptr, L"VLSplitterWClass", nullptr);
    RECT r{};
    GetWindowRect(bar, &r);
    MapWindowPoints(HWND_DESKTOP, w, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Drags the splitter bar up by dy pixels with the left button.
void dragBar(HWND w, int dy)
{
    HWND bar = FindWindowExW(w, nullptr, L"VLSplitterWClass", nullptr);
    SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 2));
    SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, static_cast<WORD>(2 - dy)));
    SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(20, static_cast<WORD>(2 - dy)));
}

bool sameRect(const std::string& value, size_t at, const RECT& r)
{
    return value.size() >= at + 16 && memcmp(value.data() + at, &r, 16) == 0;
}

uint32_t bitsOf(const std::string& value)
{
    uint32_t bits = 0xFFFFFFFFu;
    if (value.size() >= 44)
        memcpy(&bits, value.data() + 40, 4);
    return bits;
}

// Clicks Encode and answers the encoding prompt.
void encode(HWND w, const std::wstring& plain)
{
    setText(w, IDC_PLAIN_PANE, plain);
    dlgtest::click(w, IDC_ENCODE);
    answerPrompt(kPassword);
    waitFor([&] { return !text(w, IDC_ENCODED_PANE).empty(); });
    idle(w);
}

class UtilityOptions : public UtilityTest {};

// The four options: check marks, bits in "GSDlgPos" with the window's and the
// splitter bar's rectangles, and all of it back in the next window.
TEST_F(UtilityOptions, OptionsAndPlacementAreStoredAndRestored)
{
    const UINT options[4] = {IDM_AUTO_SEND, IDM_COPY_ENCODED, IDM_COPY_DECODED, IDM_CLEAR_ON_EXIT};
    bool checkedBefore[4] = {}, checkedAfter[4] = {}, checkedNext[4] = {};
    RECT first{}, bar{}, restored{}, restoredBar{};
    std::string stored, whileOpen;
    runWindow([&](HWND w) {
        idle(w);
        for (int i = 0; i < 4; ++i)
            checkedBefore[i] = menuChecked(w, options[i]);
        for (UINT id : options)
            sendCommand(w, id);
        idle(w);
        for (int i = 0; i < 4; ++i)
            checkedAfter[i] = menuChecked(w, options[i]);
        SetWindowPos(w, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        dragBar(w, 60);
        idle(w);
        first = rectOf(w);
        bar = barRect(w);
    });
    stored = regBinary(L"GSDlgPos");
    EXPECT_EQ(regDword(L"UTF", 99), 0u);
    runWindow([&](HWND w) {
        idle(w);
        for (int i = 0; i < 4; ++i)
            checkedNext[i] = menuChecked(w, options[i]);
        restored = rectOf(w);
        restoredBar = barRect(w);
        whileOpen = regBinary(L"GSDlgPos");
        sendCommand(w, IDM_CLEAR_ON_EXIT); // not on exit this time
    });
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(checkedBefore[i]) << options[i];
        EXPECT_TRUE(checkedAfter[i]) << options[i];
        EXPECT_TRUE(checkedNext[i]) << options[i];
    }
    ASSERT_EQ(stored.size(), 44u);
    EXPECT_EQ(stored.substr(0, 8), std::string(8, '\0')); // no list columns, no view bits
    EXPECT_TRUE(sameRect(stored, 8, first));
    EXPECT_TRUE(sameRect(stored, 24, bar));
    EXPECT_EQ(bitsOf(stored), 0xFu);
    EXPECT_EQ(first.left, 40);
    EXPECT_TRUE(EqualRect(&restored, &first));
    EXPECT_TRUE(EqualRect(&restoredBar, &bar));
    // While it is open, the value holds its rectangle 24 pixels on, for a
    // further window.
    RECT cascade = first;
    OffsetRect(&cascade, 24, 24);
    EXPECT_TRUE(sameRect(whileOpen, 8, cascade));
    // Its close writes its own rectangle back, with the option it changed.
    const std::string last = regBinary(L"GSDlgPos");
    EXPECT_TRUE(sameRect(last, 8, first));
    EXPECT_EQ(bitsOf(last), 0x7u);
}

// The save format: its item is radio-checked and stored as "UTF"; a stored
// value above the last format counts as Unicode, the item it shows.
TEST_F(UtilityOptions, SaveFormatItemAndStoredValue)
{
    const struct {
        DWORD stored;
        UINT shown;
        uint32_t format;
    } cases[] = {{1, IDM_SAVE_UNICODE_BE, 1}, {3, IDM_SAVE_ANSI, 3}, {7, IDM_SAVE_UNICODE, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        regSetDword(L"UTF", c.stored);
        bool shown = false, othersOff = true;
        uint32_t format = 99;
        runWindow([&](HWND w) {
            idle(w);
            shown = menuChecked(w, c.shown);
            for (UINT id = IDM_SAVE_UNICODE; id <= IDM_SAVE_ANSI; ++id)
                if (id != c.shown && menuChecked(w, id))
                    othersOff = false;
            format = g_appOptions.saveFormat;
        });
        EXPECT_TRUE(shown);
        EXPECT_TRUE(othersOff);
        EXPECT_EQ(format, c.format);
        EXPECT_EQ(regDword(L"UTF", 99), c.format);
    }
    bool checked = false;
    runWindow([&](HWND w) {
        sendCommand(w, IDM_SAVE_UTF8);
        idle(w);
        checked = menuChecked(w, IDM_SAVE_UTF8) && !menuChecked(w, IDM_SAVE_UNICODE);
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(regDword(L"UTF", 99), 2u);
}

// A window opened while another is open lands 24 pixels lower and further
// right; each close writes its own rectangle. Without a stored placement
// nothing is written when a window opens.
TEST_F(UtilityOptions, FurtherWindowCascades)
{
    bool absentWhileOpen = false;
    runWindow([&](HWND w) {
        idle(w);
        absentWhileOpen = !regHas(L"GSDlgPos");
    });
    EXPECT_TRUE(absentWhileOpen);
    const std::string firstValue = regBinary(L"GSDlgPos");
    ASSERT_EQ(firstValue.size(), 44u);
    RECT stored;
    memcpy(&stored, firstValue.data() + 8, 16);
    OffsetRect(&stored, 60 - stored.left, 50 - stored.top);
    RECT noBar{};
    regSetBinary(L"GSDlgPos", placementBytes(stored, noBar, 0));

    RECT a{}, b{};
    std::string afterB;
    runWindow([&](HWND first) {
        idle(first);
        a = rectOf(first);
        std::thread other([] { ShowUtilityWindow(nullptr, nullptr, 0, nullptr, 0, nullptr); });
        waitFor([&] { return utilityWindows().size() == 2; });
        for (HWND w : utilityWindows()) {
            if (w != first) {
                b = rectOf(w);
                PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
            }
        }
        other.join();
        afterB = regBinary(L"GSDlgPos");
    });
    EXPECT_TRUE(EqualRect(&a, &stored));
    RECT expected = stored;
    OffsetRect(&expected, 24, 24);
    EXPECT_TRUE(EqualRect(&b, &expected)) << b.left << "," << b.top;
    EXPECT_TRUE(sameRect(afterB, 8, b));
    EXPECT_TRUE(sameRect(regBinary(L"GSDlgPos"), 8, a));
}

// ResetSettings while windows are open: their closes write "UTF" but not
// "GSDlgPos", and a window opened meanwhile writes no cascade. The next
// window of the process starts afresh and stores its placement again.
TEST_F(UtilityOptions, ResetWhileOpenStoresNoPlacement)
{
    RECT r{100, 80, 0, 0};
    r.right = r.left + 720;
    r.bottom = r.top + 450;
    regSetBinary(L"GSDlgPos", placementBytes(r, RECT{}, kOptionCopyEncoded));
    int reset = -1;
    bool valueWhileSecondOpen = true, pendingAfter = false;
    runWindow([&](HWND w) {
        idle(w);
        reset = ResetAppSettings();
        std::thread other([] { ShowUtilityWindow(nullptr, nullptr, 0, nullptr, 0, nullptr); });
        waitFor([&] { return utilityWindows().size() == 2; });
        idle(w);
        valueWhileSecondOpen = regHas(L"GSDlgPos");
        for (HWND x : utilityWindows())
            if (x != w)
                PostMessageW(x, WM_COMMAND, IDCANCEL, 0);
        other.join();
        pendingAfter = g_appOptions.resetPending != 0;
    });
    EXPECT_EQ(reset, 0);
    EXPECT_FALSE(valueWhileSecondOpen);
    EXPECT_TRUE(pendingAfter);
    EXPECT_FALSE(regHas(L"GSDlgPos"));
    EXPECT_TRUE(regHas(L"UTF"));

    bool copyChecked = true, pendingInNext = true;
    runWindow([&](HWND w) {
        idle(w);
        pendingInNext = g_appOptions.resetPending != 0;
        copyChecked = menuChecked(w, IDM_COPY_ENCODED);
    });
    EXPECT_FALSE(pendingInNext);
    EXPECT_FALSE(copyChecked) << "the options were forgotten with the rest";
    EXPECT_EQ(regBinary(L"GSDlgPos").size(), 44u);
}

// Send now, and the automatic mail after each encoding, reach Simple MAPI;
// on the password road the mail has no recipient.
TEST_F(UtilityOptions, SendNowAndAutoSend)
{
    std::wstring encoded1, encoded2;
    size_t afterSendNow = 0;
    runWindow([&](HWND w) {
        encode(w, L"first");
        encoded1 = text(w, IDC_ENCODED_PANE);
        command(w, IDM_SEND_NOW);
        waitFor([&] { return sentMail().size() == 1; });
        afterSendNow = sentMail().size();
        sendCommand(w, IDM_AUTO_SEND);
        encode(w, L"second");
        encoded2 = text(w, IDC_ENCODED_PANE);
        waitFor([&] { return sentMail().size() == 2; });
        sendCommand(w, IDM_AUTO_SEND);
    });
    EXPECT_EQ(afterSendNow, 1u);
    ASSERT_EQ(sentMail().size(), 2u);
    EXPECT_EQ(sentMail()[0].body, utf8(encoded1));
    EXPECT_EQ(sentMail()[1].body, utf8(encoded2));
    for (const SentMail& m : sentMail()) {
        EXPECT_EQ(m.recipients, 0u);
        EXPECT_EQ(m.flags, static_cast<FLAGS>(MAPI_DIALOG | MAPI_NEW_SESSION));
    }
}

// The clipboard options: copy after encoding and after decoding, clear now
// (its item grayed while the clipboard is empty) and clear on exit.
TEST_F(UtilityOptions, ClipboardOptions)
{
    emptyClipboard();
    std::wstring encoded, afterEncode, decoded, afterDecode;
    bool clearGrayedWhenEmpty = false, clearEnabledWithText = false, emptyAfterClear = false;
    runWindow([&](HWND w) {
        sendCommand(w, IDM_COPY_ENCODED);
        sendCommand(w, IDM_COPY_DECODED);
        encode(w, L"copied twice");
        encoded = text(w, IDC_ENCODED_PANE);
        afterEncode = clipboardText();
        dlgtest::click(w, IDC_DECODE);
        answerPrompt(kPassword);
        waitFor([&] { return !text(w, IDC_PLAIN_PANE).empty(); });
        idle(w);
        decoded = text(w, IDC_PLAIN_PANE);
        afterDecode = clipboardText();
        SendMessageW(w, WM_MENUSELECT, MAKEWPARAM(IDM_CLEAR_CLIPBOARD, MF_HILITE), reinterpret_cast<LPARAM>(GetMenu(w)));
        clearEnabledWithText = menuEnabled(w, IDM_CLEAR_CLIPBOARD);
        sendCommand(w, IDM_CLEAR_CLIPBOARD);
        idle(w);
        emptyAfterClear = !clipboardHasData();
        clearGrayedWhenEmpty = !menuEnabled(w, IDM_CLEAR_CLIPBOARD);
        sendCommand(w, IDM_COPY_ENCODED);
        sendCommand(w, IDM_COPY_DECODED);
        sendCommand(w, IDM_CLEAR_ON_EXIT);
        putClipboard(L"left behind");
    });
    EXPECT_EQ(afterEncode, encoded);
    EXPECT_EQ(decoded, L"copied twice");
    EXPECT_EQ(afterDecode, decoded);
    EXPECT_TRUE(clearEnabledWithText);
    EXPECT_TRUE(emptyAfterClear);
    EXPECT_TRUE(clearGrayedWhenEmpty);
    EXPECT_FALSE(clipboardHasData()) << "cleared on exit";
}

// Generate and Manage reach the key-manager stand-in with the window as
// owner; the assistant starts the host with "SetOptions", and its item is
// gray without the host.
TEST_F(UtilityOptions, KeyManagerAndHostCommands)
{
    const std::wstring marker = tempFolder(L"host") + L"\\marker.txt";
    DeleteFileW(marker.c_str());
    SetEnvironmentVariableW(L"GS_HOST_MARKER", marker.c_str());
    KmTestCall generate{}, manage{};
    HWND window = nullptr;
    HMODULE keyManager = nullptr;
    bool hostItem = false;
    runWindow([&](HWND w) {
        window = w;
        idle(w);
        keyManager = GetKeyManDll().GetModule();
        auto last = reinterpret_cast<KmTestLastCallFn>(
            reinterpret_cast<void*>(GetProcAddress(keyManager, "KmTest_LastCall")));
        if (!last)
            return;
        command(w, IDM_GENERATE_KEYS);
        waitFor([&] {
            last(&generate);
            return strcmp(generate.name, "GenerateKeyPair") == 0;
        });
        command(w, IDM_MANAGE_KEYS);
        waitFor([&] {
            last(&manage);
            return strcmp(manage.name, "ViewLocalDatabaseT") == 0;
        });
        hostItem = menuEnabled(w, IDM_HOST_OPTIONS);
        command(w, IDM_HOST_OPTIONS);
        waitFor([&] { return GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES; });
        Sleep(200);
    });
    SetEnvironmentVariableW(L"GS_HOST_MARKER", nullptr);
    ASSERT_NE(keyManager, nullptr);
    EXPECT_STREQ(generate.name, "GenerateKeyPair");
    EXPECT_EQ(generate.owner, window);
    EXPECT_EQ(generate.module, keyManager);
    EXPECT_EQ(generate.reserved[0], 0);
    EXPECT_EQ(generate.reserved[1], 0);
    EXPECT_STREQ(manage.name, "ViewLocalDatabaseT");
    EXPECT_EQ(manage.mode, 3);
    EXPECT_EQ(manage.owner, window);
    EXPECT_EQ(manage.hadBlock + manage.hadKind + manage.hadText, 0);
    EXPECT_TRUE(hostItem);
    const std::string line = readBytes(marker);
    EXPECT_NE(line.find("Glyphseal.exe\" SetOptions"), std::string::npos) << line;
    DeleteFileW(marker.c_str());

    UtilityEnvironment elsewhere;
    elsewhere.hostProgram = L"C:\\no such folder\\Glyphseal.exe";
    bool grayed = false;
    runWindow(
        [&](HWND w) {
            idle(w);
            grayed = !menuEnabled(w, IDM_HOST_OPTIONS);
        },
        nullptr, nullptr, nullptr, nullptr, &elsewhere);
    EXPECT_TRUE(grayed);
}

// A clipboard request that arrives while the window is inside a command of
// its own (here the about box, and a message box captioned "Glyphseal")
// waits for the command's end; it is never handed to the message box.
TEST_F(UtilityOptions, RequestWaitsForTheCommandThatRuns)
{
    putClipboard(L"from the clipboard");
    struct Busy {
        const char* name;
        UINT command;
    } ways[] = {{"about box", IDM_ABOUT}, {"message box", IDM_SAVE_DECODED}};
    for (const Busy& busy : ways) {
        SCOPED_TRACE(busy.name);
        int handedOver = -2;
        std::wstring during, after, boxCaption;
        runWindow([&](HWND w) {
            idle(w);
            setText(w, IDC_PLAIN_PANE, L"");
            command(w, busy.command);
            HWND modal = waitOther([&](HWND d) { return GetWindow(d, GW_OWNER) == w; });
            if (!modal)
                return;
            boxCaption = windowText(modal);
            handedOver = ClipboardEncodeRequest(nullptr, kClipboardOpen);
            Sleep(200);
            during = text(w, IDC_PLAIN_PANE);
            PostMessageW(modal, WM_COMMAND, IDOK, 0);
            dlgtest::waitGone(modal);
            waitFor([&] { return !text(w, IDC_PLAIN_PANE).empty(); }, 5000);
            after = text(w, IDC_PLAIN_PANE);
        });
        EXPECT_EQ(handedOver, 0);
        EXPECT_TRUE(during.empty());
        EXPECT_EQ(after, L"from the clipboard");
        if (busy.command == IDM_SAVE_DECODED) {
            EXPECT_EQ(boxCaption, L"Glyphseal");
        }
    }
}

// The password dialog's placement names no key and no value: it stores and
// restores nothing.
TEST_F(UtilityOptions, PasswordPlacementStoresNothing)
{
    g_passwordPlacement.rect = RECT{10, 20, 300, 200};
    EXPECT_FALSE(g_passwordPlacement.Save(nullptr, 0));
    EXPECT_FALSE(g_passwordPlacement.Restore(nullptr, nullptr, nullptr, 0, 0));
    HKEY product = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kProductKey, 0, KEY_READ, &product), ERROR_SUCCESS);
    if (product)
        RegCloseKey(product);
    EXPECT_EQ(g_passwordPlacement.RecordSize(), cRegWndPos::kBaseSize);
    EXPECT_EQ(g_utilityPlacement.RecordSize(), 64);
}

} // namespace
