// Key readers of the public-key engines on hostile bytes: RSA, DSA and
// ElGamal keys from OpenPGP MPIs and from the DER pieces of a key-info
// structure, then the operations that read more input (signature checks,
// ElGamal decryption) on whatever key was accepted; and the RSA private
// operation of a fixed key on the input as its ciphertext (one MPI, as a
// hostile public-key session packet carries it), followed by the
// session-key block decoder. The first byte picks the road.
//
// The time of an input is that of its exponentiations, which grows with the
// cube of the key size: inputs are capped at 300 bytes, so that the keys
// read stay at about 1,024 bits, and the fixed key has 256 bits (a 512-bit
// one took 27 ms an input here).
#include <cstring>

#include "fuzz/FuzzInput.h"
#include "CertificateLib/RandomPool.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "CertificateLib/pubkey/Pka.h"

namespace {

// A 256-bit RSA key made for this target (e = 65537) as OpenPGP MPIs: n, e;
// d, p, q, u. Its 32-byte blocks hold a session key of 16 bytes.
const uint8_t kFixedRsaPublic[] = {
    0x01, 0x00, 0xa0, 0x98, 0x37, 0xbf, 0x5d, 0xda, 0xff, 0x44, 0xbb, 0x3a,
    0xd9, 0x93, 0xf2, 0xce, 0x00, 0xe4, 0x26, 0x82, 0xdb, 0x0f, 0x04, 0x53,
    0x99, 0x47, 0xf8, 0xb6, 0xd0, 0xda, 0xd3, 0x93, 0x5d, 0xb3, 0x00, 0x11,
    0x01, 0x00, 0x01,
};
const uint8_t kFixedRsaSecret[] = {
    0x01, 0x00, 0x8c, 0x14, 0xfa, 0xdb, 0xb4, 0x34, 0xa8, 0xe1, 0xfd, 0x27,
    0x52, 0x4e, 0xd9, 0x46, 0x94, 0x43, 0x0c, 0xeb, 0xdf, 0xb8, 0xc3, 0xd5,
    0x4c, 0xb8, 0x46, 0x2e, 0x06, 0x90, 0x1a, 0x90, 0x2e, 0xc1, 0x00, 0x80,
    0xc5, 0x00, 0x26, 0x91, 0x67, 0x09, 0x3a, 0xa6, 0x2f, 0x4e, 0xbc, 0x47,
    0x13, 0x68, 0xca, 0xd1, 0x00, 0x80, 0xd0, 0xb0, 0xda, 0xb6, 0xaf, 0xb8,
    0xf1, 0x4b, 0x63, 0xb9, 0x38, 0xc7, 0x3a, 0x11, 0xf9, 0x43, 0x00, 0x7e,
    0x24, 0x09, 0xb6, 0xde, 0xb5, 0x40, 0x3f, 0x74, 0xc9, 0x2e, 0x1c, 0x70,
    0x30, 0x4f, 0x30, 0x6f,
};

cPKA* fixedKey()
{
    static cPKA* key = [] {
        cPKA* k = nullptr;
        if (pka_createPrivateFromMpis(&k, 1, kFixedRsaPublic, sizeof kFixedRsaPublic, kFixedRsaSecret,
                                      sizeof kFixedRsaSecret) != CR_OK)
            __builtin_trap();
        return k;
    }();
    return key;
}

// The ciphertext as a session packet hands it over: decrypted with the
// fixed key, then read as a session-key block.
void sessionCiphertext(const uint8_t* d, int32_t n)
{
    cPKA* key = fixedKey();
    uint8_t block[32];
    int32_t len = sizeof block;
    if (pka_decrypt(key, block, &len, d, n) != CR_OK)
        return;
    const uint8_t* sessionKey = nullptr;
    int32_t keyLen = 0;
    uint8_t alg = 0;
    if (pgp_decodeSessionKey(&sessionKey, &keyLen, &alg, block, static_cast<int32_t>(sizeof block)) == CR_OK &&
        (keyLen < 0 || sessionKey < block || sessionKey + keyLen > block + sizeof block))
        __builtin_trap();
}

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
    cPKAHandle o;
    if (pka_createPublicFromKeyInfo(o.out(), v) == CR_OK) {
        int32_t len = 0;
        if (o->ExportDer(nullptr, &len) == CR_BUFFER_TOO_SMALL && len > 0) {
            uint8_t* buf = new uint8_t[static_cast<size_t>(len)];
            if (o->ExportDer(buf, &len) != CR_OK)
                __builtin_trap();
            delete[] buf;
        }
    }
    if (pka_createPrivateFromKeyInfo(o.out(), v) == CR_OK) {
        cPKAHandle pub;
        o->GetPublicKey(pub.out());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    if (n < 2 || n > 300)
        return 0;
    FuzzInput in(d + 2, n - 2);
    const uint8_t road = d[0] % 7;
    if (road == 6) {
        sessionCiphertext(in.data, in.len());
        return 0;
    }
    const int32_t split = in.len() ? d[1] % (in.len() + 1) : 0;
    uint8_t pool[64];
    std::memset(pool, 0x5C, sizeof pool);
    rnd_setPool(pool, sizeof pool);
    static const int32_t algs[] = {1, 17, 20};
    const int32_t alg = algs[road % 3];
    cPKAHandle o;
    if (road < 3) {
        // Public key from the first part, then a signature check over the rest.
        if (pka_createPublicFromMpis(o.out(), alg, in.data, split) == CR_OK) {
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
        // Private key: public MPIs then secret MPIs, then a decryption.
        if (pka_createPrivateFromMpis(o.out(), alg, in.data, split, in.data + split, in.len() - split) == CR_OK) {
            int32_t len = 0;
            if (o->DecryptMpi(nullptr, &len, in.data, in.len()) == CR_BUFFER_TOO_SMALL && len > 0 && len < 4096) {
                uint8_t* buf = new uint8_t[static_cast<size_t>(len)];
                o->DecryptMpi(buf, &len, in.data + split, in.len() - split);
                delete[] buf;
            }
        }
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
