// The private keys of the key blocks a key manager hands over for
// decoding: a PKCS #8 PrivateKeyInfo, the secret-key packet of an OpenPGP
// ring found by key ID, and a decrypted OpenSSH private-key section.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/openpgp/PgpKeys.h"
#include "CertificateLib/pubkey/Pka.h"
#include "CertificateLib/pubkey/SecretKeyBlock.h"
#include "tests/crypto/KeyFixtures.h"

namespace {

using byteorder::load32be;
using keyfix::Bytes;

// The private section of an unencrypted openssh-key-v1 container as the key
// manager's reader hands it: its two check words first.
Bytes SectionOf(const Bytes& container)
{
    size_t at = 15; // "openssh-key-v1\0"
    for (int skip = 0; skip < 3; ++skip)
        at += 4 + load32be(container.data() + at); // cipher, KDF, KDF options
    at += 4;                                   // key count
    at += 4 + load32be(container.data() + at);     // public blob
    const uint32_t length = load32be(container.data() + at);
    at += 4;
    return Bytes(container.begin() + static_cast<long>(at), container.begin() + static_cast<long>(at + length));
}

TEST(SecretKeyBlock, Pkcs8PrivateKeyInfo)
{
    const Bytes p8 = keyfix::loadData("pkcs12/rsa1024.p8.der");
    ASSERT_FALSE(p8.empty());
    cPKAHandle key;
    ASSERT_EQ(skb_keyFromPkcs8(key.out(), p8.data(), static_cast<int32_t>(p8.size())), CR_OK);
    ASSERT_TRUE(key);
    EXPECT_EQ(pka_getAlgorithm(key.get()), 1);
    EXPECT_EQ(pka_getElementSize(key.get()), 128);

    // A failure leaves no object behind, whatever *out held.
    Bytes cut(p8.begin(), p8.begin() + static_cast<long>(p8.size() / 2));
    cPKA* none = reinterpret_cast<cPKA*>(&cut);
    EXPECT_NE(skb_keyFromPkcs8(&none, cut.data(), static_cast<int32_t>(cut.size())), CR_OK);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(skb_keyFromPkcs8(&none, nullptr, 0), CR_BAD_ARGUMENT);
    EXPECT_EQ(skb_keyFromPkcs8(nullptr, p8.data(), 10), CR_BAD_ARGUMENT);
}

// The fixture ring's encryption subkey is found by its ID, and its body
// opens with the fixture's passphrase.
TEST(SecretKeyBlock, PgpSecretKeyOfARing)
{
    const Bytes ring = keyfix::load("pgp_rsa_sec.gpg");
    ASSERT_FALSE(ring.empty());
    const Bytes subkey = keyfix::unhex("8349AB4C8EA51E75");
    const uint8_t* body = nullptr;
    int32_t length = 0;
    ASSERT_EQ(skb_findPgpSecretKey(ring.data(), static_cast<int32_t>(ring.size()), subkey.data(), &body, &length),
              CR_OK);
    ASSERT_NE(body, nullptr);
    EXPECT_GE(body, ring.data());
    EXPECT_LE(body + length, ring.data() + ring.size());
    uint8_t id[8];
    ASSERT_EQ(pgp_getKeyId(body, length, id), CR_OK);
    EXPECT_EQ(Bytes(id, id + 8), subkey);
    std::string pass = keyfix::loadText("pgp_passphrase.txt");
    while (!pass.empty() && (pass.back() == '\n' || pass.back() == '\r'))
        pass.pop_back();
    cPKAHandle key;
    ASSERT_EQ(pgp_decryptSecretKey(key.out(), body, length, pass.c_str()), CR_OK);
    EXPECT_TRUE(key);

    const uint8_t other[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_NE(skb_findPgpSecretKey(ring.data(), static_cast<int32_t>(ring.size()), other, &body, &length), CR_OK);
    EXPECT_EQ(body, nullptr);
    EXPECT_EQ(length, 0);
}

TEST(SecretKeyBlock, SshSectionWithAndWithoutCheckWords)
{
    const Bytes section = SectionOf(keyfix::load("ssh_rsa_key.bin"));
    ASSERT_GT(section.size(), 8u);
    ASSERT_EQ(std::memcmp(section.data(), section.data() + 4, 4), 0);
    const Bytes bare(section.begin() + 8, section.end());
    Bytes unequal = section;
    unequal[0] ^= 1; // check words that differ are not skipped: no key
    struct Case {
        const char* name;
        const Bytes* bytes;
        bool key;
    } cases[] = {{"with check words", &section, true}, {"key first", &bare, true}, {"unequal", &unequal, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint8_t* comment = nullptr;
        uint32_t commentLength = 0;
        const cPKAHandle key(skb_keyFromSshSection(c.bytes->data(), static_cast<uint32_t>(c.bytes->size()), &comment,
                                                   &commentLength));
        EXPECT_EQ(static_cast<bool>(key), c.key);
        if (key) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(comment), commentLength), "fixture@ssh");
            EXPECT_EQ(pka_getElementSize(key.get()), 256);
        }
    }
    EXPECT_EQ(skb_keyFromSshSection(nullptr, 0, nullptr, nullptr), nullptr);
}

} // namespace
