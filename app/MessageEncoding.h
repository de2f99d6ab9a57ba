// The password road of encoding and the message body both encode roads
// share: session packet, compressed literal data inside integrity-protected
// encrypted data, ENCODED armour.
#pragma once
#include <windows.h>

#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "support/WideString.h"

struct ArmorMarkerPair;
struct cPasswordBuffer;

// The algorithm both encode roads use: AES-256.
enum : uint32_t { kEncodeCipher = 9 };

// Encrypts the text under a random session key protected by the password
// (NUL-terminated 8-bit text) and appends the armoured message to out. The
// owner window's caption becomes the armour's "Version: " line. False on
// any failure; out is then unchanged.
bool EncodeByPassword(HWND owner, cWCS& out, const wchar_t* text, int32_t length, SymAlgId algorithm,
                      const char* password);

// Why a password is not taken for encoding.
enum EncodePasswordCheck : int32_t {
    kEncodePasswordOk = 0,
    kEncodePasswordEmpty = 1,       // "Password is empty"
    kEncodePasswordTooShort = 2,    // fewer than 8 bytes of UTF-8
    kEncodePasswordMismatch = 3,    // the confirmation differs
    kEncodePasswordAnsiFallback = 4 // its 8-bit form is not the UTF-8 form
};
// The checks a password passes before it encodes; confirm may be null.
EncodePasswordCheck CheckEncodePassword(const cPasswordBuffer& password, const cPasswordBuffer* confirm);
// EncodeByPassword with a password from the dialog: refused (false) unless
// CheckEncodePassword passes; *check (when given) tells why.
bool EncodeByPassword(HWND owner, cWCS& out, const wchar_t* text, int32_t length, SymAlgId algorithm,
                      const cPasswordBuffer& password, EncodePasswordCheck* check = nullptr);

CryptoResult WriteSessionKeyPacket(cSecureBuffer& out, const uint8_t* sessionKey, int32_t keyLength,
                                   SymAlgId algorithm, const char* password, uint32_t hashId, const uint8_t* salt,
                                   int32_t codedCount);
bool VerifySessionKeyPacket(const uint8_t* packet, int32_t packetLength, const uint8_t* sessionKey,
                            int32_t keyLength, SymAlgId algorithm, const char* password);
// Appends the integrity-protected data packet of the text to out; the cipher
// stays the caller's. An empty text is refused.
bool BuildEncryptedPayload(cSecureBuffer& out, cSymAlg* cipher, const wchar_t* text, int32_t length);

// Armours the packets (markers, version text or null, checksum) and appends
// the armoured text to out in the default code page; the packets are
// released once they are armoured. False (out unchanged) on a failure.
bool AppendArmoured(cWCS& out, cSecureBuffer& packets, const ArmorMarkerPair& markers, const char* version);

// The owner's caption as armour header text: default code page, at most
// 255 bytes, cut on a character boundary, line breaks made blanks. Returns
// the byte count written to out (256 bytes of room).
int32_t ReadVersionTitle(HWND owner, char out[256]);

// ---- test seams ----
// Compression fails as if the compressor had (the literal packet is then
// encrypted uncompressed).
void SetCompressionFailureForTest(bool fail);
