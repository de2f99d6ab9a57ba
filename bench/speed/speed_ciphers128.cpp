// CBC encryption cases of the timing loop for the 128-bit-block ciphers
// (Camellia-256, ARIA-256, Twofish, Serpent, RC6), for 32-bit figures.
#include "bench/speed/Speed.h"

#include "CertificateLib/ciphers/SymAlg.h"

namespace {

cSymAlgHandle g_alg;
const uint8_t kIv[16] = {};

bool setup(SymAlgId id)
{
    uint8_t key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<uint8_t>(i * 7 + 1);
    return sym_create(g_alg.out(), id, key, sizeof key) == CR_OK;
}

bool setupCamellia() { return setup(SYM_CAMELLIA256); }
bool setupAria() { return setup(SYM_ARIA256); }
bool setupTwofish() { return setup(SYM_TWOFISH); }
bool setupSerpent() { return setup(SYM_SERPENT); }
bool setupRc6() { return setup(SYM_RC6); }

void teardown()
{
    g_alg.reset();
}

void cbcEncrypt(uint8_t* buf, size_t n)
{
    g_alg->blockEncrypt_(g_alg.get(), kIv, buf, buf, n);
}

} // namespace

GS_SPEED_CASE(camellia256CbcEnc, "Camellia-256 CBC encrypt", setupCamellia, cbcEncrypt, teardown);
GS_SPEED_CASE(aria256CbcEnc, "ARIA-256 CBC encrypt", setupAria, cbcEncrypt, teardown);
GS_SPEED_CASE(twofishCbcEnc, "Twofish CBC encrypt", setupTwofish, cbcEncrypt, teardown);
GS_SPEED_CASE(serpentCbcEnc, "Serpent CBC encrypt", setupSerpent, cbcEncrypt, teardown);
GS_SPEED_CASE(rc6CbcEnc, "RC6 CBC encrypt", setupRc6, cbcEncrypt, teardown);
