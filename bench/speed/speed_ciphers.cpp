// AES-256 cases of the timing loop: OpenPGP CFB and CBC on the active path,
// and CFB on the table path for comparison.
#include "bench/speed/Speed.h"

#include "CertificateLib/ciphers/AesInternal.h"
#include "CertificateLib/ciphers/SymAlg.h"

namespace {

cSymAlgHandle g_alg;
const uint8_t kIv[16] = {};

bool setupAes()
{
    uint8_t key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<uint8_t>(i * 7 + 1);
    if (sym_create(g_alg.out(), SYM_AES256, key, sizeof key) != CR_OK)
        return false;
    return sym_cfbInit(g_alg.get(), nullptr) == CR_OK;
}

bool setupAesTable()
{
    aes_testForceTablePath(true);
    return setupAes();
}

void teardownAes()
{
    g_alg.reset();
    aes_testForceTablePath(false);
}

void cfbEncrypt(uint8_t* buf, size_t n)
{
    sym_cfbEncrypt(g_alg.get(), buf, buf, n);
}

void cfbDecrypt(uint8_t* buf, size_t n)
{
    sym_cfbDecrypt(g_alg.get(), buf, buf, n);
}

void cbcEncrypt(uint8_t* buf, size_t n)
{
    g_alg->blockEncrypt_(g_alg.get(), kIv, buf, buf, n);
}

void cbcDecrypt(uint8_t* buf, size_t n)
{
    sym_cbcDecrypt(g_alg.get(), kIv, buf, buf, n);
}

} // namespace

GS_SPEED_CASE(aes256CfbEnc, "AES-256 CFB encrypt", setupAes, cfbEncrypt, teardownAes);
GS_SPEED_CASE(aes256CfbDec, "AES-256 CFB decrypt", setupAes, cfbDecrypt, teardownAes);
GS_SPEED_CASE(aes256CbcEnc, "AES-256 CBC encrypt", setupAes, cbcEncrypt, teardownAes);
GS_SPEED_CASE(aes256CbcDec, "AES-256 CBC decrypt", setupAes, cbcDecrypt, teardownAes);
GS_SPEED_CASE(aes256CfbEncT, "AES-256 CFB encrypt (tables)", setupAesTable, cfbEncrypt, teardownAes);
GS_SPEED_CASE(aes256CfbDecT, "AES-256 CFB decrypt (tables)", setupAesTable, cfbDecrypt, teardownAes);
