#include "app/KeyManager.h"

#include <atomic>
#include <cwchar>

#include "support/Files.h"

namespace {

const wchar_t kKeyManName[] = L"VLKeyMan.dll";
enum : size_t { kPathUnits = 260 };

std::atomic<KeyManSignatureVerifier> g_verifier{nullptr};

// The key manager's path in a folder (its first folderLength units) into
// out (kPathUnits); false when it does not fit or the folder is a root.
bool JoinPath(wchar_t* out, const wchar_t* folder, size_t folderLength)
{
    wchar_t withSlash[kPathUnits];
    const int32_t n = static_cast<int32_t>(folderLength < kPathUnits ? folderLength : kPathUnits);
    return JoinFolderFile(withSlash, kPathUnits, folder, n, L"") && !IsRootFolder(withSlash) &&
           JoinFolderFile(out, kPathUnits, folder, n, kKeyManName);
}

bool IsFile(const wchar_t* path)
{
    const DWORD attributes = GetFileAttributesLong(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Length of the folder part of path (up to, not including, its last
// backslash); 0 when there is none.
size_t FolderLength(const wchar_t* path, size_t length)
{
    while (length > 0 && path[length - 1] != L'\\')
        --length;
    return length > 0 ? length - 1 : 0;
}

} // namespace

void SetKeyManSignatureVerifier(KeyManSignatureVerifier verifier) { g_verifier.store(verifier); }

CKeyManDll::CKeyManDll() : CDll(), signatureState(kSignatureNotChecked)
{
    wchar_t host[kPathUnits] = {};
    const DWORD n = GetModuleFileNameW(nullptr, host, kPathUnits);
    // A truncated path names another folder: do not search from it.
    if (n == 0 || n >= kPathUnits)
        return;
    Bind(host);
}

CKeyManDll::CKeyManDll(const wchar_t* hostPath) : CDll(), signatureState(kSignatureNotChecked)
{
    if (hostPath && wcslen(hostPath) < kPathUnits)
        Bind(hostPath);
}

void CKeyManDll::Bind(const wchar_t* hostPath)
{
    // Only these two full paths are tried: never the system's search order
    // or the current folder, and never a root, where anyone may put a file.
    const size_t folder = FolderLength(hostPath, wcslen(hostPath));
    wchar_t candidate[kPathUnits] = {};
    bool found = JoinPath(candidate, hostPath, folder) && IsFile(candidate);
    if (!found) {
        const size_t parent = FolderLength(hostPath, folder);
        found = JoinPath(candidate, hostPath, parent) && IsFile(candidate);
    }
    if (!found)
        return;
    if (KeyManSignatureVerifier verify = g_verifier.load()) {
        signatureState = verify(candidate);
        if (signatureState != kSignatureVerified) {
            signatureState = kSignatureRejected;
            return;
        }
    }
    // The module's own dependencies are resolved from its folder first.
    Load(true, candidate, nullptr, false);
}

bool CKeyManDll::IsLoaded()
{
    cAutoLock guard(lock, L"CKeyManDll::IsLoaded", __LINE__);
    return module != nullptr;
}

HMODULE CKeyManDll::ModuleHandle()
{
    cAutoLock guard(lock, L"CKeyManDll::ModuleHandle", __LINE__);
    return module;
}

void* CKeyManDll::Lookup(const char* name, bool report)
{
    cAutoLock guard(lock, L"CDll::GetProcAddress", __LINE__);
    if (!module)
        return nullptr;
    void* proc = nullptr;
    LookupLocked(name, report, &proc);
    // One missing export does not make the loaded module look unloaded.
    errorState = kUsable;
    return proc;
}

KeyManString* CKeyManDll::MakeText(cWCS* text)
{
    if (!text)
        return nullptr;
    auto alloc = reinterpret_cast<KmAllocStringFn>(Lookup("allocateCWCStrObject", false));
    KeyManString* object = alloc ? alloc() : nullptr;
    if (!object)
        text->Free(); // no object, no text: nothing stale stays behind
    return object;
}

void CKeyManDll::TakeText(KeyManString* object, cWCS* text)
{
    if (!object)
        return;
    if (text) {
        if (object->text)
            text->Assign(object->text);
        else
            text->Free();
    }
    if (auto release = reinterpret_cast<KmFreeStringFn>(Lookup("freeCWCStrObject", false)))
        release(object);
}

int32_t CKeyManDll::GenerateKeyPair(HWND owner, int32_t reserved1, int32_t reserved2)
{
    if (!IsLoaded())
        return 0;
    auto fn = reinterpret_cast<KmGenerateKeyPairFn>(Lookup("GenerateKeyPair", true));
    if (!fn)
        return -1;
    return fn(ModuleHandle(), owner, reserved1, reserved2);
}

bool CKeyManDll::ViewLocalDatabase(HWND owner, int32_t mode, cSecureBuffer* block, uint32_t* kind, cWCS* text)
{
    if (!IsLoaded())
        return false;
    auto fn = reinterpret_cast<KmViewLocalDatabaseFn>(Lookup("ViewLocalDatabaseT", true));
    if (!fn)
        return false;
    if (mode == kKeyManManage)
        return fn(owner, mode, nullptr, nullptr, nullptr) != 0;
    KeyManString* object = MakeText(text);
    const bool picked = fn(owner, mode, block, kind, object) != 0;
    TakeText(object, text);
    return picked;
}

bool CKeyManDll::GetPKBlockByID(HWND owner, const uint8_t* id, uint32_t idLength, bool secret, cSecureBuffer* block,
                                uint32_t* kind, cWCS* text)
{
    if (!IsLoaded())
        return false;
    auto fn = reinterpret_cast<KmGetPKBlockByIDFn>(Lookup("GetPKBlockByIDT", true));
    if (!fn)
        return false;
    KeyManString* object = MakeText(text);
    const bool found = fn(ModuleHandle(), owner, id, idLength, secret ? 1 : 0, block, kind, object) != 0;
    TakeText(object, text);
    return found;
}

bool CKeyManDll::BrowseForPKBlock(HWND owner, const wchar_t* folder, bool secret, cSecureBuffer* block,
                                  uint32_t* kind, cWCS* text)
{
    if (!folder || !*folder)
        return ViewLocalDatabase(owner, secret ? kKeyManPickSecret : kKeyManPickPublic, block, kind, text);
    if (!IsLoaded())
        return false;
    auto fn = reinterpret_cast<KmBrowseForPKBlockFn>(Lookup("BrowseForPKBlockT", true));
    if (!fn)
        return false;
    KeyManString* object = MakeText(text);
    const bool chosen = fn(ModuleHandle(), owner, folder, secret ? 1 : 0, block, kind, object, 0) != 0;
    TakeText(object, text);
    return chosen;
}

bool CKeyManDll::EnumKeys(cWCS& out, uint8_t flag, uint32_t kind)
{
    if (!IsLoaded())
        return false;
    const char* name = kind == kKeyKindSsh ? "VLDB_EnumSSHKeysBf"
                       : kind == kKeyKindX509 ? "VLDB_EnumX509KeysBf"
                                              : "VLDB_EnumKeysBf";
    auto fn = reinterpret_cast<KmEnumKeysFn>(Lookup(name, true));
    if (!fn)
        return false;
    uint32_t count = 0;
    const int32_t first = fn(nullptr, &count, flag);
    if (first == 0)
        return true;
    if (first != 1 || count > 0x3ffffff0u)
        return false;
    const int32_t start = out.GetLength();
    if (!out.Extend(static_cast<int32_t>(count)))
        return false;
    uint32_t written = count;
    const int32_t second = fn(out.GetBuffer() + start, &written, flag);
    if (second != 0 || written > count) {
        out.SetLength(start); // drop the space again
        return false;
    }
    out.SetLength(start + static_cast<int32_t>(written));
    return true;
}

int32_t CKeyManDll::SshParsePrivateKey(uint8_t* out, uint32_t* outLength, const uint8_t* key, uint32_t keyLength,
                                       const char* password)
{
    if (!IsLoaded() || !outLength)
        return kSshMissing;
    auto fn = reinterpret_cast<KmSshParsePrivateKeyFn>(Lookup("VLDB_SSH_parsePrivateKey", false));
    if (!fn)
        return kSshMissing;
    const uint32_t room = *outLength;
    const uint8_t result = fn(out, outLength, key, keyLength, password, 0, 0);
    if (result == 0 && *outLength > room) {
        if (out)
            mem_wipe(out, room);
        *outLength = 0;
        return kSshOverrun;
    }
    return result;
}

CKeyManDll& GetKeyManDll()
{
    static CKeyManDll binding;
    return binding;
}

int32_t CallGenerateKeyPair(HWND owner, int32_t reserved1, int32_t reserved2)
{
    return GetKeyManDll().GenerateKeyPair(owner, reserved1, reserved2);
}

bool CallViewLocalDatabase(HWND owner, int32_t mode, cSecureBuffer* block, uint32_t* kind, cWCS* text)
{
    return GetKeyManDll().ViewLocalDatabase(owner, mode, block, kind, text);
}

bool CallGetPKBlockByID(HWND owner, const uint8_t* id, uint32_t idLength, bool secret, cSecureBuffer* block,
                        uint32_t* kind, cWCS* text)
{
    return GetKeyManDll().GetPKBlockByID(owner, id, idLength, secret, block, kind, text);
}

bool CallBrowseForPKBlock(HWND owner, const wchar_t* folder, bool secret, cSecureBuffer* block, uint32_t* kind,
                          cWCS* text)
{
    return GetKeyManDll().BrowseForPKBlock(owner, folder, secret, block, kind, text);
}

bool EnumDatabaseKeys(cWCS& out, uint8_t flag, uint32_t kind) { return GetKeyManDll().EnumKeys(out, flag, kind); }

int32_t CallSshParsePrivateKey(uint8_t* out, uint32_t* outLength, const uint8_t* key, uint32_t keyLength,
                               const char* password)
{
    return GetKeyManDll().SshParsePrivateKey(out, outLength, key, keyLength, password);
}
