// The defaults of the decoding's user interface: the system's message boxes,
// the wait window and cursor named in it, and the module's string table.
#include "app/DecodeUi.h"

#include <cstdarg>

#include "app/Module.h"
#include "resources/resource.h"

bool cDecodeUi::AskPassword(const wchar_t*, const wchar_t*, cPasswordBuffer&) { return false; }

int cDecodeUi::ShowMessage(HWND owner, const wchar_t* text, const wchar_t* caption, uint32_t flags)
{
    return MessageBoxW(owner && IsWindow(owner) ? owner : nullptr, text, caption, flags);
}

void cDecodeUi::ShowWaitWindow(bool show)
{
    if (waitWindow && IsWindow(waitWindow))
        ShowWindow(waitWindow, show ? SW_SHOW : SW_HIDE);
}

void cDecodeUi::SetWaitCursor(bool on)
{
    if (on) {
        HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        if (!savedCursor_)
            savedCursor_ = previous;
    } else if (savedCursor_) {
        SetCursor(savedCursor_);
        savedCursor_ = nullptr;
    }
}

bool cDecodeUi::LoadText(uint32_t id, cWCS& out) { return LoadModuleText(id, out); }

void cDecodeUi::FormatText(cWCSF& out, uint32_t id, const wchar_t* fallback, ...)
{
    cWCS format;
    LoadText(id, format);
    va_list args;
    va_start(args, fallback);
    FormatOrFallbackV(out, format.GetBuffer(), fallback, args);
    va_end(args);
}

int cDecodeUi::Ask(const wchar_t* text, uint32_t flags)
{
    cWCStr caption;
    LoadText(IDS_PRODUCT_NAME, caption);
    return ShowMessage(GetOwner(), text, caption.GetBuffer(), flags);
}

int cDecodeUi::AskText(uint32_t id, uint32_t flags)
{
    cWCStr text;
    LoadText(id, text);
    return Ask(text.GetBuffer(), flags);
}

void cDecodeUi::ShowPasswordInvalid() { AskText(IDS_PASSWORD_INVALID, MB_ICONINFORMATION); }
