// PKCS #1 v1.5 block formatting (block types 1 and 2) for a block of the
// modulus length k: 00, type, padding string, 00, data.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"

// Writes count random bytes from the platform's strong generator; false
// when the generator fails.
bool pkcs1_randomFiller(uint8_t* buf, uint32_t count);
// Type 1 (0xFF) or type 2 (random non-zero) padding followed by the 00
// separator: count + 1 bytes. False when random bytes cannot be had.
bool pkcs1_fillPadding(uint8_t* buf, uint32_t count, bool random);
// CR_OK; CR_DATA_TOO_LONG when the data leaves fewer than 8 padding bytes;
// CR_PKA_FAILED when no random bytes could be had.
CryptoResult pkcs1_encode(bool random, uint8_t* block, uint32_t k, const uint8_t* data, uint32_t n);
// Type 1 (a run of FF) or type 2 (as pkcs1_decodeType2 with a message of at
// least one byte): CR_OK with the data after the separator; CR_BAD_CHECK.
CryptoResult pkcs1_decode(bool type2, const uint8_t* block, uint32_t len, const uint8_t** data, uint32_t* dataLen);
// A block to be decrypted: 00 02, at least 8 non-zero padding bytes, 00, and
// at least minData message bytes. CR_OK with the message's offset;
// CR_BAD_CHECK (offset 0) for every other block, after the same scan over
// all its bytes, so that neither the code nor the steps tell one
// malformation from another.
CryptoResult pkcs1_decodeType2(const uint8_t* block, uint32_t len, uint32_t minData, uint32_t* dataOffset);
// Any block type below 3; size protocol on out/ioLen; with ioLen null only
// the check is made.
CryptoResult pkcs1_decodeAny(uint8_t* out, uint32_t* ioLen, const uint8_t* block, uint32_t len);
