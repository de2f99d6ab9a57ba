// Help: the language file's help file, the module's own, or the family's
// shared one at this module's topic; shown through HtmlHelpW.
#include "app/Help.h"

#include <htmlhelp.h>

#include <cwchar>

#include "app/Module.h"
#include "resources/resource.h"
#include "support/DllLoad.h"
#include "support/Files.h"
#include "support/Instance.h"
#include "support/Translation.h"
#include "support/WideString.h"

const wchar_t kSharedHelpTopic[] = L"::/HTML_Help/html/05_compressing_and_encrypting/15_glyphseal.htm";

namespace {

const wchar_t* g_modulePathOverride = nullptr;
HtmlHelpFn g_htmlHelpHook = nullptr;

bool ModulePath(cWCS& out)
{
    if (g_modulePathOverride) {
        out.Assign(g_modulePathOverride, -1);
        return out.GetLength() > 0;
    }
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(GetModuleInstance(), path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return false;
    out.Assign(path, static_cast<int32_t>(n));
    return true;
}

bool CopyOut(wchar_t* out, int32_t outUnits, const cWCS& path, const wchar_t* suffix)
{
    const int32_t extra = suffix ? static_cast<int32_t>(wcslen(suffix)) : 0;
    if (path.GetLength() + extra >= outUnits)
        return false;
    CopyStrW(out, path.GetBuffer(), outUnits, true);
    if (suffix)
        wcscat(out, suffix);
    return true;
}

void ShowNotFound(const wchar_t* path)
{
    cWCS notFound, caption;
    LoadModuleText(IDS_FILE_NOT_FOUND, notFound);
    LoadModuleText(IDS_PRODUCT_NAME, caption);
    cWCSF name;
    FormatModuleText(name, IDS_FILE_NAME_FORMAT, L"File name:\n '%s'", path ? path : L"");
    cWCS text;
    text.Assign(notFound.GetBuffer(), notFound.GetLength());
    text.Append(L"\n", 1);
    text.Append(name.GetBuffer(), name.GetLength());
    ShowMessageBox(g_instanceHolder.GetOwner(), text.GetBuffer(), caption.GetBuffer(), MB_ICONERROR);
}

// HtmlHelpW of the system folder's hhctrl.ocx, by its full path.
HWND CallHtmlHelp(HWND owner, const wchar_t* file, UINT command, DWORD_PTR data, bool* bound)
{
    *bound = true;
    if (g_htmlHelpHook)
        return g_htmlHelpHook(owner, file, command, data);
    wchar_t path[MAX_PATH];
    if (!GetSystemModulePath(path, MAX_PATH, L"hhctrl.ocx")) {
        *bound = false;
        return nullptr;
    }
    // Kept for the process: the viewer's windows live on after the call.
    static CDll viewer;
    if (!viewer.GetModule() && !viewer.Load(false, path, "HtmlHelpW", true)) {
        *bound = false;
        return nullptr;
    }
    void* proc = nullptr;
    if (!viewer.GetProcAddress("HtmlHelpW", true, &proc) || !proc) {
        *bound = false;
        return nullptr;
    }
    return reinterpret_cast<HtmlHelpFn>(proc)(owner, file, command, data);
}

} // namespace

void SetHelpModulePathForTest(const wchar_t* path) { g_modulePathOverride = path; }
void SetHtmlHelpForTest(HtmlHelpFn fn) { g_htmlHelpHook = fn; }

bool FindHelpFile(wchar_t* out, int32_t outUnits)
{
    if (!out || outUnits < 2)
        return false;
    out[0] = 0;
    CTranslatorDll* translation = GetActiveTranslation();
    if (translation && translation->GetHelpFilePath(out, outUnits))
        return true;
    out[0] = 0;

    cWCS lastTried;
    cWCS module;
    if (ModulePath(module)) {
        // The module's own name with "chm" for its last three characters.
        if (module.GetLength() > 3) {
            cWCS own;
            own.Assign(module.GetBuffer(), module.GetLength() - 3);
            own.Append(L"chm", 3);
            lastTried.Assign(own.GetBuffer(), own.GetLength());
            if (PathExists(own.GetBuffer()) && CopyOut(out, outUnits, own, nullptr))
                return true;
        }
        cWCS folder;
        cWCS shared;
        if (SplitPathStr(module.GetBuffer(), &folder, nullptr) > 0) {
            shared.Assign(folder.GetBuffer(), folder.GetLength());
            shared.Append(L"\\", 1);
        }
        shared.Append(L"vaultbook.chm", -1);
        lastTried.Assign(shared.GetBuffer(), shared.GetLength());
        if (PathExists(shared.GetBuffer()) && CopyOut(out, outUnits, shared, kSharedHelpTopic))
            return true;
    }
    out[0] = 0;
    ShowNotFound(lastTried.GetBuffer());
    return false;
}

bool ShowHelp()
{
    wchar_t path[260];
    if (!FindHelpFile(path, 260))
        return false;
    bool bound = false;
    CallHtmlHelp(GetDesktopWindow(), path, HH_DISPLAY_TOPIC, 0, &bound);
    return bound;
}
