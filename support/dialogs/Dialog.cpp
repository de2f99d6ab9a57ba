// The dialog framework.
#include "support/dialogs/Dialog.h"

#include <cstring>

#include "support/Translation.h"

namespace {

// Connects Windows dialog messages to C++ objects. A dialog opens from a writable copy of its
// resource template, and the object's address travels as the creation parameter to one shared
// procedure, which stores it in the window and routes later messages through a pre-filter to a
// chained procedure or the virtual handler. The base dialog feeds the layout: it is measured at
// WM_INITDIALOG, then moves anchored children on WM_SIZE. Control subclassing finds its object
// through window user data in a similar way. The active translation is looked up anew for each use
// and skipped unless usable.
CTranslatorDll* activeTranslation()
{
    CTranslatorDll* t = GetActiveTranslation();
    return (t && t->IsUsable()) ? t : nullptr;
}
bool translationIsRtl()
{
    CTranslatorDll* t = activeTranslation();
    return t && t->IsRightToLeft();
}
void translateDialog(HWND window)
{
    if (CTranslatorDll* t = activeTranslation())
        t->TranslateDialog(window, false);
}

void showCreateError(DWORD error)
{
    cWCSF text;
    text.SetSystemErrorText(static_cast<int32_t>(error));
    ShowMessageBox(nullptr, text.GetBuffer() ? text.GetBuffer() : L"", L"Errror in creating dialog!", MB_ICONERROR);
}

// A child's window rectangle in the dialog's client coordinates; a mirrored
// dialog reports it with left and right reversed, which is put right here.
RECT childRect(HWND dialog, HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dialog, &a);
    ScreenToClient(dialog, &b);
    r = RECT{a.x, a.y, b.x, b.y};
    if (r.right < r.left) {
        const LONG t = r.left;
        r.left = r.right;
        r.right = t;
    }
    return r;
}

} // namespace

// ---- placement ----

void PlaceRectOnScreenIn(RECT* rect, int px, int py, int screenWidth, int screenHeight)
{
    // The percentages share out the free space, not the screen: a 400 wide rectangle at 50 percent
    // of 1920 gets x = 50 * 1520 / 100 = 760. At 100 percent x would be 1520, and the limit pulls
    // it back to 1510 to leave 10 pixels at the right; the same holds for the bottom edge.
    if (!rect)
        return;
    const int w = rect->right - rect->left;
    const int h = rect->bottom - rect->top;
    int x = px * (screenWidth - w) / 100;
    int y = py * (screenHeight - h) / 100;
    if (x > screenWidth - w - 10)
        x = screenWidth - w - 10;
    if (y > screenHeight - h - 10)
        y = screenHeight - h - 10;
    rect->left = x;
    rect->top = y;
    rect->right = x + w;
    rect->bottom = y + h;
}

void PlaceRectOnScreen(RECT* rect, int px, int py)
{
    // These metrics are the full size of the primary monitor, so the space under a taskbar counts
    // as free.
    PlaceRectOnScreenIn(rect, px, py, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

void PlaceWindowOnScreen(HWND window, int px, int py)
{
    RECT r;
    if (!GetWindowRect(window, &r))
        return;
    PlaceRectOnScreen(&r, px, py);
    MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

bool SetTemplateLayoutRtl(void* copy, uint32_t size)
{
    // Eight bytes cover style and extended style of a plain template. The extended form keeps its
    // extended style at offset 8, so it needs twelve.
    if (!copy || size < 8)
        return false;
    uint8_t* p = static_cast<uint8_t*>(copy);
    uint16_t signature;
    std::memcpy(&signature, p + 2, 2);
    // DLGTEMPLATEEX: dlgVer, signature, helpID, exStyle, style.
    // DLGTEMPLATE: style, dwExtendedStyle.
    uint32_t offset = 4;
    if (signature == 0xFFFF) {
        if (size < 12)
            return false;
        offset = 8;
    }
    uint32_t ex;
    // Copied out and back with memcpy because the buffer is only known as bytes and need not be
    // aligned for a 32-bit access.
    std::memcpy(&ex, p + offset, 4);
    ex |= WS_EX_LAYOUTRTL;
    std::memcpy(p + offset, &ex, 4);
    return true;
}

// ---- cDlg ----

cDlg::cDlg(UINT icon) : iconId(icon), isNt(GetVersion() < 0x80000000u ? 1 : 0) {}

cDlg::~cDlg()
{
    // Only windows made by Create are destroyed here. The derived parts of the object are already
    // gone, so messages sent by DestroyWindow reach cDlg's own virtual methods; a derived class
    // that must see WM_DESTROY has to destroy its window earlier.
    if (modeless && window && IsWindow(window))
        DestroyWindow(window);
}

void* cDlg::LoadTemplate(UINT id)
{
    // Searches the module in instance, so DoModal and Create must set that member before they call
    // this.
    HRSRC res = FindResourceW(instance, MAKEINTRESOURCEW(id), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    if (!res)
        return nullptr;
    const DWORD size = SizeofResource(instance, res);
    HGLOBAL data = LoadResource(instance, res);
    const void* bytes = data ? LockResource(data) : nullptr;
    // The upper limit keeps the size positive when it is cast to int32_t for Alloc.
    if (!bytes || size == 0 || size > 0x7ffffff0u)
        return nullptr;
    char* copy = templateCopy.Alloc(static_cast<int32_t>(size));
    if (!copy)
        return nullptr;
    // Resource memory is not meant to be written, and the right-to-left style is patched into the
    // template, hence the private copy. It lives in templateCopy, so the returned pointer belongs
    // to the dialog object and the caller must not free it.
    std::memcpy(copy, bytes, size);
    FreeResource(data);
    if (translationIsRtl())
        SetTemplateLayoutRtl(copy, size);
    return copy;
}

INT_PTR cDlg::DoModal(HINSTANCE inst, UINT id, HWND owner, DLGPROC chained)
{
    templateId = id;
    instance = inst;
    // A stale owner handle would make the creation fail, so the dialog then opens without an
    // owner.
    if (owner && !IsWindow(owner))
        owner = nullptr;
    chainedProc = chained;
    void* t = LoadTemplate(id);
    if (!t)
        return -1;
    // The value -1 can be a failure or a result passed to EndDialog. Clearing the last error first
    // lets the test below tell them apart: -1 counts as a failure only together with a nonzero
    // error.
    SetLastError(0);
    INT_PTR r = DialogBoxIndirectParamW(inst, static_cast<LPCDLGTEMPLATEW>(t), owner, DialogProcThunk,
                                        reinterpret_cast<LPARAM>(this));
    DWORD error = GetLastError();
    if (r == -1 && error != 0) {
        SetLastError(0);
        // The second attempt reads the template straight from the module, so a right-to-left style
        // patched into the copy does not apply to it.
        r = DialogBoxParamA(inst, MAKEINTRESOURCEA(id), owner, DialogProcThunk, reinterpret_cast<LPARAM>(this));
        error = GetLastError();
        if (r == -1 && error != 0)
            showCreateError(error);
    }
    // Showing the message box may change the last error, so the error of the final attempt is put
    // back for the caller.
    SetLastError(error);
    return r;
}

HWND cDlg::Create(HINSTANCE inst, UINT id, HWND parent, DLGPROC chained)
{
    templateId = id;
    instance = inst;
    // Set before the window exists; it tells the destructor that it has to destroy the window.
    modeless = 1;
    chainedProc = chained;
    void* t = LoadTemplate(id);
    if (!t)
        return nullptr;
    // isNt comes from the top bit of GetVersion, which is clear on the NT family. Other systems
    // take the ANSI call, which loads the template from the module instead of using the copy.
    if (isNt)
        return CreateDialogIndirectParamW(inst, static_cast<LPCDLGTEMPLATEW>(t), parent, DialogProcThunk,
                                          reinterpret_cast<LPARAM>(this));
    return CreateDialogParamA(inst, MAKEINTRESOURCEA(id), parent, DialogProcThunk, reinterpret_cast<LPARAM>(this));
}

const wchar_t* cDlg::GetHelpPath(wchar_t* buffer, int32_t size)
{
    if (!buffer || size < 4)
        return nullptr;
    // The count leaves out the terminator and equals size when the path was cut off, so only a
    // smaller count is a whole path.
    const DWORD n = GetModuleFileNameW(nullptr, buffer, static_cast<DWORD>(size));
    if (n < 3 || n >= static_cast<DWORD>(size))
        return nullptr;
    // Overwrites the last three characters and leaves the terminator in place: "app.exe" becomes
    // "app.CHM". The buffer stays changed even if the file is then not found and null is returned.
    std::memcpy(buffer + n - 3, L"CHM", 3 * sizeof(wchar_t));
    if (GetFileAttributesW(buffer) == INVALID_FILE_ATTRIBUTES)
        return nullptr;
    return buffer;
}

INT_PTR cDlg::DialogProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    if (message == WM_COMMAND) {
        // Ends the dialog on every WM_COMMAND, whatever the notification code in the high word,
        // with the control id as the result. Dialogs whose controls send other notifications need
        // their own handler, such as the one in cDlgBase.
        EndDialog(window, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

void cDlg::SetIcon(UINT id, bool big)
{
    const int cx = big ? GetSystemMetrics(SM_CXICON) : 16;
    const int cy = big ? GetSystemMetrics(SM_CYICON) : 16;
    // With LR_SHARED the system owns the icon, so the handle must not be destroyed here.
    HANDLE icon = LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_ICON, cx, cy, LR_SHARED);
    if (icon)
        SendMessageW(window, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

void cDlg::SetIcons(UINT id)
{
    SetIcon(id, false);
    SetIcon(id, true);
}

int32_t cDlg::GetItemText(int id, wchar_t* buffer, int32_t size)
{
    if (!buffer || size < 1)
        return 0;
    // Emptied first so that a missing item yields an empty text. The size counts characters
    // including the terminator, so at most size - 1 are returned.
    buffer[0] = 0;
    UINT n = GetDlgItemTextW(window, id, buffer, size);
    if (n >= static_cast<UINT>(size))
        n = static_cast<UINT>(size - 1);
    buffer[n] = 0;
    return static_cast<int32_t>(n);
}

INT_PTR CALLBACK cDlg::DialogProcThunk(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    cDlg* self = nullptr;
    // The object is stored in the window only at WM_INITDIALOG. Messages sent earlier during
    // creation, such as WM_SETFONT, find null here and are left to the default handling further
    // down.
    if (message != WM_INITDIALOG) {
        self = reinterpret_cast<cDlg*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    } else if (!GetParent(hwnd)) {
        PlaceWindowOnScreen(hwnd, 50, 50);
    }
    // Answered before the object is needed, because controls can ask this while they are being
    // created, ahead of WM_INITDIALOG.
    if (message == WM_NOTIFYFORMAT) {
        // A dialog procedure's answer reaches the sender only through
        // DWLP_MSGRESULT for this message.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, NFR_UNICODE);
        return NFR_UNICODE;
    }
    if (message == WM_INITDIALOG) {
        translateDialog(hwnd);
        self = reinterpret_cast<cDlg*>(lParam);
        if (!self)
            return FALSE;
        // Both links, object to window and window to object, are made before any virtual method
        // runs, so handlers can rely on the window member.
        self->window = hwnd;
        SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        RECT r{};
        GetWindowRect(hwnd, &r);
        // The opening size is stored for all four limits but only the minimum ones are switched
        // on: a dialog opened at 400 by 300 can grow but not shrink below that. A handler may
        // change sizeLimits afterwards. Measured after the translation, so a size changed by it
        // counts.
        self->minWidth = self->maxWidth = r.right - r.left;
        self->minHeight = self->maxHeight = r.bottom - r.top;
        self->sizeLimits = kMinWidth | kMinHeight;
        if (self->iconId)
            self->SetIcons(self->iconId);
    } else if (message == WM_GETMINMAXINFO) {
        MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
        // This message can arrive before WM_INITDIALOG, when there is no object yet. Once limits
        // are set it is finished here and reaches neither OnPreMessage nor the handlers; with
        // sizeLimits at 0 it goes on like the others.
        if (!self || !info)
            return 0;
        if (self->sizeLimits) {
            if (self->sizeLimits & kMinWidth)
                info->ptMinTrackSize.x = self->minWidth;
            if (self->sizeLimits & kMinHeight)
                info->ptMinTrackSize.y = self->minHeight;
            if (self->sizeLimits & kMaxWidth)
                info->ptMaxTrackSize.x = self->maxWidth;
            if (self->sizeLimits & kMaxHeight)
                info->ptMaxTrackSize.y = self->maxHeight;
            return 0;
        }
    } else if (!self) {
        return 0;
    }
    // A nonzero answer ends the message: the chained procedure, DialogProc and the callback are
    // all skipped, even for WM_DESTROY.
    if (INT_PTR pre = self->OnPreMessage(message, wParam, lParam))
        return pre;
    if (message == WM_NCLBUTTONDOWN && self->helpButton) {
        RECT w{};
        GetWindowRect(hwnd, &w);
        // The position is in screen coordinates and can be negative on a monitor left of or above
        // the primary one, hence the signed cast. With the right edge at 1000 and the top at 100,
        // the hit area is x 922 to 949 and y 96 to 114.
        const int x = static_cast<short>(LOWORD(lParam));
        const int y = static_cast<short>(HIWORD(lParam));
        if (x >= w.right - 78 && x <= w.right - 51 && y >= w.top - 4 && y <= w.top + 14) {
            self->OnHelp(nullptr);
            return 0;
        }
    }
    // For WM_DESTROY the callback runs before the handler, for other messages after it. The later
    // tests check the message first, so self is not read again once WM_DESTROY has been handled.
    // Handlers of other messages must leave the object alive.
    if (message == WM_DESTROY && self->callback)
        self->callback(self, message, wParam, lParam);
    INT_PTR result;
    // A chained procedure replaces DialogProc entirely; OnPreMessage and the callback still work
    // around it.
    if (self->chainedProc)
        result = CallWindowProcW(reinterpret_cast<WNDPROC>(reinterpret_cast<void*>(self->chainedProc)), hwnd,
                                 message, wParam, lParam);
    else
        result = self->DialogProc(message, wParam, lParam);
    if (message != WM_DESTROY && self->callback)
        self->callback(self, message, wParam, lParam);
    // Done after the handler, so OnInitDialog can still decide on topmost.
    if (message == WM_INITDIALOG && self->topmost)
        SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    return result;
}

// ---- cDlgLayout ----

cDlgLayout::~cDlgLayout()
{
    while (head) {
        LayoutChild* n = head->next;
        delete head;
        head = n;
    }
}

void cDlgLayout::Init(HWND d)
{
    dialog = d;
    // The client rectangle stays as the design size, while width and height follow each Step. Init
    // must come before SetAnchor, which refuses to work without a dialog; cDlgBase calls it just
    // ahead of OnInitDialog, so anchors can be set there.
    GetClientRect(d, &client);
    width = client.right - client.left;
    height = client.bottom - client.top;
}

const LayoutChild* cDlgLayout::Find(HWND child) const
{
    for (LayoutChild* n = head; n; n = n->next)
        if (n->child == child)
            return n;
    return nullptr;
}

bool cDlgLayout::SetAnchor(HWND child, uint32_t flags)
{
    if (!flags || !child || !dialog)
        return false;
    LayoutChild* node = const_cast<LayoutChild*>(Find(child));
    // Anchoring a child again only replaces its flags; the initial rectangle from the first call
    // stays the reference.
    if (!node) {
        node = new LayoutChild{};
        node->child = child;
        RECT r = childRect(dialog, child);
        // A child starting at -1 is moved to 0 and made 2 wider, for example from 100 to 102, then
        // measured again so that the initial rectangle matches the real window.
        if (r.left == -1) {
            SetWindowPos(child, nullptr, 0, r.top, r.right - r.left + 2, r.bottom - r.top, SWP_NOZORDER);
            r = childRect(dialog, child);
        }
        node->initial = r;
        node->next = head;
        head = node;
    }
    node->flags = flags;
    return true;
}

bool cDlgLayout::SetItemAnchor(int id, uint32_t flags)
{
    return dialog && SetAnchor(GetDlgItem(dialog, id), flags);
}

void cDlgLayout::Step(int w, int h)
{
    // A minimised dialog is ignored and keeps its last width and height, so restoring it computes
    // the change from the last normal size.
    if (!dialog || IsIconic(dialog))
        return;
    for (LayoutChild* n = head; n; n = n->next) {
        // Visibility must be noted before hiding, as it decides which children are shown again at
        // the end.
        n->wasHidden = IsWindowVisible(n->child) ? 0 : 1;
        ShowWindow(n->child, SW_HIDE);
    }
    // The change since the previous Step, not since the design size; the stretch and move flags
    // add it to the current rectangle.
    const int dx = w - width;
    const int dy = h - height;
    const int initialWidth = client.right - client.left;
    for (LayoutChild* n = head; n; n = n->next) {
        // The kept rectangle is used as it is when it is inverted: swapping
        // its edges would lose the design when the dialog grows again.
        RECT r;
        // Example: a stretched child from 50 to 70 becomes 50 to 40 when the dialog narrows by 30.
        // A window cannot have a negative width, so reading it back would lose those 10 pixels;
        // from the kept rectangle, growing by 30 gives 70 again.
        if (n->given.right - n->given.left < 0 || n->given.bottom - n->given.top < 0)
            r = n->given;
        else
            r = childRect(dialog, n->child);
        if (n->flags & kStretchWidth)
            r.right += dx;
        if (n->flags & kStretchHeight)
            r.bottom += dy;
        if (n->flags & kMoveRight) {
            r.left += dx;
            r.right += dx;
        }
        if (n->flags & kMoveDown) {
            r.top += dy;
            r.bottom += dy;
        }
        if (n->flags & kKeepCentreOffset) {
            // Worked out from the design position, so it replaces any left edge set above and
            // rounding does not build up. A child at 150 in a 400 wide design lies 50 left of the
            // centre; at width 600 it goes to 300 - 50 = 250.
            r.left = w / 2 + (n->initial.left - initialWidth / 2);
            if (n->flags & kCentreStretch)
                r.right += dx;
            else
                r.right = r.left + (n->initial.right - n->initial.left);
        } else if (n->flags & kRightFromCentre) {
            // Only the right edge follows the centre, so the child changes width: a right edge at
            // 190 of 400 becomes 290 at width 600.
            r.right = w / 2 + (n->initial.right - initialWidth / 2);
        }
        if (n->flags & kHalfDown) {
            r.top += dy / 2;
            r.bottom += dy / 2;
        }
        // The children are hidden at this point, so redrawing is left to the final ShowWindow
        // calls.
        SetWindowPos(n->child, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOREDRAW | SWP_NOSENDCHANGING);
        n->given = r;
    }
    width = w;
    height = h;
    for (LayoutChild* n = head; n; n = n->next)
        if (!n->wasHidden)
            ShowWindow(n->child, SW_SHOWNA);
}

// ---- cDlgBase ----

bool cDlgBase::OnCommand(int id, HWND, int code)
{
    if (code == BN_CLICKED)
        EndDialog(window, id);
    return true;
}

void cDlgBase::UpdateTitle()
{
    if (!titleItemId || !window)
        return;
    // The title is read once, at the first call. Later calls rebuild from that text, so a title
    // set elsewhere in between is replaced.
    if (!titleSaved) {
        savedTitle.AssignWindowText(window);
        titleSaved = true;
    }
    cWCStr text;
    if (IsIconic(window)) {
        wchar_t item[512];
        // While minimised, the item's text goes in front: "45%" and "Copying" give "45%, Copying".
        // An empty item leaves the title alone, and restoring the window brings the plain title
        // back.
        if (GetItemText(titleItemId, item, 512) > 0) {
            text.Assign(item);
            text.Append(L", ");
        }
    }
    text.Append(savedTitle.GetBuffer() ? savedTitle.GetBuffer() : L"");
    SetWindowTextW(window, text.GetBuffer() ? text.GetBuffer() : L"");
}

BOOL cDlgBase::OnInitMenuPopup(HMENU menu)
{
    if (!menu)
        return FALSE;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        const UINT id = GetMenuItemID(menu, i);
        // GetMenuItemID gives -1 for an item that opens a submenu; such an item has no command of
        // its own to update.
        if (id != static_cast<UINT>(-1))
            OnInitMenuItem(menu, id);
    }
    return TRUE;
}

INT_PTR cDlgBase::DialogProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Tested before the switch, so a range that included a standard message would take it away
    // from the cases below.
    if (message >= userLow && message <= userHigh)
        return OnUserMessage(message, wParam, lParam);
    switch (message) {
    case WM_DESTROY:
        return OnDestroy();
    case WM_SIZE:
        UpdateTitle();
        // The children are placed before OnSize runs, so an override sees their new positions and
        // can adjust them.
        layout.Step(LOWORD(lParam), HIWORD(lParam));
        OnSize(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_NOTIFY: {
        const LRESULT r = OnNotify(reinterpret_cast<NMHDR*>(lParam));
        // The sender of WM_NOTIFY gets its answer through DWLP_MSGRESULT; the return value itself
        // only says whether the message was handled.
        SetWindowLongPtrW(window, DWLP_MSGRESULT, r);
        return r;
    }
    case WM_HELP:
        OnHelp(reinterpret_cast<HELPINFO*>(lParam));
        return 0;
    case WM_INITDIALOG:
        layout.Init(window);
        return OnInitDialog();
    case WM_COMMAND:
        return OnCommandMsg(wParam, lParam);
    case WM_HSCROLL:
    case WM_VSCROLL:
        return OnScroll(message == WM_VSCROLL ? 1 : 0, reinterpret_cast<HWND>(lParam), HIWORD(wParam),
                        LOWORD(wParam));
    case WM_INITMENUPOPUP:
        return OnInitMenuPopup(reinterpret_cast<HMENU>(wParam));
    default:
        return 0;
    }
}

// ---- cInterceptor ----

bool cInterceptor::Attach(HWND control)
{
    if (!control || !IsWindow(control))
        return false;
    WNDPROC previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC));
    Pair pair{control, previous};
    // The pair is stored first and the procedure swapped last, because InterceptProc needs both
    // the pair and the user data from its very first message. The control's own GWLP_USERDATA
    // value is overwritten.
    if (!pairs.AddItem(pair))
        return false;
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&InterceptProc));
    return true;
}

bool cInterceptor::Detach(HWND control)
{
    // Null releases every control and empties the list. A single detach only clears the window in
    // its pair; the entry stays but matches no window any more.
    if (!control) {
        for (int32_t i = pairs.GetCount() - 1; i >= 0; --i) {
            Pair& p = pairs[i];
            if (p.window) {
                SetWindowLongPtrW(p.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(p.previous));
                p.window = nullptr;
            }
        }
        pairs.RemoveAllItems();
        return true;
    }
    for (int32_t i = pairs.GetCount() - 1; i >= 0; --i) {
        Pair& p = pairs[i];
        if (p.window == control) {
            SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(p.previous));
            p.window = nullptr;
            return true;
        }
    }
    return false;
}

LRESULT CALLBACK cInterceptor::InterceptProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    cInterceptor* self = reinterpret_cast<cInterceptor*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self)
        return -1;
    for (int32_t i = self->pairs.GetCount() - 1; i >= 0; --i) {
        // A copy, so the previous procedure is still at hand if Filter detaches the control or
        // changes the list. The search runs from the newest pair back.
        const Pair p = self->pairs[i];
        if (p.window != hwnd)
            continue;
        LRESULT result = 0;
        // True from Filter passes the message on to the control; false ends it with the result
        // Filter stored, or 0 if it stored none.
        if (self->Filter(&result, hwnd, message, wParam, lParam))
            // The wide call keeps the control's Unicode texts intact.
            return CallWindowProcW(p.previous, hwnd, message, wParam, lParam);
        return result;
    }
    return -1;
}

// ---- tooltips and toolbars ----

BOOL FillToolTipInfoW(HINSTANCE instance, NMTTDISPINFOW* request, UINT stringId)
{
    if (!request)
        return TRUE;
    // TTF_DI_SETITEM makes the tooltip keep the answer, so it does not ask for this item again.
    request->uFlags = TTF_DI_SETITEM;
    if (CTranslatorDll* t = activeTranslation()) {
        t->TranslateResString(request->szText, 80, instance, stringId, true);
        // The text is held in the request's own 80 character buffer, so nothing has to be
        // allocated or freed.
        request->lpszText = request->szText;
        if (t->IsRightToLeft())
            request->uFlags |= TTF_RTLREADING;
        return TRUE;
    }
    // Without a translation the tooltip loads the string itself from this module by its id.
    request->hinst = instance;
    request->lpszText = MAKEINTRESOURCEW(stringId);
    return TRUE;
}

BOOL FillToolTipInfoA(HINSTANCE instance, NMTTDISPINFOA* request, UINT stringId)
{
    if (!request)
        return TRUE;
    request->uFlags = TTF_DI_SETITEM;
    if (CTranslatorDll* t = activeTranslation()) {
        wchar_t wide[80] = {0};
        t->TranslateResString(wide, 80, instance, stringId, true);
        request->szText[0] = 0;
        // The conversion fails when the text needs more than 80 bytes, which is possible in a
        // double-byte code page, and may then leave no terminator; the last byte is therefore set
        // to 0. An empty result falls through to the untranslated resource string.
        WideCharToMultiByte(CP_ACP, 0, wide, -1, request->szText, 80, nullptr, nullptr);
        request->szText[79] = 0;
        if (request->szText[0]) {
            request->lpszText = request->szText;
            if (t->IsRightToLeft())
                request->uFlags |= TTF_RTLREADING;
            return TRUE;
        }
    }
    request->hinst = instance;
    request->lpszText = MAKEINTRESOURCEA(stringId);
    return TRUE;
}

LRESULT EnableToolbarButton(HWND toolbar, int commandId, BOOL enable)
{
    // Just the low 16 bits of enable are sent, so pass TRUE or FALSE; a value such as 0x10000
    // would disable the button.
    return SendMessageW(toolbar, TB_ENABLEBUTTON, static_cast<WPARAM>(commandId), MAKELPARAM(LOWORD(enable), 0));
}
