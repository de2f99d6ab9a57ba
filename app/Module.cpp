// The module's instance, its strings, and its global state made in one order.
#include "app/Module.h"

#include "CertificateLib/RandomPool.h"
#include "CertificateLib/openpgp/PgpDecoder.h"
#include "app/SecretKeyList.h"
#include "support/Instance.h"
#include "support/ResStrings.h"
#include "support/StartupOrder.h"

// ------------------------------------------------------------ the globals
//
// Made in this order, before the module's entry point runs (each step of
// support/StartupOrder.h in its place; the support library makes its own
// two), and destroyed in the reverse order at process exit.

namespace {

// 1. The random pool starts empty: it never points at bytes it was not
// given in this process.
struct PoolAtStart {
    PoolAtStart() { rnd_setPool(nullptr, 0); }
};
GS_STARTUP(kStartRandomPool) PoolAtStart g_poolAtStart;

} // namespace

// 2. and 3. The decoding's session cipher and its candidate secret keys.
GS_STARTUP(kStartSessionCipher) SessionCipher g_sessionCipher;
GS_STARTUP(kStartSecretKeys) SecretKeyList g_secretKeys;

// 4. The translation binding (kStartTranslation, support/Translation.cpp).

// 5. The recipient key block; its bytes are wiped when it goes.
GS_STARTUP(kStartRecipientKey) RecipientKey g_recipientKey;

// 6. and 7. The Utility window's placement and the password prompt's, which
// names no registry value (kStartUtilityPlacement, kStartPasswordPlacement,
// app/AppState.cpp, beside the option bytes, plain data that is zero at
// start).

// 8. The module instance record (kStartInstanceRecord, support/Instance.cpp).

// ------------------------------------------------------------ the instance

HINSTANCE GetModuleInstance() { return g_instanceHolder.GetInstance(); }

// ------------------------------------------------------------ strings

bool LoadModuleText(uint32_t id, cWCS& out)
{
    out.Assign(L"", 0);
    enum : int32_t { kUnits = 4096 };
    if (!out.SetLength(kUnits) || !out.GetBuffer())
        return false;
    const int32_t n = LoadResString(GetModuleInstance(), id, out.GetBuffer(), kUnits, true, true);
    out.SetLength(n > 0 ? n : 0);
    return n > 0 && out.GetLength() == n;
}

void FormatOrFallbackV(cWCSF& out, const wchar_t* format, const wchar_t* fallback, va_list args)
{
    const wchar_t* chosen = format && format[0] ? format : fallback;
    // Formatted aside, so that an argument may point into out.
    cWCSF text;
    if (chosen)
        text.FormatArgs(chosen, args);
    out.Assign(text.GetBuffer() ? text.GetBuffer() : L"", text.GetBuffer() ? text.GetLength() : 0);
}

void FormatModuleText(cWCSF& out, uint32_t id, const wchar_t* fallback, ...)
{
    cWCS format;
    LoadModuleText(id, format);
    va_list args;
    va_start(args, fallback);
    FormatOrFallbackV(out, format.GetBuffer(), fallback, args);
    va_end(args);
}
