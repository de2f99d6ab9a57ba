// SSH RSA public-key blobs, openssh-key-v1 containers and private sections
// over arbitrary bytes; a public key read back is written out again and
// must read back the same.
//
// A private section's time is its key check (the inverses of the key
// completion), which grows with the square of the key size and more:
// sections are read from inputs of at most 640 bytes, keys of about 1,024
// bits (a 2,048-bit section is 950 bytes and took six times as long).
#include "fuzz/FuzzInput.h"
#include "CertificateLib/pubkey/SshRsa.h"

#include <cstdlib>

namespace {
const uint32_t kMaxSectionInput = 640;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    FuzzInput in(d, n);
    const uint32_t len = static_cast<uint32_t>(in.size);
    RsaPublicKey* pub = nullptr;
    if (ssh_readRsaPublicKey(&pub, in.data, len) == CR_OK) {
        uint32_t size = 0;
        if (ssh_writeRsaPublicBlob(pub, nullptr, &size) != CR_BUFFER_TOO_SMALL)
            __builtin_trap();
        uint8_t* out = static_cast<uint8_t*>(std::malloc(size));
        uint32_t room = size;
        if (out && ssh_writeRsaPublicBlob(pub, out, &room) == CR_OK) {
            RsaPublicKey* again = nullptr;
            if (room != size || ssh_readRsaPublicKey(&again, out, room) != CR_OK ||
                bn_compare(*again->n, *pub->n) != 0 || bn_compare(*again->e, *pub->e) != 0)
                __builtin_trap();
            rsa_freePublicKey(&again);
        }
        std::free(out);
        rsa_freePublicKey(&pub);
    }
    if (len > kMaxSectionInput)
        return 0;
    RsaPrivateKey* priv = nullptr;
    const uint8_t* comment = nullptr;
    uint32_t commentLen = 0;
    if (ssh_readRsaPrivateSection(&priv, in.data, len, &comment, &commentLen) == CR_OK) {
        if (comment < in.data || commentLen > len || comment + commentLen > in.data + in.size)
            __builtin_trap();
        rsa_freePrivateKey(&priv);
    }
    return 0;
}
