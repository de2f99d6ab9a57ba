// Session packets: the symmetric-key session reader (with the string-to-key
// count clamped, since 0xFF means 65 MB of hashing per input), the
// public-key session reader and the session-key block decoder.
#include "fuzz/FuzzInput.h"
#include "CertificateLib/openpgp/PgpMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    FuzzInput in(d, n);
    if (in.size >= 13 && in.data[2] == 3 && in.data[12] > 0x20)
        in.data[12] = 0x20; // iterated: at most a few kilobytes of hashing
    uint8_t alg = 0;
    int32_t kl = 0;
    if (pgp_readSkesk(&alg, nullptr, &kl, in.data, in.len(), "fuzz pass") == CR_BUFFER_TOO_SMALL && kl >= 0 &&
        kl < 4096) {
        uint8_t* key = static_cast<uint8_t*>(std::malloc(kl ? static_cast<size_t>(kl) : 1));
        pgp_readSkesk(&alg, key, &kl, in.data, in.len(), "fuzz pass");
        std::free(key);
    }
    int32_t run = 0;
    if (pgp_readPkesk(in.data, in.len(), &run) == CR_OK && (run <= 0 || run > in.len() - 10))
        __builtin_trap();
    const uint8_t* key = nullptr;
    int32_t keyLen = 0;
    if (pgp_decodeSessionKey(&key, &keyLen, &alg, in.data, in.len()) == CR_OK) {
        if (keyLen < 0 || key < in.data || key + keyLen > in.data + in.size)
            __builtin_trap();
        volatile uint8_t sink = keyLen ? key[keyLen - 1] : 0;
        (void)sink;
    }
    uint32_t mpi = pgp_mpiRunLength(in.data, 2, static_cast<uint32_t>(in.size));
    if (mpi > in.size)
        __builtin_trap();
    return 0;
}
