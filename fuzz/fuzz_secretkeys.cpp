// The secret-key readers of the decoding over key blocks as the key manager
// hands them. The first byte picks the kind: 0 PKCS #12 data (its label,
// then its key under the seeds' password), 1 an OpenPGP secret-key body or
// ring (the next 8 bytes are the key ID the session packet names), 2 a
// decrypted OpenSSH private-key section. The rest is the block.
#include "fuzz/FuzzInput.h"
#include "CertificateLib/PasswordBuffer.h"
#include "CertificateLib/asn1/Asn1.h"
#include "CertificateLib/asn1/Pkcs12.h"
#include "CertificateLib/openpgp/PgpKeys.h"
#include "CertificateLib/pubkey/Pka.h"
#include "CertificateLib/pubkey/SecretKeyBlock.h"

namespace {

void checkInside(const uint8_t* p, int64_t n, const FuzzInput& in)
{
    if (n < 0 || (n > 0 && (p < in.data || p + n > in.data + in.size)))
        __builtin_trap();
}

void pkcs12(const FuzzInput& in)
{
    // The label first, from the attributes the import hands back without a
    // password; then the key.
    cSecureBuffer attributes, keyInfo;
    const CryptoResult rc = pkcs12_import(in.data, in.len(), &attributes, nullptr, &keyInfo, nullptr);
    if (rc != CR_OK && rc != CR_BAD_PASSWORD && rc != CR_ELEMENT_ABSENT)
        return;
    if (!attributes.empty()) {
        // As the decoding reads the label: one SET, its friendlyName a
        // BMPString of whole characters.
        Asn1Item set, name;
        if (set.Parse(attributes.data, attributes.length, nullptr, nullptr, DER_SET_OCTET) == CR_OK &&
            set.GetFriendlyName(&name) == CR_OK && name.element && name.tag == DER_BMP_STRING) {
            if (name.contentLength < 0 || name.content < attributes.data ||
                name.content + name.contentLength > attributes.data + attributes.length)
                __builtin_trap();
        }
    }
    cPasswordBuffer password("test-pass");
    keyInfo.Clear();
    if (pkcs12_import(in.data, in.len(), nullptr, &password, &keyInfo, nullptr) != CR_OK)
        return;
    cPKAHandle key;
    if (skb_keyFromPkcs8(key.out(), keyInfo.data, keyInfo.length) == CR_OK && !key)
        __builtin_trap();
}

// A secret-key body whose string-to-key only costs time (an iterated count
// above 65536 octets) is tried without the passphrase.
bool cheap(const uint8_t* body, int32_t length)
{
    int32_t size = 0;
    if (pgp_getPublicKeySize(body, length, &size, nullptr) != CR_OK || size <= 0 || size + 12 >= length)
        return true;
    const uint8_t* h = body + size;
    return !((h[0] == 254 || h[0] == 255) && h[2] == 3 && h[12] > 0x60);
}

void decrypt(const uint8_t* body, int32_t length)
{
    cPKAHandle key;
    const CryptoResult rc = pgp_decryptSecretKey(key.out(), body, length, nullptr);
    if (rc == CR_BAD_PASSWORD && cheap(body, length))
        pgp_decryptSecretKey(key.out(), body, length, "made pass 2");
}

void openpgp(const FuzzInput& in)
{
    if (in.size < 8)
        return;
    const uint8_t* keyId = in.data;
    const uint8_t* block = in.data + 8;
    const int32_t length = in.len() - 8;
    // A bare secret-key body, else the ring searched for the ID.
    decrypt(block, length);
    const uint8_t* body = nullptr;
    int32_t bodyLength = 0;
    if (skb_findPgpSecretKey(block, length, keyId, &body, &bodyLength) != CR_OK)
        return;
    checkInside(body, bodyLength, in);
    decrypt(body, bodyLength);
}

void ssh(const FuzzInput& in)
{
    const uint8_t* comment = nullptr;
    uint32_t commentLength = 0;
    const cPKAHandle key(skb_keyFromSshSection(in.data, static_cast<uint32_t>(in.size), &comment, &commentLength));
    if (key)
        checkInside(comment, commentLength, in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    if (n < 1)
        return 0;
    const FuzzInput in(d + 1, n - 1);
    switch (d[0] % 3) {
    case 0:
        pkcs12(in);
        break;
    case 1:
        openpgp(in);
        break;
    default:
        ssh(in);
        break;
    }
    return 0;
}
