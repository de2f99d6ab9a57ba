// Keys made afresh by gpg, openssl and ssh-keygen in temporary homes: IDs
// and fingerprints as gpg lists them, a session key gpg encrypted to our
// decrypted secret subkey, raw RSA against openssl, and ssh-keygen's keys
// through the SSH readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "tests/peers/PeerUtil.h"
#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/asn1/X509.h"
#include "CertificateLib/openpgp/PgpKeys.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "CertificateLib/openpgp/PgpPacket.h"
#include "CertificateLib/pubkey/Pka.h"
#include "CertificateLib/pubkey/SshRsa.h"

namespace {

using peer::Bytes;
using peer::run;
using peer::TempDir;

// Each test has an installed tool make fresh key material, reads the exported bytes back and holds
// the library's result against the tool's own. The gpg test cuts the rings into packets, checks
// their IDs and fingerprints, and carries the encryption subkey found there on to lookup,
// unlocking and decryption. The openssl and ssh-keygen tests take an RSA key through a public and
// a private operation and expect the starting block back. Commands hand data on through files in
// the fixture's work directory, so a step relies on the ones before it. A test whose main tool is
// absent is skipped.
std::string hex(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// Changes ASCII letters alone. gpg prints its hex in capitals while hex() gives small letters, so
// both sides must be brought to one case before they are compared or used as map keys.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// body is a plain pointer that nothing here copies or frees, so callers keep the Bytes they passed
// to packets() for as long as they use the result.
struct Packet {
    uint8_t tag;
    const uint8_t* body;
    int32_t len;
};

// Stops at the first packet that cannot be read and returns those before it. Damaged data thus
// shows up as a short list, not as an error, and the callers check counts and tags instead.
std::vector<Packet> packets(const Bytes& data)
{
    std::vector<Packet> out;
    int32_t off = 0;
    while (off < static_cast<int32_t>(data.size())) {
        Packet p{};
        if (pgp_readPacket(&p.tag, &p.body, &p.len, data.data(), static_cast<int32_t>(data.size()), &off) != CR_OK)
            break;
        out.push_back(p);
    }
    return out;
}

// key ID -> fingerprint from gpg's colon listing.
std::map<std::string, std::string> colonFingerprints(const std::string& text)
{
    std::map<std::string, std::string> m;
    std::istringstream in(text);
    std::string line, id;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::string cell;
        std::istringstream cells(line);
        while (std::getline(cells, cell, ':'))
            f.push_back(cell);
        // In the colon format the key ID is the fifth field of a pub or sub record and the
        // fingerprint the tenth field of the fpr record after it, hence the indexes 4 and 9.
        if (f.size() > 4 && (f[0] == "pub" || f[0] == "sub"))
            id = lower(f[4]);
        else if (f.size() > 9 && f[0] == "fpr" && !id.empty()) {
            m[id] = lower(f[9]);
            // Forgetting the ID lets a key take just the first fpr record after it; a further one
            // without its own pub or sub record is ignored.
            id.clear();
        }
    }
    return m;
}

// The last letter is spelt as its two UTF-8 bytes, so the shell command and the library get the
// same bytes. The text goes between single quotes in commands and so must not contain one.
const char* const kPass = "peer pass \xC3\xA9";

class GpgKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!peer::have("gpg"))
            GTEST_SKIP() << "gpg not installed";
        run("chmod 700 '" + home.path() + "'");
    }
    // Loopback mode together with --batch lets gpg take the passphrase from the command line
    // instead of opening a prompt. The trailing space lets callers append their options directly.
    std::string gpg() const
    {
        return "gpg --homedir '" + home.path() + "' --batch --no-tty --quiet --pinentry-mode loopback ";
    }
    TempDir home, work;
};

TEST_F(GpgKeys, FreshRsaKeyRingAndSessionKey)
{
    const std::string q = std::string("--passphrase '") + kPass + "' ";
    // A second key of another kind puts packets into the public ring that the RSA code must step
    // over. Its empty passphrase keeps gpg from asking for one.
    ASSERT_EQ(run(gpg() + "--passphrase '' --quick-gen-key 'Ed <ed@peer.test>' future-default default never"), 0);
    ASSERT_EQ(run(gpg() + q + "--quick-gen-key 'Peer <peer@peer.test>' rsa2048 sign,cert never"), 0);
    std::string colons;
    ASSERT_EQ(run(gpg() + "--with-colons --list-keys peer@peer.test", &colons), 0);
    // The listing is limited to the peer key, which has no subkey yet, so the first map entry is
    // its primary key.
    const std::string fpr = colonFingerprints(colons).begin()->second;
    ASSERT_EQ(run(gpg() + q + "--quick-add-key " + fpr + " rsa2048 encr never"), 0);
    ASSERT_EQ(run(gpg() + "--export ed@peer.test peer@peer.test >'" + work.file("pub.gpg") + "'"), 0);
    ASSERT_EQ(run(gpg() + q + "--export-secret-keys peer@peer.test >'" + work.file("sec.gpg") + "'"), 0);
    // Listed again because the encryption subkey did not exist at the first listing; the extra
    // option adds fpr records for subkeys.
    ASSERT_EQ(run(gpg() + "--with-colons --fingerprint --with-subkey-fingerprints", &colons), 0);
    const auto fprs = colonFingerprints(colons);

    const Bytes ring = peer::readFile(work.file("pub.gpg"));
    const Bytes sec = peer::readFile(work.file("sec.gpg"));
    ASSERT_FALSE(ring.empty());
    ASSERT_FALSE(sec.empty());
    std::string subId;
    int rsaKeys = 0;
    for (const Bytes* file : {&ring, &sec}) {
        for (const Packet& p : packets(*file)) {
            // Secret key, public key, secret subkey and public subkey, in this order. User IDs and
            // signatures in the rings are passed over.
            if (p.tag != 5 && p.tag != 6 && p.tag != 7 && p.tag != 14)
                continue;
            uint8_t id[8], fp[20];
            if (pgp_getKeyId(p.body, p.len, id) != CR_OK)
                continue; // the ed25519/cv25519 keys
            ASSERT_EQ(pgp_getFingerprint(p.body, p.len, fp), CR_OK);
            ASSERT_EQ(fprs.count(hex(id, 8)), 1u);
            EXPECT_EQ(hex(fp, 20), fprs.at(hex(id, 8)));
            // Tag 14 occurs in the public ring, so this remembers the ID of the RSA encryption
            // subkey that the rest of the test works with.
            if (p.tag == 14)
                subId = hex(id, 8);
            ++rsaKeys;
        }
    }
    // A primary key and a subkey, once in the public ring and once in the secret ring: 2 * 2 = 4.
    EXPECT_EQ(rsaKeys, 4);
    ASSERT_EQ(subId.size(), 16u);

    // The subkey behind the ed25519 block, in the public and the secret ring.
    uint8_t wanted[8];
    // Two hex digits make one byte: for i = 1 the digits at positions 2 and 3 are read.
    for (int i = 0; i < 8; ++i)
        wanted[i] = static_cast<uint8_t>(std::stoul(subId.substr(2 * i, 2), nullptr, 16));
    PgpKeyRecord rec;
    PgpKeyRecord* sub = nullptr;
    ASSERT_EQ(pgp_findKey(&rec, wanted, ring.data(), static_cast<int32_t>(ring.size()), 0, &sub), CR_OK);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(hex(sub->keyId, 8), subId);
    PgpKeyRecord secRec;
    PgpKeyRecord* secSub = nullptr;
    ASSERT_EQ(pgp_findKey(&secRec, wanted, sec.data(), static_cast<int32_t>(sec.size()), 1, &secSub), CR_OK);
    ASSERT_NE(secSub, nullptr);
    cPKAHandle priv;
    // The wrong passphrase has to be told apart as such, not as damaged data. The same handle then
    // receives the key from the second call.
    EXPECT_EQ(pgp_decryptSecretKey(priv.out(), secSub->body, secSub->bodyLength, "wrong"), CR_BAD_PASSWORD);
    ASSERT_EQ(pgp_decryptSecretKey(priv.out(), secSub->body, secSub->bodyLength, kPass), CR_OK);

    // gpg encrypts to the subkey; our private object recovers the session key.
    ASSERT_TRUE(peer::writeFile(work.file("m.txt"), std::string("hello from gpg\n")));
    // The exclamation mark makes gpg use exactly this subkey instead of choosing one itself, and
    // the trust model keeps it from refusing a key nobody has certified.
    ASSERT_EQ(run(gpg() + "--trust-model always -r " + subId + "! -o '" + work.file("m.gpg") + "' -e '" +
                  work.file("m.txt") + "'"),
              0);
    const Bytes msg = peer::readFile(work.file("m.gpg"));
    const auto mp = packets(msg);
    ASSERT_FALSE(mp.empty());
    ASSERT_EQ(mp[0].tag, 1);
    // The body of a public-key session packet starts with a version byte, eight bytes of key ID
    // and an algorithm byte. The ID is therefore at 1 and the encrypted number at 1 + 8 + 1 = 10,
    // where the decryption below starts.
    EXPECT_EQ(hex(mp[0].body + 1, 8), subId);
    // From here on this integer hides the function peer::run, so a shell command added further
    // down in this test would not compile under that name.
    int32_t run = 0;
    ASSERT_EQ(pgp_readPkesk(mp[0].body, mp[0].len, &run), CR_OK);
    const int32_t k = priv->GetKeySize();
    Bytes block(static_cast<size_t>(k));
    int32_t blockLen = k;
    ASSERT_EQ(pka_decrypt(priv.get(), block.data(), &blockLen, mp[0].body + 10, run), CR_OK);
    const uint8_t* key = nullptr;
    int32_t keyLen = 0;
    uint8_t alg = 0;
    EXPECT_EQ(pgp_decodeSessionKey(&key, &keyLen, &alg, block.data(), k), CR_OK);
    // gpg picks the cipher from the key's preferences, so just a lower bound is checked: 16 bytes,
    // the key length of AES-128.
    EXPECT_GE(keyLen, 16);
}

class ToolKeys : public ::testing::Test {
protected:
    TempDir work;
    // Gives the path in shell quotes for use in commands. The C++ file helpers need the bare path
    // from work.file() instead.
    std::string f(const char* name) const { return "'" + work.file(name) + "'"; }
};

TEST_F(ToolKeys, OpensslRawRsaAndCertificate)
{
    if (!peer::have("openssl"))
        GTEST_SKIP() << "openssl not installed";
    ASSERT_EQ(run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + f("k.pem")), 0);
    // One key in two further shapes: PKCS#8 DER for the private reader and, below, a self-signed
    // certificate that carries the public half.
    ASSERT_EQ(run("openssl pkcs8 -topk8 -nocrypt -in " + f("k.pem") + " -outform DER -out " + f("k8.der")), 0);
    ASSERT_EQ(run("openssl req -x509 -new -key " + f("k.pem") + " -subj /CN=peer -days 2 -outform DER -out " +
                  f("c.der")),
              0);
    Bytes m(256);
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = static_cast<uint8_t>(i * 13 + 5);
    // Raw RSA needs a number below the modulus. A zero top byte ensures that for 2048 bits, and
    // the decryption at the end must bring this zero back.
    m[0] = 0;
    ASSERT_TRUE(peer::writeFile(work.file("m.bin"), m.data(), m.size()));
    ASSERT_EQ(run("openssl pkeyutl -encrypt -inkey " + f("k.pem") + " -pkeyopt rsa_padding_mode:none -in " +
                  f("m.bin") + " -out " + f("e.bin")),
              0);
    const Bytes enc = peer::readFile(work.file("e.bin"));
    ASSERT_EQ(enc.size(), 256u);

    const Bytes cert = peer::readFile(work.file("c.der"));
    X509Certificate c;
    ASSERT_EQ(c.Parse(cert.data(), static_cast<int32_t>(cert.size())), CR_OK);
    cPKAHandle pub;
    ASSERT_EQ(pka_createPublicFromSpki(pub.out(), c.tbsCertificate.subjectPublicKeyInfo), CR_OK);
    // Two bytes of bit count plus up to 256 bytes of value.
    Bytes mine(258);
    int32_t mineLen = 258;
    ASSERT_EQ(pka_encrypt(pub.get(), mine.data(), &mineLen, m.data(), 256), CR_OK);
    // MPI output: bit count, then the value (openssl's raw block without
    // its leading zero bytes).
    size_t lead = 0;
    while (lead < enc.size() && enc[lead] == 0)
        ++lead;
    // Without leading zeros this is 2 + 256 - 0 = 258; one zero byte in openssl's block would make
    // it 257.
    ASSERT_EQ(static_cast<size_t>(mineLen), 2 + enc.size() - lead);
    EXPECT_TRUE(std::equal(enc.begin() + static_cast<long>(lead), enc.end(), mine.begin() + 2));

    const Bytes p8 = peer::readFile(work.file("k8.der"));
    Pkcs8PrivateKeyInfo info;
    ASSERT_EQ(info.Parse(p8.data(), static_cast<int32_t>(p8.size())), CR_OK);
    cPKAHandle priv;
    ASSERT_EQ(pka_createPrivateFromPkcs8(priv.out(), info), CR_OK);
    Bytes back(256);
    int32_t backLen = 256;
    ASSERT_EQ(pka_decrypt(priv.get(), back.data(), &backLen, mine.data(), mineLen), CR_OK);
    EXPECT_EQ(back, m);
}

TEST_F(ToolKeys, SshKeygenRsaKey)
{
    if (!peer::have("ssh-keygen"))
        GTEST_SKIP() << "ssh-keygen not installed";
    // The empty passphrase leaves the private section of the key file unencrypted, which is what
    // allows it to be cut out directly below.
    ASSERT_EQ(run("ssh-keygen -q -t rsa -b 2048 -N '' -C 'peer comment' -f " + f("id")), 0);
    ASSERT_EQ(run("awk '{print $2}' " + f("id.pub") + " | base64 -d > " + f("blob")), 0);
    // Drops the BEGIN and END lines, leaving the base64 body of the private key file.
    ASSERT_EQ(run("sed '1d;$d' " + f("id") + " | base64 -d > " + f("key.bin")), 0);
    // The same public key by a second road, so that the SSH reader can be checked against the SPKI
    // reader by comparing the moduli.
    ASSERT_EQ(run("ssh-keygen -e -m PKCS8 -f " + f("id.pub") + " | openssl pkey -pubin -outform DER -out " +
                  f("spki.der")),
              0);
    const Bytes blob = peer::readFile(work.file("blob"));
    const Bytes container = peer::readFile(work.file("key.bin"));
    RsaPublicKey* pk = nullptr;
    ASSERT_EQ(ssh_readRsaPublicKey(&pk, blob.data(), static_cast<uint32_t>(blob.size())), CR_OK);
    const Bytes spkiDer = peer::readFile(work.file("spki.der"));
    SubjectPublicKeyInfo spki;
    ASSERT_EQ(spki.Parse(spkiDer.data(), static_cast<int32_t>(spkiDer.size())), CR_OK);
    RsaPublicKey* other = nullptr;
    ASSERT_EQ(rsa_publicKeyFromSpki(&other, spki), CR_OK);
    EXPECT_EQ(bn_compare(*pk->n, *other->n), 0);

    // The private section: after magic, three strings, the count, the
    // public blob, the section length and the two check integers.
    auto be32 = [&](size_t at) { return byteorder::load32be(container.data() + at); };
    // The magic is "openssh-key-v1" with its closing zero byte, 14 + 1 = 15.
    size_t at = 15;
    // Each string is a 4-byte length and its bytes. With cipher "none", KDF "none" and empty KDF
    // options, at moves from 15 to 23, 31 and 35.
    for (int i = 0; i < 3; ++i)
        at += 4 + be32(at);
    at += 4;
    at += 4 + be32(at);
    const uint32_t sectionLen = be32(at);
    at += 4;
    // The length comes from the file, so it is held against the container's size before the
    // iterators below are formed from it.
    ASSERT_LE(at + sectionLen, container.size());
    const Bytes section(container.begin() + static_cast<long>(at + 8),
                        container.begin() + static_cast<long>(at + sectionLen));
    const uint8_t* comment = nullptr;
    uint32_t commentLen = 0;
    const cPKAHandle priv(ssh_createPrivateRsa(section.data(), static_cast<uint32_t>(section.size()), &comment,
                                               &commentLen));
    ASSERT_TRUE(priv);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(comment), commentLen), "peer comment");
    Bytes m(256, 0x61), c(256), back(256);
    m[0] = 0;
    ASSERT_EQ(rsa_publicOp(pk, m.data(), 256, c.data(), 256, 0), CR_OK);
    // The private object takes the ciphertext as an MPI.
    int32_t backLen = 256;
    size_t lead = 0;
    while (lead < c.size() && c[lead] == 0)
        ++lead;
    ASSERT_LT(lead, c.size());
    int bits = static_cast<int>(8 * (c.size() - lead));
    // Takes one bit off for each zero bit above the highest set one. With no zero bytes and a
    // first byte of 0x35 (0011 0101) the count is 2048 - 2 = 2046. The loop ends because c[lead]
    // is not zero.
    for (uint8_t top = c[lead]; !(top & 0x80); top = static_cast<uint8_t>(top << 1))
        --bits;
    Bytes mp(2 + c.size() - lead);
    // The bit count goes in big-endian: 2046 is 0x07FE, stored as 07 FE.
    mp[0] = static_cast<uint8_t>(bits >> 8);
    mp[1] = static_cast<uint8_t>(bits);
    std::copy(c.begin() + static_cast<long>(lead), c.end(), mp.begin() + 2);
    ASSERT_EQ(pka_decrypt(priv.get(), back.data(), &backLen, mp.data(), static_cast<int32_t>(mp.size())), CR_OK);
    EXPECT_EQ(back, m);
    rsa_freePublicKey(&pk);
    rsa_freePublicKey(&other);
}

} // namespace
