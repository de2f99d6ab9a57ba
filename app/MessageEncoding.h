// The password road of encoding and the message body both encode roads
// share: session packet, compressed literal data inside integrity-protected
// encrypted data, ENCODED armour.
#pragma once
#include <windows.h>

#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "app/PasswordCheck.h"
#include "support/WideString.h"

struct cPasswordBuffer;

// The algorithm both encode roads use: AES-256.
enum : uint32_t { kEncodeCipher = 9 };

// Encrypts the text under a random session key protected by the password
// (NUL-terminated 8-bit text) and appends the armoured message to out. The
// version text (8-bit, null or empty for none) becomes the armour's
// "Version: " line. False on any failure; out is then unchanged.
bool EncodeByPassword(const char* version, cWCS& out, const wchar_t* text, int32_t length, SymAlgId algorithm,
                      const char* password);
// EncodeByPassword with a password from the dialog: refused (false) unless
// CheckEncodePassword passes; *check (when given) tells why.
bool EncodeByPassword(const char* version, cWCS& out, const wchar_t* text, int32_t length, SymAlgId algorithm,
                      const cPasswordBuffer& password, PasswordCheck* check = nullptr);

CryptoResult WriteSessionKeyPacket(cSecureBuffer& out, const uint8_t* sessionKey, int32_t keyLength,
                                   SymAlgId algorithm, const char* password, uint32_t hashId, const uint8_t* salt,
                                   int32_t codedCount);
bool VerifySessionKeyPacket(const uint8_t* packet, int32_t packetLength, const uint8_t* sessionKey,
                            int32_t keyLength, SymAlgId algorithm, const char* password);
// Appends the integrity-protected data packet of the text to out; the cipher
// stays the caller's. An empty text is refused.
bool BuildEncryptedPayload(cSecureBuffer& out, cSymAlg* cipher, const wchar_t* text, int32_t length);
// Armours the packets with the markers and the version text (null or empty
// for none) and appends the armoured text to out (default code page). The
// packets are released once they are armoured, so that they do not stand
// beside the armoured text and its wide copy.
bool AppendArmouredMessage(cWCS& out, cSecureBuffer& packets, const char* beginMarker, const char* endMarker,
                           const char* version);

// ---- test seams ----
// Compression fails as if the compressor had (the literal packet is then
// encrypted uncompressed).
void SetCompressionFailureForTest(bool fail);
