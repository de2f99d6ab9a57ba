// The module's own room: its instance and resource strings, and the
// decoding's and encoding's global state, which Module.cpp creates at
// start-up in the module's one order (support/StartupOrder.h; the options
// and placements of AppState.cpp take their places in it) and the process
// exit destroys in the reverse one. The state is plain data here; the roads
// that work on it live above.
#pragma once
#include <windows.h>

#include <cstdarg>
#include <cstdint>

#include "CertificateLib/SecureMem.h"
#include "support/WideString.h"

struct SessionCipher;
class SecretKeyList;

// The module instance, as its one record holds it (the support library's
// instance record, set when the process attaches the module): strings,
// templates, icons and version texts come from it.
HINSTANCE GetModuleInstance();

// A resource string of the module, through the active translation first;
// false (and an empty text) when the module has none.
bool LoadModuleText(uint32_t id, cWCS& out);
// out = format filled with the arguments when format has text, else
// fallback filled with them: how a loaded resource string is formatted with
// a stand-in for one that is missing.
void FormatOrFallbackV(cWCSF& out, const wchar_t* format, const wchar_t* fallback, va_list args);
// The resource string id formatted with the arguments, or fallback.
void FormatModuleText(cWCSF& out, uint32_t id, const wchar_t* fallback, ...);

// A chosen recipient: the key block as the key manager returned it (empty =
// the password is chosen) and its kind (1 X.509, 2 OpenPGP key packets, 5 SSH
// public key blob). Each Utility window keeps its own, with its recipient
// text; the process-wide one (g_recipientKey) serves callers without a
// window.
struct RecipientKey {
    cSecureBuffer block;
    uint32_t kind = 0;
};

// ---- the global state, in the order of its creation ----
// The decoding's session cipher and candidate secret keys (one decoding
// runs at a time); released and cleared when a decoding ends.
extern SessionCipher g_sessionCipher;
extern SecretKeyList g_secretKeys;
extern RecipientKey g_recipientKey;
