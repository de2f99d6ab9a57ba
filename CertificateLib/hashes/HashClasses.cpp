// The registered hash classes. Each is a thin object holding one pointer to
// its algorithm context (a wiping-allocator block it owns) and forwarding to
// the core's initialise, update and final operations.
#include "CertificateLib/hashes/HashAlg.h"
#include "CertificateLib/hashes/HashCores.h"
#include "CertificateLib/hashes/HashFactories.h"
#include "CertificateLib/hashes/HashObject.h"

namespace {

// RIPEMD-160 starts from the SHA-1 initial words: one initialisation serves
// both classes.
int ripemdInit(RipemdContext* ctx) { return sha1_init(ctx); }

} // namespace

class cHashMD5 final : public tHashOf<Md5Context, 16, md5_init, md5_update, md5_final, false> {};
class cHashSHA1 final : public tHashOf<Sha1Context, 20, sha1_init, sha1_update, sha1_final, false> {};
class cHashRipemd final
    : public tHashOf<RipemdContext, 20, ripemdInit, ripemd160_update, ripemd160_final, false> {};
class cHashSHA256 final
    : public tHashOf<Sha256Context, 32, sha256_init, sha256_update, sha256_final, true> {};
class cHashSHA512 final
    : public tHashOf<Sha512Context, 64, sha512_init, sha512_update, sha512_final, true> {};

cHashAlg* hash_newMd5() { return makeHash<cHashMD5>(); }
cHashAlg* hash_newSha1() { return makeHash<cHashSHA1>(); }
cHashAlg* hash_newRipemd160() { return makeHash<cHashRipemd>(); }
cHashAlg* hash_newSha256() { return makeHash<cHashSHA256>(); }
cHashAlg* hash_newSha512() { return makeHash<cHashSHA512>(); }
