// DSA and ElGamal: imports from OpenSSL fixtures (tests/tools/
// gen_pubkey_fixtures.sh), exports, nonces from the random pool, signing,
// verification and its range checks, encryption and decryption; the factory
// tables and flat pka_* functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "CertificateLib/RandomPool.h"
#include "tests/crypto/PubkeyTestUtil.h"
#include "CertificateLib/pubkey/Pkcs1.h"

using namespace pktest;

namespace {

// Gives the complete DER INTEGER, tag and length included. bn_derIntegerSize answers the size of
// the whole encoding, so the buffer is exact and no trimming follows.
Bytes derInt(const BigNum& a)
{
    Bytes b(bn_derIntegerSize(a));
    size_t off = 0;
    bn_writeDerInteger(b.data(), b.size(), &off, a);
    return b;
}

// Wraps content in one DER element, and nests to build whole structures by hand, malformed ones
// among them.
Bytes der(uint8_t tag, const Bytes& content)
{
    // Six bytes are the longest header a 32-bit length needs: the tag, 0x84 and four length bytes.
    // The vector is then cut to what der_writeHeader reports.
    Bytes h(6);
    h.resize(der_writeHeader(static_cast<uint32_t>(content.size()), tag, h.data()));
    return cat({h, content});
}

// A pool of random bytes for the duration of a scope.
struct Pool {
    // Owned by the object so that the storage lives as long as the pool is set.
    Bytes bytes;
    // The seed is fixed, so a given size and seed give the same bytes, and with them the same
    // nonces, on each run.
    explicit Pool(size_t n, uint32_t seed = 5)
    {
        std::mt19937 rng(seed);
        bytes.resize(n);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(rng());
        rnd_setPool(bytes.data(), static_cast<uint32_t>(n));
    }
    explicit Pool(const Bytes& b) : bytes(b) { rnd_setPool(bytes.data(), static_cast<uint32_t>(bytes.size())); }
    // The pool is unset in the destructor's body, before the member bytes are destroyed, so it is
    // not left pointing at freed storage. Pools must not overlap: the end of one clears whatever
    // is set.
    ~Pool() { rnd_setPool(nullptr, 0); }
    // Bytes drawn so far, taken as the distance of the cursor from the base. Meaningful only while
    // this pool is the one set.
    size_t used() const { return static_cast<size_t>(rnd_pool().cursor - rnd_pool().base); }
};

// Exports in two calls, first for the size and then for the bytes. An empty result stands for a
// failure of either call.
template <class Info>
Bytes exported(cPKA* o)
{
    int32_t len = 0;
    // A null output with length 0 is the size query, and its regular answer is CR_BUFFER_TOO_SMALL
    // with the needed size in len. Any other answer, 0 included, counts as a failure here.
    if (o->ExportDer(nullptr, &len) != CR_BUFFER_TOO_SMALL)
        return Bytes();
    Bytes b(static_cast<size_t>(len));
    if (o->ExportDer(b.data(), &len) != 0)
        return Bytes();
    // The second call may set len below the queried size, so the result is cut to what was
    // written.
    b.resize(static_cast<size_t>(len));
    return b;
}

// One key as private and public object, beside the file bytes they were read from. The raw bytes
// stay so that exports can be compared with them.
struct KeyPair {
    Bytes p8Bytes, spkiBytes;
    Pkcs8 p8;
    Spki spki;
    cPKAHandle priv, pub;
    // Reads name.p8.der and name.spki.der. The conditions run in order and stop at the first
    // failure: the objects are created only once both structures have parsed. Callers must not use
    // the handles after false.
    bool Load(const char* name)
    {
        p8Bytes = fixture((std::string(name) + ".p8.der").c_str());
        spkiBytes = fixture((std::string(name) + ".spki.der").c_str());
        return !p8Bytes.empty() && p8.Parse(p8Bytes) == 0 && spki.Parse(spkiBytes) == 0 &&
               pka_createPrivateFromPkcs8(priv.out(), p8) == 0 && pka_createPublicFromSpki(pub.out(), spki) == 0;
    }
};

// The cast is unchecked, so the handle must hold a DSA object. The record is only borrowed: the
// tests use it while the handle lives and do not free it.
DsaKey* dsaOf(const cPKAHandle& o) { return static_cast<DsaKey*>(o->keyRecord_); }
ElgamalKey* elgOf(const cPKAHandle& o) { return static_cast<ElgamalKey*>(o->keyRecord_); }

} // namespace

// ---- DSA ----

TEST(Dsa, FixturesImportExportAndSign)
{
    // keySize is the length of p in bytes (128 for 1024 bits), qBits the length of q in bits, from
    // which the nonce draw and the DER size follow.
    struct Case {
        const char* name;
        int32_t keySize;
        uint32_t qBits;
    } cases[] = {{"dsa1024", 128, 160}, {"dsa2048", 256, 256}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        KeyPair kp;
        ASSERT_TRUE(kp.Load(cs.name)) << "fixtures missing under " << GS_TEST_DATA_DIR;
        EXPECT_EQ(PKA_DSA, pka_getAlgorithm(kp.priv.get()));
        EXPECT_EQ(PKA_DSA, pka_getAlgorithm(kp.pub.get()));
        EXPECT_EQ(cs.keySize, kp.pub->GetKeySize());
        // The element size is 20 for both keys, also for the one whose q takes 32 bytes.
        EXPECT_EQ(20, pka_getElementSize(kp.pub.get()));
        EXPECT_EQ(20, pka_getElementSize(kp.priv.get()));
        EXPECT_EQ(cs.qBits, bn_bitLength(dsaOf(kp.pub)->q));
        // y computed from x equals the stored public value.
        EXPECT_EQ(bnHex(dsaOf(kp.pub)->y), bnHex(dsaOf(kp.priv)->y));
        // Exports are byte for byte what OpenSSL wrote.
        EXPECT_EQ(toHex(kp.spkiBytes), toHex(exported<Spki>(kp.pub.get())));
        EXPECT_EQ(toHex(kp.p8Bytes), toHex(exported<Pkcs8>(kp.priv.get())));

        // 32 bytes are longer than the 160-bit q of the first key and just as long as the 256-bit
        // q of the second, so both relations of digest and q are covered.
        Bytes digest(32, 0x3C);
        // MPI signatures; each signing draws (N + 64) / 8 pool bytes.
        const uint32_t draw = (cs.qBits + 64) / 8;
        int32_t len = 0;
        ASSERT_EQ(CR_BUFFER_TOO_SMALL, kp.priv->SignMpi(nullptr, &len, digest.data(), 32));
        // Room for two MPIs, each a two-byte bit count and a number as long as p: 2 * (128 + 2) =
        // 260 for the first key, 516 for the second. It is an upper limit, since r and s are below
        // q.
        EXPECT_EQ(2 * (cs.keySize + 2), len);
        Bytes sig(static_cast<size_t>(len));
        {
            // The pool holds exactly one draw, (160 + 64) / 8 = 28 or (256 + 64) / 8 = 40 bytes.
            // Signing would fail if it asked for more, and the count below shows that it takes no
            // less.
            Pool pool(draw);
            ASSERT_EQ(0, kp.priv->SignMpi(sig.data(), &len, digest.data(), 32));
            EXPECT_EQ(draw, pool.used());
        }
        EXPECT_EQ(0, kp.pub->VerifyMpi(sig.data(), len, digest.data(), 32));
        digest[0] ^= 1;
        EXPECT_EQ(CR_VERIFY_FAILED, kp.pub->VerifyMpi(sig.data(), len, digest.data(), 32));
        // The flat function answers CR_WRONG_KEY for a signature that does not match. The object's
        // method, one line above, turns that into CR_VERIFY_FAILED.
        EXPECT_EQ(CR_WRONG_KEY, dsa_verifyMpi(dsaOf(kp.pub), sig.data(), len, digest.data(), 32));
        // Undoes the flip, so that the DER signatures below are made and verified over the same
        // digest.
        digest[0] ^= 1;
        // DER signatures: INTEGERs of the full content size of q.
        len = 0;
        ASSERT_EQ(CR_BUFFER_TOO_SMALL, kp.priv->SignDer(nullptr, &len, digest.data(), 32));
        // A 160-bit q has its top bit set and needs a leading zero: 2 + 21 = 23 bytes per INTEGER,
        // 46 for two, 48 with the SEQUENCE header. For 256 bits it is 2 * 35 + 2 = 72. With a null
        // output der_writeHeader only answers the header's length.
        const int32_t intSize = static_cast<int32_t>(bn_derIntegerSize(dsaOf(kp.priv)->q));
        EXPECT_EQ(static_cast<int32_t>(der_writeHeader(static_cast<uint32_t>(2 * intSize), 0x30, nullptr)) + 2 * intSize,
                  len);
        Bytes sd(static_cast<size_t>(len));
        {
            Pool pool(draw);
            ASSERT_EQ(0, kp.priv->SignDer(sd.data(), &len, digest.data(), 32));
        }
        EXPECT_EQ(0, kp.pub->VerifyDer(sd.data(), len, digest.data(), 32));
        // A short pool gives 35 with the count that was missing.
        rnd_setPool(nullptr, 0);
        // The length is set back to the full room. Otherwise the size check could answer first and
        // the pool would not be reached.
        len = static_cast<int32_t>(sig.size());
        EXPECT_EQ(CR_POOL_SHORT, dsa_signMpi(dsaOf(kp.priv), sig.data(), &len, digest.data(), 32));
        // The pool is empty, so the missing count is the whole draw.
        EXPECT_EQ(draw, rnd_pool().missing);
        // The object's method hides the reason: the flat function's CR_POOL_SHORT comes back as
        // CR_PKA_FAILED.
        EXPECT_EQ(CR_PKA_FAILED, kp.priv->SignMpi(sig.data(), &len, digest.data(), 32));
        // A public key cannot sign; the size query comes first.
        len = static_cast<int32_t>(sig.size());
        EXPECT_EQ(CR_WRONG_KEY, dsa_signMpi(dsaOf(kp.pub), sig.data(), &len, digest.data(), 32));
        len = 0;
        EXPECT_EQ(CR_BUFFER_TOO_SMALL, dsa_signMpi(dsaOf(kp.pub), nullptr, &len, digest.data(), 32));
        EXPECT_EQ(CR_WRONG_KEY, dsa_signDer(dsaOf(kp.pub), sd.data(), &len, digest.data(), 32));
        // The derived public object verifies the private object's signatures.
        cPKAHandle derived;
        ASSERT_EQ(0, kp.priv->GetPublicKey(derived.out()));
        // The derived object carries the number 0 instead of PKA_DSA, and verifies all the same.
        EXPECT_EQ(0, pka_getAlgorithm(derived.get()));
        // sd.size() can stand for the length because the INTEGERs are written at q's full size and
        // fill the buffer.
        EXPECT_EQ(0, derived->VerifyDer(sd.data(), static_cast<int32_t>(sd.size()), digest.data(), 32));
    }
}

// Minimal INTEGERs would shrink whenever r or s has a clear top bit. Over eight seeds the length
// must stay at 2 + 2 * (2 + 21) = 48, which shows the fixed width, and the padded values must
// still verify.
TEST(Dsa, DerSignatureOfA160BitQIs48Bytes)
{
    KeyPair kp;
    ASSERT_TRUE(kp.Load("dsa1024"));
    Bytes digest(20, 0x77), sd(64);
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        Pool pool(28, seed);
        // The room of 64 is more than needed, so the 48 below must have been set by the signing
        // itself.
        int32_t len = static_cast<int32_t>(sd.size());
        ASSERT_EQ(0, dsa_signDer(dsaOf(kp.priv), sd.data(), &len, digest.data(), 20));
        EXPECT_EQ(48, len);
        EXPECT_EQ(0, dsa_verifyDer(dsaOf(kp.pub), sd.data(), len, digest.data(), 20));
    }
}

// The nonce is (draw mod (q - 1)) + 1, which lies in 1 to q - 1 and cannot be 0. Drawn values at
// the edges of the modulus pin this down: 0 gives 1, q - 2 gives q - 1, and q - 1 wraps to 0 and
// gives 1 again.
TEST(Dsa, NonceIsReducedModQMinusOnePlusOne)
{
    KeyPair kp;
    ASSERT_TRUE(kp.Load("dsa1024"));
    const BigNum& q = dsaOf(kp.priv)->q;
    BigNum qm1, qm2, k;
    bn_subSmall(qm1, q, 1);
    bn_subSmall(qm2, q, 2);
    // Lays a number out as a 28-byte big-endian draw with zeros in front, so that the nonce code
    // reads back exactly this number.
    auto drawOf = [](const BigNum& v) {
        Bytes b(28);
        bn_toBytes(b.data(), b.size(), v);
        return b;
    };
    struct Case {
        const char* name;
        Bytes pool;
        std::string want;
    } cases[] = {
        {"zero", Bytes(28, 0), "01"},
        {"q - 2", drawOf(qm2), bnHex(qm1)},
        {"q - 1", drawOf(qm1), "01"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Pool pool(cs.pool);
        ASSERT_EQ(0, dsa_makeNonce(k, q));
        EXPECT_EQ(cs.want, bnHex(k));
        EXPECT_EQ(28u, pool.used());
    }
    // All-FF bytes: 1 <= k <= q - 1.
    Pool pool(Bytes(28, 0xFF));
    // The largest draw, 2^224 - 1, is far above q. Only the range is checked, not the exact
    // remainder.
    ASSERT_EQ(0, dsa_makeNonce(k, q));
    EXPECT_GE(bn_compareSmall(k, 1), 0);
    EXPECT_LT(bn_compare(k, q), 0);
}

// A genuine signature is altered in ways that keep the residue or hit the limits. Since r + q and
// s + q equal r and s modulo q, only an explicit range check can refuse them.
TEST(Dsa, VerificationRangeChecks)
{
    KeyPair kp;
    ASSERT_TRUE(kp.Load("dsa1024"));
    const DsaKey* pub = dsaOf(kp.pub);
    Bytes digest(20, 0x11);
    BigNum r, s;
    {
        Pool pool(28);
        ASSERT_EQ(0, dsa_signCore(dsaOf(kp.priv), r, s, digest.data(), 20));
    }
    ASSERT_EQ(0, dsa_verifyCore(pub, r, s, digest.data(), 20));
    BigNum zero, rq, sq;
    bn_setSmall(zero, 0);
    bn_add(rq, r, pub->q); // r + q: the same residue, out of range
    bn_add(sq, s, pub->q);
    // The pointers refer to the numbers above and to q inside the public record, so these must
    // outlive the table.
    struct Case {
        const char* name;
        const BigNum *r, *s;
        CryptoResult want;
    } cases[] = {
        {"valid", &r, &s, 0},
        {"r = 0", &zero, &s, CR_WRONG_KEY},
        {"r = q", &pub->q, &s, CR_WRONG_KEY},
        {"r + q", &rq, &s, CR_WRONG_KEY},
        {"s = q", &r, &pub->q, CR_WRONG_KEY},
        {"s + q", &r, &sq, CR_WRONG_KEY},
        {"s = 0", &r, &zero, CR_ARITHMETIC},
        {"swapped", &s, &r, CR_WRONG_KEY},
    };
    // Each pair goes through the core, the MPI reader, the DER reader and the object. The first
    // three agree on the code, while the object answers CR_VERIFY_FAILED for any failure. With s =
    // 0 it is the inversion that fails, hence CR_ARITHMETIC and not the range check's code.
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(cs.want, dsa_verifyCore(pub, *cs.r, *cs.s, digest.data(), 20));
        const Bytes sig = cat({mpiOf(*cs.r), mpiOf(*cs.s)});
        EXPECT_EQ(cs.want, dsa_verifyMpi(pub, sig.data(), static_cast<int32_t>(sig.size()), digest.data(), 20));
        const Bytes sd = der(0x30, cat({derInt(*cs.r), derInt(*cs.s)}));
        EXPECT_EQ(cs.want, dsa_verifyDer(pub, sd.data(), static_cast<int32_t>(sd.size()), digest.data(), 20));
        EXPECT_EQ(cs.want ? CR_VERIFY_FAILED : 0,
                  kp.pub->VerifyMpi(sig.data(), static_cast<int32_t>(sig.size()), digest.data(), 20));
    }
    // A private record does not verify; an unreadable s is 3.
    const Bytes sig = cat({mpiOf(r), mpiOf(s)});
    EXPECT_EQ(CR_WRONG_KEY, dsa_verifyMpi(dsaOf(kp.priv), sig.data(), static_cast<int32_t>(sig.size()), digest.data(), 20));
    // The length ends one byte into s, in the middle of its two-byte bit count, so r is read and s
    // is not.
    EXPECT_EQ(CR_ARITHMETIC, dsa_verifyMpi(pub, sig.data(), static_cast<int32_t>(mpiOf(r).size()) + 1, digest.data(), 20));
}

TEST(Dsa, StructureAndMpiImports)
{
    KeyPair kp;
    ASSERT_TRUE(kp.Load("dsa1024"));
    const DsaKey* k = dsaOf(kp.priv);
    const Bytes params = der(0x30, cat({derInt(k->p), derInt(k->q), derInt(k->g)}));
    const Bytes yInt = derInt(k->y);
    // Builds an algorithm identifier with the given parameters element.
    auto tryParams = [&](const Bytes& paramsElement, const Bytes& keyBytes) {
        const Bytes alg = der(0x30, cat({der(0x06, fromHex("2a8648ce380401")), paramsElement}));
        Asn1AlgorithmId a;
        EXPECT_EQ(0, a.Parse(alg.data(), static_cast<int32_t>(alg.size())));
        PkaKeyInfoView v{&a, keyBytes.data(), static_cast<int32_t>(keyBytes.size())};
        DsaKey* out = nullptr;
        const CryptoResult rc = dsa_publicFromKeyInfo(&out, v);
        // The record is set exactly when the call succeeds. On failure null goes to dsa_freeKey,
        // which must accept it.
        EXPECT_EQ(rc == 0, out != nullptr);
        dsa_freeKey(out);
        return rc;
    };
    BigNum one;
    bn_setSmall(one, 1);
    EXPECT_EQ(0, tryParams(params, yInt));
    // NULL parameters count as absent, while another wrong type is an unexpected tag. The ElGamal
    // reader below gives the second answer for NULL too.
    EXPECT_EQ(CR_ELEMENT_ABSENT, tryParams(Bytes{5, 0}, yInt));
    EXPECT_EQ(CR_UNEXPECTED_TAG, tryParams(der(0x04, Bytes{1}), yInt));
    // A fourth INTEGER after g makes the parameters malformed, and in the next check so does a
    // single byte after y. The MPI reader further down is more lenient.
    EXPECT_EQ(CR_MALFORMED_KEY,
              tryParams(der(0x30, cat({derInt(k->p), derInt(k->q), derInt(k->g), derInt(one)})), yInt));
    EXPECT_EQ(CR_MALFORMED_KEY, tryParams(params, cat({yInt, Bytes{0}})));
    // PKCS #8 of another algorithm: 8, out record null.
    Pkcs8 rsa;
    const Bytes rsaBytes = fixture("rsa2048.p8.der");
    ASSERT_EQ(0, rsa.Parse(rsaBytes));
    // OpenPGP MPIs: bytes after y are ignored, a missing y gives null.
    const Bytes mpis = cat({mpiOf(k->p), mpiOf(k->q), mpiOf(k->g), mpiOf(k->y)});
    const Bytes longer = cat({mpis, Bytes{9, 9, 9}});
    DsaKey* m = dsa_newPublicFromMpis(longer.data(), static_cast<int32_t>(longer.size()));
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(1024u, dsa_getKeyBits(m));
    EXPECT_EQ(bnHex(k->y), bnHex(m->y));
    DsaKey* out = m; // the reader clears the out record first
    EXPECT_EQ(CR_DER_ENCODING, dsa_privateFromPkcs8(&out, rsa));
    EXPECT_EQ(nullptr, out);
    // The reader only cleared the pointer it was given, so the record is still owned here.
    dsa_freeKey(m);
    // Ends the data right after g, at the start of y's bit count.
    const size_t withoutY = mpis.size() - mpiOf(k->y).size();
    EXPECT_EQ(nullptr, dsa_newPublicFromMpis(mpis.data(), static_cast<int32_t>(withoutY)));
    const Bytes x = mpiOf(k->x);
    cPKAHandle o;
    ASSERT_EQ(0, pka_createPrivateFromMpis(o.out(), PKA_DSA, mpis.data(), static_cast<int32_t>(mpis.size()), x.data(),
                                           static_cast<int32_t>(x.size())));
    EXPECT_EQ(128, o->GetKeySize());
    // A record of the other family: no bits, and left untouched.
    ElgamalKey* e = elg_newPublicFromMpis(mpis.data(), static_cast<int32_t>(mpis.size()));
    // The ElGamal reader takes its numbers as p, g, y, so here q and g land in the places of g and
    // y. That is enough for a record that is never used for arithmetic.
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(0u, dsa_getKeyBits(reinterpret_cast<DsaKey*>(e)));
    // Must do nothing, as the magic is not a DSA one. Reading e->magic on the next line relies on
    // the record being still there; elg_freeKey then releases it.
    dsa_freeKey(reinterpret_cast<DsaKey*>(e));
    EXPECT_EQ(kElgPublicMagic, e->magic);
    EXPECT_EQ(1024u, elg_getKeyBits(e));
    elg_freeKey(e);
}

// ---- ElGamal ----

TEST(Elgamal, X942GroupImportsExportsAndEncrypts)
{
    KeyPair kp;
    ASSERT_TRUE(kp.Load("dhx2048")) << "fixtures missing under " << GS_TEST_DATA_DIR;
    EXPECT_EQ(PKA_ELGAMAL, pka_getAlgorithm(kp.priv.get()));
    // For ElGamal the element size is the length of p, 256 bytes, not the 20 that a DSA key
    // answers.
    EXPECT_EQ(256, pka_getElementSize(kp.pub.get()));
    EXPECT_EQ(224u, bn_bitLength(elgOf(kp.pub)->q));
    EXPECT_EQ(bnHex(elgOf(kp.pub)->y), bnHex(elgOf(kp.priv)->y));
    EXPECT_EQ(toHex(kp.spkiBytes), toHex(exported<Spki>(kp.pub.get())));
    const Bytes p8out = exported<Pkcs8>(kp.priv.get());
    EXPECT_EQ(toHex(kp.p8Bytes), toHex(p8out));

    // A session-key block as long as p, encrypted into two MPIs.
    Bytes block(256);
    const Bytes key = fromHex("09000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f0c81");
    // The 35 bytes of key material are padded to the full 256, with a leading 00 that keeps the
    // number below p.
    ASSERT_EQ(0, pkcs1_encode(true, block.data(), 256, key.data(), static_cast<uint32_t>(key.size())));
    int32_t len = 0;
    ASSERT_EQ(CR_BUFFER_TOO_SMALL, pka_encrypt(kp.pub.get(), nullptr, &len, block.data(), 256));
    // Two MPIs as long as p: 2 * (2 + 256) = 516.
    ASSERT_EQ(516, len);
    Bytes ct(516, 0xEE);
    rnd_setPool(nullptr, 0);
    EXPECT_EQ(CR_POOL_SHORT, pka_encrypt(kp.pub.get(), ct.data(), &len, block.data(), 256));
    // The nonce draw is as long as p, and with an empty pool all of it is missing.
    EXPECT_EQ(256u, rnd_pool().missing);
    EXPECT_EQ(Bytes(516, 0xEE), ct); // nothing written
    {
        Pool pool(256);
        ASSERT_EQ(0, pka_encrypt(kp.pub.get(), ct.data(), &len, block.data(), 256));
        EXPECT_EQ(256u, pool.used());
    }
    // An MPI drops leading zero bytes, so the ciphertext can be shorter than the room. Decryption
    // gets this length, not 516.
    EXPECT_LE(len, 516);
    int32_t plen = 0;
    ASSERT_EQ(CR_BUFFER_TOO_SMALL, pka_decrypt(kp.priv.get(), nullptr, &plen, ct.data(), len));
    ASSERT_EQ(256, plen);
    // Filled with 0xEE so that the leading 00 in the result has to be written by the decryption.
    Bytes plain(256, 0xEE);
    ASSERT_EQ(0, pka_decrypt(kp.priv.get(), plain.data(), &plen, ct.data(), len));
    EXPECT_EQ(toHex(block), toHex(plain)); // leading 00 in place
    EXPECT_EQ(256, plen);
    // Wrong record kinds: 4 after the size query.
    {
        Pool pool(256);
        // Full room, so that the size check passes and the kind of the record decides.
        int32_t l = 516;
        EXPECT_EQ(CR_WRONG_KEY, elg_encryptMpi(elgOf(kp.priv), ct.data(), &l, block.data(), 256));
        l = 256;
        EXPECT_EQ(CR_WRONG_KEY, elg_decryptMpi(elgOf(kp.pub), plain.data(), &l, ct.data(), len));
        l = 0;
        EXPECT_EQ(CR_BUFFER_TOO_SMALL, elg_decryptMpi(elgOf(kp.pub), nullptr, &l, ct.data(), len));
    }
    // a = 0 has no inverse: 3.
    const Bytes zeroA = cat({Bytes{0, 0}, Bytes(ct.begin() + 258, ct.begin() + len)});
    // A zero MPI is just its bit count, two zero bytes. The second MPI is taken from offset 258 =
    // 2 + 256, which relies on a filling all 256 bytes. The fixed pool seed keeps the ciphertext
    // the same from run to run.
    int32_t l = 256;
    EXPECT_EQ(CR_ARITHMETIC, elg_decryptMpi(elgOf(kp.priv), plain.data(), &l, zeroA.data(),
                                            static_cast<int32_t>(zeroA.size())));

    // DER encryption: the size query answers the largest encoding.
    l = 0;
    ASSERT_EQ(CR_BUFFER_TOO_SMALL, elg_encryptDer(elgOf(kp.pub), nullptr, &l, block.data(), 256));
    // The worst case: each INTEGER has 257 content bytes, a leading zero included, and a 4-byte
    // header, so 2 * 261 = 522, and the SEQUENCE header adds 4.
    ASSERT_EQ(526, l);
    Bytes ctd(526);
    {
        Pool pool(256, 9);
        ASSERT_EQ(0, elg_encryptDer(elgOf(kp.pub), ctd.data(), &l, block.data(), 256));
    }
    EXPECT_LE(l, 526);
    Asn1Item seq;
    ASSERT_EQ(0, seq.Parse(ctd.data(), l, nullptr, nullptr, 16));
    BigNum a, b, m;
    size_t off = 0;
    // Each read moves off past its INTEGER, so a must be read before b.
    ASSERT_TRUE(bn_readDerInteger(a, seq.content, static_cast<size_t>(seq.contentLength), &off));
    ASSERT_TRUE(bn_readDerInteger(b, seq.content, static_cast<size_t>(seq.contentLength), &off));
    ASSERT_EQ(0, elg_decryptCore(elgOf(kp.priv), m, a, b));
    Bytes mb(256);
    // As a number m has lost its leading zeros. Writing it at the fixed width of 256 brings them
    // back for the comparison.
    bn_toBytes(mb.data(), 256, m);
    EXPECT_EQ(toHex(block), toHex(mb));

    // The written PKCS #8 reads back.
    Pkcs8 again;
    ASSERT_EQ(0, again.Parse(p8out));
    ElgamalKey* back = nullptr;
    ASSERT_EQ(0, elg_privateFromPkcs8(&back, again));
    EXPECT_EQ(bnHex(elgOf(kp.priv)->x), bnHex(back->x));
    elg_freeKey(back);
}

// With p = 23 the nonce must have no common factor with p - 1 = 22 = 2 * 11, or it could not be
// inverted for signing. One byte is drawn, so 256 rounds go through every possible pool, and the
// set of results is compared whole: even values and 11 must not occur.
TEST(Elgamal, NonceIsOddAndCoprime)
{
    BigNum p, k;
    bn_setSmall(p, 23);
    std::vector<uint64_t> seen;
    for (int v = 0; v < 256; ++v) {
        Pool pool(Bytes{static_cast<uint8_t>(v)});
        ASSERT_EQ(0, elg_makeNonce(k, p));
        EXPECT_EQ(1u, pool.used());
        // The first limb is the whole value here, as these nonces are tiny. Each is kept once.
        if (std::find(seen.begin(), seen.end(), k.limbs[0]) == seen.end())
            seen.push_back(k.limbs[0]);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ((std::vector<uint64_t>{1, 3, 5, 7, 9, 13}), seen);
    rnd_setPool(nullptr, 0);
    EXPECT_EQ(CR_POOL_SHORT, elg_makeNonce(k, p));
    EXPECT_EQ(1u, rnd_pool().missing);
}

TEST(Elgamal, RawSignaturesAndRangeChecks)
{
    KeyPair kp;
    ASSERT_TRUE(kp.Load("dhx2048"));
    const ElgamalKey* pub = elgOf(kp.pub);
    // Used as the number itself: the bytes are read into m below for the core call, with no
    // hashing in this test.
    const Bytes value(20, 0x42);
    int32_t len = 0;
    ASSERT_EQ(CR_BUFFER_TOO_SMALL, kp.priv->SignMpi(nullptr, &len, value.data(), 20));
    ASSERT_EQ(516, len);
    Bytes sig(516);
    {
        Pool pool(256);
        ASSERT_EQ(0, kp.priv->SignMpi(sig.data(), &len, value.data(), 20));
    }
    EXPECT_EQ(0, kp.pub->VerifyMpi(sig.data(), len, value.data(), 20));
    BigNum r, s, m;
    size_t off = 0;
    // off carries on from r to s, so the order of the two reads matters.
    ASSERT_TRUE(bn_readMpiAt(r, sig.data(), static_cast<size_t>(len), &off));
    ASSERT_TRUE(bn_readMpiAt(s, sig.data(), static_cast<size_t>(len), &off));
    bn_fromBytes(m, value.data(), 20);
    BigNum zero, pm1, rp, sp;
    bn_setSmall(zero, 0);
    bn_subSmall(pm1, pub->p, 1);
    // r is taken modulo p but s modulo p - 1, so each is shifted by its own modulus to get an
    // equal residue out of range.
    bn_add(rp, r, pub->p);
    bn_add(sp, s, pm1);
    struct Case {
        const char* name;
        const BigNum *r, *s;
        CryptoResult want;
    } cases[] = {
        {"valid", &r, &s, 0},          {"r = 0", &zero, &s, CR_WRONG_KEY}, {"r = p", &pub->p, &s, CR_WRONG_KEY},
        {"r + p", &rp, &s, CR_WRONG_KEY}, {"s = 0", &r, &zero, CR_WRONG_KEY}, {"s = p - 1", &r, &pm1, CR_WRONG_KEY},
        {"s + p - 1", &r, &sp, CR_WRONG_KEY},
    };
    // The valid ranges are 1 to p - 1 for r and 1 to p - 2 for s, as s = p - 1 is 0 modulo p - 1.
    // Unlike DSA, s = 0 is refused with CR_WRONG_KEY, since ElGamal verification does not invert
    // s.
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        EXPECT_EQ(cs.want, elg_verifyCore(pub, *cs.r, *cs.s, m));
        const Bytes sd = der(0x30, cat({derInt(*cs.r), derInt(*cs.s)}));
        EXPECT_EQ(cs.want, elg_verifyDer(pub, sd.data(), static_cast<int32_t>(sd.size()), value.data(), 20));
        EXPECT_EQ(cs.want ? CR_VERIFY_FAILED : 0,
                  kp.pub->VerifyDer(sd.data(), static_cast<int32_t>(sd.size()), value.data(), 20));
    }
    const Bytes extra = der(0x30, cat({derInt(r), derInt(s), derInt(zero)}));
    // A third INTEGER is an encoding error, reported before the numbers are judged.
    EXPECT_EQ(CR_DER_ENCODING, elg_verifyDer(pub, extra.data(), static_cast<int32_t>(extra.size()), value.data(), 20));
    Bytes other = value;
    other[0] ^= 1;
    EXPECT_EQ(CR_WRONG_KEY, elg_verifyMpi(pub, sig.data(), len, other.data(), 20));
}

TEST(Elgamal, StructureAndMpiImports)
{
    KeyPair kp;
    ASSERT_TRUE(kp.Load("dhx2048"));
    const ElgamalKey* k = elgOf(kp.priv);
    const Bytes yInt = derInt(k->y);
    // Builds an algorithm identifier around the given parameters and reads the key. With keep the
    // record passes to the caller, who must free it; without it the record is freed here.
    auto tryParams = [&](const Bytes& paramsElement, const Bytes& keyBytes, ElgamalKey** keep = nullptr) {
        const Bytes alg = der(0x30, cat({der(0x06, fromHex("2a8648ce3e0201")), paramsElement}));
        Asn1AlgorithmId a;
        EXPECT_EQ(0, a.Parse(alg.data(), static_cast<int32_t>(alg.size())));
        PkaKeyInfoView v{&a, keyBytes.data(), static_cast<int32_t>(keyBytes.size())};
        ElgamalKey* out = nullptr;
        const CryptoResult rc = elg_publicFromKeyInfo(&out, v);
        EXPECT_EQ(rc == 0, out != nullptr);
        if (keep)
            *keep = out;
        else
            elg_freeKey(out);
        return rc;
    };
    ElgamalKey* noQ = nullptr;
    // p and g alone are accepted, and q is then held as 0.
    EXPECT_EQ(0, tryParams(der(0x30, cat({derInt(k->p), derInt(k->g)})), yInt, &noQ));
    ASSERT_NE(nullptr, noQ);
    EXPECT_TRUE(bn_isZero(noQ->q));
    // Written back, q is INTEGER 0.
    int32_t len = 0;
    ASSERT_EQ(CR_BUFFER_TOO_SMALL, elg_writeSpki(noQ, nullptr, &len));
    Bytes w(static_cast<size_t>(len));
    ASSERT_EQ(0, elg_writeSpki(noQ, w.data(), &len));
    Spki s;
    ASSERT_EQ(0, s.Parse(w));
    const Asn1Item& params = s.algorithm.parameters;
    // q is written last, after p and g, so its encoding is the final three bytes of the
    // parameters.
    const Bytes tail(params.content + params.contentLength - 3, params.content + params.contentLength);
    EXPECT_EQ("020100", toHex(tail));
    elg_freeKey(noQ);
    EXPECT_EQ(CR_UNEXPECTED_TAG, tryParams(Bytes{5, 0}, yInt));
    // g is missing. p and g are both required, only q may be left out.
    EXPECT_EQ(CR_MALFORMED_KEY, tryParams(der(0x30, derInt(k->p)), yInt));
    EXPECT_EQ(CR_MALFORMED_KEY, tryParams(der(0x30, cat({derInt(k->p), derInt(k->g)})), cat({yInt, Bytes{0}})));
    // OpenPGP MPIs p, g, y and x.
    const Bytes pubM = cat({mpiOf(k->p), mpiOf(k->g), mpiOf(k->y)});
    const Bytes x = mpiOf(k->x);
    cPKAHandle o16, o20, pubObj;
    ASSERT_EQ(0, pka_createPrivateFromMpis(o16.out(), PKA_ELGAMAL_ENCRYPT, pubM.data(), static_cast<int32_t>(pubM.size()),
                                           x.data(), static_cast<int32_t>(x.size())));
    EXPECT_EQ(PKA_ELGAMAL_ENCRYPT, pka_getAlgorithm(o16.get()));
    ASSERT_EQ(0, pka_createPublicFromMpis(pubObj.out(), PKA_ELGAMAL, pubM.data(), static_cast<int32_t>(pubM.size())));
    // One byte short cuts y off at its end. The factory reports an error and leaves the handle
    // empty.
    EXPECT_EQ(CR_BAD_ARGUMENT, pka_createPublicFromMpis(o20.out(), PKA_ELGAMAL, pubM.data(),
                                                        static_cast<int32_t>(pubM.size() - 1)));
    EXPECT_EQ(nullptr, o20.get());
    cPKAHandle derived;
    ASSERT_EQ(0, o16->GetPublicKey(derived.out()));
    EXPECT_EQ(0, pka_getAlgorithm(derived.get()));
    // The number an object carries does not enter its SPKI: the derived object with 0 and the one
    // made with PKA_ELGAMAL export the same bytes.
    EXPECT_EQ(toHex(exported<Spki>(pubObj.get())), toHex(exported<Spki>(derived.get())));
}

// ---- tables and flat functions ----

TEST(PkaTables, RowsAndLookups)
{
    int32_t n = 0;
    const PkaPublicEntry* pubRows = pka_publicRegistry(&n);
    ASSERT_EQ(6, n);
    int32_t m = 0;
    const PkaPrivateEntry* privRows = pka_privateRegistry(&m);
    ASSERT_EQ(6, m);
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < n; ++i) {
        numbers.push_back(pubRows[i].algorithm);
        // Both tables keep the same algorithm at the same index, so collecting the numbers of one
        // is enough for the check below.
        EXPECT_EQ(pubRows[i].algorithm, privRows[i].algorithm);
    }
    // Sorted first, so the order of the rows is left open.
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 16, 17, 20}), numbers);

    KeyPair rsa, dsa;
    ASSERT_TRUE(rsa.Load("rsa2048"));
    ASSERT_TRUE(dsa.Load("dsa1024"));
    const RsaPublicKey* rk = static_cast<cPublicRSA*>(rsa.pub.get())->Key();
    const Bytes mpis = cat({mpiOf(*rk->n), mpiOf(*rk->e)});
    cPKAHandle o;
    // The same n and e under the number 2: the object keeps the number it was created with.
    ASSERT_EQ(0, pka_createPublicFromMpis(o.out(), 2, mpis.data(), static_cast<int32_t>(mpis.size())));
    EXPECT_EQ(2, pka_getAlgorithm(o.get()));
    EXPECT_EQ(256, o->GetKeySize());
    // 18 here and 19 below are in neither table. The refused call also leaves null in a handle
    // that held an object before.
    EXPECT_EQ(CR_UNKNOWN_PKA, pka_createPublicFromMpis(o.out(), 18, mpis.data(), static_cast<int32_t>(mpis.size())));
    EXPECT_EQ(nullptr, o.get());
    EXPECT_EQ(CR_UNKNOWN_PKA, pka_createPrivateFromMpis(o.out(), 19, mpis.data(), 10, mpis.data(), 10));
    // A structure whose row names no public-key number: 33.
    Asn1AlgorithmId sha1;
    const Bytes alg = der(0x30, der(0x06, fromHex("2b0e03021a")));
    ASSERT_EQ(0, sha1.Parse(alg.data(), static_cast<int32_t>(alg.size())));
    PkaKeyInfoView v{&sha1, mpis.data(), 4};
    EXPECT_EQ(CR_UNKNOWN_PKA, pka_createPublicFromKeyInfo(o.out(), v));
    // Element sizes, and slots a DSA key does not have.
    EXPECT_EQ(20, pka_getElementSize(dsa.pub.get()));
    EXPECT_EQ(256, pka_getElementSize(rsa.pub.get()));
    Bytes out(300), data(128);
    // 300 bytes are ample, so the failures below come from the operations a DSA key lacks and not
    // from the room.
    int32_t len = static_cast<int32_t>(out.size());
    EXPECT_EQ(CR_PKA_FAILED, pka_encrypt(dsa.pub.get(), out.data(), &len, data.data(), 128));
    EXPECT_EQ(CR_PKA_FAILED, pka_decrypt(dsa.priv.get(), out.data(), &len, data.data(), 128));
    EXPECT_EQ(CR_PKA_FAILED, dsa.pub->ExportMpi(out.data(), &len));
    // Null is a valid argument for both calls: it has the number 0, and destroying it does
    // nothing.
    EXPECT_EQ(0, pka_getAlgorithm(nullptr));
    pka_destroy(nullptr);
}
