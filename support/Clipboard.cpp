// Clipboard text in and out.
#include "support/Clipboard.h"

#include <cstring>

#include "support/Instance.h"

namespace {

// Units before the first NUL within at most limit units.
size_t BoundedLenW(const wchar_t* p, size_t limit)
{
    size_t n = 0;
    // The limit is tested before p[n], so a block without a terminator is never read at index
    // limit, and a limit of 0 reads nothing.
    while (n < limit && p[n])
        ++n;
    return n;
}

size_t BoundedLenA(const char* p, size_t limit)
{
    size_t n = 0;
    while (n < limit && p[n])
        ++n;
    return n;
}

// The warning for a clipboard that holds no text.
void ReportEmpty(HWND owner, bool quiet)
{
    if (!quiet)
        ShowMessageBox(owner, L"Clipboard is empty", L"Warning", MB_ICONINFORMATION);
}

// Unicode wins whenever the system can supply it, also by conversion; otherwise the first text
// format in enumeration order decides. The clipboard must already be open, because the enumeration
// fails without that. A result of 0 means that there is no text format.
UINT FindTextFormat()
{
    if (IsClipboardFormatAvailable(CF_UNICODETEXT))
        return CF_UNICODETEXT;
    for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f))
        if (f == CF_TEXT || f == CF_OEMTEXT || f == CF_UNICODETEXT)
            return f;
    return 0;
}

} // namespace

bool IsClipboardEmpty(HWND owner)
{
    if (!OpenClipboard(owner))
        return false;
    bool empty = true;
    for (UINT f = EnumClipboardFormats(0); f != 0 && empty; f = EnumClipboardFormats(f)) {
        HANDLE h = GetClipboardData(f);
        // A format can be listed and still yield no handle, so a listing alone does not count as
        // content.
        if (!h)
            continue;
        // The lock is only a probe and is released at once; the first success ends the loop
        // through its condition.
        if (GlobalLock(h)) {
            GlobalUnlock(h);
            empty = false;
        }
    }
    CloseClipboard();
    return empty;
}

bool ClearClipboard(HWND owner)
{
    if (!OpenClipboard(owner))
        return false;
    // The result is kept instead of returned, so the clipboard is closed even when emptying fails.
    // For the same reason CloseClipboard stands on the left of the && below.
    const bool ok = EmptyClipboard() != 0;
    return CloseClipboard() != 0 && ok;
}

bool SetClipboardText(HWND owner, const wchar_t* text, int32_t count)
{
    if (!text)
        return false;
    size_t n = count < 0 ? wcslen(text) : static_cast<size_t>(count);
    // Keeps (n + 1) * sizeof(wchar_t) from wrapping round, which would allocate less than the copy
    // writes.
    if (n >= (SIZE_MAX / sizeof(wchar_t)) - 1)
        return false;
    if (!OpenClipboard(owner))
        return false;
    bool ok = false;
    if (EmptyClipboard()) {
        // The clipboard takes movable global memory. The extra unit holds the terminator, so a
        // text of 3 units needs 4 units, or 8 bytes.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (n + 1) * sizeof(wchar_t));
        if (block) {
            wchar_t* p = static_cast<wchar_t*>(GlobalLock(block));
            if (p) {
                memcpy(p, text, n * sizeof(wchar_t));
                p[n] = 0;
                GlobalUnlock(block);
                // Once the clipboard has taken the block the system owns it.
                ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
            }
            // Reached with ok false when the lock failed or the clipboard refused the block; it
            // still belongs to this function then.
            if (!ok)
                GlobalFree(block);
        }
    }
    CloseClipboard();
    return ok;
}

bool GetClipboardText(HWND owner, cWCS& out, bool quiet)
{
    if (!OpenClipboard(owner))
        return false;
    const UINT format = FindTextFormat();
    if (format == 0) {
        CloseClipboard();
        ReportEmpty(owner, quiet);
        return false;
    }
    bool result = false;
    // Kept apart from result: data that cannot be obtained or locked makes the call fail without
    // the warning, which is meant for text of length zero.
    bool empty = false;
    HANDLE h = GetClipboardData(format);
    const void* p = h ? GlobalLock(h) : nullptr;
    if (p) {
        // Another process wrote this block: measure the text within the
        // block's own size, never past it.
        const size_t bytes = GlobalSize(h);
        if (format == CF_UNICODETEXT) {
            // GlobalSize counts bytes, so a block of 10 bytes holds at most 5 units.
            const size_t n = BoundedLenW(static_cast<const wchar_t*>(p), bytes / sizeof(wchar_t));
            empty = n == 0;
            if (n > 0 && n <= INT32_MAX)
                result = out.Append(static_cast<const wchar_t*>(p), static_cast<int32_t>(n)) != 0;
        } else {
            const size_t n = BoundedLenA(static_cast<const char*>(p), bytes);
            empty = n == 0;
            if (n > 0 && n <= INT32_MAX)
                result = out.AppendMbs(static_cast<const char*>(p), static_cast<int32_t>(n), -1) != 0;
        }
        result = result && !out.IsEmpty();
        GlobalUnlock(h);
    }
    CloseClipboard();
    // The box is shown once the clipboard is free again.
    if (empty)
        ReportEmpty(owner, quiet);
    return result;
}
