// SSH RSA keys against ssh-keygen's fixtures (tests/tools/gen_ssh_fixtures.sh):
// public-key blobs, openssh-key-v1 containers and the private section cut out
// of them as the key manager hands it over (from the key-type string to the
// end of the padding), plus hand-made damaged forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/crypto/KeyFixtures.h"
#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/asn1/X509.h"
#include "CertificateLib/pubkey/Pka.h"
#include "CertificateLib/pubkey/SshRsa.h"

namespace {

using keyfix::Bytes;

using byteorder::load32be;

// Appends v in big-endian order. The write pointer is taken after the resize, which may move the
// vector's storage.
void put32(Bytes& b, uint32_t v)
{
    b.resize(b.size() + 4);
    byteorder::store32be(b.data() + b.size() - 4, v);
}

// Builds an SSH string: a 4-byte big-endian length, then the bytes. "ssh-rsa" becomes 4 + 7 = 11
// bytes, which is why e's length word sits at offset 11 in the blobs below.
Bytes sshString(const Bytes& s)
{
    Bytes b;
    put32(b, static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Takes the first operand by value, so the caller's buffer stays as it was.
Bytes cat_(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The private section of an unencrypted openssh-key-v1 container: skip the
// magic, cipher, KDF, KDF options, key count and public blob, then the
// section's length and its two check integers; keep the rest of the section.
Bytes privateSection(const Bytes& container)
{
    // The magic is 14 characters and a terminating zero byte.
    size_t at = 15;
    // Steps over one length-prefixed string by moving the shared offset. It expects an intact
    // container, as the fixtures are.
    auto skipString = [&]() {
        const uint32_t n = load32be(container.data() + at);
        at += 4 + n;
    };
    skipString();
    skipString();
    skipString();
    at += 4; // key count
    skipString();
    const uint32_t sectionLen = load32be(container.data() + at);
    at += 4;
    EXPECT_LE(at + sectionLen, container.size());
    // The section length counts the two 4-byte check integers, so the start moves by 8 while the
    // end is still measured from the section's first byte. The padding stays in the result.
    return Bytes(container.begin() + static_cast<long>(at + 8), container.begin() + static_cast<long>(at + sectionLen));
}

// Owns one key for the length of a test; the address of k is handed to the reader, and the
// destructor frees whatever is there, null included.
struct PubHolder {
    RsaPublicKey* k = nullptr;
    ~PubHolder() { rsa_freePublicKey(&k); }
};
struct PrivHolder {
    RsaPrivateKey* k = nullptr;
    ~PrivHolder() { rsa_freePrivateKey(&k); }
};

// Frees the key of an earlier read first, so that one holder can serve a whole loop of inputs
// without leaking.
CryptoResult readPublic(PubHolder& h, const Bytes& b)
{
    rsa_freePublicKey(&h.k);
    return ssh_readRsaPublicKey(&h.k, b.data(), static_cast<uint32_t>(b.size()));
}

// The reader returns the comment as a pointer and a length, so the text is copied out here while b
// is still alive. Callers may therefore pass a temporary section. On failure the caller's string
// is left unchanged.
CryptoResult readPrivate(PrivHolder& h, const Bytes& b, std::string* comment = nullptr)
{
    rsa_freePrivateKey(&h.k);
    const uint8_t* c = nullptr;
    uint32_t cLen = 0;
    const CryptoResult rc = ssh_readRsaPrivateSection(&h.k, b.data(), static_cast<uint32_t>(b.size()), &c, &cLen);
    if (rc == CR_OK && comment)
        comment->assign(reinterpret_cast<const char*>(c), cLen);
    return rc;
}

TEST(SshPublicKeys, BlobsAndContainers)
{
    const Bytes blob = keyfix::load("ssh_rsa_pub.blob");
    ASSERT_FALSE(blob.empty()) << "fixtures missing under " << GS_TEST_DATA_DIR;
    PubHolder fromBlob, fromContainer, fromSpki;
    ASSERT_EQ(readPublic(fromBlob, blob), CR_OK);
    EXPECT_EQ(fromBlob.k->bits, 2048);
    // The same reader takes a bare blob or a whole container; both must give the same n and e.
    ASSERT_EQ(readPublic(fromContainer, keyfix::load("ssh_rsa_key.bin")), CR_OK);
    EXPECT_EQ(bn_compare(*fromBlob.k->n, *fromContainer.k->n), 0);
    EXPECT_EQ(bn_compare(*fromBlob.k->e, *fromContainer.k->e), 0);

    // The same key as ssh-keygen exports it for openssl.
    const Bytes spkiDer = keyfix::load("ssh_rsa_spki.der");
    SubjectPublicKeyInfo spki;
    ASSERT_EQ(spki.Parse(spkiDer.data(), static_cast<int32_t>(spkiDer.size())), CR_OK);
    ASSERT_EQ(rsa_publicKeyFromSpki(&fromSpki.k, spki), CR_OK);
    EXPECT_EQ(bn_compare(*fromBlob.k->n, *fromSpki.k->n), 0);
    EXPECT_EQ(bn_compareSmall(*fromBlob.k->e, 65537), 0);

    PubHolder big, enc, ed;
    ASSERT_EQ(readPublic(big, keyfix::load("ssh_rsa3072_key.bin")), CR_OK);
    EXPECT_EQ(big.k->bits, 3072);
    // An encrypted container still gives its public key.
    ASSERT_EQ(readPublic(enc, keyfix::load("ssh_rsa_enc_key.bin")), CR_OK);
    EXPECT_EQ(enc.k->bits, 2048);
    // An Ed25519 blob is well formed but of another type: the result is an error and no key
    // object.
    EXPECT_EQ(readPublic(ed, keyfix::load("ssh_ed25519_pub.blob")), CR_WRONG_KEY);
    EXPECT_EQ(ed.k, nullptr);
}

TEST(SshPublicKeys, DamagedForms)
{
    const Bytes blob = keyfix::load("ssh_rsa_pub.blob");
    const Bytes container = keyfix::load("ssh_rsa_key.bin");
    PubHolder h;
    // Every cut of the blob fails: type, e or n does not fit.
    for (size_t cut = 0; cut < blob.size(); ++cut) {
        Bytes part(blob.begin(), blob.begin() + static_cast<long>(cut));
        EXPECT_EQ(readPublic(h, part), CR_WRONG_KEY) << cut;
    }
    // A comment after n is accepted.
    Bytes withComment = blob;
    const Bytes c = sshString(text("comment"));
    withComment.insert(withComment.end(), c.begin(), c.end());
    EXPECT_EQ(readPublic(h, withComment), CR_OK);

    struct Case {
        const char* what;
        Bytes data;
    };
    // Offset 11 is where the type string ends, so e and n are carried over intact and only the
    // type differs. The shorter "ssh" checks that a mere prefix of the expected name is not
    // accepted.
    Bytes dss = cat_(sshString(text("ssh-dss")), Bytes(blob.begin() + 11, blob.end()));
    Bytes three = cat_(sshString(text("ssh")), Bytes(blob.begin() + 11, blob.end()));
    Bytes hugeLen = blob;
    // In 32 bits, 4 + (2^32 - 1) wraps to 3, so a bounds check on that sum would wrongly pass.
    hugeLen[11] = hugeLen[12] = hugeLen[13] = hugeLen[14] = 0xFF; // e's length 2^32 - 1
    Bytes twoKeys = container;
    // The key count follows the magic and three strings ("none", "none", "").
    const size_t countAt = 15 + 8 + 8 + 4;
    ASSERT_EQ(load32be(twoKeys.data() + countAt), 1u);
    twoKeys[countAt + 3] = 2;
    // The first 18 bytes are the type string (11), e's length (4) and e itself (3); a zero-length
    // n follows.
    Bytes zeroN = cat_(Bytes(blob.begin(), blob.begin() + 18), Bytes{0, 0, 0, 0});
    Case cases[] = {{"ssh-dss", dss}, {"ssh", three}, {"e length 2^32-1", hugeLen}, {"two keys", twoKeys},
                    {"zero n", zeroN}};
    for (const Case& k : cases)
        EXPECT_EQ(readPublic(h, k.data), CR_WRONG_KEY) << k.what;

    // A modulus above 32,767 bits is refused (4).
    Bytes huge = cat_(sshString(text("ssh-rsa")), sshString(Bytes{1, 0, 1}));
    // 4097 bytes with the top bit set are 32,776 bits, over the limit; 4095 bytes are 32,760 and
    // fit. Neither number has a leading 00 byte, so the second read also shows that n is taken as
    // unsigned.
    Bytes n(4097, 0xC5);
    const Bytes nStr = sshString(n);
    huge.insert(huge.end(), nStr.begin(), nStr.end());
    EXPECT_EQ(readPublic(h, huge), CR_WRONG_KEY);
    n.resize(4095);
    Bytes fits = cat_(sshString(text("ssh-rsa")), sshString(Bytes{1, 0, 1}));
    const Bytes fitsN = sshString(n);
    fits.insert(fits.end(), fitsN.begin(), fitsN.end());
    ASSERT_EQ(readPublic(h, fits), CR_OK);
    EXPECT_EQ(h.k->bits, 4095 * 8);
}

TEST(SshPublicKeys, BlobWriter)
{
    const Bytes blob = keyfix::load("ssh_rsa_pub.blob");
    PubHolder h;
    ASSERT_EQ(readPublic(h, blob), CR_OK);
    uint32_t size = 0;
    // A null output asks for the size: the call reports too small and stores the bytes needed.
    ASSERT_EQ(ssh_writeRsaPublicBlob(h.k, nullptr, &size), CR_BUFFER_TOO_SMALL);
    // 11 + (4 + 3) for e = 65537 + (4 + 257) for a 2048-bit n with its 00.
    EXPECT_EQ(size, 11u + 7u + 261u);
    Bytes out(size - 1);
    // room goes in as the space available and comes back as the space needed, here one byte more
    // than was offered.
    uint32_t room = size - 1;
    EXPECT_EQ(ssh_writeRsaPublicBlob(h.k, out.data(), &room), CR_BUFFER_TOO_SMALL);
    EXPECT_EQ(room, size);
    out.assign(size + 5, 0xEE);
    // With space to spare, room comes back as the bytes written, not the bytes offered.
    room = size + 5;
    ASSERT_EQ(ssh_writeRsaPublicBlob(h.k, out.data(), &room), CR_OK);
    EXPECT_EQ(room, size);
    out.resize(size);
    EXPECT_EQ(out, blob) << "ssh-keygen's own blob";
    const Bytes e = {0, 0, 0, 3, 1, 0, 1};
    EXPECT_TRUE(std::equal(e.begin(), e.end(), out.begin() + 11));
    // n's length word follows e at 11 + 7 = 18. A 2048-bit modulus has its top bit set, so a 00
    // byte goes in front to keep the number positive: 257 bytes instead of 256.
    EXPECT_EQ(load32be(out.data() + 18), 257u);
    EXPECT_EQ(out[22], 0);
    // Through the object's export.
    const cPKAHandle obj(ssh_createPublicRsa(blob.data(), static_cast<uint32_t>(blob.size())));
    ASSERT_TRUE(obj);
    int32_t len = 0;
    EXPECT_EQ(obj->ExportSshBlob(nullptr, &len), CR_BUFFER_TOO_SMALL);
    EXPECT_EQ(len, static_cast<int32_t>(size));
}

TEST(SshPrivateKeys, SectionsFromSshKeygen)
{
    const Bytes container = keyfix::load("ssh_rsa_key.bin");
    const Bytes section = privateSection(container);
    PrivHolder sk;
    std::string comment;
    ASSERT_EQ(readPrivate(sk, section, &comment), CR_OK);
    EXPECT_EQ(comment, "fixture@ssh");
    EXPECT_EQ(sk.k->bits, 2048);
    PubHolder pk;
    ASSERT_EQ(readPublic(pk, keyfix::load("ssh_rsa_pub.blob")), CR_OK);
    EXPECT_EQ(bn_compare(*sk.k->n, *pk.k->n), 0);

    // The same key from ssh-keygen's PKCS #8 export: same primes, CRT
    // exponents and coefficient (d itself may differ: mod lambda or phi).
    const Bytes p8 = keyfix::load("ssh_rsa_pkcs8.der");
    Pkcs8PrivateKeyInfo info;
    ASSERT_EQ(info.Parse(p8.data(), static_cast<int32_t>(p8.size())), CR_OK);
    PrivHolder other;
    ASSERT_EQ(rsa_privateKeyFromPkcs8(&other.k, info), CR_OK);
    EXPECT_EQ(bn_compare(*sk.k->p, *other.k->p), 0);
    EXPECT_EQ(bn_compare(*sk.k->q, *other.k->q), 0);
    EXPECT_EQ(bn_compare(*sk.k->dP, *other.k->dP), 0);
    EXPECT_EQ(bn_compare(*sk.k->dQ, *other.k->dQ), 0);
    EXPECT_EQ(bn_compare(*sk.k->qInv, *other.k->qInv), 0);

    // Raw round trip between the public blob and the private section.
    Bytes m(256);
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = static_cast<uint8_t>(i * 7 + 1);
    // Raw RSA returns its input only for numbers below the modulus. The modulus has its top bit
    // set, so a leading zero byte keeps m below it.
    m[0] = 0;
    Bytes c(256), back(256);
    ASSERT_EQ(rsa_publicOp(pk.k, m.data(), 256, c.data(), 256, 0), CR_OK);
    ASSERT_EQ(rsa_privateOp(sk.k, c.data(), 256, back.data(), 256, 0), CR_OK);
    EXPECT_EQ(back, m);

    // The 3072-bit key and its comment.
    PrivHolder big;
    // The section is a temporary that is gone after this statement; the comment can be checked
    // below because readPrivate copied it.
    ASSERT_EQ(readPrivate(big, privateSection(keyfix::load("ssh_rsa3072_key.bin")), &comment), CR_OK);
    EXPECT_EQ(comment, "second key");
    EXPECT_EQ(big.k->bits, 3072);
}

TEST(SshPrivateKeys, PaddingCommentAndDamage)
{
    const Bytes section = privateSection(keyfix::load("ssh_rsa_key.bin"));
    // Where the padding starts: the comment is the last string.
    size_t at = 0;
    // After eight strings, at is the offset of the first padding byte. Here n comes before e, the
    // reverse of the public blob.
    for (int i = 0; i < 8; ++i) // type, n, e, d, iqmp, p, q, comment
        at += 4 + load32be(section.data() + at);
    ASSERT_LE(at, section.size());
    const Bytes bare(section.begin(), section.begin() + static_cast<long>(at));
    Bytes p123 = bare;
    // Padding must count up from 1, so 01 02 03 passes and 01 02 04 does not. The unpadded section
    // passes too; the two lengths differ by 3, so the reader cannot be demanding a multiple of
    // eight.
    p123.insert(p123.end(), {1, 2, 3});
    Bytes p124 = bare;
    p124.insert(p124.end(), {1, 2, 4});
    Bytes bigComment = bare;
    // Offset of the comment's length word: back over the 11 characters and the 4 length bytes.
    const size_t commentAt = at - 4 - std::strlen("fixture@ssh");
    // The low byte goes from 11 to 12, one more than the section holds. This starts from the
    // unpadded form because with padding present the extra byte could be taken from there.
    bigComment[commentAt + 3] = static_cast<uint8_t>(bigComment[commentAt + 3] + 1);
    Bytes wrapComment = bare;
    wrapComment[commentAt] = wrapComment[commentAt + 1] = wrapComment[commentAt + 2] = wrapComment[commentAt + 3] = 0xFF;
    Bytes dss = section;
    // The new name is also 7 characters long, so the length word in front of it and all later
    // offsets still hold.
    std::memcpy(dss.data() + 4, "ssh-dss", 7);
    struct Case {
        const char* what;
        // A reference, so the buffers named in the table must outlive it.
        const Bytes& data;
        CryptoResult rc;
    } cases[] = {
        {"as cut", section, CR_OK},      {"no padding", bare, CR_OK},
        {"01 02 03", p123, CR_OK},       {"01 02 04", p124, CR_WRONG_KEY},
        {"comment too long", bigComment, CR_WRONG_KEY}, {"comment 2^32-1", wrapComment, CR_WRONG_KEY},
        {"ssh-dss", dss, CR_WRONG_KEY},
    };
    for (const Case& c : cases) {
        PrivHolder h;
        EXPECT_EQ(readPrivate(h, c.data), c.rc) << c.what;
        // A key must exist exactly when the read succeeded.
        EXPECT_EQ(h.k != nullptr, c.rc == CR_OK) << c.what;
    }
    // Every cut inside the numbers and the comment fails.
    for (size_t cut = 0; cut < at; cut += 3) {
        PrivHolder h;
        const Bytes part(section.begin(), section.begin() + static_cast<long>(cut));
        EXPECT_NE(readPrivate(h, part), CR_OK) << cut;
    }
}

TEST(SshPrivateKeys, ObjectsFromSections)
{
    const Bytes container = keyfix::load("ssh_rsa_key.bin");
    const Bytes section = privateSection(container);
    const uint8_t* comment = nullptr;
    uint32_t commentLen = 0;
    // The comment comes back as a pointer into section, not as a copy, so section has to live as
    // long as the comment is used.
    const cPKAHandle priv(
        ssh_createPrivateRsa(section.data(), static_cast<uint32_t>(section.size()), &comment, &commentLen));
    const cPKAHandle pub(ssh_createPublicRsa(container.data(), static_cast<uint32_t>(container.size())));
    ASSERT_TRUE(priv);
    ASSERT_TRUE(pub);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(comment), commentLen), "fixture@ssh");
    EXPECT_GE(comment, section.data());
    EXPECT_EQ(pka_getAlgorithm(pub.get()), 1);
    EXPECT_EQ(pka_getAlgorithm(priv.get()), 1);
    EXPECT_EQ(pub->GetKeySize(), 256);
    Bytes block(256, 0x42);
    // Keeps the block below the modulus, as the operation here adds no padding of its own and must
    // return all 256 bytes unchanged.
    block[0] = 0;
    // Passed by address with two bytes more than the 256-byte key needs; the value it holds after
    // encryption is the input length for decryption.
    int32_t encLen = 258;
    Bytes enc(258);
    ASSERT_EQ(pka_encrypt(pub.get(), enc.data(), &encLen, block.data(), 256), CR_OK);
    Bytes dec(256);
    int32_t decLen = 256;
    ASSERT_EQ(pka_decrypt(priv.get(), dec.data(), &decLen, enc.data(), encLen), CR_OK);
    EXPECT_EQ(dec, block);
    const Bytes ed = keyfix::load("ssh_ed25519_pub.blob");
    EXPECT_EQ(ssh_createPublicRsa(ed.data(), static_cast<uint32_t>(ed.size())), nullptr);
    // Creators signal a wrong key type by a null object, and accept null for both comment outputs.
    EXPECT_EQ(ssh_createPrivateRsa(ed.data(), static_cast<uint32_t>(ed.size()), nullptr, nullptr), nullptr);
}

} // namespace
