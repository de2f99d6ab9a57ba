// ASCII armour (RFC 4880 section 6): Base64 with a CRC-24 checksum line
// between caller-chosen marker lines.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/SecureMem.h"

struct ArmorMarkerPair {
    const char* begin;
    const char* end;
};

// The two dialects the system writes and reads.
extern const ArmorMarkerPair kArmorEncodedMessage; // BEGIN/END ENCODED MESSAGE
extern const ArmorMarkerPair kArmorPgpMessage;     // BEGIN/END PGP MESSAGE

enum : uint32_t {
    kArmorNoChecksum = 1,   // no "=CRC" line
    kArmorNoLineBreaks = 2, // only when there are no markers, version or checksum
};

uint32_t pgp_crc24(const uint8_t* data, int32_t len);

CryptoResult pgp_armorEncode(char* out, int32_t* ioLen, const uint8_t* data, int32_t len,
                             const char* beginMarker, const char* endMarker, const char* version,
                             const char* alphabet, uint32_t flags);

bool pgp_armor(cSecureBuffer& out, const uint8_t* data, int32_t len, const char* beginMarker,
               const char* endMarker, const char* version, const char* alphabet, uint32_t flags);

int32_t pgp_armorHeaderLength(const char* block, int32_t len);

CryptoResult pgp_findArmorBlock(const char** base64, int32_t* base64Len, const char* text, int32_t len,
                                const char* beginMarker, const char* endMarker,
                                const char** firstHeaderLine, const char** afterEnd,
                                int32_t* afterEndLen);

int32_t pgp_base64DecodedSize(const char* text, int32_t len, const char* alphabet);

CryptoResult pgp_base64Decode(uint8_t* out, int32_t* ioLen, const char* text, int32_t len,
                              const char* alphabet, int32_t* consumed);

bool pgp_dearmor(cSecureBuffer& out, const char* text, int32_t len, const char* beginMarker,
                 const char* endMarker, cSecureBuffer* headerLine, cSecureBuffer* restOfLine);
// The message a text holds in either dialect: the PGP markers first, then
// the ENCODED ones (pgp_dearmor with each pair). False when neither reads.
bool pgp_dearmorMessage(cSecureBuffer& out, const char* text, int32_t len);

bool pgp_checkArmor(const char* text, int32_t len, const uint8_t* expected, int32_t expectedLen,
                    const char* beginMarker, const char* endMarker);
