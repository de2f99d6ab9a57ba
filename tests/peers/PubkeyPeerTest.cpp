// The public-key engines against OpenSSL and gpg: keys made by the tools in
// temporary folders, raw RSA, PKCS #1 v1.5 encryption and signatures, DSA
// signatures, X9.42 DH groups for ElGamal, and OpenPGP public-key encrypted
// session keys in both directions (RSA and ElGamal subkeys made by gpg).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "tests/peers/MessageKit.h"
#include "tests/peers/PeerUtil.h"
#include "CertificateLib/RandomPool.h"
#include "tests/crypto/PubkeyTestUtil.h"
#include "CertificateLib/hashes/HashAlg.h"
#include "CertificateLib/pubkey/Pkcs1.h"

using pktest::Bytes;
using pktest::toHex;

namespace {

std::string q(const std::string& s) { return "'" + s + "'"; }

// An OpenSSL key in a temporary folder: PKCS #8 and SPKI, DER.
struct OsslKey {
    peer::TempDir dir;
    Bytes p8, spki;
    pktest::Pkcs8 p8Info;
    pktest::Spki spkiInfo;
    cPKAHandle priv, pub;

    bool Make(const std::string& genpkeyArgs, const std::string& paramArgs = "")
    {
        std::string pem = dir.file("key.pem");
        if (!paramArgs.empty()) {
            if (peer::run("openssl genpkey -genparam " + paramArgs + " -out " + q(dir.file("param.pem"))) != 0)
                return false;
            if (peer::run("openssl genpkey -paramfile " + q(dir.file("param.pem")) + " -out " + q(pem)) != 0)
                return false;
        } else if (peer::run("openssl genpkey " + genpkeyArgs + " -out " + q(pem)) != 0) {
            return false;
        }
        if (peer::run("openssl pkcs8 -topk8 -nocrypt -in " + q(pem) + " -outform DER -out " + q(dir.file("p8.der"))) ||
            peer::run("openssl pkey -in " + q(pem) + " -pubout -outform DER -out " + q(dir.file("spki.der"))) ||
            peer::run("openssl pkey -in " + q(pem) + " -pubout -out " + q(dir.file("spki.pem"))))
            return false;
        p8 = peer::readFile(dir.file("p8.der"));
        spki = peer::readFile(dir.file("spki.der"));
        return p8Info.Parse(p8) == 0 && spkiInfo.Parse(spki) == 0 &&
               pka_createPrivateFromPkcs8(priv.out(), p8Info) == 0 && pka_createPublicFromSpki(pub.out(), spkiInfo) == 0;
    }
    std::string Pem() const { return dir.file("key.pem"); }
    std::string SpkiPem() const { return dir.file("spki.pem"); }
    std::string File(const std::string& name) const { return dir.file(name); }
};

Bytes randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

Bytes sha256(const Bytes& data)
{
    cHashAlgHandle h;
    Bytes out(32);
    if (hash_create(h.out(), HASH_SHA256) == 0)
        hash_digest(h.get(), out.data(), data.data(), static_cast<uint32_t>(data.size()));
    return out;
}

// The raw value of an MPI written by a key object, left-padded to k bytes.
Bytes mpiValue(const uint8_t* mpi, int32_t len, size_t k)
{
    Bytes v(mpi + 2, mpi + len);
    Bytes out(k - v.size(), 0);
    out.insert(out.end(), v.begin(), v.end());
    return out;
}

} // namespace

TEST(OpenSslPeer, RawRsaMatchesPaddingNone)
{
    if (!peer::have("openssl"))
        GTEST_SKIP() << "openssl not installed";
    for (int bits : {2048, 3072}) {
        SCOPED_TRACE(bits);
        OsslKey key;
        ASSERT_TRUE(key.Make("-algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits)));
        const size_t k = static_cast<size_t>(bits / 8);
        ASSERT_EQ(static_cast<int32_t>(k), key.pub->GetKeySize());
        const RsaPublicKey* pub = static_cast<cPublicRSA*>(key.pub.get())->Key();
        const RsaPrivateKey* priv = static_cast<cPrivateRSA*>(key.priv.get())->Key();
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            Bytes m = randomBytes(k, seed);
            m[0] = 0;
            ASSERT_TRUE(peer::writeFile(key.File("m"), m.data(), m.size()));
            ASSERT_EQ(0, peer::run("openssl pkeyutl -encrypt -pubin -inkey " + q(key.SpkiPem()) +
                                   " -pkeyopt rsa_padding_mode:none -in " + q(key.File("m")) + " -out " +
                                   q(key.File("c"))));
            const Bytes theirs = peer::readFile(key.File("c"));
            Bytes ours(k), back(k);
            ASSERT_EQ(0, rsa_publicOp(pub, m.data(), static_cast<int32_t>(k), ours.data(), static_cast<int32_t>(k), 0));
            EXPECT_EQ(toHex(theirs), toHex(ours));
            // Their private operation on our value, ours on theirs.
            ASSERT_EQ(0, rsa_privateOp(priv, theirs.data(), static_cast<int32_t>(k), back.data(), static_cast<int32_t>(k), 0));
            EXPECT_EQ(toHex(m), toHex(back));
            ASSERT_TRUE(peer::writeFile(key.File("c2"), ours.data(), ours.size()));
            ASSERT_EQ(0, peer::run("openssl pkeyutl -decrypt -inkey " + q(key.Pem()) +
                                   " -pkeyopt rsa_padding_mode:none -in " + q(key.File("c2")) + " -out " +
                                   q(key.File("m2"))));
            EXPECT_EQ(toHex(m), toHex(peer::readFile(key.File("m2"))));
        }
        // Our key written as PKCS #8 passes OpenSSL's key check.
        int32_t len = 0;
        ASSERT_EQ(CR_BUFFER_TOO_SMALL, key.priv->ExportDer(nullptr, &len));
        Bytes ours(static_cast<size_t>(len));
        ASSERT_EQ(0, key.priv->ExportDer(ours.data(), &len));
        ASSERT_TRUE(peer::writeFile(key.File("ours.der"), ours.data(), ours.size()));
        std::string out;
        EXPECT_EQ(0, peer::run("openssl pkey -inform DER -in " + q(key.File("ours.der")) + " -check -noout", &out));
    }
}

TEST(OpenSslPeer, Pkcs1EncryptionAndSignatures)
{
    if (!peer::have("openssl"))
        GTEST_SKIP() << "openssl not installed";
    OsslKey key;
    ASSERT_TRUE(key.Make("-algorithm RSA -pkeyopt rsa_keygen_bits:2048"));
    const int32_t k = 256;
    const Bytes data = randomBytes(35, 11);
    // Ours to theirs: a type-2 block encrypted in MPI form.
    Bytes block(k), mpi(k + 2);
    ASSERT_EQ(0, pkcs1_encode(true, block.data(), k, data.data(), static_cast<uint32_t>(data.size())));
    int32_t len = k + 2;
    ASSERT_EQ(0, pka_encrypt(key.pub.get(), mpi.data(), &len, block.data(), k));
    const Bytes c = mpiValue(mpi.data(), len, k);
    ASSERT_TRUE(peer::writeFile(key.File("c"), c.data(), c.size()));
    ASSERT_EQ(0, peer::run("openssl pkeyutl -decrypt -inkey " + q(key.Pem()) + " -in " + q(key.File("c")) + " -out " +
                           q(key.File("d"))));
    EXPECT_EQ(toHex(data), toHex(peer::readFile(key.File("d"))));
    // Theirs to ours.
    ASSERT_TRUE(peer::writeFile(key.File("data"), data.data(), data.size()));
    ASSERT_EQ(0, peer::run("openssl pkeyutl -encrypt -pubin -inkey " + q(key.SpkiPem()) + " -in " +
                           q(key.File("data")) + " -out " + q(key.File("c2"))));
    const Bytes c2 = pktest::mpi(peer::readFile(key.File("c2")));
    Bytes plain(k);
    len = k;
    ASSERT_EQ(0, pka_decrypt(key.priv.get(), plain.data(), &len, c2.data(), static_cast<int32_t>(c2.size())));
    const uint8_t* got = nullptr;
    uint32_t gotLen = 0;
    ASSERT_EQ(0, pkcs1_decode(true, plain.data(), k, &got, &gotLen));
    EXPECT_EQ(toHex(data), toHex(got, gotLen));

    // Signatures: SHA-256 DigestInfo both ways.
    const Bytes msg = randomBytes(1000, 12);
    const Bytes digest = sha256(msg);
    ASSERT_TRUE(peer::writeFile(key.File("msg"), msg.data(), msg.size()));
    ASSERT_EQ(0, peer::run("openssl dgst -sha256 -sign " + q(key.Pem()) + " -out " + q(key.File("sig")) + " " +
                           q(key.File("msg"))));
    const Bytes sig = pktest::mpi(peer::readFile(key.File("sig")));
    Bytes sigRoom = sig;
    sigRoom.resize(static_cast<size_t>(k) + 2, 0); // the object reads k + 2 bytes of room
    EXPECT_EQ(0, key.pub->VerifyMpi(sigRoom.data(), k + 2, digest.data(), 32));
    Bytes wrong = digest;
    wrong[5] ^= 0x40;
    EXPECT_EQ(CR_VERIFY_FAILED, key.pub->VerifyMpi(sigRoom.data(), k + 2, wrong.data(), 32));

    const Bytes info = pktest::cat({pktest::fromHex("3031300d060960864801650304020105000420"), digest});
    Bytes sd(k + 4);
    len = static_cast<int32_t>(sd.size());
    ASSERT_EQ(0, key.priv->SignDer(sd.data(), &len, info.data(), static_cast<int32_t>(info.size())));
    ASSERT_TRUE(peer::writeFile(key.File("oursig"), sd.data() + 4, static_cast<size_t>(k)));
    std::string out;
    EXPECT_EQ(0, peer::run("openssl dgst -sha256 -verify " + q(key.SpkiPem()) + " -signature " + q(key.File("oursig")) +
                               " " + q(key.File("msg")),
                           &out));
    EXPECT_NE(std::string::npos, out.find("Verified OK"));
}

TEST(OpenSslPeer, DsaSignaturesBothWays)
{
    if (!peer::have("openssl"))
        GTEST_SKIP() << "openssl not installed";
    for (const char* params : {"dsa_paramgen_bits:1024 -pkeyopt dsa_paramgen_q_bits:160",
                               "dsa_paramgen_bits:2048 -pkeyopt dsa_paramgen_q_bits:256"}) {
        SCOPED_TRACE(params);
        OsslKey key;
        ASSERT_TRUE(key.Make("", std::string("-algorithm DSA -pkeyopt ") + params));
        const DsaKey* pub = static_cast<DsaKey*>(key.pub->keyRecord_);
        const size_t n = (bn_bitLength(pub->q) + 7) / 8;
        // A digest as long as q (FIPS 186 leftmost bits are then the whole digest).
        const Bytes digest = randomBytes(n, 21);
        ASSERT_TRUE(peer::writeFile(key.File("dgst"), digest.data(), digest.size()));
        int32_t len = 0;
        ASSERT_EQ(CR_BUFFER_TOO_SMALL, key.priv->SignDer(nullptr, &len, digest.data(), static_cast<int32_t>(n)));
        Bytes sd(static_cast<size_t>(len));
        const Bytes seed = randomBytes((bn_bitLength(pub->q) + 64) / 8, 22);
        Bytes pool = seed;
        rnd_setPool(pool.data(), static_cast<uint32_t>(pool.size()));
        ASSERT_EQ(0, key.priv->SignDer(sd.data(), &len, digest.data(), static_cast<int32_t>(n)));
        rnd_setPool(nullptr, 0);
        // The writer pads both INTEGERs to the content size of q (a fixed
        // length); OpenSSL wants minimal DER, so the values are re-encoded
        // minimally for it.
        Asn1Item seq;
        ASSERT_EQ(0, seq.Parse(sd.data(), len, nullptr, nullptr, 16));
        BigNum r, s;
        size_t off = 0;
        ASSERT_TRUE(bn_readDerInteger(r, seq.content, static_cast<size_t>(seq.contentLength), &off));
        ASSERT_TRUE(bn_readDerInteger(s, seq.content, static_cast<size_t>(seq.contentLength), &off));
        const size_t ints = bn_derIntegerSize(r) + bn_derIntegerSize(s);
        Bytes minimal(ints + 4);
        size_t pos = der_writeHeader(static_cast<uint32_t>(ints), 0x30, minimal.data());
        ASSERT_TRUE(bn_writeDerInteger(minimal.data(), minimal.size(), &pos, r));
        ASSERT_TRUE(bn_writeDerInteger(minimal.data(), minimal.size(), &pos, s));
        ASSERT_TRUE(peer::writeFile(key.File("oursig"), minimal.data(), pos));
        std::string out;
        EXPECT_EQ(0, peer::run("openssl pkeyutl -verify -pubin -inkey " + q(key.SpkiPem()) + " -in " +
                                   q(key.File("dgst")) + " -sigfile " + q(key.File("oursig")),
                               &out));
        EXPECT_NE(std::string::npos, out.find("Signature Verified Successfully"));
        ASSERT_EQ(0, peer::run("openssl pkeyutl -sign -inkey " + q(key.Pem()) + " -in " + q(key.File("dgst")) + " -out " +
                               q(key.File("sig"))));
        const Bytes theirs = peer::readFile(key.File("sig"));
        EXPECT_EQ(0, key.pub->VerifyDer(theirs.data(), static_cast<int32_t>(theirs.size()), digest.data(),
                                        static_cast<int32_t>(n)));
        Bytes wrong = digest;
        wrong[0] ^= 1;
        EXPECT_EQ(CR_VERIFY_FAILED, key.pub->VerifyDer(theirs.data(), static_cast<int32_t>(theirs.size()), wrong.data(),
                                                       static_cast<int32_t>(n)));
    }
}

TEST(OpenSslPeer, X942GroupKeysAgreeWithDerivation)
{
    if (!peer::have("openssl"))
        GTEST_SKIP() << "openssl not installed";
    OsslKey a, b;
    ASSERT_TRUE(a.Make("-algorithm DHX -pkeyopt dh_rfc5114:2"));
    ASSERT_TRUE(b.Make("-algorithm DHX -pkeyopt dh_rfc5114:2"));
    EXPECT_EQ(PKA_ELGAMAL, pka_getAlgorithm(a.priv.get()));
    const ElgamalKey* ak = static_cast<ElgamalKey*>(a.priv->keyRecord_);
    const ElgamalKey* bk = static_cast<ElgamalKey*>(b.pub->keyRecord_);
    // OpenSSL's shared secret y_b^x_a mod p, from our imported numbers.
    ASSERT_EQ(0, peer::run("openssl pkeyutl -derive -inkey " + q(a.Pem()) + " -peerkey " + q(b.SpkiPem()) + " -out " +
                           q(a.File("z"))));
    BigNum z;
    ASSERT_EQ(0, bn_modExp(z, bk->y, ak->x, ak->p));
    Bytes zb(256);
    bn_toBytes(zb.data(), zb.size(), z);
    // OpenSSL writes the secret without its leading zero bytes (one key pair
    // in 256 has one): compare at the length of p.
    Bytes theirs = peer::readFile(a.File("z"));
    ASSERT_LE(theirs.size(), zb.size());
    theirs.insert(theirs.begin(), zb.size() - theirs.size(), 0);
    EXPECT_EQ(toHex(theirs), toHex(zb));
    // ElGamal round trip between the two imports of one key.
    Bytes block(256);
    const Bytes key = randomBytes(35, 31);
    ASSERT_EQ(0, pkcs1_encode(true, block.data(), 256, key.data(), 35));
    Bytes pool = randomBytes(256, 32), ct(516), plain(256);
    rnd_setPool(pool.data(), 256);
    int32_t len = 516;
    ASSERT_EQ(0, pka_encrypt(a.pub.get(), ct.data(), &len, block.data(), 256));
    rnd_setPool(nullptr, 0);
    int32_t plen = 256;
    ASSERT_EQ(0, pka_decrypt(a.priv.get(), plain.data(), &plen, ct.data(), len));
    EXPECT_EQ(toHex(block), toHex(plain));
}

// ---- gpg ----

namespace {

struct GpgKeyPacket {
    uint8_t tag = 0;
    uint8_t algorithm = 0;
    Bytes pub;     // public MPIs
    Bytes secret;  // secret MPIs (unprotected keys)
};

// Splits the v4 key packets of an export into public and secret MPIs.
std::vector<GpgKeyPacket> keyPackets(const Bytes& data)
{
    std::vector<GpgKeyPacket> out;
    kit::Collector c;
    if (pgp_walkPackets(data.data(), static_cast<int32_t>(data.size()), &c) != 0)
        return out;
    for (const auto& p : c.packets) {
        if (p.tag != 5 && p.tag != 6 && p.tag != 7 && p.tag != 14)
            continue;
        if (p.body.size() < 7 || p.body[0] != 4)
            continue;
        GpgKeyPacket k;
        k.tag = p.tag;
        k.algorithm = p.body[5];
        const uint32_t nPub = k.algorithm <= 3 ? 2 : (k.algorithm == 17 ? 4 : 3);
        const uint32_t nSec = k.algorithm <= 3 ? 4 : 1;
        const uint32_t avail = static_cast<uint32_t>(p.body.size() - 6);
        const uint32_t run = pgp_mpiRunLength(p.body.data() + 6, nPub, avail);
        if (!run)
            continue;
        k.pub.assign(p.body.begin() + 6, p.body.begin() + 6 + run);
        const size_t at = 6 + run;
        if ((p.tag == 5 || p.tag == 7) && at < p.body.size() && p.body[at] == 0) {
            const uint32_t srun =
                pgp_mpiRunLength(p.body.data() + at + 1, nSec, static_cast<uint32_t>(p.body.size() - at - 1));
            if (srun)
                k.secret.assign(p.body.begin() + static_cast<long>(at) + 1,
                                p.body.begin() + static_cast<long>(at + 1 + srun));
        }
        out.push_back(k);
    }
    return out;
}

// A public-key message: PKESK for the key, then SEIPD with a literal packet,
// AES-256.
Bytes encodeToKey(cPKA* key, const uint8_t keyId[8], uint8_t algorithm, const std::string& text)
{
    Bytes session = randomBytes(32, 41);
    const int32_t k = key->GetKeySize();
    Bytes block(static_cast<size_t>(k));
    if (pgp_encodeSessionKey(block.data(), k, 9, session.data(), 32) != 0)
        return Bytes();
    int32_t mlen = 0;
    if (pka_encrypt(key, nullptr, &mlen, block.data(), k) != CR_BUFFER_TOO_SMALL)
        return Bytes();
    Bytes mpis(static_cast<size_t>(mlen));
    Bytes pool = randomBytes(static_cast<size_t>(k), 42);
    rnd_setPool(pool.data(), static_cast<uint32_t>(pool.size()));
    const CryptoResult rc = pka_encrypt(key, mpis.data(), &mlen, block.data(), k);
    rnd_setPool(nullptr, 0);
    if (rc != 0)
        return Bytes();
    mpis.resize(static_cast<size_t>(mlen));
    int32_t hl = 0;
    pgp_writePkeskHeader(nullptr, &hl, keyId, algorithm, mpis.data(), mlen);
    Bytes pkesk(static_cast<size_t>(hl));
    if (pgp_writePkeskHeader(pkesk.data(), &hl, keyId, algorithm, mpis.data(), mlen) != 0)
        return Bytes();

    int32_t ll = 0;
    pgp_writeLiteral(nullptr, &ll, 1, "", 1700000000u, nullptr, static_cast<int32_t>(text.size()));
    Bytes literal(static_cast<size_t>(ll));
    pgp_writeLiteral(literal.data(), &ll, 1, "", 1700000000u, reinterpret_cast<const uint8_t*>(text.data()),
                     static_cast<int32_t>(text.size()));
    const Bytes inner = kit::framed(11, literal);
    Bytes prefix = randomBytes(16, 43);
    rnd_setPool(prefix.data(), 16);
    int32_t pl = 0;
    pgp_buildSeipdPlaintext(nullptr, &pl, 16, nullptr, static_cast<int32_t>(inner.size()));
    Bytes seipd(static_cast<size_t>(pl) + 1);
    seipd[0] = 1;
    const CryptoResult brc =
        pgp_buildSeipdPlaintext(seipd.data() + 1, &pl, 16, inner.data(), static_cast<int32_t>(inner.size()));
    rnd_setPool(nullptr, 0);
    if (brc != 0)
        return Bytes();
    cSymAlgHandle aes;
    if (sym_create(aes.out(), 9, session.data(), 32) != 0 || sym_cfbInit(aes.get(), nullptr) != 0 ||
        sym_cfbEncrypt(aes.get(), seipd.data() + 1, seipd.data() + 1, static_cast<size_t>(pl)) != 0)
        return Bytes();
    return pktest::cat({kit::framed(1, pkesk), kit::framed(18, seipd)});
}

// The session key of a gpg message through our private key: "9:HEX".
std::string sessionKeyOf(cPKA* key, const Bytes& message)
{
    kit::Collector c;
    if (pgp_walkPackets(message.data(), static_cast<int32_t>(message.size()), &c) != 0)
        return "walk failed";
    for (const auto& p : c.packets) {
        if (p.tag != 1)
            continue;
        int32_t run = 0;
        if (pgp_readPkesk(p.body.data(), static_cast<int32_t>(p.body.size()), &run) != 0)
            return "bad PKESK";
        int32_t k = 0;
        if (pka_decrypt(key, nullptr, &k, p.body.data() + 10, run) != CR_BUFFER_TOO_SMALL)
            return "no size";
        Bytes block(static_cast<size_t>(k));
        const CryptoResult rc = pka_decrypt(key, block.data(), &k, p.body.data() + 10, run);
        if (rc != 0)
            return "decrypt " + std::to_string(rc);
        const uint8_t* sk = nullptr;
        int32_t skl = 0;
        uint8_t alg = 0;
        if (pgp_decodeSessionKey(&sk, &skl, &alg, block.data(), static_cast<int32_t>(block.size())) != 0)
            return "bad block";
        std::string hex = toHex(sk, static_cast<size_t>(skl));
        std::transform(hex.begin(), hex.end(), hex.begin(), ::toupper);
        return std::to_string(alg) + ":" + hex;
    }
    return "no PKESK";
}

} // namespace

TEST(GpgPubkeyPeer, SessionKeysThroughRsaAndElgamalSubkeys)
{
    if (!peer::have("gpg"))
        GTEST_SKIP() << "gpg not installed";
    peer::TempDir home;
    const std::string g = peer::gpg(home) + "--passphrase '' --pinentry-mode loopback --trust-model always ";
    ASSERT_EQ(0, peer::run(g + "--quick-gen-key 'R <r@example.org>' rsa3072 cert,encr never"));
    ASSERT_EQ(0, peer::run(g + "--quick-gen-key 'D <d@example.org>' dsa2048 sign never"));
    std::string colons;
    ASSERT_EQ(0, peer::run(g + "--with-colons --list-keys d@example.org", &colons));
    const size_t fp = colons.find("\nfpr:");
    ASSERT_NE(std::string::npos, fp);
    const std::string dsaFpr = colons.substr(fp + 1).substr(0, colons.substr(fp + 1).find('\n'));
    const std::string fpr = dsaFpr.substr(dsaFpr.size() - 41, 40);
    ASSERT_EQ(0, peer::run(g + "--quick-add-key " + fpr + " elg2048 encr never"));

    struct Case {
        const char* uid;
        uint8_t algorithm; // of the encryption key
        uint8_t tag;       // 5 primary, 7 subkey
    } cases[] = {{"r@example.org", 1, 5}, {"d@example.org", 16, 7}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.uid);
        ASSERT_EQ(0, peer::run(g + "--export-secret-keys " + cs.uid + " > " + q(home.file("sec"))));
        const auto packets = keyPackets(peer::readFile(home.file("sec")));
        const GpgKeyPacket* kp = nullptr;
        for (const auto& p : packets)
            if (p.tag == cs.tag && p.algorithm == cs.algorithm)
                kp = &p;
        ASSERT_NE(nullptr, kp);
        ASSERT_FALSE(kp->secret.empty()) << "secret key exported protected";
        cPKAHandle priv, pub;
        ASSERT_EQ(0, pka_createPrivateFromMpis(priv.out(), cs.algorithm, kp->pub.data(),
                                               static_cast<int32_t>(kp->pub.size()), kp->secret.data(),
                                               static_cast<int32_t>(kp->secret.size())));
        ASSERT_EQ(0, pka_createPublicFromMpis(pub.out(), cs.algorithm, kp->pub.data(), static_cast<int32_t>(kp->pub.size())));
        EXPECT_EQ(cs.algorithm, pka_getAlgorithm(priv.get()));

        // gpg encrypts, we recover the session key it reports.
        ASSERT_TRUE(peer::writeFile(home.file("plain"), "hello from gpg\n"));
        std::string err;
        ASSERT_EQ(0, peer::run(g + "--yes -r " + cs.uid + " -o " + q(home.file("msg.gpg")) + " -e " + q(home.file("plain")),
                               nullptr, &err))
            << err;
        peer::run(g + "--show-session-key -o /dev/null -d " + q(home.file("msg.gpg")), nullptr, &err);
        const size_t at = err.find("session key: '");
        ASSERT_NE(std::string::npos, at) << err;
        const std::string want = err.substr(at + 14, err.find('\'', at + 14) - at - 14);
        EXPECT_EQ(want, sessionKeyOf(priv.get(), peer::readFile(home.file("msg.gpg"))));

        // We encrypt to the key, gpg decrypts.
        std::string keys;
        ASSERT_EQ(0, peer::run(g + "--with-colons --list-keys " + cs.uid, &keys));
        std::string keyIdHex;
        std::istringstream lines(keys);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream fs(line);
            for (std::string f; std::getline(fs, f, ':');)
                fields.push_back(f);
            if (fields.size() > 4 && (fields[0] == "pub" || fields[0] == "sub") &&
                fields[3] == std::to_string(cs.algorithm))
                keyIdHex = fields[4];
        }
        ASSERT_EQ(16u, keyIdHex.size());
        const Bytes keyId = pktest::fromHex(keyIdHex);
        const Bytes msg = encodeToKey(pub.get(), keyId.data(), cs.algorithm, "hello from the library\n");
        ASSERT_FALSE(msg.empty());
        ASSERT_TRUE(peer::writeFile(home.file("ours.gpg"), msg.data(), msg.size()));
        std::string text;
        EXPECT_EQ(0, peer::run(g + "-d " + q(home.file("ours.gpg")), &text));
        EXPECT_EQ("hello from the library\n", text);
    }
}
