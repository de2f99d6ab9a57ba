// The public-key object family: the base class, the factory tables keyed by
// the OpenPGP public-key algorithm number and the flat pka_* interface. The
// classes of each key family and their factories are in PkaRsa.cpp,
// PkaDsa.cpp and PkaElgamal.cpp.
#include "CertificateLib/pubkey/Pka.h"

// ---- base ----

cPKA::cPKA() : algorithm_(0), creationTime_(0), validity_(0), keyRecord_(nullptr), keySize_(0) {}

// The base holds keyRecord_ only as an untyped pointer and does not free it here, so releasing the
// record is left to the derived classes, each of which declares its own destructor.
cPKA::~cPKA() { algorithm_ = 0; }

int32_t cPKA::GetKeySize() { return 0; }
// The call is virtual, so a class that overrides only GetKeySize, as the RSA and ElGamal ones do,
// gets its key size as element size too; the DSA classes override both.
int32_t cPKA::GetElementSize() { return GetKeySize(); }
// This and the defaults below touch neither the buffer nor the length, so after CR_PKA_FAILED the
// caller's length is not a needed size, unlike after CR_BUFFER_TOO_SMALL.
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
// The out pointer is left as it was, so a caller that tests it instead of the result must set it
// to null first.
CryptoResult cPKA::GetPublicKey(cPKA**) { return CR_PKA_FAILED; }

namespace {

// Rows are found by number, not position. Numbers of one family share factories, which are not
// told which number was asked for.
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

// Only RSA numbers have rows, and the generator receives just the modulus size in bytes, not the
// row's number.
const PkaKeyGenEntry kKeyGenTable[] = {
    {PKA_RSA, pka_generateRsa},
    {PKA_RSA_ENCRYPT, pka_generateRsa},
    {PKA_RSA_SIGN, pka_generateRsa},
};

// The array reference lets N be deduced, so a new table row needs no separate count. The result
// points into a static table and must not be freed; a number without a row, such as PKA_EC (22),
// gives null.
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
    // The factory reports failure only as null, so its cause is lost and every failure becomes
    // CR_BAD_ARGUMENT.
    cPKA* obj = row->fromMpis(pub, pubLen);
    if (!obj)
        return CR_BAD_ARGUMENT;
    // Needed because rows share factories: asking for 3 runs the same RSA factory as 1, and this
    // line makes pka_getAlgorithm answer 3.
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
    // An identifier without a registry row yields 0xFF; no table row has 255, so it ends as
    // CR_UNKNOWN_PKA.
    const PkaPublicEntry* row = findRow(kPublicTable, pka_keyInfoAlgorithm(info));
    if (!row)
        return CR_UNKNOWN_PKA;
    // Unlike the MPI path, algorithm_ is not assigned here and stays as the factory left it; the
    // factory's own error code also reaches the caller.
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

int32_t pka_getElementSize(cPKA* key) { return key ? key->GetElementSize() : 0; }

// 0 for a null key cannot be confused with a table entry, since no row uses that number.
int32_t pka_getAlgorithm(const cPKA* key) { return key ? key->algorithm_ : 0; }

CryptoResult pka_encrypt(cPKA* key, uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    if (!key || !ioLen)
        return CR_BAD_ARGUMENT;
    // Only the public RSA and ElGamal classes override this slot; DSA keys and private keys answer
    // CR_PKA_FAILED.
    return key->EncryptMpi(out, ioLen, data, len);
}

CryptoResult pka_decrypt(cPKA* key, uint8_t* out, int32_t* ioLen, const uint8_t* data, int32_t len)
{
    if (!key || !ioLen)
        return CR_BAD_ARGUMENT;
    // Served by the private RSA and ElGamal classes; other keys fall back to the base's
    // CR_PKA_FAILED.
    return key->DecryptMpi(out, ioLen, data, len);
}

// The virtual destructor makes this run the derived class's cleanup, and deleting null does
// nothing.
void pka_destroy(cPKA* key) { delete key; }
