// OpenPGP key packets (RFC 4880 section 5.5) of versions 3 and 4: the size
// of the public part, key IDs and fingerprints, public-key objects from
// public-key packets, secret-key decryption with a passphrase, and the
// key-ring search that collects one key block in a PgpKeyRecord.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/openpgp/PgpPacket.h"

class cPKA;

// One packet of a key block: its body inside the key ring.
struct PgpPacketNode {
    const uint8_t* body;
    int32_t bodyLength;
    PgpPacketNode* next;
};

// One key block of a key ring (or one subkey of it). Points into the
// caller's key-ring buffer and copies no packet; lists and the subkey chain
// are newest first.
struct PgpKeyRecord {
    uint8_t keyId[8];
    const uint8_t* body;
    int32_t bodyLength;
    PgpPacketNode* userIds;
    PgpPacketNode* signatures;
    PgpPacketNode* userAttributes;
    PgpKeyRecord* nextSubkey;

    PgpKeyRecord();
    ~PgpKeyRecord();
    PgpKeyRecord(const PgpKeyRecord&) = delete;
    PgpKeyRecord& operator=(const PgpKeyRecord&) = delete;

    // Deletes the subkey chain and every list node, then zeroes the record.
    void Release();
};

// The key-ring walker behind pgp_findKey.
class cFindKeysEx : public cPacket {
public:
    const uint8_t* wantedKeyId;   // 8 bytes, or null
    const char* wantedUserId;     // NUL-terminated, or null
    PgpKeyRecord* record;
    uint8_t secret;               // 1: tags 5 and 7; 0: tags 6 and 14
    PgpKeyRecord** subkeyOut;     // where a matching subkey is reported, or null
    uint8_t primarySeen = 0;      // a primary key was recorded in this walk

    cFindKeysEx(PgpKeyRecord* rec, const uint8_t* keyId, const char* userId, uint8_t secretKeys,
                PgpKeyRecord** matchedSubkey);
    CryptoResult OnPacket() override;
};

// Size of the public part of a key body (public- or secret-key packet) and
// its algorithm; either out may be null.
CryptoResult pgp_getPublicKeySize(const uint8_t* body, int32_t length, int32_t* size, uint8_t* algorithm);
// 20 bytes: SHA-1 (version 4) or MD5 followed by four zero bytes (versions
// 0 to 3).
CryptoResult pgp_getFingerprint(const uint8_t* body, int32_t length, uint8_t out[20]);
CryptoResult pgp_getKeyId(const uint8_t* body, int32_t length, uint8_t out[8]);

// A public-key object from a public-key body (or the public part of a
// secret-key body); release it with pka_destroy.
CryptoResult pgp_createPublicKey(cPKA** out, const uint8_t* body, int32_t length);

// What pgp_unlockSecretKey finds in a secret-key body: the public part and
// the decrypted secret MPIs (their check value removed).
struct PgpSecretParts {
    uint8_t version;
    uint8_t algorithm;
    uint32_t created;
    uint16_t validity;          // days, versions below 4 only
    const uint8_t* publicMpis;  // inside the body
    int32_t publicMpiLength;
    cSecureBuffer secretMpis;   // decrypted, wiped on release
};

// Reads and decrypts a secret-key body; the check value is verified and
// dropped. passphrase may be null for an unprotected key.
CryptoResult pgp_unlockSecretKey(PgpSecretParts* parts, const uint8_t* body, int32_t length,
                                 const char* passphrase);

// A private-key object from a secret-key body and its passphrase.
CryptoResult pgp_decryptSecretKey(cPKA** out, const uint8_t* body, int32_t length, const char* passphrase);

// Searches a key ring for the block whose primary key or a subkey has the
// key ID. On CR_OK the record holds that block; *matchedSubkey (may be null)
// names the matching subkey record, or null when the primary matched.
CryptoResult pgp_findKey(PgpKeyRecord* record, const uint8_t keyId[8], const uint8_t* ring, int32_t length,
                         uint8_t secret, PgpKeyRecord** matchedSubkey);
