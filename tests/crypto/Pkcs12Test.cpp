// The PKCS #12 reader: the appendix B.2 key derivation against published
// vectors, files made by OpenSSL (tests/tools/gen_pkcs12_fixtures.sh) with
// each SHA-1 PBE cipher, and hand-built structures for the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/crypto/TestBytes.h"
#include "CertificateLib/asn1/Pkcs12.h"
#include "CertificateLib/asn1/X509.h"
#include "CertificateLib/bignum/BigNum.h"
#include "CertificateLib/hashes/HashAlg.h"
#include "CertificateLib/platform/Platform.h"
#include "CertificateLib/pubkey/Rsa.h"

namespace {

using testbytes::Bytes;
using testbytes::hex;

const char* const kPass = "test-pass";

Bytes load(const std::string& name)
{
    std::ifstream f(std::string(GS_TEST_DATA_DIR) + "/pkcs12/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Bytes der(uint8_t tag, const Bytes& content)
{
    uint8_t h[8];
    const size_t n = der_writeHeader(static_cast<uint32_t>(content.size()), tag, h);
    Bytes out(h, h + n);
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes oid(const char* dotted)
{
    uint8_t buf[64];
    int32_t size = sizeof buf;
    const int32_t n = oid_fromText(buf, &size, dotted);
    return der(0x06, Bytes(buf, buf + (n > 0 ? n : 0)));
}

Bytes elementBytes(const Asn1Item& it) { return Bytes(it.element, it.element + it.elementSize); }

// The PFX's three parts: version, authSafe and MacData (empty when absent).
struct PfxParts {
    Bytes version, authSafe, macData;
    bool Split(const Bytes& pfx)
    {
        Asn1Item outer, v, a, m;
        const uint8_t* p;
        int32_t left;
        if (outer.Parse(pfx.data(), static_cast<int32_t>(pfx.size()), nullptr, nullptr, 16) ||
            v.Parse(outer.content, outer.contentLength, &p, &left) || a.Parse(p, left, &p, &left))
            return false;
        version = elementBytes(v);
        authSafe = elementBytes(a);
        if (left > 0) {
            if (m.Parse(p, left))
                return false;
            macData = elementBytes(m);
        }
        return true;
    }
    Bytes Join() const { return der(0x30, cat({version, authSafe, macData})); }
};

struct Result {
    CryptoResult rc;
    cSecureBuffer attributes, key, certificate;
};

void import(Result& r, const Bytes& pfx, const char* password)
{
    cPasswordBuffer pw(password);
    r.rc = pkcs12_import(pfx.data(), static_cast<int32_t>(pfx.size()), &r.attributes, password ? &pw : nullptr,
                         &r.key, &r.certificate);
}

Bytes bytesOf(const cSecureBuffer& b) { return Bytes(b.data, b.data + b.length); }

// The same key, certificate and attributes as the reference import gave.
void expectSameImport(const Result& r, const Result& reference)
{
    EXPECT_EQ(bytesOf(r.key), bytesOf(reference.key));
    EXPECT_EQ(bytesOf(r.certificate), bytesOf(reference.certificate));
    EXPECT_EQ(bytesOf(r.attributes), bytesOf(reference.attributes));
}

// dP and dQ of a PKCS #8 RSA key.
bool rsaCrt(const uint8_t* p8, int32_t len, Bytes& dP, Bytes& dQ)
{
    Pkcs8PrivateKeyInfo info;
    RsaPrivateKey* key = nullptr;
    if (info.Parse(p8, len) || rsa_privateKeyFromPkcs8(&key, info) || !key)
        return false;
    dP.assign(128, 0);
    dQ.assign(128, 0);
    const bool ok = bn_toBytes(dP.data(), dP.size(), *key->dP) == CR_OK &&
                    bn_toBytes(dQ.data(), dQ.size(), *key->dQ) == CR_OK;
    rsa_freePrivateKey(&key);
    return ok;
}

TEST(Pkcs12Kdf, PublishedAndScriptVectors)
{
    struct Case {
        const char* salt;
        const char* password;
        uint32_t iterations;
        uint8_t purpose;
        const char* expected;
    };
    const char* smeg = "0073006d006500670000";
    const char* queeg = "007100750065006500670000";
    std::string longPassword;
    for (int i = 0; i < 40; ++i)
        longPassword += "0078";
    longPassword += "0000";
    const Case cases[] = {
        // The PKCS #12 key-generation vectors of the OpenSSL PKCS #12 FAQ.
        {"0a58cf64530d823f", smeg, 1, 1, "8aaae6297b6cb04642ab5b077851284eb7128f1a2a7fbca3"},
        {"0a58cf64530d823f", smeg, 1, 2, "79993dfe048d3b76"},
        {"642b99ab44fb4b1f", smeg, 1, 1, "f3a95fec48d7711e985cfe67908c5ab79fa3d7c5caa5d966"},
        {"3d83c0e4546ac140", smeg, 1, 3, "8d967d88f6caa9d714800ab3d48051d63f73a312"},
        {"05dec959acff72f7", queeg, 1000, 1, "ed2034e36328830ff09df1e1a07dd357185dac0d4f9eb3d4"},
        {"1682c0fc5b3f7ec5", queeg, 1000, 1, "483dd6e919d7de2e8e648ba8f862f3fbfbdc2bcb2c02957f"},
        {"1682c0fc5b3f7ec5", queeg, 1000, 2, "9d461d1b00355c50"},
        // From tests/tools/pkcs12_kdf_vectors.py: an empty salt with a
        // password over 64 bytes (two I blocks), 45 bytes out (three
        // blocks), and a 70-byte salt with an empty password.
        {"", longPassword.c_str(), 3, 1, "302ae3009c990e79951dbd8f6847528a672669f22603941b21a70672a882f325f5fe263c43d2c99c17795d3e96"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f30313233"
         "3435363738393a3b3c3d3e3f404142434445",
         "", 2, 2, "1df7038c80e31945d0d3daec825a0a71"},
    };
    for (const Case& c : cases) {
        const Bytes salt = hex(c.salt), pw = hex(c.password), want = hex(c.expected);
        Bytes got(want.size(), 0xEE);
        ASSERT_EQ(pkcs12_deriveKey(got.data(), static_cast<uint32_t>(got.size()), salt.data(),
                                   static_cast<uint32_t>(salt.size()), c.iterations, pw.data(),
                                   static_cast<uint32_t>(pw.size()), c.purpose, 0xFF),
                  CR_OK);
        EXPECT_EQ(got, want) << c.salt << " purpose " << int(c.purpose);
    }
}

TEST(Pkcs12Kdf, IterationsZeroAndOneAndArguments)
{
    const Bytes salt = hex("0a58cf64530d823f"), pw = hex("0073006d006500670000");
    uint8_t a[24], b[24];
    ASSERT_EQ(pkcs12_deriveKey(a, 24, salt.data(), 8, 0, pw.data(), 10, 1, 0xFF), CR_OK);
    ASSERT_EQ(pkcs12_deriveKey(b, 24, salt.data(), 8, 1, pw.data(), 10, 1, HASH_SHA1), CR_OK);
    EXPECT_EQ(0, std::memcmp(a, b, 24));
    EXPECT_EQ(Bytes(a, a + 24), hex("8aaae6297b6cb04642ab5b077851284eb7128f1a2a7fbca3"));
    EXPECT_EQ(pkcs12_deriveKey(nullptr, 0, nullptr, 0, 1, nullptr, 0, 1, 0xFF), CR_OK);
    EXPECT_EQ(pkcs12_deriveKey(a, 24, salt.data(), 8, 1, pw.data(), 10, 1, 0x77), CR_UNKNOWN_HASH);
}

TEST(Pkcs12Password, BigEndianFormFromTextOrWide)
{
    cSecureBuffer form;
    cPasswordBuffer text("ab");
    ASSERT_TRUE(pkcs12_passwordForm(text, form));
    EXPECT_EQ(bytesOf(form), hex("006100620000"));
    // The wide text wins over the 8-bit one (which cannot hold U+0436).
    cPasswordBuffer wide("zz");
    ASSERT_NE(wide.wide, nullptr);
    wide.wide[0] = 0x0436;
    wide.wide[1] = 0x0041;
    wide.wide[2] = 0;
    ASSERT_TRUE(pkcs12_passwordForm(wide, form));
    EXPECT_EQ(bytesOf(form), hex("043600410000"));
    cPasswordBuffer empty;
    EXPECT_FALSE(pkcs12_passwordForm(empty, form));
}

TEST(Pkcs12Import, OpensOpenSslFilesWithEachCipher)
{
    const Bytes ref = load("rsa1024.p8.der");
    ASSERT_FALSE(ref.empty()) << "fixtures missing under " << GS_TEST_DATA_DIR;
    Bytes refDp, refDq;
    ASSERT_TRUE(rsaCrt(ref.data(), static_cast<int32_t>(ref.size()), refDp, refDq));
    for (const char* file : {"3des.p12", "rc2_40.p12", "rc2_128.p12"}) {
        SCOPED_TRACE(file);
        const Bytes pfx = load(file);
        ASSERT_FALSE(pfx.empty());
        Result r;
        import(r, pfx, kPass);
        ASSERT_EQ(r.rc, CR_OK);
        Bytes dP, dQ;
        ASSERT_TRUE(rsaCrt(r.key.data, r.key.length, dP, dQ));
        EXPECT_EQ(dP, refDp);
        EXPECT_EQ(dQ, refDq);
        // The certificate candidate is the decrypted SafeContents: its first
        // bag is a CertBag.
        Asn1Item sc;
        ASSERT_EQ(sc.Parse(r.certificate.data, r.certificate.length, nullptr, nullptr, 16), CR_OK);
        Asn1TypedValue bag;
        const char* const certBag[] = {"pkcs", "12", "bagType", "CertBag", nullptr};
        EXPECT_EQ(bag.Parse(sc.content, sc.contentLength, nullptr, nullptr, certBag), CR_OK);
        // The key bag's attributes: friendlyName and a 20-byte localKeyId.
        Asn1Item set, name, id;
        ASSERT_EQ(set.Parse(r.attributes.data, r.attributes.length, nullptr, nullptr, 17), CR_OK);
        ASSERT_EQ(set.GetFriendlyName(&name), CR_OK);
        EXPECT_EQ(name.tag, 0x1E);
        EXPECT_EQ(Bytes(name.content, name.content + name.contentLength), hex("00660069007800740075007200650020006b00650079"));
        ASSERT_EQ(set.GetLocalKeyId(&id), CR_OK);
        EXPECT_EQ(id.tag, 0x04);
        EXPECT_EQ(id.contentLength, 20);
    }
}

TEST(Pkcs12Import, PasswordMissingOrWrong)
{
    const Bytes pfx = load("3des.p12");
    ASSERT_FALSE(pfx.empty());
    Result none;
    import(none, pfx, nullptr);
    EXPECT_EQ(none.rc, CR_BAD_PASSWORD);
    Asn1Item set, name;
    ASSERT_EQ(set.Parse(none.attributes.data, none.attributes.length, nullptr, nullptr, 17), CR_OK);
    ASSERT_EQ(set.GetFriendlyName(&name), CR_OK);
    EXPECT_EQ(name.contentLength, 22);
    EXPECT_TRUE(none.key.empty());

    int badPassword = 0;
    for (const char* wrong : {"test-pas", "Test-pass", "x", "test-pass ", "0123456789"}) {
        Result r;
        import(r, pfx, wrong);
        EXPECT_TRUE(r.rc == CR_BAD_PASSWORD || r.rc == CR_MALFORMED_KEY) << wrong << " gave " << r.rc;
        EXPECT_TRUE(r.key.empty());
        badPassword += r.rc == CR_BAD_PASSWORD;
    }
    EXPECT_GT(badPassword, 0);
}

TEST(Pkcs12Import, MacChecks)
{
    const Bytes pfx = load("rc2_128.p12");
    PfxParts parts;
    ASSERT_TRUE(parts.Split(pfx));
    ASSERT_FALSE(parts.macData.empty());
    Result ok;
    import(ok, parts.Join(), kPass);
    ASSERT_EQ(ok.rc, CR_OK);

    // One digest byte changed. The digest sits after SEQ, SEQ, AlgId (11), 04 14.
    PfxParts bad = parts;
    MacData md;
    ASSERT_EQ(md.Parse(bad.macData.data(), static_cast<int32_t>(bad.macData.size())), CR_OK);
    const size_t at = static_cast<size_t>(md.mac.digest.content - bad.macData.data());
    bad.macData[at + 5] ^= 0x01;
    Result flipped;
    import(flipped, bad.Join(), kPass);
    EXPECT_EQ(flipped.rc, CR_BAD_PASSWORD);

    // A 19-byte digest.
    const Bytes alg = elementBytes(md.mac.digestAlgorithm.item);
    const Bytes digest19(md.mac.digest.content, md.mac.digest.content + 19);
    PfxParts shortMac = parts;
    shortMac.macData = der(0x30, cat({der(0x30, cat({alg, der(0x04, digest19)})), elementBytes(md.macSalt),
                                      elementBytes(md.iterations)}));
    Result s;
    import(s, shortMac.Join(), kPass);
    EXPECT_EQ(s.rc, CR_BAD_PASSWORD);

    // A MAC over MD5 lies outside the PBE and SHA-1 branches: 14.
    PfxParts md5 = parts;
    md5.macData = der(0x30, cat({der(0x30, cat({der(0x30, cat({oid("1.2.840.113549.2.5"), Bytes{5, 0}})),
                                               elementBytes(md.mac.digest)})),
                                 elementBytes(md.macSalt), elementBytes(md.iterations)}));
    Result m;
    import(m, md5.Join(), kPass);
    EXPECT_EQ(m.rc, CR_UNSUPPORTED_CONTENT);

    // Without MacData the file is read without a check.
    PfxParts noMac = parts;
    noMac.macData.clear();
    Result n;
    import(n, noMac.Join(), kPass);
    EXPECT_EQ(n.rc, CR_OK);
    EXPECT_EQ(bytesOf(n.key), bytesOf(ok.key));
}

TEST(Pkcs12Import, RefusedStructures)
{
    struct Case {
        const char* file;
        CryptoResult expected;
    } files[] = {
        {"rc4.p12", CR_UNKNOWN_CIPHER},          // shrouded key under RC4
        {"pbes2.p12", CR_UNSUPPORTED_CONTENT},   // OpenSSL 3 default: PBES2 with AES
    };
    for (const Case& c : files) {
        Result r;
        import(r, load(c.file), kPass);
        EXPECT_EQ(r.rc, c.expected) << c.file;
        EXPECT_TRUE(r.key.empty());
        Result np;
        import(np, load(c.file), nullptr);
        EXPECT_EQ(np.rc, c.expected) << c.file << " without a password";
    }

    PfxParts parts;
    ASSERT_TRUE(parts.Split(load("rc2_128.p12")));
    PfxParts v2 = parts;
    v2.version = Bytes{0x02, 0x01, 0x02};
    Result r9;
    import(r9, v2.Join(), kPass);
    EXPECT_EQ(r9.rc, CR_BAD_VERSION);

    // A data ContentInfo whose SafeContents holds an unencrypted KeyBag.
    const Bytes dataOid = oid("1.2.840.113549.1.7.1");
    const Bytes keyBag = der(0x30, cat({oid("1.2.840.113549.1.12.10.1.1"), der(0xA0, load("rsa1024.p8.der"))}));
    const Bytes safeContents = der(0x30, keyBag);
    const Bytes ci = der(0x30, cat({dataOid, der(0xA0, der(0x04, safeContents))}));
    const Bytes authSafe = der(0x30, cat({dataOid, der(0xA0, der(0x04, der(0x30, ci)))}));
    const Bytes plain = der(0x30, cat({Bytes{2, 1, 3}, authSafe}));
    Result r14;
    import(r14, plain, kPass);
    EXPECT_EQ(r14.rc, CR_UNSUPPORTED_CONTENT);

    // An empty AuthenticatedSafe: nothing found.
    const Bytes empty = der(0x30, cat({Bytes{2, 1, 3}, der(0x30, cat({dataOid, der(0xA0, der(0x04, der(0x30, {})))}))}));
    Result r16;
    import(r16, empty, kPass);
    EXPECT_EQ(r16.rc, CR_ELEMENT_ABSENT);

    // Data nested deeper than the walk follows.
    Bytes nested = der(0x30, {});
    for (int i = 0; i < 12; ++i)
        nested = der(0x30, der(0x30, cat({dataOid, der(0xA0, der(0x04, nested))})));
    Result deep;
    import(deep, der(0x30, cat({Bytes{2, 1, 3}, der(0x30, cat({dataOid, der(0xA0, der(0x04, nested))}))})), kPass);
    EXPECT_EQ(deep.rc, CR_UNSUPPORTED_CONTENT);
}

TEST(Pkcs12Import, TruncatedAndGarbledNeverCrash)
{
    const Bytes pfx = load("rc2_128.p12"); // one iteration: cheap to re-read
    ASSERT_FALSE(pfx.empty());
    for (size_t n = 0; n < pfx.size(); n += 3) {
        Bytes cut(pfx.begin(), pfx.begin() + static_cast<std::ptrdiff_t>(n));
        Result r;
        cPasswordBuffer pw(kPass);
        r.rc = pkcs12_import(cut.empty() ? nullptr : cut.data(), static_cast<int32_t>(cut.size()), &r.attributes,
                             &pw, &r.key, &r.certificate);
        EXPECT_NE(r.rc, CR_OK) << n;
    }
    for (size_t i = 0; i < pfx.size(); i += 5) {
        Bytes g = pfx;
        g[i] ^= static_cast<uint8_t>(0x5A + i);
        Result r;
        import(r, g, kPass);
        if (r.rc == CR_OK && !r.key.empty()) {
            Pkcs8PrivateKeyInfo info;
            EXPECT_EQ(info.Parse(r.key.data, r.key.length), CR_OK) << i;
        }
    }
}

TEST(Pkcs12Asn1, TypedValueAndAttributes)
{
    const char* const dataPath[] = {"pkcs", "7", "data", nullptr};
    const char* const edPath[] = {"pkcs", "7", "encryptedData", nullptr};
    const Bytes two = der(0x30, cat({oid("1.2.840.113549.1.7.1"), der(0x04, {1})}));
    const Bytes three = der(0x30, cat({oid("1.2.840.113549.1.7.1"), der(0x04, {1}), der(0x31, {})}));
    const Bytes four = der(0x30, cat({oid("1.2.840.113549.1.7.1"), der(0x04, {1}), der(0x31, {}), der(0x05, {})}));
    Asn1TypedValue tv;
    EXPECT_EQ(tv.Parse(two.data(), static_cast<int32_t>(two.size()), nullptr, nullptr, dataPath), CR_OK);
    EXPECT_EQ(tv.third.element, nullptr);
    EXPECT_EQ(tv.Parse(two.data(), static_cast<int32_t>(two.size()), nullptr, nullptr, edPath), CR_UNSUPPORTED_CONTENT);
    EXPECT_EQ(tv.Parse(three.data(), static_cast<int32_t>(three.size())), CR_OK);
    EXPECT_EQ(tv.third.tag, 0x31);
    EXPECT_EQ(tv.Parse(four.data(), static_cast<int32_t>(four.size())), CR_TRAILING_BYTES);
    Asn1TypedValue other("1.2.3");
    EXPECT_FALSE(other.isDefaultType);
    EXPECT_TRUE(Asn1TypedValue().isDefaultType);

    // An attribute SET without the attribute, and one with it second.
    const Bytes lk = der(0x30, cat({oid("1.2.840.113549.1.9.21"), der(0x31, der(0x04, {7, 7}))}));
    const Bytes fn = der(0x30, cat({oid("1.2.840.113549.1.9.20"), der(0x31, der(0x1E, {0, 'a'}))}));
    const Bytes set = der(0x31, cat({lk, fn}));
    Asn1Item s, v;
    ASSERT_EQ(s.Parse(set.data(), static_cast<int32_t>(set.size())), CR_OK);
    ASSERT_EQ(s.GetFriendlyName(&v), CR_OK);
    EXPECT_EQ(Bytes(v.content, v.content + v.contentLength), Bytes({0, 'a'}));
    const Bytes only = der(0x31, lk);
    ASSERT_EQ(s.Parse(only.data(), static_cast<int32_t>(only.size())), CR_OK);
    ASSERT_EQ(s.GetFriendlyName(&v), CR_OK);
    EXPECT_EQ(v.element, nullptr);
    ASSERT_EQ(s.GetLocalKeyId(&v), CR_OK);
    EXPECT_EQ(v.contentLength, 2);
    const Bytes badValues = der(0x31, der(0x30, cat({oid("1.2.840.113549.1.9.20"), der(0x30, {})})));
    ASSERT_EQ(s.Parse(badValues.data(), static_cast<int32_t>(badValues.size())), CR_OK);
    EXPECT_EQ(s.GetFriendlyName(&v), CR_UNEXPECTED_TAG);
}

// The elements of a PFX's AuthenticatedSafe (a data ContentInfo holding
// SEQUENCE OF ContentInfo), and a PFX made again from elements with an
// optional MAC under the password.
bool authSafeElements(const Bytes& pfx, std::vector<Bytes>& out)
{
    PfxParts parts;
    if (!parts.Split(pfx))
        return false;
    Asn1Item ci, type, explicitContent, octets, seq;
    const uint8_t* p;
    int32_t left;
    if (ci.Parse(parts.authSafe.data(), static_cast<int32_t>(parts.authSafe.size())) ||
        type.Parse(ci.content, ci.contentLength, &p, &left) || explicitContent.Parse(p, left) ||
        octets.Parse(explicitContent.content, explicitContent.contentLength, nullptr, nullptr, 4) ||
        seq.Parse(octets.content, octets.contentLength, nullptr, nullptr, 16))
        return false;
    p = seq.content;
    left = seq.contentLength;
    while (left > 0) {
        Asn1Item e;
        if (e.Parse(p, left, &p, &left))
            return false;
        out.push_back(elementBytes(e));
    }
    return true;
}

Bytes integer(uint32_t v)
{
    Bytes b;
    do {
        b.insert(b.begin(), static_cast<uint8_t>(v));
        v >>= 8;
    } while (v);
    if (b[0] & 0x80)
        b.insert(b.begin(), 0);
    return der(0x02, b);
}

// macIterations 0: no MacData; a null password: a MacData whose digest is
// all zero. With a part size the AuthenticatedSafe's octets come as a
// constructed OCTET STRING of parts of that size.
Bytes makePfx(const std::vector<Bytes>& elements, uint32_t macIterations, const char* password,
              size_t partSize = 0)
{
    Bytes all;
    for (const Bytes& e : elements)
        all.insert(all.end(), e.begin(), e.end());
    const Bytes octets = der(0x30, all);
    Bytes octetString = der(0x04, octets);
    if (partSize) {
        Bytes parts;
        for (size_t at = 0; at < octets.size(); at += partSize) {
            const size_t n = std::min(partSize, octets.size() - at);
            const Bytes part = der(0x04, Bytes(octets.begin() + static_cast<std::ptrdiff_t>(at),
                                               octets.begin() + static_cast<std::ptrdiff_t>(at + n)));
            parts.insert(parts.end(), part.begin(), part.end());
        }
        octetString = der(0x24, parts);
    }
    const Bytes authSafe = der(0x30, cat({oid("1.2.840.113549.1.7.1"), der(0xA0, octetString)}));
    Bytes macData;
    if (macIterations) {
        const Bytes salt = hex("0102030405060708");
        uint8_t mac[20] = {};
        if (password) {
            cPasswordBuffer pw(password);
            cSecureBuffer form;
            uint8_t key[20];
            if (!pkcs12_passwordForm(pw, form) ||
                pkcs12_deriveKey(key, 20, salt.data(), 8, macIterations, form.data,
                                 static_cast<uint32_t>(form.length), kPkcs12IdMac, 0xFF) != CR_OK ||
                hash_hmacSha1(octets.data(), static_cast<uint32_t>(octets.size()), key, 20, mac) != CR_OK)
                return Bytes();
        }
        const Bytes sha1 = der(0x30, cat({oid("1.3.14.3.2.26"), Bytes{5, 0}}));
        macData = der(0x30, cat({der(0x30, cat({sha1, der(0x04, Bytes(mac, mac + 20))})), der(0x04, salt),
                                 integer(macIterations)}));
    }
    return der(0x30, cat({Bytes{2, 1, 3}, authSafe, macData}));
}

// An encryptedData ContentInfo under pbeWithSHAAnd3-KeyTripleDES-CBC with
// the given iteration count and ciphertext that no password opens.
Bytes encryptedElement(uint32_t iterations)
{
    const Bytes params = der(0x30, cat({der(0x04, hex("a1a2a3a4a5a6a7a8")), integer(iterations)}));
    const Bytes alg = der(0x30, cat({oid("1.2.840.113549.1.12.1.3"), params}));
    const Bytes eci = der(0x30, cat({oid("1.2.840.113549.1.7.1"), alg, der(0x80, Bytes(64, 0x33))}));
    const Bytes ed = der(0x30, cat({Bytes{2, 1, 0}, eci}));
    return der(0x30, cat({oid("1.2.840.113549.1.7.6"), der(0xA0, ed)}));
}

// A shrouded key bag with the iteration count and ciphertext that no
// password opens.
Bytes shroudedBag(uint32_t iterations)
{
    const Bytes params = der(0x30, cat({der(0x04, hex("b1b2b3b4b5b6b7b8")), integer(iterations)}));
    const Bytes alg = der(0x30, cat({oid("1.2.840.113549.1.12.1.3"), params}));
    const Bytes epki = der(0x30, cat({alg, der(0x04, Bytes(64, 0x44))}));
    return der(0x30, cat({oid("1.2.840.113549.1.12.10.1.2"), der(0xA0, epki)}));
}

// A data ContentInfo holding bags (a SafeContents).
Bytes dataElement(const Bytes& bags) { return der(0x30, cat({oid("1.2.840.113549.1.7.1"), der(0xA0, der(0x04, der(0x30, bags)))})); }

// A data ContentInfo holding one shrouded key bag.
Bytes shroudedKeyElement(uint32_t iterations) { return dataElement(shroudedBag(iterations)); }

// While it lives, the allocation with the number given fails (the
// platform's allocation seam): what runs meanwhile must make fewer.
struct AllocationCap {
    explicit AllocationCap(int n) { plat_testFailAllocation(n); }
    ~AllocationCap() { plat_testFailAllocation(0); }
};

// One encrypted element repeated many times: each is decrypted once, the
// MAC is checked once, and the result is that of the file as made.
TEST(Pkcs12Hostile, RepeatedEncryptedElementIsReadOnce)
{
    const Bytes pfx = load("3des.p12");
    std::vector<Bytes> elements;
    ASSERT_TRUE(authSafeElements(pfx, elements));
    ASSERT_EQ(elements.size(), 2u); // the encrypted certificate bags, then the key bag's data
    Result reference;
    import(reference, pfx, kPass);
    ASSERT_EQ(reference.rc, CR_OK);

    std::vector<Bytes> repeated(60, elements[0]);
    repeated.push_back(elements[1]);
    Result r;
    import(r, makePfx(repeated, 2048, kPass), kPass);
    ASSERT_EQ(r.rc, CR_OK);
    expectSameImport(r, reference);

    // Without a password nothing is derived: the key bag's attributes and 51.
    Result none;
    import(none, makePfx(repeated, 2048, kPass), nullptr);
    EXPECT_EQ(none.rc, CR_BAD_PASSWORD);
    EXPECT_EQ(bytesOf(none.attributes), bytesOf(reference.attributes));
}

// The sum of one import's derivations is bounded: three at the cap (a key
// bag, a certificate bag and the MAC) pass, anything more is refused before
// a single derivation is made.
TEST(Pkcs12Hostile, IterationBudgetOfOneImport)
{
    // 31 copies of an element at a tenth of the cap: refused (1) at once.
    const std::vector<Bytes> many(31, encryptedElement(kPkcs12MaxIterations / 10));
    Result r;
    import(r, makePfx(many, 0, kPass), kPass);
    EXPECT_EQ(r.rc, CR_BUFFER_TOO_SMALL);
    EXPECT_TRUE(r.key.empty());
    EXPECT_TRUE(r.certificate.empty());

    // A certificate element, a key bag and the MAC, each at the cap: within
    // the budget, so the MAC is checked (and, all zero, does not match).
    std::vector<Bytes> three = {encryptedElement(kPkcs12MaxIterations), shroudedKeyElement(kPkcs12MaxIterations)};
    Result fits;
    import(fits, makePfx(three, kPkcs12MaxIterations, nullptr), kPass);
    EXPECT_EQ(fits.rc, CR_BAD_PASSWORD);
    // One more element at the cap: refused without deriving anything.
    three.push_back(encryptedElement(kPkcs12MaxIterations));
    Result over;
    import(over, makePfx(three, kPkcs12MaxIterations, nullptr), kPass);
    EXPECT_EQ(over.rc, CR_BUFFER_TOO_SMALL);
    // Without a password nothing would be derived: the walk tells that a
    // password is needed.
    Result none;
    import(none, makePfx(three, kPkcs12MaxIterations, nullptr), nullptr);
    EXPECT_EQ(none.rc, CR_BAD_PASSWORD);
}

// The MAC is checked before anything is decrypted: with a MAC, every wrong
// password is 51, never a padding failure of the first decryption.
TEST(Pkcs12Hostile, MacBeforeDecryption)
{
    const Bytes pfx = load("3des.p12");
    for (int i = 0; i < 40; ++i) {
        const std::string wrong = "wrong-" + std::to_string(i);
        Result r;
        import(r, pfx, wrong.c_str());
        EXPECT_EQ(r.rc, CR_BAD_PASSWORD) << wrong;
        EXPECT_TRUE(r.key.empty());
        EXPECT_TRUE(r.certificate.empty());
    }
}

// Many small elements cost time in proportion to the file: the steps and
// the joined octets of a constructed OCTET STRING grow by far fewer
// allocations than elements or parts (an exact append per element copied
// everything before it again). The result is that of the file with one
// element; past the bound on decryptions a file is refused before anything
// is derived.
TEST(Pkcs12Hostile, ManyElementsInLinearTime)
{
    enum { kCap = 200 };
    Bytes one = shroudedBag(1), some, many;
    for (int i = 0; i < 3000; ++i)
        some.insert(some.end(), one.begin(), one.end());
    for (uint32_t i = 0; i <= kPkcs12MaxImportDecryptions; ++i)
        many.insert(many.end(), one.begin(), one.end());
    Result single, singleNone;
    import(single, makePfx({dataElement(one)}, 0, nullptr), kPass);
    import(singleNone, makePfx({dataElement(one)}, 0, nullptr), nullptr);
    ASSERT_EQ(single.rc, CR_BAD_PASSWORD); // the ciphertext does not open
    ASSERT_EQ(singleNone.rc, CR_BAD_PASSWORD);
    const struct {
        const char* name;
        const Bytes* bags;
        const char* password;
        CryptoResult expected;
    } cases[] = {
        {"3,000 bags", &some, kPass, single.rc},
        {"3,000 bags without a password", &some, nullptr, singleNone.rc},
        {"one bag over the bound", &many, kPass, kPkcs12IterationsRefused},
        {"over the bound without a password", &many, nullptr, singleNone.rc},
    };
    for (const auto& c : cases) {
        const Bytes pfx = makePfx({dataElement(*c.bags)}, 0, nullptr);
        Result r;
        {
            AllocationCap cap(kCap);
            import(r, pfx, c.password);
        }
        EXPECT_EQ(r.rc, c.expected) << c.name;
        EXPECT_TRUE(r.key.empty()) << c.name;
    }

    // The AuthenticatedSafe of a real file in parts of one byte each: the
    // same key, certificate and attributes, the MAC over the joined octets.
    const Bytes pfx = load("3des.p12");
    std::vector<Bytes> elements;
    ASSERT_TRUE(authSafeElements(pfx, elements));
    Result reference;
    import(reference, pfx, kPass);
    ASSERT_EQ(reference.rc, CR_OK);
    const Bytes parted = makePfx(elements, 2048, kPass, 1);
    ASSERT_GT(parted.size(), 2 * pfx.size()); // every byte of the octets behind a header of its own
    Result r;
    {
        AllocationCap cap(kCap);
        import(r, parted, kPass);
    }
    ASSERT_EQ(r.rc, CR_OK);
    expectSameImport(r, reference);
}

} // namespace
