// Committed key fixtures under tests/data/keys/ (made by the scripts in
// tests/tools/) and small helpers to read them on both builds.
#pragma once
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CertificateLib/openpgp/PgpPacket.h"

namespace keyfix {

using Bytes = std::vector<uint8_t>;

// GS_TEST_DATA_DIR has to be defined by the build as a string, without needing a slash at its end.
inline std::string path(const std::string& name) { return std::string(GS_TEST_DATA_DIR) + "/keys/" + name; }

// Any file under tests/data/ ("decode/plain.txt").
inline Bytes loadData(const std::string& relative)
{
    // A file that cannot be opened gives an empty result, just like an empty file, so a test
    // should check the size before relying on the contents.
    Bytes out;
    FILE* f = std::fopen((std::string(GS_TEST_DATA_DIR) + "/" + relative).c_str(), "rb");
    if (!f)
        return out;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

inline Bytes load(const std::string& name) { return loadData("keys/" + name); }

// The long text of the decode fixture gpg_pipe_partial.asc, as
// tests/tools/make_decode_fixtures.sh writes it: 600 numbered lines.
inline std::string pipeText()
{
    // Each line is 40 bytes with its newline, from 00000 to 00599, so the text is 24000 bytes
    // long. It must match the fixture byte for byte.
    std::string s;
    char line[64];
    for (int i = 0; i < 600; ++i) {
        std::snprintf(line, sizeof(line), "%05d: partial body lengths from a pipe\n", i);
        s += line;
    }
    return s;
}

inline std::string loadText(const std::string& name)
{
    const Bytes b = load(name);
    return std::string(b.begin(), b.end());
}

inline std::string hex(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

inline Bytes unhex(const std::string& h)
{
    // Two digits make one byte, so "0aff" gives 0a ff. An odd last digit is dropped, and
    // std::stoul throws on a pair such as "zz".
    Bytes b(h.size() / 2);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(std::stoul(h.substr(2 * i, 2), nullptr, 16));
    return b;
}

inline std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

struct Packet {
    uint8_t tag;
    // A copy of the packet's bytes, so it stays valid after the input is gone.
    Bytes body;
};

inline std::vector<Packet> packets(const Bytes& data)
{
    std::vector<Packet> out;
    // pgp_readPacket moves this forward past each packet. An error ends the walk and the packets
    // read so far are returned, so callers should check how many they got.
    int32_t offset = 0;
    while (offset < static_cast<int32_t>(data.size())) {
        uint8_t tag = 0;
        const uint8_t* body = nullptr;
        int32_t len = 0;
        if (pgp_readPacket(&tag, &body, &len, data.data(), static_cast<int32_t>(data.size()), &offset) != CR_OK)
            break;
        out.push_back({tag, Bytes(body, body + len)});
    }
    return out;
}

// gpg --with-colons output: key ID (lower-case hex) -> fingerprint, and the
// algorithm of each key.
struct ColonKey {
    std::string fpr;
    int algorithm;
    uint32_t created;
};

inline std::map<std::string, ColonKey> colonKeys(const std::string& text)
{
    // A key record supplies ID, algorithm and creation time, and the next fpr record supplies the
    // fingerprint; an entry is made only when both have been seen. A repeated key ID keeps the
    // later entry.
    std::map<std::string, ColonKey> keys;
    std::istringstream in(text);
    std::string line, pendingId;
    int pendingAlg = 0;
    uint32_t pendingCreated = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::string cell;
        std::istringstream cells(line);
        while (std::getline(cells, cell, ':'))
            f.push_back(cell);
        if (f.size() > 4 && (f[0] == "pub" || f[0] == "sub" || f[0] == "sec" || f[0] == "ssb")) {
            pendingId = lower(f[4]);
            pendingAlg = std::stoi(f[3]);
            pendingCreated = static_cast<uint32_t>(std::stoul(f[5]));
        } else if (f.size() > 9 && f[0] == "fpr" && !pendingId.empty()) {
            keys[pendingId] = {lower(f[9]), pendingAlg, pendingCreated};
            // Cleared so that a further fpr line without a key record of its own is ignored.
            pendingId.clear();
        }
    }
    return keys;
}

} // namespace keyfix
