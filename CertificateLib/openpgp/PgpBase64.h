// The Base64 of the armour (RFC 4880 section 6.3) and its CRC-24: the
// alphabet tables that the armour writer and the body decoder share, and the
// decoder's one pass over the text. The flat functions pgp_base64Decode,
// pgp_base64DecodedSize and pgp_crc24 are declared in PgpArmor.h.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"

struct Base64Alphabet {
    // What a character is to the decoder, in this order of precedence: a line
    // break (CR or LF), the pad character, one of the 64 digits, or ignored.
    enum : uint8_t { kDigit = 0, kLineBreak = 1, kPad = 2, kIgnored = 3 };
    // Marks a character that is no digit in the group tables.
    enum : uint32_t { kNotDigit = 0x80000000u };

    const char* chars; // 65 characters, the last one the pad
    char pad;
    int8_t value[256];    // digit value, -1 outside the alphabet (the pad included)
    uint8_t kind[256];    // kDigit, kLineBreak, kPad or kIgnored
    uint32_t group[4][256]; // digit value at its place in a group of four, or kNotDigit

    // a: 65 characters, or null for the standard alphabet.
    explicit Base64Alphabet(const char* a);
    // The standard alphabet's tables, built once.
    static const Base64Alphabet& Standard();
    bool isPad(char c) const { return c == pad; }
    int of(char c) const { return value[static_cast<uint8_t>(c)]; }
};

// The largest size any Base64 text of len characters decodes to; a buffer of
// this size never limits the decoder.
int32_t pgp_base64UpperBound(int32_t len);

// One pass over the text: decodes into out[0, room) (out may be null) and
// returns what pgp_base64Decode with a room of that many bytes returns.
// *written (when given) is set as pgp_base64Decode sets its length: the
// expected size on 1, the bytes decoded on 0 and on a checksum mismatch, else
// left alone. *expected (when given) gets pgp_base64DecodedSize's answer.
// Unlike pgp_base64Decode, a result of 1 may leave bytes written in out; a
// room of pgp_base64UpperBound(len) never gives 1.
CryptoResult pgp_base64DecodeOnce(uint8_t* out, int32_t room, int32_t* written, int32_t* expected, const char* text,
                                  int32_t len, const Base64Alphabet& abc, int32_t* consumed);
