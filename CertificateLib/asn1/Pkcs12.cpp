// The PKCS #12 reader's parts: the appendix B.2 derivation, the password's
// PKCS #12 form, the SHA-1 PBE parameters and decryption, typed values,
// MacData and bag attributes. The walk over a file is Pkcs12Import.cpp.
#include "CertificateLib/asn1/Pkcs12.h"

#include <cstring>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/asn1/Pkcs12Pbe.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "CertificateLib/hashes/HashAlg.h"

namespace {

// Each path lists the names oid_rowName gives from the root down: the short name where the row has
// one, else the long name. The closing null marks the end for full matches.
const char* const kPathPbe[] = {"pkcs", "12", "pbe", nullptr};
const char* const kPathSha1[] = {"secSIG", "SHA1", nullptr};
const char* const kPathFriendlyName[] = {"pkcs", "9", "friendlyName", nullptr};
const char* const kPathLocalKeyId[] = {"pkcs", "9", "localKeyId", nullptr};

// The content of a PBE AlgorithmIdentifier: identifier, then
// SEQUENCE { salt OCTET STRING, iterations INTEGER }.
CryptoResult readPbeParams(const uint8_t* in, int32_t len, Pkcs12PbeParams& pp)
{
    // p and left are the cursor over the enclosing content: each Parse takes one element and moves
    // them to the next, so the calls must follow the order of the fields.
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
    if ((rc = pkcs12_checkPbeIdentifier(pp.algorithm, &pp.hash, &pp.cipher, &pp.mode)) != CR_OK)
        return rc;
    Asn1Item iter;
    // The salt item only points into the input, which therefore has to stay alive until the keys
    // are derived.
    if ((rc = pp.salt.Parse(params.content, params.contentLength, &p, &left, DER_OCTET_STRING)) != CR_OK)
        return rc;
    if ((rc = iter.ParseInteger(p, left, &p, &left)) != CR_OK)
        return rc;
    if (!pkcs12_onlyEndOfContents(params, p, left))
        return CR_TRAILING_BYTES;
    return pkcs12_readIterations(iter, &pp.iterations);
}

// Absence is not an error: value is then an empty item and the result CR_OK, so a caller has to
// examine the item. If the attribute occurs more than once, the first one decides.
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
        // An indefinite-length SET can end with an end-of-contents element inside its content. In
        // a definite one the same element falls through to the tag check and is refused.
        if (attr.tag == DER_END_OF_CONTENTS && set.indefinite)
            break;
        if (attr.tag != DER_SEQUENCE_OCTET)
            return CR_UNEXPECTED_TAG;
        Asn1Oid type;
        const uint8_t* q;
        int32_t qLeft;
        if ((rc = type.Parse(attr.content, attr.contentLength, &q, &qLeft)) != CR_OK)
            return rc;
        // The cursor already stands behind this attribute, so going on moves to the next one
        // without reading the values.
        if (!type.MatchesPath(path))
            continue;
        Asn1Item values;
        if ((rc = values.Parse(q, qLeft, nullptr, nullptr, -1)) != CR_OK)
            return rc;
        if (values.tag != DER_SET_OCTET)
            return CR_UNEXPECTED_TAG;
        // Takes the first element of the value SET, whatever its tag; further values are ignored.
        return value->Parse(values.content, values.contentLength, nullptr, nullptr, -1);
    }
    return CR_OK;
}

} // namespace

// Accepts rows below pkcs-12-pbe, which need all three numbers, and SHA1, which needs a hash only.
// The three pointers are dereferenced and must not be null. They are written as soon as the
// identifier is found, so they can hold values even when the result is an error.
CryptoResult pkcs12_checkPbeIdentifier(const Asn1Oid& oid, uint8_t* hash, uint8_t* cipher, uint8_t* mode)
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
    // The identifier is registered but of another kind, such as 1.2.840.113549.1.5.13 for PBES2.
    // An unregistered one has already returned CR_OID_PATH_MISMATCH.
    return CR_UNSUPPORTED_CONTENT;
}

CryptoResult pkcs12_readIterations(const Asn1Item& it, uint32_t* out)
{
    int32_t v = 0;
    // GetInt32 returns true when it has no value to give, so the true branch is the failure.
    if (it.GetInt32(&v))
        return kPkcs12IterationsRefused;
    // A negative count turns into a large one, -1 into 4294967295, so one upper bound covers both
    // ends as long as the limit is below 2^31. Zero passes.
    const uint32_t u = static_cast<uint32_t>(v);
    if (u > kPkcs12MaxIterations)
        return kPkcs12IterationsRefused;
    *out = u;
    return CR_OK;
}

// Does everything that needs no password: reads the parameters, looks up the sizes and leaves
// job.rest at the encrypted element that follows the AlgorithmIdentifier.
CryptoResult pkcs12_preparePbe(const uint8_t* in, int32_t len, Pkcs12PbeJob& job)
{
    Asn1Item alg;
    CryptoResult rc = alg.Parse(in, len, &job.rest, &job.restLen, -1);
    if (rc)
        return rc;
    if ((rc = readPbeParams(alg.content, alg.contentLength, job.params)) != CR_OK)
        return rc;
    job.keyLen = sym_getKeySizeById(job.params.cipher, nullptr);
    job.blockLen = sym_getBlockSizeById(job.params.cipher);
    // The sizes become allocation lengths in pkcs12_pbeDecrypt, so a cipher without positive ones
    // stops here.
    if (job.keyLen <= 0 || job.blockLen <= 0)
        return CR_UNKNOWN_CIPHER;
    return CR_OK;
}

// form holds the password bytes as pkcs12_passwordForm builds them; password itself is only tested
// for null. Errors in the parameters are reported before a missing password.
CryptoResult pkcs12_pbeDecrypt(const uint8_t* in, int32_t len, const cPasswordBuffer* password,
                               const cSecureBuffer& form, cSecureBuffer& out)
{
    out.Clear();
    Pkcs12PbeJob job;
    CryptoResult rc = pkcs12_preparePbe(in, len, job);
    if (rc)
        return rc;
    if (!password)
        return CR_BAD_PASSWORD;
    if (form.empty())
        return CR_NO_MEMORY_DER;
    const Pkcs12PbeParams& pp = job.params;
    const int keyLen = job.keyLen, blockLen = job.blockLen;

    SecureBlock<uint8_t> key(static_cast<size_t>(keyLen));
    SecureBlock<uint8_t> iv(static_cast<size_t>(blockLen));
    if (!key || !iv)
        return CR_NO_MEMORY_DER;
    const uint32_t saltLen = static_cast<uint32_t>(pp.salt.contentLength);
    // Key and IV come from the same salt, count and password. Only the purpose byte differs, and
    // it alone makes the two outputs independent of each other.
    rc = pkcs12_deriveKey(key.get(), static_cast<uint32_t>(keyLen), pp.salt.content, saltLen, pp.iterations,
                          form.data, static_cast<uint32_t>(form.length), kPkcs12IdKey, pp.hash);
    if (rc)
        return rc;
    rc = pkcs12_deriveKey(iv.get(), static_cast<uint32_t>(blockLen), pp.salt.content, saltLen, pp.iterations,
                          form.data, static_cast<uint32_t>(form.length), kPkcs12IdIv, pp.hash);
    if (rc)
        return rc;

    const uint8_t* p;
    int32_t left;
    Asn1Item enc;
    // No tag is demanded, so the encrypted bytes may come in an OCTET STRING or under a
    // context-specific tag.
    if ((rc = enc.Parse(job.rest, job.restLen, &p, &left, -1)) != CR_OK)
        return rc;
    if (left > 0)
        return CR_MALFORMED_KEY;

    cSymAlgHandle cipher;
    if ((rc = sym_create(cipher.out(), pp.cipher, key.get(), static_cast<size_t>(keyLen))) != CR_OK)
        return rc;
    if (!cipher)
        return CR_CIPHER_UNAVAILABLE;
    const size_t n = static_cast<size_t>(enc.contentLength);
    if (n && !out.Alloc(n))
        return CR_NO_MEMORY_DER;
    // The cases are OID_MODE_CBC, OID_MODE_CFB and OID_MODE_ECB by number; OFB ends in the default
    // branch.
    switch (pp.mode) {
    case 0:
        rc = sym_cbcDecrypt(cipher.get(), iv.get(), out.data, enc.content, n);
        break;
    case 1:
        rc = sym_cfbInit(cipher.get(), iv.get());
        if (!rc)
            rc = sym_cfbDecrypt(cipher.get(), out.data, enc.content, n);
        break;
    case 2:
        rc = sym_decryptBlocks(cipher.get(), out.data, enc.content, n);
        break;
    default:
        rc = CR_UNKNOWN_CIPHER;
        break;
    }
    if (rc) {
        out.Clear();
        return rc;
    }
    out.length = static_cast<int32_t>(n);
    // Padding: n bytes of value n, 1 to the block size.
    const uint32_t pad = n ? out.data[n - 1] : 0;
    // With 8-byte blocks and n = 16, a last byte of 3 means that bytes 13 to 15 must all be 3 and
    // 13 bytes remain. A value outside the range is what a wrong key typically produces, hence the
    // password code; empty data gives pad 0 and ends here too.
    if (pad < 1 || pad > static_cast<uint32_t>(blockLen) || pad > n) {
        out.Clear();
        return CR_BAD_PASSWORD;
    }
    for (size_t i = n - pad; i < n; ++i)
        if (out.data[i] != pad) {
            out.Clear();
            return CR_MALFORMED_KEY;
        }
    // The padding stays in the buffer behind the shortened length, so it is wiped first.
    mem_wipe(out.data + (n - pad), pad);
    out.length = static_cast<int32_t>(n - pad);
    return CR_OK;
}

// Without an expected type the PKCS #7 data identifier is assumed. The flag compares the text, so
// passing that identifier explicitly sets it as well.
Asn1TypedValue::Asn1TypedValue(const char* expectedDotted)
    : expectedText(expectedDotted ? expectedDotted : "1.2.840.113549.1.7.1"),
      isDefaultType(!expectedDotted || std::strcmp(expectedDotted, "1.2.840.113549.1.7.1") == 0)
{
}

CryptoResult Asn1TypedValue::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen,
                                   const char* const* expectedPath)
{
    // Both are reset so that an object used again shows nothing from an earlier parse; third stays
    // empty when the sequence has only two elements.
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
    // Checked before the value is read, so content of another type gets this code even if what
    // follows is malformed.
    if (expectedPath && !type.MatchesPath(expectedPath))
        return CR_UNSUPPORTED_CONTENT;
    if ((rc = value.Parse(p, left, &p, &left, -1)) != CR_OK)
        return rc;
    if (!pkcs12_onlyEndOfContents(item, p, left)) {
        if ((rc = third.Parse(p, left, &p, &left, -1)) != CR_OK)
            return rc;
        if (!pkcs12_onlyEndOfContents(item, p, left))
            return CR_TRAILING_BYTES;
    }
    return CR_OK;
}

// Reads the digest, the salt and an optional count. When the count is absent the iterations item
// stays empty, and the caller has to supply the default itself.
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
    if (pkcs12_onlyEndOfContents(item, p, left))
        return CR_OK; // iterations absent: the default of 1
    if ((rc = iterations.ParseInteger(p, left, &p, &left)) != CR_OK)
        return rc;
    return pkcs12_onlyEndOfContents(item, p, left) ? CR_OK : CR_TRAILING_BYTES;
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
    // Rounds up to whole 64-byte blocks: an 8-byte salt fills 64 bytes, a 65-byte one 128. Length
    // 0 stays 0, so the fill loop does not run and its modulo never divides by zero.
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

    cHashAlgHandle h;
    CryptoResult rc = hash_create(h.out(), HASH_SHA1);
    if (rc)
        return rc;
    if (!h)
        return CR_NO_MEMORY_DER;
    uint8_t a[u], b[v];
    uint32_t done = 0;
    for (;;) {
        // Even at the largest input lengths the sum is 0xFFFFFFC0, so the cast loses nothing.
        rc = hash_digest(h.get(), a, d, static_cast<uint32_t>(v + iLen));
        for (uint32_t r = 1; !rc && r < iterations; ++r)
            rc = hash_digest(h.get(), a, a, u);
        if (rc)
            break;
        const uint32_t take = outLen - done < u ? outLen - done : u;
        std::memcpy(out + done, a, take);
        done += take;
        if (done >= outLen)
            break;
        // Stretches the digest to 64 bytes: three full copies and its first four bytes.
        for (uint32_t k = 0; k < v; ++k)
            b[k] = a[k % u];
        // I_j = (I_j + B + 1) mod 2^512 for each 64-byte block of I.
        for (size_t j = 0; j < iLen; j += v) {
            // Starting the carry at 1 supplies the + 1. The sum runs from the last byte to the
            // first, so 0xFF + 0x00 + 1 stores 0 and carries 1; the carry out of the first byte is
            // dropped, which is the modulo.
            uint32_t carry = 1;
            for (int k = v - 1; k >= 0; --k) {
                const uint32_t sum = static_cast<uint32_t>(iBlock[j + k]) + b[k] + carry;
                iBlock[j + k] = static_cast<uint8_t>(sum);
                carry = sum >> 8;
            }
        }
    }
    mem_wipe(a, sizeof a);
    mem_wipe(b, sizeof b);
    // A failure in a later round would otherwise leave the first part of the key in the caller's
    // buffer.
    if (rc)
        mem_wipe(out, outLen);
    return rc;
}

// Writes two bytes per character, high byte first, and a two-byte zero terminator: "ab" becomes 00
// 61 00 62 00 00, length 6. False means an empty password or a failed allocation.
bool pkcs12_passwordForm(const cPasswordBuffer& password, cSecureBuffer& out)
{
    out.Clear();
    uint32_t n = 0;
    // wideSize counts bytes, so at least 2 are needed to look at the first character. An empty
    // wide form falls back to the single-byte text.
    if (password.wide && password.wideSize >= 2 && password.wide[0]) {
        const uint32_t room = password.wideSize / 2;
        // Stops at the terminator or at the end of the buffer, so the wide text need not be
        // terminated.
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
            // Each byte is widened with a zero high byte, without any character set conversion.
            p[2 * i] = 0;
            p[2 * i + 1] = password.text[i];
        }
    }
    out.data[2 * n] = 0;
    out.data[2 * n + 1] = 0;
    // The terminator is counted because the derivation hashes it as part of the password.
    out.length = static_cast<int32_t>(2 * n + 2);
    return true;
}
