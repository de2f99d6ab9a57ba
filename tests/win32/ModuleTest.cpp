// The shipped module itself: it loads, carries its version resource,
// imports nothing but system libraries, and does no work of other modules
// in its entry point.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::wstring binFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path, n);
    return s.substr(0, s.find_last_of(L"\\/") + 1);
}

std::wstring modulePath() { return binFolder() + L"Glyphseal.dll"; }

std::vector<std::string> importedModules(HMODULE mod)
{
    std::vector<std::string> names;
    const BYTE* base = reinterpret_cast<const BYTE*>(mod);
    const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress)
        return names;
    for (const IMAGE_IMPORT_DESCRIPTOR* d =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         d->Name; ++d) {
        std::string name = reinterpret_cast<const char*>(base + d->Name);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        names.push_back(name);
    }
    return names;
}

TEST(Module, LoadsWithVersionResource)
{
    HMODULE mod = LoadLibraryW(modulePath().c_str());
    ASSERT_NE(mod, nullptr) << GetLastError();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(modulePath().c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(modulePath().c_str(), 0, size, block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    wchar_t* product = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\ProductName",
                               reinterpret_cast<void**>(&product), &len));
    EXPECT_EQ(std::wstring(product), L"Glyphseal");
    EXPECT_TRUE(FreeLibrary(mod));
}

TEST(Module, ImportsOnlySystemLibraries)
{
    HMODULE mod = LoadLibraryExW(modulePath().c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(mod, nullptr);
    const std::vector<std::string> names = importedModules(mod);
    EXPECT_FALSE(names.empty());
    for (const std::string& n : names) {
        // Static linking leaves no runtime DLL of the toolchain behind.
        EXPECT_NE(n.rfind("lib", 0), 0u) << n;
        EXPECT_EQ(n.find("pthread"), std::string::npos) << n;
        EXPECT_EQ(n.find("zlib"), std::string::npos) << n;
    }
    FreeLibrary(mod);
}

// The translation is bound on the first string the module needs, not in
// its attach (under the loader lock), once for the two help requests, with
// the language in effect; and at process exit the module calls no export of
// the translation module and releases nothing. The probe runs as its own
// process, named so that its language folder value is its own.
TEST(ModuleEntry, TranslationBoundOnFirstNeedAndLeftAloneAtExit)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring dir = std::wstring(temp) + L"gs_entry_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    const std::wstring trace = dir + L"\\trace.log", language = dir + L"\\Glyphseal.dll.txt";
    DeleteFileW(trace.c_str());
    const std::string text = "// RCFile \"Glyphseal.rc\"\r\n// Resource file start\r\n"
                             "\"File not found.\" = \"Fichier introuvable.\"\r\n";
    HANDLE f = CreateFileW(language.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &put, nullptr);
    CloseHandle(f);
    const wchar_t kKey[] = L"SOFTWARE\\Ardenn\\gs_module_probe";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"TranslationFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()),
                   static_cast<DWORD>((dir.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);

    std::wstring command = L"\"" + binFolder() + L"gs_module_probe.exe\"";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    SetEnvironmentVariableW(L"GS_VX_TRACE", trace.c_str());
    const BOOL started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(L"GS_VX_TRACE", nullptr);
    ASSERT_TRUE(started);
    const DWORD waited = WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
    ASSERT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_EQ(code, 0u);

    std::vector<std::string> lines;
    f = CreateFileW(trace.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    std::string all(65536, '\0');
    DWORD got = 0;
    ReadFile(f, &all[0], static_cast<DWORD>(all.size()), &got, nullptr);
    CloseHandle(f);
    all.resize(got);
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    DeleteFileW(trace.c_str());
    DeleteFileW(language.c_str());
    RemoveDirectoryW(dir.c_str());

    // attach, then one binding, then the two boxes in the language, then
    // the end, and nothing of the translation module after it.
    const std::vector<std::string> want = {"probe: attached", "InitInstance", "vxLoadLang",
                                           "probe: box Fichier introuvable.", "probe: box Fichier introuvable.",
                                           "probe: exiting"};
    ASSERT_EQ(lines.size(), want.size()) << all;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(lines[i].compare(0, want[i].size(), want[i]), 0) << i << ": " << lines[i];
}

} // namespace
