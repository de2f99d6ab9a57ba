// Password messages put together from the library's packet functions, and
// read back the same way: the library-level road that the application's
// encoder and decoding job follow. Test code, native build.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "CertificateLib/CompressAlgs/CompressAlg.h"
#include "CertificateLib/RandomPool.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "CertificateLib/openpgp/PgpArmor.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "CertificateLib/openpgp/PgpPacket.h"
#include "CertificateLib/platform/Platform.h"

namespace kit {

using Bytes = std::vector<uint8_t>;

// encodeByPassword works from the inside out: literal packet, optional compression,
// integrity-protected plaintext, encryption in place, then the session packet in front and armour
// around both. decodeByPassword goes the other way, with a Collector joining packet bodies and
// readInner unpacking the decrypted part. Library functions that report a size are called twice,
// first with a null output to learn the length and then with a buffer of that length. Failures the
// encoder checks for come back as an empty string, those of the decoder as the rc of Decoded.
inline Bytes framed(uint8_t tag, const Bytes& body)
{
    cPacketBuffer pb(tag, body.data(), body.size());
    cSecureBuffer out;
    if (!pb.WriteTo(out, false))
        return Bytes();
    return Bytes(out.data, out.data + out.length);
}

struct EncodeOptions {
    bool compress = true;
    bool encryptedSessionKey = true; // false: the S2K output is the session key
    uint32_t hash = 2;               // SHA-1
    int32_t count = 65536;
    const char* version = "Glyphseal test"; // the armour's version text; empty: no Version line
};

// A password message: symmetric-key session packet, then integrity-protected
// data holding a (compressed) literal packet, AES-256, armoured with the
// ENCODED markers and a Version line (unless the options' version is empty).
inline std::string encodeByPassword(const std::string& text, const std::string& password,
                                    const EncodeOptions& o = EncodeOptions())
{
    // Salt and session key are drawn anew for each message, so equal texts under equal passwords
    // still give different output.
    uint8_t salt[8];
    Bytes session(32);
    plat_strongRandom(salt, 8);
    plat_strongRandom(session.data(), 32);

    int32_t n = 0;
    // A null key of length 0 selects the packet form without an encrypted session key.
    const uint8_t* sk = o.encryptedSessionKey ? session.data() : nullptr;
    const int32_t skl = o.encryptedSessionKey ? 32 : 0;
    // The size query answers 1 on success, whereas the real write below answers 0; the two checks
    // are not interchangeable. Cipher 9 is AES-256.
    if (pgp_writeSkesk(nullptr, &n, 9, sk, skl, 9, password.c_str(), o.hash, salt, o.count) != 1)
        return std::string();
    Bytes skesk(static_cast<size_t>(n));
    if (pgp_writeSkesk(skesk.data(), &n, 9, sk, skl, 9, password.c_str(), o.hash, salt, o.count) != 0)
        return std::string();
    // In this form the random session bytes are of no use to a reader, so they are overwritten
    // with the key derived from the password.
    if (!o.encryptedSessionKey) {
        PgpS2k s2k;
        // The specifier follows the version and cipher bytes, hence offset 2. Its 11 bytes are
        // type, hash, eight of salt and one of count: 1 + 1 + 8 + 1.
        s2k.Read(skesk.data() + 2, 11);
        // The 11 bytes just read hold no cipher, so it is set by hand before the derivation.
        s2k.cipher = 9;
        int32_t kl = 32;
        pgp_s2kDeriveKey(session.data(), &kl, reinterpret_cast<const uint8_t*>(password.data()),
                         static_cast<uint32_t>(password.size()), &s2k);
    }

    int32_t ll = 0;
    // The sizing call gets no data but must get the real text length, since the packet's size
    // depends on it.
    pgp_writeLiteral(nullptr, &ll, 1, "", 1700000000u, nullptr, static_cast<int32_t>(text.size()));
    Bytes literal(static_cast<size_t>(ll));
    pgp_writeLiteral(literal.data(), &ll, 1, "", 1700000000u, reinterpret_cast<const uint8_t*>(text.data()),
                     static_cast<int32_t>(text.size()));
    Bytes inner = framed(11, literal);
    if (o.compress) {
        // zl goes in as the upper bound and comes back as the real length. The extra byte in front
        // holds the algorithm number, 2 for zlib, so the buffer is cut to zl + 1.
        uint32_t zl = cmp_getBound(2, static_cast<uint32_t>(inner.size()));
        Bytes comp(zl + 1);
        comp[0] = 2;
        if (cmp_compressById(2, comp.data() + 1, &zl, inner.data(), static_cast<uint32_t>(inner.size())) != 0)
            return std::string();
        comp.resize(zl + 1);
        inner = framed(8, comp);
    }

    uint8_t prefix[16];
    plat_strongRandom(prefix, 16);
    rnd_setPool(prefix, 16);
    int32_t pl = 0;
    pgp_buildSeipdPlaintext(nullptr, &pl, 16, nullptr, static_cast<int32_t>(inner.size()));
    // Byte 0 is the packet's version and stays in clear; the plaintext starts at byte 1, and the
    // encryption below covers just those pl bytes.
    Bytes seipd(static_cast<size_t>(pl) + 1);
    seipd[0] = 1;
    const CryptoResult rc =
        pgp_buildSeipdPlaintext(seipd.data() + 1, &pl, 16, inner.data(), static_cast<int32_t>(inner.size()));
    // The pool is emptied before rc is looked at, so a failed build does not leave these 16 bytes
    // set for later users.
    rnd_setPool(nullptr, 0);
    if (rc != 0)
        return std::string();
    cSymAlgHandle aes;
    // Encrypts in place. This packet type has no IV of its own; the random block at the start of
    // the plaintext takes that role.
    if (sym_create(aes.out(), 9, session.data(), 32) != 0 || sym_cfbInit(aes.get(), nullptr) != 0 ||
        sym_cfbEncrypt(aes.get(), seipd.data() + 1, seipd.data() + 1, static_cast<size_t>(pl)) != 0)
        return std::string();

    // The session packet must come first: a reader going through in order, as decodeByPassword
    // does, needs the key when it meets the data packet.
    Bytes msg = framed(3, skesk);
    const Bytes data = framed(18, seipd);
    msg.insert(msg.end(), data.begin(), data.end());
    cSecureBuffer out;
    if (!pgp_armor(out, msg.data(), static_cast<int32_t>(msg.size()), kArmorEncodedMessage.begin,
                   kArmorEncodedMessage.end, o.version, nullptr, 0))
        return std::string();
    return std::string(reinterpret_cast<char*>(out.data), static_cast<size_t>(out.length));
}

// Walks packets and joins the chunks of partial body lengths.
class Collector : public cPacket {
public:
    struct Packet {
        uint8_t tag;
        Bytes body;
    };
    std::vector<Packet> packets;
    // True while the last chunk had a partial length, meaning that the next call brings more of
    // the same packet.
    bool continuing = false;
    CryptoResult OnPacket() override
    {
        if (!continuing)
            packets.push_back({tag, Bytes()});
        // back() is valid here because continuing turns true only after a packet was pushed.
        // Chunks of 512, 512 and 100 bytes end up as one body of 1124.
        Bytes& b = packets.back().body;
        b.insert(b.end(), body, body + bodyLength);
        continuing = partial != 0;
        return cPacket::OnPacket();
    }
};

struct Decoded {
    CryptoResult rc = 0;      // 0, or the first failure
    uint32_t compression = 0; // algorithm of a compressed packet, 0 when none
    std::string text;
};

inline uint32_t decompress(const Bytes& body, Bytes& out)
{
    uint8_t alg = 0;
    const uint8_t* d = nullptr;
    int32_t dl = 0;
    if (pgp_readCompressedHeader(&alg, &d, &dl, body.data(), static_cast<int32_t>(body.size())) != 0)
        return cae_badData;
    // The plain size is not known beforehand, so the output buffer doubles from 4096 bytes and
    // decompression starts over on the same input. At 2^28 bytes the loop gives up and returns
    // cae_bufferTooSmall.
    for (uint32_t cap = 4096;; cap *= 2) {
        out.assign(cap, 0);
        uint32_t n = cap;
        const uint32_t rc = cmp_decompressById(alg, out.data(), &n, d, static_cast<uint32_t>(dl));
        if (rc == cae_bufferTooSmall && cap < (1u << 28))
            continue;
        // On failure out is left empty, so no partial text gets through.
        out.resize(rc == cae_ok ? n : 0);
        return rc;
    }
}

// Reads the inner packets (compressed, literal) of decrypted data.
inline void readInner(const Bytes& data, Decoded& r, int depth = 0)
{
    Collector c;
    CryptoResult rc = pgp_walkPackets(data.data(), static_cast<int32_t>(data.size()), &c);
    if (rc != 0) {
        r.rc = rc;
        return;
    }
    for (const auto& p : c.packets) {
        // One layer of compression is unpacked. A compressed packet inside another is passed over
        // and, with no literal beside it, ends in CR_WRONG_KEY.
        if (p.tag == 8 && depth == 0) {
            // Noted before decompression is tried, so that the caller learns the algorithm even
            // when it is refused.
            r.compression = p.body.empty() ? 0 : p.body[0];
            Bytes plain;
            const uint32_t zr = decompress(p.body, plain);
            if (zr != 0) {
                r.rc = static_cast<CryptoResult>(zr);
                return;
            }
            readInner(plain, r, depth + 1);
            return;
        }
        if (p.tag == 11) {
            const uint8_t* d = nullptr;
            int32_t dl = 0;
            uint32_t cp = 65001;
            rc = pgp_readLiteral(&d, &dl, &cp, nullptr, nullptr, nullptr, p.body.data(),
                                 static_cast<int32_t>(p.body.size()));
            if (rc != 0) {
                r.rc = rc;
                return;
            }
            r.text.assign(reinterpret_cast<const char*>(d), static_cast<size_t>(dl));
            return;
        }
    }
    // Reached when no literal packet was found; it replaces the 0 that the caller had left in rc.
    r.rc = CR_WRONG_KEY;
}

// Reads a password message in either armour dialect, or as binary packets.
inline Decoded decodeByPassword(const std::string& message, const std::string& password)
{
    Decoded r;
    Bytes packets;
    cSecureBuffer raw;
    // Text that is not recognised as armour is taken byte for byte as binary packets.
    if (pgp_dearmorMessage(raw, message.c_str(), static_cast<int32_t>(message.size())))
        packets.assign(raw.data, raw.data + raw.length);
    else
        packets.assign(message.begin(), message.end());

    Collector top;
    r.rc = pgp_walkPackets(packets.data(), static_cast<int32_t>(packets.size()), &top);
    if (r.rc != 0)
        return r;
    Bytes session;
    uint8_t alg = 0;
    for (const auto& p : top.packets) {
        // The first session packet that yields a key settles it; later ones are skipped.
        if (p.tag == 3 && session.empty()) {
            int32_t kl = 0;
            r.rc = pgp_readSkesk(&alg, nullptr, &kl, p.body.data(), static_cast<int32_t>(p.body.size()),
                                 password.c_str());
            // 1 is the good answer to the size query. Other errors, such as an unsupported packet
            // version, end the decoding here.
            if (r.rc != 1)
                return r;
            session.resize(static_cast<size_t>(kl));
            r.rc = pgp_readSkesk(&alg, session.data(), &kl, p.body.data(), static_cast<int32_t>(p.body.size()),
                                 password.c_str());
            if (r.rc != 0)
                return r;
        } else if (p.tag == 18) {
            // Data without a preceding session key, an empty body, or a version other than 1 is
            // refused before anything is decrypted.
            if (session.empty() || p.body.size() < 1 || p.body[0] != 1) {
                r.rc = CR_BAD_CHECK;
                return r;
            }
            cSymAlgHandle c;
            r.rc = sym_create(c.out(), alg, session.data(), session.size());
            if (r.rc != 0)
                return r;
            const int32_t b = sym_getBlockSize(c.get());
            Bytes pt(p.body.begin() + 1, p.body.end());
            r.rc = sym_cfbInit(c.get(), nullptr);
            if (r.rc == 0)
                r.rc = sym_cfbDecrypt(c.get(), pt.data(), pt.data(), pt.size());
            if (r.rc != 0)
                return r;
            // The plaintext opens with one random block whose last two bytes are repeated. For b =
            // 16, bytes 14 and 15 must equal 16 and 17, so at least 18 bytes are needed. A wrong
            // key passes by chance about once in 65536 times, which leaves the integrity check
            // below to catch it.
            if (pt.size() < static_cast<size_t>(b) + 2 || pt[b - 2] != pt[b] || pt[b - 1] != pt[b + 1]) {
                r.rc = CR_QUICK_CHECK_FAILED;
                return r;
            }
            const uint8_t* d = nullptr;
            int32_t dl = 0;
            r.rc = pgp_checkSeipdPlaintext(&d, &dl, b, pt.data(), static_cast<int32_t>(pt.size()));
            if (r.rc != 0)
                return r;
            readInner(Bytes(d, d + dl), r);
            return r;
        }
    }
    r.rc = CR_WRONG_KEY;
    return r;
}

// Swaps the first begin and end marker for the standard ones that other programs recognise and
// leaves the rest as it is. Text without the markers comes back unchanged.
inline std::string toPgpMarkers(std::string s)
{
    const std::string b = kArmorEncodedMessage.begin, e = kArmorEncodedMessage.end;
    size_t at = s.find(b);
    if (at != std::string::npos)
        s.replace(at, b.size(), kArmorPgpMessage.begin);
    at = s.find(e);
    if (at != std::string::npos)
        s.replace(at, e.size(), kArmorPgpMessage.end);
    return s;
}

} // namespace kit
