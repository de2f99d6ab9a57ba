// The decoding job: armoured text in, the session key found (from a
// password, or from a secret key), the integrity-protected data decrypted and
// checked, decompressed, and the literal data appended as text. The walk
// over the packets is the library's (cMessageDecoder); the job answers its
// session packets and questions through cDecodeUi, on whichever thread its
// runner chooses (the wait dialog's worker thread in the module).
#pragma once
#include <windows.h>

#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/openpgp/PgpDecoder.h"
#include "app/DecodeUi.h"
#include "app/Module.h"
#include "support/WideString.h"

class SecretKeyList;

// How many times a failed quick check under a password sends the walk back
// to the first packet (each time with a new prompt) before the job fails.
enum : int32_t { kMaxPasswordRestarts = 10 };

// pgp_decompressBody with the question past the limit asked through ui
// ("Decompressed package exceeds %s ..."; none: no).
CryptoResult DecompressMessageData(cSecureBuffer& out, const uint8_t* body, int32_t length, cDecodeUi* ui);

// One decoding: its input, its state and its results. The session cipher
// and the secret keys are the module's unless others are given.
class cDecodeJob : public cMessageDecoder {
public:
    cDecodeJob(cWCS* outText, const uint8_t* message, int32_t length, const wchar_t* captionFormat,
               const wchar_t* infoFormat, int32_t codePage, cDecodeUi* ui, SessionCipher& cipher = g_sessionCipher,
               SecretKeyList& keys = g_secretKeys);

    // The whole job: true when the text was appended or a password prompt
    // was cancelled (the cancelled flag tells which). The session cipher and
    // the secret keys gathered for it are released when it ends.
    bool RunDecoding();

    // A public-key session packet: CR_OK with the session cipher set (and the
    // info text), CR_WRONG_KEY when no secret key was obtained, or a library
    // code.
    CryptoResult HandlePublicKeySession(const uint8_t* body, int32_t bodyLength) override;

    uint8_t result = 0;
    uint8_t cancelled = 0;
    cWCS* outText;
    cWCStr infoText;
    const uint8_t* messageBytes;
    int32_t messageLength;
    int32_t codePage;
    cWCStr captionFormat;
    cWCStr infoFormat;
    cDecodeUi* ui;

protected:
    CryptoResult HandleSymmetricSession(const uint8_t* body, int32_t bodyLength) override;
    bool RetryAfterQuickCheck() override;
    bool ContinueDecompressing(uint64_t bytes) override;

    SecretKeyList& secretKeys;
};

// Runs a job to its end and leaves its flags set. The default runs it on the
// calling thread; the wait dialog installs its own.
typedef void (*DecodeJobRunner)(HWND owner, cDecodeJob& job);
void SetDecodeJobRunner(DecodeJobRunner runner); // null: the default
// The interface every decoding of the module uses; none set: no decoding.
void SetDecodeUi(cDecodeUi* ui);
cDecodeUi* GetDecodeUi();

// The message an armoured text holds: its 8-bit form in the default code
// page, then the armour with the PGP markers first, then the ENCODED ones
// (pgp_dearmorMessage). False when there is none.
bool DearmorText(cSecureBuffer& message, const wchar_t* text, int32_t length);

// Finds the armour (DearmorText), runs the job and
// appends the decoded text to out. True when it succeeded (info text copied
// to infoOut when given) or was cancelled (nothing touched; *cancelled, when
// given, tells which); false when no armour was found, the job failed, or
// another decoding is still running.
bool DecodeArmouredText(HWND owner, cWCS& out, const wchar_t* text, int32_t length, cWCS* infoOut,
                        const wchar_t* captionFormat, const wchar_t* infoFormat, int32_t codePage,
                        bool* cancelled = nullptr);
// DecodeArmouredText, and on false "Error in decoding text." owned by owner.
bool DecodeTextAndReport(HWND owner, cWCS& out, const wchar_t* text, int32_t length, cWCS* infoOut,
                         const wchar_t* captionFormat, const wchar_t* infoFormat, int32_t codePage,
                         bool* cancelled = nullptr);
