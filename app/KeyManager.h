// The binding of the key-manager module "VLKeyMan.dll": its key database,
// key-pair generation, key choice and management dialogs and SSH private-key
// decryption, loaded at run time from the host executable's folder or the
// folder above it and called through exports looked up by name.
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/KeyManagerApi.h"
#include "support/DllLoad.h"
#include "support/WideString.h"

// The protection check run before the key manager is loaded: verifies the
// code signature of the module file. No verifier is built in; until one is
// installed the module loads with its state recorded as "not checked".
enum KeyManSignatureState : int32_t {
    kSignatureNotChecked = 0, // no verifier installed: the module was not verified
    kSignatureVerified = 1,   // the installed verifier accepted the file
    kSignatureRejected = 2,   // the installed verifier refused it: not loaded
};
typedef KeyManSignatureState (*KeyManSignatureVerifier)(const wchar_t* modulePath);
// Installs the verifier (null: none); affects bindings constructed later.
void SetKeyManSignatureVerifier(KeyManSignatureVerifier verifier);

class CKeyManDll : public CDll {
public:
    // Bound from the host executable's folder or the folder above it.
    CKeyManDll();
    // The same search from the folder of hostPath (the full path of an
    // executable file).
    explicit CKeyManDll(const wchar_t* hostPath);

    bool IsLoaded();
    KeyManSignatureState GetSignatureState() const { return signatureState; }

    // 0 module not loaded, -1 export missing, else the export's result.
    int32_t GenerateKeyPair(HWND owner, int32_t reserved1, int32_t reserved2);
    // True when a key was picked; mode 3 passes no block, kind or text.
    bool ViewLocalDatabase(HWND owner, int32_t mode, cSecureBuffer* block, uint32_t* kind, cWCS* text);
    bool GetPKBlockByID(HWND owner, const uint8_t* id, uint32_t idLength, bool secret, cSecureBuffer* block,
                        uint32_t* kind, cWCS* text);
    // Without a folder (null or empty) the database view picks instead.
    bool BrowseForPKBlock(HWND owner, const wchar_t* folder, bool secret, cSecureBuffer* block, uint32_t* kind,
                          cWCS* text);
    // Appends the key list of the kind (5 SSH, 1 X.509, else all) to out.
    bool EnumKeys(cWCS& out, uint8_t flag, uint32_t kind);
    // -1 module or export missing, -2 the module wrote past the room it was
    // given, else the export's byte (0 written, 1 refused, other error).
    enum : int32_t { kSshMissing = -1, kSshOverrun = -2 };
    int32_t SshParsePrivateKey(uint8_t* out, uint32_t* outLength, const uint8_t* key, uint32_t keyLength,
                               const char* password);

private:
    void Bind(const wchar_t* hostPath);
    HMODULE ModuleHandle();
    void* Lookup(const char* name, bool report);
    KeyManString* MakeText(cWCS* text);
    void TakeText(KeyManString* object, cWCS* text);

    KeyManSignatureState signatureState;
};

// The process's binding, constructed on the first call, released (and the
// module unloaded) at process exit. Callers test getLastError() (non-zero:
// not loaded) or IsLoaded() before use.
CKeyManDll& GetKeyManDll();

int32_t CallGenerateKeyPair(HWND owner, int32_t reserved1, int32_t reserved2);
bool CallViewLocalDatabase(HWND owner, int32_t mode, cSecureBuffer* block, uint32_t* kind, cWCS* text);
bool CallGetPKBlockByID(HWND owner, const uint8_t* id, uint32_t idLength, bool secret, cSecureBuffer* block,
                        uint32_t* kind, cWCS* text);
bool CallBrowseForPKBlock(HWND owner, const wchar_t* folder, bool secret, cSecureBuffer* block, uint32_t* kind,
                          cWCS* text);
bool EnumDatabaseKeys(cWCS& out, uint8_t flag, uint32_t kind);
int32_t CallSshParsePrivateKey(uint8_t* out, uint32_t* outLength, const uint8_t* key, uint32_t keyLength,
                               const char* password);
