#include "support/Translation.h"

#include <atomic>
#include <cstring>
#include <cwchar>
#include <string>
#include <type_traits>
#include <vector>

#include "support/Arrays.h"
#include "support/Files.h"
#include "support/Formatter.h"
#include "support/StartupOrder.h"
#include "support/StringTable.h"
#include "support/TextFile.h"
#include "support/text/LanguageFile.h"

namespace {

const wchar_t kModuleName[] = L"verbatex2.dll";
const wchar_t kMaker[] = L"Ardenn";
enum { kFolderUnits = 260 };

std::atomic<CTranslatorDll*> g_active{nullptr};

bool EqualsNoCase(const wchar_t* a, const wchar_t* b, size_t n)
{
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a, static_cast<int>(n), b, static_cast<int>(n)) ==
           CSTR_EQUAL;
}

bool EndsWithNoCase(const wchar_t* text, const wchar_t* tail)
{
    const size_t n = wcslen(text), m = wcslen(tail);
    return n >= m && EqualsNoCase(text + n - m, tail, m);
}

// Reads a registry value as text of at most maxUnits units whatever its type:
// the data need not end in a NUL; a longer value counts as missing.
bool ReadRegText(HKEY root, const wchar_t* keyName, const wchar_t* valueName, wchar_t* out, int32_t maxUnits)
{
    out[0] = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    // Room for one unit more than allowed, so that a longer value shows.
    std::vector<wchar_t> data(static_cast<size_t>(maxUnits) + 2, 0);
    DWORD bytes = static_cast<DWORD>((maxUnits + 1) * sizeof(wchar_t));
    DWORD type = 0;
    const LONG r = RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS)
        return false;
    int32_t units = static_cast<int32_t>(bytes / sizeof(wchar_t));
    while (units > 0 && data[static_cast<size_t>(units) - 1] == 0)
        --units;
    const int32_t text = BoundedStrLenW(data.data(), units);
    if (text > maxUnits)
        return false;
    std::memcpy(out, data.data(), static_cast<size_t>(text) * sizeof(wchar_t));
    out[text] = 0;
    return true;
}

struct Placeholder {
    wchar_t unit;   // the unit after the '%'
    int32_t number; // for a digit: the whole number the digits give, else -1
};

// The placeholders of a text, read as the formatter reads them: "%%" is
// skipped, a '%' at the end is literal, and digits after the '%' form one
// number ("%10" is position 10, not 1).
template <typename C>
void ReadPlaceholders(const C* text, std::vector<Placeholder>& out)
{
    out.clear();
    if (!text)
        return;
    for (const C* p = text; *p; ++p) {
        if (*p != C('%'))
            continue;
        const C next = p[1];
        if (next == 0)
            break;
        if (next == C('%')) {
            ++p;
            continue;
        }
        Placeholder ph{static_cast<wchar_t>(static_cast<typename std::make_unsigned<C>::type>(next)), -1};
        if (next >= C('0') && next <= C('9')) {
            int32_t n = 0;
            const C* d = p + 1;
            while (*d >= C('0') && *d <= C('9')) {
                if (n < 100000)
                    n = n * 10 + static_cast<int32_t>(*d - C('0'));
                ++d;
            }
            ph.number = n;
            p = d - 1;
        } else {
            ++p;
        }
        out.push_back(ph);
    }
}

bool IsPositional(const Placeholder& p) { return p.unit >= L'1' && p.unit <= L'9'; }

// n when the placeholders are exactly the positions 1..n, each once; 0 when
// not. With counting, every placeholder must be "%s" and counts in order.
int32_t PositionalSet(const std::vector<Placeholder>& list, bool counting)
{
    bool seen[10] = {};
    int32_t n = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        int32_t pos;
        if (counting) {
            if (list[i].unit != L's')
                return 0;
            pos = static_cast<int32_t>(i) + 1;
        } else {
            if (!IsPositional(list[i]))
                return 0;
            pos = list[i].number;
        }
        if (pos < 1 || pos > 9 || seen[pos])
            return 0;
        seen[pos] = true;
        ++n;
    }
    for (int32_t i = 1; i <= n; ++i)
        if (!seen[i])
            return 0;
    return n;
}

bool SetsAgree(int32_t a, int32_t b) { return a != 0 && a == b; }

bool Compare(const std::vector<Placeholder>& t, const std::vector<Placeholder>& u)
{
    if (t.empty())
        return u.empty();
    if (IsPositional(t[0]))
        return SetsAgree(PositionalSet(t, false), PositionalSet(u, false));
    size_t i = 0;
    for (;; ++i) {
        if (i >= t.size())
            return i >= u.size();
        if (i >= u.size())
            return false;
        if (t[i].unit != u[i].unit || t[i].number != u[i].number)
            break;
    }
    if (!IsPositional(u[i]))
        return false;
    return SetsAgree(PositionalSet(t, true), PositionalSet(u, false));
}

// Each byte of the key becomes the code unit of the same value.
int32_t WidenBytes(wchar_t* out, int32_t outUnits, const char* key, int32_t keyLength)
{
    if (!out || outUnits < 1)
        return 0;
    int32_t n = 0;
    if (key) {
        const int32_t limit = keyLength > 0 ? keyLength : 0x7fffffff;
        while (n < limit && n < outUnits - 1 && key[n]) {
            out[n] = static_cast<wchar_t>(static_cast<unsigned char>(key[n]));
            ++n;
        }
    }
    out[n] = 0;
    return n;
}

struct SavedText {
    HWND window;
    std::wstring text;
};

BOOL CALLBACK SaveChildText(HWND child, LPARAM param)
{
    auto* list = reinterpret_cast<std::vector<SavedText>*>(param);
    cWCS text;
    text.FillFromWindow(child);
    list->push_back({child, std::wstring(text.GetBuffer() ? text.GetBuffer() : L"")});
    return TRUE;
}

} // namespace

GS_STARTUP(kStartTranslation) CTranslatorDll g_translator;

CTranslatorDll* GetActiveTranslation()
{
    g_translator.BindDeferred();
    return g_active.load();
}
void PublishTranslation(CTranslatorDll* translation) { g_active.store(translation); }
void ResetActiveTranslationForTest() { g_active.store(nullptr); }

bool CheckPlaceholdersW(const wchar_t* translated, const wchar_t* untranslated)
{
    std::vector<Placeholder> t, u;
    ReadPlaceholders(translated, t);
    ReadPlaceholders(untranslated, u);
    return Compare(t, u);
}

bool CheckPlaceholders(const wchar_t* translated, const char* untranslated)
{
    std::vector<Placeholder> t, u;
    ReadPlaceholders(translated, t);
    ReadPlaceholders(untranslated, u);
    return Compare(t, u);
}

// ---- the search ----

bool FindTranslatorModule(cWCS& out, const wchar_t* startPath)
{
    return FindFileUpwardFrom(out, kModuleName, startPath, kFindClimb, L"Shared");
}

void ProductKeyName(wchar_t* out, int32_t outUnits, const wchar_t* name)
{
    if (!out || outUnits < 1)
        return;
    CopyStrW(out, name ? name : L"", outUnits, true);
    out[outUnits - 1] = 0;
    if (EndsWithNoCase(out, L".exe") || EndsWithNoCase(out, L".dll"))
        out[wcslen(out) - 4] = 0;
    if (wcscmp(out, L"ScourlineTM") == 0)
        CopyStrW(out, L"Scourline", outUnits, true);
}

bool FindTranslationFolder(wchar_t* out, int32_t outUnits, const wchar_t* product)
{
    if (!out || outUnits < 2)
        return false;
    out[0] = 0;
    wchar_t hostName[260] = {};
    if (!product) {
        wchar_t host[260] = {};
        const DWORD got = GetModuleFileNameW(nullptr, host, 260);
        if (got == 0 || got >= 260)
            return false;
        SplitPathW(host, nullptr, hostName);
        product = hostName;
    }
    wchar_t name[260];
    ProductKeyName(name, 260, product);
    wchar_t keyName[260];
    FormatBuffer(keyName, 260, L"SOFTWARE\\%s\\%s", kMaker, name);

    // The folder and its trailing backslash must fit the output.
    const int32_t maxText = (outUnits < kFolderUnits ? outUnits : kFolderUnits) - 2;
    wchar_t value[kFolderUnits + 1];
    bool found = false;
    if (ReadRegText(HKEY_CURRENT_USER, keyName, L"TranslationFolder", value, kFolderUnits)) {
        found = true;
    } else if (ReadRegText(HKEY_LOCAL_MACHINE, keyName, L"TranslationFolder", value, kFolderUnits) && value[0]) {
        found = true;
    }
    if (!found)
        return false;
    int32_t n = static_cast<int32_t>(wcslen(value));
    const bool needSlash = n > 0 && value[n - 1] != L'\\';
    if (n + (needSlash ? 1 : 0) > maxText + 1)
        return false; // a folder too long for the output counts as missing
    std::memcpy(out, value, static_cast<size_t>(n) * sizeof(wchar_t));
    if (needSlash)
        out[n++] = L'\\';
    out[n] = 0;
    return true;
}

const wchar_t* FirstMakerSubkey()
{
    static wchar_t name[255];
    static const wchar_t* result = []() -> const wchar_t* {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Ardenn", 0, KEY_ENUMERATE_SUB_KEYS, &key) != ERROR_SUCCESS)
            return nullptr;
        DWORD units = 255;
        const LONG r = RegEnumKeyExW(key, 0, name, &units, nullptr, nullptr, nullptr, nullptr);
        RegCloseKey(key);
        name[254] = 0;
        return r == ERROR_SUCCESS ? name : nullptr;
    }();
    return result;
}

bool FindLanguageFile(cWCS& out, const wchar_t* hostFile, const wchar_t* moduleFile)
{
    out.Assign(L"", 0);
    if (!hostFile)
        hostFile = L"";
    wchar_t folder[kFolderUnits];
    bool found = FindTranslationFolder(folder, kFolderUnits, hostFile);
    if (!found && wcsncmp(hostFile, L"Veilstone", 9) != 0) {
        found = FindTranslationFolder(folder, kFolderUnits, L"Veilstone");
        if (!found)
            found = FindTranslationFolder(folder, kFolderUnits, L"Scourline");
    }
    if (!found && !EndsWithNoCase(hostFile, L".exe")) {
        const wchar_t* first = FirstMakerSubkey();
        found = FindTranslationFolder(folder, kFolderUnits, first ? first : hostFile);
    }
    if (!found)
        return false;
    if (!folder[0])
        return true; // switched off
    cWCS candidate(folder, -1);
    candidate.Append(moduleFile ? moduleFile : L"", -1);
    candidate.Append(L".txt", 4);
    if (!PathExists(candidate.GetBuffer())) {
        candidate.Assign(folder, -1);
        candidate.Append(L"verbatex.txt", -1);
        if (!PathExists(candidate.GetBuffer()))
            return false;
    }
    out.Swap(candidate);
    return true;
}

// ---- CTranslatorDll ----

CTranslatorDll::CTranslatorDll()
    : CDll(), rightToLeft(0), languageHandle(-1), languagePath(), pTranslateStrW(nullptr), pTryTranslateStrW(nullptr),
      pTranslateDialogW(nullptr), pTranslateMenuW(nullptr), pReset(nullptr), pLoadLang(nullptr),
      pSetDialogLayout(nullptr), pSetTextDirection(nullptr), deferredInstance(nullptr), deferredRcFile(nullptr),
      bindState(kBindNone)
{
}

CTranslatorDll::~CTranslatorDll()
{
    if (g_active.load() == this)
        g_active.store(nullptr);
    ReleaseLanguage();
    languagePath.Free();
    Unload();
}

void CTranslatorDll::Defer(HINSTANCE instance, const wchar_t* expectedRcFile)
{
    deferredInstance = instance;
    deferredRcFile = expectedRcFile;
    bindState.store(kBindPending);
}

void CTranslatorDll::BindDeferred()
{
    const int32_t state = bindState.load();
    if (state == kBindNone || state == kBindDone)
        return;
    // The first thread binds; another waits here for its result. Should the
    // binding itself ask for the translation, its own thread passes through
    // (the lock is its own) and gets what stands so far.
    cAutoLock guard(bindLock, L"CTranslatorDll::BindDeferred", __LINE__);
    if (bindState.load() != kBindPending)
        return;
    bindState.store(kBinding);
    if (LoadForModule(deferredInstance) && deferredRcFile)
        CheckRCFile(deferredRcFile, true);
    bindState.store(kBindDone);
}

bool CTranslatorDll::LoadForModule(HINSTANCE instance)
{
    wchar_t host[260] = {};
    const DWORD got = GetModuleFileNameW(nullptr, host, 260);
    if (got == 0 || got >= 260)
        return false;
    wchar_t hostFolder[260] = {}, hostName[260] = {};
    SplitPathW(host, hostFolder, hostName);
    wchar_t moduleName[260] = {};
    if (instance) {
        wchar_t path[260] = {};
        const DWORD mg = GetModuleFileNameW(instance, path, 260);
        if (mg == 0 || mg >= 260)
            return false;
        SplitPathW(path, nullptr, moduleName);
    } else {
        CopyStrW(moduleName, hostName, 260, true);
    }
    return Init(nullptr, hostName, moduleName, true, hostFolder);
}

bool CTranslatorDll::Init(const wchar_t* dllFolder, const wchar_t* hostFile, const wchar_t* moduleFile, bool publish,
                          const wchar_t* hostFolder)
{
    wchar_t ownFolder[260] = {};
    if (!hostFolder) {
        wchar_t host[260] = {};
        const DWORD got = GetModuleFileNameW(nullptr, host, 260);
        if (got == 0 || got >= 260)
            return false;
        SplitPathW(host, ownFolder, nullptr);
        hostFolder = ownFolder;
    }
    if (!LoadLangDll(dllFolder, hostFolder))
        return false;
    cWCS path;
    if (!FindLanguageFile(path, hostFile, moduleFile)) {
        cWCS beside(hostFolder, -1);
        if (beside.GetLength() > 0 && beside.CharFromEnd(0) != L'\\')
            beside.Append(L"\\", 1);
        beside.Append(L"verbatex.txt", -1);
        if (PathExists(beside.GetBuffer()))
            path.Swap(beside);
    }
    if (LoadLanguage(path.GetBuffer()) && publish)
        PublishTranslation(this);
    return getLastError() == kUsable;
}

bool CTranslatorDll::LoadLangDll(const wchar_t* folder, const wchar_t* hostFolder)
{
    if (GetDefaultCodePage() != CP_UTF8)
        return false;
    cWCS path;
    if (folder) {
        path.Assign(folder, -1);
        if (path.GetLength() > 0 && path.CharFromEnd(0) != L'\\')
            path.Append(L"\\", 1);
        path.Append(kModuleName, -1);
    } else {
        cWCS start;
        if (hostFolder) {
            start.Assign(hostFolder, -1);
            if (start.GetLength() > 0 && start.CharFromEnd(0) != L'\\')
                start.Append(L"\\", 1);
        } else {
            wchar_t host[260] = {};
            const DWORD got = GetModuleFileNameW(nullptr, host, 260);
            if (got == 0 || got >= 260)
                return false;
            start.Assign(host, -1);
        }
        if (!FindTranslatorModule(path, start.GetBuffer()))
            path.Assign(L"", 0);
    }
    return BindExports(path.GetBuffer() ? path.GetBuffer() : L"");
}

bool CTranslatorDll::LoadSafeFallback()
{
    // Never through the plain search order (which includes the current
    // folder and PATH), nor from the application folder, which the search
    // has looked into unless it is a root: only System32 and the folders the
    // host added. A system that does not know the flags gets no fallback.
    HMODULE m = LoadLibraryExW(kModuleName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS);
    if (!m)
        return false;
    cAutoLock guard(lock, L"CDll::Load", __LINE__);
    UnloadLocked();
    module = m;
    std::memset(modulePath, 0, sizeof modulePath);
    if (!GetModuleFileNameW(m, modulePath, 259))
        wcsncpy(modulePath, kModuleName, 259);
    errorState = kUsable;
    return true;
}

bool CTranslatorDll::BindExports(const wchar_t* path)
{
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    bool loaded = path && path[0] && Load(true, path, nullptr, false);
    if (!loaded && path && path[0]) {
        // The module in the parent of the path's folder, unless that is a
        // root.
        cWCS folder;
        SplitPathStr(path, &folder, nullptr);
        cWCS parent;
        if (SplitPathStr(folder.GetBuffer() ? folder.GetBuffer() : L"", &parent, nullptr) > 0) {
            parent.Append(L"\\", 1);
            if (!IsRootFolder(parent.GetBuffer())) {
                parent.Append(kModuleName, -1);
                loaded = Load(true, parent.GetBuffer(), nullptr, false);
            }
        }
    } else if (!loaded) {
        loaded = LoadSafeFallback();
    }
    SetErrorMode(oldMode);
    if (!loaded)
        return false;
    struct Export {
        const char* name;
        void** slot;
    } exports[] = {
        {"vxTranslateStrW", reinterpret_cast<void**>(&pTranslateStrW)},
        {"vxTryTranslateStrW", reinterpret_cast<void**>(&pTryTranslateStrW)},
        {"vxTranslateDialogW", reinterpret_cast<void**>(&pTranslateDialogW)},
        {"vxTranslateMenuW", reinterpret_cast<void**>(&pTranslateMenuW)},
        {"vxLoadLang", reinterpret_cast<void**>(&pLoadLang)},
        {"vxReset", reinterpret_cast<void**>(&pReset)},
        {"vxSetDialogLayout", reinterpret_cast<void**>(&pSetDialogLayout)},
        {"vxSetTextDirection", reinterpret_cast<void**>(&pSetTextDirection)},
    };
    for (const Export& e : exports)
        *e.slot = nullptr;
    for (const Export& e : exports) {
        if (!GetProcAddress(e.name, false, e.slot))
            return false; // error state 2, module kept
    }
    return getLastError() == kUsable;
}

void CTranslatorDll::ReleaseLanguage()
{
    // At process exit the translation module may be detached already.
    if (languageHandle != -1 && pReset && GetModule() && !IsProcessExiting())
        pReset(languageHandle);
    languageHandle = -1;
}

bool CTranslatorDll::LoadLanguage(const wchar_t* path)
{
    // A binding that lacks any export (error state 2) takes no language.
    if (!GetModule() || !pReset || !pLoadLang || !pTranslateStrW || !pTryTranslateStrW || !pTranslateDialogW ||
        !pTranslateMenuW || !pSetDialogLayout || !pSetTextDirection)
        return false;
    ReleaseLanguage();
    {
        cAutoLock guard(lock, L"CTranslatorDll::LoadLanguage", __LINE__);
        errorState = kUsable;
    }
    rightToLeft = 0;
    languagePath.Assign(path ? path : L"", -1);
    WIN32_FIND_DATAW fd;
    if (!path || !path[0] || !GetFileInfoLong(path, &fd, nullptr) || (fd.nFileSizeHigh == 0 && fd.nFileSizeLow == 0)) {
        cAutoLock guard(lock, L"CTranslatorDll::LoadLanguage", __LINE__);
        errorState = kNothingLoaded;
        return true;
    }
    int32_t handle = -1;
    if (!pLoadLang || !pLoadLang(path, &handle))
        return false;
    languageHandle = handle;
    DWORD layout = 0;
    if (GetProcessLayoutBound(&layout))
        rightToLeft = (layout & 1) ? 1 : 0;
    return true;
}

bool CTranslatorDll::CheckRCFile(const wchar_t* expectedName, bool unload)
{
    if (languagePath.IsEmpty() || !expectedName)
        return false;
    bool matched = false;
    {
        cStringFile file(languagePath.GetBuffer());
        if (file.GetStatus() == cFileView::kFailed)
            return false;
        matched = langfile_headerNames(file, expectedName, EqualsNoCase);
    }
    if (!matched && unload)
        LoadLanguage(nullptr);
    return matched;
}

bool CTranslatorDll::IsUsable() { return getLastError() == kUsable && GetModule() && languageHandle != -1; }

bool CTranslatorDll::IsRightToLeft() { return rightToLeft != 0 && IsUsable(); }

int32_t CTranslatorDll::TranslateString(wchar_t* out, int32_t outUnits, const char* key, int32_t keyLength,
                                        bool* found, bool check)
{
    if (!out || outUnits < 1)
        return 0;
    if (found)
        *found = false;
    if (key && IsUsable()) {
        if (found) {
            if (pTryTranslateStrW) {
                const int32_t r = pTryTranslateStrW(languageHandle, out, outUnits, key, keyLength);
                if (r > 0) {
                    out[r < outUnits ? r : outUnits - 1] = 0;
                    if (!check || CheckPlaceholders(out, key)) {
                        *found = true;
                        return r < outUnits ? r : outUnits - 1;
                    }
                    return WidenBytes(out, outUnits, key, keyLength);
                }
            }
        }
        const int32_t r = pTranslateStrW ? pTranslateStrW(languageHandle, out, outUnits, key, keyLength) : -1;
        if (r > 0)
            out[r < outUnits ? r : outUnits - 1] = 0;
        if (r <= 0 || !check || CheckPlaceholders(out, key))
            return r > 0 && r >= outUnits ? outUnits - 1 : r;
    }
    return WidenBytes(out, outUnits, key, keyLength);
}

int32_t CTranslatorDll::TranslateStringA(char* out, int32_t outBytes, const char* key, int32_t keyLength, bool* found)
{
    if (!out || outBytes < 1)
        return 0;
    out[0] = 0;
    cWMemBuffer temp(2048);
    if (!temp.GetData())
        return 0;
    const int32_t n = TranslateString(temp.GetData(), 2048, key, keyLength, found, true);
    if (n <= 0)
        return n;
    const int32_t bytes = WideToMbs(out, outBytes - 1, temp.GetData(), n, false, GetDefaultCodePage());
    out[bytes > 0 && bytes < outBytes ? bytes : 0] = 0;
    return bytes;
}

int32_t CTranslatorDll::TranslateResString(wchar_t* out, int32_t outUnits, HINSTANCE instance, UINT id, bool check,
                                           bool* found)
{
    if (found)
        *found = false;
    if (!out || outUnits < 1)
        return 0;
    out[0] = 0;
    cMemBuffer key(2048);
    if (!key.GetData())
        return 0;
    const int32_t n = LoadResStringNarrow(key.GetData(), 2048, instance, id);
    if (n <= 0)
        return 0;
    return TranslateString(out, outUnits, key.GetData(), n, found, check);
}

int32_t CTranslatorDll::TranslateResStringA(char* out, int32_t outBytes, HINSTANCE instance, UINT id, bool* found)
{
    if (found)
        *found = false;
    if (!out || outBytes < 1)
        return 0;
    out[0] = 0;
    cMemBuffer key(2048);
    if (!key.GetData())
        return 0;
    const int32_t n = LoadResStringNarrow(key.GetData(), 2048, instance, id);
    if (n <= 0)
        return 0;
    return TranslateStringA(out, outBytes, key.GetData(), n, found);
}

int32_t CTranslatorDll::TranslateDialog(HWND dialog, bool skipLayout)
{
    if (!skipLayout && GetModule() && pSetDialogLayout)
        pSetDialogLayout(dialog, rightToLeft);
    if (!IsUsable() || !pTranslateDialogW)
        return -1;
    // The texts before translation: a translated text whose placeholders do
    // not match its original is put back, so every text a dialog later uses
    // as a format has passed the check.
    std::vector<SavedText> before;
    SaveChildText(dialog, reinterpret_cast<LPARAM>(&before));
    EnumChildWindows(dialog, SaveChildText, reinterpret_cast<LPARAM>(&before));
    const int32_t r = pTranslateDialogW(languageHandle, dialog);
    for (const SavedText& s : before) {
        if (!IsWindow(s.window))
            continue;
        cWCS now;
        now.FillFromWindow(s.window);
        const wchar_t* t = now.GetBuffer() ? now.GetBuffer() : L"";
        if (s.text != t && !CheckPlaceholdersW(t, s.text.c_str()))
            SetWindowTextW(s.window, s.text.c_str());
    }
    return r;
}

int32_t CTranslatorDll::TranslateMenu(HMENU menu)
{
    if (!IsUsable() || !pTranslateMenuW)
        return -1;
    return pTranslateMenuW(languageHandle, menu);
}

bool CTranslatorDll::GetHelpFilePath(wchar_t* out, int32_t outUnits)
{
    if (!out || outUnits < 2 || languagePath.IsEmpty())
        return false;
    out[0] = 0;
    wchar_t name[260] = {};
    bool found = false;
    const int32_t n = TranslateString(name, 260, "HELP_FILE", 0, &found, true);
    if (!found || n <= 0)
        return false;
    // A file name in the language's folder only: no folder of its own, no
    // drive, nothing that climbs out.
    if (wcspbrk(name, L"\\/:") || wcsstr(name, L".."))
        return false;
    cWCS folder;
    const int32_t cut = SplitPathStr(languagePath.GetBuffer(), &folder, nullptr);
    cWCS path;
    if (cut > 0) {
        path.Assign(folder.GetBuffer(), folder.GetLength());
        path.Append(L"\\", 1);
    }
    path.Append(name, -1);
    if (path.GetLength() >= outUnits || !PathExists(path.GetBuffer()))
        return false;
    CopyStrW(out, path.GetBuffer(), outUnits, true);
    return true;
}

bool ShowTranslatorCredits(HWND dialog, int groupId, int nameId, int emailId, int webId)
{
    HWND group = GetDlgItem(dialog, groupId);
    if (!group)
        return false;
    CTranslatorDll* t = GetActiveTranslation();
    if (t && t->getLastError() == CDll::kUsable) {
        wchar_t text[256];
        bool found = false;
        const int32_t r = t->TranslateString(text, 256, "TRANSLATOR_NAME", 0, &found, true);
        if (found && r != -1) {
            SetDlgItemTextW(dialog, nameId, text);
            const char* keys[2] = {"TRANSLATOR_EMAIL", "TRANSLATOR_WEB"};
            const int ids[2] = {emailId, webId};
            for (int i = 0; i < 2; ++i) {
                bool f = false;
                if (t->TranslateString(text, 256, keys[i], 0, &f, true) == -1 || !f)
                    text[0] = 0;
                SetDlgItemTextW(dialog, ids[i], text);
            }
            return true;
        }
    }
    ShowWindow(group, SW_HIDE);
    RECT groupRect, dialogRect;
    GetWindowRect(group, &groupRect);
    GetWindowRect(dialog, &dialogRect);
    const int height = groupRect.top + 3 - dialogRect.top;
    if (height > 0)
        SetWindowPos(dialog, nullptr, 0, 0, dialogRect.right - dialogRect.left, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return false;
}
