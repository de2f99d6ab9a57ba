// The PKCS #12 reader: PFX, AuthenticatedSafe, SafeContents, shrouded key
// bags, the SHA-1 PBE decryption and the integrity MAC.
#include "CertificateLib/asn1/Pkcs12.h"

#include <cstring>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/asn1/X509.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "CertificateLib/hashes/HashAlg.h"

namespace {

const char* const kPathPkcs7[] = {"pkcs", "7", nullptr};
const char* const kPathData[] = {"pkcs", "7", "data", nullptr};
const char* const kPathEncryptedData[] = {"pkcs", "7", "encryptedData", nullptr};
const char* const kPathPbe[] = {"pkcs", "12", "pbe", nullptr};
const char* const kPathSha1[] = {"secSIG", "SHA1", nullptr};
const char* const kPathShroudedBag[] = {"pkcs", "12", "bagType", "PKCS8ShroudedKeyBag", nullptr};
const char* const kPathFriendlyName[] = {"pkcs", "9", "friendlyName", nullptr};
const char* const kPathLocalKeyId[] = {"pkcs", "9", "localKeyId", nullptr};

// Nesting of SafeContents inside data ContentInfos that the walk follows.
enum : int { kMaxSafeContentsDepth = 8 };

// The result of a ContentInfo that is still encrypted.
enum : int { kStillEncrypted = 20 };

bool hasTagNumber(const Asn1Item& it, int number) { return (it.tag & DER_TAG_NUMBER_MASK) == number; }

// End-of-contents octets close the content of an indefinite-length element.
bool onlyEndOfContents(const Asn1Item& container, const uint8_t* p, int32_t left)
{
    return left <= 0 || (container.indefinite && left >= 2 && p[0] == 0 && p[1] == 0);
}

// The algorithm bytes of an identifier, checked for the PBE and SHA-1
// branches: 0; 13 not registered; 15 a needed byte absent; 14 another branch.
CryptoResult checkPbeIdentifier(const Asn1Oid& oid, uint8_t* hash, uint8_t* cipher, uint8_t* mode)
{
    const char* text = oid.Text();
    if (!text || oid_getAlgorithm(text, hash, cipher, mode) != CR_OK)
        return CR_OID_PATH_MISMATCH;
    if (oid.MatchesPathPrefix(kPathPbe, 3)) {
        if (*hash == OID_NONE || *cipher == OID_NONE || *mode == OID_NONE)
            return CR_UNKNOWN_ALG_ID;
        return CR_OK;
    }
    if (oid.MatchesPathPrefix(kPathSha1, 2))
        return *hash == OID_NONE ? CR_UNKNOWN_ALG_ID : CR_OK;
    return CR_UNSUPPORTED_CONTENT;
}

// An INTEGER's value as an iteration count: 0; 1 more than four content
// bytes or beyond the accepted maximum.
CryptoResult readIterations(const Asn1Item& it, uint32_t* out)
{
    int32_t v = 0;
    if (it.GetInt32(&v))
        return CR_BUFFER_TOO_SMALL;
    const uint32_t u = static_cast<uint32_t>(v);
    if (u > kPkcs12MaxIterations)
        return CR_BUFFER_TOO_SMALL;
    *out = u;
    return CR_OK;
}

struct PbeParams {
    Asn1Oid algorithm;
    Asn1Item salt;
    uint32_t iterations = 0;
    uint8_t hash = OID_NONE, cipher = OID_NONE, mode = OID_NONE;
};

// The content of a PBE AlgorithmIdentifier: identifier, then
// SEQUENCE { salt OCTET STRING, iterations INTEGER }.
CryptoResult readPbeParams(const uint8_t* in, int32_t len, PbeParams& pp)
{
    const uint8_t* p;
    int32_t left;
    CryptoResult rc = pp.algorithm.Parse(in, len, &p, &left);
    if (rc)
        return rc;
    Asn1Item params;
    if ((rc = params.Parse(p, left, &p, &left, DER_SEQUENCE)) != CR_OK)
        return rc;
    if (left > 0)
        return CR_TRAILING_BYTES;
    // The identifier first, so that parameters of another form (PBES2) end
    // with the code of an unsupported identifier.
    if ((rc = checkPbeIdentifier(pp.algorithm, &pp.hash, &pp.cipher, &pp.mode)) != CR_OK)
        return rc;
    Asn1Item iter;
    if ((rc = pp.salt.Parse(params.content, params.contentLength, &p, &left, DER_OCTET_STRING)) != CR_OK)
        return rc;
    if ((rc = iter.ParseInteger(p, left, &p, &left)) != CR_OK)
        return rc;
    if (!onlyEndOfContents(params, p, left))
        return CR_TRAILING_BYTES;
    return readIterations(iter, &pp.iterations);
}

// AlgorithmIdentifier followed by the encrypted content element, decrypted
// into out with the padding removed.
CryptoResult pbeDecrypt(const uint8_t* in, int32_t len, const cPasswordBuffer* password, cSecureBuffer& out)
{
    out.Clear();
    Asn1Item alg;
    const uint8_t* p;
    int32_t left;
    CryptoResult rc = alg.Parse(in, len, &p, &left, -1);
    if (rc)
        return rc;
    PbeParams pp;
    if ((rc = readPbeParams(alg.content, alg.contentLength, pp)) != CR_OK)
        return rc;
    const int keyLen = sym_getKeySizeById(pp.cipher, nullptr);
    const int blockLen = sym_getBlockSizeById(pp.cipher);
    if (keyLen <= 0 || blockLen <= 0)
        return CR_UNKNOWN_CIPHER;
    if (!password)
        return CR_BAD_PASSWORD;
    cSecureBuffer form;
    if (!pkcs12_passwordForm(*password, form))
        return CR_NO_MEMORY_DER;

    SecureBlock<uint8_t> key(static_cast<size_t>(keyLen));
    SecureBlock<uint8_t> iv(static_cast<size_t>(blockLen));
    if (!key || !iv)
        return CR_NO_MEMORY_DER;
    const uint32_t saltLen = static_cast<uint32_t>(pp.salt.contentLength);
    rc = pkcs12_deriveKey(key.get(), static_cast<uint32_t>(keyLen), pp.salt.content, saltLen, pp.iterations,
                          form.data, static_cast<uint32_t>(form.length), kPkcs12IdKey, pp.hash);
    if (rc)
        return rc;
    rc = pkcs12_deriveKey(iv.get(), static_cast<uint32_t>(blockLen), pp.salt.content, saltLen, pp.iterations,
                          form.data, static_cast<uint32_t>(form.length), kPkcs12IdIv, pp.hash);
    if (rc)
        return rc;

    Asn1Item enc;
    if ((rc = enc.Parse(p, left, &p, &left, -1)) != CR_OK)
        return rc;
    if (left > 0)
        return CR_MALFORMED_KEY;

    cSymAlg* cipher = nullptr;
    if ((rc = sym_create(&cipher, pp.cipher, key.get(), static_cast<size_t>(keyLen))) != CR_OK)
        return rc;
    if (!cipher)
        return CR_CIPHER_UNAVAILABLE;
    const size_t n = static_cast<size_t>(enc.contentLength);
    if (n && !out.Alloc(n)) {
        sym_destroy(cipher);
        return CR_NO_MEMORY_DER;
    }
    switch (pp.mode) {
    case 0:
        rc = sym_cbcDecrypt(cipher, iv.get(), out.data, enc.content, n);
        break;
    case 1:
        rc = sym_cfbInit(cipher, iv.get());
        if (!rc)
            rc = sym_cfbDecrypt(cipher, out.data, enc.content, n);
        break;
    case 2:
        rc = sym_decryptBlocks(cipher, out.data, enc.content, n);
        break;
    default:
        rc = CR_UNKNOWN_CIPHER;
        break;
    }
    sym_destroy(cipher);
    if (rc) {
        out.Clear();
        return rc;
    }
    out.length = static_cast<int32_t>(n);
    // Padding: n bytes of value n, 1 to the block size.
    const uint32_t pad = n ? out.data[n - 1] : 0;
    if (pad < 1 || pad > static_cast<uint32_t>(blockLen) || pad > n) {
        out.Clear();
        return CR_BAD_PASSWORD;
    }
    for (size_t i = n - pad; i < n; ++i)
        if (out.data[i] != pad) {
            out.Clear();
            return CR_MALFORMED_KEY;
        }
    mem_wipe(out.data + (n - pad), pad);
    out.length = static_cast<int32_t>(n - pad);
    return CR_OK;
}

// The content of a ContentInfo (type identifier, [0]) into inner: 0 for
// data (the octets), 20 for encryptedData (AlgorithmIdentifier and the
// encrypted content, still encrypted), 14 another type.
CryptoResult readContentInfo(const uint8_t* in, int32_t len, cSecureBuffer& inner)
{
    inner.Clear();
    Asn1Oid type;
    const uint8_t* p;
    int32_t left;
    CryptoResult rc = type.Parse(in, len, &p, &left);
    if (rc)
        return rc;
    Asn1Item explicitContent;
    if ((rc = explicitContent.Parse(p, left, &p, &left, -1)) != CR_OK)
        return rc;
    if (type.MatchesPath(kPathData)) {
        Asn1Item octets;
        rc = octets.Parse(explicitContent.content, explicitContent.contentLength, &p, &left, DER_OCTET_STRING);
        if (rc != CR_OK)
            return rc;
        if (!onlyEndOfContents(explicitContent, p, left))
            return CR_TRAILING_BYTES;
        if (!(octets.tag & DER_CONSTRUCTED)) {
            if (octets.contentLength && !inner.Assign(octets.content, static_cast<size_t>(octets.contentLength)))
                return CR_NO_MEMORY_DER;
            return CR_OK;
        }
        // Constructed: the primitive parts joined.
        p = octets.content;
        left = octets.contentLength;
        while (left > 0) {
            Asn1Item part;
            if ((rc = part.Parse(p, left, &p, &left, -1)) != CR_OK)
                return rc;
            if (part.tag == DER_END_OF_CONTENTS)
                break; // end of contents
            if (part.contentLength == 0)
                continue;
            if (part.tag != DER_OCTET_STRING) {
                if (left > 0)
                    return CR_UNEXPECTED_TAG;
                break;
            }
            if (inner.Append(part.content, static_cast<size_t>(part.contentLength)) !=
                static_cast<size_t>(part.contentLength))
                return CR_NO_MEMORY_DER;
        }
        return CR_OK;
    }
    if (type.MatchesPath(kPathEncryptedData)) {
        Asn1Item encryptedData, version, eci;
        rc = encryptedData.Parse(explicitContent.content, explicitContent.contentLength, nullptr, nullptr,
                                 DER_SEQUENCE);
        if (rc != CR_OK)
            return rc;
        if ((rc = version.ParseInteger(encryptedData.content, encryptedData.contentLength, &p, &left)) != CR_OK)
            return rc;
        if (version.CompareInteger(0) != 0)
            return CR_BAD_VERSION;
        if ((rc = eci.Parse(p, left, &p, &left, DER_SEQUENCE)) != CR_OK)
            return rc;
        if (!onlyEndOfContents(encryptedData, p, left))
            return CR_MALFORMED_KEY;
        Asn1Oid contentType;
        if ((rc = contentType.Parse(eci.content, eci.contentLength, &p, &left)) != CR_OK)
            return rc;
        if (left > 0 && !inner.Assign(p, static_cast<size_t>(left)))
            return CR_NO_MEMORY_DER;
        return kStillEncrypted;
    }
    return CR_UNSUPPORTED_CONTENT;
}

// One PKCS8ShroudedKeyBag element: its attribute SET into attributes, the
// decrypted PrivateKeyInfo into key.
CryptoResult readShroudedKeyBag(const Asn1Item& bag, const cPasswordBuffer* password, cSecureBuffer& key,
                                cSecureBuffer& attributes)
{
    if (bag.tag != DER_SEQUENCE_OCTET)
        return CR_UNEXPECTED_TAG;
    Asn1Oid bagId;
    const uint8_t* p;
    int32_t left;
    CryptoResult rc = bagId.Parse(bag.content, bag.contentLength, &p, &left);
    if (rc)
        return rc;
    if (!bagId.MatchesPath(kPathShroudedBag))
        return CR_DER_ENCODING;
    attributes.Clear();
    Asn1Item value;
    if (value.Parse(p, left, &p, &left, -1) != CR_OK || !value.IsContextSpecific() || value.GetContextNumber() != 0)
        return CR_MALFORMED_KEY;
    if (!onlyEndOfContents(bag, p, left)) {
        Asn1Item set;
        if (set.Parse(p, left, &p, &left, DER_SET) != CR_OK || !onlyEndOfContents(bag, p, left))
            return CR_MALFORMED_KEY;
        if (!attributes.Assign(set.element, static_cast<size_t>(set.elementSize)))
            return CR_NO_MEMORY_DER;
    }
    Asn1Item epki;
    if (epki.Parse(value.content, value.contentLength, &p, &left, -1) != CR_OK || epki.tag != DER_SEQUENCE_OCTET ||
        !onlyEndOfContents(value, p, left))
        return CR_TRAILING_BYTES;
    return pbeDecrypt(epki.content, epki.contentLength, password, key);
}

// A SafeContents (or the AuthenticatedSafe) element.
CryptoResult walkSafeContents(const uint8_t* in, int32_t len, cSecureBuffer& key, const cPasswordBuffer* password,
                              cSecureBuffer& attributes, int32_t startIndex, int depth)
{
    if (depth > kMaxSafeContentsDepth)
        return CR_UNSUPPORTED_CONTENT;
    Asn1Item seq;
    const uint8_t* p;
    int32_t left;
    CryptoResult rc = seq.Parse(in, len, &p, &left, DER_SEQUENCE);
    if (rc)
        return rc;
    if (left > 0)
        return CR_TRAILING_BYTES;
    CryptoResult result = CR_ELEMENT_ABSENT;
    p = seq.content;
    left = seq.contentLength;
    for (int32_t index = 0; left > 0; ++index) {
        Asn1Item element;
        if ((rc = element.Parse(p, left, &p, &left, -1)) != CR_OK)
            return rc;
        if (element.tag == DER_END_OF_CONTENTS && seq.indefinite)
            break; // end of contents
        if (!hasTagNumber(element, DER_SEQUENCE))
            return CR_UNEXPECTED_TAG;
        Asn1Oid id;
        if ((rc = id.Parse(element.content, element.contentLength)) != CR_OK)
            return rc;
        if (id.MatchesPathPrefix(kPathPkcs7, 2)) {
            if (index < startIndex)
                continue;
            cSecureBuffer inner;
            rc = readContentInfo(element.content, element.contentLength, inner);
            if (rc == kStillEncrypted) {
                rc = pbeDecrypt(inner.data, inner.length, password, key);
                if (rc == CR_OK)
                    return CR_OK;
                result = rc;
                continue;
            }
            if (rc)
                return rc;
            rc = walkSafeContents(inner.data, inner.length, key, password, attributes, 0, depth + 1);
            if (rc && rc != CR_ELEMENT_ABSENT)
                return rc;
            if (!key.empty() || !attributes.empty())
                return CR_OK;
            continue;
        }
        if (!id.MatchesPath(kPathShroudedBag))
            return CR_UNSUPPORTED_CONTENT;
        if (index >= startIndex) {
            if ((rc = readShroudedKeyBag(element, password, key, attributes)) != CR_OK)
                return rc;
            result = CR_OK;
        }
    }
    return result;
}

// MacData element over the AuthenticatedSafe octets.
CryptoResult checkMac(const uint8_t* in, int32_t len, const cPasswordBuffer* password, const cSecureBuffer& octets)
{
    MacData md;
    CryptoResult rc = md.Parse(in, len);
    if (rc)
        return rc;
    cSecureBuffer form;
    if (!password || !pkcs12_passwordForm(*password, form))
        return CR_BAD_PASSWORD;
    uint8_t hash = OID_NONE, cipher = OID_NONE, mode = OID_NONE;
    if ((rc = checkPbeIdentifier(md.mac.digestAlgorithm.algorithm, &hash, &cipher, &mode)) != CR_OK)
        return rc;
    if (hash != HASH_SHA1)
        return CR_MALFORMED_KEY;
    uint32_t iterations = 1;
    if (md.iterations.element && (rc = readIterations(md.iterations, &iterations)) != CR_OK)
        return rc;
    uint8_t macKey[20], mac[20];
    rc = pkcs12_deriveKey(macKey, sizeof macKey, md.macSalt.content, static_cast<uint32_t>(md.macSalt.contentLength),
                          iterations, form.data, static_cast<uint32_t>(form.length), kPkcs12IdMac, HASH_SHA1);
    if (!rc)
        rc = hash_hmacSha1(octets.data, static_cast<uint32_t>(octets.length), macKey, sizeof macKey, mac);
    mem_wipe(macKey, sizeof macKey);
    if (rc) {
        mem_wipe(mac, sizeof mac);
        return rc;
    }
    uint8_t diff = md.mac.digest.contentLength == 20 ? 0 : 1;
    if (!diff)
        for (int i = 0; i < 20; ++i)
            diff |= static_cast<uint8_t>(mac[i] ^ md.mac.digest.content[i]);
    mem_wipe(mac, sizeof mac);
    return diff ? CR_BAD_PASSWORD : CR_OK;
}

// One pass over the PFX with the given start index.
CryptoResult readPfx(const uint8_t* in, int32_t len, int32_t startIndex, const cPasswordBuffer* password,
                     cSecureBuffer& key, cSecureBuffer& attributes)
{
    Asn1Item pfx, version, authSafe;
    const uint8_t* p;
    int32_t left;
    CryptoResult rc = pfx.Parse(in, len, nullptr, nullptr, DER_SEQUENCE);
    if (rc)
        return rc;
    if ((rc = version.ParseInteger(pfx.content, pfx.contentLength, &p, &left)) != CR_OK)
        return rc;
    if (version.CompareInteger(3) != 0)
        return CR_BAD_VERSION;
    if ((rc = authSafe.Parse(p, left, &p, &left, DER_SEQUENCE)) != CR_OK)
        return rc;
    Asn1Oid type;
    if ((rc = type.Parse(authSafe.content, authSafe.contentLength)) != CR_OK)
        return rc;
    if (!type.MatchesPathPrefix(kPathPkcs7, 2))
        return CR_UNSUPPORTED_CONTENT;
    cSecureBuffer octets;
    if ((rc = readContentInfo(authSafe.content, authSafe.contentLength, octets)) != CR_OK)
        return rc;
    if ((rc = walkSafeContents(octets.data, octets.length, key, password, attributes, startIndex, 0)) != CR_OK)
        return rc;
    if (!onlyEndOfContents(pfx, p, left)) {
        const uint8_t* q;
        int32_t after;
        Asn1Item macElement;
        if ((rc = macElement.Parse(p, left, &q, &after, -1)) != CR_OK)
            return rc;
        if (!onlyEndOfContents(pfx, q, after))
            return CR_TRAILING_BYTES;
        if ((rc = checkMac(p, left - after, password, octets)) != CR_OK)
            return rc;
    }
    return CR_OK;
}

CryptoResult findAttribute(const Asn1Item& set, const char* const* path, Asn1Item* value)
{
    if (!value)
        return CR_NULL_ARGUMENT;
    *value = Asn1Item();
    if (!set.element || (set.contentLength > 0 && !set.content))
        return CR_DER_ENCODING;
    const uint8_t* p = set.content;
    int32_t left = set.contentLength;
    while (left > 0) {
        Asn1Item attr;
        CryptoResult rc = attr.Parse(p, left, &p, &left, -1);
        if (rc)
            return rc;
        if (attr.tag == DER_END_OF_CONTENTS && set.indefinite)
            break;
        if (attr.tag != DER_SEQUENCE_OCTET)
            return CR_UNEXPECTED_TAG;
        Asn1Oid type;
        const uint8_t* q;
        int32_t qLeft;
        if ((rc = type.Parse(attr.content, attr.contentLength, &q, &qLeft)) != CR_OK)
            return rc;
        if (!type.MatchesPath(path))
            continue;
        Asn1Item values;
        if ((rc = values.Parse(q, qLeft, nullptr, nullptr, -1)) != CR_OK)
            return rc;
        if (values.tag != DER_SET_OCTET)
            return CR_UNEXPECTED_TAG;
        return value->Parse(values.content, values.contentLength, nullptr, nullptr, -1);
    }
    return CR_OK;
}

} // namespace

Asn1TypedValue::Asn1TypedValue(const char* expectedDotted)
    : expectedText(expectedDotted ? expectedDotted : "1.2.840.113549.1.7.1"),
      isDefaultType(!expectedDotted || std::strcmp(expectedDotted, "1.2.840.113549.1.7.1") == 0)
{
}

CryptoResult Asn1TypedValue::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen,
                                   const char* const* expectedPath)
{
    value = Asn1Item();
    third = Asn1Item();
    CryptoResult rc = item.Parse(in, len, rest, restLen, -1);
    if (rc)
        return rc;
    if (item.tag != DER_SEQUENCE_OCTET)
        return CR_UNEXPECTED_TAG;
    const uint8_t* p;
    int32_t left;
    if ((rc = type.Parse(item.content, item.contentLength, &p, &left)) != CR_OK)
        return rc;
    if (expectedPath && !type.MatchesPath(expectedPath))
        return CR_UNSUPPORTED_CONTENT;
    if ((rc = value.Parse(p, left, &p, &left, -1)) != CR_OK)
        return rc;
    if (!onlyEndOfContents(item, p, left)) {
        if ((rc = third.Parse(p, left, &p, &left, -1)) != CR_OK)
            return rc;
        if (!onlyEndOfContents(item, p, left))
            return CR_TRAILING_BYTES;
    }
    return CR_OK;
}

CryptoResult MacData::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen)
{
    iterations = Asn1Item();
    CryptoResult rc = item.Parse(in, len, rest, restLen, DER_SEQUENCE);
    if (rc)
        return rc;
    const uint8_t* p;
    int32_t left;
    if ((rc = mac.Parse(item.content, item.contentLength, &p, &left)) != CR_OK)
        return rc;
    if ((rc = macSalt.Parse(p, left, &p, &left, -1)) != CR_OK)
        return rc;
    if (onlyEndOfContents(item, p, left))
        return CR_OK; // iterations absent: the default of 1
    if ((rc = iterations.ParseInteger(p, left, &p, &left)) != CR_OK)
        return rc;
    return onlyEndOfContents(item, p, left) ? CR_OK : CR_TRAILING_BYTES;
}

CryptoResult Asn1Item::GetFriendlyName(Asn1Item* value) const { return findAttribute(*this, kPathFriendlyName, value); }

CryptoResult Asn1Item::GetLocalKeyId(Asn1Item* value) const { return findAttribute(*this, kPathLocalKeyId, value); }

CryptoResult pkcs12_deriveKey(uint8_t* out, uint32_t outLen, const uint8_t* salt, uint32_t saltLen,
                              uint32_t iterations, const uint8_t* password, uint32_t passwordLen, uint8_t purpose,
                              uint32_t hashId)
{
    if (outLen == 0)
        return CR_OK;
    if (hashId != OID_NONE && hashId != HASH_SHA1)
        return CR_UNKNOWN_HASH;
    if (!out || (saltLen && !salt) || (passwordLen && !password))
        return CR_BAD_ARGUMENT;
    enum : uint32_t { u = 20, v = 64 };
    // Each input is at most 2^31 bytes: the rounded lengths fit 32 bits.
    if (saltLen > 0x7FFFFFC0u || passwordLen > 0x7FFFFFC0u)
        return CR_BAD_ARGUMENT;
    const uint32_t sLen = (saltLen + v - 1) / v * v;
    const uint32_t pLen = (passwordLen + v - 1) / v * v;
    const size_t iLen = static_cast<size_t>(sLen) + pLen;
    SecureBlock<uint8_t> buf(v + iLen); // D || I
    if (!buf)
        return CR_NO_MEMORY_DER;
    uint8_t* d = buf.get();
    uint8_t* iBlock = d + v;
    std::memset(d, purpose, v);
    for (uint32_t k = 0; k < sLen; ++k)
        iBlock[k] = salt[k % saltLen];
    for (uint32_t k = 0; k < pLen; ++k)
        iBlock[sLen + k] = password[k % passwordLen];

    cHashAlg* h = nullptr;
    CryptoResult rc = hash_create(&h, HASH_SHA1);
    if (rc)
        return rc;
    if (!h)
        return CR_NO_MEMORY_DER;
    uint8_t a[u], b[v];
    uint32_t done = 0;
    for (;;) {
        rc = hash_digest(h, a, d, static_cast<uint32_t>(v + iLen));
        for (uint32_t r = 1; !rc && r < iterations; ++r)
            rc = hash_digest(h, a, a, u);
        if (rc)
            break;
        const uint32_t take = outLen - done < u ? outLen - done : u;
        std::memcpy(out + done, a, take);
        done += take;
        if (done >= outLen)
            break;
        for (uint32_t k = 0; k < v; ++k)
            b[k] = a[k % u];
        // I_j = (I_j + B + 1) mod 2^512 for each 64-byte block of I.
        for (size_t j = 0; j < iLen; j += v) {
            uint32_t carry = 1;
            for (int k = v - 1; k >= 0; --k) {
                const uint32_t sum = static_cast<uint32_t>(iBlock[j + k]) + b[k] + carry;
                iBlock[j + k] = static_cast<uint8_t>(sum);
                carry = sum >> 8;
            }
        }
    }
    hash_destroy(h);
    mem_wipe(a, sizeof a);
    mem_wipe(b, sizeof b);
    if (rc)
        mem_wipe(out, outLen);
    return rc;
}

bool pkcs12_passwordForm(const cPasswordBuffer& password, cSecureBuffer& out)
{
    out.Clear();
    uint32_t n = 0;
    if (password.wide && password.wideSize >= 2 && password.wide[0]) {
        const uint32_t room = password.wideSize / 2;
        while (n < room && password.wide[n])
            ++n;
        uint8_t* p = out.Alloc(static_cast<size_t>(n) * 2 + 2);
        if (!p)
            return false;
        for (uint32_t i = 0; i < n; ++i)
            byteorder::store16be(p + 2 * i, password.wide[i]);
    } else {
        n = password.GetTextLength();
        if (n == 0)
            return false;
        uint8_t* p = out.Alloc(static_cast<size_t>(n) * 2 + 2);
        if (!p)
            return false;
        for (uint32_t i = 0; i < n; ++i) {
            p[2 * i] = 0;
            p[2 * i + 1] = password.text[i];
        }
    }
    out.data[2 * n] = 0;
    out.data[2 * n + 1] = 0;
    out.length = static_cast<int32_t>(2 * n + 2);
    return true;
}

CryptoResult pkcs12_import(const uint8_t* pfx, int32_t len, cSecureBuffer* attributesOut,
                           const cPasswordBuffer* password, cSecureBuffer* keyOut, cSecureBuffer* certificateOut)
{
    if (!pfx || len <= 0)
        return CR_TRAILING_BYTES;
    bool keyFound = false, certificateFound = false;
    for (int32_t count = 0;; ++count) {
        cSecureBuffer key, attributes;
        const CryptoResult rc = readPfx(pfx, len, count, password, key, attributes);
        if (!attributes.empty() && attributesOut) {
            Asn1Item a;
            if (a.Parse(attributes.data, attributes.length) == CR_OK &&
                !attributesOut->Assign(a.element, static_cast<size_t>(a.elementSize)))
                return CR_NO_MEMORY_DER;
        }
        if (rc == CR_BAD_PASSWORD)
            return rc;
        if (rc == CR_ELEMENT_ABSENT) {
            if (keyOut && !keyFound)
                return CR_ELEMENT_ABSENT;
            if (!certificateOut || certificateFound)
                return CR_OK;
            return CR_ELEMENT_ABSENT;
        }
        if (rc)
            return rc;
        Pkcs8PrivateKeyInfo info;
        if (info.Parse(key.data, key.length) == CR_OK) {
            keyFound = true;
            if (keyOut && !keyOut->Assign(info.item.element, static_cast<size_t>(info.item.elementSize)))
                return CR_NO_MEMORY_DER;
            continue;
        }
        Asn1Item outer;
        Asn1TypedValue tv;
        if (outer.Parse(key.data, key.length) == CR_OK && tv.Parse(outer.content, outer.contentLength) == CR_OK) {
            certificateFound = true;
            if (certificateOut && !certificateOut->Assign(outer.element, static_cast<size_t>(outer.elementSize)))
                return CR_NO_MEMORY_DER;
        }
    }
}
