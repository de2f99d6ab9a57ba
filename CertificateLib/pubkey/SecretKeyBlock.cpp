#include "CertificateLib/pubkey/SecretKeyBlock.h"

#include <cstring>

#include "CertificateLib/asn1/X509.h"
#include "CertificateLib/openpgp/PgpKeys.h"
#include "CertificateLib/pubkey/Pka.h"

CryptoResult skb_keyFromPkcs8(cPKA** out, const uint8_t* der, int32_t length)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    if (!der || length <= 0)
        return CR_BAD_ARGUMENT;
    Pkcs8PrivateKeyInfo info;
    CryptoResult rc = info.Parse(der, length);
    if (rc != CR_OK)
        return rc;
    cPKAHandle key;
    rc = pka_createPrivateFromPkcs8(key.out(), info);
    if (rc == CR_OK && !key)
        rc = CR_BAD_ARGUMENT;
    if (rc != CR_OK)
        return rc;
    *out = key.release();
    return CR_OK;
}

CryptoResult skb_findPgpSecretKey(const uint8_t* ring, int32_t length, const uint8_t keyId[8], const uint8_t** body,
                                  int32_t* bodyLength)
{
    if (!body || !bodyLength)
        return CR_BAD_ARGUMENT;
    *body = nullptr;
    *bodyLength = 0;
    PgpKeyRecord record;
    PgpKeyRecord* sub = nullptr;
    const CryptoResult rc = pgp_findKey(&record, keyId, ring, length, 1, &sub);
    if (rc != CR_OK)
        return rc;
    const PgpKeyRecord* match = sub ? sub : &record;
    *body = match->body;
    *bodyLength = match->bodyLength;
    return CR_OK;
}

cPKA* skb_keyFromSshSection(const uint8_t* section, uint32_t length, const uint8_t** comment,
                            uint32_t* commentLength)
{
    if (!section)
        return nullptr;
    // The section opens with its two equal check words; the key reader
    // takes what follows them.
    if (length >= 8 && std::memcmp(section, section + 4, 4) == 0) {
        section += 8;
        length -= 8;
    }
    return ssh_createPrivateRsa(section, length, comment, commentLength);
}
