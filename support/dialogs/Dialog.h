// The dialog framework: dialog objects bound to Win32 dialogs made from
// resource templates, one shared dialog procedure, a message cracker with an
// anchored layout, and a mix-in that subclasses controls.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

#include "support/Arrays.h"
#include "support/Instance.h"
#include "support/WideString.h"

// Places a rectangle at px and py percent of the screen (the screen size
// from the system metrics, or the one given), keeping its size.
void PlaceRectOnScreen(RECT* rect, int px, int py);
void PlaceRectOnScreenIn(RECT* rect, int px, int py, int screenWidth, int screenHeight);
void PlaceWindowOnScreen(HWND window, int px, int py);

// Sets WS_EX_LAYOUTRTL in a dialog template copy (DLGTEMPLATEEX when its
// second WORD is the 0xFFFF signature, else DLGTEMPLATE); false when the
// copy is too short.
bool SetTemplateLayoutRtl(void* copy, uint32_t size);

class cDlg : public virtual cDlgFuncsHolder {
public:
    enum : uint32_t { kMinWidth = 1, kMinHeight = 2, kMaxWidth = 4, kMaxHeight = 8 };
    typedef void (*MessageCallback)(cDlg* dlg, UINT message, WPARAM wParam, LPARAM lParam);

    explicit cDlg(UINT iconId = 0);
    virtual ~cDlg();
    cDlg(const cDlg&) = delete;
    cDlg& operator=(const cDlg&) = delete;

    virtual INT_PTR DoModal(HINSTANCE inst, UINT templateId, HWND owner, DLGPROC chained = nullptr);
    virtual HWND Create(HINSTANCE inst, UINT templateId, HWND parent, DLGPROC chained);
    virtual HWND CreateNoParam(HINSTANCE inst, UINT templateId, HWND parent)
    {
        return Create(inst, templateId, parent, nullptr);
    }
    virtual const wchar_t* GetHelpPath(wchar_t* buffer, int32_t size);
    virtual void OnHelp(HELPINFO*) {}
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual INT_PTR OnPreMessage(UINT, WPARAM, LPARAM) { return 0; }

    void* LoadTemplate(UINT templateId);
    void SetIcons(UINT iconId);
    void SetIcon(UINT iconId, bool big);

    BOOL SetItemText(int id, const wchar_t* text) { return SetDlgItemTextW(window, id, text); }
    // Always NUL-terminated; returns the units read.
    int32_t GetItemText(int id, wchar_t* buffer, int32_t size);
    HWND GetItem(int id) const { return ::GetDlgItem(window, id); }
    HWND GetHwnd() const { return window; }

    static INT_PTR CALLBACK DialogProcThunk(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    uint8_t modeless = 0;
    cMemBuffer templateCopy;
    UINT templateId = 0;
    UINT iconId;
    uint8_t isNt;
    uint8_t topmost = 0;
    DLGPROC chainedProc = nullptr;
    uint32_t sizeLimits = 0;
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    cWCStr unusedText;
    uint8_t helpButton = 0;
    MessageCallback callback = nullptr;
};

struct LayoutChild {
    HWND child;
    uint32_t flags;
    RECT given;   // last rectangle given to the child, zero before the first step
    RECT initial; // at set-up
    uint8_t wasHidden;
    LayoutChild* next;
};

class cDlgLayout {
public:
    enum : uint32_t {
        kMoveRight = 1, kMoveDown = 2, kStretchWidth = 4, kStretchHeight = 8, kKeepCentreOffset = 16,
        kHalfDown = 32, kCentreStretch = 64, kRightFromCentre = 128
    };
    cDlgLayout() = default;
    ~cDlgLayout();
    cDlgLayout(const cDlgLayout&) = delete;
    cDlgLayout& operator=(const cDlgLayout&) = delete;

    void Init(HWND dialog);
    bool SetAnchor(HWND child, uint32_t flags);
    bool SetItemAnchor(int id, uint32_t flags);
    void Step(int width, int height);
    const LayoutChild* Find(HWND child) const;

    int32_t width = 0, height = 0;
    HWND dialog = nullptr;
    RECT client{};
    LayoutChild* head = nullptr;
};

class cDlgBase : public virtual cDlg {
public:
    explicit cDlgBase(UINT iconId = 0) : cDlg(iconId) {}

    virtual LRESULT OnNotify(NMHDR*) { return 0; }
    virtual bool OnDestroy() { return false; }
    virtual void OnSize(int, int) {}
    virtual INT_PTR OnCommandMsg(WPARAM wParam, LPARAM lParam)
    {
        return OnCommand(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
    }
    virtual bool OnCommand(int id, HWND control, int code);
    virtual bool OnScroll(int vertical, HWND bar, int position, int request) { (void)vertical, (void)bar, (void)position, (void)request; return false; }
    virtual bool OnInitMenuItem(HMENU, UINT) { return false; }
    virtual void UpdateTitle();
    virtual LRESULT OnUserMessage(UINT, WPARAM, LPARAM) { return 0; }

    INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitMenuPopup(HMENU menu);

    int titleItemId = 0;
    cWCStr savedTitle;
    bool titleSaved = false;
    cDlgLayout layout;
    UINT userLow = WM_USER, userHigh = WM_USER;
};

// Subclasses controls so that the filter sees their messages first.
class cInterceptor {
public:
    struct Pair {
        HWND window;
        WNDPROC previous;
    };
    cInterceptor() = default;
    virtual ~cInterceptor() = default;
    // TRUE: the message goes on to the control's own procedure.
    virtual BOOL Filter(LRESULT* result, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        (void)result, (void)window, (void)message, (void)wParam, (void)lParam;
        return TRUE;
    }
    bool Attach(HWND control);
    bool Detach(HWND control);
    static LRESULT CALLBACK InterceptProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    cArray<Pair> pairs;
};

BOOL FillToolTipInfoW(HINSTANCE instance, NMTTDISPINFOW* request, UINT stringId);
BOOL FillToolTipInfoA(HINSTANCE instance, NMTTDISPINFOA* request, UINT stringId);
LRESULT EnableToolbarButton(HWND toolbar, int commandId, BOOL enable);
