// Public- and private-key objects from OpenPGP key packets.
#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/openpgp/PgpKeys.h"
#include "CertificateLib/pubkey/Pka.h"

namespace {

// The factory's answer as this layer reports it: an unknown number is an
// unknown algorithm (48), no object is 53.
CryptoResult factoryResult(CryptoResult rc, cPKA* obj)
{
    if (rc == CR_UNKNOWN_PKA)
        return CR_UNKNOWN_ALGORITHM;
    // A failure code is folded into CR_NO_MEMORY even when an object was set; the callers' handles
    // then release that object.
    if (rc != CR_OK || !obj)
        return CR_NO_MEMORY;
    return CR_OK;
}

} // namespace

CryptoResult pgp_createPublicKey(cPKA** out, const uint8_t* body, int32_t length)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    // Measuring first proves that the header and MPIs lie within length, so the fixed offsets read
    // below need no checks of their own.
    int32_t size = 0;
    uint8_t algorithm = 0;
    CryptoResult rc = pgp_getPublicKeySize(body, length, &size, &algorithm);
    if (rc != CR_OK)
        return rc;
    const bool v4 = body[0] >= 4;
    // MPIs start behind version, time and algorithm (1+4+1 = 6); before version 4 two validity
    // bytes add up to 8. The factory gets only the measured run, so bytes behind it are ignored.
    const int32_t mpiAt = v4 ? 6 : 8;
    cPKAHandle obj;
    rc = pka_createPublicFromMpis(obj.out(), algorithm, body + mpiAt, size - mpiAt);
    rc = factoryResult(rc, obj.get());
    if (rc != CR_OK)
        return rc;
    // Set while the handle still owns the object; ownership passes to the caller only with the
    // release below.
    pka_setKeyTimes(obj.get(), byteorder::load32be(body + 1), v4 ? 0 : byteorder::load16be(body + 5));
    *out = obj.release();
    return CR_OK;
}

CryptoResult pgp_decryptSecretKey(cPKA** out, const uint8_t* body, int32_t length, const char* passphrase)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    PgpSecretParts parts;
    CryptoResult rc = pgp_unlockSecretKey(&parts, body, length, passphrase);
    if (rc != CR_OK)
        return rc;
    cPKAHandle obj;
    // The public MPIs point into body and the secret ones into parts, which wipes them when this
    // function returns.
    rc = pka_createPrivateFromMpis(obj.out(), parts.algorithm, parts.publicMpis, parts.publicMpiLength,
                                   parts.secretMpis.data, parts.secretMpis.length);
    rc = factoryResult(rc, obj.get());
    if (rc != CR_OK)
        return rc;
    pka_setKeyTimes(obj.get(), parts.created, parts.validity);
    *out = obj.release();
    return CR_OK;
}
