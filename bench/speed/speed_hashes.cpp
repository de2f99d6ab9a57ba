// The hash figures for the timing loop (the 32-bit build under Wine).
#include <cstdint>

#include "bench/speed/Speed.h"
#include "CertificateLib/hashes/HashAlg.h"

namespace {

cHashAlgHandle g_hash;

bool openHash(HashAlgId id)
{
    return hash_create(g_hash.out(), id) == CR_OK && g_hash;
}
void run(uint8_t* buf, size_t n)
{
    uint8_t out[64];
    hash_digest(g_hash.get(), out, buf, static_cast<uint32_t>(n));
    buf[0] ^= out[0]; // keeps the digest observed
}
void closeHash()
{
    g_hash.reset();
}

bool openMd5() { return openHash(HASH_MD5); }
bool openSha1() { return openHash(HASH_SHA1); }
bool openRipemd160() { return openHash(HASH_RIPEMD160); }
bool openSha256() { return openHash(HASH_SHA256); }
bool openSha512() { return openHash(HASH_SHA512); }
bool openWhirlpool() { return openHash(HASH_WHIRLPOOL); }
bool openKeccak512() { return openHash(HASH_KECCAK512); }
bool openSkein512() { return openHash(HASH_SKEIN512); }

} // namespace

GS_SPEED_CASE(md5, "MD5", openMd5, run, closeHash);
GS_SPEED_CASE(sha1, "SHA-1", openSha1, run, closeHash);
GS_SPEED_CASE(ripemd160, "RIPEMD-160", openRipemd160, run, closeHash);
GS_SPEED_CASE(sha256, "SHA-256", openSha256, run, closeHash);
GS_SPEED_CASE(sha512, "SHA-512", openSha512, run, closeHash);
GS_SPEED_CASE(whirlpool, "Whirlpool", openWhirlpool, run, closeHash);
GS_SPEED_CASE(keccak512, "Keccak-512", openKeccak512, run, closeHash);
GS_SPEED_CASE(skein512, "Skein-512", openSkein512, run, closeHash);
