// The clipboard request's texts: the clipboard read, decoded or kept for
// encoding, and the decoding of an armoured text for a window.
#include "app/ClipboardRequest.h"

#include "app/MessageDecoding.h"
#include "app/Module.h"
#include "resources/resource.h"
#include "support/Clipboard.h"
#include "support/Instance.h"
#include "support/ResStrings.h"
#include "support/SystemInfo.h"

bool IsArmouredText(const wchar_t* text, int32_t length)
{
    cSecureBuffer message;
    return DearmorText(message, text, length);
}

DecodeOutcome DecodeForWindow(HWND owner, const wchar_t* text, int32_t length, uint32_t captionId,
                              uint32_t infoId, cWCS& plain, cWCS& info)
{
    cWCStr caption, infoFormat;
    caption.LoadResString(GetModuleInstance(), captionId);
    infoFormat.LoadResString(GetModuleInstance(), infoId);
    cWCStr decoded, status;
    bool cancelled = false;
    if (!DecodeTextAndReport(owner, decoded, text, length, &status, caption.GetBuffer(), infoFormat.GetBuffer(),
                             65001, &cancelled))
        return kDecodeFailed;
    if (cancelled)
        return kDecodeCancelled;
    plain.Assign(decoded.GetBuffer() ? decoded.GetBuffer() : L"", decoded.GetLength());
    info.Assign(status.GetBuffer() ? status.GetBuffer() : L"", status.GetLength());
    return kDecoded;
}

void BuildClipboardTexts(HWND owner, uint32_t flags, ClipboardTexts& out)
{
    out.encoded.Assign(L"", 0);
    out.plain.Assign(L"", 0);
    out.info.Assign(L"", 0);
    if (!(flags & (kClipboardDecodeOrOpen | kClipboardDecode | kClipboardOpen)))
        return;
    cWCStr clip;
    GetClipboardText(owner, clip, true);
    const wchar_t* text = clip.GetBuffer() ? clip.GetBuffer() : L"";
    const int32_t length = clip.GetLength();
    bool decode = (flags & kClipboardDecode) != 0;
    if (flags & kClipboardDecodeOrOpen) {
        decode = IsArmouredText(text, length);
        if (!decode) {
            out.plain.Assign(text, length);
            return;
        }
    }
    if (decode) {
        // A failure has shown its message; the window still opens with the
        // clipboard text in the encoded pane.
        DecodeForWindow(owner, text, length, IDS_CAPTION_CLIPBOARD, IDS_INFO_CLIPBOARD, out.plain, out.info);
        out.encoded.Assign(text, length);
        return;
    }
    out.plain.Assign(text, length);
}
