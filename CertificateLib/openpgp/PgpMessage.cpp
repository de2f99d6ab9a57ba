/*
 * Builds and parses the bodies of OpenPGP message packets, without their packet headers. A session
 * key travels in one of two ways: under a key derived from a passphrase, or in a padded block for
 * a public-key operation. It then keys the cipher that opens the integrity-protected body, whose
 * digest is verified before the caller gets a pointer to the data; literal and compressed bodies
 * are split after that. Writers with an ioLen share one convention: a null or short buffer yields
 * CR_BUFFER_TOO_SMALL and the needed size. No state is kept between calls.
 */
#include "CertificateLib/openpgp/PgpMessage.h"

#include <cstring>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/ConstantTime.h"
#include "CertificateLib/RandomPool.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "CertificateLib/hashes/HashAlg.h"
#include "CertificateLib/openpgp/PgpPacket.h"
#include "CertificateLib/pubkey/Pka.h"
#include "CertificateLib/pubkey/Pkcs1.h"

namespace {

// The header of the modification-detection-code packet: new format, a body
// of the 20 bytes of a SHA-1 digest.
const uint8_t kMdcHeader[2] = {0xC0 | PGP_TAG_MDC, 20};

// A null out counts as too small however large *ioLen is, so a caller can ask for the size first.
// On success *ioLen is left alone and the writers set the true size themselves.
inline bool sizeProtocol(int32_t* ioLen, int32_t needed, const void* out)
{
    const bool ok = *ioLen >= needed && out;
    if (!ok)
        *ioLen = needed;
    return ok;
}

} // namespace

// ------------------------------------------------------------ string-to-key

uint32_t PgpS2k::OctetCount() const
{
    // The low four bits are a mantissa with an implied 16, the high four an exponent offset by 6.
    // 0x60 gives 16 << 12 = 65536, and 0 gives the minimum, 16 << 6 = 1024.
    return (16u + (codedCount & 15u)) << ((codedCount >> 4) + 6u);
}

// The sizes add up the type and hash bytes (2), an 8-byte salt (10) and the count byte (11). Zero
// marks an unsupported type, which the callers turn into a failure.
uint32_t PgpS2k::SizeOfType(uint8_t t)
{
    switch (t) {
    case 0:
        return 2;
    case 1:
        return 10;
    case 3:
        return 11;
    default:
        return 0;
    }
}

// Returns the number of bytes taken, or 0 with the object unchanged when the type is unsupported
// or the input is cut short. The cipher is not part of the encoding, so the caller must set it.
uint32_t PgpS2k::Read(const uint8_t* p, uint32_t avail)
{
    if (!p || avail < 1)
        return 0;
    const uint32_t n = SizeOfType(p[0]);
    if (n == 0 || n > avail)
        return 0;
    type = p[0];
    hash = p[1];
    if (Salted())
        std::memcpy(salt, p + 2, 8);
    else
        std::memset(salt, 0, 8);
    codedCount = Iterated() ? p[10] : 0;
    return n;
}

CryptoResult PgpS2k::Write(uint8_t* out, int32_t* ioLen) const
{
    if (!ioLen)
        return CR_BAD_ARGUMENT;
    const uint32_t n = SizeOfType(type);
    if (n == 0)
        return CR_BAD_S2K;
    if (!sizeProtocol(ioLen, static_cast<int32_t>(n), out))
        return CR_BUFFER_TOO_SMALL;
    out[0] = type;
    out[1] = hash;
    if (Salted())
        std::memcpy(out + 2, salt, 8);
    if (Iterated())
        out[10] = codedCount;
    *ioLen = static_cast<int32_t>(n);
    return CR_OK;
}

// Walks down from the highest code. The ranges of neighbouring exponents do not overlap, so the
// first count that fits is the largest: 65535 gives 0x5F (31 << 11 = 63488) and 2000 gives 0x0F
// (1984). Below 1024 nothing fits, and the 0 returned still stands for 1024 octets.
uint8_t pgp_encodeS2kCount(int32_t octets)
{
    if (octets < 0 || octets > 65535)
        return 0x60;
    for (int e = 6; e >= 0; --e) {
        for (int m = 15; m >= 0; --m) {
            const int64_t count = static_cast<int64_t>(16 + m) << (e + 6);
            if (count <= octets)
                return static_cast<uint8_t>((e << 4) | m);
        }
    }
    return 0;
}

// Joins digests of salt and passphrase until the key is full. A cipher in the specifier fixes the
// key length, and *ioKeyLen is only checked against it; without one, *ioKeyLen states the length
// wanted. When a hash call fails, key may already be partly written.
CryptoResult pgp_s2kDeriveKey(uint8_t* key, int32_t* ioKeyLen, const uint8_t* passphrase, uint32_t passLen,
                              const PgpS2k* s2k)
{
    if (!ioKeyLen)
        return CR_BAD_ARGUMENT;
    PgpS2k simple = {0, 1 /* MD5 */, 0, {0}, 0};
    const PgpS2k& spec = s2k ? *s2k : simple;

    int32_t keyLen;
    if (spec.cipher) {
        const int size = sym_getKeySizeById(spec.cipher, nullptr);
        if (size <= 0)
            return CR_UNKNOWN_ALGORITHM;
        if (*ioKeyLen < size || !key) {
            *ioKeyLen = size;
            return CR_BUFFER_TOO_SMALL;
        }
        keyLen = size;
    } else {
        if (*ioKeyLen <= 0)
            return CR_ARMOR_SELF_CHECK; // 52: no length to derive
        keyLen = *ioKeyLen;
        if (!key)
            return CR_BUFFER_TOO_SMALL;
    }
    // A null passphrase is treated as an empty one, whatever passLen says.
    if (!passphrase)
        passLen = 0;

    cHashAlgHandle hh;
    if (hash_create(hh.out(), spec.hash) != CR_OK)
        return CR_UNKNOWN_ALGORITHM;
    if (!hh.get())
        return CR_NO_MEMORY;
    const int d = hash_getSize(hh.get());
    if (d <= 0)
        return CR_UNKNOWN_ALGORITHM;
    cSecureBuffer digest(static_cast<size_t>(d));
    if (!digest.data)
        return CR_NO_MEMORY;

    const uint64_t unit = static_cast<uint64_t>(passLen) + (spec.Salted() ? 8u : 0u);
    uint64_t count = spec.Iterated() ? spec.OctetCount() : 0;
    // At least one whole unit of salt and passphrase is hashed, even when the coded count is
    // smaller. Types without a count get exactly one unit.
    if (count < unit)
        count = unit;
    static const uint8_t kZeros[64] = {0};

    int32_t done = 0;
    // Round r starts with r zero bytes, so that rounds over the same input give different digests.
    // A 32-byte key from SHA-1 takes 20 bytes of round 0 and 12 of round 1.
    for (uint32_t round = 0; done < keyLen; ++round) {
        CryptoResult rc = hash_reset(hh.get());
        for (uint32_t z = round; rc == CR_OK && z > 0;) {
            const uint32_t n = z > sizeof(kZeros) ? static_cast<uint32_t>(sizeof(kZeros)) : z;
            rc = hash_update(hh.get(), kZeros, n);
            z -= n;
        }
        uint64_t remaining = count;
        // The comparison is strict, so the last unit, whole or partial, is left to the code below.
        // With an 8-byte salt, a 5-byte passphrase and count 1024, 78 units of 13 go in here and
        // 10 bytes remain: the salt and 2 passphrase bytes.
        while (rc == CR_OK && remaining > unit) {
            if (spec.Salted())
                rc = hash_update(hh.get(), spec.salt, 8);
            if (rc == CR_OK && passLen)
                rc = hash_update(hh.get(), passphrase, passLen);
            remaining -= unit;
        }
        if (rc == CR_OK && spec.Salted()) {
            const uint32_t s = remaining < 8 ? static_cast<uint32_t>(remaining) : 8u;
            rc = hash_update(hh.get(), spec.salt, s);
            remaining -= s;
        }
        if (rc == CR_OK && remaining) {
            const uint32_t p = remaining < passLen ? static_cast<uint32_t>(remaining) : passLen;
            rc = hash_update(hh.get(), passphrase, p);
        }
        if (rc == CR_OK)
            rc = hash_final(hh.get(), digest.data);
        if (rc != CR_OK)
            return rc;
        const int32_t take = keyLen - done < d ? keyLen - done : d;
        std::memcpy(key + done, digest.data, static_cast<size_t>(take));
        done += take;
    }
    *ioKeyLen = keyLen;
    return CR_OK;
}

// ---------------------------------------------------- symmetric-key session

namespace {

// Derives the specifier's key into a fresh secure buffer.
CryptoResult deriveInto(cSecureBuffer& key, const PgpS2k& s2k, const char* passphrase)
{
    const uint32_t passLen = passphrase ? static_cast<uint32_t>(std::strlen(passphrase)) : 0;
    int32_t size = 0;
    // The call with a null buffer asks for the cipher's key size, so CR_BUFFER_TOO_SMALL is the
    // expected answer. A specifier with cipher 0 fails here, because size is 0 as well.
    CryptoResult rc = pgp_s2kDeriveKey(nullptr, &size, reinterpret_cast<const uint8_t*>(passphrase), passLen, &s2k);
    if (rc != CR_BUFFER_TOO_SMALL)
        return rc == CR_OK ? CR_ARMOR_SELF_CHECK : rc;
    if (!key.Alloc(static_cast<size_t>(size)))
        return CR_NO_MEMORY;
    return pgp_s2kDeriveKey(key.data, &size, reinterpret_cast<const uint8_t*>(passphrase), passLen, &s2k);
}

} // namespace

// Without a session key the body ends behind the specifier, the key derived from the passphrase is
// itself the session key, and sessionAlg is unused. With one, the algorithm byte and the key
// follow, encrypted under the derived key: 2 + 11 + 33 = 46 bytes for a 32-byte key.
CryptoResult pgp_writeSkesk(uint8_t* out, int32_t* ioLen, uint32_t sessionAlg, const uint8_t* sessionKey,
                            int32_t keyLen, uint32_t skeskCipher, const char* passphrase, uint32_t hashId,
                            const uint8_t* salt, int32_t octetCount)
{
    if (!ioLen || keyLen < 0 || keyLen > 255)
        return CR_BAD_ARGUMENT;
    PgpS2k s2k = {3, static_cast<uint8_t>(hashId), static_cast<uint8_t>(skeskCipher), {0}, 0};
    if (salt) {
        std::memcpy(s2k.salt, salt, 8);
    } else {
        const CryptoResult rc = rnd_getBytes(s2k.salt, 8);
        if (rc != CR_OK)
            return rc;
    }
    s2k.codedCount = pgp_encodeS2kCount(octetCount);
    const bool withKey = sessionKey && keyLen > 0;
    const int32_t size = 2 + 11 + (withKey ? 1 + keyLen : 0);
    if (!sizeProtocol(ioLen, size, out))
        return CR_BUFFER_TOO_SMALL;

    out[0] = 4;
    out[1] = static_cast<uint8_t>(skeskCipher);
    int32_t specLen = 11;
    s2k.Write(out + 2, &specLen);
    *ioLen = size;
    if (!withKey)
        return CR_OK;

    cSecureBuffer kek;
    CryptoResult rc = deriveInto(kek, s2k, passphrase);
    if (rc != CR_OK)
        return rc;
    cSymAlgHandle ch;
    rc = sym_create(ch.out(), skeskCipher, kek.data, static_cast<size_t>(kek.length));
    if (rc == CR_OK)
        rc = sym_cfbInit(ch.get(), nullptr);
    const uint8_t alg = static_cast<uint8_t>(sessionAlg);
    // Both encryptions run on one CFB stream. The key has to follow the algorithm byte without
    // another sym_cfbInit, because pgp_readSkesk decrypts them in that order.
    if (rc == CR_OK)
        rc = sym_cfbEncrypt(ch.get(), out + 13, &alg, 1);
    if (rc == CR_OK)
        rc = sym_cfbEncrypt(ch.get(), out + 14, sessionKey, static_cast<size_t>(keyLen));
    return rc;
}

// Returns the session key, or just its length when key is null. The body holds no check value, so
// a wrong passphrase for an encrypted key gives other bytes with CR_OK, and the caller has to find
// that out from the result.
CryptoResult pgp_readSkesk(uint8_t* sessionAlg, uint8_t* key, int32_t* ioKeyLen, const uint8_t* body,
                           int32_t bodyLen, const char* passphrase)
{
    if (!ioKeyLen || !body)
        return CR_BAD_ARGUMENT;
    if (bodyLen < 3)
        return CR_PACKET_TOO_SHORT;
    // Version 4 only: a version 5 or 6 packet (AEAD) lays out its body
    // differently, and read as version 4 it would take any password as wrong.
    if (body[0] != 4)
        return CR_BAD_PACKET_VERSION;
    const uint32_t specSize = PgpS2k::SizeOfType(body[2]);
    if (specSize == 0)
        return CR_BAD_S2K;
    // bodyLen is at least 3 here, so the difference is positive, and once this test has passed
    // Read cannot fail.
    if (specSize > static_cast<uint32_t>(bodyLen - 2))
        return CR_PACKET_TOO_SHORT;
    PgpS2k s2k;
    s2k.Read(body + 2, static_cast<uint32_t>(bodyLen - 2));
    s2k.cipher = body[1];
    // This stands when the derived key is the session key. An encrypted key brings its own
    // algorithm, which replaces this value after decryption.
    if (sessionAlg)
        *sessionAlg = body[1];

    const uint32_t passLen = passphrase ? static_cast<uint32_t>(std::strlen(passphrase)) : 0;
    int32_t keySize = 0;
    CryptoResult rc =
        pgp_s2kDeriveKey(nullptr, &keySize, reinterpret_cast<const uint8_t*>(passphrase), passLen, &s2k);
    if (rc != CR_BUFFER_TOO_SMALL)
        return rc;

    const int32_t encStart = 2 + static_cast<int32_t>(specSize);
    // Bytes behind the specifier are the algorithm and the encrypted key. A 46-byte body with an
    // 11-byte specifier has encStart 13 and a 32-byte key; a 13-byte body has none, and the
    // cipher's key size is reported.
    const bool encrypted = bodyLen > encStart;
    const int32_t resultLen = encrypted ? bodyLen - encStart - 1 : keySize;
    if (*ioKeyLen < resultLen) {
        *ioKeyLen = resultLen;
        return CR_BUFFER_TOO_SMALL;
    }
    *ioKeyLen = resultLen;
    if (!key)
        return CR_OK;

    cSecureBuffer kek;
    rc = deriveInto(kek, s2k, passphrase);
    if (rc != CR_OK)
        return rc;
    if (!encrypted) {
        std::memcpy(key, kek.data, static_cast<size_t>(resultLen));
        return CR_OK;
    }
    cSymAlgHandle ch;
    rc = sym_create(ch.out(), body[1], kek.data, static_cast<size_t>(kek.length));
    if (rc == CR_OK)
        rc = sym_cfbInit(ch.get(), nullptr);
    // The algorithm byte is decrypted even when the caller does not ask for it, since the key
    // continues the same CFB stream.
    uint8_t alg = 0;
    if (rc == CR_OK)
        rc = sym_cfbDecrypt(ch.get(), &alg, body + encStart, 1);
    if (rc == CR_OK && resultLen > 0)
        rc = sym_cfbDecrypt(ch.get(), key, body + encStart + 1, static_cast<size_t>(resultLen));
    if (rc == CR_OK && sessionAlg)
        *sessionAlg = alg;
    return rc;
}

// ------------------------------------------------------- public-key session

CryptoResult pgp_writePkeskHeader(uint8_t* out, int32_t* ioLen, const uint8_t keyId[8], uint8_t algorithm,
                                  const uint8_t* mpis, int32_t mpiLen)
{
    // The upper limit on mpiLen keeps mpiLen + 10 within int32_t.
    if (!ioLen || !keyId || mpiLen < 0 || mpiLen > INT32_MAX - 10 || (mpiLen && !mpis))
        return CR_BAD_ARGUMENT;
    const int32_t size = mpiLen + 10;
    if (!sizeProtocol(ioLen, size, out))
        return CR_BUFFER_TOO_SMALL;
    out[0] = 3;
    std::memcpy(out + 1, keyId, 8);
    out[9] = algorithm;
    // memmove allows MPIs that already stand at out + 10.
    if (mpiLen)
        std::memmove(out + 10, mpis, static_cast<size_t>(mpiLen));
    *ioLen = size;
    return CR_OK;
}

// A result of 0 makes pgp_readPkesk refuse the packet, so an algorithm must be listed here to be
// readable.
int pgp_pkeskMpiCount(uint32_t algorithm)
{
    switch (algorithm) {
    case PKA_RSA:
    case PKA_RSA_ENCRYPT:
    case PKA_RSA_SIGN:
        return 1;
    case PKA_ELGAMAL_ENCRYPT:
    case PKA_ELGAMAL:
        return 2;
    default:
        return 0;
    }
}

// Adds up count MPIs, which are a 16-bit length in bits and the bytes that length rounds up to:
// 513 bits take 2 + 65 bytes, zero bits take 2. A complete run is thus never 0, which leaves 0 to
// report missing or truncated input.
uint32_t pgp_mpiRunLength(const uint8_t* bytes, uint32_t count, uint32_t avail)
{
    if (!bytes || count == 0)
        return 0;
    uint32_t pos = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // avail < 2 comes first because avail - 2 would wrap. pos never passes avail, so avail -
        // pos below cannot wrap either.
        if (avail < 2 || pos > avail - 2)
            return 0;
        const uint32_t bits = byteorder::load16be(bytes + pos);
        const uint32_t n = (bits + 7) / 8;
        pos += 2;
        if (n > avail - pos)
            return 0;
        pos += n;
    }
    return pos;
}

CryptoResult pgp_readPkesk(const uint8_t* body, int32_t bodyLen, int32_t* mpiRunSize)
{
    // Twelve bytes are the 10-byte header and the length field of one MPI.
    if (!body || bodyLen < 12)
        return CR_PACKET_TOO_SHORT;
    if (body[0] != 2 && body[0] != 3)
        return CR_BAD_PACKET_VERSION;
    const int count = pgp_pkeskMpiCount(body[9]);
    if (count == 0)
        return CR_UNKNOWN_ALGORITHM;
    // Bytes behind the run are accepted; the run size tells the caller where the MPIs end.
    const uint32_t run = pgp_mpiRunLength(body + 10, static_cast<uint32_t>(count), static_cast<uint32_t>(bodyLen - 10));
    if (run == 0)
        return CR_MPI_TOO_BIG;
    if (mpiRunSize)
        *mpiRunSize = static_cast<int32_t>(run);
    return CR_OK;
}

// Fills exactly k bytes: 00 02, padding, a separator, the algorithm, the key and its 16-bit byte
// sum. For k = 256 and a 32-byte key, 218 padding bytes put the algorithm at 221, the key at 222
// and the sum at 254.
CryptoResult pgp_encodeSessionKey(uint8_t* block, int32_t k, uint8_t sessionAlg, const uint8_t* key, int32_t n)
{
    // Requiring n + 14 leaves at least 8 padding bytes, the minimum pgp_decodeSessionKey expects.
    if (!block || n < 0 || (n && !key) || k < 0 || static_cast<int64_t>(k) < static_cast<int64_t>(n) + 14)
        return CR_DATA_TOO_LONG;
    uint32_t sum = 0;
    for (int32_t i = 0; i < n; ++i)
        sum += key[i];
    const int32_t pad = k - n - 6;
    block[0] = 0;
    block[1] = 2;
    if (!pkcs1_fillPadding(block + 2, static_cast<uint32_t>(pad), true)) {
        mem_wipe(block, static_cast<size_t>(k));
        return CR_PKA_FAILED;
    }
    uint8_t* m = block + 3 + pad;
    m[0] = sessionAlg;
    if (n)
        std::memmove(m + 1, key, static_cast<size_t>(n));
    byteorder::store16be(m + 1 + n, static_cast<uint16_t>(sum));
    return CR_OK;
}

// On success *key points into block, which must stay alive while the key is used. On failure no
// output is written.
CryptoResult pgp_decodeSessionKey(const uint8_t** key, int32_t* keyLen, uint8_t* sessionAlg, const uint8_t* block,
                                  int32_t k)
{
    if (!block || k < 3)
        return CR_BAD_CHECK;
    // Type 2 with at least 8 padding bytes and a message of algorithm and
    // checksum at least, whose checksum matches in one of the two layouts.
    // Every other block is 39 after the same steps: the padding scan, both
    // sums over every byte of the block with masks for where the message
    // lies (the whole block stands in for it when the padding is bad), the
    // checks combined, one exit.
    const uint32_t len = static_cast<uint32_t>(k);
    uint32_t offset = 0;
    const uint32_t padOk =
        ct_maskEqual(static_cast<uint32_t>(pkcs1_decodeType2(block, len, 3, &offset)), static_cast<uint32_t>(CR_OK));
    // The standard layout: algorithm, key, byte sum of the key (its last two
    // bytes, where the block ends). The other one: algorithm, word sum of the
    // key, key.
    uint32_t algorithm = 0, byteSum = 0, wordSum = 0, head = 0;
    // Keep branches on b or offset out of this loop: they would make its running time depend on
    // the decrypted content.
    for (uint32_t j = 0; j < len; ++j) {
        const uint32_t b = block[j];
        algorithm |= b & ct_maskEqual(j, offset);
        head |= ((b << 8) & ct_maskEqual(j, offset + 1)) | (b & ct_maskEqual(j, offset + 2));
        // Key bytes of the standard layout run from offset + 1 to just before the last two. For
        // len 256 and offset 221 these are 222 to 253.
        const uint32_t inKey = ct_maskAtLeast(j, offset + 1) & ~ct_maskAtLeast(j, len - 2);
        byteSum += b & inKey;
        const uint32_t inOtherKey = ct_maskAtLeast(j, offset + 3);
        // Even distances from offset + 3 are the high bytes of 16-bit words, so an odd last byte
        // counts as a high one. For smaller j the subtraction wraps, and inOtherKey masks the
        // result out.
        const uint32_t high = ct_maskEqual((j - offset - 3) & 1u, 0);
        wordSum += (((b << 8) & high) | (b & ~high)) & inOtherKey;
    }
    const uint32_t stored = byteorder::load16be(block + len - 2);
    const uint32_t standardOk = ct_maskEqual(byteSum & 0xFFFF, stored);
    const uint32_t otherOk = ct_maskEqual(wordSum & 0xFFFF, head);
    const uint32_t good = padOk & (standardOk | otherOk);
    // good is all ones or zero, so the AND leaves CR_OK or CR_BAD_CHECK without a branch.
    const CryptoResult rc = static_cast<CryptoResult>(static_cast<uint32_t>(CR_BAD_CHECK) & ~good);
    if (rc == CR_OK) {
        // The standard layout wins when both match.
        const uint32_t start = offset + 1 + (2u & ~standardOk);
        if (key)
            *key = block + start;
        // Both layouts spend 3 bytes on algorithm and sum, so one formula serves them: 256 - 221 -
        // 3 = 32.
        if (keyLen)
            *keyLen = static_cast<int32_t>(len - offset - 3);
        if (sessionAlg)
            *sessionAlg = static_cast<uint8_t>(algorithm);
    }
    return rc;
}

// ----------------------------------------------- integrity-protected data

CryptoResult pgp_buildSeipdPlaintext(uint8_t* out, int32_t* ioLen, int32_t prefixLen, const uint8_t* data,
                                     int32_t dataLen)
{
    // The prefix needs 2 bytes because its last two are repeated. The 24 covers that repeat, the
    // MDC header and the digest.
    if (!ioLen || prefixLen < 2 || dataLen < 0 || static_cast<int64_t>(prefixLen) + dataLen + 24 > INT32_MAX)
        return CR_BAD_ARGUMENT;
    const int32_t size = prefixLen + 2 + dataLen + 22;
    // The size is answered before data is looked at, so a size query may pass null data.
    if (!sizeProtocol(ioLen, size, out))
        return CR_BUFFER_TOO_SMALL;
    if (dataLen && !data)
        return CR_BAD_ARGUMENT;
    // The data may already lie in place behind the prefix and quick check.
    uint8_t* at = out + prefixLen + 2;
    if (dataLen && data != at)
        std::memmove(at, data, static_cast<size_t>(dataLen));
    // Runs after the move above, since the data may overlap the front of out that the random
    // prefix overwrites.
    CryptoResult rc = rnd_getBytes(out, static_cast<uint32_t>(prefixLen));
    if (rc != CR_OK)
        return rc;
    out[prefixLen] = out[prefixLen - 2];
    out[prefixLen + 1] = out[prefixLen - 1];
    out[size - 22] = kMdcHeader[0];
    out[size - 21] = kMdcHeader[1];
    cHashAlgHandle hh;
    if (hash_create(hh.out(), HASH_SHA1) != CR_OK || !hh.get())
        return CR_UNKNOWN_ALGORITHM;
    // The digest covers whatever stands before it, including prefix, repeat and MDC header, so
    // those must be in place by now.
    rc = hash_digest(hh.get(), out + size - 20, out, static_cast<uint32_t>(size - 20));
    if (rc != CR_OK)
        return CR_UNKNOWN_ALGORITHM;
    *ioLen = size;
    return CR_OK;
}

CryptoResult pgp_checkSeipdPlaintext(const uint8_t** data, int32_t* dataLen, int32_t prefixLen,
                                     const uint8_t* plaintext, int32_t len)
{
    // The minimum behind the prefix is the 2-byte repeat and the 20-byte digest, with neither data
    // nor MDC header.
    if (!plaintext || prefixLen < 2 || len < 0 || static_cast<int64_t>(len) < static_cast<int64_t>(prefixLen) + 22)
        return CR_BAD_CHECK;
    const int32_t b = prefixLen;
    if (plaintext[b - 2] != plaintext[b] || plaintext[b - 1] != plaintext[b + 1])
        return CR_BAD_CHECK;
    // Without an MDC header the data runs up to the digest. With one, 140 bytes and a 16-byte
    // prefix give dataEnd 118 and 118 - 18 = 100 data bytes.
    int32_t dataEnd = len - 20;
    // The MDC header stands before the hash only when there is room for it
    // behind the prefix and quick check.
    if (static_cast<int64_t>(len) >= static_cast<int64_t>(b) + 24 && plaintext[len - 22] == kMdcHeader[0] &&
        plaintext[len - 21] == kMdcHeader[1])
        dataEnd = len - 22;

    cHashAlgHandle hh;
    if (hash_create(hh.out(), HASH_SHA1) != CR_OK)
        return CR_UNKNOWN_ALGORITHM;
    if (!hh.get())
        return CR_NO_MEMORY_MDC;
    uint8_t digest[20];
    if (hash_digest(hh.get(), digest, plaintext, static_cast<uint32_t>(len - 20)) != CR_OK)
        return CR_UNKNOWN_ALGORITHM;
    const bool same = std::memcmp(digest, plaintext + len - 20, 20) == 0;
    mem_wipe(digest, sizeof(digest));
    if (!same)
        return CR_BAD_CHECK;
    if (data)
        *data = plaintext + b + 2;
    if (dataLen)
        *dataLen = dataEnd - (b + 2);
    return CR_OK;
}

// Decrypts into a local buffer and hands it over only after the digest has matched, so a failure
// leaves plain empty. On success *data points into plain, which must outlive its use.
CryptoResult pgp_decryptSeipd(cSymAlg* cipher, const uint8_t* body, int32_t bodyLen, cSecureBuffer& plain,
                              const uint8_t** data, int32_t* dataLen)
{
    plain.Free();
    const int32_t blockSize = cipher ? sym_getBlockSize(cipher) : 0;
    // A null cipher has block size 0 here and is refused along with ciphers of short blocks.
    if (blockSize < 8)
        return CR_BAD_CHECK;
    if (!body || bodyLen < 1)
        return CR_PACKET_TOO_SHORT;
    if (body[0] != 1)
        return CR_BAD_CHECK;
    const int32_t n = bodyLen - 1;
    const int32_t head = blockSize + 2;
    if (n < head)
        return CR_BAD_CHECK;

    cSecureBuffer out;
    if (!out.Alloc(static_cast<size_t>(n)))
        return CR_NO_MEMORY;
    CryptoResult rc = sym_cfbInit(cipher, nullptr);
    // These blockSize + 2 bytes are enough to compare the repeated prefix bytes, so a wrong key
    // usually ends with CR_QUICK_CHECK_FAILED before the rest is decrypted.
    if (rc == CR_OK)
        rc = sym_cfbDecrypt(cipher, out.data, body + 1, static_cast<size_t>(head));
    if (rc != CR_OK)
        return rc;
    if (out.data[blockSize - 2] != out.data[blockSize] || out.data[blockSize - 1] != out.data[blockSize + 1])
        return CR_QUICK_CHECK_FAILED;
    // Continues the CFB stream of the first call, so the cipher must not be initialised again in
    // between.
    if (n > head)
        rc = sym_cfbDecrypt(cipher, out.data + head, body + 1 + head, static_cast<size_t>(n - head));
    if (rc != CR_OK)
        return rc;
    const uint8_t* inner = nullptr;
    int32_t innerLen = 0;
    rc = pgp_checkSeipdPlaintext(&inner, &innerLen, blockSize, out.data, out.length);
    if (rc != CR_OK)
        return rc;
    // inner points into out's memory, so this relies on Swap exchanging the allocations instead of
    // copying bytes.
    plain.Swap(out);
    if (data)
        *data = inner;
    if (dataLen)
        *dataLen = innerLen;
    return CR_OK;
}

// ---------------------------------------------------- literal and compressed

CryptoResult pgp_writeLiteral(uint8_t* out, int32_t* ioLen, uint32_t codePage, const char* name, uint32_t date,
                              const uint8_t* data, int32_t dataLen)
{
    if (!ioLen || dataLen < 0)
        return CR_BAD_ARGUMENT;
    const size_t nameLen = name ? std::strlen(name) : 0;
    // The length has to fit the single byte at out[1]; the limit also keeps the cast in the next
    // check in range.
    if (nameLen > 255)
        return CR_PACKET_TOO_SHORT;
    if (dataLen > INT32_MAX - 6 - static_cast<int32_t>(nameLen))
        return CR_BAD_ARGUMENT;
    const int32_t size = static_cast<int32_t>(nameLen) + dataLen + 6;
    if (!sizeProtocol(ioLen, size, out))
        return CR_BUFFER_TOO_SMALL;
    if (dataLen && !data)
        return CR_BAD_ARGUMENT;
    // The data may already lie in place behind the header.
    uint8_t* at = out + 6 + nameLen;
    // Moved before the header is written, because the source may overlap the header's place.
    if (dataLen && data != at)
        std::memmove(at, data, static_cast<size_t>(dataLen));
    // Code pages other than 0 and 65001 (UTF-8) are marked binary and their number is not stored;
    // pgp_readLiteral then leaves the caller's value unchanged.
    out[0] = codePage == 0 ? 't' : codePage == 65001 ? 'u' : 'b';
    out[1] = static_cast<uint8_t>(nameLen);
    if (nameLen)
        std::memcpy(out + 2, name, nameLen);
    byteorder::store32be(out + 2 + nameLen, date);
    *ioLen = size;
    return CR_OK;
}

// The pointers returned lie inside body, and the name has no terminating NUL, so it needs nameLen.
// An 8-byte name in a 114-byte body puts the data at 14 with 100 bytes.
CryptoResult pgp_readLiteral(const uint8_t** data, int32_t* dataLen, uint32_t* ioCodePage, const char** name,
                             int32_t* nameLen, uint32_t* date, const uint8_t* body, int32_t bodyLen)
{
    // Two bytes must be there before the name length can be read; the next test then covers the
    // name and the date.
    if (!body || bodyLen < 2)
        return CR_ARMOR_FORMAT;
    const int32_t nl = body[1];
    if (bodyLen < 6 + nl)
        return CR_ARMOR_FORMAT;
    if (ioCodePage) {
        if (body[0] == 't')
            *ioCodePage = 0;
        else if (body[0] == 'u')
            *ioCodePage = 65001;
    }
    if (name)
        *name = reinterpret_cast<const char*>(body + 2);
    if (nameLen)
        *nameLen = nl;
    if (date)
        *date = byteorder::load32be(body + 2 + nl);
    if (data)
        *data = body + 6 + nl;
    if (dataLen)
        *dataLen = bodyLen - 6 - nl;
    return CR_OK;
}

// Splits off the algorithm byte without decompressing; the data points into body and may be empty.
CryptoResult pgp_readCompressedHeader(uint8_t* algorithm, const uint8_t** data, int32_t* dataLen,
                                      const uint8_t* body, int32_t bodyLen)
{
    if (!body || bodyLen < 1 || body[0] > 3)
        return CR_BAD_CHECK;
    if (algorithm)
        *algorithm = body[0];
    if (data)
        *data = body + 1;
    if (dataLen)
        *dataLen = bodyLen - 1;
    return CR_OK;
}
