// Text files, clipboard copy and paste, indenting and line feeds.
#include "app/TextFiles.h"

#include <cstring>
#include <cwchar>

#include "app/AppState.h"
#include "app/ClipboardRequest.h"
#include "app/Module.h"
#include "resources/resource.h"
#include "support/Clipboard.h"
#include "support/FileDialogs.h"
#include "support/FileView.h"
#include "support/Files.h"
#include "support/Instance.h"
#include "support/SystemInfo.h"
#include "support/TextFile.h"

namespace {

void ShowError(HWND owner, const wchar_t* text)
{
    cWCStr caption;
    LoadModuleText(IDS_PRODUCT_NAME, caption);
    ShowMessageBox(owner, text, caption.GetBuffer(), MB_ICONERROR);
}

// Builds 16-bit characters from byte pairs in either order. An odd last byte is dropped: 5 bytes
// give 2 characters. No complete pair is a success with nothing added.
bool AppendWide(cWCS& out, const uint8_t* bytes, uint32_t size, bool bigEndian)
{
    const uint32_t units = size / 2;
    if (units == 0)
        return true;
    if (units > 0x3fffffffu)
        return false;
    // The string is empty here: its room starts at its beginning.
    wchar_t* room = out.MakeRoom(static_cast<int32_t>(units));
    if (!room)
        return false;
    for (uint32_t i = 0; i < units; ++i) {
        const uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
        // The bytes 41 00 give 0x0041 in little-endian order, and 00 41 give the same in
        // big-endian order.
        room[i] = static_cast<wchar_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return true;
}

} // namespace

// This and SaveFormatFromMenuId are inverses for the four formats and must change together. Both
// send an unknown value to plain Unicode.
uint32_t MenuIdFromSaveFormat(uint32_t format)
{
    switch (format) {
    case kSaveUnicodeBigEndian:
        return IDM_SAVE_UNICODE_BE;
    case kSaveUtf8:
        return IDM_SAVE_UTF8;
    case kSaveAnsi:
        return IDM_SAVE_ANSI;
    default:
        return IDM_SAVE_UNICODE;
    }
}

uint32_t SaveFormatFromMenuId(uint32_t menuId)
{
    switch (menuId) {
    case IDM_SAVE_UNICODE_BE:
        return kSaveUnicodeBigEndian;
    case IDM_SAVE_UTF8:
        return kSaveUtf8;
    case IDM_SAVE_ANSI:
        return kSaveAnsi;
    default:
        return kSaveUnicode;
    }
}

// Appends the text to out in the chosen format, behind what is already there. A negative length
// means text ended by a zero. The Unicode and UTF-8 forms start with a byte order mark, even for
// an empty text; the ANSI form has none, so an empty text adds nothing.
bool SaveTextAs(cSecureBuffer& out, uint32_t format, const wchar_t* text, int32_t length)
{
    if (!text)
        return false;
    if (length < 0)
        length = static_cast<int32_t>(wcslen(text));
    // The buffer grows to exactly what each append asks for: the framed size
    // is reserved once, before anything is written.
    const size_t used = static_cast<size_t>(out.length);
    switch (format) {
    case kSaveUnicode:
    case kSaveUnicodeBigEndian: {
        const bool big = format == kSaveUnicodeBigEndian;
        const uint8_t mark[2] = {static_cast<uint8_t>(big ? 0xFE : 0xFF), static_cast<uint8_t>(big ? 0xFF : 0xFE)};
        const size_t bytes = static_cast<size_t>(length) * 2;
        // The total is worked out in 64 bits and compared with the signed limit before reserving,
        // so a wrapped size never reaches Reserve. For 3 characters it is 2 + 6 = 8 bytes on top
        // of what is used.
        if (static_cast<uint64_t>(used) + 2 + 2ull * static_cast<uint64_t>(length) > INT32_MAX ||
            !out.Reserve(used + 2 + bytes) || !out.Append(mark, 2))
            return false;
        if (length == 0)
            return true;
        uint8_t* room = out.AppendSpace(bytes);
        if (!room)
            return false;
        for (int32_t i = 0; i < length; ++i) {
            const uint16_t u = static_cast<uint16_t>(text[i]);
            // 'A' (0x0041) is written as 00 41 in big-endian and as 41 00 in little-endian order,
            // matching the mark in front.
            room[2 * i] = static_cast<uint8_t>(big ? u >> 8 : u & 0xFF);
            room[2 * i + 1] = static_cast<uint8_t>(big ? u & 0xFF : u >> 8);
        }
        return true;
    }
    case kSaveUtf8: {
        static const uint8_t mark[3] = {0xEF, 0xBB, 0xBF};
        cMbsBuf bytes(text, length, false, 65001);
        const size_t n = length == 0 ? 0 : static_cast<size_t>(bytes.GetByteCount());
        // A text that is not empty but converts to no bytes is a failed conversion. It is caught
        // before the mark goes out, so the buffer is left without a lone mark.
        if ((length > 0 && (!bytes.GetData() || n == 0)) || static_cast<uint64_t>(used) + 3 + n > INT32_MAX ||
            !out.Reserve(used + 3 + n) || !out.Append(mark, 3))
            return false;
        return n == 0 || out.Append(bytes.GetData(), n) == n;
    }
    default: {
        if (length == 0)
            return true;
        // The first call only measures. The second must produce the same count, or the append is
        // undone.
        const int n = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
        if (n <= 0 || static_cast<uint64_t>(used) + static_cast<uint64_t>(n) > INT32_MAX ||
            !out.Reserve(used + static_cast<size_t>(n)))
            return false;
        char* room = reinterpret_cast<char*>(out.AppendSpace(static_cast<size_t>(n)));
        if (!room)
            return false;
        if (WideCharToMultiByte(CP_ACP, 0, text, length, room, n, nullptr, nullptr) == n)
            return true;
        // The half-written text is wiped and the length set back, so the caller's earlier content
        // stays as it was.
        mem_wipe(room, static_cast<size_t>(n));
        out.length = static_cast<int32_t>(used);
        return false;
    }
    }
}

// Picks the encoding from the first bytes, with marks tested before the guess by zero bytes. No
// bytes, or a mark alone, give an empty text and success.
bool ReadTextBytes(cWCS& out, const uint8_t* bytes, uint32_t size)
{
    out.Assign(L"", 0);
    if (!bytes || size == 0)
        return true;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return AppendWide(out, bytes + 2, size - 2, false);
    if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return AppendWide(out, bytes + 2, size - 2, true);
    if (size > 0x7ffffff0u)
        return false;
    // Bytes always convert to at least one unit: none is a failure (no room).
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return size == 3 ||
               out.AssignMbs(reinterpret_cast<const char*>(bytes + 3), static_cast<int32_t>(size - 3), 65001) > 0;
    // A zero among the first two bytes points to UTF-16 without a mark, since ordinary 8-bit text
    // has none there: 41 00 is read as "A".
    if (bytes[0] == 0 || (size >= 2 && bytes[1] == 0))
        return AppendWide(out, bytes, size, false);
    return out.AssignMbs(reinterpret_cast<const char*>(bytes), static_cast<int32_t>(size), -1) > 0;
}

// ---- files of the window ----

bool OpenTextFileInto(HWND dialog)
{
    cWCStr filter, title;
    LoadModuleText(IDS_TEXT_FILTER, filter);
    LoadModuleText(IDS_CHOOSE_TEXT_FILE, title);
    wchar_t path[MAX_PATH] = {0};
    // A cancelled dialog returns false without a message; only a file that cannot be read is
    // reported.
    if (!ShowFileDialog(dialog, path, MAX_PATH, filter.GetBuffer(), title.GetBuffer(), false, 0))
        return false;
    cWCStr text;
    {
        // The inner block ends the file view as soon as the text is copied, so the file is not
        // kept open during decoding and its prompts.
        cFileView view;
        if (!view.OpenAndMap(path, true) || !ReadTextBytes(text, view.GetView(), view.GetViewLength())) {
            cWCStr message;
            FormatModuleText(message, IDS_FILE_OPEN_ERROR, L"%s", path);
            ShowError(dialog, message.GetBuffer());
            return false;
        }
    }
    cWCStr status;
    HWND plainPane = GetDlgItem(dialog, IDC_PLAIN_PANE);
    // Armoured text goes to the encoded pane and its decoded form to the plain pane. Other text
    // goes to the plain pane and empties the encoded one. Either way the file counts as opened,
    // even if decoding fails.
    if (IsArmouredText(text.GetBuffer(), text.GetLength())) {
        cWCStr decoded;
        // A failure or a cancelled prompt leaves the plain pane as it was.
        if (DecodeForWindow(dialog, text.GetBuffer(), text.GetLength(), IDS_CAPTION_TEXT_FILE, IDS_INFO_TEXT_FILE,
                            decoded, status) == kDecoded) {
            SetDlgItemTextW(dialog, IDC_PLAIN_PANE, decoded.GetBuffer() ? decoded.GetBuffer() : L"");
            FixLineBreaks(plainPane);
        }
        SetDlgItemTextW(dialog, IDC_ENCODED_PANE, text.GetBuffer() ? text.GetBuffer() : L"");
    } else {
        SetDlgItemTextW(dialog, IDC_PLAIN_PANE, text.GetBuffer() ? text.GetBuffer() : L"");
        FixLineBreaks(plainPane);
        SetDlgItemTextW(dialog, IDC_ENCODED_PANE, L"");
    }
    // The status is empty for plain files, which clears the message of an earlier decoding.
    SetDlgItemTextW(dialog, IDC_UTILITY_STATUS, status.GetBuffer() ? status.GetBuffer() : L"");
    return true;
}

bool SaveTextFileOf(HWND dialog, bool encoded)
{
    cWCStr text;
    // An empty pane is refused before the user is asked for a file name.
    if (text.FillFromWindow(GetDlgItem(dialog, encoded ? IDC_ENCODED_PANE : IDC_PLAIN_PANE)) <= 0) {
        cWCStr empty;
        LoadModuleText(IDS_EMPTY_LABEL, empty);
        ShowError(dialog, empty.GetBuffer());
        return false;
    }
    cWCStr filter, title;
    LoadModuleText(IDS_TEXT_FILTER, filter);
    LoadModuleText(encoded ? IDS_CHOOSE_ENCODED_FILE : IDS_CHOOSE_DECODED_FILE, title);
    wchar_t path[MAX_PATH] = {0};
    if (!ShowFileDialog(dialog, path, MAX_PATH, filter.GetBuffer(), title.GetBuffer(), false, kFileDialogSave))
        return false;
    cSecureBuffer bytes;
    DWORD error = 0;
    // A save counts only when every byte is written; a short write ends in the same error message
    // as a failed conversion.
    if (SaveTextAs(bytes, g_appOptions.saveFormat, text.GetBuffer(), text.GetLength()) && bytes.length > 0 &&
        WriteFileBytes(path, bytes.data, static_cast<uint32_t>(bytes.length), false, &error, 0) ==
            static_cast<uint32_t>(bytes.length))
        return true;
    cWCStr head, name, message;
    LoadModuleText(IDS_FILE_WRITE_ERROR, head);
    FormatModuleText(name, IDS_FILE_NAME_FORMAT, L"%s", path);
    message.Format(L"%s\n%s", head.GetBuffer() ? head.GetBuffer() : L"", name.GetBuffer() ? name.GetBuffer() : L"");
    ShowError(dialog, message.GetBuffer());
    return false;
}

// ---- clipboard ----

bool CopyPaneText(HWND dialog, int paneId)
{
    cWCStr text;
    if (text.FillFromWindow(GetDlgItem(dialog, paneId)) <= 0)
        return false;
    return SetClipboardText(dialog, text.GetBuffer(), text.GetLength());
}

bool PastePaneText(HWND dialog, int paneId)
{
    cWCStr text;
    if (!GetClipboardText(dialog, text, false))
        return false;
    // The pasted text replaces the whole content of the pane, not just the selection.
    return SetDlgItemTextW(dialog, paneId, text.GetBuffer() ? text.GetBuffer() : L"") != FALSE;
}

// ---- indenting ----

bool IndentLines(cWCS& out, const wchar_t* text, int32_t length, bool increase)
{
    out.Assign(L"", 0);
    if (!text || length <= 0)
        return false;
    // The reader takes the text as UTF-16 whatever its first characters are:
    // it is given a mark of its own in front.
    cSecureBuffer bytes;
    static const uint8_t mark[2] = {0xFF, 0xFE};
    const size_t size = static_cast<size_t>(length) * sizeof(wchar_t);
    // The limit leaves room for the two mark bytes within a signed 32-bit length: the longest text
    // accepted is 1073741822 characters.
    if (size > INT32_MAX - 2 || !bytes.Reserve(2 + size) || !bytes.Append(mark, 2) || !bytes.Append(text, size))
        return false;
    cStringBuffer reader;
    // Blank lines must be kept, or quoting a text and undoing it would lose its paragraphs.
    reader.SetSkipEmpty(false);
    if (!reader.SetBytes(bytes.data, static_cast<uint32_t>(bytes.length), true))
        return false;
    cWCS line;
    bool first = true;
    while (reader.ReadLineStr(line)) {
        if (!first)
            out.Append(L"\r\n", 2);
        first = false;
        const wchar_t* l = line.GetBuffer() ? line.GetBuffer() : L"";
        const int32_t n = line.GetLength();
        if (increase) {
            out.Append(L"> ", 2);
            out.Append(l, n);
        } else if (n >= 2 && l[0] == L'>' && l[1] == L' ') {
            out.Append(l + 2, n - 2);
        } else if (n >= 1 && l[0] == L'>') {
            out.Append(l + 1, n - 1);
        } else {
            out.Append(l, n);
        }
    }
    // The loop puts breaks only between lines, so a break that ended the input is added back here.
    const wchar_t last = text[length - 1];
    if (last == L'\r' || last == L'\n')
        out.Append(L"\r\n", 2);
    return true;
}

bool IndentText(HWND edit, bool increase)
{
    cWCStr text;
    if (text.FillFromWindow(edit) <= 0)
        return false;
    cWCStr result;
    if (!IndentLines(result, text.GetBuffer(), text.GetLength(), increase))
        return false;
    SetWindowTextW(edit, result.GetBuffer() ? result.GetBuffer() : L"");
    return true;
}

// ---- line feeds ----

bool FixLineBreaksText(cWCS& out, const wchar_t* text, int32_t length)
{
    out.Assign(L"", 0);
    if (!text || length <= 1)
        return false;
    bool trigger = false;
    for (int32_t i = 1; i < length && !trigger; ++i)
        trigger = text[i] == L'\n' && text[i - 1] != L'\r' && (i + 1 >= length || text[i + 1] != L'\r');
    if (!trigger)
        return false;
    int32_t start = 0;
    for (int32_t i = 0; i < length; ++i) {
        // Text is copied in runs up to each lone line feed. In "a\nb\r\nc" the first break is
        // replaced and the second, already a pair, stays inside the next run, giving
        // "a\r\nb\r\nc".
        if (text[i] != L'\n' || (i > 0 && text[i - 1] == L'\r'))
            continue;
        out.Append(text + start, i - start);
        out.Append(L"\r\n", 2);
        start = i + 1;
    }
    out.Append(text + start, length - start);
    return true;
}

void FixLineBreaks(HWND edit)
{
    cWCStr text;
    if (!edit || text.FillFromWindow(edit) <= 1)
        return;
    cWCStr fixed;
    if (!FixLineBreaksText(fixed, text.GetBuffer(), text.GetLength()))
        return;
    DWORD from = 0, to = 0;
    // The selection is read before the text is replaced, because setting the text resets it.
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    // Each converted line feed before a caret position moves it on by one.
    auto moved = [&](DWORD pos) {
        DWORD added = 0;
        const wchar_t* t = text.GetBuffer();
        // This test must match the one in FixLineBreaksText that decides which line feeds are
        // converted, or the caret drifts. In "a\nb\nc" a caret before "c" moves from 4 to 6.
        for (DWORD i = 0; i < pos && i < static_cast<DWORD>(text.GetLength()); ++i)
            added += (t[i] == L'\n' && (i == 0 || t[i - 1] != L'\r')) ? 1 : 0;
        return pos + added;
    };
    const DWORD newFrom = moved(from), newTo = moved(to);
    SetWindowTextW(edit, fixed.GetBuffer() ? fixed.GetBuffer() : L"");
    SendMessageW(edit, EM_SETSEL, newFrom, newTo);
}

// ---- the host program ----

const wchar_t* GetHostExePath()
{
    static wchar_t path[260] = {0};
    // The static initialiser runs once, on the first call, and its outcome is kept for the life of
    // the module. If the module lookup fails, the path stays empty, which RunHostProgram refuses.
    static const bool built = [] {
        HMODULE self = nullptr;
        // The lookup uses the address of this function, so it finds the module holding this code
        // even when that is a DLL inside another program. The reference count is left alone, so
        // nothing has to be freed.
        return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                  reinterpret_cast<LPCWSTR>(&GetHostExePath), &self) &&
               ModuleFolderFile(path, 260, self, L"Glyphseal.exe");
    }();
    (void)built;
    return path;
}

bool RunHostProgram(const wchar_t* path, const wchar_t* arguments)
{
    if (!path || !path[0])
        return false;
    cWCStr command;
    // The quotes keep a path with blanks together as one argument; missing arguments leave just a
    // trailing blank.
    command.Format(L"\"%s\" %s", path, arguments ? arguments : L"");
    DWORD code = 0;
    HANDLE process = RunProcess(command.GetBuffer(), 0, false, nullptr, &code, false, nullptr, nullptr, 0, nullptr,
                                nullptr, nullptr, nullptr);
    if (!process || process == INVALID_HANDLE_VALUE)
        return false;
    // Closing the handle only gives up this reference to the process and does not end the program.
    CloseHandle(process);
    return true;
}
