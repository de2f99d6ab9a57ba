// The integrity-protected plaintext check and the literal and compressed
// headers over arbitrary decrypted bytes.
#include <initializer_list>

#include "fuzz/FuzzInput.h"
#include "CertificateLib/openpgp/PgpMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    FuzzInput in(d, n);
    const uint8_t* data = nullptr;
    int32_t dataLen = 0;
    for (int32_t b : {8, 16}) {
        if (pgp_checkSeipdPlaintext(&data, &dataLen, b, in.data, in.len()) == CR_OK) {
            if (dataLen < 0 || data < in.data || data + dataLen > in.data + in.size)
                __builtin_trap();
        }
    }
    uint32_t cp = 1252, date = 0;
    const char* name = nullptr;
    int32_t nameLen = 0;
    if (pgp_readLiteral(&data, &dataLen, &cp, &name, &nameLen, &date, in.data, in.len()) == CR_OK) {
        if (dataLen < 0 || data + dataLen != in.data + in.size || nameLen < 0 ||
            reinterpret_cast<const uint8_t*>(name) + nameLen > in.data + in.size)
            __builtin_trap();
    }
    uint8_t alg = 0;
    if (pgp_readCompressedHeader(&alg, &data, &dataLen, in.data, in.len()) == CR_OK && dataLen != in.len() - 1)
        __builtin_trap();
    return 0;
}
