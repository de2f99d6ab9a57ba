#include "support/FileDialogs.h"

#include <cderr.h>
#include <commdlg.h>

#include <cstring>
#include <cwchar>

#include "support/ShellFolders.h"
#include "support/Files.h"
#include "support/WideString.h"

#if !defined(_WIN64)
static_assert(sizeof(OPENFILENAMEW) == 88, "the file dialog record of the 32-bit module is 88 bytes");
#endif

namespace {

FileDialogMemory g_memory;

bool IsExistingFolder(const wchar_t* path)
{
    if (!path || !path[0])
        return false;
    const DWORD a = GetFileAttributesLong(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The number of (description, pattern) pairs of a NUL-separated filter,
// counted up to 10.
int32_t CountFilterPairs(const wchar_t* filter)
{
    int32_t parts = 0;
    const wchar_t* p = filter;
    while (p && *p && parts < 20) {
        p += wcslen(p) + 1;
        ++parts;
    }
    return parts / 2;
}

// The pattern of pair index (1-based) of a NUL-separated filter.
const wchar_t* FilterPattern(const wchar_t* filter, int32_t index)
{
    if (!filter || index < 1)
        return nullptr;
    const wchar_t* p = filter;
    for (int32_t part = 0; *p; ++part) {
        if (part == index * 2 - 1)
            return p;
        p += wcslen(p) + 1;
    }
    return nullptr;
}

} // namespace

void FileDialogMemory::SetFolder(const wchar_t* text, int32_t n)
{
    if (n > 259)
        n = 259;
    if (n < 0 || !text)
        n = 0;
    std::memmove(folder, text, static_cast<size_t>(n) * sizeof(wchar_t));
    folder[n] = 0;
}

FileDialogMemory& GetFileDialogMemory() { return g_memory; }

bool ShowFileDialog(HWND owner, wchar_t* path, int32_t pathUnits, const wchar_t* filter, const wchar_t* title,
                    bool multiSelect, uint32_t flags, FileDialogMemory* memory)
{
    if (!path || pathUnits < 2)
        return false;
    FileDialogMemory& m = memory ? *memory : g_memory;
    OPENFILENAMEW ofn;
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;

    // The initial folder: the path's folder, else the last folder, else the
    // user's documents.
    path[pathUnits - 1] = 0;
    wchar_t initial[260] = {};
    bool haveInitial = false;
    if (path[0]) {
        wchar_t* slash = wcsrchr(path, L'\\');
        if (slash) {
            const int32_t n = static_cast<int32_t>(slash - path);
            if (n <= 258) {
                std::memcpy(initial, path, static_cast<size_t>(n) * sizeof(wchar_t));
                initial[n] = 0;
                if (n == 2 && initial[1] == L':') {
                    initial[2] = L'\\';
                    initial[3] = 0;
                }
                if (IsExistingFolder(initial)) {
                    m.SetFolder(initial, static_cast<int32_t>(wcslen(initial)));
                    haveInitial = true;
                }
                std::memmove(path, slash + 1, (wcslen(slash + 1) + 1) * sizeof(wchar_t));
            }
        }
    }
    if (!haveInitial) {
        if (m.folder[0] && IsExistingFolder(m.folder)) {
            std::memcpy(initial, m.folder, sizeof initial);
            haveInitial = true;
        } else {
            wchar_t docs[MAX_PATH + 1] = {};
            if (cShell32Dll::getStatic().GetSpecialFolderPath(owner, docs, 5, false) && docs[0]) {
                docs[MAX_PATH] = 0;
                m.SetFolder(docs, static_cast<int32_t>(wcslen(docs)));
                std::memcpy(initial, m.folder, sizeof initial);
                haveInitial = true;
            }
        }
    }
    ofn.lpstrInitialDir = haveInitial ? initial : nullptr;
    path[0] = 0;
    ofn.lpstrFile = path;
    ofn.nMaxFile = static_cast<DWORD>(pathUnits);

    // The filter with every '%' as a NUL, and a list end.
    cWCS filterCopy;
    if (filter && filter[0]) {
        const int32_t n = static_cast<int32_t>(wcslen(filter));
        filterCopy.Assign(filter, n);
        filterCopy.Append(L"\0\0", 2);
        wchar_t* f = filterCopy.GetBuffer();
        for (int32_t i = 0; f && i < n; ++i)
            if (f[i] == L'%')
                f[i] = 0;
        ofn.lpstrFilter = f;
        // The dialog adds the selected pattern's extension itself, before
        // its overwrite check; with an empty default it takes it from the
        // filter (nothing for "*.*").
        ofn.lpstrDefExt = L"";
        const int32_t pairs = CountFilterPairs(f);
        ofn.nFilterIndex = (m.filterIndex > 0 && pairs >= m.filterIndex) ? m.filterIndex : 0;
    }
    ofn.lpstrTitle = title;
    ofn.Flags = flags | 0xAA000A;
    if (multiSelect)
        ofn.Flags |= OFN_ALLOWMULTISELECT;
    // The save bit (2) is OFN_OVERWRITEPROMPT, which every dialog carries.

    const BOOL chosen = (flags & kFileDialogSave) ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    if (chosen != TRUE) {
        const DWORD err = CommDlgExtendedError();
        if (err != 0)
            MessageBoxW(owner, err == FNERR_BUFFERTOOSMALL ? L"Buffer too small" : L"Undefined error",
                        L"Error in opening file", MB_ICONERROR);
        // After a failure the buffer holds no path (for a buffer too small,
        // a size): nothing is appended and no folder is taken.
        path[0] = 0;
        return false;
    }

    path[pathUnits - 1] = 0;
    if (ofn.nFileExtension == 0 && ofn.lpstrFilter && !PathExists(path)) {
        const wchar_t* pattern = FilterPattern(ofn.lpstrFilter, static_cast<int32_t>(ofn.nFilterIndex));
        if (pattern) {
            const wchar_t* dot = wcsrchr(pattern, L'.');
            const size_t len = wcslen(pattern);
            if (dot && len > 0 && pattern[len - 1] != L'*') {
                const size_t have = wcslen(path), add = wcslen(dot);
                if (have + add < static_cast<size_t>(pathUnits))
                    std::memcpy(path + have, dot, (add + 1) * sizeof(wchar_t));
            }
        }
    }
    int32_t folderUnits = ofn.nFileOffset ? ofn.nFileOffset : static_cast<int32_t>(wcslen(path));
    if (folderUnits > 259)
        folderUnits = 259;
    m.SetFolder(path, folderUnits);
    // The folder part ends in a backslash: keep the folder itself.
    const size_t k = wcslen(m.folder);
    if (k > 3 && m.folder[k - 1] == L'\\')
        m.folder[k - 1] = 0;
    m.filterIndex = static_cast<int32_t>(ofn.nFilterIndex);
    return true;
}
