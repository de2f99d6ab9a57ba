// The public-key object family, its factory tables and the flat pka_*
// interface.
#include "CertificateLib/pubkey/Pka.h"

#include <cstring>
#include <new>

#include "CertificateLib/RandomPool.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/pubkey/PkDer.h"
#include "CertificateLib/pubkey/Pkcs1.h"
#include "CertificateLib/pubkey/SshRsa.h"

// ---- base ----

cPKA::cPKA() : algorithm_(0), creationTime_(0), validity_(0), keyRecord_(nullptr), keySize_(0) {}

cPKA::~cPKA() { algorithm_ = 0; }

int32_t cPKA::GetKeySize() { return 0; }
int32_t cPKA::GetElementSize() { return GetKeySize(); }
CryptoResult cPKA::EncryptMpi(uint8_t*, int32_t*, const uint8_t*, int32_t) { return CR_PKA_FAILED; }
CryptoResult cPKA::EncryptDer(uint8_t*, int32_t*, const uint8_t*, int32_t) { return CR_PKA_FAILED; }
CryptoResult cPKA::VerifyMpi(const uint8_t*, int32_t, const uint8_t*, int32_t) { return CR_PKA_FAILED; }
CryptoResult cPKA::VerifyDer(const uint8_t*, int32_t, const uint8_t*, int32_t) { return CR_PKA_FAILED; }
CryptoResult cPKA::RecoverMpi(const uint8_t*, int32_t, uint8_t*, int32_t*) { return CR_PKA_FAILED; }
CryptoResult cPKA::DecryptMpi(uint8_t*, int32_t*, const uint8_t*, int32_t) { return CR_PKA_FAILED; }
CryptoResult cPKA::RecoverDer(const uint8_t*, int32_t, uint8_t*, int32_t*) { return CR_PKA_FAILED; }
CryptoResult cPKA::DecryptDer(uint8_t*, int32_t*, const uint8_t*, int32_t) { return CR_PKA_FAILED; }
CryptoResult cPKA::SignMpi(uint8_t*, int32_t*, const uint8_t*, int32_t) { return CR_PKA_FAILED; }
CryptoResult cPKA::SignDer(uint8_t*, int32_t*, const uint8_t*, int32_t) { return CR_PKA_FAILED; }
CryptoResult cPKA::ExportMpi(uint8_t*, int32_t*) { return CR_PKA_FAILED; }
CryptoResult cPKA::ExportDer(uint8_t*, int32_t*) { return CR_PKA_FAILED; }
CryptoResult cPKA::ExportSshBlob(uint8_t*, int32_t*) { return CR_PKA_FAILED; }
CryptoResult cPKA::GetPublicKey(cPKA**) { return CR_PKA_FAILED; }

namespace {

// Size protocol: 1 with the needed size when the buffer is absent or short.
bool tooSmall(uint8_t* out, int32_t* ioLen, int32_t need)
{
    if (!out || *ioLen < need) {
        *ioLen = need;
        return true;
    }
    return false;
}

int32_t octetStringSize(int32_t k) { return static_cast<int32_t>(pkder::elementSize(static_cast<size_t>(k))); }

// Content of a DER OCTET STRING that must be exactly k bytes; null otherwise.
const uint8_t* octetStringOf(const uint8_t* data, int32_t len, int32_t k)
{
    if (!data || len < 0)
        return nullptr;
    Asn1Item it;
    if (it.Parse(data, len, nullptr, nullptr, DER_OCTET_STRING) != CR_OK || it.indefinite || it.contentLength != k)
        return nullptr;
    return it.content;
}

// Writes an OCTET STRING header for k content bytes; returns the content
// position, or null when the element cannot be prepared.
uint8_t* prepareOctetString(uint8_t* out, int32_t room, int32_t k)
{
    Asn1Item it;
    const int32_t size = it.PrepareWrite(DER_OCTET_STRING, k);
    if (size <= 0 || size > room)
        return nullptr;
    int32_t pos = 0;
    if (!it.WriteHeader(out, room, &pos))
        return nullptr;
    return const_cast<uint8_t*>(it.content);
}

bool isNullElement(const Asn1Item& it)
{
    return it.element && (it.tag & DER_TAG_NUMBER_MASK) == DER_NULL && it.contentLength == 0;
}

// Strict PKCS #1 v1.5 signature check of a recovered block of k bytes:
// 00 01, at least eight FF, 00, then T. T must equal the digest, or be the
// DER DigestInfo of a registered hash identifier (parameters NULL or absent)
// over exactly this digest.
CryptoResult checkSignatureBlock(const uint8_t* block, int32_t k, const uint8_t* digest, int32_t digestLen)
{
    if (k < 11 || block[0] != 0 || block[1] != 1)
        return CR_VERIFY_FAILED;
    int32_t i = 2;
    while (i < k && block[i] == 0xFF)
        ++i;
    if (i - 2 < 8 || i >= k || block[i] != 0)
        return CR_VERIFY_FAILED;
    const uint8_t* t = block + i + 1;
    const int32_t tLen = k - i - 1;
    if (tLen == digestLen && std::memcmp(t, digest, static_cast<size_t>(digestLen)) == 0)
        return CR_OK;
    DigestInfo di;
    if (tLen < 2 || di.Parse(t, tLen) != CR_OK)
        return CR_VERIFY_FAILED;
    const OidEntry* row = di.digestAlgorithm.row;
    if (!row || row->algorithm[0] == OID_NONE || !di.digestAlgorithm.algorithm.Text())
        return CR_VERIFY_FAILED;
    const Asn1Item& params = di.digestAlgorithm.parameters;
    const bool withNull = params.element != nullptr;
    if (withNull && !isNullElement(params))
        return CR_VERIFY_FAILED;
    // The canonical encoding of DigestInfo { identifier, NULL or absent, digest }.
    const char* oid = di.digestAlgorithm.algorithm.Text();
    using namespace pkder;
    const size_t oidContent = oidContentSize(oid);
    if (!oidContent)
        return CR_VERIFY_FAILED;
    const size_t alg = elementSize(elementSize(oidContent) + (withNull ? 2 : 0));
    const size_t total = elementSize(alg + elementSize(static_cast<size_t>(digestLen)));
    if (total != static_cast<size_t>(tLen))
        return CR_VERIFY_FAILED;
    SecureBlock<uint8_t> enc(total);
    if (!enc)
        return CR_VERIFY_FAILED;
    Writer w(enc.get(), total);
    w.Header(DER_SEQUENCE_OCTET, alg + elementSize(static_cast<size_t>(digestLen)));
    w.Header(DER_SEQUENCE_OCTET, elementSize(oidContent) + (withNull ? 2 : 0));
    w.Oid(oid);
    if (withNull)
        w.Null();
    w.Header(DER_OCTET_STRING, static_cast<size_t>(digestLen));
    w.Bytes(digest, static_cast<size_t>(digestLen));
    if (!w.Ok() || std::memcmp(enc.get(), t, total) != 0)
        return CR_VERIFY_FAILED;
    return CR_OK;
}

// Public operation on the signature (MPI or raw k bytes), then the check.
CryptoResult verifyRsa(const RsaPublicKey* key, int32_t k, const uint8_t* sig, int32_t sigLen, uint32_t inFlags,
                       const uint8_t* digest, int32_t digestLen)
{
    SecureBlock<uint8_t> block(static_cast<size_t>(k) + 1);
    if (!block)
        return CR_VERIFY_FAILED;
    CryptoResult rc = rsa_publicOp(key, sig, sigLen, block.get(), k, inFlags);
    if (rc && rc != CR_RSA_ADVISORY)
        return CR_VERIFY_FAILED;
    return checkSignatureBlock(block.get(), k, digest, digestLen);
}

} // namespace

// ---- RSA ----

cPublicRSA::~cPublicRSA()
{
    RsaPublicKey* k = Key();
    rsa_freePublicKey(&k);
    keyRecord_ = nullptr;
}

int32_t cPublicRSA::GetKeySize() { return keySize_; }

CryptoResult cPublicRSA::EncryptMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    if (!ioLen)
        return CR_BAD_ARGUMENT;
    const int32_t k = keySize_;
    if (tooSmall(out, ioLen, k + 2))
        return CR_BUFFER_TOO_SMALL;
    if (!data || len != k)
        return CR_BAD_ARGUMENT;
    int32_t written = 0;
    if (rsa_publicOp(Key(), data, len, out, k + 2, kRsaOutMpi, &written))
        return CR_PKA_FAILED;
    *ioLen = written;
    return CR_OK;
}

CryptoResult cPublicRSA::EncryptDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    if (!ioLen)
        return CR_BAD_ARGUMENT;
    const int32_t k = keySize_;
    const int32_t need = octetStringSize(k);
    if (tooSmall(out, ioLen, need))
        return CR_BUFFER_TOO_SMALL;
    if (!data || len != k)
        return CR_BAD_ARGUMENT;
    uint8_t* content = prepareOctetString(out, need, k);
    if (!content)
        return CR_DER_ENCODING;
    if (rsa_publicOp(Key(), data, len, content, k, 0))
        return CR_VERIFY_FAILED;
    *ioLen = need;
    return CR_OK;
}

CryptoResult cPublicRSA::VerifyMpi(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen)
{
    const int32_t k = keySize_;
    if (!sig || sigLen < k + 2)
        return CR_BUFFER_TOO_SMALL;
    if (!digest || digestLen <= 0 || digestLen > k)
        return CR_BAD_ARGUMENT;
    return verifyRsa(Key(), k, sig, sigLen, kRsaInMpi, digest, digestLen);
}

CryptoResult cPublicRSA::VerifyDer(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen)
{
    const int32_t k = keySize_;
    if (!digest || digestLen <= 0 || digestLen > k)
        return CR_BAD_ARGUMENT;
    if (!sig || sigLen < 0)
        return CR_BAD_ARGUMENT;
    Asn1Item it;
    CryptoResult rc = it.Parse(sig, sigLen);
    if (rc)
        return rc;
    const uint8_t* content = it.content;
    int32_t clen = it.contentLength;
    if ((it.tag & DER_TAG_NUMBER_MASK) == DER_BIT_STRING) {
        if (clen < 1)
            return CR_BAD_ARGUMENT;
        ++content;
        --clen;
    } else if ((it.tag & DER_TAG_NUMBER_MASK) != DER_OCTET_STRING) {
        return CR_UNEXPECTED_TAG;
    }
    if (it.indefinite || clen != k)
        return CR_BAD_ARGUMENT;
    return verifyRsa(Key(), k, content, clen, 0, digest, digestLen);
}

CryptoResult cPublicRSA::RecoverMpi(const uint8_t* data, int32_t len, uint8_t* out, int32_t* ioLen)
{
    const int32_t k = keySize_;
    if (!ioLen || !data || len < k + 2)
        return CR_BAD_ARGUMENT;
    if (tooSmall(out, ioLen, k))
        return CR_BUFFER_TOO_SMALL;
    CryptoResult rc = rsa_publicOp(Key(), data, len, out, k, kRsaInMpi);
    if (rc == CR_OK || rc == CR_RSA_ADVISORY)
        *ioLen = k;
    return rc;
}

CryptoResult cPublicRSA::RecoverDer(const uint8_t* data, int32_t len, uint8_t* out, int32_t* ioLen)
{
    const int32_t k = keySize_;
    const uint8_t* in = octetStringOf(data, len, k);
    if (!ioLen || !in)
        return CR_BAD_ARGUMENT;
    if (tooSmall(out, ioLen, k))
        return CR_BUFFER_TOO_SMALL;
    CryptoResult rc = rsa_publicOp(Key(), in, k, out, k, 0);
    if (rc == CR_OK || rc == CR_RSA_ADVISORY)
        *ioLen = k;
    return rc;
}

CryptoResult cPublicRSA::ExportMpi(uint8_t* out, int32_t* ioLen) { return rsa_writePublicMpis(Key(), out, ioLen); }
CryptoResult cPublicRSA::ExportDer(uint8_t* out, int32_t* ioLen) { return rsa_writeSpki(Key(), out, ioLen); }

CryptoResult cPublicRSA::ExportSshBlob(uint8_t* out, int32_t* ioLen)
{
    if (!ioLen || *ioLen < 0)
        return CR_BAD_ARGUMENT;
    uint32_t size = static_cast<uint32_t>(*ioLen);
    CryptoResult rc = ssh_writeRsaPublicBlob(Key(), out, &size);
    if (rc == CR_OK || rc == CR_BUFFER_TOO_SMALL)
        *ioLen = static_cast<int32_t>(size);
    return rc;
}

cPrivateRSA::~cPrivateRSA()
{
    RsaPrivateKey* k = Key();
    rsa_freePrivateKey(&k);
    keyRecord_ = nullptr;
}

int32_t cPrivateRSA::GetKeySize() { return keySize_; }

CryptoResult cPrivateRSA::EncryptDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    if (!ioLen)
        return CR_BAD_ARGUMENT;
    const int32_t k = keySize_;
    const int32_t need = octetStringSize(k);
    if (tooSmall(out, ioLen, need))
        return CR_BUFFER_TOO_SMALL;
    if (!data || len != k)
        return CR_BAD_ARGUMENT;
    uint8_t* content = prepareOctetString(out, need, k);
    if (!content)
        return CR_DER_ENCODING;
    if (rsa_privateOp(Key(), data, len, content, k, 0))
        return CR_VERIFY_FAILED;
    *ioLen = need;
    return CR_OK;
}

CryptoResult cPrivateRSA::DecryptMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    if (!ioLen)
        return CR_BAD_ARGUMENT;
    const int32_t k = keySize_;
    if (tooSmall(out, ioLen, k))
        return CR_BUFFER_TOO_SMALL;
    if (!data || len < 0 || len > k + 2)
        return CR_BAD_ARGUMENT;
    if (rsa_privateOp(Key(), data, len, out, k, kRsaInMpi))
        return CR_PKA_FAILED;
    return CR_OK;
}

CryptoResult cPrivateRSA::DecryptDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    if (!ioLen)
        return CR_BAD_ARGUMENT;
    const int32_t k = keySize_;
    if (tooSmall(out, ioLen, k))
        return CR_BUFFER_TOO_SMALL;
    const uint8_t* in = octetStringOf(data, len, k);
    if (!in)
        return CR_BAD_ARGUMENT;
    if (rsa_privateOp(Key(), in, k, out, k, 0))
        return CR_PKA_FAILED;
    *ioLen = k;
    return CR_OK;
}

CryptoResult cPrivateRSA::SignMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    if (!ioLen)
        return CR_BAD_ARGUMENT;
    const int32_t k = keySize_;
    if (tooSmall(out, ioLen, k + 2))
        return CR_BUFFER_TOO_SMALL;
    if (!data || len != k)
        return CR_BAD_ARGUMENT;
    int32_t written = 0;
    if (rsa_privateOp(Key(), data, len, out, k + 2, kRsaOutMpi, &written))
        return CR_VERIFY_FAILED;
    *ioLen = written;
    return CR_OK;
}

CryptoResult cPrivateRSA::SignDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    if (!ioLen)
        return CR_BAD_ARGUMENT;
    const int32_t k = keySize_;
    const int32_t need = octetStringSize(k);
    if (tooSmall(out, ioLen, need))
        return CR_BUFFER_TOO_SMALL;
    if (!data || len < 0 || len > k)
        return CR_BAD_ARGUMENT;
    uint8_t* content = prepareOctetString(out, need, k);
    if (!content)
        return CR_DER_ENCODING;
    SecureBlock<uint8_t> block(static_cast<size_t>(k) + 1);
    if (!block)
        return CR_NO_MEMORY_BN;
    CryptoResult rc;
    if (len == k) {
        if ((rc = pkcs1_decode(false, data, static_cast<uint32_t>(k), nullptr, nullptr)))
            return rc;
        std::memcpy(block.get(), data, static_cast<size_t>(k));
    } else if ((rc = pkcs1_encode(false, block.get(), static_cast<uint32_t>(k), data, static_cast<uint32_t>(len)))) {
        return rc;
    }
    if (rsa_privateOp(Key(), block.get(), k, content, k, 0))
        return CR_VERIFY_FAILED;
    *ioLen = need;
    return CR_OK;
}

CryptoResult cPrivateRSA::ExportMpi(uint8_t* out, int32_t* ioLen) { return rsa_writeSecretMpis(Key(), out, ioLen); }
CryptoResult cPrivateRSA::ExportDer(uint8_t* out, int32_t* ioLen) { return rsa_writePkcs8(Key(), out, ioLen); }

CryptoResult cPrivateRSA::GetPublicKey(cPKA** out)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    cPublicRSA* obj = new (std::nothrow) cPublicRSA;
    if (!obj)
        return CR_NO_MEMORY_OBJECT;
    RsaPublicKey* rec = nullptr;
    if (rsa_copyPublicKey(Key(), &rec)) {
        delete obj;
        return CR_NO_MEMORY_OBJECT;
    }
    obj->keyRecord_ = rec;
    obj->keySize_ = rsa_modulusBytes(rec->bits);
    obj->algorithm_ = PKA_RSA;
    *out = obj;
    return CR_OK;
}

// ---- DSA ----

namespace {
int32_t bitsToBytes(uint32_t bits) { return static_cast<int32_t>((bits + 7) / 8); }
} // namespace

cPublicDSA::~cPublicDSA()
{
    dsa_freeKey(Key());
    keyRecord_ = nullptr;
}

int32_t cPublicDSA::GetKeySize() { return keySize_; }
int32_t cPublicDSA::GetElementSize() { return 20; }

CryptoResult cPublicDSA::VerifyMpi(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen)
{
    return dsa_verifyMpi(Key(), sig, sigLen, digest, digestLen) ? CR_VERIFY_FAILED : CR_OK;
}

CryptoResult cPublicDSA::VerifyDer(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen)
{
    return dsa_verifyDer(Key(), sig, sigLen, digest, digestLen) ? CR_VERIFY_FAILED : CR_OK;
}

CryptoResult cPublicDSA::ExportDer(uint8_t* out, int32_t* ioLen) { return dsa_writeSpki(Key(), out, ioLen); }

cPrivateDSA::~cPrivateDSA()
{
    dsa_freeKey(Key());
    keyRecord_ = nullptr;
}

int32_t cPrivateDSA::GetKeySize() { return keySize_; }
int32_t cPrivateDSA::GetElementSize() { return 20; }

CryptoResult cPrivateDSA::SignMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    CryptoResult rc = dsa_signMpi(Key(), out, ioLen, data, len);
    return rc == CR_OK || rc == CR_BUFFER_TOO_SMALL ? rc : CR_PKA_FAILED;
}

CryptoResult cPrivateDSA::SignDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    return dsa_signDer(Key(), out, ioLen, data, len);
}

CryptoResult cPrivateDSA::ExportDer(uint8_t* out, int32_t* ioLen) { return dsa_writePkcs8(Key(), out, ioLen); }

CryptoResult cPrivateDSA::GetPublicKey(cPKA** out)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    cPublicDSA* obj = new (std::nothrow) cPublicDSA;
    if (!obj)
        return CR_NO_MEMORY_OBJECT;
    DsaKey* rec = nullptr;
    if (dsa_derivePublic(Key(), &rec)) {
        delete obj;
        return CR_NO_MEMORY_OBJECT;
    }
    obj->keyRecord_ = rec;
    obj->keySize_ = bitsToBytes(dsa_getKeyBits(rec));
    *out = obj;
    return CR_OK;
}

// ---- ElGamal ----

cPublicElgamal::~cPublicElgamal()
{
    elg_freeKey(Key());
    keyRecord_ = nullptr;
}

int32_t cPublicElgamal::GetKeySize() { return keySize_; }

CryptoResult cPublicElgamal::EncryptMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    CryptoResult rc = elg_encryptMpi(Key(), out, ioLen, data, len);
    return rc == CR_OK || rc == CR_BUFFER_TOO_SMALL || rc == CR_POOL_SHORT ? rc : CR_PKA_FAILED;
}

CryptoResult cPublicElgamal::EncryptDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    CryptoResult rc = elg_encryptDer(Key(), out, ioLen, data, len);
    return rc == CR_OK || rc == CR_BUFFER_TOO_SMALL ? rc : CR_PKA_FAILED;
}

CryptoResult cPublicElgamal::VerifyMpi(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen)
{
    CryptoResult rc = elg_verifyMpi(Key(), sig, sigLen, digest, digestLen);
    return rc == CR_OK || rc == CR_BUFFER_TOO_SMALL ? rc : CR_VERIFY_FAILED;
}

CryptoResult cPublicElgamal::VerifyDer(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen)
{
    CryptoResult rc = elg_verifyDer(Key(), sig, sigLen, digest, digestLen);
    return rc == CR_OK || rc == CR_BUFFER_TOO_SMALL ? rc : CR_VERIFY_FAILED;
}

CryptoResult cPublicElgamal::ExportDer(uint8_t* out, int32_t* ioLen) { return elg_writeSpki(Key(), out, ioLen); }

cPrivateElgamal::~cPrivateElgamal()
{
    elg_freeKey(Key());
    keyRecord_ = nullptr;
}

int32_t cPrivateElgamal::GetKeySize() { return keySize_; }

CryptoResult cPrivateElgamal::DecryptMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    CryptoResult rc = elg_decryptMpi(Key(), out, ioLen, data, len);
    return rc == CR_OK || rc == CR_BUFFER_TOO_SMALL ? rc : CR_PKA_FAILED;
}

CryptoResult cPrivateElgamal::SignMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    CryptoResult rc = elg_signMpi(Key(), out, ioLen, data, len);
    return rc == CR_OK || rc == CR_BUFFER_TOO_SMALL ? rc : CR_PKA_FAILED;
}

CryptoResult cPrivateElgamal::ExportDer(uint8_t* out, int32_t* ioLen) { return elg_writePkcs8(Key(), out, ioLen); }

CryptoResult cPrivateElgamal::GetPublicKey(cPKA** out)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    cPublicElgamal* obj = new (std::nothrow) cPublicElgamal;
    if (!obj)
        return CR_NO_MEMORY_OBJECT;
    ElgamalKey* rec = elg_derivePublic(Key());
    if (!rec) {
        delete obj;
        return CR_NO_MEMORY_OBJECT;
    }
    obj->keyRecord_ = rec;
    obj->keySize_ = bitsToBytes(elg_getKeyBits(rec));
    *out = obj;
    return CR_OK;
}

// ---- factories ----

namespace {

template <class Obj, class Rec>
cPKA* adopt(Obj* obj, Rec* rec, int32_t keySize, int32_t algorithm)
{
    obj->keyRecord_ = rec;
    obj->keySize_ = keySize;
    obj->algorithm_ = algorithm;
    return obj;
}

int32_t keyBytes(const RsaPublicKey* r) { return rsa_modulusBytes(r->bits); }
int32_t keyBytes(const RsaPrivateKey* r) { return rsa_modulusBytes(r->bits); }
int32_t keyBytes(const DsaKey* r) { return bitsToBytes(dsa_getKeyBits(r)); }
int32_t keyBytes(const ElgamalKey* r) { return bitsToBytes(elg_getKeyBits(r)); }

// A new object of class Obj around the record that make() returns, or null
// when either cannot be had.
template <class Obj, class Make>
cPKA* wrapMade(Make make, int32_t algorithm)
{
    Obj* obj = new (std::nothrow) Obj;
    if (!obj)
        return nullptr;
    auto* rec = make();
    if (!rec) {
        delete obj;
        return nullptr;
    }
    return adopt(obj, rec, keyBytes(rec), algorithm);
}

// A new object of class Obj around the record that read(&rec) fills: 0, no
// memory, or the reader's failure (as failCode when that is not 0).
template <class Obj, class Rec, class Read>
CryptoResult wrapRead(cPKA** out, Read read, int32_t algorithm, CryptoResult failCode)
{
    *out = nullptr;
    Obj* obj = new (std::nothrow) Obj;
    if (!obj)
        return CR_NO_MEMORY_OBJECT;
    Rec* rec = nullptr;
    const CryptoResult rc = read(&rec);
    if (rc) {
        delete obj;
        return failCode ? failCode : rc;
    }
    *out = adopt(obj, rec, keyBytes(rec), algorithm);
    return CR_OK;
}

} // namespace

cPKA* pka_newPublicRsaFromMpis(const uint8_t* pub, int32_t pubLen)
{
    return wrapMade<cPublicRSA>(
        [&]() -> RsaPublicKey* {
            RsaPublicKey* rec = nullptr;
            return rsa_publicKeyFromMpis(&rec, pub, pubLen) ? nullptr : rec;
        },
        PKA_RSA);
}

cPKA* pka_newPrivateRsaFromMpis(const uint8_t* pub, int32_t pubLen, const uint8_t* sec, int32_t secLen)
{
    return wrapMade<cPrivateRSA>(
        [&]() -> RsaPrivateKey* {
            RsaPrivateKey* rec = nullptr;
            return rsa_privateKeyFromMpis(&rec, pub, pubLen, sec, secLen) ? nullptr : rec;
        },
        PKA_RSA);
}

cPKA* pka_newPublicDsaFromMpis(const uint8_t* pub, int32_t pubLen)
{
    return wrapMade<cPublicDSA>([&] { return dsa_newPublicFromMpis(pub, pubLen); }, PKA_DSA);
}

cPKA* pka_newPrivateDsaFromMpis(const uint8_t* pub, int32_t pubLen, const uint8_t* sec, int32_t secLen)
{
    return wrapMade<cPrivateDSA>([&] { return dsa_newPrivateFromMpis(pub, pubLen, sec, secLen); }, PKA_DSA);
}

cPKA* pka_newPublicElgamalFromMpis(const uint8_t* pub, int32_t pubLen)
{
    return wrapMade<cPublicElgamal>([&] { return elg_newPublicFromMpis(pub, pubLen); }, PKA_ELGAMAL);
}

cPKA* pka_newPrivateElgamalFromMpis(const uint8_t* pub, int32_t pubLen, const uint8_t* sec, int32_t secLen)
{
    return wrapMade<cPrivateElgamal>([&] { return elg_newPrivateFromMpis(pub, pubLen, sec, secLen); },
                                     PKA_ELGAMAL);
}

// The RSA readers report every failure as a malformed key.
CryptoResult pka_newPublicRsaFromSpki(cPKA** out, const PkaKeyInfoView& info)
{
    return wrapRead<cPublicRSA, RsaPublicKey>(
        out, [&](RsaPublicKey** rec) { return rsa_publicKeyFromKeyInfo(rec, info); }, PKA_RSA, CR_MALFORMED_KEY);
}

CryptoResult pka_newPrivateRsaFromPkcs8(cPKA** out, const PkaKeyInfoView& info)
{
    return wrapRead<cPrivateRSA, RsaPrivateKey>(
        out, [&](RsaPrivateKey** rec) { return rsa_privateKeyFromKeyInfo(rec, info); }, PKA_RSA, CR_MALFORMED_KEY);
}

CryptoResult pka_newPublicDsaFromSpki(cPKA** out, const PkaKeyInfoView& info)
{
    return wrapRead<cPublicDSA, DsaKey>(
        out, [&](DsaKey** rec) { return dsa_publicFromKeyInfo(rec, info); }, PKA_DSA, CR_OK);
}

CryptoResult pka_newPrivateDsaFromPkcs8(cPKA** out, const PkaKeyInfoView& info)
{
    return wrapRead<cPrivateDSA, DsaKey>(
        out, [&](DsaKey** rec) { return dsa_privateFromKeyInfo(rec, info); }, PKA_DSA, CR_OK);
}

CryptoResult pka_newPublicElgamalFromSpki(cPKA** out, const PkaKeyInfoView& info)
{
    return wrapRead<cPublicElgamal, ElgamalKey>(
        out, [&](ElgamalKey** rec) { return elg_publicFromKeyInfo(rec, info); }, PKA_ELGAMAL, CR_OK);
}

CryptoResult pka_newPrivateElgamalFromPkcs8(cPKA** out, const PkaKeyInfoView& info)
{
    return wrapRead<cPrivateElgamal, ElgamalKey>(
        out, [&](ElgamalKey** rec) { return elg_privateFromKeyInfo(rec, info); }, PKA_ELGAMAL, CR_OK);
}

CryptoResult pka_generateRsa(cPKA** out, int32_t nBytes)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    if (nBytes < 4 || nBytes > static_cast<int32_t>(kRsaMaxModulusBits / 8))
        return CR_BAD_ARGUMENT;
    SecureBlock<uint8_t> seed(static_cast<size_t>(nBytes));
    if (!seed)
        return CR_NO_MEMORY_OBJECT;
    CryptoResult rc = rnd_getBytes(seed.get(), static_cast<uint32_t>(nBytes));
    if (rc)
        return rc;
    cPrivateRSA* obj = new (std::nothrow) cPrivateRSA;
    RsaPrivateKey* rec = nullptr;
    if (!obj || rsa_newPrivateKey(&rec)) {
        delete obj;
        return CR_NO_MEMORY_OBJECT;
    }
    obj->keyRecord_ = rec;
    obj->algorithm_ = PKA_RSA;
    rc = rsa_generateKey(rec, seed.get(), nBytes, 0, nullptr, 1);
    mem_wipe(seed.get(), static_cast<size_t>(nBytes));
    if (rc) {
        delete obj;
        return CR_PKA_FAILED;
    }
    obj->keySize_ = rsa_modulusBytes(rec->bits);
    *out = obj;
    return CR_OK;
}

namespace {

const PkaPublicEntry kPublicTable[] = {
    {PKA_RSA, pka_newPublicRsaFromMpis, pka_newPublicRsaFromSpki},
    {PKA_RSA_ENCRYPT, pka_newPublicRsaFromMpis, pka_newPublicRsaFromSpki},
    {PKA_RSA_SIGN, pka_newPublicRsaFromMpis, pka_newPublicRsaFromSpki},
    {PKA_DSA, pka_newPublicDsaFromMpis, pka_newPublicDsaFromSpki},
    {PKA_ELGAMAL_ENCRYPT, pka_newPublicElgamalFromMpis, pka_newPublicElgamalFromSpki},
    {PKA_ELGAMAL, pka_newPublicElgamalFromMpis, pka_newPublicElgamalFromSpki},
};

const PkaPrivateEntry kPrivateTable[] = {
    {PKA_RSA, pka_newPrivateRsaFromMpis, pka_newPrivateRsaFromPkcs8},
    {PKA_RSA_ENCRYPT, pka_newPrivateRsaFromMpis, pka_newPrivateRsaFromPkcs8},
    {PKA_RSA_SIGN, pka_newPrivateRsaFromMpis, pka_newPrivateRsaFromPkcs8},
    {PKA_DSA, pka_newPrivateDsaFromMpis, pka_newPrivateDsaFromPkcs8},
    {PKA_ELGAMAL_ENCRYPT, pka_newPrivateElgamalFromMpis, pka_newPrivateElgamalFromPkcs8},
    {PKA_ELGAMAL, pka_newPrivateElgamalFromMpis, pka_newPrivateElgamalFromPkcs8},
};

const PkaKeyGenEntry kKeyGenTable[] = {
    {PKA_RSA, pka_generateRsa},
    {PKA_RSA_ENCRYPT, pka_generateRsa},
    {PKA_RSA_SIGN, pka_generateRsa},
};

template <class Entry, size_t N>
const Entry* findRow(const Entry (&table)[N], int32_t algorithm)
{
    for (const Entry& e : table)
        if (e.algorithm == algorithm)
            return &e;
    return nullptr;
}

} // namespace

const PkaPublicEntry* pka_publicRegistry(int32_t* count)
{
    if (count)
        *count = static_cast<int32_t>(sizeof kPublicTable / sizeof kPublicTable[0]);
    return kPublicTable;
}

const PkaPrivateEntry* pka_privateRegistry(int32_t* count)
{
    if (count)
        *count = static_cast<int32_t>(sizeof kPrivateTable / sizeof kPrivateTable[0]);
    return kPrivateTable;
}

const PkaKeyGenEntry* pka_keyGenRegistry(int32_t* count)
{
    if (count)
        *count = static_cast<int32_t>(sizeof kKeyGenTable / sizeof kKeyGenTable[0]);
    return kKeyGenTable;
}

CryptoResult pka_createPublicFromMpis(cPKA** out, int32_t algorithm, const uint8_t* pub, int32_t pubLen)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    const PkaPublicEntry* row = findRow(kPublicTable, algorithm);
    if (!row)
        return CR_UNKNOWN_PKA;
    cPKA* obj = row->fromMpis(pub, pubLen);
    if (!obj)
        return CR_BAD_ARGUMENT;
    obj->algorithm_ = algorithm;
    *out = obj;
    return CR_OK;
}

CryptoResult pka_createPrivateFromMpis(cPKA** out, int32_t algorithm, const uint8_t* pub, int32_t pubLen,
                                       const uint8_t* sec, int32_t secLen)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    const PkaPrivateEntry* row = findRow(kPrivateTable, algorithm);
    if (!row)
        return CR_UNKNOWN_PKA;
    cPKA* obj = row->fromMpis(pub, pubLen, sec, secLen);
    if (!obj)
        return CR_BAD_ARGUMENT;
    obj->algorithm_ = algorithm;
    *out = obj;
    return CR_OK;
}

CryptoResult pka_createPublicFromKeyInfo(cPKA** out, const PkaKeyInfoView& info)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    const PkaPublicEntry* row = findRow(kPublicTable, pka_keyInfoAlgorithm(info));
    if (!row)
        return CR_UNKNOWN_PKA;
    return row->fromSpki(out, info);
}

CryptoResult pka_createPrivateFromKeyInfo(cPKA** out, const PkaKeyInfoView& info)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    const PkaPrivateEntry* row = findRow(kPrivateTable, pka_keyInfoAlgorithm(info));
    if (!row)
        return CR_UNKNOWN_PKA;
    return row->fromPkcs8(out, info);
}

cPKA* ssh_createPublicRsa(const uint8_t* data, uint32_t len)
{
    cPublicRSA* obj = new (std::nothrow) cPublicRSA;
    if (!obj)
        return nullptr;
    RsaPublicKey* rec = nullptr;
    if (ssh_readRsaPublicKey(&rec, data, len) || !rec) {
        rsa_freePublicKey(&rec);
        delete obj;
        return nullptr;
    }
    return adopt(obj, rec, rsa_modulusBytes(rec->bits), PKA_RSA);
}

cPKA* ssh_createPrivateRsa(const uint8_t* data, uint32_t len, const uint8_t** comment, uint32_t* commentLen)
{
    cPrivateRSA* obj = new (std::nothrow) cPrivateRSA;
    if (!obj)
        return nullptr;
    RsaPrivateKey* rec = nullptr;
    if (ssh_readRsaPrivateSection(&rec, data, len, comment, commentLen) || !rec) {
        rsa_freePrivateKey(&rec);
        delete obj;
        return nullptr;
    }
    return adopt(obj, rec, rsa_modulusBytes(rec->bits), PKA_RSA);
}

int32_t pka_getElementSize(cPKA* key) { return key ? key->GetElementSize() : 0; }

int32_t pka_getAlgorithm(const cPKA* key) { return key ? key->algorithm_ : 0; }

CryptoResult pka_encrypt(cPKA* key, uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    if (!key || !ioLen)
        return CR_BAD_ARGUMENT;
    return key->EncryptMpi(out, ioLen, data, len);
}

CryptoResult pka_decrypt(cPKA* key, uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    if (!key || !ioLen)
        return CR_BAD_ARGUMENT;
    return key->DecryptMpi(out, ioLen, data, len);
}

void pka_destroy(cPKA* key) { delete key; }
