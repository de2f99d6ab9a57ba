// The setting of the Utility window tests in this process: the module's
// resources and real decoding (wait dialog, prompts), fast seeds, a MAPI
// double, a private per-user registry (the current user's root is mapped to
// a key of this process, so that parallel suites never see each other's
// settings), a key database for the key-manager stand-in, and clipboard
// helpers.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <mapi.h>

#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/ClipboardEncode.h"
#include "app/ClipboardRequest.h"
#include "app/Mail.h"
#include "app/MessageDecoding.h"
#include "app/TextFiles.h"
#include "app/UtilityToolbar.h"
#include "app/WaitDialog.h"
#include "tests/win32/FastSeeds.h"
#include "tests/win32/UtilityDriver.h"

namespace utiltest {

struct SentMail {
    FLAGS flags;
    ULONG_PTR ui;
    std::string subject, body, name, address;
    ULONG recipients;
};

inline std::vector<SentMail>& sentMail()
{
    static std::vector<SentMail> sent;
    return sent;
}

inline ULONG PASCAL fakeSendMail(LHANDLE, ULONG_PTR ui, lpMapiMessage m, FLAGS flags, ULONG)
{
    SentMail s{flags, ui, m->lpszSubject ? m->lpszSubject : "", m->lpszNoteText ? m->lpszNoteText : "", "", "",
               m->nRecipCount};
    if (m->lpRecips && m->nRecipCount) {
        s.name = m->lpRecips->lpszName ? m->lpRecips->lpszName : "";
        s.address = m->lpRecips->lpszAddress ? m->lpRecips->lpszAddress : "";
    }
    sentMail().push_back(s);
    return SUCCESS_SUCCESS;
}

inline std::string utf8(const std::wstring& w)
{
    cMbsBuf b(w.c_str(), static_cast<int32_t>(w.size()), false, 65001);
    return std::string(b.GetData() ? b.GetData() : "", static_cast<size_t>(b.GetByteCount()));
}

inline std::wstring widen(const std::string& s)
{
    cWCStr w;
    w.AssignMbs(s.data(), static_cast<int32_t>(s.size()), 65001);
    return std::wstring(w.GetBuffer() ? w.GetBuffer() : L"", static_cast<size_t>(w.GetLength()));
}

inline std::wstring tempFolder(const std::wstring& tag)
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    const std::wstring f = std::wstring(base) + L"gs_util_" + tag + L"_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(f.c_str(), nullptr);
    return f;
}

inline bool writeBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    const BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(f);
    return ok && put == bytes.size();
}

inline std::string readBytes(const std::wstring& path)
{
    std::string out;
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return out;
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got)
        out.append(buf, got);
    CloseHandle(f);
    return out;
}

inline std::string dataFile(const std::string& relative)
{
    std::wstring path = widen(std::string(GS_TEST_DATA_DIR) + "/" + relative);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return readBytes(path);
}

// ---- clipboard ----

inline void putClipboard(const std::wstring& text)
{
    if (!OpenClipboard(nullptr))
        return;
    EmptyClipboard();
    if (!text.empty()) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
        memcpy(GlobalLock(h), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(h);
        SetClipboardData(CF_UNICODETEXT, h);
    }
    CloseClipboard();
}

inline void emptyClipboard() { putClipboard(L""); }

inline bool clipboardHasData()
{
    if (!OpenClipboard(nullptr))
        return true;
    const bool any = EnumClipboardFormats(0) != 0;
    CloseClipboard();
    return any;
}

inline std::wstring clipboardText()
{
    std::wstring s;
    if (!OpenClipboard(nullptr))
        return s;
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(h));
        if (p)
            s.assign(p, wcsnlen(p, GlobalSize(h) / 2));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return s;
}

// ---- registry of this process ----

inline std::wstring privateRoot() { return L"Software\\GlyphsealTests\\" + std::to_wstring(GetCurrentProcessId()); }

inline std::string regBinary(const wchar_t* name)
{
    std::string v(256, '\0');
    DWORD size = static_cast<DWORD>(v.size()), type = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kProductKey, name, RRF_RT_ANY, &type, &v[0], &size) != ERROR_SUCCESS)
        return std::string();
    v.resize(size);
    return v;
}

inline bool regHas(const wchar_t* name)
{
    return RegGetValueW(HKEY_CURRENT_USER, kProductKey, name, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

inline DWORD regDword(const wchar_t* name, DWORD otherwise)
{
    DWORD v = 0, size = 4;
    if (RegGetValueW(HKEY_CURRENT_USER, kProductKey, name, RRF_RT_DWORD, nullptr, &v, &size) != ERROR_SUCCESS)
        return otherwise;
    return v;
}

inline void regSetDword(const wchar_t* name, DWORD value)
{
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(k);
}

inline void regSetBinary(const wchar_t* name, const std::string& bytes)
{
    HKEY k = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
    RegSetValueExW(k, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(k);
}

// A "GSDlgPos" value: no columns, view bits 0, the rectangle, the splitter
// rectangle and the option bits.
inline std::string placementBytes(const RECT& window, const RECT& splitter, uint32_t bits)
{
    std::string v(44, '\0');
    memcpy(&v[8], &window, 16);
    memcpy(&v[24], &splitter, 16);
    memcpy(&v[40], &bits, 4);
    return v;
}

// ---- the key database of the key-manager stand-in ----

struct KeyDatabase {
    std::wstring folder;
    std::vector<std::wstring> files;
    KeyDatabase() : folder(tempFolder(L"keys")) { SetEnvironmentVariableW(L"GS_KEYMAN_DB", folder.c_str()); }
    ~KeyDatabase()
    {
        SetEnvironmentVariableW(L"GS_KEYMAN_DB", nullptr);
        SetEnvironmentVariableW(L"GS_KEYMAN_PICK", nullptr);
        for (const auto& f : files)
            DeleteFileW(f.c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void put(const std::wstring& name, const std::string& userUtf8, const std::string& block)
    {
        const std::wstring path = folder + L"\\" + name;
        writeBytes(path, userUtf8 + "\n" + block);
        files.push_back(path);
    }
    void pick(const wchar_t* name) { SetEnvironmentVariableW(L"GS_KEYMAN_PICK", name); }
};

inline std::string base64(const std::string& in)
{
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < in.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(in[i])) << 16;
        if (i + 1 < in.size())
            v |= uint32_t(uint8_t(in[i + 1])) << 8;
        if (i + 2 < in.size())
            v |= uint8_t(in[i + 2]);
        out += t[(v >> 18) & 63];
        out += t[(v >> 12) & 63];
        out += i + 1 < in.size() ? t[(v >> 6) & 63] : '=';
        out += i + 2 < in.size() ? t[v & 63] : '=';
    }
    return out;
}

// The SSH fixture pair: the recipient's public blob and its unencrypted
// OpenSSH key file.
const wchar_t kSshPublic[] = L"5.P.DEADBEEF.key";
const wchar_t kSshSecret[] = L"5.S.DEADBEEF.key";
const char kSshUser[] = "Carol Fixture <carol@fixture.test>";

inline void putSshPair(KeyDatabase& db)
{
    db.put(kSshPublic, kSshUser, dataFile("keys/ssh_rsa_pub.blob"));
    const std::string b64 = base64(dataFile("keys/ssh_rsa_key.bin"));
    std::string file = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    for (size_t i = 0; i < b64.size(); i += 70)
        file += b64.substr(i, 70) + "\n";
    file += "-----END OPENSSH PRIVATE KEY-----\n";
    db.put(kSshSecret, kSshUser, file);
}

// ---- the fixture ----

class UtilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A per-user root of this process only.
        RegCreateKeyExW(HKEY_CURRENT_USER, privateRoot().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_,
                        nullptr);
        ASSERT_NE(root_, nullptr);
        ASSERT_EQ(RegOverridePredefKey(HKEY_CURRENT_USER, root_), ERROR_SUCCESS);
        dlgtest::useModule(true);
        UseWaitDialogDecoding(true);
        SetMapiSendMailForTest(fakeSendMail);
        sentMail().clear();
        g_appOptions = AppOptions{};
        g_utilityPlacement.rect = RECT{};
        g_utilityPlacement.splitter = RECT{};
        g_utilityPlacement.optionBits = 0;
    }
    void TearDown() override
    {
        SetMapiSendMailForTest(nullptr);
        UseWaitDialogDecoding(false);
        dlgtest::useModule(false);
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(root_);
        RegDeleteTreeW(HKEY_CURRENT_USER, privateRoot().c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\GlyphsealTests");
    }

    fastseeds::FastSeeds seeds_{false, L"gs_util_seed"};
    HKEY root_ = nullptr;
};

} // namespace utiltest
