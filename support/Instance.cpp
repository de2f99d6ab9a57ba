#include "support/Instance.h"

#include <atomic>
#include <cstring>
#include <cwchar>

#include "support/Arrays.h"
#include "support/ResStrings.h"
#include "support/StartupOrder.h"
#include "support/StringTable.h"
#include "support/Translation.h"

namespace {

std::atomic<MessageBoxHook> g_messageBoxHook{nullptr};

} // namespace

void SetMessageBoxHookForTest(MessageBoxHook hook) { g_messageBoxHook.store(hook); }

// The last of the module's globals to be made, the first to go.
GS_STARTUP(kStartInstanceRecord) cInstanceHolder g_instanceHolder;

// ---- cInstanceHolder ----

cInstanceHolder::cInstanceHolder(HINSTANCE inst) : instance(nullptr), owner(nullptr), title(nullptr), savedCursor(nullptr)
{
    SetHeapStr(&title, L"", 0);
    if (inst)
        Init(inst, nullptr);
}

cInstanceHolder::~cInstanceHolder() { FreeHeapStr(&title); }

void cInstanceHolder::Init(HINSTANCE inst, HWND ownerWindow)
{
    if (inst)
        instance = inst;
    if (ownerWindow)
        owner = ownerWindow;
}

HWND cInstanceHolder::GetOwner() const { return (owner && IsWindow(owner)) ? owner : GetDesktopWindow(); }

const wchar_t* cInstanceHolder::SetTitle(const wchar_t* text)
{
    SetHeapStr(&title, text ? text : L"", -1);
    return title;
}

void cInstanceHolder::SetSysCursor(int cursorId)
{
    savedCursor = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(cursorId)));
}

void cInstanceHolder::RestoreCursor() { SetCursor(savedCursor); }

int cInstanceHolder::ShowMessageIds(UINT textId, UINT captionId, UINT flags)
{
    return ShowMessageFmt(L"", captionId, textId, flags);
}

int cInstanceHolder::ShowMessageFmt(const wchar_t* argument, UINT captionId, UINT formatId, UINT flags)
{
    cWCSF text;
    if (formatId) {
        cWCS format;
        format.LoadResString(instance, formatId, true, true);
        text.Format(format.GetBuffer(), argument ? argument : L"");
    } else {
        text.Assign(argument ? argument : L"", -1);
    }
    cWCS caption;
    caption.LoadResString(instance, captionId, true, true);
    return ShowMessageBox(GetOwner(), text.GetBuffer(), caption.GetBuffer(), flags);
}

// ---- cDlgFuncsHolder ----

const wchar_t* cDlgFuncsHolder::ChooseCaption(const wchar_t* caption)
{
    if (caption)
        return caption;
    if (title && title[0])
        return title;
    HWND parent = window ? GetParent(window) : nullptr;
    HWND from = parent ? parent : window;
    if (from) {
        cWCS text;
        text.FillFromWindow(from);
        if (text.GetBuffer() && text.GetBuffer()[0])
            return g_instanceHolder.SetTitle(text.GetBuffer());
    }
    return title ? title : L"";
}

int cDlgFuncsHolder::ShowResMessage(UINT textId, UINT flags, const wchar_t* caption)
{
    return DlgMessageBox(instance, window, textId, flags, ChooseCaption(caption));
}

int cDlgFuncsHolder::ShowMessage(const wchar_t* text, UINT flags, const wchar_t* caption)
{
    return ShowOwnerMessageBox(window, text, flags, ChooseCaption(caption));
}

// ---- message boxes ----

int ShowMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT flags)
{
    CTranslatorDll* t = GetActiveTranslation();
    if (t && t->IsRightToLeft())
        flags |= MB_RIGHT | MB_RTLREADING;
    if (owner && !IsWindow(owner))
        owner = GetDesktopWindow();
    if (MessageBoxHook hook = g_messageBoxHook.load())
        return hook(owner, text ? text : L"", caption ? caption : L"", flags);
    return MessageBoxW(owner, text ? text : L"", caption, flags);
}

int ShowOwnerMessageBox(HWND owner, const wchar_t* text, UINT flags, const wchar_t* caption)
{
    wchar_t ownerText[260];
    if (!caption) {
        if (owner) {
            ownerText[0] = 0;
            if (GetWindowTextW(owner, ownerText, 260) <= 0)
                ownerText[0] = 0;
            ownerText[259] = 0;
            caption = ownerText;
        } else {
            caption = L"Attention!";
        }
    }
    return ShowMessageBox(owner, text, caption, flags);
}

int DlgMessageBox(HINSTANCE instance, HWND owner, UINT textId, UINT flags, const wchar_t* caption)
{
    wchar_t text[520];
    if (LoadResString(instance, textId, text, 520, true, true) > 0)
        return ShowOwnerMessageBox(owner, text, flags, caption);
    wchar_t error[128];
    ResourceErrorText(0, error, 128, textId);
    return ShowOwnerMessageBox(owner, error, MB_ICONERROR, L"DlgMessageBox");
}

// ---- dialog texts ----

bool SetDlgItemTextFmt(HWND dialog, int itemId, const wchar_t* text)
{
    if (!text)
        text = L"";
    // The item's text passed the placeholder check when the dialog was
    // translated (a failing translation was put back).
    wchar_t current[2048];
    current[0] = 0;
    if (GetDlgItemTextW(dialog, itemId, current, 2048) <= 0)
        current[0] = 0;
    current[2047] = 0;
    if (wcschr(current, L'%')) {
        cWCStr result;
        result.Format(current, text);
        return SetDlgItemTextW(dialog, itemId, result.GetBuffer() ? result.GetBuffer() : L"") != 0;
    }
    return SetDlgItemTextW(dialog, itemId, text) != 0;
}

bool SetDlgItemTextFmtA(HWND dialog, int itemId, const char* text)
{
    cWCSFromMbs wide(text ? text : "", -1, false, GetDefaultCodePage());
    return SetDlgItemTextFmt(dialog, itemId, wide.GetBuffer() ? wide.GetBuffer() : L"");
}
