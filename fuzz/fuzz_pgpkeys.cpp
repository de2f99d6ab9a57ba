// OpenPGP key packets: measuring, IDs and fingerprints, secret-key unlocking,
// the key objects made from a public-key body and from a secret-key body
// (as the public-key road and the secret-key reader make them) and the
// key-ring search over arbitrary bytes. The first byte picks the mode
// (passphrase or none, public or secret ring), the rest is the data.
#include "fuzz/FuzzInput.h"
#include "CertificateLib/openpgp/PgpKeys.h"
#include "CertificateLib/pubkey/Pka.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    if (n < 1)
        return 0;
    const uint8_t mode = d[0];
    FuzzInput in(d + 1, n - 1);
    int32_t size = -1;
    uint8_t alg = 0, id[8], fp[20];
    if (pgp_getPublicKeySize(in.data, in.len(), &size, &alg) == CR_OK && (size < 6 || size > in.len()))
        __builtin_trap();
    pgp_getKeyId(in.data, in.len(), id);
    pgp_getFingerprint(in.data, in.len(), fp);
    {
        // Iterated string-to-key counts above 65536 octets only cost time:
        // such inputs are tried without a passphrase.
        bool cheap = true;
        if (size > 0 && static_cast<size_t>(size) + 12 < in.size) {
            const uint8_t* h = in.data + size;
            cheap = !((h[0] == 254 || h[0] == 255) && h[2] == 3 && h[12] > 0x60);
        }
        PgpSecretParts parts;
        const char* pass = (mode & 1) && cheap ? "made pass 2" : nullptr;
        if (pgp_unlockSecretKey(&parts, in.data, in.len(), pass) == CR_OK) {
            if (parts.secretMpis.length < 0 || parts.publicMpiLength < 0 ||
                parts.publicMpis + parts.publicMpiLength > in.data + in.size)
                __builtin_trap();
            // The key object from what unlocked (the object reader unlocks
            // again: only where that can succeed, so that the decryption's
            // time is not spent twice on every input).
            cPKAHandle key;
            if (pgp_decryptSecretKey(key.out(), in.data, in.len(), pass) == CR_OK && !key)
                __builtin_trap();
        }
    }
    {
        cPKAHandle key;
        if (pgp_createPublicKey(key.out(), in.data, in.len()) == CR_OK && !key)
            __builtin_trap();
    }
    // The ring search, for the ID of the data's first key packet body
    // (bytes 3 on) and for a fixed ID.
    const uint8_t fixed[8] = {0x9E, 0xA5, 0xE3, 0xB9, 0x3E, 0xE3, 0x6D, 0x5B};
    uint8_t wanted[8];
    if (in.size > 3 && pgp_getKeyId(in.data + 3, in.len() - 3, wanted) != CR_OK)
        for (int i = 0; i < 8; ++i)
            wanted[i] = fixed[i];
    PgpKeyRecord rec;
    PgpKeyRecord* sub = nullptr;
    const CryptoResult rc = pgp_findKey(&rec, (mode & 2) ? fixed : wanted, in.data, in.len(), (mode >> 2) & 1, &sub);
    if (rc == CR_OK) {
        for (const PgpKeyRecord* s = &rec; s; s = s->nextSubkey) {
            if (s->body && (s->body < in.data || s->bodyLength < 0 || s->body + s->bodyLength > in.data + in.size))
                __builtin_trap();
            for (const PgpPacketNode* u = s->userIds; u; u = u->next)
                if (u->body < in.data || u->body + u->bodyLength > in.data + in.size)
                    __builtin_trap();
        }
    }
    return 0;
}
