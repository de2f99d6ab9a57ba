// PKCS #12 files that openssl makes afresh from a new RSA key: each SHA-1
// PBE cipher the reader takes opens with the password and gives the same
// key as openssl's own PKCS #8 export; a wrong password and OpenSSL 3's
// default PBES2/AES file are refused.
#include <gtest/gtest.h>

#include "tests/peers/PeerUtil.h"
#include "CertificateLib/asn1/Pkcs12.h"
#include "CertificateLib/asn1/X509.h"
#include "CertificateLib/bignum/BigNum.h"
#include "CertificateLib/pubkey/Rsa.h"

namespace {

using peer::Bytes;
using peer::run;
using peer::TempDir;

bool crt(const uint8_t* p8, int32_t len, Bytes& dP, Bytes& dQ)
{
    Pkcs8PrivateKeyInfo info;
    RsaPrivateKey* key = nullptr;
    if (info.Parse(p8, len) || rsa_privateKeyFromPkcs8(&key, info) || !key)
        return false;
    dP.assign(256, 0);
    dQ.assign(256, 0);
    const bool ok = bn_toBytes(dP.data(), dP.size(), *key->dP) == CR_OK &&
                    bn_toBytes(dQ.data(), dQ.size(), *key->dQ) == CR_OK;
    rsa_freePrivateKey(&key);
    return ok;
}

CryptoResult import(const Bytes& pfx, const char* password, cSecureBuffer& key)
{
    cPasswordBuffer pw(password);
    cSecureBuffer attributes, certificate;
    return pkcs12_import(pfx.data(), static_cast<int32_t>(pfx.size()), &attributes, &pw, &key, &certificate);
}

TEST(Pkcs12Peer, OpenSslExportsOpen)
{
    if (!peer::have("openssl"))
        GTEST_SKIP() << "openssl not installed";
    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string key = dir.file("key.pem"), cert = dir.file("cert.pem"), p8 = dir.file("key.p8");
    ASSERT_EQ(run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" + key + "'"), 0);
    ASSERT_EQ(run("openssl pkcs8 -topk8 -nocrypt -in '" + key + "' -outform DER -out '" + p8 + "'"), 0);
    ASSERT_EQ(run("openssl req -new -x509 -key '" + key + "' -subj /CN=peer -days 30 -out '" + cert + "'"), 0);
    const Bytes ref = peer::readFile(p8);
    Bytes refDp, refDq;
    ASSERT_TRUE(crt(ref.data(), static_cast<int32_t>(ref.size()), refDp, refDq));

    const std::string password = "Pa55 w0rd!";
    const char* variants[] = {
        "-legacy",
        "-keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1",
        "-provider legacy -provider default -keypbe PBE-SHA1-RC2-40 -certpbe PBE-SHA1-RC2-40 -macalg sha1",
        "-provider legacy -provider default -keypbe PBE-SHA1-RC2-128 -certpbe PBE-SHA1-3DES -macalg sha1 -iter 5000",
    };
    int n = 0;
    for (const char* v : variants) {
        SCOPED_TRACE(v);
        const std::string out = dir.file("f" + std::to_string(n++) + ".p12");
        ASSERT_EQ(run(std::string("openssl pkcs12 -export ") + v + " -in '" + cert + "' -inkey '" + key +
                      "' -passout 'pass:" + password + "' -out '" + out + "'"),
                  0);
        const Bytes pfx = peer::readFile(out);
        cSecureBuffer got;
        ASSERT_EQ(import(pfx, password.c_str(), got), CR_OK);
        Bytes dP, dQ;
        ASSERT_TRUE(crt(got.data, got.length, dP, dQ));
        EXPECT_EQ(dP, refDp);
        EXPECT_EQ(dQ, refDq);
        cSecureBuffer wrong;
        const CryptoResult rc = import(pfx, "Pa55 w0rd?", wrong);
        EXPECT_TRUE(rc == CR_BAD_PASSWORD || rc == CR_MALFORMED_KEY) << rc;
        EXPECT_TRUE(wrong.empty());
    }

    const std::string aes = dir.file("aes.p12");
    ASSERT_EQ(run("openssl pkcs12 -export -in '" + cert + "' -inkey '" + key + "' -passout 'pass:" + password +
                  "' -out '" + aes + "'"),
              0);
    cSecureBuffer none;
    EXPECT_EQ(import(peer::readFile(aes), password.c_str(), none), CR_UNSUPPORTED_CONTENT);
    EXPECT_TRUE(none.empty());
}

} // namespace
