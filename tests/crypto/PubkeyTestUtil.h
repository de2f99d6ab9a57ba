// Shared helpers of the public-key suites: fixture loading, minimal parsed
// SubjectPublicKeyInfo / PrivateKeyInfo records (enough for the key
// readers), hex and MPI helpers.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CertificateLib/asn1/Asn1.h"
#include "CertificateLib/bignum/BigNum.h"
#include "CertificateLib/pubkey/Pka.h"

namespace pktest {

using Bytes = std::vector<uint8_t>;

// Returns an empty vector when the file can't be opened, the same as for an empty file, so a
// caller has to test for emptiness before it parses.
inline Bytes loadFile(const std::string& path)
{
    Bytes b;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return b;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    return b;
}

#ifdef GS_TEST_DATA_DIR
inline Bytes fixture(const char* name) { return loadFile(std::string(GS_TEST_DATA_DIR) + "/pubkey/" + name); }
#endif

// Takes two digits per byte with no separators. A lone last digit is dropped: "abc" gives the
// single byte AB.
inline Bytes fromHex(const std::string& h)
{
    Bytes b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
    return b;
}

inline std::string toHex(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

inline std::string toHex(const Bytes& b) { return toHex(b.data(), b.size()); }

inline std::string bnHex(const BigNum& a)
{
    // Rounds the bit length up to whole bytes, so 9 bits take 2 bytes. Zero has no bits and gives
    // n = 0; the buffer then still gets one byte.
    const size_t n = (bn_bitLength(a) + 7) / 8;
    Bytes b(n ? n : 1);
    bn_toBytes(b.data(), b.size(), a);
    return toHex(b);
}

// Builds the MPI from raw bytes without the BigNum code, so tests can compare the library's MPI
// output with it. Leading zero bytes are dropped; an all-zero or empty value becomes just the
// count 00 00. The two-byte count holds up to 65,535 bits.
inline Bytes mpi(const Bytes& value)
{
    size_t i = 0;
    while (i < value.size() && value[i] == 0)
        ++i;
    uint32_t bits = 0;
    if (i < value.size()) {
        // Counts 8 bits for each byte after the first nonzero one, then the loop adds that byte's
        // own bits. For 00 01 FF: i = 1, 8 * (3 - 1 - 1) = 8, plus 1 makes 9, so the output is 00
        // 09 01 FF.
        bits = static_cast<uint32_t>(8 * (value.size() - i - 1));
        for (uint8_t v = value[i]; v; v >>= 1)
            ++bits;
    }
    Bytes out = {static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
    out.insert(out.end(), value.begin() + static_cast<long>(i), value.end());
    return out;
}

inline Bytes mpiOf(const BigNum& a)
{
    Bytes b(bn_mpiSize(a));
    bn_writeMpi(b.data(), b.size(), a);
    return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes r;
    for (const Bytes& p : parts)
        r.insert(r.end(), p.begin(), p.end());
    return r;
}

// A parsed SubjectPublicKeyInfo with the field names the key readers use.
struct Spki {
    Asn1Item item;
    Asn1AlgorithmId algorithm;
    Asn1BitString subjectPublicKey;

    // Stops at the first nonzero result and returns it, leaving the later fields unparsed.
    CryptoResult Parse(const uint8_t* in, int32_t len)
    {
        CryptoResult rc = item.Parse(in, len, nullptr, nullptr, 16);
        if (rc)
            return rc;
        const uint8_t* p;
        int32_t left;
        // p and left come back as the position and size of what follows the algorithm, which is
        // where the bit string is read.
        if ((rc = algorithm.Parse(item.content, item.contentLength, &p, &left)))
            return rc;
        return subjectPublicKey.Parse(p, left);
    }
    CryptoResult Parse(const Bytes& b) { return Parse(b.data(), static_cast<int32_t>(b.size())); }
};

// A parsed PrivateKeyInfo (attributes not read).
struct Pkcs8 {
    Asn1Item item;
    Asn1Item version;
    Asn1AlgorithmId privateKeyAlgorithm;
    Asn1Item privateKey;

    CryptoResult Parse(const uint8_t* in, int32_t len)
    {
        CryptoResult rc = item.Parse(in, len, nullptr, nullptr, 16);
        if (rc)
            return rc;
        const uint8_t* p;
        int32_t left;
        if ((rc = version.Parse(item.content, item.contentLength, &p, &left, 2)))
            return rc;
        // Reads from p and moves it on, so the order of these calls must follow the order of the
        // fields in the encoding.
        if ((rc = privateKeyAlgorithm.Parse(p, left, &p, &left)))
            return rc;
        return privateKey.Parse(p, left, nullptr, nullptr, 4);
    }
    CryptoResult Parse(const Bytes& b) { return Parse(b.data(), static_cast<int32_t>(b.size())); }
};

} // namespace pktest
