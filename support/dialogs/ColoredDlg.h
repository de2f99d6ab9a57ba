// Information dialogs: a light header band behind the upper part of the
// dialog with transparent, bold static texts (cColoredDlg), and clickable
// link texts on top of it (cDlgHitStr).
#pragma once
#include <windows.h>

#include <cstdint>

#include "support/dialogs/Dialog.h"

// Paints a rectangle from colour 1 to colour 2: mode 0 horizontal, 1
// vertical, 2 diagonal (two triangles). Equal colours are a solid fill.
// GradientFill is bound for each call from "Msimg32.dll" of the system
// folder; false when it cannot be bound (nothing is drawn) or when it fails.
bool FillGradient(HDC dc, const RECT* rect, COLORREF colour1, COLORREF colour2, int mode);
// The same with GradientFill bound from the module at modulePath (null: the
// system's, as above).
bool FillGradientFrom(const wchar_t* modulePath, HDC dc, const RECT* rect, COLORREF colour1, COLORREF colour2,
                      int mode);

// The three bold fonts of a coloured dialog.
class cFonts {
public:
    cFonts() = default;
    ~cFonts() { DeleteFonts(); }
    cFonts(const cFonts&) = delete;
    cFonts& operator=(const cFonts&) = delete;

    // Creates the fonts that are missing for the window's device context.
    void CreateFonts(HWND window);
    void DeleteFonts();

    HFONT shellDlg10 = nullptr;
    HFONT arial12 = nullptr;
    HFONT shellDlg8 = nullptr;
};

class cColoredDlg : public cFonts, public virtual cDlg {
public:
    cColoredDlg();
    ~cColoredDlg() override;

    // Called for each static in the band before its brush is returned.
    virtual void OnStaticColor(HDC dc, HWND control) { (void)dc, (void)control; }

    INT_PTR OnPreMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Band-end, title, subtitle and logo items, the icon, the caption (copied;
    // null for none) and the gradient colour (0 for a plain band); re-runs
    // the opening set-up when the window exists.
    void SetItems(int bandEnd, int title, int subtitle, int logo, UINT icon, const wchar_t* captionText,
                  COLORREF gradient);
    // The band's bottom edge in client coordinates (the top of the band
    // rectangle).
    LONG BandBottom() const { return bandRect.top; }

    COLORREF gradientColour = 0;
    wchar_t* caption = nullptr;
    int logoItemId = 0;
    int bandEndItemId = 0;
    RECT bandRect{};
    uint8_t largeTitle = 1;
    int titleItemId = 0, subtitleItemId = 0;
    RECT* positionMemory = nullptr;
    cDlgLayout layout;
    int32_t unusedCount = 100;
    uint8_t colouring = 1;
    int32_t bandWidthLimit = 0;
    // The module the band's gradient is bound from (null: the system's).
    const wchar_t* gradientModule = nullptr;

protected:
    void SetUpOnOpen();
    INT_PTR EraseBackground(HDC dc);
    INT_PTR StaticColour(HDC dc, HWND control);
};

class cDlgHitStr : public cColoredDlg {
public:
    // A link handler receives the dialog window and the link's control id.
    typedef void (*LinkHandler)(HWND dialog, int linkId);

    // The arrays are the caller's and must outlive the dialog; targets and
    // each handler array may be null, as may each entry.
    cDlgHitStr(int32_t count, const int* ids, const wchar_t* const* targets = nullptr,
               const LinkHandler* leftHandlers = nullptr, const LinkHandler* rightHandlers = nullptr);
    ~cDlgHitStr() override;

    virtual INT_PTR OnLinkClick(WPARAM id, LPARAM unused);

    BOOL OnInitDialog() override;
    INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnPreMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The index of the link control, or -1.
    int32_t FindLink(HWND control) const;
    // The index of the link whose window holds the point (client
    // coordinates), or -1.
    int32_t LinkAt(POINT client) const;

    int32_t linkCount;
    const int* linkIds;
    const wchar_t* const* linkTargets;
    const LinkHandler* leftClick;
    const LinkHandler* rightClick;
    const LinkHandler* currentClick = nullptr;
    COLORREF linkColour = 0xFF0000;
    COLORREF textColour = 0x0A0A0A;
    HBRUSH brush = nullptr;
    HCURSOR linkCursor = nullptr;
    HCURSOR savedCursor = nullptr;

private:
    bool ownBrush = false;
};

// Whether a link text taken from a control (which a translation may have
// rewritten) may be opened: web and mail addresses only.
bool IsOpenableLinkText(const wchar_t* text);

// Test seam: receives each launch of a link instead of the shell while set
// (verb, target, and whether it is a command line for RunProcess).
typedef void (*LinkLaunchHook)(HWND dialog, const wchar_t* verb, const wchar_t* target, bool commandLine);
void SetLinkLaunchHookForTest(LinkLaunchHook hook);
