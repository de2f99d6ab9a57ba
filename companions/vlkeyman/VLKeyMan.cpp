// A stand-in key manager for the tests. Its database is the folder named by
// the environment variable GS_KEYMAN_DB; each key is one file named
//     <kind>.<S|P>.<hex key ID>.key
// (kind 1 X.509/PKCS #12, 2 OpenPGP, 5 SSH; S secret, P public) whose first
// line is the key's user text in UTF-8 and whose remaining bytes are the key
// block; lists and lookups take the files in name order. The pick dialogs
// are replaced by choices named in the environment: GS_KEYMAN_PICK (a file
// name in the database) for the database view and GS_KEYMAN_BROWSE (a file
// name in the start folder) for the file browser; unset means the user
// cancelled. SSH private keys are OpenSSH key files
// ("openssh-key-v1"); only unencrypted ones (cipher "none") are read.
//
// Built a second time with KM_PARTIAL without the lookup, listing, SSH and
// string-object exports.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "companions/vlkeyman/KeyManTestApi.h"

namespace {

HMODULE g_self = nullptr;
CRITICAL_SECTION g_lock;
KmTestCall g_last;
LONG g_liveStrings = 0;

struct Guard {
    Guard() { EnterCriticalSection(&g_lock); }
    ~Guard() { LeaveCriticalSection(&g_lock); }
};

void Record(const char* name, HMODULE module, HWND owner, int32_t mode, int32_t secret, const void* block,
            const void* kind, const void* text)
{
    Guard g;
    std::memset(&g_last, 0, sizeof g_last);
    strncpy(g_last.name, name, sizeof g_last.name - 1);
    g_last.module = module;
    g_last.self = g_self;
    g_last.owner = owner;
    g_last.mode = mode;
    g_last.secret = secret;
    g_last.hadBlock = block != nullptr;
    g_last.hadKind = kind != nullptr;
    g_last.hadText = text != nullptr;
}

std::wstring Env(const wchar_t* name)
{
    wchar_t buf[1024];
    const DWORD n = GetEnvironmentVariableW(name, buf, 1024);
    return n > 0 && n < 1024 ? std::wstring(buf, n) : std::wstring();
}

bool ReadFileBytes(const std::wstring& path, std::string& out)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(f, &size) && size.QuadPart >= 0 && size.QuadPart < (1 << 24);
    if (ok) {
        out.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        ok = out.empty() || (ReadFile(f, &out[0], static_cast<DWORD>(out.size()), &got, nullptr) && got == out.size());
    }
    CloseHandle(f);
    return ok;
}

struct KeyFile {
    std::wstring name;
    uint32_t kind = 0;
    bool secret = false;
    std::wstring hexId;
};

bool ParseName(const std::wstring& name, KeyFile& key)
{
    // <kind>.<S|P>.<hex>.key
    const size_t a = name.find(L'.');
    if (a == std::wstring::npos || a + 2 >= name.size() || name[a + 2] != L'.')
        return false;
    const size_t b = name.find(L'.', a + 3);
    if (b == std::wstring::npos || name.compare(b, std::wstring::npos, L".key") != 0)
        return false;
    key.name = name;
    key.kind = static_cast<uint32_t>(_wtoi(name.substr(0, a).c_str()));
    key.secret = name[a + 1] == L'S' || name[a + 1] == L's';
    key.hexId = name.substr(a + 3, b - a - 3);
    return key.kind != 0;
}

std::vector<KeyFile> ListDatabase()
{
    std::vector<KeyFile> keys;
    const std::wstring folder = Env(L"GS_KEYMAN_DB");
    if (folder.empty())
        return keys;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*.key").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return keys;
    do {
        KeyFile key;
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ParseName(fd.cFileName, key))
            keys.push_back(key);
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    // In name order, so that a test decides the order of the lists.
    std::sort(keys.begin(), keys.end(), [](const KeyFile& a, const KeyFile& b) { return a.name < b.name; });
    return keys;
}

void SetText(KeyManString* object, const std::wstring& text)
{
    if (!object)
        return;
    if (object->text)
        HeapFree(GetProcessHeap(), 0, object->text);
    object->text = static_cast<wchar_t*>(HeapAlloc(GetProcessHeap(), 0, (text.size() + 1) * sizeof(wchar_t)));
    if (!object->text)
        return;
    wmemcpy(object->text, text.c_str(), text.size());
    object->text[text.size()] = 0;
    object->capacity = static_cast<int32_t>(text.size() + 1);
    object->length = static_cast<int32_t>(text.size());
}

// The key block goes into the caller's buffer as a global-heap block of its
// own; the old block is wiped and released first.
bool FillBlock(cSecureBuffer* block, const char* bytes, size_t n)
{
    if (!block)
        return true;
    if (block->data) {
        SecureZeroMemory(block->data, static_cast<size_t>(block->capacity));
        GlobalFree(block->data);
    }
    block->tag = cSecureBuffer::kTag;
    block->data = nullptr;
    block->capacity = block->length = 0;
    if (n == 0)
        return true;
    void* p = GlobalAlloc(GMEM_FIXED, n);
    if (!p)
        return false;
    std::memcpy(p, bytes, n);
    block->data = static_cast<uint8_t*>(p);
    block->capacity = block->length = static_cast<int32_t>(n);
    return true;
}

std::wstring Widen(const std::string& s)
{
    if (s.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

bool ReadKeyFile(const std::wstring& path, std::wstring& text, std::string& body)
{
    std::string all;
    if (!ReadFileBytes(path, all))
        return false;
    const size_t nl = all.find('\n');
    if (nl == std::string::npos)
        return false;
    std::string first = all.substr(0, nl);
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    text = Widen(first);
    body = all.substr(nl + 1);
    return true;
}

bool Deliver(const std::wstring& path, uint32_t kindValue, cSecureBuffer* block, uint32_t* kind,
             KeyManString* text)
{
    std::wstring user;
    std::string body;
    if (!ReadKeyFile(path, user, body) || !FillBlock(block, body.data(), body.size()))
        return false;
    if (kind)
        *kind = kindValue;
    SetText(text, user);
    return true;
}

bool Pick(const std::wstring& folder, const std::wstring& name, int secretWanted, cSecureBuffer* block,
          uint32_t* kind, KeyManString* text)
{
    KeyFile key;
    if (name.empty() || !ParseName(name, key))
        return false; // cancelled
    if (secretWanted >= 0 && key.secret != (secretWanted != 0))
        return false;
    return Deliver(folder + L"\\" + name, key.kind, block, kind, text);
}

int HexValue(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

[[maybe_unused]] bool SameId(const std::wstring& hex, const uint8_t* id, uint32_t idLength)
{
    if (hex.size() != 2 * static_cast<size_t>(idLength) || !id)
        return false;
    for (uint32_t i = 0; i < idLength; ++i) {
        const int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0 || ((hi << 4) | lo) != id[i])
            return false;
    }
    return true;
}

[[maybe_unused]] int32_t Enumerate(wchar_t* buffer, uint32_t* count, uint8_t flag, uint32_t kindFilter)
{
    {
        Guard g;
        std::memset(&g_last, 0, sizeof g_last);
        strncpy(g_last.name, "VLDB_Enum", sizeof g_last.name - 1);
        g_last.flag = flag;
        g_last.mode = static_cast<int32_t>(kindFilter);
    }
    if (!count)
        return 2;
    std::wstring list;
    for (const KeyFile& key : ListDatabase()) {
        if (kindFilter && key.kind != kindFilter)
            continue;
        if (key.secret != (flag != 0))
            continue;
        std::wstring user;
        std::string body;
        if (!ReadKeyFile(Env(L"GS_KEYMAN_DB") + L"\\" + key.name, user, body))
            continue;
        const wchar_t* label = key.kind == 5 ? L"SSH" : key.kind == 1 ? L"X509" : L"PGP";
        list += label;
        list += L"=" + key.hexId + L" " + user + L"\n";
    }
    if (list.empty())
        return 0;
    const uint32_t need = static_cast<uint32_t>(list.size());
    if (!buffer || *count < need) {
        *count = need;
        return 1;
    }
    wmemcpy(buffer, list.c_str(), need);
    buffer[need] = 0;
    *count = need;
    return 0;
}

// ---- OpenSSH key files ----

bool Base64Decode(const std::string& in, std::string& out)
{
    uint32_t acc = 0;
    int bits = 0;
    for (char c : in) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=' || c == '\r' || c == '\n' || c == ' ') continue;
        else return false;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xff));
        }
    }
    return true;
}

struct Reader {
    const uint8_t* p;
    size_t left;
    bool U32(uint32_t& v)
    {
        if (left < 4)
            return false;
        v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        p += 4;
        left -= 4;
        return true;
    }
    bool Str(const uint8_t*& s, uint32_t& n)
    {
        if (!U32(n) || n > left)
            return false;
        s = p;
        p += n;
        left -= n;
        return true;
    }
};

enum : uint8_t { kSshOk = 0, kSshRefused = 1, kSshBadFormat = 2, kSshNoRoom = 3, kSshEncrypted = 4 };

[[maybe_unused]] uint8_t ParseOpenSsh(uint8_t* out, uint32_t* outLength, const uint8_t* key, uint32_t keyLength)
{
    static const char kBegin[] = "-----BEGIN OPENSSH PRIVATE KEY-----";
    static const char kEnd[] = "-----END OPENSSH PRIVATE KEY-----";
    const std::string text(reinterpret_cast<const char*>(key), keyLength);
    const size_t b = text.find(kBegin);
    const size_t e = text.find(kEnd);
    if (b == std::string::npos || e == std::string::npos || e < b)
        return kSshBadFormat;
    std::string blob;
    const size_t from = b + sizeof kBegin - 1;
    if (!Base64Decode(text.substr(from, e - from), blob))
        return kSshBadFormat;
    static const char kMagic[] = "openssh-key-v1";
    if (blob.size() < sizeof kMagic || std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0)
        return kSshBadFormat;
    Reader r{reinterpret_cast<const uint8_t*>(blob.data()) + sizeof kMagic, blob.size() - sizeof kMagic};
    const uint8_t *cipher, *kdf, *options, *section;
    uint32_t cipherLength, kdfLength, optionsLength, keys, sectionLength;
    if (!r.Str(cipher, cipherLength) || !r.Str(kdf, kdfLength) || !r.Str(options, optionsLength) || !r.U32(keys))
        return kSshBadFormat;
    for (uint32_t i = 0; i < keys; ++i) {
        const uint8_t* pub;
        uint32_t pubLength;
        if (!r.Str(pub, pubLength))
            return kSshBadFormat;
    }
    if (!r.Str(section, sectionLength))
        return kSshBadFormat;
    if (cipherLength != 4 || std::memcmp(cipher, "none", 4) != 0)
        return kSshEncrypted; // this stand-in reads unencrypted keys only
    // The two check words must match (they differ after a wrong decryption).
    if (sectionLength < 8 || std::memcmp(section, section + 4, 4) != 0)
        return kSshRefused;
    if (!out || *outLength < sectionLength)
        return kSshNoRoom;
    std::memcpy(out, section, sectionLength);
    *outLength = sectionLength;
    return kSshOk;
}

} // namespace

extern "C" {

__declspec(dllexport) int32_t KM_CALL GenerateKeyPair(HMODULE keyManager, HWND owner, int32_t reserved1,
                                                      int32_t reserved2)
{
    Record("GenerateKeyPair", keyManager, owner, 0, 0, nullptr, nullptr, nullptr);
    {
        Guard g;
        g_last.reserved[0] = reserved1;
        g_last.reserved[1] = reserved2;
    }
    return keyManager == g_self ? 7 : -7;
}

__declspec(dllexport) uint8_t KM_CALL ViewLocalDatabaseT(HWND owner, int32_t mode, cSecureBuffer* block,
                                                         uint32_t* kind, KeyManString* text)
{
    Record("ViewLocalDatabaseT", nullptr, owner, mode, mode == 1, block, kind, text);
    if (mode == 3)
        return 1;
    if (mode != 1 && mode != 2)
        return 0;
    return Pick(Env(L"GS_KEYMAN_DB"), Env(L"GS_KEYMAN_PICK"), mode == 1, block, kind, text) ? 1 : 0;
}

__declspec(dllexport) uint8_t KM_CALL BrowseForPKBlockT(HMODULE keyManager, HWND owner, const wchar_t* folder,
                                                        uint8_t secret, cSecureBuffer* block, uint32_t* kind,
                                                        KeyManString* text, int32_t reserved)
{
    Record("BrowseForPKBlockT", keyManager, owner, 0, secret, block, kind, text);
    {
        Guard g;
        g_last.reserved[0] = reserved;
        if (folder)
            wcsncpy(g_last.folder, folder, 259);
    }
    if (keyManager != g_self || !folder)
        return 0;
    std::wstring start(folder);
    while (!start.empty() && start.back() == L'\\')
        start.pop_back();
    return Pick(start, Env(L"GS_KEYMAN_BROWSE"), -1, block, kind, text) ? 1 : 0;
}

__declspec(dllexport) void KM_CALL KmTest_LastCall(KmTestCall* out)
{
    Guard g;
    if (out)
        *out = g_last;
}

__declspec(dllexport) int32_t KM_CALL KmTest_LiveStrings() { return InterlockedCompareExchange(&g_liveStrings, 0, 0); }

#ifndef KM_PARTIAL
__declspec(dllexport) uint8_t KM_CALL GetPKBlockByIDT(HMODULE keyManager, HWND owner, const uint8_t* id,
                                                      uint32_t idLength, uint8_t secret, cSecureBuffer* block,
                                                      uint32_t* kind, KeyManString* text)
{
    Record("GetPKBlockByIDT", keyManager, owner, 0, secret, block, kind, text);
    {
        Guard g;
        g_last.idLength = idLength;
        if (id)
            std::memcpy(g_last.id, id, idLength < sizeof g_last.id ? idLength : sizeof g_last.id);
    }
    if (keyManager != g_self)
        return 0;
    for (const KeyFile& key : ListDatabase()) {
        if (key.secret == (secret != 0) && SameId(key.hexId, id, idLength))
            return Deliver(Env(L"GS_KEYMAN_DB") + L"\\" + key.name, key.kind, block, kind, text) ? 1 : 0;
    }
    return 0;
}

__declspec(dllexport) int32_t KM_CALL VLDB_EnumKeysBf(wchar_t* buffer, uint32_t* count, uint8_t flag)
{
    return Enumerate(buffer, count, flag, 0);
}

__declspec(dllexport) int32_t KM_CALL VLDB_EnumX509KeysBf(wchar_t* buffer, uint32_t* count, uint8_t flag)
{
    return Enumerate(buffer, count, flag, 1);
}

__declspec(dllexport) int32_t KM_CALL VLDB_EnumSSHKeysBf(wchar_t* buffer, uint32_t* count, uint8_t flag)
{
    return Enumerate(buffer, count, flag, 5);
}

__declspec(dllexport) uint8_t KM_CALL VLDB_SSH_parsePrivateKey(uint8_t* out, uint32_t* outLength,
                                                               const uint8_t* key, uint32_t keyLength,
                                                               const char* password, int32_t reserved1,
                                                               int32_t reserved2)
{
    (void)password;
    Record("VLDB_SSH_parsePrivateKey", nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
    {
        Guard g;
        g_last.reserved[0] = reserved1;
        g_last.reserved[1] = reserved2;
    }
    if (!outLength || !key)
        return kSshBadFormat;
    return ParseOpenSsh(out, outLength, key, keyLength);
}

__declspec(dllexport) KeyManString* KM_CALL allocateCWCStrObject()
{
    auto* object = static_cast<KeyManString*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(KeyManString)));
    if (object)
        InterlockedIncrement(&g_liveStrings);
    return object;
}

__declspec(dllexport) void KM_CALL freeCWCStrObject(KeyManString* object)
{
    if (!object)
        return;
    if (object->text)
        HeapFree(GetProcessHeap(), 0, object->text);
    HeapFree(GetProcessHeap(), 0, object);
    InterlockedDecrement(&g_liveStrings);
}
#endif

// Called by the loader's unload step; leaves a mark in the file named by
// GS_KEYMAN_UNLOAD_LOG so that a test can see the module was released.
__declspec(dllexport) void KM_CALL UnloadEnvironment()
{
    const std::wstring log = Env(L"GS_KEYMAN_UNLOAD_LOG");
    if (log.empty())
        return;
    HANDLE f = CreateFileW(log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return;
    DWORD put = 0;
    WriteFile(f, "unloaded\n", 9, &put, nullptr);
    CloseHandle(f);
}

} // extern "C"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_self = instance;
        InitializeCriticalSection(&g_lock);
    } else if (reason == DLL_PROCESS_DETACH) {
        DeleteCriticalSection(&g_lock);
    }
    return TRUE;
}
