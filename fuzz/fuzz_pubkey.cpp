// Key readers of the public-key engines on hostile bytes: RSA, DSA and
// ElGamal keys from OpenPGP MPIs and from the DER pieces of a key-info
// structure, then the operations that read more input (signature checks,
// ElGamal decryption) on whatever key was accepted. The first byte picks
// the road; inputs are capped so the arithmetic stays quick.
#include <cstring>

#include "fuzz/FuzzInput.h"
#include "CertificateLib/RandomPool.h"
#include "CertificateLib/pubkey/Pka.h"

namespace {

const uint8_t kRsaAlg[] = {0x30, 0x0d, 0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x01, 0x01, 0x05, 0x00};

void viaKeyInfo(const uint8_t* oid, size_t oidLen, const uint8_t* d, int32_t n)
{
    // AlgorithmIdentifier { oid, first element of the input } and the rest
    // of the input as the key bytes.
    Asn1Item params;
    const uint8_t* rest = nullptr;
    int32_t restLen = 0;
    if (params.Parse(d, n, &rest, &restLen) != CR_OK)
        return;
    uint8_t alg[600];
    const size_t pl = static_cast<size_t>(params.elementSize);
    if (pl + oidLen + 8 > sizeof alg)
        return;
    size_t pos = der_writeHeader(static_cast<uint32_t>(oidLen + pl), 0x30, alg);
    std::memcpy(alg + pos, oid, oidLen);
    std::memcpy(alg + pos + oidLen, params.element, pl);
    Asn1AlgorithmId a;
    if (a.Parse(alg, static_cast<int32_t>(pos + oidLen + pl)) != CR_OK)
        return;
    PkaKeyInfoView v{&a, rest, restLen};
    cPKA* o = nullptr;
    if (pka_createPublicFromKeyInfo(&o, v) == CR_OK) {
        int32_t len = 0;
        if (o->ExportDer(nullptr, &len) == CR_BUFFER_TOO_SMALL && len > 0) {
            uint8_t* buf = new uint8_t[static_cast<size_t>(len)];
            if (o->ExportDer(buf, &len) != CR_OK)
                __builtin_trap();
            delete[] buf;
        }
    }
    pka_destroy(o);
    o = nullptr;
    if (pka_createPrivateFromKeyInfo(&o, v) == CR_OK) {
        cPKA* pub = nullptr;
        o->GetPublicKey(&pub);
        pka_destroy(pub);
    }
    pka_destroy(o);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    if (n < 2 || n > 520)
        return 0;
    FuzzInput in(d + 2, n - 2);
    const uint8_t road = d[0] % 6;
    const int32_t split = in.len() ? d[1] % (in.len() + 1) : 0;
    uint8_t pool[64];
    std::memset(pool, 0x5C, sizeof pool);
    rnd_setPool(pool, sizeof pool);
    static const int32_t algs[] = {1, 17, 20};
    const int32_t alg = algs[road % 3];
    cPKA* o = nullptr;
    if (road < 3) {
        // Public key from the first part, then a signature check over the rest.
        if (pka_createPublicFromMpis(&o, alg, in.data, split) == CR_OK) {
            int32_t len = 0;
            if (o->ExportMpi(nullptr, &len) == CR_BUFFER_TOO_SMALL && len > 0) {
                uint8_t* buf = new uint8_t[static_cast<size_t>(len)];
                if (o->ExportMpi(buf, &len) != CR_OK)
                    __builtin_trap();
                delete[] buf;
            }
            const uint8_t digest[20] = {1, 2, 3};
            o->VerifyMpi(in.data + split, in.len() - split, digest, sizeof digest);
            o->VerifyDer(in.data + split, in.len() - split, digest, sizeof digest);
        }
        pka_destroy(o);
        o = nullptr;
        // Private key: public MPIs then secret MPIs, then a decryption.
        if (pka_createPrivateFromMpis(&o, alg, in.data, split, in.data + split, in.len() - split) == CR_OK) {
            int32_t len = 0;
            if (o->DecryptMpi(nullptr, &len, in.data, in.len()) == CR_BUFFER_TOO_SMALL && len > 0 && len < 4096) {
                uint8_t* buf = new uint8_t[static_cast<size_t>(len)];
                o->DecryptMpi(buf, &len, in.data + split, in.len() - split);
                delete[] buf;
            }
        }
        pka_destroy(o);
    } else {
        static const uint8_t dsaOid[] = {0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x38, 0x04, 0x01};
        static const uint8_t elgOid[] = {0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3e, 0x02, 0x01};
        if (road == 3)
            viaKeyInfo(kRsaAlg + 2, 11, in.data, in.len());
        else if (road == 4)
            viaKeyInfo(dsaOid, sizeof dsaOid, in.data, in.len());
        else
            viaKeyInfo(elgOid, sizeof elgOid, in.data, in.len());
    }
    rnd_setPool(nullptr, 0);
    return 0;
}
