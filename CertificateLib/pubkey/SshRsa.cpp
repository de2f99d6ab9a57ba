// SSH RSA keys: the "ssh-rsa" public-key blob (RFC 4253 section 6.6), the
// openssh-key-v1 container around it, and the unencrypted OpenSSH private
// section. Every length on the wire is 32 bits: it is compared with the
// bytes that remain, never added to a pointer first.
#include "CertificateLib/pubkey/SshRsa.h"

#include <cstring>

#include "CertificateLib/ByteOrder.h"

namespace {

const uint8_t kSshRsa[7] = {'s', 's', 'h', '-', 'r', 's', 'a'};
const uint8_t kContainerMagic[15] = {'o', 'p', 'e', 'n', 's', 's', 'h', '-', 'k', 'e', 'y', '-', 'v', '1', 0};

// A read position over the caller's bytes.
struct SshReader {
    const uint8_t* p;
    uint32_t left;

    bool U32(uint32_t* v)
    {
        if (left < 4)
            return false;
        *v = byteorder::load32be(p);
        p += 4;
        left -= 4;
        return true;
    }
    bool String(const uint8_t** s, uint32_t* n)
    {
        uint32_t len;
        if (!U32(&len) || len > left)
            return false;
        *s = p;
        *n = len;
        p += len;
        left -= len;
        return true;
    }
    // An unsigned magnitude; a zero length gives zero.
    bool Mpint(BigNum& v)
    {
        const uint8_t* s;
        uint32_t n;
        if (!String(&s, &n))
            return false;
        return bn_fromBytes(v, n ? s : nullptr, n) == CR_OK;
    }
    bool TypeIsRsa()
    {
        const uint8_t* s;
        uint32_t n;
        return String(&s, &n) && n == sizeof kSshRsa && std::memcmp(s, kSshRsa, sizeof kSshRsa) == 0;
    }
};

// Content bytes of the mpint of a number of b significant bits: room for
// the sign, so a top bit on a byte boundary gets a leading 00.
uint32_t mpintContent(const BigNum& v) { return (bn_bitLength(v) + 8) / 8; }

bool putMpint(uint8_t*& p, const BigNum& v)
{
    const uint32_t n = mpintContent(v);
    byteorder::store32be(p, n);
    p += 4;
    if (bn_toBytes(p, n, v) != CR_OK)
        return false;
    p += n;
    return true;
}

} // namespace

CryptoResult ssh_writeRsaPublicBlob(const RsaPublicKey* key, uint8_t* out, uint32_t* ioLen)
{
    if (!ioLen || !key || !key->n || !key->e)
        return CR_ARITHMETIC;
    const uint64_t size = 11u + 4u + static_cast<uint64_t>(mpintContent(*key->e)) + 4u + mpintContent(*key->n);
    if (size > 0x7FFFFFFFu)
        return CR_ARITHMETIC;
    if (!out || *ioLen < size) {
        *ioLen = static_cast<uint32_t>(size);
        return CR_BUFFER_TOO_SMALL;
    }
    uint8_t* p = out;
    const uint8_t head[4] = {0, 0, 0, 7};
    std::memcpy(p, head, 4);
    std::memcpy(p + 4, kSshRsa, 7);
    p += 11;
    if (!putMpint(p, *key->e) || !putMpint(p, *key->n))
        return CR_ARITHMETIC;
    *ioLen = static_cast<uint32_t>(size);
    return CR_OK;
}

CryptoResult ssh_readRsaPublicKey(RsaPublicKey** out, const uint8_t* data, uint32_t len)
{
    if (!out)
        return CR_WRONG_KEY;
    *out = nullptr;
    RsaPublicKey* k = nullptr;
    CryptoResult rc = rsa_newPublicKey(&k);
    if (rc)
        return rc;
    SshReader r{data, data ? len : 0};
    bool ok = true;
    if (r.left >= sizeof kContainerMagic && std::memcmp(r.p, kContainerMagic, sizeof kContainerMagic) == 0) {
        // openssh-key-v1: cipher, KDF and its options (not examined, so an
        // encrypted container still yields its public key), one key, and
        // the public-key blob.
        r.p += sizeof kContainerMagic;
        r.left -= static_cast<uint32_t>(sizeof kContainerMagic);
        const uint8_t* s;
        uint32_t n, count;
        ok = r.String(&s, &n) && r.String(&s, &n) && r.String(&s, &n) && r.U32(&count) && count == 1 &&
             r.String(&s, &n);
        if (ok)
            r = SshReader{s, n};
    }
    ok = ok && r.TypeIsRsa() && r.Mpint(*k->e) && r.Mpint(*k->n);
    rc = ok ? rsa_checkPublicKey(k) : CR_WRONG_KEY;
    if (rc) {
        rsa_freePublicKey(&k);
        return rc;
    }
    *out = k;
    return CR_OK;
}

CryptoResult ssh_readRsaPrivateSection(RsaPrivateKey** out, const uint8_t* data, uint32_t len,
                                       const uint8_t** comment, uint32_t* commentLen)
{
    if (comment)
        *comment = nullptr;
    if (commentLen)
        *commentLen = 0;
    if (!out)
        return CR_WRONG_KEY;
    *out = nullptr;
    RsaPrivateKey* k = nullptr;
    CryptoResult rc = rsa_newPrivateKey(&k);
    if (rc)
        return rc;
    SshReader r{data, data ? len : 0};
    const uint8_t* text = nullptr;
    uint32_t textLen = 0;
    bool ok = r.TypeIsRsa() && r.Mpint(*k->n) && r.Mpint(*k->e) && r.Mpint(*k->d) && r.Mpint(*k->qInv) &&
              r.Mpint(*k->p) && r.Mpint(*k->q) && r.String(&text, &textLen);
    // Padding: 01 02 03 ... up to the end, any count (none included).
    for (uint32_t i = 0; ok && i < r.left; ++i)
        ok = r.p[i] == static_cast<uint8_t>(i + 1);
    rc = ok ? rsa_checkPrivateKey(k) : CR_WRONG_KEY;
    if (rc) {
        rsa_freePrivateKey(&k);
        return rc;
    }
    if (comment)
        *comment = text;
    if (commentLen)
        *commentLen = textLen;
    *out = k;
    return CR_OK;
}
