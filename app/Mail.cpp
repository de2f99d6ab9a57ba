// Simple MAPI mail: the message is built from 8-bit texts and handed to the
// mail client's compose dialog.
#include "app/Mail.h"

#include <cstring>
#include <cwchar>

#include "support/DllLoad.h"
#include "support/Instance.h"
#include "support/WideString.h"

namespace {

MapiSendMailFn g_sendHook = nullptr;
const wchar_t* g_moduleOverride = nullptr;

const int32_t kRecipientBytes = 1024;

// The system folder's mapi32.dll by its full path: a copy planted in the
// current or the host's folder is never picked up.
bool MapiModulePath(wchar_t* out, UINT units)
{
    if (g_moduleOverride) {
        if (wcslen(g_moduleOverride) >= units)
            return false;
        wcscpy(out, g_moduleOverride);
        return true;
    }
    return GetSystemModulePath(out, static_cast<int32_t>(units), L"mapi32.dll");
}

// Simple MAPI's MAPISendMail takes its texts in the ANSI code page.
const int32_t kMapiCodePage = CP_ACP;

// 8-bit text in the ANSI code page, at most limit bytes with its NUL; a
// longer text is cut at a character boundary.
void ToLimitedMbs(cMbsBuf& out, const wchar_t* prefix, const wchar_t* text, int32_t limit)
{
    cWCS whole;
    whole.Assign(prefix ? prefix : L"", -1);
    whole.Append(text ? text : L"", -1);
    int32_t units = whole.GetLength();
    // Each unit takes at least one byte: start from what can fit at all.
    if (units > limit - 1)
        units = limit - 1;
    if (units > 0 && units < whole.GetLength() && whole.GetBuffer()[units - 1] >= 0xD800 &&
        whole.GetBuffer()[units - 1] < 0xDC00)
        --units;
    while (units > 0) {
        const int32_t need = WideCharToMultiByte(static_cast<UINT>(kMapiCodePage), 0, whole.GetBuffer(), units,
                                                 nullptr, 0, nullptr, nullptr);
        if (need > 0 && need < limit)
            break;
        --units;
        // Never split a surrogate pair.
        if (units > 0 && whole.GetBuffer()[units - 1] >= 0xD800 && whole.GetBuffer()[units - 1] < 0xDC00)
            --units;
    }
    if (units <= 0)
        out.Set("", 0);
    else
        out.AssignWide(whole.GetBuffer(), units, false, kMapiCodePage);
}

} // namespace

void MailAddressFromRecipient(cWCS& out, const wchar_t* recipient)
{
    const wchar_t* text = recipient ? recipient : L"";
    const wchar_t* open = wcschr(text, L'<');
    const wchar_t* close = open ? wcschr(open, L'>') : nullptr;
    // Exactly one pair, opened before it is closed: the address is inside.
    const bool onePair = open && close && !wcschr(open + 1, L'<') && !wcschr(close + 1, L'>') &&
                         wcschr(text, L'>') == close;
    if (onePair)
        out.Assign(open + 1, static_cast<int32_t>(close - open - 1));
    else
        out.Assign(text, -1);
}

void SetMapiSendMailForTest(MapiSendMailFn fn) { g_sendHook = fn; }
void SetMapiModuleForTest(const wchar_t* path) { g_moduleOverride = path; }

void MapiResultText(uint32_t result, wchar_t* out, int32_t outUnits)
{
    if (!out || outUnits < 1)
        return;
    const wchar_t* text = nullptr;
    switch (result) {
    case SUCCESS_SUCCESS:
    case MAPI_USER_ABORT:
        text = L"";
        break;
    case MAPI_E_FAILURE:
        text = L"E_FALURE";
        break;
    case MAPI_E_LOGIN_FAILURE:
        text = L"LOGON_FAILURE";
        break;
    case MAPI_E_DISK_FULL:
        text = L"DISK_FULL";
        break;
    case MAPI_E_ATTACHMENT_NOT_FOUND:
        text = L"ATTACHMENT_NOT_FOUND";
        break;
    default:
        break;
    }
    if (text)
        swprintf(out, static_cast<size_t>(outUnits), L"%ls", text);
    else
        swprintf(out, static_cast<size_t>(outUnits), L"number: 0x%X", result);
}

int32_t SendMailByMapi(HWND owner, const wchar_t* attachmentPath, const wchar_t* recipientName,
                       const wchar_t* recipientAddress, const char* subject, const char* body,
                       const char* attachmentName, bool quiet)
{
    // Bound for this call only; released when the call ends.
    CDll mapi;
    MapiSendMailFn send = g_sendHook;
    if (!send) {
        wchar_t path[MAX_PATH];
        if (!MapiModulePath(path, MAX_PATH))
            return -1;
        if (!mapi.Load(false, path, "MAPISendMail", true) || !mapi.getProc())
            return -1;
        send = reinterpret_cast<MapiSendMailFn>(mapi.getProc());
    }

    MapiRecipDesc recipient;
    std::memset(&recipient, 0, sizeof recipient);
    cMbsBuf name, address;
    const bool addressed = recipientAddress && recipientAddress[0];
    if (addressed) {
        cWCS mailbox;
        MailAddressFromRecipient(mailbox, recipientAddress);
        ToLimitedMbs(name, nullptr, recipientName ? recipientName : recipientAddress, kRecipientBytes);
        ToLimitedMbs(address, L"SMTP:", mailbox.GetBuffer(), kRecipientBytes);
        recipient.ulRecipClass = MAPI_TO;
        recipient.lpszName = name.GetData();
        recipient.lpszAddress = address.GetData();
    }

    MapiFileDesc file;
    std::memset(&file, 0, sizeof file);
    cMbsBuf filePath;
    const bool attached = attachmentPath && attachmentPath[0];
    if (attached) {
        filePath.AssignWide(attachmentPath, -1, false, kMapiCodePage);
        file.nPosition = static_cast<ULONG>(-1);
        file.lpszPathName = filePath.GetData();
        file.lpszFileName = const_cast<char*>(attachmentName);
    }

    MapiMessage message;
    std::memset(&message, 0, sizeof message);
    message.lpszSubject = const_cast<char*>(subject);
    message.lpszNoteText = const_cast<char*>(body);
    message.flFlags = MAPI_UNREAD | MAPI_SENT; // 5
    message.nRecipCount = addressed ? 1 : 0;
    message.lpRecips = addressed ? &recipient : nullptr;
    message.nFileCount = attached ? 1 : 0;
    message.lpFiles = attached ? &file : nullptr;

    const ULONG_PTR ui = reinterpret_cast<ULONG_PTR>(owner);
    ULONG result = send(0, ui, &message, MAPI_DIALOG | MAPI_NEW_SESSION, 0);
    if (result == MAPI_E_LOGIN_FAILURE)
        result = send(0, ui, &message, MAPI_DIALOG | MAPI_LOGON_UI, 0);
    if (quiet || result == SUCCESS_SUCCESS || result == MAPI_USER_ABORT)
        return static_cast<int32_t>(result);

    wchar_t code[64];
    MapiResultText(result, code, 64);
    wchar_t text[160];
    swprintf(text, 160, L"E-mail cannot be send (error %ls)", code);
    ShowMessageBox(owner, text, L"Send e-Mail", MB_SYSTEMMODAL | MB_ICONERROR);
    return static_cast<int32_t>(result);
}

int32_t SendMailText(HWND owner, const wchar_t* attachmentPath, const wchar_t* recipientName,
                     const wchar_t* recipientAddress, const wchar_t* subject, const wchar_t* body,
                     const wchar_t* attachmentName, bool quiet)
{
    const int32_t cp = kMapiCodePage;
    cMbsBuf subject8(subject ? subject : L"", -1, false, cp);
    cMbsBuf body8(body ? body : L"", -1, false, cp);
    cMbsBuf name8;
    if (attachmentName)
        name8.AssignWide(attachmentName, -1, false, cp);
    if (!subject8.GetData() || !body8.GetData())
        return -1;
    return SendMailByMapi(owner, attachmentPath, recipientName, recipientAddress, subject8.GetData(),
                          body8.GetData(), attachmentName ? name8.GetData() : nullptr, quiet);
}

bool MailEncodedText(HWND owner, const wchar_t* recipient, const wchar_t* encodedText)
{
    return SendMailText(owner, nullptr, recipient, recipient, L"Encrypted message", encodedText, nullptr,
                        false) == 0;
}
