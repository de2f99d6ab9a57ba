// The Utility window: set-up and shut-down, command dispatch, the panes and
// their state, the "Encode by:" list, the options and their storage, and the
// encode, decode and clipboard commands.
#include "app/UtilityWindow.h"

#include "app/AboutBox.h"
#include "app/AppState.h"
#include "app/ClipboardRequest.h"
#include "app/EncodeCommand.h"
#include "app/Help.h"
#include "app/KeyManager.h"
#include "app/Mail.h"
#include "app/MessageDecoding.h"
#include "app/Module.h"
#include "app/TextFiles.h"
#include "app/UtilityToolbar.h"
#include "resources/resource.h"
#include "support/Clipboard.h"
#include "support/Instance.h"
#include "support/Registry.h"
#include "support/SystemInfo.h"
#include "support/Translation.h"
#include "support/dialogs/Splitter.h"

// Runs a dialog of two panes, plain text above and encoded text below, with a bar between them,
// and turns text from one into the other. OnInitDialog builds the window in a fixed order and
// OnDestroy saves and releases in another. Commands pass through OnCommand, which counts how deep
// they nest, so that a clipboard request arriving while one runs waits until it ends. Whatever
// changes a pane finishes with UpdatePaneState, which brings labels, buttons and menu into line.
// Options, placement and the window count are shared by the windows of the process.
const wchar_t kUtilityWindowProperty[] = L"Glyphseal.UtilityWindow";

namespace {

// Changed by interlocked calls only. The counted member pairs each increase in OnInitDialog with
// one decrease in OnDestroy.
LONG g_openWindows = 0;

// The two labels' base captions, kept for the process.
cUpdateInfoStr& PlainCaption()
{
    static cUpdateInfoStr caption;
    return caption;
}

cUpdateInfoStr& EncodedCaption()
{
    static cUpdateInfoStr caption;
    return caption;
}

// Only the encoded pane stretches in height. The plain pane gets its share by the bar being moved
// in WM_SIZE. The toolbar and the bar are missing here because they are made at run time and
// anchored in OnInitDialog.
const struct {
    int id;
    uint32_t flags;
} kAnchors[] = {
    {IDC_ENCODE_BY, cDlgLayout::kStretchWidth},
    {IDC_ENCODE, cDlgLayout::kMoveRight},
    {IDC_PLAIN_PANE, cDlgLayout::kStretchWidth},
    {IDC_TOOLBAR_SEPARATOR, cDlgLayout::kStretchWidth},
    {IDC_ENCODED_SEPARATOR, cDlgLayout::kStretchWidth},
    {IDC_UTILITY_STATUS, cDlgLayout::kStretchWidth},
    {IDC_DECODE, cDlgLayout::kMoveRight},
    {IDC_ENCODED_PANE, cDlgLayout::kStretchWidth | cDlgLayout::kStretchHeight},
};


// Any value other than 0 counts as on, and the result is exactly 0 or 1.
bool Toggle(uint8_t& option)
{
    option = option ? 0 : 1;
    return option != 0;
}

} // namespace

// Exchanging 0 for 0 changes nothing and so serves as an atomic read.
int32_t OpenUtilityWindowCount() { return InterlockedCompareExchange(&g_openWindows, 0, 0); }

// ---- cUpdateInfoStr ----

bool cUpdateInfoStr::Update(HWND edit, HWND control, HWND label)
{
    // A null edit counts as empty, and a null control or label is just skipped. The result is true
    // for an empty edit.
    const int n = edit ? GetWindowTextLengthW(edit) : 0;
    if (control)
        EnableWindow(control, n > 0);
    if (label) {
        // The caption is read before a size is first appended to the label. Read again later, it
        // would already contain a size, and the next one would be added behind it.
        if (!haveBase_) {
            AssignWindowText(label);
            haveBase_ = true;
        }
        const wchar_t* base = GetBuffer() ? GetBuffer() : L"";
        if (n <= 0) {
            SetWindowTextW(label, base);
        } else {
            // Two bytes for each UTF-16 unit, so 600 units are shown as 1200 bytes. The doubling
            // is done in 64 bits because it could overflow an int, and is then handed over in a
            // low and a high half.
            const uint64_t bytes = static_cast<uint64_t>(n) * 2;
            cWCS size;
            const wchar_t* sizeText = size.FormatByteSize(static_cast<uint32_t>(bytes),
                                                          static_cast<uint32_t>(bytes >> 32), false);
            cWCStr text;
            text.Format(L"%s %s", base, sizeText ? sizeText : L"");
            SetWindowTextW(label, text.GetBuffer() ? text.GetBuffer() : base);
        }
    }
    return n <= 0;
}

// ---- cDlgGlyphseal ----

cDlgGlyphseal::cDlgGlyphseal(const wchar_t* encoded, int32_t encodedLength, const wchar_t* plain,
                             int32_t plainLength, const wchar_t* info, const UtilityEnvironment& env)
    : cDlg(0), cDlgBase(0), infoText(info), environment(env)
{
    if (encoded)
        encodedText.Assign(encoded, encodedLength);
    if (plain)
        plainText.Assign(plain, plainLength);
}

// After OnDestroy the splitter and toolbar pointers are null, so this releases them only for a
// window that was not shut down that way.
cDlgGlyphseal::~cDlgGlyphseal()
{
    if (splitter)
        splitter->Delete(true);
    delete toolbar;
    recipient.block.Free();
}

void cDlgGlyphseal::RefreshToolbarState() { RefreshUtilityToolbar(window, toolbar ? toolbar->window : nullptr); }

void cDlgGlyphseal::RefreshMenuState(bool refreshOnly)
{
    RefreshUtilityMenu(window, toolbar ? toolbar->window : nullptr, refreshOnly, environment);
}

LRESULT cDlgGlyphseal::OnNotify(NMHDR* header) { return UtilityToolbarNotify(header); }

// A null text or a length of 0 empties the pane. A multiline edit sends no EN_CHANGE for text set
// this way, so callers run FixLineBreaks and UpdatePaneState themselves.
void cDlgGlyphseal::SetPaneText(int id, const wchar_t* text, int32_t length)
{
    cWCStr copy;
    if (text && length != 0)
        copy.Assign(text, length);
    SetDlgItemTextW(window, id, copy.GetBuffer() ? copy.GetBuffer() : L"");
}

bool cDlgGlyphseal::PaneText(int id, cWCStr& out) const
{
    // Emptied first, so that nothing from an earlier use of out can pass for the text of an empty
    // pane.
    out.Assign(L"", 0);
    return out.FillFromWindow(GetItem(id)) > 0;
}

// Leaves labels, buttons and menu as they were; the caller follows with UpdatePaneState.
void cDlgGlyphseal::FillPanes()
{
    SetPaneText(IDC_ENCODED_PANE, encodedText.GetBuffer(), encodedText.GetLength());
    SetPaneText(IDC_PLAIN_PANE, plainText.GetBuffer(), plainText.GetLength());
    FixLineBreaks(GetItem(IDC_PLAIN_PANE));
}

// The order matters. The toolbar makes the window taller, so the minimum size, the splitter and
// the remembered client size come after it. The placement is restored once all of these and the
// anchors exist, so that the size change it brings is shared out between the panes.
BOOL cDlgGlyphseal::OnInitDialog()
{
    // The first window of the process after a reset starts from scratch:
    // the settings were forgotten.
    counted = true;
    // The call returns the new count, so 1 means that no other window is open. The zeroed bar
    // rectangle makes RestorePlacement leave the bar where it is.
    if (InterlockedIncrement(&g_openWindows) == 1 && g_appOptions.resetPending) {
        g_appOptions.resetPending = 0;
        g_utilityPlacement.rect = RECT{};
        g_utilityPlacement.splitter = RECT{};
        g_utilityPlacement.optionBits = 0;
    }
    SetPropW(window, kUtilityWindowProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(1)));

    Attach(GetItem(IDC_PLAIN_PANE));
    Attach(GetItem(IDC_ENCODED_PANE));

    HMENU menu = GetMenu(window);
    g_appOptions.saveFormat = SaveFormatFromStored(ReadRegDword(HKEY_CURRENT_USER, kProductKey, L"UTF", 0));
    // The radio group is the whole id range from the first to the last of these, so the four
    // format ids have to stay together with no other command between them.
    CheckMenuRadioItem(menu, IDM_SAVE_UNICODE, IDM_SAVE_ANSI, MenuIdFromSaveFormat(g_appOptions.saveFormat),
                       MF_BYCOMMAND);
    if (CTranslatorDll* t = GetActiveTranslation()) {
        if (t->IsUsable()) {
            t->TranslateMenu(menu);
            DrawMenuBar(window);
        }
    }
    // infoText is the pointer given to the constructor, so the string has to live at least until
    // here.
    if (infoText)
        SetItemText(IDC_UTILITY_STATUS, infoText);

    // The title carries this module's version.
    wchar_t version[101] = {0};
    uint32_t versionUnits = 101;
    if (!GetModuleVersionString(GetModuleInstance(), version, &versionUnits, L"FileVersion"))
        version[0] = 0;
    cWCStr title;
    title.AssignWindowText(window);
    // The title is used as a format string, so it is formatted only after its placeholders have
    // been checked against the single string passed in. A title that does not match stays as it
    // is.
    if (title.GetBuffer() && CheckPlaceholdersW(title.GetBuffer(), L"%s")) {
        cWCStr formatted;
        formatted.Format(title.GetBuffer(), version);
        SetWindowTextW(window, formatted.GetBuffer() ? formatted.GetBuffer() : L"");
    }

    toolbar = CreateUtilityToolbar(window, environment);
    if (toolbar && toolbar->window) {
        layout.SetAnchor(toolbar->window, cDlgLayout::kStretchWidth);
        // The window cannot be made smaller than it is now, toolbar included.
        RECT r{};
        GetWindowRect(window, &r);
        minWidth = r.right - r.left;
        minHeight = r.bottom - r.top;
    }

    splitter = new cSplitter(GetModuleInstance(), nullptr, nullptr);
    // These controls lie between the panes and move along with the bar; the 4 in the call below is
    // the length of this array.
    const HWND followers[] = {GetItem(IDC_ENCODED_LABEL), GetItem(IDC_UTILITY_STATUS), GetItem(IDC_ENCODED_SEPARATOR),
                              GetItem(IDC_DECODE)};
    splitter->Create(window, GetItem(IDC_PLAIN_PANE), GetItem(IDC_ENCODED_PANE), followers, 4);
    layout.SetAnchor(splitter->GetBar(), cDlgLayout::kStretchWidth);
    // Known from here on, so that any later height change goes to the plain pane.
    RECT client{};
    GetClientRect(window, &client);
    lastWidth = client.right - client.left;
    lastHeight = client.bottom - client.top;

    smallIcon = static_cast<HICON>(LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(IDI_UTILITY), IMAGE_ICON, 16, 16, 0));
    bigIcon = static_cast<HICON>(LoadImageW(GetModuleInstance(), MAKEINTRESOURCEW(IDI_UTILITY), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    if (smallIcon)
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    if (bigIcon)
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));

    for (const auto& a : kAnchors)
        layout.SetItemAnchor(a.id, a.flags);
    // Zero asks for the largest limit an edit can have, in place of its default, which would stop
    // typing and pasting in long texts.
    SendDlgItemMessageW(window, IDC_PLAIN_PANE, EM_SETLIMITTEXT, 0, 0);
    SendDlgItemMessageW(window, IDC_ENCODED_PANE, EM_SETLIMITTEXT, 0, 0);

    FillPanes();

    // Positions carry the meaning in OnEncodeByChange: 0 is the password, 1 opens the key choice,
    // and 2, present only after a choice, is the chosen key.
    HWND list = GetItem(IDC_ENCODE_BY);
    cWCStr item;
    item.LoadResString(GetModuleInstance(), IDS_ENCODE_BY_PASSWORD);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.GetBuffer() ? item.GetBuffer() : L""));
    item.LoadResString(GetModuleInstance(), IDS_CHOOSE_PUBLIC_KEY);
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.GetBuffer() ? item.GetBuffer() : L""));
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    OnEncodeByChange(false);

    RestorePlacement();

    UpdatePaneState();
    // The one full refresh, which adds the menu pictures; later calls pass true.
    RefreshMenuState(false);
    if (toolbar && toolbar->window)
        ShowWindow(toolbar->window, SW_SHOW);
    ShowWindow(window, SW_SHOW);
    return TRUE;
}

void cDlgGlyphseal::RestorePlacement()
{
    UtilityPlacement& p = g_utilityPlacement;
    const bool restored = p.Restore(window, nullptr, nullptr, 0, 0);
    UnpackOptionBits(g_appOptions, p.optionBits);
    // A further window opened meanwhile cascades 24 pixels down and right.
    // Nothing restored, nothing to cascade from; and after a reset nothing
    // is stored at all.
    if (restored && !g_appOptions.resetPending) {
        // Only the stored rectangle moves, not this window. From 100, 50 the next window opens at
        // 124, 74. When this window closes, SavePlacement stores its real place instead.
        p.rect.left += 24;
        p.rect.top += 24;
        p.rect.right += 24;
        p.rect.bottom += 24;
        p.Save(nullptr, 0);
    }
    // A stored bar goes back when it lies inside the client area.
    RECT client{};
    GetClientRect(window, &client);
    const RECT& bar = p.splitter;
    // A bottom of 0 means that no bar was stored. With a client area 600 high, a bar from 300 to
    // 306 is put back, while one from 640 to 646, kept from a taller window, is ignored.
    if (splitter && bar.bottom != 0 && bar.top > 0 && bar.bottom > bar.top && bar.bottom < client.bottom)
        splitter->MoveBar(&bar);
}

void cDlgGlyphseal::SavePlacement()
{
    g_utilityPlacement.optionBits = PackOptionBits(g_appOptions);
    // While a reset is pending nothing is written, or a closing window would bring back the
    // settings that were just forgotten.
    if (!g_appOptions.resetPending)
        g_utilityPlacement.SaveWindow(window, nullptr, nullptr, 0);
}

// The bar's rectangle is read before the splitter goes and before SavePlacement stores it. The
// toolbar object is deleted while its window still exists, since its destructor fetches the image
// lists back from the control.
bool cDlgGlyphseal::OnDestroy()
{
    WriteRegDword(HKEY_CURRENT_USER, kProductKey, L"UTF", g_appOptions.saveFormat);
    Detach(nullptr);
    if (g_appOptions.clearOnExit)
        ClearClipboard(window);
    if (splitter) {
        splitter->GetChildRect(&g_utilityPlacement.splitter, nullptr);
        splitter->Delete(true);
        splitter = nullptr;
    }
    delete toolbar;
    toolbar = nullptr;
    SavePlacement();
    // The window lets go of the icons before they are destroyed, so that it does not draw with a
    // dead handle.
    SendMessageW(window, WM_SETICON, ICON_SMALL, 0);
    SendMessageW(window, WM_SETICON, ICON_BIG, 0);
    if (smallIcon)
        DestroyIcon(smallIcon);
    if (bigIcon)
        DestroyIcon(bigIcon);
    smallIcon = bigIcon = nullptr;
    // The recipient does not outlive its window.
    recipient.block.Free();
    recipient.kind = 0;
    recipientText.Assign(L"", 0);
    RemovePropW(window, kUtilityWindowProperty);
    if (counted) {
        InterlockedDecrement(&g_openWindows);
        counted = false;
    }
    return true;
}

INT_PTR cDlgGlyphseal::DialogProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE:
        // Size messages that arrive before the splitter exists, such as the toolbar's growth of
        // the window, go straight to the base. A minimised size is left out so that it is not
        // taken for a real loss of height.
        if (wParam != SIZE_MINIMIZED && splitter) {
            const int32_t width = LOWORD(lParam), height = HIWORD(lParam);
            // From 500 to 560, d is 60: the encoded pane first grows by 60, then the bar moves
            // down 60 and takes that back. From 560 to 500 the bar goes up first. A lastHeight of
            // 0 means nothing to compare with yet.
            const int32_t d = lastHeight ? height - lastHeight : 0;
            lastWidth = width;
            lastHeight = height;
            if (d != 0) {
                // The plain pane takes the change: the bar moves by it and
                // the layout stretches the encoded pane by it, which so keeps
                // its height. Whichever of the two enlarges the encoded pane
                // goes first, so that it never passes through a negative
                // height (which the system would make zero).
                if (d < 0)
                    MoveBarBy(d);
                const INT_PTR r = cDlgBase::DialogProc(message, wParam, lParam);
                if (d > 0)
                    MoveBarBy(d);
                return r;
            }
        }
        break;
    case WM_MENUSELECT:
        // The clipboard can change while the menu is open, so the item is checked again when it is
        // highlighted. With MF_POPUP the low word is a submenu's position and not a command, and
        // could match the id by chance.
        if (LOWORD(wParam) == IDM_CLEAR_CLIPBOARD && !(HIWORD(wParam) & MF_POPUP))
            RefreshMenuState(true);
        break;
    case WM_INITMENUPOPUP:
        RefreshMenuState(true);
        break;
    case kMsgClipboardRequest:
        // The same number as DM_SETDEFID: answered here, it never reaches
        // the dialog manager's default button.
        if (commandDepth > 0) {
            // A running command may be showing a modal box, whose message loop delivers this
            // request in the middle of it. EndCommand picks it up afterwards. There is one slot,
            // so a later request replaces the flags of an earlier one.
            requestPending = true;
            pendingFlags = static_cast<uint32_t>(wParam);
        } else if (!ending) {
            OnClipboardRequest(static_cast<uint32_t>(wParam));
        }
        // A dialog procedure hands its result over in DWLP_MSGRESULT; the TRUE returned only says
        // that the message was handled.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, 0);
        return TRUE;
    default:
        break;
    }
    return cDlgBase::DialogProc(message, wParam, lParam);
}

// Needs a splitter, which WM_SIZE has checked. Both edges move by the same amount, so the bar
// keeps its thickness.
void cDlgGlyphseal::MoveBarBy(int32_t d)
{
    RECT bar;
    splitter->GetChildRect(&bar, nullptr);
    bar.top += d;
    bar.bottom += d;
    splitter->MoveBar(&bar);
}

// TRUE lets the message take its usual way to the pane. FALSE says that it was already passed on
// here, so it must not be delivered a second time.
BOOL cDlgGlyphseal::FilterPaneMessage(LRESULT* result, HWND pane, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
        break;
    default:
        return TRUE;
    }
    // The pane acts first, so that the state read afterwards is its new one.
    for (int32_t i = pairs.GetCount() - 1; i >= 0; --i) {
        if (pairs[i].window == pane) {
            *result = CallWindowProcW(pairs[i].previous, pane, message, wParam, lParam);
            break;
        }
    }
    // A focus change also affects the indent items in the menu, so it needs the wider refresh; for
    // the editing messages the buttons are enough.
    if (message == WM_SETFOCUS || message == WM_KILLFOCUS)
        RefreshMenuState(true);
    else
        RefreshToolbarState();
    return FALSE;
}

void cDlgGlyphseal::BeginCommand() { ++commandDepth; }

void cDlgGlyphseal::EndCommand()
{
    // Only the outermost command lets a waiting request through. Commands nest, for example when
    // OnClipboardRequest opens one of its own.
    if (--commandDepth > 0)
        return;
    commandDepth = 0;
    // The command may have closed the window, hence the two tests. The flag is cleared before the
    // call, so that a request arriving during it is kept and not wiped afterwards.
    if (requestPending && !ending && IsWindow(window)) {
        requestPending = false;
        OnClipboardRequest(pendingFlags);
    }
}

bool cDlgGlyphseal::OnCommand(int id, HWND, int code)
{
    BeginCommand();
    RunCommand(id, code);
    EndCommand();
    return true;
}

// Called through OnCommand only, so that each command here is counted and requests wait for it.
void cDlgGlyphseal::RunCommand(int id, int code)
{
    HWND plainPane = GetItem(IDC_PLAIN_PANE);
    HWND encodedPane = GetItem(IDC_ENCODED_PANE);
    switch (id) {
    case IDC_ENCODE:
        if (code == BN_CLICKED)
            OnEncode();
        break;
    case IDC_DECODE:
        if (code == BN_CLICKED) {
            OnDecode();
            // Sent whether or not decoding succeeded. Unlike a plain SetFocus, this message also
            // lets the dialog manager move the default button's frame.
            SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetItem(IDC_ENCODE)), TRUE);
        }
        break;
    case IDC_ENCODE_BY:
        if (code == CBN_SELCHANGE)
            OnEncodeByChange(false);
        break;
    case IDC_PLAIN_PANE:
        if (code == EN_CHANGE) {
            // If the correction raises EN_CHANGE again, the text no longer has a bare line feed to
            // correct, so this comes to rest after one round.
            FixLineBreaks(plainPane);
            UpdatePaneState();
        }
        break;
    case IDC_ENCODED_PANE:
        if (code == EN_CHANGE)
            UpdatePaneState();
        break;
    case IDCANCEL:
    case IDM_EXIT:
        // Restored first, so that the placement and the bar that OnDestroy saves are those of a
        // window at its normal size.
        if (IsIconic(window))
            ShowWindow(window, SW_RESTORE);
        // Set before EndDialog, so that a clipboard request still waiting or arriving now is
        // dropped and does not fill a closing window.
        ending = true;
        EndDialog(window, IDCANCEL);
        break;
    case IDM_ABOUT:
        ShowAboutBox(window);
        break;
    case IDM_HELP_INDEX:
        ShowHelp();
        break;
    case IDM_AUTO_SEND:
        Toggle(g_appOptions.autoSend);
        RefreshMenuState(true);
        break;
    case IDM_COPY_ENCODED:
        Toggle(g_appOptions.copyEncoded);
        RefreshMenuState(true);
        break;
    case IDM_COPY_DECODED:
        Toggle(g_appOptions.copyDecoded);
        RefreshMenuState(true);
        break;
    case IDM_CLEAR_ON_EXIT:
        Toggle(g_appOptions.clearOnExit);
        RefreshMenuState(true);
        break;
    case IDM_SEND_NOW:
        MailEncodedPane();
        break;
    case IDM_GENERATE_KEYS:
        CallGenerateKeyPair(window, 0, 0);
        break;
    case IDM_CHOOSE_KEY:
        OnEncodeByChange(true);
        break;
    case IDM_MANAGE_KEYS:
        CallViewLocalDatabase(window, kKeyManManage, nullptr, nullptr, nullptr);
        break;
    case IDM_HOST_OPTIONS:
        RunHostProgram(UtilityHostProgram(environment), L"SetOptions");
        break;
    case IDM_CLEAR_CLIPBOARD:
        ClearClipboard(window);
        RefreshMenuState(true);
        break;
    case IDM_SAVE_UNICODE:
    case IDM_SAVE_UNICODE_BE:
    case IDM_SAVE_UTF8:
    case IDM_SAVE_ANSI:
        // Changes only the value in memory; OnDestroy writes it to the registry.
        g_appOptions.saveFormat = SaveFormatFromMenuId(static_cast<uint32_t>(id));
        CheckMenuRadioItem(GetMenu(window), IDM_SAVE_UNICODE, IDM_SAVE_ANSI, static_cast<UINT>(id), MF_BYCOMMAND);
        break;
    case IDM_OPEN:
        OpenTextFileInto(window);
        UpdatePaneState();
        break;
    case IDM_SAVE_ENCODED:
        SaveTextFileOf(window, true);
        break;
    case IDM_SAVE_DECODED:
        SaveTextFileOf(window, false);
        break;
    case IDM_INCREASE_INDENT:
    case IDM_DECREASE_INDENT:
        IndentText(plainPane, id == IDM_INCREASE_INDENT);
        UpdatePaneState();
        break;
    case IDM_COPY: {
        // Toolbar buttons do not take the focus, so it still shows which pane the user was in.
        // With the focus elsewhere nothing is copied.
        const HWND focus = GetFocus();
        if (focus == plainPane)
            CopyPaneText(window, IDC_PLAIN_PANE);
        else if (focus == encodedPane)
            CopyPaneText(window, IDC_ENCODED_PANE);
        RefreshToolbarState();
        break;
    }
    case IDM_PASTE: {
        const HWND focus = GetFocus();
        if (focus == plainPane) {
            // Only the plain pane has its line breaks corrected; text pasted into the encoded pane
            // stays as it came.
            if (PastePaneText(window, IDC_PLAIN_PANE))
                FixLineBreaks(plainPane);
        } else if (focus == encodedPane) {
            PastePaneText(window, IDC_ENCODED_PANE);
        }
        UpdatePaneState();
        break;
    }
    default:
        // IDOK among them: the window never ends with IDOK.
        break;
    }
}

void cDlgGlyphseal::MailEncodedPane()
{
    cWCStr encoded;
    if (PaneText(IDC_ENCODED_PANE, encoded))
        MailEncodedText(window, RecipientText(), encoded.GetBuffer());
}

// An empty plain pane ends this at once and leaves the encoded pane alone. Mailing and copying
// come only after success and use the text just made, not what the pane returns.
bool cDlgGlyphseal::OnEncode()
{
    cWCStr plain;
    if (!PaneText(IDC_PLAIN_PANE, plain))
        return false;
    // Emptied before the work starts, so that after a failure no older result stands beside a
    // plain text it does not belong to.
    SetPaneText(IDC_ENCODED_PANE, L"", 0);
    UpdatePaneState();
    cWCStr out;
    if (!EncodeTextAndReportFor(window, out, plain.GetBuffer(), plain.GetLength(), recipient))
        return false;
    SetPaneText(IDC_ENCODED_PANE, out.GetBuffer(), out.GetLength());
    UpdatePaneState();
    if (g_appOptions.autoSend)
        MailEncodedText(window, RecipientText(), out.GetBuffer());
    if (g_appOptions.copyEncoded)
        SetClipboardText(window, out.GetBuffer(), out.GetLength());
    // The status line may still describe an earlier decoded text, which no longer fits.
    SetItemText(IDC_UTILITY_STATUS, L"");
    return true;
}

bool cDlgGlyphseal::OnDecode()
{
    cWCStr encoded;
    if (!PaneText(IDC_ENCODED_PANE, encoded))
        return false;
    // As in OnEncode, the target is emptied first; the encoded text was already read into its own
    // buffer, so a failure costs only the old plain text.
    SetPaneText(IDC_PLAIN_PANE, L"", 0);
    UpdatePaneState();
    cWCStr plain, status;
    if (DecodeForWindow(window, encoded.GetBuffer(), encoded.GetLength(), IDS_CAPTION_TEXT, IDS_INFO_TEXT, plain,
                        status) == kDecodeFailed)
        return false;
    SetPaneText(IDC_PLAIN_PANE, plain.GetBuffer(), plain.GetLength());
    FixLineBreaks(GetItem(IDC_PLAIN_PANE));
    UpdatePaneState();
    SetItemText(IDC_UTILITY_STATUS, status.GetBuffer() ? status.GetBuffer() : L"");
    cWCStr shown;
    // Reads the pane again instead of using plain, so that the clipboard gets the text with its
    // line breaks corrected, just as it is shown.
    if (g_appOptions.copyDecoded && PaneText(IDC_PLAIN_PANE, shown))
        SetClipboardText(window, shown.GetBuffer(), shown.GetLength());
    return true;
}

int cDlgGlyphseal::OnClipboardRequest(uint32_t flags)
{
    // Counts as a command itself: a second request that arrives while the texts are being built
    // waits for EndCommand instead of running inside this one.
    BeginCommand();
    ClipboardTexts texts;
    BuildClipboardTexts(window, flags, texts);
    // The window may have been told to close while the texts were built; then they are dropped.
    if (!ending)
        SetTexts(texts.encoded.GetBuffer(), texts.encoded.GetLength(), texts.plain.GetBuffer(),
                 texts.plain.GetLength(), texts.info.GetBuffer());
    EndCommand();
    return 0;
}

// Replaces the whole contents: a null text empties its pane whatever length comes with it, and a
// null info clears the status line.
bool cDlgGlyphseal::SetTexts(const wchar_t* encoded, int32_t encodedLength, const wchar_t* plain,
                             int32_t plainLength, const wchar_t* info)
{
    infoText = nullptr;
    encodedText.Assign(encoded ? encoded : L"", encoded ? encodedLength : 0);
    plainText.Assign(plain ? plain : L"", plain ? plainLength : 0);
    SetItemText(IDC_UTILITY_STATUS, info ? info : L"");
    FillPanes();
    UpdatePaneState();
    // Shown where it stands, on top of the other windows (a minimised one
    // comes back to its size).
    if (IsIconic(window))
        ShowWindow(window, SW_RESTORE);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    return true;
}

// Call after any change to a pane. It enables Encode and Decode by whether their source pane holds
// text, and puts the sizes in the labels.
void cDlgGlyphseal::UpdatePaneState()
{
    PlainCaption().Update(GetItem(IDC_PLAIN_PANE), GetItem(IDC_ENCODE), GetItem(IDC_PLAIN_LABEL));
    const bool encodedEmpty =
        EncodedCaption().Update(GetItem(IDC_ENCODED_PANE), GetItem(IDC_DECODE), GetItem(IDC_ENCODED_LABEL));
    // Set here because RefreshUtilityMenu handles this command on the toolbar only, not in the
    // menu.
    EnableMenuItem(GetMenu(window), IDM_SEND_NOW, MF_BYCOMMAND | (encodedEmpty ? MF_GRAYED : MF_ENABLED));
    RefreshMenuState(true);
}

// Clears the list entry, the key and the name together, so that none of them outlives the others.
// Without a third entry the delete just fails and changes nothing.
void cDlgGlyphseal::ForgetRecipient()
{
    SendDlgItemMessageW(window, IDC_ENCODE_BY, CB_DELETESTRING, 2, 0);
    recipient.block.Free();
    recipient.kind = 0;
    recipientText.Assign(L"", 0);
}

bool cDlgGlyphseal::BrowseForPublicKey() { return BrowseForPublicKeyInto(window, recipient, recipientText); }

void cDlgGlyphseal::OnEncodeByChange(bool pickAtOnce)
{
    // The key choice may run a message loop, and a new selection arriving during it would start a
    // second choice inside the first. The guard turns that away.
    if (listGuard)
        return;
    listGuard = 1;
    HWND list = GetItem(IDC_ENCODE_BY);
    // Picking at once acts as if entry 1 had been selected. Selecting entry 2, the key already
    // chosen, or having no selection (-1) matches neither branch and leaves the recipient as it
    // is.
    const LRESULT selection = pickAtOnce ? 1 : SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (selection == 1) {
        bool listed = false;
        if (BrowseForPublicKey()) {
            cWCStr name, label;
            name.LoadResString(GetModuleInstance(), IDS_ENCODE_BY_PUBLIC_KEY);
            label.Format(L"%s <%s>", name.GetBuffer() ? name.GetBuffer() : L"", RecipientText());
            // The entry of the previous key goes first, so the list never holds more than one
            // chosen key.
            SendMessageW(list, CB_DELETESTRING, 2, 0);
            const LRESULT at = SendMessageW(list, CB_INSERTSTRING, 2,
                                            reinterpret_cast<LPARAM>(label.GetBuffer() ? label.GetBuffer() : L""));
            // The list returns the position of the new entry, or a negative value when it failed;
            // only 2 is where the selection below expects it.
            listed = at == 2;
        }
        // Cancelled (or not listed): the password road, with no recipient
        // left behind that Encode or the mail would still use.
        if (listed) {
            SendMessageW(list, CB_SETCURSEL, 2, 0);
        } else {
            // This also drops a key chosen earlier: cancelling a second choice leads back to the
            // password, not to the former key.
            ForgetRecipient();
            SendMessageW(list, CB_SETCURSEL, 0, 0);
        }
    } else if (selection == 0) {
        ForgetRecipient();
    }
    listGuard = 0;
}
