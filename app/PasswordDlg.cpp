// The password prompt and the "-password " option.
#include "app/PasswordDlg.h"

#include <cstring>
#include <cwchar>
#include <mutex>

#include "app/AppState.h"
#include "resources/resource.h"
#include "support/Registry.h"
#include "support/SystemInfo.h"

// Asks for a password in a modal dialog, or takes it once from the host's command line instead.
// RunPasswordPrompt builds a dialog with or without a confirmation edit; its DoModal first
// consults the shared option state under a lock and opens a window when no option value was found.
// On OK, DialogProc reads the edits through CheckPasswordFields straight into the caller's buffer
// and closes on acceptance, otherwise it shows the message this table holds at the returned code.
// The option value must be copied out before the command line copy is wiped.
const uint32_t kEncodePasswordMessages[kPasswordCheckCodes] = {
    IDS_PASSWORD_CHECK_ERROR, IDS_PASSWORD_CHECK_ERROR, IDS_PASSWORD_CHECK_ERROR,
    IDS_PASSWORD_EMPTY,       IDS_PASSWORD_TOO_SHORT,   IDS_PASSWORD_MISMATCH,
};

namespace {

bool isBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The option state of the process: the module's copy of the command line,
// the value taken from it, the use counter and the present flag. The value
// is taken once; after its one use both copies are wiped and only the flag
// remains, so every later prompt answers Cancel.
struct OptionState {
    std::mutex lock;
    cWMemBuffer line;
    cWMemBuffer value;
    uint32_t uses = 0;
    bool read = false;
    bool present = false;
};

// A function-local static, so the state is built at the first call and thread-safely, outside the
// module's start-up order.
OptionState& optionState()
{
    static OptionState state;
    return state;
}

} // namespace

wchar_t* ParsePasswordOption(wchar_t* line)
{
    if (!line)
        return nullptr;
    static const wchar_t kOption[] = L"-password ";
    // Minus 1 drops the terminating NUL and leaves 10 characters. The trailing blank belongs to
    // the match, so "-passwordx" is not taken for the option.
    const size_t optionLength = sizeof(kOption) / sizeof(wchar_t) - 1;
    bool quoted = false;
    for (size_t i = 0; line[i]; ++i) {
        if (line[i] == L'"') {
            quoted = !quoted;
            continue;
        }
        // An option must start the line or follow a blank: in "x-password abc" nothing matches,
        // and neither does one inside a quoted path.
        if (quoted || (i > 0 && !isBlank(line[i - 1])))
            continue;
        if (std::wcsncmp(line + i, kOption, optionLength) != 0)
            continue;
        wchar_t* p = line + i + optionLength;
        while (isBlank(*p))
            ++p;
        wchar_t* end;
        // A quoted value may hold blanks: -password "a b" c gives a b, while -password a b gives
        // a. A missing closing quote lets the value run to the end of the line.
        if (*p == L'"') {
            ++p;
            end = p;
            while (*end && *end != L'"')
                ++end;
        } else {
            end = p;
            while (*end && !isBlank(*end))
                ++end;
        }
        *end = 0;
        // Points into the caller's line, so it lives no longer than that buffer; an option with
        // nothing after it gives an empty string, not null.
        return p;
    }
    return nullptr;
}

namespace {

// The host's own buffer is only read; the module works on its copy.
const wchar_t* readOption(OptionState& s)
{
    // Assigning anew matters because parsing cuts the copy with a NUL; the pointer returned below
    // lies inside s.line and dies with its next assignment or wipe.
    if (!s.line.Assign(SkipProgramName(GetCommandLineW()), -1))
        return nullptr;
    return ParsePasswordOption(s.line.GetData());
}

} // namespace

const wchar_t* GetPasswordOption()
{
    OptionState& s = optionState();
    std::lock_guard<std::mutex> guard(s.lock);
    // Once the prompts have taken the value, no new copy is made.
    if (s.read)
        return nullptr;
    return readOption(s);
}

const wchar_t* PasswordOptionLineCopyForTest(int32_t* units)
{
    OptionState& s = optionState();
    if (units)
        *units = s.line.GetSize();
    return s.line.GetData();
}

const wchar_t* PasswordOptionValueForTest(int32_t* units)
{
    OptionState& s = optionState();
    if (units)
        *units = s.value.GetSize();
    return s.value.GetData();
}

bool PasswordOptionPresentForTest() { return optionState().present; }

int CheckPasswordFields(cPasswordBuffer* buffer, HWND passwordEdit, HWND confirmEdit, cPasswordBuffer* second)
{
    if (!buffer)
        return kPasswordAccepted;
    buffer->ReadWindow(passwordEdit);
    // With a single edit nothing is checked, so even an empty password is accepted here.
    if (!confirmEdit)
        return kPasswordAccepted;
    // Focus moves before each check, so a refused password leaves the caret in the first edit, and
    // a missing or different confirmation leaves it in the second.
    SetFocus(passwordEdit);
    const PasswordCheck check = CheckNewPassword(*buffer);
    if (check != kPasswordAccepted)
        return check;
    cPasswordBuffer fresh;
    // Without a second buffer from the caller, the confirmation is read into a local one that ends
    // with this call.
    cPasswordBuffer* other = second ? second : &fresh;
    other->ReadWindow(confirmEdit);
    SetFocus(confirmEdit);
    if (other->IsEmpty())
        return kPasswordConfirmEmpty;
    if (ConfirmationDiffers(*buffer, *other))
        return kPasswordMismatch;
    return kPasswordAccepted;
}

cPasswordDlg::cPasswordDlg(const wchar_t* info, int info_id, int password_id, const wchar_t* caption,
                           cPasswordBuffer* buffer)
    : cPasswordDlg(info, info_id, password_id, 0, nullptr, caption, buffer)
{
}

cPasswordDlg::cPasswordDlg(const wchar_t* info, int info_id, int password_id, int confirm_id,
                           const uint32_t* messages, const wchar_t* caption, cPasswordBuffer* buffer)
    : cDlg(0), infoId(info_id), password(buffer), passwordId(password_id), confirmId(confirm_id),
      messageTable(messages)
{
    if (caption)
        captionText.AssignW(caption, -1);
    if (info)
        infoText.AssignW(info, -1);
}

cPasswordDlg::~cPasswordDlg() = default;

INT_PTR cPasswordDlg::DoModal(HINSTANCE inst, UINT id, HWND owner, DLGPROC chained)
{
    OptionState& s = optionState();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.read) {
            // Set before the outcome is known: a command line without the option is also searched
            // by one prompt alone, and GetPasswordOption answers null from then on.
            s.read = true;
            const wchar_t* value = readOption(s);
            // An empty value does not count as present, so the dialog opens as usual. The copy
            // must precede the wipe below, since value points into s.line.
            if (value && *value && s.value.Assign(value, -1))
                s.present = true;
            s.line.Wipe();
            // The support library's copy of the command line holds the
            // value too.
            WipeCommandLineCopy();
        }
        if (s.present) {
            ++s.uses;
            // The first prompt gets the value and IDOK without a window; the second finds uses at
            // 2 and ends here.
            if (s.uses != 1)
                return IDCANCEL;
            // 65001 is the UTF-8 code page.
            if (password)
                password->SetText(s.value.GetData(), 65001, false);
            s.value.Wipe();
            return IDOK;
        }
    }
    return cDlg::DoModal(inst, id, owner, chained);
}

int cPasswordDlg::ShowCheckMessage(int code)
{
    if (!messageTable)
        return -1;
    // A code outside the table falls back to entry 0, the general error text, rather than reading
    // past the array.
    if (code < 0 || code >= kPasswordCheckCodes)
        code = 0;
    ShowResMessage(messageTable[code], MB_ICONEXCLAMATION, nullptr);
    return 0;
}

void cPasswordDlg::Close(int id)
{
    char zeros[512];
    // Overwrites the edits' text with 511 '0' characters before the dialog goes. The caller's
    // buffer was filled earlier, so it is not affected.
    std::memset(zeros, '0', 511);
    zeros[511] = 0;
    SetDlgItemTextA(window, passwordId, zeros);
    if (confirmId)
        SetDlgItemTextA(window, confirmId, zeros);
    // The placement is read from the live window, hence before EndDialog.
    g_passwordPlacement.SaveWindow(window, nullptr, nullptr, 0);
    EndDialog(window, id);
}

INT_PTR cPasswordDlg::DialogProc(UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        g_passwordPlacement.Restore(window, nullptr, nullptr, 0, 0);
        if (const wchar_t* info = infoText.GetData()) {
            wchar_t current[2048];
            GetItemText(infoId, current, 2048);
            // A template line with a placeholder acts as the format: "Key: %s" with info "abc"
            // shows "Key: abc". Otherwise info replaces the line; it is never used as a format
            // itself.
            if (std::wcschr(current, L'%')) {
                cWCStr text;
                text.Format(current, info);
                SetItemText(infoId, text.GetBuffer() ? text.GetBuffer() : info);
            } else {
                SetItemText(infoId, info);
            }
        }
        if (const wchar_t* caption = captionText.GetData())
            SetWindowTextW(window, caption);
        SetFocus(GetItem(passwordId));
        // Zero is the WM_INITDIALOG answer that leaves the focus where the code has put it.
        return 0;
    }
    if (message != WM_COMMAND)
        return 0;
    const int id = LOWORD(wParam);
    if (id == IDOK) {
        if (password) {
            const int code =
                CheckPasswordFields(password, GetItem(passwordId), confirmId ? GetItem(confirmId) : nullptr, nullptr);
            // No message here: pressing Enter after the first entry just moves the focus on to the
            // confirmation edit.
            if (code == kPasswordConfirmEmpty)
                return 0;
            if (code != kPasswordAccepted) {
                ShowCheckMessage(code);
                return 0;
            }
        }
        Close(IDOK);
    } else if (id == IDCANCEL) {
        // A refused entry may still sit in the caller's buffer.
        if (password)
            password->Wipe();
        Close(IDCANCEL);
    }
    return 0;
}

INT_PTR RunPasswordPrompt(HINSTANCE inst, HWND owner, UINT templateId, cPasswordBuffer* buffer,
                          const wchar_t* infoText)
{
    // Any other template is run as the single-edit prompt, without a confirmation or a message
    // table.
    if (templateId == IDD_PASSWORD_CONFIRM) {
        cPasswordDlg dlg(infoText, IDC_PASSWORD_INFO, IDC_PASSWORD_EDIT, IDC_PASSWORD_CONFIRM,
                         kEncodePasswordMessages, nullptr, buffer);
        return dlg.DoModal(inst, templateId, owner);
    }
    cPasswordDlg dlg(infoText, IDC_PASSWORD_INFO, IDC_PASSWORD_EDIT, nullptr, buffer);
    return dlg.DoModal(inst, templateId, owner);
}
