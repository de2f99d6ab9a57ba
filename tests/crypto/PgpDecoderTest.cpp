// The library's decoding walk: peers' password messages (gpg, sq, rnp),
// messages put together here, wrong passwords and the walk begun again,
// tampered and crafted packets, and the decompression limit.
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>

#include "CertificateLib/CompressAlgs/CompressAlg.h"
#include "CertificateLib/openpgp/PgpArmor.h"
#include "CertificateLib/openpgp/PgpDecoder.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "tests/crypto/KeyFixtures.h"
#include "tests/peers/MessageKit.h"

namespace {

using kit::Bytes;

const char kRight[] = "correct horse battery";

// A decoder with a list of passwords: each symmetric-key session packet
// tries them in turn until one opens it (as the prompt asks again), and a
// failed quick check walks again while passwords are left.
class PasswordDecoder : public cMessageDecoder {
public:
    explicit PasswordDecoder(std::deque<std::string> list) : cMessageDecoder(cipher_), passwords(std::move(list)) {}

    std::deque<std::string> passwords;
    int tries = 0;
    int publicKeyPackets = 0;
    bool allowRestart = true;
    std::deque<bool> consent;
    std::vector<uint64_t> asked;

protected:
    CryptoResult HandleSymmetricSession(const uint8_t* body, int32_t length) override
    {
        for (;;) {
            if (passwords.empty())
                return CR_BAD_PASSWORD;
            const std::string p = passwords.front();
            passwords.pop_front();
            ++tries;
            const CryptoResult rc = OpenSymmetricSession(body, length, p.c_str());
            if (rc != CR_BAD_PASSWORD)
                return rc;
        }
    }
    CryptoResult HandlePublicKeySession(const uint8_t*, int32_t) override
    {
        ++publicKeyPackets;
        return CR_WRONG_KEY;
    }
    bool RetryAfterQuickCheck() override { return allowRestart && !passwords.empty(); }
    bool ContinueDecompressing(uint64_t bytes) override
    {
        asked.push_back(bytes);
        if (consent.empty())
            return false;
        const bool yes = consent.front();
        consent.pop_front();
        return yes;
    }

private:
    SessionCipher cipher_;
};

Bytes Dearmour(const Bytes& text)
{
    cSecureBuffer raw;
    if (!pgp_dearmorMessage(raw, reinterpret_cast<const char*>(text.data()), static_cast<int32_t>(text.size())))
        return Bytes();
    return Bytes(raw.data, raw.data + raw.length);
}

Bytes Fixture(const std::string& name) { return Dearmour(keyfix::loadData("decode/" + name)); }

// The walk, then the literal packet's data.
struct Result {
    CryptoResult rc = -1;
    std::string text;
};

Result Decode(PasswordDecoder& d, const Bytes& message)
{
    Result r;
    cSecureBuffer literal;
    r.rc = d.DecodeMessage(message.data(), static_cast<int32_t>(message.size()), literal);
    if (r.rc != CR_OK)
        return r;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    uint32_t cp = 65001;
    r.rc = pgp_readLiteral(&data, &length, &cp, nullptr, nullptr, nullptr, literal.data, literal.length);
    if (r.rc == CR_OK)
        r.text.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
    return r;
}

// Packets one behind the other.
Bytes Joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes Own(const std::string& text, bool encryptedKey = true, bool compress = true)
{
    kit::EncodeOptions o;
    o.encryptedSessionKey = encryptedKey;
    o.compress = compress;
    o.count = 1024;
    const std::string armoured = kit::encodeByPassword(text, kRight, o);
    return Dearmour(Bytes(armoured.begin(), armoured.end()));
}

TEST(MessageDecoder, PeersPasswordMessages)
{
    const Bytes plainBytes = keyfix::loadData("decode/plain.txt");
    const std::string plain(plainBytes.begin(), plainBytes.end());
    ASSERT_FALSE(plain.empty());
    struct Case {
        const char* file;
        bool longText;
        int publicKeyPackets;
    } cases[] = {
        {"gpg_aes256_zlib.asc", false, 0},   {"gpg_twofish_none.asc", false, 0}, {"gpg_key_and_password.asc", false, 1},
        {"gpg_pipe_partial.asc", true, 0},   {"sq_zlib.asc", false, 0},          {"sq_none.asc", false, 0},
        {"rnp_camellia256_zlib.asc", false, 0}, {"rnp_aes256_none.asc", false, 0},
        // gpg -e -c to an ECDH key: no secret key here can be one, so its
        // packet is passed over without asking for a key.
        {"gpg_ecdh_and_password.asc", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes m = Fixture(c.file);
        ASSERT_FALSE(m.empty());
        PasswordDecoder d({kRight});
        const Result r = Decode(d, m);
        EXPECT_EQ(r.rc, CR_OK);
        EXPECT_EQ(r.text, c.longText ? keyfix::pipeText() : plain);
        EXPECT_EQ(d.SessionTag(), 3);
        EXPECT_EQ(d.publicKeyPackets, c.publicKeyPackets);
        EXPECT_EQ(d.restarts, 0);
    }
    // gpg's default compression (ZIP) is not read.
    PasswordDecoder d({kRight});
    EXPECT_EQ(Decode(d, Fixture("gpg_aes256_zip.asc")).rc, static_cast<CryptoResult>(cae_unknownAlgorithm));
}

// Without an encrypted session key only the quick check of the data tells a
// wrong password (the walk begins again); with one the session packet
// refuses it at once. (The messages are fixed: under a random salt a wrong
// password may now and then give a session key of a usable cipher, which
// the quick check then finds.)
TEST(MessageDecoder, WrongPasswordTakesEitherRoad)
{
    struct Case {
        const char* name;
        Bytes message;
        int32_t restarts;
    } cases[] = {
        {"gpg", Fixture("gpg_aes256_zlib.asc"), 1},
        {"rnp", Fixture("rnp_aes256_none.asc"), 1},
        {"sq", Fixture("sq_zlib.asc"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasswordDecoder d({"wrong horse battery", kRight});
        const Result r = Decode(d, c.message);
        EXPECT_EQ(r.rc, CR_OK);
        EXPECT_FALSE(r.text.empty());
        EXPECT_EQ(d.restarts, c.restarts);
        EXPECT_EQ(d.tries, 2);
        EXPECT_EQ(d.SessionTag(), 3);

        PasswordDecoder once({"wrong horse battery", kRight});
        once.allowRestart = false;
        EXPECT_EQ(Decode(once, c.message).rc, c.restarts ? CR_QUICK_CHECK_FAILED : CR_OK);
    }
}

TEST(MessageDecoder, OwnMessagesAndWhatTheWalkRefuses)
{
    const Bytes good = Own("the text", true, true);
    PasswordDecoder d({kRight});
    EXPECT_EQ(Decode(d, Own("uncompressed", true, false)).text, "uncompressed");

    // The session packet and the encrypted-data packet of the good message.
    PgpWholePacket first;
    ASSERT_EQ(pgp_readWholePacket(&first, good.data(), static_cast<int32_t>(good.size()), true), 0);
    const Bytes session(good.begin(), good.begin() + first.size);
    const Bytes data(good.begin() + first.size, good.end());
    const Bytes literal = kit::framed(11, Bytes{'b', 0, 0, 0, 0, 0, 'E', 'V', 'I', 'L'});
    struct Case {
        const char* name;
        Bytes message;
        CryptoResult rc;
    } cases[] = {
        {"good", good, CR_OK},
        {"bytes behind the packets", Joined({good, Bytes{0x00, 0x41, 0xC3}}), CR_OK},
        {"a literal packet in front", Joined({literal, good}), CR_OK},
        {"a literal packet behind", Joined({good, literal}), CR_BAD_CHECK},
        {"a session packet behind", Joined({good, session}), CR_BAD_CHECK},
        {"the literal packet alone", literal, CR_PACKET_TOO_SHORT},
        {"no session packet", data, CR_BAD_CHECK},
        {"a packet of tag 2", Joined({kit::framed(2, Bytes{4, 0}), good}), CR_WRONG_KEY},
        {"two encrypted-data packets", Joined({good, data}), CR_BAD_CHECK},
        {"cut inside the data", Bytes(good.begin(), good.end() - 30), CR_PACKET_TOO_SHORT},
        {"nothing", Bytes(), CR_PACKET_TOO_SHORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasswordDecoder each({kRight});
        const Result r = Decode(each, c.message);
        EXPECT_EQ(r.rc, c.rc);
        if (c.rc == CR_OK) {
            EXPECT_EQ(r.text, "the text");
        }
    }
    // A byte changed behind the quick check breaks the code: no text.
    Bytes changed = good;
    changed[changed.size() - 30] ^= 0x01;
    PasswordDecoder changedOne({kRight});
    EXPECT_EQ(Decode(changedOne, changed).rc, CR_BAD_CHECK);
}

// Session packets of versions the readers do not take (rnp's AEAD messages
// carry a version 5 symmetric-key packet; RFC 9580 has version 6 of both)
// are passed over without a password being tried, and so are public-key
// packets to a key of an algorithm the module has no keys of: a readable
// packet behind them still opens the message, and without one the walk
// fails once.
TEST(MessageDecoder, SessionPacketsOfOtherVersionsArePassedOver)
{
    const Bytes aead = Fixture("rnp_aead_eax.asc");
    ASSERT_FALSE(aead.empty());
    PgpWholePacket first;
    ASSERT_EQ(pgp_readWholePacket(&first, aead.data(), static_cast<int32_t>(aead.size()), true), 0);
    ASSERT_EQ(first.tag, 3);
    ASSERT_EQ(first.body[0], 5);
    const Bytes v5(aead.begin(), aead.begin() + first.size);
    Bytes v6Body = {6, 33, 6};
    v6Body.resize(3 + 32, 0xAB);
    v6Body.insert(v6Body.end(), {1, 0x00, 0x08, 0x5A});
    const Bytes v6 = kit::framed(1, v6Body);
    // A version 3 packet to an ECDH key (algorithm 18: an MPI point, then a
    // length-prefixed wrapped key), as gpg -e -c writes for such a key.
    Bytes ecdhBody = {3, 1, 2, 3, 4, 5, 6, 7, 8, 18, 0x01, 0x07, 0x40};
    ecdhBody.resize(ecdhBody.size() + 32, 0x5C);
    ecdhBody.push_back(48);
    ecdhBody.resize(ecdhBody.size() + 48, 0xC5);
    const Bytes ecdh = kit::framed(1, ecdhBody);

    const Bytes good = Own("the text");
    PgpWholePacket session;
    ASSERT_EQ(pgp_readWholePacket(&session, good.data(), static_cast<int32_t>(good.size()), true), 0);
    const Bytes data(good.begin() + session.size, good.end());
    struct Case {
        const char* name;
        Bytes message;
        CryptoResult rc;
        int tries;
    } cases[] = {
        {"rnp --aead (tag 20 behind)", aead, CR_WRONG_KEY, 0},
        {"version 5 in front", Joined({v5, good}), CR_OK, 1},
        {"version 6 public-key packet in front", Joined({v6, good}), CR_OK, 1},
        {"both in front", Joined({v6, v5, good}), CR_OK, 1},
        {"a public-key packet to an ECDH key in front", Joined({ecdh, good}), CR_OK, 1},
        {"only unread session packets", Joined({v5, v6, data}), CR_BAD_CHECK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasswordDecoder d({kRight, kRight});
        const Result r = Decode(d, c.message);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(d.tries, c.tries);
        EXPECT_EQ(d.publicKeyPackets, 0);
        if (c.rc == CR_OK) {
            EXPECT_EQ(r.text, "the text");
        }
    }
}

TEST(MessageDecoder, DecompressionAsksPastTheLimit)
{
    const std::string zeros(9u << 20, '\0');
    const Bytes bomb = Own(zeros);
    ASSERT_LT(bomb.size(), 200000u);
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        PasswordDecoder d({kRight});
        d.consent.push_back(yes);
        const Result r = Decode(d, bomb);
        EXPECT_EQ(r.rc, yes ? CR_OK : CR_BUFFER_TOO_SMALL);
        ASSERT_EQ(d.asked.size(), 1u);
        EXPECT_EQ(d.asked[0], 2048u * kDecompressUnit);
        if (yes) {
            EXPECT_EQ(r.text, zeros);
        }
    }
}

// A cut or damaged stream keeps the whole packets it gave.
TEST(MessageDecoder, DecompressKeepsWholePackets)
{
    const Bytes one = kit::framed(11, Bytes{'b', 0, 0, 0, 0, 0, 'o', 'n', 'e'});
    std::string noise;
    for (int i = 0; i < 20000; ++i)
        noise += static_cast<char>((i * 7919) >> 3);
    Bytes two = one;
    const Bytes second = kit::framed(11, Bytes(noise.begin(), noise.end()));
    two.insert(two.end(), second.begin(), second.end());
    uint32_t zl = cmp_getBound(2, static_cast<uint32_t>(two.size()));
    Bytes stream(zl + 1);
    stream[0] = 2;
    ASSERT_EQ(cmp_compressById(2, stream.data() + 1, &zl, two.data(), static_cast<uint32_t>(two.size())), 0u);
    stream.resize(zl + 1);

    cSecureBuffer out;
    ASSERT_EQ(pgp_decompressBody(out, stream.data(), static_cast<int32_t>(stream.size()), nullptr, nullptr), 0);
    EXPECT_EQ(Bytes(out.data, out.data + out.length), two);
    out.Clear();
    ASSERT_EQ(pgp_decompressBody(out, stream.data(), static_cast<int32_t>(stream.size() / 2), nullptr, nullptr), 0);
    EXPECT_EQ(Bytes(out.data, out.data + out.length), one);
    const Bytes notZlib = {2, 0x12, 0x34, 0x56};
    EXPECT_EQ(pgp_decompressBody(out, notZlib.data(), 4, nullptr, nullptr), CR_NOT_A_PACKET);
    const Bytes badHeader = {4, 0x78, 0x9C};
    EXPECT_EQ(pgp_decompressBody(out, badHeader.data(), 3, nullptr, nullptr), CR_BAD_CHECK);
    EXPECT_EQ(out.length, static_cast<int32_t>(one.size()));
}

} // namespace
