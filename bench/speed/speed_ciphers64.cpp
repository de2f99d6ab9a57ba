// Triple-DES and Blowfish cases of the timing loop: CBC encryption and
// decryption, as in the benchmark pairs.
#include "bench/speed/Speed.h"

#include "CertificateLib/ciphers/SymAlg.h"

namespace {

cSymAlgHandle g_alg64;
const uint8_t kIv64[8] = {1, 2, 3, 4, 5, 6, 7, 8};

bool setup64(SymAlgId id, size_t keyLength)
{
    uint8_t key[56];
    for (int i = 0; i < 56; ++i)
        key[i] = static_cast<uint8_t>(i * 7 + 1);
    return sym_create(g_alg64.out(), id, key, keyLength) == CR_OK;
}

bool setup3des() { return setup64(SYM_3DES, 24); }
bool setupBlowfish() { return setup64(SYM_BLOWFISH, 16); }

void teardown64()
{
    g_alg64.reset();
}

void cbcEncrypt64(uint8_t* buf, size_t n)
{
    g_alg64->blockEncrypt_(g_alg64.get(), kIv64, buf, buf, n);
}

void cbcDecrypt64(uint8_t* buf, size_t n)
{
    sym_cbcDecrypt(g_alg64.get(), kIv64, buf, buf, n);
}

} // namespace

GS_SPEED_CASE(des3CbcEnc, "3DES CBC encrypt", setup3des, cbcEncrypt64, teardown64);
GS_SPEED_CASE(des3CbcDec, "3DES CBC decrypt", setup3des, cbcDecrypt64, teardown64);
GS_SPEED_CASE(bfCbcEnc, "Blowfish CBC encrypt", setupBlowfish, cbcEncrypt64, teardown64);
GS_SPEED_CASE(bfCbcDec, "Blowfish CBC decrypt", setupBlowfish, cbcDecrypt64, teardown64);
