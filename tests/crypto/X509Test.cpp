// Certificates, SubjectPublicKeyInfo and PKCS #8: openssl's fixtures
// (tests/tools/gen_x509_fixtures.sh) and hand-built DER for the edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <sstream>
#include <string>

#include "tests/crypto/KeyFixtures.h"
#include "CertificateLib/asn1/X509.h"
#include "CertificateLib/pubkey/Pka.h"

namespace {

using keyfix::Bytes;
using keyfix::hex;

// ---- a small DER builder ----

Bytes tlv(uint8_t tag, const Bytes& content)
{
    Bytes out{tag};
    const size_t n = content.size();
    if (n < 128) {
        out.push_back(static_cast<uint8_t>(n));
    } else if (n < 256) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(n >> 8));
        out.push_back(static_cast<uint8_t>(n));
    }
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

Bytes str(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes oidBytes(const char* dotted)
{
    uint8_t buf[64];
    int32_t size = sizeof buf;
    const int32_t n = oid_fromText(buf, &size, dotted);
    EXPECT_GT(n, 0) << dotted;
    return tlv(6, Bytes(buf, buf + (n > 0 ? n : 0)));
}

Bytes seq(std::initializer_list<Bytes> parts) { return tlv(0x30, cat(parts)); }

Bytes algId(const char* dotted) { return seq({oidBytes(dotted), tlv(5, {})}); }

Bytes rdn(const char* type, uint8_t tag, const std::string& value)
{
    return tlv(0x31, seq({oidBytes(type), tlv(tag, str(value))}));
}

Bytes name(const std::string& cn) { return seq({rdn("2.5.4.6", 19, "DE"), rdn("2.5.4.3", 12, cn)}); }

Bytes validity()
{
    return seq({tlv(23, str("260101000000Z")), tlv(24, str("20361231235959Z"))});
}

Bytes extension(const char* dotted, const Bytes& value, bool critical)
{
    return critical ? seq({oidBytes(dotted), tlv(1, {0xFF}), tlv(4, value)}) : seq({oidBytes(dotted), tlv(4, value)});
}

// A certificate with the given version wrapper, tail after the public key
// and extensions (empty: none).
Bytes certificate(const Bytes& versionPart, const Bytes& tail, const Bytes& extensions)
{
    const Bytes spki = keyfix::load("x509_rsa_spki.der");
    Bytes tbsContent = cat({versionPart, tlv(2, {0x01, 0x02}), algId("1.2.840.113549.1.1.11"), name("Issuer"),
                            validity(), name("Subject"), spki, tail});
    if (!extensions.empty())
        tbsContent = cat({tbsContent, tlv(0xA3, tlv(0x30, extensions))});
    return seq({tlv(0x30, tbsContent), algId("1.2.840.113549.1.1.11"), tlv(3, {0x00, 0xAA, 0xBB})});
}

Bytes v3() { return tlv(0xA0, tlv(2, {0x02})); }

CryptoResult parse(X509Certificate& c, const Bytes& der)
{
    return c.Parse(der.data(), static_cast<int32_t>(der.size()));
}

// A parsed certificate points into its input: built ones are kept alive
// for the rest of the test program.
CryptoResult parse(X509Certificate& c, Bytes&& der)
{
    static std::list<Bytes> kept;
    kept.push_back(std::move(der));
    return parse(c, kept.back());
}

std::string trimmedHex(const uint8_t* p, int32_t n)
{
    while (n > 1 && p[0] == 0) {
        ++p;
        --n;
    }
    return hex(p, static_cast<size_t>(n));
}

std::map<std::string, std::string> expectations(const std::string& file)
{
    std::map<std::string, std::string> m;
    std::istringstream in(keyfix::loadText(file));
    std::string k, v;
    while (in >> k >> v)
        m[k] = v;
    return m;
}

std::string timeText(const Asn1Time& t)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

// ---- openssl's certificates ----

TEST(X509Certificates, OpensslRsaCertificate)
{
    const Bytes der = keyfix::load("x509_rsa_cert.der");
    ASSERT_FALSE(der.empty()) << "fixtures missing under " << GS_TEST_DATA_DIR;
    const auto want = expectations("x509_rsa_cert.txt");
    X509Certificate c;
    ASSERT_EQ(parse(c, der), CR_OK);
    const TbsCertificate& t = c.tbsCertificate;
    EXPECT_EQ(t.version, 3);
    EXPECT_EQ(trimmedHex(t.serialNumber.content, t.serialNumber.contentLength), want.at("serial"));
    EXPECT_STREQ(oid_rowName(*t.signature.row), "sha256WithRSAEncryption");
    EXPECT_STREQ(oid_rowName(*c.signatureAlgorithm.row), "sha256WithRSAEncryption");
    EXPECT_EQ(c.signatureValue.item.contentLength, 256);
    EXPECT_EQ(timeText(t.validity.notBefore), want.at("notBefore"));
    EXPECT_EQ(timeText(t.validity.notAfter), want.at("notAfter"));

    // Names: newest first, so CN, O, C.
    const X509AttributeNode* a = t.subject.attributes.head;
    const char* types[] = {"2.5.4.3", "2.5.4.10", "2.5.4.6"};
    const char* values[] = {"Fixture RSA", "Fixture Org", "DE"};
    for (int i = 0; i < 3; ++i, a = a->next) {
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a->type, types[i]);
        EXPECT_STREQ(a->value, values[i]);
        EXPECT_EQ(a->valueTag, i == 2 ? 19 : 12);
    }
    EXPECT_EQ(a, nullptr);
    EXPECT_STREQ(t.issuer.attributes.head->value, "Fixture RSA");

    // The public-key info is openssl's own SubjectPublicKeyInfo.
    const Bytes spki = keyfix::load("x509_rsa_spki.der");
    const SubjectPublicKeyInfo& k = t.subjectPublicKeyInfo;
    ASSERT_EQ(k.item.elementSize, static_cast<int32_t>(spki.size()));
    EXPECT_EQ(std::memcmp(k.item.element, spki.data(), spki.size()), 0);
    EXPECT_EQ(k.algorithm.row->algorithm[2], 1);

    const uint8_t* id = nullptr;
    int32_t idLen = 0;
    ASSERT_EQ(c.GetSubjectKeyId(&id, &idLen), CR_OK);
    EXPECT_EQ(hex(id, static_cast<size_t>(idLen)), want.at("skid"));
    EXPECT_GT(id, der.data());
    EXPECT_LT(id, der.data() + der.size()) << "points into the input";
    const uint8_t* akid = nullptr;
    int32_t akidLen = 0;
    ASSERT_EQ(t.extensions.GetAuthorityKeyId(&akid, &akidLen, nullptr, nullptr, nullptr, nullptr), CR_OK);
    EXPECT_EQ(hex(akid, static_cast<size_t>(akidLen)), want.at("akid"));
    uint8_t ca = 0;
    int32_t path = 0;
    ASSERT_EQ(t.extensions.GetBasicConstraints(&ca, &path), CR_OK);
    EXPECT_EQ(ca, 0xFF);
    EXPECT_EQ(path, 3);
    uint8_t critical = 0;
    const uint8_t* v = nullptr;
    int32_t vLen = 0;
    EXPECT_EQ(t.extensions.Find("2.5.29.19", &critical, &v, &vLen), CR_OK);
    EXPECT_EQ(critical, 0xFF);
    EXPECT_EQ(t.extensions.Find("2.5.29.14", &critical, &v, &vLen), CR_OK);
    EXPECT_EQ(critical, 0);
    EXPECT_EQ(t.extensions.Find("2.5.29.17", &critical, &v, &vLen), CR_EXTENSION_ABSENT);

    // Every cut of the certificate fails cleanly.
    for (size_t cut = 0; cut < der.size(); ++cut) {
        Bytes part(der.begin(), der.begin() + static_cast<long>(cut));
        X509Certificate p;
        EXPECT_NE(p.Parse(part.data(), static_cast<int32_t>(cut)), CR_OK) << cut;
    }
}

TEST(X509Certificates, OpensslVersionOneAndOtherSigners)
{
    const auto want = expectations("x509_rsa_v1_cert.txt");
    const Bytes der = keyfix::load("x509_rsa_v1_cert.der");
    X509Certificate v1;
    ASSERT_EQ(parse(v1, der), CR_OK);
    EXPECT_EQ(v1.tbsCertificate.version, 1);
    EXPECT_EQ(trimmedHex(v1.tbsCertificate.serialNumber.content, v1.tbsCertificate.serialNumber.contentLength),
              want.at("serial"));
    const uint8_t* id;
    int32_t idLen;
    EXPECT_EQ(v1.GetSubjectKeyId(&id, &idLen), CR_EXTENSION_ABSENT);
    EXPECT_EQ(v1.tbsCertificate.extensions.GetBasicConstraints(nullptr, nullptr), CR_EXTENSION_ABSENT);

    // DSA- and ECDSA-signed certificates: their signature algorithms are
    // not in the registry.
    X509Certificate dsa, ec;
    EXPECT_EQ(parse(dsa, keyfix::load("x509_dsa_cert.der")), CR_UNKNOWN_ALG_ID);
    EXPECT_EQ(parse(ec, keyfix::load("x509_ec_cert.der")), CR_UNKNOWN_ALG_ID);
}

TEST(X509KeyInfo, OpensslSpkiAndPkcs8)
{
    struct Case {
        const char* file;
        bool pkcs8;
        uint8_t publicKeyNumber;
    } cases[] = {
        {"x509_rsa_spki.der", false, 1},  {"x509_rsa_pkcs8.der", true, 1}, {"x509_dsa_spki.der", false, 17},
        {"x509_dsa_pkcs8.der", true, 17}, {"x509_ec_spki.der", false, 0x16}, {"x509_dhx_spki.der", false, 20},
        {"x509_dhx_pkcs8.der", true, 20},
    };
    for (const Case& c : cases) {
        const Bytes der = keyfix::load(c.file);
        ASSERT_FALSE(der.empty()) << c.file;
        const int32_t n = static_cast<int32_t>(der.size());
        const uint8_t* rest = nullptr;
        int32_t restLen = -1;
        if (c.pkcs8) {
            Pkcs8PrivateKeyInfo k;
            ASSERT_EQ(k.Parse(der.data(), n, &rest, &restLen), CR_OK) << c.file;
            EXPECT_EQ(k.privateKeyAlgorithm.row->algorithm[2], c.publicKeyNumber) << c.file;
            EXPECT_EQ(k.version.item.contentLength, 1);
            EXPECT_EQ(k.version.item.content[0], 0);
            EXPECT_GT(k.privateKey.contentLength, 0);
            EXPECT_EQ(k.attributes.element, nullptr);
        } else {
            SubjectPublicKeyInfo k;
            ASSERT_EQ(k.Parse(der.data(), n, &rest, &restLen), CR_OK) << c.file;
            EXPECT_EQ(k.algorithm.row->algorithm[2], c.publicKeyNumber) << c.file;
            EXPECT_EQ(k.subjectPublicKey.unusedBits, 0);
            EXPECT_EQ(k.subjectPublicKey.item.content, k.subjectPublicKey.item.element + 
                      (k.subjectPublicKey.item.elementSize - k.subjectPublicKey.item.contentLength));
        }
        EXPECT_EQ(restLen, 0);
        EXPECT_EQ(rest, der.data() + der.size());
    }
}

// The writers rebuild openssl's RSA structures byte for byte from prepared
// items and the key bytes.
TEST(X509KeyInfo, WritersRebuildOpensslBytes)
{
    {
        const Bytes der = keyfix::load("x509_rsa_spki.der");
        SubjectPublicKeyInfo in;
        ASSERT_EQ(in.Parse(der.data(), static_cast<int32_t>(der.size())), CR_OK);
        const Bytes key(in.subjectPublicKey.item.content,
                        in.subjectPublicKey.item.content + in.subjectPublicKey.item.contentLength);
        SubjectPublicKeyInfo out;
        const int32_t oidSize = out.algorithm.algorithm.PrepareWrite("1.2.840.113549.1.1.1");
        const int32_t parSize = out.algorithm.parameters.PrepareWrite(5, 0);
        const int32_t algSize = out.algorithm.item.PrepareWrite(0x30, oidSize + parSize);
        const int32_t bitSize = out.subjectPublicKey.PrepareWrite(static_cast<int32_t>(key.size()));
        const int32_t total = out.item.PrepareWrite(0x30, algSize + bitSize);
        Bytes buf(static_cast<size_t>(total), 0xEE);
        EXPECT_EQ(out.Write(buf.data(), total - 1), 0) << "the buffer must be exactly the element size";
        ASSERT_EQ(out.Write(buf.data(), total), total);
        ASSERT_EQ(out.algorithm.algorithm.WriteContent(), CR_OK);
        ASSERT_EQ(out.subjectPublicKey.WriteContent(key.data(), static_cast<int32_t>(key.size())), CR_OK);
        EXPECT_EQ(buf, der);
    }
    {
        const Bytes der = keyfix::load("x509_rsa_pkcs8.der");
        Pkcs8PrivateKeyInfo in;
        ASSERT_EQ(in.Parse(der.data(), static_cast<int32_t>(der.size())), CR_OK);
        const Bytes key(in.privateKey.content, in.privateKey.content + in.privateKey.contentLength);
        Pkcs8PrivateKeyInfo out;
        const int32_t verSize = out.version.PrepareWrite(0);
        const int32_t oidSize = out.privateKeyAlgorithm.algorithm.PrepareWrite("1.2.840.113549.1.1.1");
        const int32_t parSize = out.privateKeyAlgorithm.parameters.PrepareWrite(5, 0);
        const int32_t algSize = out.privateKeyAlgorithm.item.PrepareWrite(0x30, oidSize + parSize);
        const int32_t keySize = out.privateKey.PrepareWrite(4, static_cast<int32_t>(key.size()));
        const int32_t total = out.item.PrepareWrite(0x30, verSize + algSize + keySize);
        Bytes buf(static_cast<size_t>(total), 0xEE);
        ASSERT_EQ(out.Write(buf.data(), total), total);
        ASSERT_EQ(out.version.WriteContent(), CR_OK);
        ASSERT_EQ(out.privateKeyAlgorithm.algorithm.WriteContent(), CR_OK);
        ASSERT_EQ(out.privateKey.WriteContent(key.data(), static_cast<int32_t>(key.size())), CR_OK);
        EXPECT_EQ(buf, der);
        // A wrongly prepared outer length is refused.
        Pkcs8PrivateKeyInfo bad;
        bad.version.PrepareWrite(0);
        bad.privateKeyAlgorithm.algorithm.PrepareWrite("1.2.840.113549.1.1.1");
        bad.privateKeyAlgorithm.parameters.PrepareWrite(5, 0);
        bad.privateKeyAlgorithm.item.PrepareWrite(0x30, oidSize + parSize);
        bad.privateKey.PrepareWrite(4, static_cast<int32_t>(key.size()));
        const int32_t badTotal = bad.item.PrepareWrite(0x30, verSize + algSize + keySize + 1);
        Bytes badBuf(static_cast<size_t>(badTotal));
        EXPECT_EQ(bad.Write(badBuf.data(), badTotal), 0);
    }
}

// ---- hand-built edge cases ----

TEST(X509Certificates, VersionWrapperAndTail)
{
    struct Case {
        const char* what;
        Bytes version;
        Bytes tail;
        CryptoResult rc;
        int32_t wantVersion;
    } cases[] = {
        {"no [0]", {}, {}, CR_OK, 1},
        {"[0] INTEGER 2", v3(), {}, CR_OK, 3},
        {"[0] two-byte INTEGER", tlv(0xA0, tlv(2, {0x00, 0x02})), {}, CR_DER_ENCODING, 0},
        {"[0] empty INTEGER", tlv(0xA0, tlv(2, {})), {}, CR_DER_ENCODING, 0},
        {"[1] first", tlv(0xA1, tlv(2, {0x02})), {}, CR_DER_ENCODING, 0},
        {"[5] after the key", v3(), tlv(0x85, {0x00}), CR_DER_ENCODING, 0},
        {"a SEQUENCE after the key", v3(), seq({}), CR_DER_ENCODING, 0},
        {"[17] after the key", v3(), tlv(0x91, {0x00}), CR_DER_ENCODING, 0},
        {"private class 1 after the key", v3(), tlv(0xC1, {0x00}), CR_DER_ENCODING, 0},
        {"[1] empty", v3(), tlv(0x81, {}), CR_MALFORMED_KEY, 0},
        {"[2] empty", v3(), tlv(0x82, {}), CR_MALFORMED_KEY, 0},
        {"[1] and [2]", v3(), cat({tlv(0x81, {0x03, 0xF8}), tlv(0x82, {0x00, 0x12, 0x34})}), CR_OK, 3},
    };
    for (const Case& c : cases) {
        X509Certificate cert;
        EXPECT_EQ(parse(cert, certificate(c.version, c.tail, {})), c.rc) << c.what;
        if (c.rc == CR_OK) {
            EXPECT_EQ(cert.tbsCertificate.version, c.wantVersion) << c.what;
        }
    }
    X509Certificate cert;
    ASSERT_EQ(parse(cert, certificate(v3(), cat({tlv(0x81, {0x03, 0xF8}), tlv(0x82, {0x00, 0x12, 0x34})}), {})), CR_OK);
    EXPECT_EQ(cert.tbsCertificate.issuerUniqueID.unusedBits, 3);
    EXPECT_EQ(cert.tbsCertificate.issuerUniqueID.item.contentLength, 1);
    EXPECT_EQ(cert.tbsCertificate.subjectUniqueID.unusedBits, 0);
    EXPECT_EQ(hex(cert.tbsCertificate.subjectUniqueID.item.content, 2), "1234");
    // An unregistered TBS signature algorithm.
    Bytes odd = certificate(v3(), {}, {});
    const Bytes sha256rsa = oidBytes("1.2.840.113549.1.1.11");
    auto it = std::search(odd.begin(), odd.end(), sha256rsa.begin(), sha256rsa.end());
    ASSERT_NE(it, odd.end());
    it[static_cast<long>(sha256rsa.size()) - 1] = 99;
    X509Certificate c2;
    EXPECT_EQ(parse(c2, odd), CR_UNKNOWN_ALG_ID);
}

TEST(X509Names, TagsAndMultiValuedRdn)
{
    X509Name n;
    const Bytes bmp = seq({rdn("2.5.4.3", 30, "\x00X")});
    EXPECT_EQ(n.Parse(bmp.data(), static_cast<int32_t>(bmp.size())), CR_UNEXPECTED_TAG);
    // Two attributes in one SET: only the first is taken.
    const Bytes multi = seq({tlv(0x31, cat({seq({oidBytes("2.5.4.3"), tlv(19, str("First"))}),
                                            seq({oidBytes("2.5.4.10"), tlv(19, str("Second"))})})),
                             rdn("2.5.4.7", 22, "Town")});
    X509Name m;
    ASSERT_EQ(m.Parse(multi.data(), static_cast<int32_t>(multi.size())), CR_OK);
    ASSERT_NE(m.attributes.head, nullptr);
    EXPECT_STREQ(m.attributes.head->value, "Town");
    ASSERT_NE(m.attributes.head->next, nullptr);
    EXPECT_STREQ(m.attributes.head->next->value, "First");
    EXPECT_STREQ(m.attributes.head->next->type, "2.5.4.3");
    EXPECT_EQ(m.attributes.head->next->next, nullptr);
    // Out of line: not a SEQUENCE, not a SET, type not an identifier.
    for (const Bytes& bad : {tlv(0x31, {}), seq({seq({})}), seq({tlv(0x31, seq({tlv(2, {1}), tlv(12, str("x"))}))})}) {
        X509Name b;
        EXPECT_EQ(b.Parse(bad.data(), static_cast<int32_t>(bad.size())), CR_UNEXPECTED_TAG) << hex(bad.data(), bad.size());
    }
    // A value with an embedded NUL ends there.
    const Bytes nul = seq({rdn("2.5.4.3", 12, std::string("ab\0cd", 5))});
    X509Name z;
    ASSERT_EQ(z.Parse(nul.data(), static_cast<int32_t>(nul.size())), CR_OK);
    EXPECT_STREQ(z.attributes.head->value, "ab");
}

TEST(X509Times, UtcAndGeneralized)
{
    struct Case {
        uint8_t tag;
        const char* text;
        CryptoResult rc;
        int year, month, day, hour, minute, second;
    } cases[] = {
        {23, "491231235959Z", CR_OK, 2049, 12, 31, 23, 59, 59},
        {23, "500101000000Z", CR_OK, 1950, 1, 1, 0, 0, 0},
        {24, "20491231235958Z", CR_OK, 2049, 12, 31, 23, 59, 58},
        {24, "19991231235958Z", CR_OK, 1999, 12, 31, 23, 59, 58},
        {23, "0912312359Z", CR_TRAILING_BYTES, 0, 0, 0, 0, 0, 0},
        {23, "491231235959+", CR_MALFORMED_KEY, 0, 0, 0, 0, 0, 0},
        {23, "4912312359x9Z", CR_MALFORMED_KEY, 0, 0, 0, 0, 0, 0},
        {24, "2049123123595.Z", CR_MALFORMED_KEY, 0, 0, 0, 0, 0, 0},
        {24, "x0491231235959Z", CR_MALFORMED_KEY, 0, 0, 0, 0, 0, 0},
        {24, "491231235959Z", CR_TRAILING_BYTES, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const Bytes der = tlv(c.tag, str(c.text));
        Asn1Time t;
        ASSERT_EQ(t.Parse(der.data(), static_cast<int32_t>(der.size())), c.rc) << c.text;
        if (c.rc == CR_OK) {
            EXPECT_EQ(t.year, c.year) << c.text;
            EXPECT_EQ(t.month, c.month);
            EXPECT_EQ(t.day, c.day);
            EXPECT_EQ(t.hour, c.hour);
            EXPECT_EQ(t.minute, c.minute);
            EXPECT_EQ(t.second, c.second);
        }
    }
    X509Validity v;
    const Bytes notSeq = tlv(0x31, {});
    EXPECT_EQ(v.Parse(notSeq.data(), static_cast<int32_t>(notSeq.size())), CR_MALFORMED_KEY);
}

TEST(X509Extensions, KeyIdentifiersAndConstraints)
{
    Bytes id20(20);
    for (int i = 0; i < 20; ++i)
        id20[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    struct Case {
        const char* what;
        Bytes skidValue;
        CryptoResult rc;
    } cases[] = {
        {"20 bytes", id20, CR_OK},
        {"OCTET STRING of 20", tlv(4, id20), CR_OK},
        {"16 bytes", Bytes(id20.begin(), id20.begin() + 16), CR_DER_ENCODING},
        {"22 bytes without 04 14", cat({{0x05, 0x14}, id20}), CR_DER_ENCODING},
    };
    for (const Case& c : cases) {
        X509Certificate cert;
        ASSERT_EQ(parse(cert, certificate(v3(), {}, extension("2.5.29.14", c.skidValue, false))), CR_OK) << c.what;
        const uint8_t* id = nullptr;
        int32_t idLen = 0;
        EXPECT_EQ(cert.GetSubjectKeyId(&id, &idLen), c.rc) << c.what;
        if (c.rc == CR_OK) {
            EXPECT_EQ(Bytes(id, id + idLen), id20) << c.what;
        }
    }

    struct Bc {
        const char* what;
        Bytes ext;
        CryptoResult rc;
        uint8_t ca;
        int32_t path;
    } bcs[] = {
        {"CA with path 0", extension("2.5.29.19", seq({tlv(1, {0xFF}), tlv(2, {0x00})}), true), CR_OK, 0xFF, 0},
        {"CA without path", extension("2.5.29.19", seq({tlv(1, {0xFF})}), true), CR_OK, 0xFF, -1},
        {"no cA", extension("2.5.29.19", seq({}), true), CR_UNEXPECTED_TAG, 0, 0},
        {"path only", extension("2.5.29.19", seq({tlv(2, {0x01})}), true), CR_UNEXPECTED_TAG, 0, 0},
        {"empty cA", extension("2.5.29.19", seq({tlv(1, {})}), false), CR_UNEXPECTED_TAG, 0, 0},
        {"empty critical", seq({oidBytes("2.5.29.19"), tlv(1, {}), tlv(4, seq({tlv(1, {0xFF})}))}), CR_MALFORMED_KEY,
         0, 0},
        {"five-byte path", extension("2.5.29.19", seq({tlv(1, {0xFF}), tlv(2, {1, 2, 3, 4, 5})}), true),
         CR_BUFFER_TOO_SMALL, 0, 0},
        {"bytes after path", extension("2.5.29.19", seq({tlv(1, {0xFF}), tlv(2, {1}), tlv(5, {})}), true),
         CR_DER_ENCODING, 0, 0},
        {"value not an OCTET STRING", seq({oidBytes("2.5.29.19"), tlv(3, {0})}), CR_MALFORMED_KEY, 0, 0},
    };
    for (const Bc& c : bcs) {
        X509Certificate cert;
        ASSERT_EQ(parse(cert, certificate(v3(), {}, c.ext)), CR_OK) << c.what;
        uint8_t ca = 0;
        int32_t path = 99;
        EXPECT_EQ(cert.tbsCertificate.extensions.GetBasicConstraints(&ca, &path), c.rc) << c.what;
        if (c.rc == CR_OK) {
            EXPECT_EQ(ca, c.ca) << c.what;
            EXPECT_EQ(path, c.path) << c.what;
        }
    }
    // An extension that is not a SEQUENCE.
    X509Certificate notSeq;
    ASSERT_EQ(parse(notSeq, certificate(v3(), {}, tlv(0x31, oidBytes("2.5.29.19")))), CR_OK);
    EXPECT_EQ(notSeq.tbsCertificate.extensions.Find("2.5.29.19", nullptr, nullptr, nullptr), CR_UNEXPECTED_TAG);
    // The first match wins.
    X509Certificate twice;
    ASSERT_EQ(parse(twice, certificate(v3(), {}, cat({extension("2.5.29.14", id20, false),
                                                       extension("2.5.29.14", Bytes(3), false)}))),
              CR_OK);
    EXPECT_EQ(twice.GetSubjectKeyId(nullptr, nullptr), CR_OK);
}

TEST(X509Extensions, AuthorityKeyId)
{
    Bytes id20(20, 0x5A);
    const Bytes dirName = seq({rdn("2.5.4.3", 12, "CA")});
    const Bytes good = extension(
        "2.5.29.35", seq({tlv(0x80, id20), tlv(0xA1, tlv(0xA4, dirName)), tlv(0x82, {0x01, 0x02, 0x03, 0x04, 0x05})}),
        false);
    X509Certificate cert;
    ASSERT_EQ(parse(cert, certificate(v3(), {}, good)), CR_OK);
    const uint8_t* id = nullptr;
    const uint8_t* issuer = nullptr;
    int32_t idLen = 0, tag = 0, issuerLen = 0;
    uint32_t serial = 0;
    ASSERT_EQ(cert.tbsCertificate.extensions.GetAuthorityKeyId(&id, &idLen, &tag, &issuer, &issuerLen, &serial), CR_OK);
    EXPECT_EQ(Bytes(id, id + idLen), id20);
    EXPECT_EQ(tag, 4);
    EXPECT_EQ(Bytes(issuer, issuer + issuerLen), dirName);
    EXPECT_EQ(serial, 0x02030405u);

    for (const Bytes& bad : {extension("2.5.29.35", seq({tlv(0x83, {1})}), false),
                             extension("2.5.29.35", seq({tlv(4, id20)}), false),
                             extension("2.5.29.35", seq({tlv(0xA1, cat({tlv(0xA4, dirName), tlv(0x82, {1})}))}), false),
                             extension("2.5.29.35", seq({tlv(0xA1, dirName)}), false),
                             extension("2.5.29.35", seq({tlv(0x80, Bytes(16))}), false)}) {
        X509Certificate c;
        ASSERT_EQ(parse(c, certificate(v3(), {}, bad)), CR_OK);
        EXPECT_EQ(c.tbsCertificate.extensions.GetAuthorityKeyId(&id, &idLen, &tag, &issuer, &issuerLen, &serial),
                  CR_DER_ENCODING);
    }
    X509Certificate none;
    ASSERT_EQ(parse(none, certificate(v3(), {}, {})), CR_OK);
    EXPECT_EQ(none.tbsCertificate.extensions.GetAuthorityKeyId(&id, &idLen, &tag, &issuer, &issuerLen, &serial),
              CR_EXTENSION_ABSENT);
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(serial, 0u);
}

TEST(X509KeyInfo, Pkcs8TailAndBitString)
{
    const Bytes key = tlv(4, seq({tlv(2, {0})}));
    const Bytes head = cat({tlv(2, {0}), algId("1.2.840.113549.1.1.1"), key});
    struct Case {
        const char* what;
        Bytes tail;
        CryptoResult rc;
    } cases[] = {
        {"nothing", {}, CR_OK},
        {"[0] attributes", tlv(0xA0, {}), CR_OK},
        {"a SEQUENCE", seq({}), CR_MALFORMED_KEY},
        {"[1]", tlv(0xA1, {}), CR_MALFORMED_KEY},
        {"two elements", cat({tlv(0xA0, {}), tlv(0xA0, {})}), CR_TRAILING_BYTES},
    };
    for (const Case& c : cases) {
        const Bytes der = tlv(0x30, cat({head, c.tail}));
        Pkcs8PrivateKeyInfo k;
        EXPECT_EQ(k.Parse(der.data(), static_cast<int32_t>(der.size())), c.rc) << c.what;
        if (c.rc == CR_OK) {
            EXPECT_EQ(k.attributes.elementSize, static_cast<int32_t>(c.tail.size())) << c.what;
        }
    }
    const Bytes unknownAlg = seq({tlv(2, {0}), algId("1.2.3.4.5"), key});
    Pkcs8PrivateKeyInfo u;
    EXPECT_EQ(u.Parse(unknownAlg.data(), static_cast<int32_t>(unknownAlg.size())), CR_UNKNOWN_ALG_ID);

    // SubjectPublicKeyInfo: the BIT STRING content after its 00 byte.
    const Bytes spki = seq({algId("1.2.840.113549.1.1.1"), tlv(3, {0x00, 0x30, 0x00})});
    SubjectPublicKeyInfo s;
    ASSERT_EQ(s.Parse(spki.data(), static_cast<int32_t>(spki.size())), CR_OK);
    EXPECT_EQ(s.subjectPublicKey.item.contentLength, 2);
    EXPECT_EQ(s.subjectPublicKey.item.content[0], 0x30);
    const Bytes octets = seq({algId("1.2.840.113549.1.1.1"), tlv(4, {0x00, 0x30, 0x00})});
    EXPECT_EQ(s.Parse(octets.data(), static_cast<int32_t>(octets.size())), CR_MALFORMED_KEY);
    const Bytes unknown = seq({algId("1.2.3.4.5"), tlv(3, {0x00})});
    EXPECT_EQ(s.Parse(unknown.data(), static_cast<int32_t>(unknown.size())), CR_UNKNOWN_ALG_ID);
}

// ---- key objects from the parsed structures ----

// openssl's raw RSA result (rsa_padding_mode:none) for the fixture key: the
// public object from the certificate's key info reproduces it, the private
// object from PKCS #8 inverts it.
TEST(X509KeyObjects, RawRsaAgainstOpenssl)
{
    const auto raw = expectations("x509_rsa_raw.txt");
    const Bytes m = keyfix::unhex(raw.at("message"));
    const Bytes enc = keyfix::unhex(raw.at("encrypted"));
    ASSERT_EQ(m.size(), 256u);
    ASSERT_EQ(enc.size(), 256u);
    const Bytes der = keyfix::load("x509_rsa_cert.der");
    X509Certificate cert;
    ASSERT_EQ(parse(cert, der), CR_OK);
    cPKAHandle pub, priv;
    ASSERT_EQ(pka_createPublicFromSpki(pub.out(), cert.tbsCertificate.subjectPublicKeyInfo), CR_OK);
    EXPECT_EQ(pka_getAlgorithm(pub.get()), 1);
    Bytes mine(258);
    int32_t mineLen = 258;
    ASSERT_EQ(pka_encrypt(pub.get(), mine.data(), &mineLen, m.data(), 256), CR_OK);
    size_t lead = 0;
    while (enc[lead] == 0)
        ++lead;
    ASSERT_EQ(static_cast<size_t>(mineLen), 2 + 256 - lead);
    EXPECT_TRUE(std::equal(enc.begin() + static_cast<long>(lead), enc.end(), mine.begin() + 2));

    const Bytes p8 = keyfix::load("x509_rsa_pkcs8.der");
    Pkcs8PrivateKeyInfo info;
    ASSERT_EQ(info.Parse(p8.data(), static_cast<int32_t>(p8.size())), CR_OK);
    ASSERT_EQ(pka_createPrivateFromPkcs8(priv.out(), info), CR_OK);
    Bytes back(256);
    int32_t backLen = 256;
    ASSERT_EQ(pka_decrypt(priv.get(), back.data(), &backLen, mine.data(), mineLen), CR_OK);
    EXPECT_EQ(back, m);
}

TEST(X509KeyObjects, OtherAlgorithms)
{
    struct Case {
        const char* file;
        bool pkcs8;
        CryptoResult rc;
        int32_t algorithm;
    } cases[] = {
        {"x509_dsa_spki.der", false, CR_OK, 17},   {"x509_dsa_pkcs8.der", true, CR_OK, 17},
        {"x509_dhx_spki.der", false, CR_OK, 20},   {"x509_dhx_pkcs8.der", true, CR_OK, 20},
        {"x509_ec_spki.der", false, CR_UNKNOWN_PKA, 0},
    };
    for (const Case& c : cases) {
        const Bytes der = keyfix::load(c.file);
        cPKAHandle obj;
        if (c.pkcs8) {
            Pkcs8PrivateKeyInfo info;
            ASSERT_EQ(info.Parse(der.data(), static_cast<int32_t>(der.size())), CR_OK) << c.file;
            EXPECT_EQ(pka_createPrivateFromPkcs8(obj.out(), info), c.rc) << c.file;
        } else {
            SubjectPublicKeyInfo info;
            ASSERT_EQ(info.Parse(der.data(), static_cast<int32_t>(der.size())), CR_OK) << c.file;
            EXPECT_EQ(pka_createPublicFromSpki(obj.out(), info), c.rc) << c.file;
        }
        EXPECT_EQ(obj.get() != nullptr, c.rc == CR_OK) << c.file;
        if (obj.get()) {
            EXPECT_EQ(pka_getAlgorithm(obj.get()), c.algorithm) << c.file;
            EXPECT_EQ(obj->GetKeySize(), 256) << c.file;
        }
    }
}

} // namespace
