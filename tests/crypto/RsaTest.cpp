// RSA records, operations, key encodings, strict signature checks and key
// generation, over OpenSSL-made fixtures (tests/tools/gen_pubkey_fixtures.sh).
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "CertificateLib/RandomPool.h"
#include "tests/crypto/PubkeyTestUtil.h"
#include "CertificateLib/pubkey/Pkcs1.h"
#include "CertificateLib/pubkey/Rsa.h"

using namespace pktest;

namespace {

// The integers of an RSAPrivateKey as stored in a PKCS #8 fixture.
struct StoredRsa {
    BigNum n, e, d, p, q, dP, dQ, qInv;
};

bool readStored(const Pkcs8& info, StoredRsa& s)
{
    Asn1Item seq;
    if (seq.Parse(info.privateKey.content, info.privateKey.contentLength, nullptr, nullptr, 16))
        return false;
    BigNum version;
    size_t off = 0;
    const size_t len = static_cast<size_t>(seq.contentLength);
    BigNum* nums[9] = {&version, &s.n, &s.e, &s.d, &s.p, &s.q, &s.dP, &s.dQ, &s.qInv};
    for (BigNum* b : nums)
        if (!bn_readDerInteger(*b, seq.content, len, &off))
            return false;
    return off == len;
}

// DER INTEGER of a number (minimal, unsigned).
Bytes derInt(const BigNum& a)
{
    Bytes b(bn_derIntegerSize(a));
    size_t off = 0;
    bn_writeDerInteger(b.data(), b.size(), &off, a);
    return b;
}

Bytes derHeader(uint8_t tag, size_t len)
{
    Bytes h(6);
    h.resize(der_writeHeader(static_cast<uint32_t>(len), tag, h.data()));
    return h;
}

Bytes der(uint8_t tag, const Bytes& content) { return cat({derHeader(tag, content.size()), content}); }

class RsaFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        p8Bytes = fixture("rsa2048.p8.der");
        spkiBytes = fixture("rsa2048.spki.der");
        ASSERT_FALSE(p8Bytes.empty()) << "fixtures missing under " << GS_TEST_DATA_DIR;
        ASSERT_EQ(0, p8.Parse(p8Bytes));
        ASSERT_EQ(0, spki.Parse(spkiBytes));
        ASSERT_EQ(0, pka_createPrivateFromPkcs8(priv.out(), p8));
        ASSERT_EQ(0, pka_createPublicFromSpki(pub.out(), spki));
        ASSERT_TRUE(readStored(p8, stored));
    }
    RsaPrivateKey* Priv() const { return static_cast<cPrivateRSA*>(priv.get())->Key(); }
    RsaPublicKey* Pub() const { return static_cast<cPublicRSA*>(pub.get())->Key(); }

    Bytes p8Bytes, spkiBytes;
    Pkcs8 p8;
    Spki spki;
    cPKAHandle priv, pub;
    StoredRsa stored;
};

Bytes randomBelowTop(size_t k, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes m(k);
    for (auto& b : m)
        b = static_cast<uint8_t>(rng());
    m[0] = 0; // below any modulus of k bytes
    return m;
}

} // namespace

TEST_F(RsaFixture, ImportsAgreeAndRoundTripRaw)
{
    EXPECT_EQ(1, pka_getAlgorithm(pub.get()));
    EXPECT_EQ(1, pka_getAlgorithm(priv.get()));
    EXPECT_EQ(256, pub->GetKeySize());
    EXPECT_EQ(256, pka_getElementSize(priv.get()));
    EXPECT_EQ(2048, Priv()->bits);
    EXPECT_EQ(bnHex(*Pub()->n), bnHex(*Priv()->n));
    // The key check recomputes d modulo phi; OpenSSL stores d modulo lambda.
    // dP and dQ are the same either way.
    EXPECT_EQ(bnHex(stored.dP), bnHex(*Priv()->dP));
    EXPECT_EQ(bnHex(stored.dQ), bnHex(*Priv()->dQ));
    EXPECT_EQ(bnHex(stored.qInv), bnHex(*Priv()->qInv));
    const Bytes m = randomBelowTop(256, 1);
    Bytes c(256), back(256);
    ASSERT_EQ(0, rsa_publicOp(Pub(), m.data(), 256, c.data(), 256, 0));
    ASSERT_EQ(0, rsa_privateOp(Priv(), c.data(), 256, back.data(), 256, 0));
    EXPECT_EQ(toHex(m), toHex(back));
    // MPI forms: MPI in, raw out, and raw in, MPI out.
    Bytes cm(258);
    int32_t written = 0;
    ASSERT_EQ(0, rsa_publicOp(Pub(), m.data(), 256, cm.data(), 258, kRsaOutMpi, &written));
    EXPECT_EQ(toHex(mpi(c)), toHex(Bytes(cm.begin(), cm.begin() + written)));
    Bytes back2(256);
    ASSERT_EQ(0, rsa_privateOp(Priv(), cm.data(), written, back2.data(), 256, kRsaInMpi));
    EXPECT_EQ(toHex(m), toHex(back2));
    // Raw output of a short value is left-padded to L bytes.
    Bytes five(256, 0), c5(256), out5(256, 0xAA);
    five[255] = 5;
    ASSERT_EQ(0, rsa_publicOp(Pub(), five.data(), 256, c5.data(), 256, 0)); // e = 65537: no advisory
    ASSERT_EQ(0, rsa_privateOp(Priv(), c5.data(), 256, out5.data(), 256, 0));
    EXPECT_EQ(toHex(five), toHex(out5));
    // Raw input shorter than L, and MPI output without room, give 3.
    EXPECT_EQ(CR_ARITHMETIC, rsa_publicOp(Pub(), m.data(), 255, c.data(), 256, 0));
    EXPECT_EQ(CR_ARITHMETIC, rsa_publicOp(Pub(), m.data(), 256, cm.data(), 257, kRsaOutMpi));
    EXPECT_EQ(CR_ARITHMETIC, rsa_privateOp(Priv(), cm.data(), 1, back.data(), 256, kRsaInMpi));
}

// The private operation checks its result with the public exponent: a
// fault in one CRT half gives a failure and no output at all.
TEST_F(RsaFixture, FaultInOneCrtHalfReleasesNothing)
{
    const Bytes m = randomBelowTop(256, 7);
    Bytes c(256);
    ASSERT_EQ(0, rsa_publicOp(Pub(), m.data(), 256, c.data(), 256, 0));
    Bytes out(256, 0xAA);
    rsa_testFaultNextCrtHalf();
    EXPECT_EQ(CR_VERIFY_FAILED, rsa_privateOp(Priv(), c.data(), 256, out.data(), 256, 0));
    EXPECT_EQ(Bytes(256, 0xAA), out);
    // MPI output: nothing written either, and no length.
    Bytes outMpi(258, 0xAA);
    int32_t written = -1;
    rsa_testFaultNextCrtHalf();
    EXPECT_EQ(CR_VERIFY_FAILED, rsa_privateOp(Priv(), c.data(), 256, outMpi.data(), 258, kRsaOutMpi, &written));
    EXPECT_EQ(Bytes(258, 0xAA), outMpi);
    EXPECT_EQ(-1, written);
    // Through the key object (MPI in, as a session packet carries it): the
    // decryption fails and writes nothing.
    const Bytes cMpi = mpi(c);
    Bytes blockOut(256, 0xAA);
    int32_t len = 256;
    rsa_testFaultNextCrtHalf();
    EXPECT_NE(0, pka_decrypt(priv.get(), blockOut.data(), &len, cMpi.data(), static_cast<int32_t>(cMpi.size())));
    EXPECT_EQ(Bytes(256, 0xAA), blockOut);
    // The fault was one operation only: the next one is right.
    ASSERT_EQ(0, rsa_privateOp(Priv(), c.data(), 256, out.data(), 256, 0));
    EXPECT_EQ(toHex(m), toHex(out));
}

// Blinded results are those of the plain operation: the same for every
// draw, for an input at or above n (taken modulo n), and for 0 and 1.
TEST_F(RsaFixture, BlindedResultsAreThePlainOnes)
{
    const Bytes m = randomBelowTop(256, 8);
    Bytes c(256);
    ASSERT_EQ(0, rsa_publicOp(Pub(), m.data(), 256, c.data(), 256, 0));
    for (int i = 0; i < 4; ++i) {
        Bytes out(256);
        ASSERT_EQ(0, rsa_privateOp(Priv(), c.data(), 256, out.data(), 256, 0));
        EXPECT_EQ(toHex(m), toHex(out));
    }
    // n + 5 as input gives what 5 gives.
    BigNum above;
    ASSERT_EQ(0, bn_addSmall(above, *Priv()->n, 5));
    Bytes aboveBytes(256), five(256, 0), outAbove(256), outFive(256);
    if (bn_bitLength(above) <= 2048) { // n + 5 still fits L bytes
        ASSERT_EQ(0, bn_toBytes(aboveBytes.data(), 256, above));
        five[255] = 5;
        ASSERT_EQ(0, rsa_privateOp(Priv(), aboveBytes.data(), 256, outAbove.data(), 256, 0));
        ASSERT_EQ(0, rsa_privateOp(Priv(), five.data(), 256, outFive.data(), 256, 0));
        EXPECT_EQ(toHex(outFive), toHex(outAbove));
    }
    for (uint8_t v : {0, 1}) {
        Bytes in(256, 0), out(256, 0xAA);
        in[255] = v;
        ASSERT_EQ(0, rsa_privateOp(Priv(), in.data(), 256, out.data(), 256, 0));
        EXPECT_EQ(toHex(in), toHex(out));
    }
}

TEST_F(RsaFixture, OpenPgpMpisInRfcOrder)
{
    // RFC 4880 order: p < q and u = p^-1 mod q; the record keeps the larger
    // prime as p and u becomes qInv.
    BigNum u;
    ASSERT_EQ(0, bn_modInverse(u, *Priv()->q, *Priv()->p));
    const Bytes pubMpis = cat({mpiOf(stored.n), mpiOf(stored.e)});
    BigNum wrongN, wrongU;
    bn_addSmall(wrongN, stored.n, 2);
    bn_addSmall(wrongU, u, 1);
    struct Case {
        const char* name;
        const BigNum* n;
        const BigNum* u;
    } cases[] = {{"as stored", &stored.n, &u}, {"wrong u", &stored.n, &wrongU}, {"wrong n", &wrongN, &u}};
    const Bytes m = randomBelowTop(256, 2);
    Bytes c(256);
    ASSERT_EQ(0, rsa_publicOp(Pub(), m.data(), 256, c.data(), 256, 0));
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        const Bytes pubM = cat({mpiOf(*cs.n), mpiOf(stored.e)});
        const Bytes sec = cat({mpiOf(stored.d), mpiOf(*Priv()->q), mpiOf(*Priv()->p), mpiOf(*cs.u)});
        RsaPrivateKey* k = nullptr;
        ASSERT_EQ(0, rsa_privateKeyFromMpis(&k, pubM.data(), static_cast<int32_t>(pubM.size()), sec.data(),
                                            static_cast<int32_t>(sec.size())));
        EXPECT_GT(bn_compare(*k->p, *k->q), 0);
        EXPECT_EQ(bnHex(*Priv()->qInv), bnHex(*k->qInv));
        EXPECT_EQ(bnHex(stored.n), bnHex(*k->n));
        Bytes back(256);
        ASSERT_EQ(0, rsa_privateOp(k, c.data(), 256, back.data(), 256, 0));
        EXPECT_EQ(toHex(m), toHex(back));
        // The secret MPIs written back are the RFC order with p < q.
        int32_t len = 0;
        ASSERT_EQ(CR_BUFFER_TOO_SMALL, rsa_writeSecretMpis(k, nullptr, &len));
        Bytes w(static_cast<size_t>(len));
        ASSERT_EQ(0, rsa_writeSecretMpis(k, w.data(), &len));
        RsaPrivateKey* k2 = nullptr;
        ASSERT_EQ(0, rsa_privateKeyFromMpis(&k2, pubMpis.data(), static_cast<int32_t>(pubMpis.size()), w.data(), len));
        EXPECT_EQ(bnHex(*k->d), bnHex(*k2->d));
        EXPECT_EQ(bnHex(*k->qInv), bnHex(*k2->qInv));
        rsa_freePrivateKey(&k2);
        rsa_freePrivateKey(&k);
        EXPECT_EQ(nullptr, k);
    }
    // Public MPIs: bytes after e are ignored; a missing e is refused.
    Bytes extra = cat({pubMpis, Bytes{1, 2, 3}});
    RsaPublicKey* pk = nullptr;
    ASSERT_EQ(0, rsa_publicKeyFromMpis(&pk, extra.data(), static_cast<int32_t>(extra.size())));
    EXPECT_EQ(2048, pk->bits);
    int32_t len = 0;
    ASSERT_EQ(CR_BUFFER_TOO_SMALL, rsa_writePublicMpis(pk, nullptr, &len));
    EXPECT_EQ(static_cast<int32_t>(pubMpis.size()), len);
    Bytes w(static_cast<size_t>(len));
    ASSERT_EQ(0, rsa_writePublicMpis(pk, w.data(), &len));
    EXPECT_EQ(toHex(pubMpis), toHex(w));
    rsa_freePublicKey(&pk);
    const Bytes nOnly = mpiOf(stored.n);
    EXPECT_EQ(CR_WRONG_KEY, rsa_publicKeyFromMpis(&pk, nOnly.data(), static_cast<int32_t>(nOnly.size())));
    EXPECT_EQ(nullptr, pk);
}

TEST_F(RsaFixture, ModulusAboveLimitRefused)
{
    // n of 32,768 bits: refused with 4 by the MPI, SPKI and PKCS #8 imports;
    // 32,767 bits is the largest accepted.
    BigNum big, limit, e;
    bn_setSmall(big, 1);
    bn_shiftLeft(big, big, 32767);
    bn_setBit(big, 0);
    bn_setSmall(limit, 1);
    bn_shiftLeft(limit, limit, 32766);
    bn_setBit(limit, 0);
    bn_setSmall(e, 65537);
    RsaPublicKey* k = nullptr;
    const Bytes over = cat({mpiOf(big), mpiOf(e)});
    EXPECT_EQ(CR_WRONG_KEY, rsa_publicKeyFromMpis(&k, over.data(), static_cast<int32_t>(over.size())));
    EXPECT_EQ(nullptr, k);
    const Bytes at = cat({mpiOf(limit), mpiOf(e)});
    ASSERT_EQ(0, rsa_publicKeyFromMpis(&k, at.data(), static_cast<int32_t>(at.size())));
    EXPECT_EQ(32767, k->bits);
    rsa_freePublicKey(&k);
    cPKAHandle o;
    EXPECT_EQ(CR_BAD_ARGUMENT, pka_createPublicFromMpis(o.out(), 1, over.data(), static_cast<int32_t>(over.size())));
    EXPECT_EQ(nullptr, o.get());

    // SubjectPublicKeyInfo: the structure's algorithm, a bigger key.
    const Bytes rsaKey = der(0x30, cat({derInt(big), derInt(e)}));
    PkaKeyInfoView view = pka_spkiView(spki);
    view.key = rsaKey.data();
    view.keyLength = static_cast<int32_t>(rsaKey.size());
    EXPECT_EQ(CR_WRONG_KEY, rsa_publicKeyFromKeyInfo(&k, view));
    EXPECT_EQ(CR_MALFORMED_KEY, pka_createPublicFromKeyInfo(o.out(), view));

    // PKCS #8: a stored n over the limit, and primes whose product is.
    BigNum half, small;
    bn_setSmall(half, 1);
    bn_shiftLeft(half, half, 16400);
    bn_setBit(half, 0);
    bn_setSmall(small, 7);
    BigNum zero;
    bn_setSmall(zero, 0);
    struct Case {
        const char* name;
        const BigNum *n, *p, *q;
    } cases[] = {{"stored n", &big, &stored.p, &stored.q}, {"p q", &stored.n, &half, &half}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        const Bytes body = der(0x30, cat({derInt(zero), derInt(*cs.n), derInt(e), derInt(stored.d), derInt(*cs.p),
                                          derInt(*cs.q), derInt(small), derInt(small), derInt(small)}));
        PkaKeyInfoView pv = pka_pkcs8View(p8);
        pv.key = body.data();
        pv.keyLength = static_cast<int32_t>(body.size());
        RsaPrivateKey* sk = nullptr;
        EXPECT_EQ(CR_WRONG_KEY, rsa_privateKeyFromKeyInfo(&sk, pv));
        EXPECT_EQ(nullptr, sk);
        const Bytes pubM = cat({mpiOf(*cs.n), mpiOf(e)});
        const Bytes sec = cat({mpiOf(stored.d), mpiOf(*cs.q), mpiOf(*cs.p), mpiOf(small)});
        EXPECT_EQ(CR_WRONG_KEY, rsa_privateKeyFromMpis(&sk, pubM.data(), static_cast<int32_t>(pubM.size()),
                                                       sec.data(), static_cast<int32_t>(sec.size())));
    }
}

TEST_F(RsaFixture, DerWritersMatchOpenSslAndReadBack)
{
    int32_t len = 0;
    ASSERT_EQ(CR_BUFFER_TOO_SMALL, pub->ExportDer(nullptr, &len));
    Bytes out(static_cast<size_t>(len));
    ASSERT_EQ(0, pub->ExportDer(out.data(), &len));
    EXPECT_EQ(toHex(spkiBytes), toHex(out)); // byte for byte what OpenSSL wrote

    len = 0;
    ASSERT_EQ(CR_BUFFER_TOO_SMALL, priv->ExportDer(nullptr, &len));
    Bytes p8out(static_cast<size_t>(len));
    ASSERT_EQ(0, priv->ExportDer(p8out.data(), &len));
    Pkcs8 again;
    ASSERT_EQ(0, again.Parse(p8out));
    EXPECT_TRUE(again.version.contentLength == 1 && again.version.content[0] == 0);
    cPKAHandle back;
    ASSERT_EQ(0, pka_createPrivateFromPkcs8(back.out(), again));
    RsaPrivateKey* k = static_cast<cPrivateRSA*>(back.get())->Key();
    EXPECT_EQ(bnHex(*Priv()->d), bnHex(*k->d));
    EXPECT_EQ(bnHex(*Priv()->p), bnHex(*k->p));

    // The public half of the private object exports the same SPKI.
    cPKAHandle derived;
    ASSERT_EQ(0, priv->GetPublicKey(derived.out()));
    EXPECT_EQ(1, pka_getAlgorithm(derived.get()));
    len = static_cast<int32_t>(out.size());
    Bytes out2(out.size());
    ASSERT_EQ(0, derived->ExportDer(out2.data(), &len));
    EXPECT_EQ(toHex(spkiBytes), toHex(out2));
}

TEST_F(RsaFixture, Pkcs8AndSpkiStructureErrors)
{
    BigNum zero, one;
    bn_setSmall(zero, 0);
    bn_setSmall(one, 1);
    const Bytes ints = cat({derInt(stored.n), derInt(stored.e), derInt(stored.d), derInt(stored.p), derInt(stored.q),
                            derInt(stored.dP), derInt(stored.dQ), derInt(stored.qInv)});
    struct Case {
        const char* name;
        Bytes body;
        CryptoResult want;
    } cases[] = {
        {"valid", der(0x30, cat({derInt(zero), ints})), 0},
        {"version 1", der(0x30, cat({derInt(one), ints})), CR_BAD_VERSION},
        {"tenth INTEGER", der(0x30, cat({derInt(zero), ints, derInt(one)})), CR_WRONG_KEY},
        {"eight INTEGERs", der(0x30, cat({derInt(zero), Bytes(ints.begin(), ints.end() - static_cast<long>(derInt(stored.qInv).size()))})), CR_WRONG_KEY},
        {"byte after", cat({der(0x30, cat({derInt(zero), ints})), Bytes{0}}), CR_TRAILING_BYTES},
        {"not a SEQUENCE", der(0x31, cat({derInt(zero), ints})), CR_UNEXPECTED_TAG},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        PkaKeyInfoView v = pka_pkcs8View(p8);
        v.key = cs.body.data();
        v.keyLength = static_cast<int32_t>(cs.body.size());
        RsaPrivateKey* k = nullptr;
        EXPECT_EQ(cs.want, rsa_privateKeyFromKeyInfo(&k, v));
        EXPECT_EQ(cs.want == 0, k != nullptr);
        rsa_freePrivateKey(&k);
        cPKAHandle o;
        EXPECT_EQ(cs.want ? CR_MALFORMED_KEY : 0, pka_createPrivateFromKeyInfo(o.out(), v));
    }
    // Another algorithm's row refuses an RSA body (4).
    const Bytes dsaP8 = fixture("dsa1024.p8.der");
    Pkcs8 other;
    ASSERT_EQ(0, other.Parse(dsaP8));
    PkaKeyInfoView v = pka_pkcs8View(other);
    v.key = cases[0].body.data();
    v.keyLength = static_cast<int32_t>(cases[0].body.size());
    RsaPrivateKey* k = nullptr;
    EXPECT_EQ(CR_WRONG_KEY, rsa_privateKeyFromKeyInfo(&k, v));

    // SPKI: the bit string must hold a SEQUENCE of exactly n and e.
    struct SCase {
        const char* name;
        Bytes body;
        CryptoResult want;
    } scases[] = {
        {"third INTEGER", der(0x30, cat({derInt(stored.n), derInt(stored.e), derInt(one)})), CR_WRONG_KEY},
        {"not a SEQUENCE", der(0x04, cat({derInt(stored.n), derInt(stored.e)})), CR_UNEXPECTED_TAG},
        {"bytes after the SEQUENCE", cat({der(0x30, cat({derInt(stored.n), derInt(stored.e)})), Bytes{5, 0}}), 0},
    };
    for (const SCase& cs : scases) {
        SCOPED_TRACE(cs.name);
        PkaKeyInfoView sv = pka_spkiView(spki);
        sv.key = cs.body.data();
        sv.keyLength = static_cast<int32_t>(cs.body.size());
        RsaPublicKey* pk = nullptr;
        EXPECT_EQ(cs.want, rsa_publicKeyFromKeyInfo(&pk, sv));
        rsa_freePublicKey(&pk);
    }
}

TEST(RsaAdvisory, TwoThirdsBoundWithSmallExponent)
{
    const Bytes spkiBytes = fixture("rsa1024e3.spki.der");
    Spki s;
    ASSERT_EQ(0, s.Parse(spkiBytes));
    RsaPublicKey* k = nullptr;
    ASSERT_EQ(0, rsa_publicKeyFromSpki(&k, s));
    ASSERT_EQ(1024, k->bits);
    ASSERT_EQ(0, bn_compareSmall(*k->e, 3));
    Bytes in(128, 0), out(128);
    auto valueOf = [&](size_t bytes) {
        std::fill(in.begin(), in.end(), 0);
        for (size_t i = 128 - bytes; i < 128; ++i)
            in[i] = 0x5A;
        return rsa_publicOp(k, in.data(), 128, out.data(), 128, 0);
    };
    EXPECT_EQ(0, valueOf(84));
    EXPECT_EQ(CR_RSA_ADVISORY, valueOf(83));
    EXPECT_EQ(CR_RSA_ADVISORY, valueOf(1));
    // The result is written even with the advisory: it equals v^3 mod n.
    const Bytes v = {0x5A};
    BigNum vb, c, got;
    bn_fromBytes(vb, v.data(), 1);
    bn_modExp(c, vb, *k->e, *k->n);
    bn_fromBytes(got, out.data(), 128);
    EXPECT_EQ(bnHex(c), bnHex(got));
    // A type-2 block (00, then L - 1 bytes) never gives 6.
    Bytes block(128);
    ASSERT_EQ(0, pkcs1_encode(true, block.data(), 128, v.data(), 1));
    EXPECT_EQ(0, rsa_publicOp(k, block.data(), 128, out.data(), 128, 0));
    // With e = 4097 no input gives 6.
    bn_setSmall(*k->e, 4097);
    EXPECT_EQ(0, valueOf(1));
    rsa_freePublicKey(&k);
}

// ---- strict PKCS #1 v1.5 signature checks ----

namespace {

const char kSha256Oid[] = "608648016503040201";

Bytes digestInfo(const std::string& oidHex, const Bytes& params, const Bytes& digest)
{
    const Bytes alg = der(0x30, cat({der(0x06, fromHex(oidHex)), params}));
    return der(0x30, cat({alg, der(0x04, digest)}));
}

Bytes type1Block(size_t k, const Bytes& t, size_t ffCount = 0, uint8_t type = 1, uint8_t sep = 0)
{
    if (!ffCount)
        ffCount = k - 3 - t.size();
    Bytes b = {0, type};
    b.insert(b.end(), ffCount, 0xFF);
    b.push_back(sep);
    b.insert(b.end(), t.begin(), t.end());
    return b;
}

} // namespace

TEST_F(RsaFixture, StrictSignatureDecoding)
{
    Bytes digest(32);
    for (size_t i = 0; i < 32; ++i)
        digest[i] = static_cast<uint8_t>(0xA0 + i);
    Bytes other = digest;
    other[31] ^= 1;
    const Bytes nullParam = {5, 0};
    const Bytes good = digestInfo(kSha256Oid, nullParam, digest);
    // A DigestInfo whose OCTET STRING length is written in the long form.
    Bytes longLen = good;
    {
        const Bytes alg = der(0x30, cat({der(0x06, fromHex(kSha256Oid)), nullParam}));
        longLen = der(0x30, cat({alg, Bytes{0x04, 0x81, 0x20}, digest}));
    }
    struct Case {
        const char* name;
        Bytes block;
        Bytes digest;
        CryptoResult want;
    } cases[] = {
        {"DigestInfo with NULL", type1Block(256, good), digest, 0},
        {"DigestInfo without parameters", type1Block(256, digestInfo(kSha256Oid, {}, digest)), digest, 0},
        {"bare digest", type1Block(256, digest), digest, 0},
        {"bare DigestInfo given whole", type1Block(256, good), good, 0},
        {"other digest", type1Block(256, good), other, CR_VERIFY_FAILED},
        {"bytes after the DigestInfo", type1Block(256, cat({good, Bytes{0}})), digest, CR_VERIFY_FAILED},
        {"garbage after the digest", type1Block(256, cat({digest, Bytes{1, 2}})), digest, CR_VERIFY_FAILED},
        {"parameters not NULL", type1Block(256, digestInfo(kSha256Oid, {4, 0}, digest)), digest, CR_VERIFY_FAILED},
        {"non-empty NULL", type1Block(256, digestInfo(kSha256Oid, {5, 1, 0}, digest)), digest, CR_VERIFY_FAILED},
        {"identifier not registered", type1Block(256, digestInfo("2a0304", nullParam, digest)), digest,
         CR_VERIFY_FAILED},
        {"identifier without hash", type1Block(256, digestInfo("2a864886f70d010101", nullParam, digest)), digest,
         CR_VERIFY_FAILED},
        {"long-form length", type1Block(256, longLen), digest, CR_VERIFY_FAILED},
        {"seven FF bytes", Bytes(), digest, CR_VERIFY_FAILED},
        {"block type 2", type1Block(256, good, 0, 2), digest, CR_VERIFY_FAILED},
        {"separator not 00", type1Block(256, good, 0, 1, 0x01), digest, CR_VERIFY_FAILED},
    };
    // Seven FF bytes: pad the front with a leading 00 run instead, so the
    // block stays k bytes but the FF run is short.
    {
        Bytes t(256 - 3 - 7, 0x11);
        std::copy(digest.begin(), digest.end(), t.end() - 32);
        cases[12].block = type1Block(256, t, 7);
        cases[12].digest = Bytes(t.begin(), t.end());
    }
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        ASSERT_EQ(256u, cs.block.size());
        int32_t len = 258;
        Bytes sig(258);
        ASSERT_EQ(0, priv->SignMpi(sig.data(), &len, cs.block.data(), 256));
        EXPECT_EQ(cs.want, pub->VerifyMpi(sig.data(), 258, cs.digest.data(), static_cast<int32_t>(cs.digest.size())));
    }
    // The same checks through the DER forms.
    Bytes sigDer(300);
    int32_t len = static_cast<int32_t>(sigDer.size());
    ASSERT_EQ(0, priv->SignDer(sigDer.data(), &len, good.data(), static_cast<int32_t>(good.size())));
    ASSERT_EQ(260, len);
    EXPECT_EQ(0, pub->VerifyDer(sigDer.data(), len, digest.data(), 32));
    EXPECT_EQ(CR_VERIFY_FAILED, pub->VerifyDer(sigDer.data(), len, other.data(), 32));
    Bytes bits = cat({Bytes{0x03, 0x82, 0x01, 0x01, 0x00}, Bytes(sigDer.begin() + 4, sigDer.end())});
    EXPECT_EQ(0, pub->VerifyDer(bits.data(), static_cast<int32_t>(bits.size()), digest.data(), 32));
    // A signature shorter than k + 2 bytes asks for more; a digest longer
    // than k is refused.
    Bytes sig(258);
    len = 258;
    ASSERT_EQ(0, priv->SignMpi(sig.data(), &len, type1Block(256, good).data(), 256));
    EXPECT_EQ(CR_BUFFER_TOO_SMALL, pub->VerifyMpi(sig.data(), 257, digest.data(), 32));
    Bytes huge(257, 1);
    EXPECT_EQ(CR_BAD_ARGUMENT, pub->VerifyMpi(sig.data(), 258, huge.data(), 257));
    // Signing data of exactly k bytes requires a valid type-1 block.
    len = static_cast<int32_t>(sigDer.size());
    Bytes notBlock(256, 0x42);
    EXPECT_EQ(CR_BAD_CHECK, priv->SignDer(sigDer.data(), &len, notBlock.data(), 256));
}

TEST_F(RsaFixture, ObjectSlotsAndSizes)
{
    // Encryption in MPI form: size query, data length, leading-zero result.
    int32_t len = 0;
    EXPECT_EQ(CR_BUFFER_TOO_SMALL, pka_encrypt(pub.get(), nullptr, &len, nullptr, 0));
    EXPECT_EQ(258, len);
    Bytes out(258), block(256);
    len = 258;
    EXPECT_EQ(CR_BAD_ARGUMENT, pka_encrypt(pub.get(), out.data(), &len, block.data(), 255));
    bool sawShort = false;
    for (uint32_t seed = 1; seed < 4000 && !sawShort; ++seed) {
        block = randomBelowTop(256, seed);
        len = 258;
        ASSERT_EQ(0, pka_encrypt(pub.get(), out.data(), &len, block.data(), 256));
        if (len < 258) {
            EXPECT_EQ(257, len);
            sawShort = true;
            int32_t plen = 256;
            Bytes plain(256);
            ASSERT_EQ(0, pka_decrypt(priv.get(), plain.data(), &plen, out.data(), len));
            EXPECT_EQ(toHex(block), toHex(plain));
        }
    }
    EXPECT_TRUE(sawShort);
    // Decryption: size query, too long an input.
    len = 0;
    EXPECT_EQ(CR_BUFFER_TOO_SMALL, pka_decrypt(priv.get(), nullptr, &len, out.data(), 258));
    EXPECT_EQ(256, len);
    Bytes plain(256);
    len = 256;
    EXPECT_EQ(CR_BAD_ARGUMENT, pka_decrypt(priv.get(), plain.data(), &len, out.data(), 259));
    // Slots a class does not implement.
    EXPECT_EQ(CR_PKA_FAILED, pka_decrypt(pub.get(), plain.data(), &len, out.data(), 258));
    EXPECT_EQ(CR_PKA_FAILED, pka_encrypt(priv.get(), out.data(), &len, block.data(), 256));
    EXPECT_EQ(CR_PKA_FAILED, priv->VerifyMpi(out.data(), 258, block.data(), 20));
    EXPECT_EQ(CR_PKA_FAILED, priv->ExportSshBlob(out.data(), &len));
    // DER encryption and decryption, and recovery.
    block = randomBelowTop(256, 99);
    len = 0;
    ASSERT_EQ(CR_BUFFER_TOO_SMALL, pub->EncryptDer(nullptr, &len, block.data(), 256));
    ASSERT_EQ(260, len);
    Bytes enc(260);
    ASSERT_EQ(0, pub->EncryptDer(enc.data(), &len, block.data(), 256));
    len = 256;
    ASSERT_EQ(0, priv->DecryptDer(plain.data(), &len, enc.data(), 260));
    EXPECT_EQ(toHex(block), toHex(plain));
    EXPECT_EQ(CR_BAD_ARGUMENT, priv->DecryptDer(plain.data(), &len, enc.data(), 259));
    len = 260;
    ASSERT_EQ(0, priv->EncryptDer(enc.data(), &len, block.data(), 256));
    len = 256;
    ASSERT_EQ(0, pub->RecoverDer(enc.data(), 260, plain.data(), &len));
    EXPECT_EQ(toHex(block), toHex(plain));
    len = 258;
    ASSERT_EQ(0, priv->SignMpi(out.data(), &len, block.data(), 256));
    int32_t rl = 256;
    ASSERT_EQ(0, pub->RecoverMpi(out.data(), 258, plain.data(), &rl));
    EXPECT_EQ(toHex(block), toHex(plain));
    EXPECT_EQ(CR_BAD_ARGUMENT, pub->RecoverMpi(out.data(), 257, plain.data(), &rl));
}

// ---- key generation ----

TEST(RsaKeyGen, CandidateFilterUsesCandidateMinusOne)
{
    BigNum e, c;
    bn_setSmall(e, 3);
    struct Case {
        uint64_t candidate;
        int fits;
    } cases[] = {{7, 0}, {11, 1}, {13, 0}, {17, 1}, {67, 0}, {71, 1}};
    for (const Case& cs : cases) {
        bn_setSmall(c, cs.candidate);
        EXPECT_EQ(cs.fits, rsa_candidateFitsExponent(c, e)) << cs.candidate;
    }
    // Searches from 2^40 + 1000 i: about half of the primes there have
    // p - 1 divisible by 3, and every result must be free of that factor
    // (the filter is applied to the final, odd candidate). Several threads
    // race, so only the properties of the result are fixed.
    bn_freePrimeTable();
    BigNum start, prime, t;
    for (uint64_t i = 0; i < 12; ++i) {
        bn_setSmall(start, (1ull << 40) + 1000 * i);
        ASSERT_EQ(0, rsa_findPrime(prime, start, e, 0, nullptr));
        const uint64_t v = prime.limbs[0];
        EXPECT_NE(0u, (v - 1) % 3) << v;
        EXPECT_GE(v, (1ull << 40) + 1000 * i);
        EXPECT_LT(v, 1ull << 41);
        EXPECT_EQ(1, bn_isProbablePrime(prime, 20, nullptr));
    }
    // Safe-prime mode: the candidate has bits 0 and 1 set, (p - 1) / 2 is
    // prime too.
    bn_setSmall(start, 1ull << 40);
    ASSERT_EQ(0, rsa_findPrime(prime, start, e, 1, nullptr));
    const uint64_t v = prime.limbs[0];
    EXPECT_EQ(3u, v & 3);
    EXPECT_NE(0u, (v - 1) % 3);
    bn_shiftRight(t, prime, 1);
    EXPECT_EQ(1, bn_isProbablePrime(prime, 20, nullptr));
    EXPECT_EQ(1, bn_isProbablePrime(t, 20, nullptr));
}

TEST(RsaKeyGen, SmallKeysFromSeedBytes)
{
    std::mt19937 rng(7);
    Bytes seed(32);
    for (auto& b : seed)
        b = static_cast<uint8_t>(rng());
    RsaPrivateKey* k = nullptr;
    ASSERT_EQ(0, rsa_newPrivateKey(&k));
    ASSERT_EQ(0, rsa_generateKey(k, seed.data(), 32, 3, nullptr, 0));
    EXPECT_GE(k->bits, 255);
    EXPECT_LE(k->bits, 256);
    EXPECT_GT(bn_compare(*k->p, *k->q), 0);
    EXPECT_EQ(1, rsa_candidateFitsExponent(*k->p, *k->e));
    EXPECT_EQ(1, rsa_candidateFitsExponent(*k->q, *k->e));
    EXPECT_EQ(0, rsa_selfTest(k));
    EXPECT_EQ(0, rsa_checkPrivateKey(k)); // consistent: nothing to repair
    rsa_freePrivateKey(&k);

    // The table factory: seed bytes from the pool, safe primes.
    int32_t count = 0;
    const PkaKeyGenEntry* rows = pka_keyGenRegistry(&count);
    ASSERT_EQ(3, count);
    EXPECT_EQ(2, rows[1].algorithm);
    cPKAHandle o;
    rnd_setPool(nullptr, 0);
    EXPECT_EQ(CR_POOL_SHORT, rows[0].generate(o.out(), 16));
    EXPECT_EQ(16u, rnd_pool().missing);
    rnd_setPool(seed.data(), 16);
    ASSERT_EQ(0, rows[0].generate(o.out(), 16));
    rnd_setPool(nullptr, 0);
    EXPECT_EQ(16, o->GetKeySize());
    RsaPrivateKey* g = static_cast<cPrivateRSA*>(o.get())->Key();
    BigNum h;
    bn_shiftRight(h, *g->p, 1);
    EXPECT_EQ(1, bn_isProbablePrime(h, 20, nullptr)); // (p - 1) / 2 prime
    EXPECT_EQ(3u, g->p->limbs[0] & 3);
}
