// The secret keys of a decoding: the readers of the key manager's key blocks
// (PKCS #12 data, OpenPGP secret keys, SSH private keys), with their
// password prompts, and the ways of obtaining keys for a public-key session
// packet. Everything here runs on the decoding's thread, talks to the user
// through the decoding's cDecodeUi and adds what it reads to a key list.
#pragma once
#include <windows.h>

#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/SecureMem.h"
#include "support/WideString.h"

class cPKA;
class cDecodeUi;
class SecretKeyList;
struct cPasswordBuffer;

// Reads a key block by its kind (5 SSH, 1 PKCS #12, else OpenPGP when a key
// ID is given) and adds its key with the name (and the ID) to the list.
bool AddKeyBlock(SecretKeyList& keys, cDecodeUi* ui, const uint8_t* block, int32_t length, uint32_t kind,
                 const char* name, const uint8_t* keyId, cPasswordBuffer* password);
bool AddSshKey(SecretKeyList& keys, const uint8_t* block, int32_t length, const char* name,
               cPasswordBuffer* password);
bool AddPkcs12Key(SecretKeyList& keys, cDecodeUi* ui, const uint8_t* block, int32_t length, const char* name,
                  cPasswordBuffer* password);
bool AddPgpKey(SecretKeyList& keys, cDecodeUi* ui, const uint8_t* block, int32_t length, const char* name,
               const uint8_t* keyId);

// The key blocks the sources have handed during one search for a packet's
// key, by the SHA-1 of their kind and bytes: a source that hands one of them
// again has no other key to offer.
class cOfferedKeys {
public:
    // True when the block was handed before; else it is noted and false.
    bool HandedBefore(uint32_t kind, const uint8_t* block, int32_t length);
    void Clear() { digests_.Clear(); }

private:
    cSecureBuffer digests_;
};

// True when the list already answers to the ID or a key was added for it:
// from the key manager's database by the ID, every X.509 and SSH key of the
// database when the packet names no recipient (hidden: all-zero ID), or a
// key block the user picks. With a record of what was offered, a block the
// database or the browser hands again ends the search (false), unread.
bool ObtainForKeyId(SecretKeyList& keys, cDecodeUi* ui, const uint8_t* keyId, bool hidden,
                    cOfferedKeys* offered = nullptr);
// Every X.509 and SSH key of the database under one password; true when at
// least one was added.
bool LoadAllSecretKeys(SecretKeyList& keys, cDecodeUi* ui);

// The X.509 key list of the key manager, then its SSH key lines.
bool ListSecretKeys(cWCS& out);
bool ReadPkcs12SecretKey(cDecodeUi* ui, const uint8_t* data, int32_t length, cPKA** out,
                         cPasswordBuffer* password);
bool ReadPgpSecretKey(cDecodeUi* ui, const uint8_t* data, int32_t length, cPKA** out, const wchar_t* userText);
// 0; 30 the key manager's reader is missing or refused the key; 31 no
// memory; 33 the decrypted key could not be read; else the reader's code.
CryptoResult ParseSshPrivateKey(cPKA** out, const uint8_t* data, int32_t length, const char* password,
                                cWCS* comment);
