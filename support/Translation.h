// The binding of the translation module "verbatex2.dll": finding the module
// and the language file, the check that the language was made for this
// module's resources, and translated strings, dialogs and menus.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "support/DllLoad.h"
#include "support/TranslatorApi.h"
#include "support/WideString.h"

class CTranslatorDll : public CDll {
public:
    CTranslatorDll();
    ~CTranslatorDll();

    bool LoadForModule(HINSTANCE instance);
    // The start-up on first need. Defer only records the module and the
    // resource-file name that its language must name (nothing is loaded,
    // read or locked, so the module's entry can call it); BindDeferred runs
    // LoadForModule and CheckRCFile with that name once, on whichever thread
    // needs the translation first, while every other thread that needs it
    // waits for the result.
    void Defer(HINSTANCE instance, const wchar_t* expectedRcFile);
    void BindDeferred();
    // Steps of the start-up for the given names. dllFolder null: the module
    // is searched upward from the host's folder. hostFolder null: the folder
    // of the running executable.
    bool Init(const wchar_t* dllFolder, const wchar_t* hostFile, const wchar_t* moduleFile, bool publish,
              const wchar_t* hostFolder = nullptr);
    bool LoadLangDll(const wchar_t* folder, const wchar_t* hostFolder = nullptr);
    bool BindExports(const wchar_t* path);
    bool LoadLanguage(const wchar_t* path);
    void ReleaseLanguage();
    bool CheckRCFile(const wchar_t* expectedName, bool unload);

    int32_t TranslateString(wchar_t* out, int32_t outUnits, const char* key, int32_t keyLength, bool* found,
                            bool check);
    int32_t TranslateStringA(char* out, int32_t outBytes, const char* key, int32_t keyLength, bool* found = nullptr);
    int32_t TranslateResString(wchar_t* out, int32_t outUnits, HINSTANCE instance, UINT id, bool check,
                               bool* found = nullptr);
    int32_t TranslateResStringA(char* out, int32_t outBytes, HINSTANCE instance, UINT id, bool* found = nullptr);
    int32_t TranslateDialog(HWND dialog, bool skipLayout);
    int32_t TranslateMenu(HMENU menu);
    // The help file the language names (HELP_FILE, a file name without a
    // folder, a drive or "..") in the language file's folder, when it exists.
    bool GetHelpFilePath(wchar_t* out, int32_t outUnits);

    // A language is loaded and the binding is usable.
    bool IsUsable();
    bool IsRightToLeft();
    int32_t GetLanguageHandle() const { return languageHandle; }
    const wchar_t* GetLanguagePath() const { return languagePath.GetBuffer(); }

private:
    bool LoadSafeFallback();

    enum : int32_t { kBindNone, kBindPending, kBinding, kBindDone };

    uint8_t rightToLeft;
    int32_t languageHandle;
    cWCStr languagePath;
    VxTranslateStrWFn pTranslateStrW;
    VxTranslateStrWFn pTryTranslateStrW;
    VxTranslateDialogWFn pTranslateDialogW;
    VxTranslateMenuWFn pTranslateMenuW;
    VxResetFn pReset;
    VxLoadLangFn pLoadLang;
    VxSetDialogLayoutFn pSetDialogLayout;
    VxSetTextDirectionFn pSetTextDirection;
    HINSTANCE deferredInstance;
    const wchar_t* deferredRcFile;
    std::atomic<int32_t> bindState;
    cLock bindLock;
};

// The binding of this module, and the active translation (null until the
// start-up publishes the binding). Asking for the active translation runs
// the deferred start-up of the module's binding first.
extern CTranslatorDll g_translator;
CTranslatorDll* GetActiveTranslation();
void PublishTranslation(CTranslatorDll* translation);
// Test seam: forgets the published binding.
void ResetActiveTranslationForTest();

// Finds the translation module from the folder of startPath (a file path or
// a folder ending in a backslash) upward, in each folder and its "Shared".
bool FindTranslatorModule(cWCS& out, const wchar_t* startPath);

// The product key name for a host or product file name.
void ProductKeyName(wchar_t* out, int32_t outUnits, const wchar_t* name);
// The language folder of a product ("TranslationFolder", per user, then per
// machine); found also for an empty per-user value. out receives the folder
// with a trailing backslash (or an empty text).
bool FindTranslationFolder(wchar_t* out, int32_t outUnits, const wchar_t* product);
const wchar_t* FirstMakerSubkey();
// The language file for a host and module file name; found with an empty
// path when translation is switched off.
bool FindLanguageFile(cWCS& out, const wchar_t* hostFile, const wchar_t* moduleFile);

bool CheckPlaceholders(const wchar_t* translated, const char* untranslated);
bool CheckPlaceholdersW(const wchar_t* translated, const wchar_t* untranslated);

bool ShowTranslatorCredits(HWND dialog, int groupId, int nameId, int emailId, int webId);
