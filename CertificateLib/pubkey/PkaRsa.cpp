// The RSA objects of the public-key family (cPublicRSA, cPrivateRSA), the
// strict PKCS #1 v1.5 signature check, the RSA factories of the tables,
// the key-pair generator and the SSH key objects.
#include <cstring>
#include <new>

#include "CertificateLib/RandomPool.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/pubkey/Pka.h"
#include "CertificateLib/pubkey/PkaWrap.h"
#include "CertificateLib/pubkey/PkDer.h"
#include "CertificateLib/pubkey/Pkcs1.h"
#include "CertificateLib/pubkey/SshRsa.h"

using namespace pkawrap;

namespace {

// Whole element size, header included. For k = 128 the length takes two bytes (81 80), so the
// result is 1 + 2 + 128 = 131; for k = 256 it takes three, giving 260.
int32_t octetStringSize(int32_t k) { return static_cast<int32_t>(pkder::elementSize(static_cast<size_t>(k))); }

// Content of a DER OCTET STRING that must be exactly k bytes; null otherwise.
const uint8_t* octetStringOf(const uint8_t* data, int32_t len, int32_t k)
{
    if (!data || len < 0)
        return nullptr;
    Asn1Item it;
    // The expected tag goes to the parser, and the exact length test means the callers can pass
    // the content on as k bytes without measuring it again. Indefinite length is refused, since it
    // is not DER.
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
    // A size of zero or less means the element could not be prepared. Comparing with room before
    // the header is written keeps both header and content inside out.
    if (size <= 0 || size > room)
        return nullptr;
    int32_t pos = 0;
    if (!it.WriteHeader(out, room, &pos))
        return nullptr;
    // The item holds its content pointer as const, but here it points into the caller's writable
    // out buffer, so casting the const away is legitimate.
    return const_cast<uint8_t*>(it.content);
}

bool isNullElement(const Asn1Item& it)
{
    // Only the tag number bits are compared, so other bits of the tag byte do not matter here.
    // checkSignatureBlock later compares the whole encoding byte by byte, which settles the exact
    // form.
    return it.element && (it.tag & DER_TAG_NUMBER_MASK) == DER_NULL && it.contentLength == 0;
}

// Strict PKCS #1 v1.5 signature check of a recovered block of k bytes:
// 00 01, at least eight FF, 00, then T. T must equal the digest, or be the
// DER DigestInfo of a registered hash identifier (parameters NULL or absent)
// over exactly this digest.
CryptoResult checkSignatureBlock(const uint8_t* block, int32_t k, const uint8_t* digest, int32_t digestLen)
{
    // 11 is the smallest block that can pass: two leading bytes, eight FF and the 00 separator.
    // The test also makes the reads of block[0] and block[1] valid.
    if (k < 11 || block[0] != 0 || block[1] != 1)
        return CR_VERIFY_FAILED;
    int32_t i = 2;
    while (i < k && block[i] == 0xFF)
        ++i;
    // i - 2 is the number of FF bytes. The bound on i must be tested before block[i] is read,
    // because a block filled with FF to its end leaves i equal to k.
    if (i - 2 < 8 || i >= k || block[i] != 0)
        return CR_VERIFY_FAILED;
    const uint8_t* t = block + i + 1;
    // Everything after the separator belongs to T, so no byte can go unchecked. With k = 128 and
    // the separator at index 107, there are 105 FF bytes and T has 128 - 107 - 1 = 20 bytes.
    const int32_t tLen = k - i - 1;
    // A bare digest without DigestInfo is accepted. The lengths are compared first, so memcmp
    // stays within T.
    if (tLen == digestLen && std::memcmp(t, digest, static_cast<size_t>(digestLen)) == 0)
        return CR_OK;
    DigestInfo di;
    if (tLen < 2 || di.Parse(t, tLen) != CR_OK)
        return CR_VERIFY_FAILED;
    const OidEntry* row = di.digestAlgorithm.row;
    // The identifier needs a table row with an algorithm set, and a text form, because the
    // encoding below is rebuilt from that text.
    if (!row || row->algorithm[0] == OID_NONE || !di.digestAlgorithm.algorithm.Text())
        return CR_VERIFY_FAILED;
    const Asn1Item& params = di.digestAlgorithm.parameters;
    // Remembers which of the two permitted forms the signer used, so that the rebuilt encoding has
    // the same form.
    const bool withNull = params.element != nullptr;
    if (withNull && !isNullElement(params))
        return CR_VERIFY_FAILED;
    // The canonical encoding of DigestInfo { identifier, NULL or absent, digest }.
    const char* oid = di.digestAlgorithm.algorithm.Text();
    using namespace pkder;
    // Instead of trusting the parsed fields, the one correct encoding is built from the identifier
    // and the caller's digest and compared with T as a whole. Extra bytes, overlong lengths or a
    // different digest therefore cannot match.
    const size_t oidContent = oidContentSize(oid);
    if (!oidContent)
        return CR_VERIFY_FAILED;
    // The sizes are worked out from the inside outwards; the 2 is the NULL element (05 00). With a
    // 5-byte OID, NULL and a 20-byte digest: OID element 7, plus 2 is 9, alg = 11, digest element
    // 22, total = elementSize(33) = 35.
    const size_t alg = elementSize(elementSize(oidContent) + (withNull ? 2 : 0));
    const size_t total = elementSize(alg + elementSize(static_cast<size_t>(digestLen)));
    // Equal lengths are needed before the final memcmp, which reads total bytes from T.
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
    // The writer's state is tested first, so an incomplete encoding is never compared.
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
    // CR_RSA_ADVISORY does not stop verification: the block is still examined, and its contents
    // decide. A failed allocation above also counts as a failed verification, so no error path can
    // return CR_OK.
    if (rc && rc != CR_RSA_ADVISORY)
        return CR_VERIFY_FAILED;
    return checkSignatureBlock(block.get(), k, digest, digestLen);
}

// The record operation of the public and of the private object.
CryptoResult recordOp(const RsaPublicKey* key, const uint8_t* in, int32_t inLen, uint8_t* out, int32_t room,
                      uint32_t flags, int32_t* written = nullptr)
{
    // The two overloads differ in the key type alone, so toMpi and toOctetString can be written
    // once and the compiler picks the public or private operation.
    return rsa_publicOp(key, in, inLen, out, room, flags, written);
}

CryptoResult recordOp(const RsaPrivateKey* key, const uint8_t* in, int32_t inLen, uint8_t* out, int32_t room,
                      uint32_t flags, int32_t* written = nullptr)
{
    return rsa_privateOp(key, in, inLen, out, room, flags, written);
}

// k raw input bytes through the record operation into one MPI of at most
// k + 2 bytes (public EncryptMpi, private SignMpi); failure when the
// operation fails.
template <class Key>
CryptoResult toMpi(const Key* key, int32_t k, uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len,
                   CryptoResult failure)
{
    if (!ioLen)
        return CR_BAD_ARGUMENT;
    // The size is settled before the data is looked at, so a caller may pass a null out and no
    // data just to learn the size. The 2 extra bytes are the MPI's bit count: k = 128 needs 130.
    if (tooSmall(out, ioLen, k + 2))
        return CR_BUFFER_TOO_SMALL;
    // No padding is added here: the caller must supply a finished block of exactly k bytes.
    if (!data || len != k)
        return CR_BAD_ARGUMENT;
    // Receives the real MPI length, which can be below k + 2, so *ioLen is set from it and not
    // from the maximum.
    int32_t written = 0;
    if (recordOp(key, data, len, out, k + 2, kRsaOutMpi, &written))
        return failure;
    *ioLen = written;
    return CR_OK;
}

// k raw input bytes through the record operation into an OCTET STRING of k
// bytes (EncryptDer of both objects).
template <class Key>
CryptoResult toOctetString(const Key* key, int32_t k, uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    if (!ioLen)
        return CR_BAD_ARGUMENT;
    const int32_t need = octetStringSize(k);
    // As in toMpi, a size query is answered before the input is checked.
    if (tooSmall(out, ioLen, need))
        return CR_BUFFER_TOO_SMALL;
    if (!data || len != k)
        return CR_BAD_ARGUMENT;
    uint8_t* content = prepareOctetString(out, need, k);
    if (!content)
        return CR_DER_ENCODING;
    // The header is already in out and the operation writes its k bytes straight behind it,
    // without an intermediate copy. If it fails, out may hold a partial element; *ioLen is updated
    // only on success.
    if (recordOp(key, data, len, content, k, 0))
        return CR_VERIFY_FAILED;
    *ioLen = need;
    return CR_OK;
}

} // namespace

cPublicRSA::~cPublicRSA()
{
    // rsa_freePublicKey takes the address of a pointer, so it works on a local copy; the member
    // has to be cleared separately.
    RsaPublicKey* k = Key();
    rsa_freePublicKey(&k);
    keyRecord_ = nullptr;
}

int32_t cPublicRSA::GetKeySize() { return keySize_; }

CryptoResult cPublicRSA::EncryptMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    return toMpi(Key(), keySize_, out, ioLen, data, len, CR_PKA_FAILED);
}

CryptoResult cPublicRSA::EncryptDer(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    return toOctetString(Key(), keySize_, out, ioLen, data, len);
}

CryptoResult cPublicRSA::VerifyMpi(const uint8_t* sig, int32_t sigLen, const uint8_t* digest, int32_t digestLen)
{
    const int32_t k = keySize_;
    // The buffer must span the largest MPI for this key, k + 2 bytes, so at least 130 for k = 128.
    if (!sig || sigLen < k + 2)
        return CR_BUFFER_TOO_SMALL;
    // A positive digest length no greater than k keeps the size casts and sums in
    // checkSignatureBlock in range.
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
    // No expected tag is given, because two types are accepted below; the parser's own error code
    // is returned as it is.
    CryptoResult rc = it.Parse(sig, sigLen);
    if (rc)
        return rc;
    const uint8_t* content = it.content;
    int32_t clen = it.contentLength;
    // A BIT STRING starts its content with a byte for the number of unused bits, which is not part
    // of the signature. For k = 128 its content is 129 bytes, and after the step over that byte
    // 128 remain, as in an OCTET STRING.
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

// Gives back the whole k-byte block with its padding still in place; judging it is left to the
// caller. CR_RSA_ADVISORY is returned although out and *ioLen have been filled, so it must not be
// read as "no output".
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
    // The k-byte rule is enforced here, so the operation below can take k as its input length.
    // Null covers a missing buffer, a wrong type and a wrong length alike.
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
    // A negative length would turn into a huge unsigned size in the cast below and make the buffer
    // look large enough.
    if (!ioLen || *ioLen < 0)
        return CR_BAD_ARGUMENT;
    uint32_t size = static_cast<uint32_t>(*ioLen);
    CryptoResult rc = ssh_writeRsaPublicBlob(Key(), out, &size);
    // The size is copied back in both cases: as the length written on success, and as the length
    // needed when the buffer is short.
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
    return toOctetString(Key(), keySize_, out, ioLen, data, len);
}

// Writes the recovered block at the full k bytes and removes no padding, so the caller has to
// decode it. The input may be shorter than k + 2, since an MPI drops leading zeros.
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
    // The buffer test comes before the input is parsed, so a size query works without valid
    // ciphertext.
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

// Expects a block of exactly k bytes that is already padded, whereas SignDer also accepts a short
// message and pads it.
CryptoResult cPrivateRSA::SignMpi(uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    return toMpi(Key(), keySize_, out, ioLen, data, len, CR_VERIFY_FAILED);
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
    // A k-byte input is taken as a finished block and must pass as type 1; the decoder is called
    // just for its verdict, hence the null outputs. Anything shorter is padded: for k = 128, 35
    // bytes get 90 FF bytes, while 118 to 127 bytes are refused with CR_DATA_TOO_LONG, as fewer
    // than 8 would fit.
    if (len == k) {
        if ((rc = pkcs1_decode(false, data, static_cast<uint32_t>(k), nullptr, nullptr)))
            return rc;
        std::memcpy(block.get(), data, static_cast<size_t>(k));
    } else if ((rc = pkcs1_encode(false, block.get(), static_cast<uint32_t>(k), data, static_cast<uint32_t>(len)))) {
        return rc;
    }
    // The padded block is kept in its own buffer and the result goes directly behind the header
    // prepared in out.
    if (rsa_privateOp(Key(), block.get(), k, content, k, 0))
        return CR_VERIFY_FAILED;
    *ioLen = need;
    return CR_OK;
}

CryptoResult cPrivateRSA::ExportMpi(uint8_t* out, int32_t* ioLen) { return rsa_writeSecretMpis(Key(), out, ioLen); }
CryptoResult cPrivateRSA::ExportDer(uint8_t* out, int32_t* ioLen) { return rsa_writePkcs8(Key(), out, ioLen); }

// Copies the public part into a record of its own, so the new object and this one can be deleted
// in either order. The caller owns the result.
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

// ---- factories ----

cPKA* pka_newPublicRsaFromMpis(const uint8_t* pub, int32_t pubLen)
{
    return wrapMade<cPublicRSA>(
        [&]() -> RsaPublicKey* {
            RsaPublicKey* rec = nullptr;
            // Turns the reader's status code into what wrapMade expects, a record or null; the
            // reason for a failure is lost on the way.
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

// The RSA readers report every failure as a malformed key.
CryptoResult pka_newPublicRsaFromSpki(cPKA** out, const PkaKeyInfoView& info)
{
    // CR_MALFORMED_KEY replaces whatever code the reader gives. A failed allocation of the object
    // itself still comes back as CR_NO_MEMORY_OBJECT, because wrapRead returns that before it
    // calls the reader.
    return wrapRead<cPublicRSA, RsaPublicKey>(
        out, [&](RsaPublicKey** rec) { return rsa_publicKeyFromKeyInfo(rec, info); }, PKA_RSA, CR_MALFORMED_KEY);
}

CryptoResult pka_newPrivateRsaFromPkcs8(cPKA** out, const PkaKeyInfoView& info)
{
    return wrapRead<cPrivateRSA, RsaPrivateKey>(
        out, [&](RsaPrivateKey** rec) { return rsa_privateKeyFromKeyInfo(rec, info); }, PKA_RSA, CR_MALFORMED_KEY);
}

// The size is given in bytes, not bits, so 256 asks for a 2048-bit key. The new private object
// belongs to the caller.
CryptoResult pka_generateRsa(cPKA** out, int32_t nBytes)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    if (nBytes < 4 || nBytes > static_cast<int32_t>(kRsaMaxModulusBits / 8))
        return CR_BAD_ARGUMENT;
    // The seed is as long as the requested modulus and is drawn before any object exists, so a
    // failing random source needs no cleanup.
    SecureBlock<uint8_t> seed(static_cast<size_t>(nBytes));
    if (!seed)
        return CR_NO_MEMORY_OBJECT;
    CryptoResult rc = rnd_getBytes(seed.get(), static_cast<uint32_t>(nBytes));
    if (rc)
        return rc;
    cPrivateRSA* obj = new (std::nothrow) cPrivateRSA;
    RsaPrivateKey* rec = nullptr;
    // If the object is missing, the record is not even requested; deleting a null pointer does
    // nothing, so one branch serves both failures.
    if (!obj || rsa_newPrivateKey(&rec)) {
        delete obj;
        return CR_NO_MEMORY_OBJECT;
    }
    // The record is attached before the key is generated, so that deleting the object in the
    // failure branch below releases the record too.
    obj->keyRecord_ = rec;
    obj->algorithm_ = PKA_RSA;
    rc = rsa_generateKey(rec, seed.get(), nBytes, 0, nullptr, 1);
    // Wiped before rc is examined, so the seed is cleared on success and on failure.
    mem_wipe(seed.get(), static_cast<size_t>(nBytes));
    if (rc) {
        delete obj;
        return CR_PKA_FAILED;
    }
    // Set only now, because the modulus size is taken from the finished record and not from the
    // request.
    obj->keySize_ = rsa_modulusBytes(rec->bits);
    *out = obj;
    return CR_OK;
}

cPKA* ssh_createPublicRsa(const uint8_t* data, uint32_t len)
{
    cPublicRSA* obj = new (std::nothrow) cPublicRSA;
    if (!obj)
        return nullptr;
    RsaPublicKey* rec = nullptr;
    if (ssh_readRsaPublicKey(&rec, data, len) || !rec) {
        // The object has not taken the record yet, so its destructor would not release what the
        // reader may have left in rec; both are freed separately. A reader that succeeds without a
        // record also counts as a failure.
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
    // The comment pointers go straight to the reader. As in ssh_createPublicRsa, the record
    // belongs to this function until adopt hands it to the object.
    if (ssh_readRsaPrivateSection(&rec, data, len, comment, commentLen) || !rec) {
        rsa_freePrivateKey(&rec);
        delete obj;
        return nullptr;
    }
    return adopt(obj, rec, rsa_modulusBytes(rec->bits), PKA_RSA);
}
