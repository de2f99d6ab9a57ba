// The Utility window: the module's main window with the plain pane above and
// the encoded pane below, the Encode and Decode buttons, the "Encode by:"
// list, the status line, the toolbar and the menu. It serves later clipboard
// requests of its process too (WM_USER+1).
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/PublicKeyEncoding.h"
#include "app/UtilityToolbar.h"
#include "support/WideString.h"
#include "support/dialogs/Dialog.h"

class cSplitter;

// The message by which a clipboard request is handed to an open window;
// wParam holds the request's flags.
enum : UINT { kMsgClipboardRequest = WM_USER + 1 };
// The window property that marks a Utility window (set while it runs).
extern const wchar_t kUtilityWindowProperty[];

// A label's base caption, rewritten with the byte size of its pane.
class cUpdateInfoStr : public cWCStr {
public:
    // Enables control when the edit holds text; the label shows its base
    // caption (taken from it the first time), followed by the text's size
    // in bytes when there is text. True when the edit is empty.
    bool Update(HWND edit, HWND control, HWND label);

private:
    bool haveBase_ = false;
};

class cDlgGlyphseal : public cDlgBase, public cInterceptor {
public:
    cDlgGlyphseal(const wchar_t* encoded, int32_t encodedLength, const wchar_t* plain, int32_t plainLength,
                  const wchar_t* info, const UtilityEnvironment& env = UtilityEnvironment());
    ~cDlgGlyphseal() override;

    BOOL OnInitDialog() override;
    INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnNotify(NMHDR* header) override;
    bool OnDestroy() override;
    bool OnCommand(int id, HWND control, int code) override;
    BOOL Filter(LRESULT* result, HWND window, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        return FilterPaneMessage(result, window, message, wParam, lParam);
    }
    BOOL FilterPaneMessage(LRESULT* result, HWND pane, UINT message, WPARAM wParam, LPARAM lParam);

    bool SetTexts(const wchar_t* encoded, int32_t encodedLength, const wchar_t* plain, int32_t plainLength,
                  const wchar_t* info);
    bool OnEncode();
    bool OnDecode();
    int OnClipboardRequest(uint32_t flags);
    void OnEncodeByChange(bool pickAtOnce);
    bool BrowseForPublicKey();
    void UpdatePaneState();

    // Toolbar, menu state and menu icons (through UtilityToolbar).
    void RefreshMenuState(bool refreshOnly);
    void RefreshToolbarState();

    // The window's own recipient key (empty: the password road).
    const RecipientKey& Recipient() const { return recipient; }
    const wchar_t* RecipientText() const { return recipientText.GetBuffer() ? recipientText.GetBuffer() : L""; }

    cWCStr encodedText;
    cWCStr plainText;
    cSplitter* splitter = nullptr;
    cUtilityToolbar* toolbar = nullptr;
    const wchar_t* infoText;
    int32_t lastWidth = 0, lastHeight = 0;
    uint8_t listGuard = 0;
    cWCStr recipientText;
    UtilityEnvironment environment;

private:
    void RunCommand(int id, int code);
    void BeginCommand();
    void EndCommand();
    void ForgetRecipient();
    void FillPanes();
    void SetPaneText(int id, const wchar_t* text, int32_t length);
    bool PaneText(int id, cWCStr& out) const;
    void RestorePlacement();
    void MoveBarBy(int32_t d);
    void SavePlacement();
    void MailEncodedPane();

    RecipientKey recipient;
    HICON smallIcon = nullptr, bigIcon = nullptr;
    // Commands that run a modal loop (prompts, dialogs, decodings) count
    // here; a clipboard request that arrives meanwhile waits for their end.
    int32_t commandDepth = 0;
    bool requestPending = false;
    uint32_t pendingFlags = 0;
    bool ending = false;  // EndDialog was called
    bool counted = false; // counted among the open windows
};

// The number of Utility windows of this process that are open.
int32_t OpenUtilityWindowCount();
