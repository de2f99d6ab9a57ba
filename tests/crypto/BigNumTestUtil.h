// Hex helpers shared by the big-number tests.
#pragma once
#include <string>
#include <vector>

#include "CertificateLib/bignum/BigNum.h"

// Converts hex text to a BigNum and back through a byte array, most significant byte first, so
// tests can compare results as plain strings.
inline bool bnFromHex(BigNum& a, const std::string& hex)
{
    // An odd digit count gets a leading zero so the digits pair from the right: "abc" becomes
    // "0abc", bytes 0a and bc.
    std::string h = hex.size() % 2 ? "0" + hex : hex;
    std::vector<uint8_t> bytes(h.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(std::stoul(h.substr(2 * i, 2), nullptr, 16));
    return bn_fromBytes(a, bytes.data(), bytes.size()) == CR_OK;
}

// Lower-case hex without leading zeros ("0" for zero).
inline std::string bnToHex(const BigNum& a)
{
    const size_t n = (bn_bitLength(a) + 7) / 8;
    // Zero has bit length 0, so one byte is kept for it.
    std::vector<uint8_t> bytes(n ? n : 1);
    bn_toBytes(bytes.data(), bytes.size(), a);
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    const size_t nz = s.find_first_not_of('0');
    return nz == std::string::npos ? "0" : s.substr(nz);
}
