// OpenPGP key packets: measuring, key IDs and fingerprints, secret-key
// decryption and the key-ring search.
#include "CertificateLib/openpgp/PgpKeys.h"

#include <cstring>
#include <new>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "CertificateLib/hashes/HashAlg.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "CertificateLib/pubkey/Pka.h"

namespace {

// MPIs in the public part: n, e for RSA; p, g, y for Elgamal; p, q, g, y for DSA. A count of 0
// means that the algorithm is not read here, and pgp_getPublicKeySize turns it into
// CR_UNKNOWN_ALGORITHM.
int publicMpiCount(uint8_t algorithm)
{
    switch (algorithm) {
    case PKA_RSA:
    case PKA_RSA_ENCRYPT:
    case PKA_RSA_SIGN:
        return 2;
    case PKA_ELGAMAL_ENCRYPT:
    case PKA_ELGAMAL:
        return 3;
    case PKA_DSA:
        return 4;
    default:
        return 0;
    }
}

// MPIs in the secret part: d, p, q, u for RSA, the single x for the others. The algorithms listed
// must match those of publicMpiCount, or a key that measures well could not be unlocked.
int secretMpiCount(uint8_t algorithm)
{
    switch (algorithm) {
    case PKA_RSA:
    case PKA_RSA_ENCRYPT:
    case PKA_RSA_SIGN:
        return 4;
    case PKA_ELGAMAL_ENCRYPT:
    case PKA_DSA:
    case PKA_ELGAMAL:
        return 1;
    default:
        return 0;
    }
}

using byteorder::load16be;
using byteorder::load32be;

// Value bytes of the MPI at p (avail bytes there); false when it does not fit.
bool mpiValue(const uint8_t* p, uint32_t avail, const uint8_t** value, uint32_t* valueLen)
{
    if (avail < 2)
        return false;
    // The prefix counts bits, rounded up here to bytes: 9 bits take (9 + 7) / 8 = 2 bytes, 1024
    // bits take 128. The test above keeps avail - 2 from wrapping.
    const uint32_t n = (load16be(p) + 7) / 8;
    if (n > avail - 2)
        return false;
    *value = p + 2;
    *valueLen = n;
    return true;
}

// Big-endian 16-bit sum of the bytes.
uint32_t byteSum(const uint8_t* p, uint32_t n)
{
    uint32_t s = 0;
    for (uint32_t i = 0; i < n; ++i)
        s += p[i];
    // Masking once at the end is enough: even if the 32-bit sum wrapped, its low 16 bits would
    // stay right.
    return s & 0xFFFFu;
}

// Compares the SHA-1 of n bytes with the 20 at expected. A hash that cannot be created or run
// counts as a mismatch, so pgp_unlockSecretKey reports it as CR_BAD_PASSWORD. The digest is wiped
// because it is taken over secret key material.
bool sha1Equals(const uint8_t* data, uint32_t n, const uint8_t* expected)
{
    cHashAlgHandle hh;
    if (hash_create(hh.out(), HASH_SHA1) != CR_OK || !hh.get())
        return false;
    uint8_t d[20];
    const bool ok = hash_digest(hh.get(), d, data, n) == CR_OK && std::memcmp(d, expected, 20) == 0;
    mem_wipe(d, sizeof d);
    return ok;
}

// True when the 8 bytes are the wanted ID.
inline bool matches(const uint8_t* wanted, const uint8_t id[8])
{
    // A null wanted ID matches nothing, which lets a search by user ID alone run through the same
    // walk.
    return wanted && std::memcmp(wanted, id, 8) == 0;
}

// A key ID for the walk: a key whose ID cannot be formed (an algorithm or
// version this library does not read) gets a zero ID that never matches;
// only a missing hash object or memory ends the walk.
CryptoResult walkKeyId(const uint8_t* body, int32_t len, uint8_t id[8], bool* valid)
{
    const CryptoResult rc = pgp_getKeyId(body, len, id);
    *valid = rc == CR_OK;
    if (rc == CR_OK)
        return CR_OK;
    std::memset(id, 0, 8);
    // These four codes describe one unreadable key, so the walk goes on to the next. The caller
    // must test *valid, since CR_OK alone does not say that the ID is usable.
    switch (rc) {
    case CR_BAD_PACKET_VERSION:
    case CR_PACKET_TOO_SHORT:
    case CR_UNKNOWN_ALGORITHM:
    case CR_MPI_TOO_BIG:
        return CR_OK;
    default:
        return rc;
    }
}

} // namespace

// ------------------------------------------------------------- measuring

CryptoResult pgp_getPublicKeySize(const uint8_t* body, int32_t length, int32_t* size, uint8_t* algorithm)
{
    if (!body || length < 1)
        return CR_PACKET_TOO_SHORT;
    const uint32_t len = static_cast<uint32_t>(length);
    uint32_t total;
    // Up to version 3 the layout is version, 4 bytes of time, 2 of validity, the algorithm at
    // offset 7 and MPIs from 8. The algorithm is reported before the checks that may fail, as 0
    // when the body ends before it.
    if (body[0] < 4) {
        const uint8_t alg = len > 7 ? body[7] : 0;
        if (algorithm)
            *algorithm = alg;
        if (body[0] != 2 && body[0] != 3)
            return CR_BAD_PACKET_VERSION;
        if (len < 10)
            return CR_PACKET_TOO_SHORT;
        // Numbers 1 to 3 are the RSA forms, hence the fixed count of two MPIs below.
        if (alg < 1 || alg > 3)
            return CR_UNKNOWN_ALGORITHM;
        const uint32_t run = pgp_mpiRunLength(body + 8, 2, len - 8);
        if (run == 0)
            return CR_MPI_TOO_BIG;
        total = 8 + run;
    } else {
        const uint8_t alg = len > 5 ? body[5] : 0;
        if (algorithm)
            *algorithm = alg;
        if (len < 8)
            return CR_PACKET_TOO_SHORT;
        // From version 4 on, the algorithm sits at offset 5 and decides how many MPIs follow from
        // offset 6.
        const int count = publicMpiCount(alg);
        if (count == 0)
            return CR_UNKNOWN_ALGORITHM;
        const uint32_t run = pgp_mpiRunLength(body + 6, static_cast<uint32_t>(count), len - 6);
        if (run == 0)
            return CR_MPI_TOO_BIG;
        // For RSA with a 1024-bit n and a 17-bit e the run is (2 + 128) + (2 + 3) = 135, so the
        // total is 141. The body may be longer: in a secret-key packet the secret part starts at
        // this offset.
        total = 6 + run;
    }
    if (size)
        *size = static_cast<int32_t>(total);
    return CR_OK;
}

CryptoResult pgp_getFingerprint(const uint8_t* body, int32_t length, uint8_t out[20])
{
    if (!out)
        return CR_BAD_ARGUMENT;
    // Cleared first, so that each failure below leaves zeros instead of an old or half-written
    // fingerprint.
    std::memset(out, 0, 20);
    if (!body || length < 1)
        return CR_PACKET_TOO_SHORT;
    const uint32_t len = static_cast<uint32_t>(length);
    const uint8_t version = body[0];
    if (version > 4)
        return CR_BAD_PACKET_VERSION;

    cHashAlgHandle hh;
    if (version == 4) {
        // Only the measured public part is hashed, so a secret-key body and its public counterpart
        // give the same fingerprint.
        int32_t size = 0;
        CryptoResult rc = pgp_getPublicKeySize(body, length, &size, nullptr);
        if (rc == CR_MPI_TOO_BIG)
            return CR_PACKET_TOO_SHORT;
        if (rc != CR_OK)
            return rc;
        if (hash_create(hh.out(), HASH_SHA1) != CR_OK)
            return CR_UNKNOWN_ALGORITHM;
        if (!hh.get())
            return CR_NO_MEMORY;
        // An old-format public-key packet header with a two-octet length.
        const uint8_t head[3] = {static_cast<uint8_t>(0x80 | (PGP_TAG_PUBLIC_KEY << 2) | 1),
                                 static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
        // With tag 6 the first header byte is 0x80 | 0x18 | 1 = 0x99. The size fits two octets: at
        // most four MPIs of 2 + 8192 bytes behind 6 header bytes make 32782.
        rc = hash_update(hh.get(), head, 3);
        if (rc == CR_OK)
            rc = hash_update(hh.get(), body, static_cast<uint32_t>(size));
        if (rc == CR_OK)
            rc = hash_final(hh.get(), out);
        if (rc != CR_OK) {
            std::memset(out, 0, 20);
            return CR_UNKNOWN_ALGORITHM;
        }
        return CR_OK;
    }

    // Versions 0 to 3: MD5 of the value bytes of n and e.
    const uint8_t* n;
    const uint8_t* e;
    uint32_t nLen, eLen;
    if (len < 10 || !mpiValue(body + 8, len - 8, &n, &nLen))
        return CR_MPI_TOO_BIG;
    // The second MPI starts behind the 8 header bytes, the first one's 2-byte bit count and its
    // value. As the first value was found to fit, len - eAt cannot wrap.
    const uint32_t eAt = 8 + 2 + nLen;
    if (!mpiValue(body + eAt, len - eAt, &e, &eLen))
        return CR_MPI_TOO_BIG;
    if (hash_create(hh.out(), HASH_MD5) != CR_OK)
        return CR_UNKNOWN_ALGORITHM;
    if (!hh.get())
        return CR_NO_MEMORY;
    // The bit counts are left out of the hash. MD5 fills 16 bytes, so the last 4 of out keep the
    // zeros set at the start.
    CryptoResult rc = hash_update(hh.get(), n, nLen);
    if (rc == CR_OK)
        rc = hash_update(hh.get(), e, eLen);
    if (rc == CR_OK)
        rc = hash_final(hh.get(), out);
    if (rc != CR_OK) {
        std::memset(out, 0, 20);
        return CR_UNKNOWN_ALGORITHM;
    }
    return CR_OK;
}

CryptoResult pgp_getKeyId(const uint8_t* body, int32_t length, uint8_t out[8])
{
    if (!out)
        return CR_BAD_ARGUMENT;
    std::memset(out, 0, 8);
    if (!body || length < 1)
        return CR_PACKET_TOO_SHORT;
    const uint32_t len = static_cast<uint32_t>(length);
    // The ID is the low 64 bits of the fingerprint, its bytes 12 to 19. A failing fingerprint
    // passes its code on and leaves the ID zero.
    if (body[0] == 4) {
        uint8_t fp[20];
        const CryptoResult rc = pgp_getFingerprint(body, length, fp);
        if (rc == CR_OK)
            std::memcpy(out, fp + 12, 8);
        return rc;
    }
    if (body[0] > 4)
        return CR_BAD_PACKET_VERSION;
    // Versions 0 to 3: the low 64 bits of n.
    const uint8_t* n;
    uint32_t nLen;
    if (len >= 10 && mpiValue(body + 8, len - 8, &n, &nLen)) {
        // A shorter n is right-aligned: with 5 value bytes they go to out[3] to out[7], and the
        // first three stay zero.
        const uint32_t take = nLen < 8 ? nLen : 8;
        std::memcpy(out + 8 - take, n + nLen - take, take);
        return CR_OK;
    }
    if (len < 8)
        return CR_PACKET_TOO_SHORT;
    std::memcpy(out, body, 8);
    return CR_OK;
}

// ------------------------------------------------------ secret-key bodies

CryptoResult pgp_unlockSecretKey(PgpSecretParts* parts, const uint8_t* body, int32_t length,
                                 const char* passphrase)
{
    if (!parts)
        return CR_BAD_ARGUMENT;
    // Secrets of an earlier call go first, so that a failure cannot leave them beside the new
    // key's fields.
    parts->secretMpis.Free();
    int32_t publicSize = 0;
    uint8_t algorithm = 0;
    CryptoResult rc = pgp_getPublicKeySize(body, length, &publicSize, &algorithm);
    if (rc != CR_OK)
        return rc;
    const uint32_t len = static_cast<uint32_t>(length);
    const uint8_t version = body[0];
    const uint32_t mpiAt = version < 4 ? 8 : 6;
    parts->version = version;
    parts->algorithm = algorithm;
    parts->created = load32be(body + 1);
    parts->validity = version < 4 ? load16be(body + 5) : 0;
    // Points into the caller's body, not at a copy, so body must outlive the use of parts.
    parts->publicMpis = body + mpiAt;
    parts->publicMpiLength = publicSize - static_cast<int32_t>(mpiAt);

    // Secret-key header: usage, cipher, string-to-key, initial vector.
    uint32_t pos = static_cast<uint32_t>(publicSize);
    if (pos >= len)
        return CR_PACKET_TOO_SHORT;
    const uint8_t usage = body[pos++];
    uint32_t cipher = 0;
    PgpS2k s2k = {0, 0, 0, {0}, 0};
    bool haveS2k = false;
    // With 254 and 255 a cipher number and a string-to-key specifier follow. Any other nonzero
    // usage byte is itself the cipher number, and no specifier is stored; 0 means that the secret
    // MPIs are in the clear.
    if (usage == 254 || usage == 255) {
        if (pos >= len)
            return CR_PACKET_TOO_SHORT;
        cipher = body[pos++];
        const uint32_t used = s2k.Read(body + pos, len - pos);
        if (used == 0)
            return CR_BAD_S2K;
        pos += used;
        haveS2k = true;
    } else if (usage != 0) {
        cipher = usage;
    }
    const bool isProtected = usage != 0;
    const uint8_t* iv = nullptr;
    if (isProtected) {
        // The initial vector is one cipher block long, so an unknown cipher must be refused here:
        // without its block size the start of the secret MPIs cannot be found.
        const int bs = sym_getBlockSizeById(cipher);
        if (bs <= 0)
            return CR_UNKNOWN_ALGORITHM;
        if (len - pos < static_cast<uint32_t>(bs))
            return CR_PACKET_TOO_SHORT;
        iv = body + pos;
        pos += static_cast<uint32_t>(bs);
    }
    const uint32_t remaining = len - pos;
    // At least the 2-byte check and one byte more must remain, whichever check the usage byte
    // calls for.
    if (remaining <= 2)
        return CR_MPI_TOO_BIG;
    const int count = secretMpiCount(algorithm);
    if (count == 0)
        return CR_UNKNOWN_ALGORITHM;

    cSymAlgHandle ch;
    // The cipher handle stays empty for an unprotected key, and the code below tests it to skip
    // decryption. Such a key therefore opens with any passphrase, null included.
    if (isProtected) {
        const int keySize = sym_getKeySizeById(cipher, nullptr);
        if (keySize <= 0)
            return CR_UNKNOWN_ALGORITHM;
        cSecureBuffer key(0);
        if (!key.Alloc(static_cast<size_t>(keySize)))
            return CR_NO_MEMORY;
        // Reached only after the header checks, so a malformed key reports its own fault and not a
        // missing passphrase. Null is refused, while an empty string goes on to the key
        // derivation.
        if (!passphrase)
            return CR_BAD_PASSWORD;
        const uint32_t passLen = static_cast<uint32_t>(std::strlen(passphrase));
        int32_t keyLen = keySize;
        if (haveS2k)
            s2k.cipher = static_cast<uint8_t>(cipher);
        // Without a specifier a null goes in its place. keyLen holds the buffer's room on entry,
        // and the cipher is created with the length found there afterwards.
        rc = pgp_s2kDeriveKey(key.data, &keyLen, reinterpret_cast<const uint8_t*>(passphrase), passLen,
                              haveS2k ? &s2k : nullptr);
        if (rc != CR_OK)
            return rc;
        rc = sym_create(ch.out(), cipher, key.data, static_cast<size_t>(keyLen));
        if (rc != CR_OK)
            return rc;
        if (!ch.get())
            return CR_CIPHER_UNAVAILABLE;
        // Starts the stream at the stored vector. From version 4 on, one decryption runs through
        // all the secret bytes; version 3 resynchronises before each value.
        rc = sym_cfbInit(ch.get(), iv);
        if (rc != CR_OK)
            return rc;
    }

    cSecureBuffer& secret = parts->secretMpis;
    // Decryption works in place on this copy, so the caller's body stays encrypted and can be
    // tried again with another passphrase.
    if (!secret.Assign(body + pos, remaining))
        return CR_NO_MEMORY;
    uint8_t* data = secret.data;

    if (version >= 4) {
        if (ch.get()) {
            // Bit counts, values and check are all encrypted here, so nothing in data can be
            // parsed before this call.
            rc = sym_cfbDecrypt(ch.get(), data, data, remaining);
            if (rc != CR_OK) {
                secret.Free();
                return rc;
            }
        }
        // The secret MPIs and the check behind them must both fit; the
        // check covers every byte before it.
        const uint32_t checkLen = usage == 254 ? 20u : 2u;
        // A wrong passphrase usually gives senseless bit counts, so the run either does not fit or
        // the check fails; both end as CR_BAD_PASSWORD. The run must be tested for 0 before it is
        // subtracted.
        const uint32_t run = pgp_mpiRunLength(data, static_cast<uint32_t>(count), remaining);
        bool ok = run != 0 && remaining - run >= checkLen;
        if (ok) {
            // Counted from the end, not from the run: with 50 bytes left and a 20-byte check, 30
            // are covered even if the MPIs take only 28. Those 2 extra bytes stay in the result.
            const uint32_t covered = remaining - checkLen;
            if (checkLen == 20)
                ok = sha1Equals(data, covered, data + covered);
            else
                ok = byteSum(data, covered) == load16be(data + covered);
            if (ok) {
                // The check is dropped: wipe it, as the buffer wipes only
                // up to its length on release.
                mem_wipe(data + covered, checkLen);
                secret.length = static_cast<int32_t>(covered);
            }
        }
        if (!ok) {
            secret.Free();
            return CR_BAD_PASSWORD;
        }
        return CR_OK;
    }

    // Version 3: bit counts in the clear, each value encrypted on its own
    // resynchronised CFB block boundary.
    uint32_t p = 0;
    // p steps over count and value in turn: a 128-byte first value lies at 2 and the next count at
    // 130. After the loop p is the length of all MPIs and the offset of the check.
    for (int i = 0; i < count; ++i) {
        if (remaining - p < 2) {
            secret.Free();
            return CR_BAD_PASSWORD;
        }
        const uint32_t n = (load16be(data + p) + 7) / 8;
        p += 2;
        if (n > remaining - p) {
            secret.Free();
            return CR_BAD_PASSWORD;
        }
        // An empty value has nothing to decrypt. The resynchronisation must come before each
        // value, or all bytes from there on would decrypt wrongly.
        if (ch.get() && n) {
            rc = sym_cfbResync(ch.get());
            if (rc == CR_OK)
                rc = sym_cfbDecrypt(ch.get(), data + p, data + p, n);
            if (rc != CR_OK) {
                secret.Free();
                return rc;
            }
        }
        p += n;
    }
    if (remaining - p < 2) {
        secret.Free();
        return CR_MPI_TOO_BIG;
    }
    // The sum covers the clear bit counts and the decrypted values, and is itself stored in the
    // clear. A mismatch is not yet a wrong passphrase, as the check may have the longer form tried
    // next.
    if (byteSum(data, p) != load16be(data + p)) {
        // The SHA-1 form: 2 bytes in the clear, 18 more in the same stream.
        bool ok = remaining - p >= 20;
        // No resynchronisation here: the 18 bytes go on in the stream of the last value. For an
        // unprotected key all 20 are compared as they stand.
        if (ok && ch.get())
            ok = sym_cfbDecrypt(ch.get(), data + p + 2, data + p + 2, 18) == CR_OK;
        if (ok)
            ok = sha1Equals(data, p, data + p);
        if (!ok) {
            secret.Free();
            return CR_BAD_PASSWORD;
        }
    }
    // Wipes the check and whatever follows it before the length shrinks to p, since release wipes
    // only up to the length.
    mem_wipe(data + p, remaining - p);
    secret.length = static_cast<int32_t>(p);
    return CR_OK;
}

// ------------------------------------------------------------ key records

PgpKeyRecord::PgpKeyRecord()
    : keyId{0, 0, 0, 0, 0, 0, 0, 0}, body(nullptr), bodyLength(0), userIds(nullptr), signatures(nullptr),
      userAttributes(nullptr), nextSubkey(nullptr)
{
}

// A record owns its subkeys and packet nodes, but not the packet bytes, which stay the key ring's.
PgpKeyRecord::~PgpKeyRecord() { Release(); }

namespace {
void freeList(PgpPacketNode*& head)
{
    // The next pointer is read before its node is deleted; the head ends as null, so a second
    // release does nothing.
    while (head) {
        PgpPacketNode* next = head->next;
        delete head;
        head = next;
    }
}
} // namespace

// Leaves the record as newly constructed, so that the walk can use it again for the next primary
// key. Pointers to its subkeys, such as the one pgp_findKey hands out, are dead afterwards.
void PgpKeyRecord::Release()
{
    // The chain is released iteratively: each subkey is unlinked before it
    // is deleted, so its own release never walks the rest of the chain.
    PgpKeyRecord* sub = nextSubkey;
    nextSubkey = nullptr;
    while (sub) {
        PgpKeyRecord* next = sub->nextSubkey;
        sub->nextSubkey = nullptr;
        delete sub;
        sub = next;
    }
    freeList(userIds);
    freeList(signatures);
    freeList(userAttributes);
    std::memset(keyId, 0, sizeof keyId);
    // The body is only forgotten, not freed: it points into the ring that was walked.
    body = nullptr;
    bodyLength = 0;
}

// Keeps the pointers it is given, so the record, the wanted ID and text and the subkey slot must
// outlive the walk.
cFindKeysEx::cFindKeysEx(PgpKeyRecord* rec, const uint8_t* keyId, const char* userId, uint8_t secretKeys,
                         PgpKeyRecord** matchedSubkey)
    : wantedKeyId(keyId), wantedUserId(userId), record(rec), secret(secretKeys), subkeyOut(matchedSubkey)
{
}

// Called for one packet at a time, with tag, body and bodyLength describing it. A primary key
// starts the record afresh, subkeys hang behind it, and the other packets kept join the key they
// follow. A match sets found but does not stop the walk, so the rest of that key's packets are
// still collected.
CryptoResult cFindKeysEx::OnPacket()
{
    if (!record)
        return CR_BAD_ARGUMENT;
    const uint8_t primaryTag = secret ? PGP_TAG_SECRET_KEY : PGP_TAG_PUBLIC_KEY;
    const uint8_t subkeyTag = secret ? PGP_TAG_SECRET_SUBKEY : PGP_TAG_PUBLIC_SUBKEY;
    // New subkeys go in right behind the primary key, so nextSubkey is the latest one and owns the
    // packets that follow it.
    PgpKeyRecord* current = record->nextSubkey ? record->nextSubkey : record;

    if (tag == PGP_TAG_USER_ID || tag == PGP_TAG_SIGNATURE || tag == PGP_TAG_USER_ATTRIBUTE) {
        PgpPacketNode* node = new (std::nothrow) PgpPacketNode;
        if (!node)
            return CR_NO_MEMORY;
        node->body = body;
        node->bodyLength = bodyLength;
        PgpPacketNode** list = tag == PGP_TAG_USER_ID     ? &current->userIds
                               : tag == PGP_TAG_SIGNATURE ? &current->signatures
                                                          : &current->userAttributes;
        // Each node goes in at the head, so the lists run from the last packet to the first.
        node->next = *list;
        *list = node;
        if (tag == PGP_TAG_USER_ID && wantedUserId && bodyLength >= 0) {
            // Equal over the body's length; the wanted text ends at its NUL.
            const size_t n = static_cast<size_t>(bodyLength);
            // The lengths are compared first, so memcmp stays within both texts and a mere prefix
            // does not match.
            if (std::strlen(wantedUserId) == n && std::memcmp(wantedUserId, body, n) == 0)
                found = 1;
        }
        return CR_OK;
    }

    if (tag == subkeyTag) {
        PgpKeyRecord* sub = new (std::nothrow) PgpKeyRecord;
        if (!sub)
            return CR_NO_MEMORY;
        // Linked before its ID is formed: if that fails, the record already owns the subkey and
        // releases it later. The chain runs from the newest subkey to the oldest.
        sub->nextSubkey = record->nextSubkey;
        record->nextSubkey = sub;
        bool valid = false;
        const CryptoResult rc = walkKeyId(body, bodyLength, sub->keyId, &valid);
        if (rc != CR_OK)
            return rc;
        if (valid && matches(wantedKeyId, sub->keyId)) {
            found = 1;
            // The pointer stays good through the rest of the walk, because once found is set the
            // next primary key stops the walk instead of releasing the record.
            if (subkeyOut)
                *subkeyOut = sub;
        }
        sub->body = body;
        sub->bodyLength = bodyLength;
        return CR_OK;
    }

    if (tag == primaryTag) {
        // The matching key ends where the next primary key begins. Stopping before the release
        // keeps the record filled with the match.
        if (found) {
            stop = 1;
            return CR_OK;
        }
        // No match in the previous key, so its subkeys and lists are dropped and the record is
        // filled again from this packet.
        record->Release();
        bool valid = false;
        const CryptoResult rc = walkKeyId(body, bodyLength, record->keyId, &valid);
        if (rc != CR_OK)
            return rc;
        if (valid && matches(wantedKeyId, record->keyId))
            found = 1;
        record->body = body;
        record->bodyLength = bodyLength;
        primarySeen = 1;
        return CR_OK;
    }
    // Packets of other tags, among them primary keys of the kind not asked for, are passed over.
    return CR_OK;
}

// Looks for a key whose primary key or subkey has the ID. On CR_OK the record holds the whole key,
// with bodies that point into ring, so ring must stay in place while the record is used. On
// CR_KEY_NOT_FOUND the record may still hold the last key walked.
CryptoResult pgp_findKey(PgpKeyRecord* record, const uint8_t keyId[8], const uint8_t* ring, int32_t length,
                         uint8_t secret, PgpKeyRecord** matchedSubkey)
{
    if (!record)
        return CR_BAD_ARGUMENT;
    if (matchedSubkey)
        *matchedSubkey = nullptr;
    cFindKeysEx walker(record, keyId, nullptr, secret, matchedSubkey);
    const CryptoResult rc = pgp_walkPackets(ring, length, &walker);
    if (rc != CR_OK) {
        // Once a primary key of the wanted kind was seen, bytes that form no packet count as a
        // failed search. Without one, CR_NOT_A_PACKET goes out as it is, so the caller can tell
        // the two apart.
        if (rc == CR_NOT_A_PACKET && walker.primarySeen)
            return CR_KEY_NOT_FOUND;
        return rc;
    }
    return walker.found ? CR_OK : CR_KEY_NOT_FOUND;
}
