// The public-key road of encoding: the chosen recipient, its key object,
// the public-key encrypted session-key packet and the armoured message.
#pragma once
#include <windows.h>

#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "app/Module.h"
#include "support/WideString.h"

class cPKA;

RecipientKey& GetRecipientKey();
// Wipes and releases the block, zeroes the kind and empties the text (when given).
void ClearRecipientKey(cWCS* recipientText);

// Finds "E-mail" in the user text; after it only blanks, then '='; blanks
// after '=' are skipped; the value runs to the next ',' or the end. False
// (out unchanged) when there is no such non-empty value.
bool GetEmailFromUserId(cWCS& out, const wchar_t* userText);

// Opens the key manager's pick-a-public-key view; true when a key was
// picked: the recipient key then holds it and recipientText what the list
// shows (for X.509 the "E-mail" value when there is one, else the user text).
// Cancelled: false, nothing changes.
bool BrowseForPublicKey(HWND owner, cWCS& recipientText);
// The same pick into the given recipient.
bool BrowseForPublicKeyInto(HWND owner, RecipientKey& recipient, cWCS& recipientText);

// The key object of a key block: 0; 29 for an unreadable SSH blob or an
// unknown kind; else the reader's code. keyId (8 bytes, may be null) gets
// the OpenPGP key ID, zeros for X.509 and SSH.
CryptoResult LoadRecipientKey(cPKA** out, uint32_t kind, const uint8_t* block, int32_t length, uint8_t* keyId);

// Makes a new AES-256 session key, encrypts it to the key and appends the
// tag-1 packet (new form) to out; *cipher then holds the session cipher
// object, the caller's to destroy. False on any failure (out unchanged).
bool WritePublicKeySessionPacket(cSymAlg** cipher, cSecureBuffer& out, cPKA* key, const uint8_t keyId[8]);

// Encrypts the text to the key and appends the armoured message to out:
// PGP markers when a byte of the key ID is non-zero, else ENCODED ones; the
// version text (null or empty for none) is the "Version: " line. False on
// any failure; out is then unchanged.
bool EncodeByPublicKey(const char* version, cWCS& out, const wchar_t* text, int32_t length, cPKA* key,
                       const uint8_t keyId[8]);

// The public-key road with the stored recipient key: loads the key object,
// encodes (wait cursor meanwhile) and destroys the object.
bool EncodeTextByRecipient(const char* version, cWCS& out, const wchar_t* text, int32_t length);
// The same road with the given recipient.
bool EncodeTextToRecipient(const char* version, cWCS& out, const wchar_t* text, int32_t length,
                           const RecipientKey& recipient);

// ---- test seams ----
// The pool refill hands over this many bytes fewer than the draw lacked.
void SetPoolRefillShortfallForTest(uint32_t fewer);
