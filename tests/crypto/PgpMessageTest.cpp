/*
 * Exercises the OpenPGP message building blocks one layer at a time: deriving a key from a
 * passphrase, the two kinds of session key packets, the padded session key block, the
 * integrity-protected body, and the literal and compressed headers. The calls share one protocol:
 * 0 is success, a size query or a short buffer gives 1 and stores the needed length, and other
 * numbers name the reason for a refusal. Most tests write a structure, compare its bytes, read it
 * back, then damage or shorten it and expect one exact code. Salts and prefixes come from a
 * process-wide random pool, so a test that fills the pool also empties it again for the tests that
 * follow.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CertificateLib/RandomPool.h"
#include "tests/crypto/TestBytes.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "CertificateLib/hashes/HashAlg.h"
#include "CertificateLib/openpgp/PgpMessage.h"

namespace {

using testbytes::Bytes;
using testbytes::hex;

// Derived with gpg 2.2 (-c with the given S2K; the key is what
// --show-session-key prints, since gpg writes no encrypted session key).
TEST(S2k, DerivationMatchesGpg)
{
    // The count is the one-octet coded form, worth (16 + low four bits) << (high four bits + 6)
    // octets. So 96 (0x60) means 16 << 12 = 65,536, 16 (0x10) means 16 << 7 = 2,048, and 255 means
    // 31 << 21 = 65,011,712. The rows of type 0 and 1 are not iterated, so their count stays 0.
    struct Case {
        uint8_t type, hash, cipher;
        const char* salt;
        uint8_t count;
        const char* key;
    } cases[] = {
        {3, 2, 9, "10FF04F8329FFC71", 96, "1DF2A62249FB7477C22159DF7D60F5146C02A13658E91A0109852AFD3C5969B5"},
        {3, 8, 9, "42865708D3FC6DD1", 255, "BA8C64AB90A82173443CE70A984FAEC1688D08ACCAD1345BB926F766398F81EA"},
        {3, 10, 9, "D70B00840325CB1A", 183, "234FC1CF28E44137C2F7AA90C2720122806EE68E878788BB2FDD11B3C00920EB"},
        {3, 1, 9, "29DBAAAA5D7D3FF0", 96, "633C8834D54ED5149C2ACE7858A4E71487D8FFC02EF125AB5C4EC8F4178ADA5C"},
        {3, 3, 9, "4D5D337F907F1866", 16, "2D598FF2EEF584DF14530DC007F5E71D49929C3B59F4065E79DDD344457CE315"},
        {0, 2, 7, "0000000000000000", 0, "2F9E53523B62ABC141A2B4D6019D23CB"},
        {1, 2, 7, "202E41B410E4E887", 0, "41E4CE671B386B309760DD6DBA75A3B7"},
    };
    const std::string pass = "correct horse";
    for (const Case& c : cases) {
        PgpS2k s2k = {c.type, c.hash, c.cipher, {0}, c.count};
        const Bytes salt = hex(c.salt);
        std::memcpy(s2k.salt, salt.data(), 8);
        int32_t n = 0;
        // The first call has no output buffer and gets the key length from the cipher: 32 for
        // cipher 9, 16 for cipher 7. The second call passes that same n back as the capacity.
        ASSERT_EQ(pgp_s2kDeriveKey(nullptr, &n, reinterpret_cast<const uint8_t*>(pass.data()),
                                   static_cast<uint32_t>(pass.size()), &s2k),
                  1);
        Bytes key(static_cast<size_t>(n));
        ASSERT_EQ(pgp_s2kDeriveKey(key.data(), &n, reinterpret_cast<const uint8_t*>(pass.data()),
                                   static_cast<uint32_t>(pass.size()), &s2k),
                  0);
        EXPECT_EQ(key, hex(c.key)) << c.key;
    }
}

// Covers where the key length comes from, how a key longer than one digest is put together, and
// which code each bad specifier gives.
TEST(S2k, LengthsAndErrors)
{
    // Cipher 0 means that the specifier names no cipher, so the caller's n alone sets the length.
    // That lets one specifier give both a 20-byte and a 32-byte key below.
    PgpS2k s2k = {3, 2, 0, {1, 2, 3, 4, 5, 6, 7, 8}, 0x60};
    const uint8_t pw[] = "password";
    int32_t n = 0;
    EXPECT_EQ(pgp_s2kDeriveKey(nullptr, &n, pw, 8, &s2k), 52); // no cipher, no length
    n = 20;
    Bytes key(20);
    EXPECT_EQ(pgp_s2kDeriveKey(key.data(), &n, pw, 8, &s2k), 0);
    // A 32-byte key from SHA-1: the first 20 bytes are the same as a
    // 20-byte derivation; round 1 starts with one zero byte.
    Bytes longKey(32);
    n = 32;
    ASSERT_EQ(pgp_s2kDeriveKey(longKey.data(), &n, pw, 8, &s2k), 0);
    EXPECT_EQ(Bytes(longKey.begin(), longKey.begin() + 20), key);
    // Round 1 by hand: a zero byte, then 65,536 octets of salt+password.
    cHashAlgHandle h;
    // The hash is fed by hand so that the expected value does not depend on the derivation under
    // test.
    ASSERT_EQ(hash_create(h.out(), 2), 0);
    ASSERT_TRUE(h);
    const uint8_t zero = 0;
    hash_update(h.get(), &zero, 1);
    // Salt and password are 8 octets each, so 65,536 / 16 = 4,096 rounds give the full count. The
    // leading zero byte is not counted in it.
    for (int i = 0; i < 65536 / 16; ++i) {
        hash_update(h.get(), s2k.salt, 8);
        hash_update(h.get(), pw, 8);
    }
    uint8_t d[20];
    hash_final(h.get(), d);
    // A 32-byte key takes 20 bytes from round 0 and only the first 12 from round 1; the rest of
    // that digest is dropped.
    EXPECT_EQ(std::memcmp(longKey.data() + 20, d, 12), 0);

    s2k.hash = 99;
    n = 16;
    EXPECT_EQ(pgp_s2kDeriveKey(key.data(), &n, pw, 8, &s2k), 48);
    s2k.hash = 2;
    s2k.cipher = 14; // no such cipher
    EXPECT_EQ(pgp_s2kDeriveKey(key.data(), &n, pw, 8, &s2k), 48);
    // With a known cipher the length is fixed at 32, so a capacity of 16 is too small. The call
    // must report the needed 32 in n, and the 20-byte buffer must not be written past its end.
    s2k.cipher = 9;
    n = 16;
    EXPECT_EQ(pgp_s2kDeriveKey(key.data(), &n, pw, 8, &s2k), 1);
    EXPECT_EQ(n, 32);
}

// The count is a lower limit on whole units: salt and passphrase are hashed completely at least
// once, even when that exceeds the count. Stopping at 1,024 octets would ignore the end of a long
// passphrase.
TEST(S2k, CountSmallerThanUnitHashesOnce)
{
    // Count 1,024 octets and a 2,000-byte passphrase: hashed once whole.
    const std::string pass(2000, 'p');
    // The coded count 0 is the smallest, 16 << 6 = 1,024 octets, while one unit of salt and
    // passphrase is 8 + 2,000 = 2,008.
    PgpS2k s2k = {3, 2, 0, {9, 9, 9, 9, 9, 9, 9, 9}, 0};
    int32_t n = 20;
    Bytes key(20);
    ASSERT_EQ(pgp_s2kDeriveKey(key.data(), &n, reinterpret_cast<const uint8_t*>(pass.data()), 2000, &s2k), 0);
    cHashAlgHandle h;
    ASSERT_EQ(hash_create(h.out(), 2), 0);
    hash_update(h.get(), s2k.salt, 8);
    hash_update(h.get(), pass.data(), 2000);
    uint8_t d[20];
    hash_final(h.get(), d);
    EXPECT_EQ(Bytes(d, d + 20), key);
}

// Checks the coding of the count in both directions, then the specifier's stored form, whose
// length depends on its type.
TEST(S2k, EncodeCountAndSpecifier)
{
    EXPECT_EQ(pgp_encodeS2kCount(65536), 0x60);
    // A negative count selects the default of 65,536 octets. The writer of the session key packet
    // is called with -1 further down and relies on this.
    EXPECT_EQ(pgp_encodeS2kCount(-1), 0x60);
    // Counts under the smallest codable value, 1,024, are raised to it.
    EXPECT_EQ(pgp_encodeS2kCount(1000), 0);
    EXPECT_EQ(pgp_encodeS2kCount(1024), 0);
    // A count between two codes is rounded down: 0x53 is 19 << 11 = 38,912 and 0x54 would be 20 <<
    // 11 = 40,960, already above 40,000. Likewise 65,535 becomes 0x5F, which is 31 << 11 = 63,488.
    EXPECT_EQ(pgp_encodeS2kCount(40000), 0x53);
    EXPECT_EQ(pgp_encodeS2kCount(65535), 0x5F);
    PgpS2k s2k = {0, 0, 0, {0}, 0x60};
    EXPECT_EQ(s2k.OctetCount(), 65536u);

    // The stored form is type, hash, eight salt octets and coded count, 11 in all. The cipher
    // field is not part of it; the packet around it carries the cipher.
    const Bytes stored = hex("03020102030405060708C5");
    PgpS2k r;
    // Read returns the number of octets it consumed, and 0 for a specifier it cannot take, so a
    // caller can step over the specifier by the result.
    EXPECT_EQ(r.Read(stored.data(), 11), 11u);
    EXPECT_EQ(r.type, 3);
    EXPECT_EQ(r.hash, 2);
    EXPECT_EQ(r.codedCount, 0xC5);
    EXPECT_EQ(r.Read(stored.data(), 10), 0u); // cut short: never over-read
    const Bytes simple = hex("0008");
    EXPECT_EQ(r.Read(simple.data(), 2), 2u);
    // Type 2 has no known layout, so its length cannot be told and nothing is consumed.
    const Bytes unknown = hex("0208");
    EXPECT_EQ(r.Read(unknown.data(), 2), 0u);
    Bytes out(11);
    int32_t n = 11;
    PgpS2k w = {3, 2, 0, {1, 2, 3, 4, 5, 6, 7, 8}, 0xC5};
    ASSERT_EQ(w.Write(out.data(), &n), 0);
    EXPECT_EQ(out, stored);
    // A short buffer is refused with the needed size in n, the same protocol as in the key
    // derivation.
    n = 5;
    EXPECT_EQ(w.Write(out.data(), &n), 1);
    EXPECT_EQ(n, 11);
}

// A packet either carries an encrypted session key or leaves it out and lets the
// passphrase-derived key serve directly. Both forms must read back to the key the writer meant.
TEST(Skesk, WriteReadWithAndWithoutSessionKey)
{
    const Bytes salt = hex("0102030405060708");
    Bytes session(32);
    for (int i = 0; i < 32; ++i)
        session[i] = static_cast<uint8_t>(i * 7 + 1);
    int32_t n = 0;
    ASSERT_EQ(pgp_writeSkesk(nullptr, &n, 9, session.data(), 32, 9, "pass phrase", 2, salt.data(), 65536), 1);
    // The 13 octets are version, cipher and the 11-octet specifier. The 33 behind them are the
    // encrypted algorithm octet and the 32-byte key.
    ASSERT_EQ(n, 13 + 33);
    Bytes body(static_cast<size_t>(n));
    ASSERT_EQ(pgp_writeSkesk(body.data(), &n, 9, session.data(), 32, 9, "pass phrase", 2, salt.data(), 65536), 0);
    // The two literals join into one hex string whose last octet is 60, the coded form of the
    // 65,536 passed to the writer.
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 13), hex("0409030201020304050607086" "0"));

    uint8_t alg = 0;
    int32_t kl = 0;
    ASSERT_EQ(pgp_readSkesk(&alg, nullptr, &kl, body.data(), n, "pass phrase"), 1);
    EXPECT_EQ(kl, 32);
    Bytes key(32);
    ASSERT_EQ(pgp_readSkesk(&alg, key.data(), &kl, body.data(), n, "pass phrase"), 0);
    EXPECT_EQ(alg, 9);
    EXPECT_EQ(key, session);
    // A wrong passphrase is not detected here: the bytes come out wrong.
    ASSERT_EQ(pgp_readSkesk(&alg, key.data(), &kl, body.data(), n, "wrong"), 0);
    EXPECT_NE(key, session);

    // Without a session key the S2K output is the session key.
    int32_t m = 13;
    Bytes bare(13);
    // A null session key of length 0 leaves out the 33 encrypted octets, so 13 bytes are enough.
    ASSERT_EQ(pgp_writeSkesk(bare.data(), &m, 9, nullptr, 0, 9, "pass phrase", 2, salt.data(), 65536), 0);
    kl = 32;
    ASSERT_EQ(pgp_readSkesk(&alg, key.data(), &kl, bare.data(), 13, "pass phrase"), 0);
    EXPECT_EQ(alg, 9);
    // Repeats what the packet stores, with cipher 9 set by hand because the derivation takes the
    // key length from it. The salt and 0x60 must match the writer's arguments or the keys differ.
    PgpS2k s2k = {3, 2, 9, {1, 2, 3, 4, 5, 6, 7, 8}, 0x60};
    Bytes direct(32);
    int32_t dl = 32;
    ASSERT_EQ(pgp_s2kDeriveKey(direct.data(), &dl, reinterpret_cast<const uint8_t*>("pass phrase"), 11, &s2k), 0);
    EXPECT_EQ(key, direct);
}

// A null salt makes the writer draw eight octets from the random pool. The packet made that way is
// then damaged field by field for the reader's error codes.
TEST(Skesk, SaltFromPoolAndReaderErrors)
{
    rnd_setPool(nullptr, 0);
    int32_t n = 0;
    // With an empty pool even the size query fails with 35: the writer does not report a length
    // for a packet it could not salt.
    EXPECT_EQ(pgp_writeSkesk(nullptr, &n, 9, nullptr, 0, 9, "p", 2, nullptr, -1), 35);
    uint8_t pool[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    rnd_setPool(pool, 8);
    Bytes body(13);
    n = 13;
    ASSERT_EQ(pgp_writeSkesk(body.data(), &n, 9, nullptr, 0, 9, "p", 2, nullptr, -1), 0);
    // The salt stands behind version, cipher, specifier type and hash, hence offset 4.
    EXPECT_EQ(std::memcmp(body.data() + 4, pool, 8), 0);
    rnd_setPool(nullptr, 0);

    uint8_t alg;
    int32_t kl = 32;
    Bytes key(32);
    // Two octets hold version and cipher only, with no specifier at all.
    EXPECT_EQ(pgp_readSkesk(&alg, key.data(), &kl, body.data(), 2, "p"), 38);
    EXPECT_EQ(pgp_readSkesk(&alg, key.data(), &kl, body.data(), 12, "p"), 38); // specifier cut
    Bytes badSpec = body;
    // Offset 2 is the specifier type. An unknown type (40) is told apart from a specifier that is
    // merely cut short (38).
    badSpec[2] = 2;
    EXPECT_EQ(pgp_readSkesk(&alg, key.data(), &kl, badSpec.data(), 13, "p"), 40);
    Bytes badCipher = body;
    badCipher[1] = 14;
    EXPECT_EQ(pgp_readSkesk(&alg, key.data(), &kl, badCipher.data(), 13, "p"), 48);
    // Only version 4 is read; every other version is 37, size queries too.
    for (uint8_t version : {0, 3, 5, 6, 0xFF}) {
        Bytes other = body;
        other[0] = version;
        // The length starts at 0 for the size query and is set to 32 for the real read, so a
        // version refusal cannot be confused with a buffer that is too small.
        int32_t len = 0;
        EXPECT_EQ(pgp_readSkesk(&alg, nullptr, &len, other.data(), 13, "p"), 37) << int(version);
        len = 32;
        EXPECT_EQ(pgp_readSkesk(&alg, key.data(), &len, other.data(), 13, "p"), 37) << int(version);
    }
}

// The packet is version, eight-octet key id, algorithm and then a run of MPIs. The reader checks
// that the run fits the body, since each MPI states its own length in bits.
TEST(Pkesk, HeaderAndMpiRuns)
{
    const uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The prefix 0009 counts bits: 9 bits need two octets, so this MPI takes 2 + 2 = 4 octets, and
    // the whole body 1 + 8 + 1 + 4 = 14.
    const Bytes mpi = hex("0009" "01FF");
    int32_t n = 0;
    ASSERT_EQ(pgp_writePkeskHeader(nullptr, &n, id, 1, mpi.data(), 4), 1);
    ASSERT_EQ(n, 14);
    Bytes body(14);
    ASSERT_EQ(pgp_writePkeskHeader(body.data(), &n, id, 1, mpi.data(), 4), 0);
    EXPECT_EQ(body, hex("03" "0102030405060708" "01" "000901FF"));
    int32_t run = 0;
    EXPECT_EQ(pgp_readPkesk(body.data(), 14, &run), 0);
    EXPECT_EQ(run, 4);
    // Eleven octets leave one behind the 10-octet header, too few for even an MPI's bit count.
    // That is 38, whereas an MPI cut in its value, as with 13 octets below, is 50.
    EXPECT_EQ(pgp_readPkesk(body.data(), 11, &run), 38);
    Bytes v4 = body;
    v4[0] = 4;
    EXPECT_EQ(pgp_readPkesk(v4.data(), 14, &run), 37);
    Bytes ecc = body;
    ecc[9] = 18;
    EXPECT_EQ(pgp_readPkesk(ecc.data(), 14, &run), 48);
    Bytes elg = body;
    elg[9] = 16; // needs two MPIs
    EXPECT_EQ(pgp_readPkesk(elg.data(), 14, &run), 50);
    EXPECT_EQ(pgp_readPkesk(body.data(), 13, &run), 50);

    EXPECT_EQ(pgp_pkeskMpiCount(1), 1);
    EXPECT_EQ(pgp_pkeskMpiCount(3), 1);
    EXPECT_EQ(pgp_pkeskMpiCount(16), 2);
    EXPECT_EQ(pgp_pkeskMpiCount(20), 2);
    EXPECT_EQ(pgp_pkeskMpiCount(17), 0);
    // One bit takes 2 + 1 octets and 16 bits take 2 + 2, so both MPIs fill 7 octets. With 6 the
    // second value is cut, and the result is 0 rather than a partial run.
    const Bytes two = hex("0001" "01" "0010" "ABCD");
    EXPECT_EQ(pgp_mpiRunLength(two.data(), 2, 7), 7u);
    EXPECT_EQ(pgp_mpiRunLength(two.data(), 2, 6), 0u);
    EXPECT_EQ(pgp_mpiRunLength(two.data(), 1, 3), 3u);
    EXPECT_EQ(pgp_mpiRunLength(two.data(), 2, 4), 0u); // second count at the last byte
    EXPECT_EQ(pgp_mpiRunLength(two.data(), 0, 7), 0u);
    // 65,535 bits need 8,192 octets. The rounding up must be done in more than 16 bits: 65,535 + 7
    // would wrap to 6 there and make the value look empty.
    const Bytes big = hex("FFFF00");
    EXPECT_EQ(pgp_mpiRunLength(big.data(), 1, 3), 0u);
}

// The block is 00 02, non-zero padding, a zero separator, the algorithm, the key and a checksum. A
// second layout puts the sum, taken over 16-bit words, before the key, and the decoder accepts
// both.
TEST(SessionKeyBlock, EncodeDecodeBothLayouts)
{
    // The cast wraps from FF to 00, so the key itself holds a zero byte. The decoder must stop at
    // the first zero after the padding and not take a later one for the separator.
    Bytes key(32);
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<uint8_t>(0xF0 + i);
    // 46 is the least that fits: 2 + 8 padding + 1 + 1 + 32 + 2. With 45 only seven padding octets
    // would remain, fewer than the required eight.
    Bytes block(46);
    ASSERT_EQ(pgp_encodeSessionKey(block.data(), 46, 9, key.data(), 32), 0);
    EXPECT_EQ(pgp_encodeSessionKey(block.data(), 45, 9, key.data(), 32), 56);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 2);
    // A zero inside the padding would be taken for the separator and shift everything behind it.
    for (int i = 2; i < 10; ++i)
        EXPECT_NE(block[i], 0);
    EXPECT_EQ(block[10], 0);
    EXPECT_EQ(block[11], 9);
    const uint8_t* k = nullptr;
    int32_t kl = 0;
    uint8_t alg = 0;
    ASSERT_EQ(pgp_decodeSessionKey(&k, &kl, &alg, block.data(), 46), 0);
    EXPECT_EQ(alg, 9);
    ASSERT_EQ(kl, 32);
    // The decoder returns a pointer into the block and not a copy, so the key is valid only as
    // long as the block is.
    EXPECT_EQ(Bytes(k, k + 32), key);

    // The other layout: algorithm, word sum, key.
    Bytes other(40, 0);
    other[1] = 2;
    for (int i = 2; i < 20; ++i)
        other[i] = 0x55;
    other[20] = 0;
    const Bytes ok = hex("0102030405060708090A0B0C0D0E0F10");
    uint32_t words = 0;
    // The words are big-endian: 0x0102 + 0x0304 + ... + 0x0F10 = 0x4048, so 40 and 48 are stored
    // before the key. Read in the standard layout the byte sum would be 0x00F1 against a stored
    // 0x0F10, so only the second layout matches.
    for (size_t i = 0; i < 16; i += 2)
        words += (ok[i] << 8) | ok[i + 1];
    other[21] = 7;
    other[22] = static_cast<uint8_t>(words >> 8);
    other[23] = static_cast<uint8_t>(words);
    std::memcpy(other.data() + 24, ok.data(), 16);
    ASSERT_EQ(pgp_decodeSessionKey(&k, &kl, &alg, other.data(), 40), 0);
    EXPECT_EQ(alg, 7);
    EXPECT_EQ(Bytes(k, k + kl), ok);

    Bytes bad = block;
    // Byte 45 is the low octet of the checksum. Bad padding and a bad checksum give the same 39.
    bad[45] ^= 1;
    EXPECT_EQ(pgp_decodeSessionKey(&k, &kl, &alg, bad.data(), 46), 39);
    Bytes notPkcs = block;
    notPkcs[0] = 1;
    EXPECT_EQ(pgp_decodeSessionKey(&k, &kl, &alg, notPkcs.data(), 46), 39);
}

TEST(SessionKeyBlock, StandardLayoutWinsWhenBothMatch)
{
    // Key 00 05 00 .. 00: its byte sum 0x0005 stands behind it, and the
    // word sum of the bytes after the first two key bytes (zeros, then the
    // checksum word 0x0005) equals those two bytes, 0x0005: both layouts
    // match. The standard one, key right after the algorithm, must win.
    Bytes key(16, 0);
    key[1] = 5;
    Bytes block(40);
    ASSERT_EQ(pgp_encodeSessionKey(block.data(), 40, 7, key.data(), 16), 0);
    const uint8_t* k = nullptr;
    int32_t kl = 0;
    uint8_t alg = 0;
    ASSERT_EQ(pgp_decodeSessionKey(&k, &kl, &alg, block.data(), 40), 0);
    EXPECT_EQ(alg, 7);
    // The standard key starts at offset 22, behind the algorithm octet; the other layout would
    // start it at 24. Both give 16 bytes, so the length alone could not tell which one was chosen.
    EXPECT_EQ(k, block.data() + 40 - 16 - 2);
    EXPECT_EQ(Bytes(k, k + kl), key);
}

// The reader's answer for every block equals that of a plain reader with
// early exits (type 2, eight or more non-zero padding bytes, the separator,
// a message of three bytes or more; the standard checksum, else the other
// layout's): blocks of both layouts with keys of every length up to 33
// bytes, and each of them with every byte changed, one at a time.
TEST(SessionKeyBlock, AgreesWithAPlainReader)
{
    // One decoder result. The outputs count only when the code is CR_OK, so the decoder is free to
    // leave anything in them on failure.
    struct Answer {
        CryptoResult rc = CR_BAD_CHECK;
        const uint8_t* key = nullptr;
        int32_t keyLen = -1;
        uint8_t alg = 0;
        bool operator==(const Answer& o) const
        {
            return rc == o.rc && (rc != CR_OK || (key == o.key && keyLen == o.keyLen && alg == o.alg));
        }
    };
    auto plain = [](const Bytes& b) {
        Answer a;
        const size_t k = b.size();
        // The smallest block is 11 octets up to the separator plus 3 for the algorithm and the
        // sum, with an empty key.
        if (k < 14 || b[0] != 0 || b[1] != 2)
            return a;
        size_t sep = 2;
        while (sep < k && b[sep] != 0)
            ++sep;
        // A separator before index 10 means fewer than eight padding octets.
        if (sep == k || sep < 10 || k - 1 - sep < 3)
            return a;
        const uint8_t* msg = b.data() + sep + 1;
        // n is the key length in either layout, the message less one algorithm and two sum octets.
        // The standard key is msg[1..n]; the other is msg[3..n + 2].
        const size_t n = k - sep - 1 - 3;
        uint32_t bytes = 0, words = 0;
        for (size_t i = 0; i < n; ++i)
            bytes += msg[1 + i];
        // For an odd length the last key byte is the high half of a word whose low half is zero.
        for (size_t i = 0; i < n; i += 2)
            words += (msg[3 + i] << 8) | (i + 1 < n ? msg[4 + i] : 0);
        // Both sums are compared modulo 65,536, and the order of the two tests gives the standard
        // layout precedence.
        if ((bytes & 0xFFFF) == static_cast<uint32_t>((msg[n + 1] << 8) | msg[n + 2]))
            a.key = msg + 1;
        else if ((words & 0xFFFF) == static_cast<uint32_t>((msg[1] << 8) | msg[2]))
            a.key = msg + 3;
        else
            return a;
        a.rc = CR_OK;
        a.keyLen = static_cast<int32_t>(n);
        a.alg = msg[0];
        return a;
    };
    // A fixed seed makes a failure repeatable. The high half is used because the low bits of such
    // a generator repeat after a short period.
    uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    int checked = 0, accepted = 0;
    for (int32_t n = 0; n <= 33; ++n) {
        for (int layout = 0; layout < 2; ++layout) {
            Bytes key(static_cast<size_t>(n));
            for (auto& v : key)
                v = static_cast<uint8_t>(next());
            // 14 octets of framing and the key, plus 0 to 5 more of padding, so that the separator
            // does not stay in one place.
            const size_t k = 11 + 3 + static_cast<size_t>(n) + next() % 6;
            Bytes block(k);
            ASSERT_EQ(pgp_encodeSessionKey(block.data(), static_cast<int32_t>(k), 9, key.data(), n), CR_OK);
            if (layout == 1) {
                // algorithm, word sum, key
                uint32_t words = 0;
                for (int32_t i = 0; i < n; i += 2)
                    words += (key[i] << 8) | (i + 1 < n ? key[i + 1] : 0);
                // Rewrites the tail of the encoded block in place. The algorithm octet at msg[0]
                // and all the padding before it stay as the encoder left them.
                uint8_t* msg = block.data() + k - n - 3;
                msg[1] = static_cast<uint8_t>(words >> 8);
                msg[2] = static_cast<uint8_t>(words);
                // An empty vector may give a null pointer, which memcpy must not get even for zero
                // bytes.
                if (n)
                    std::memcpy(msg + 3, key.data(), static_cast<size_t>(n));
            }
            std::vector<Bytes> variants = {block};
            for (size_t at = 0; at < k; ++at) {
                for (uint8_t change : {uint8_t(1), uint8_t(0x80)}) {
                    Bytes v = block;
                    v[at] ^= change;
                    variants.push_back(v);
                }
                // Zeroing is tried separately because a zero moves the separator or removes it
                // from its place. Where the byte is already zero, the variant equals the original
                // block.
                Bytes zero = block;
                zero[at] = 0;
                variants.push_back(zero);
            }
            for (const Bytes& v : variants) {
                Answer got;
                got.rc = pgp_decodeSessionKey(&got.key, &got.keyLen, &got.alg, v.data(), static_cast<int32_t>(k));
                const Answer want = plain(v);
                EXPECT_TRUE(got == want) << "key " << n << " layout " << layout << ": " << got.rc << " vs " << want.rc;
                ++checked;
                accepted += want.rc == CR_OK;
            }
        }
    }
    // 34 key lengths times two layouts give 68 unchanged blocks. More than that must pass, since
    // neither sum covers the algorithm octet, nor a padding octet that stays non-zero.
    EXPECT_GT(accepted, 68);             // every unchanged block and some changed ones
    EXPECT_GT(checked - accepted, 3000); // and thousands of malformed ones
}

// The plaintext is a random block, its last two octets repeated, the data, then D3 14 and a
// 20-byte SHA-1. The checker verifies the repeat and the hash before it hands out the data.
TEST(Seipd, BuildAndCheck)
{
    uint8_t prefix[16];
    for (int i = 0; i < 16; ++i)
        prefix[i] = static_cast<uint8_t>(0xA0 + i);
    rnd_setPool(prefix, 16);
    const std::string data = "inner packets";
    int32_t n = 0;
    ASSERT_EQ(pgp_buildSeipdPlaintext(nullptr, &n, 16, nullptr, 13), 1);
    // One block, the two repeated octets, 13 of data, and 2 + 20 for the code. The size query
    // draws nothing from the pool: the 16 octets are still there for the real build.
    ASSERT_EQ(n, 16 + 2 + 13 + 22);
    Bytes pt(static_cast<size_t>(n));
    ASSERT_EQ(pgp_buildSeipdPlaintext(pt.data(), &n, 16, reinterpret_cast<const uint8_t*>(data.data()), 13), 0);
    EXPECT_EQ(std::memcmp(pt.data(), prefix, 16), 0);
    // Octets 16 and 17 repeat 14 and 15 of the prefix, 0xAE and 0xAF. The data runs from 18 to 30,
    // so the code's header stands at 31.
    EXPECT_EQ(pt[16], 0xAE);
    EXPECT_EQ(pt[17], 0xAF);
    EXPECT_EQ(pt[31], 0xD3);
    EXPECT_EQ(pt[32], 0x14);
    // The pool is used up: the next build fails with 35.
    Bytes again(static_cast<size_t>(n));
    EXPECT_EQ(pgp_buildSeipdPlaintext(again.data(), &n, 16, again.data() + 18, 13), 35);
    rnd_setPool(nullptr, 0);

    const uint8_t* d = nullptr;
    int32_t dl = 0;
    ASSERT_EQ(pgp_checkSeipdPlaintext(&d, &dl, 16, pt.data(), n), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), static_cast<size_t>(dl)), data);
    Bytes flipped = pt;
    flipped[20] ^= 1;
    EXPECT_EQ(pgp_checkSeipdPlaintext(&d, &dl, 16, flipped.data(), n), 39);
    Bytes quick = pt;
    quick[17] ^= 1;
    EXPECT_EQ(pgp_checkSeipdPlaintext(&d, &dl, 16, quick.data(), n), 39);
    // 19 octets behind the prefix cannot hold a 20-byte hash, so the length must be checked before
    // anything is subtracted from it.
    EXPECT_EQ(pgp_checkSeipdPlaintext(&d, &dl, 16, pt.data(), 16 + 2 + 19), 39);
}

// The whole decryption of an integrity-protected data body: the quick check
// tells a wrong key after one block, the modification-detection code a
// changed byte behind it; every failure leaves no plaintext.
TEST(Seipd, DecryptChecksPrefixThenCode)
{
    uint8_t prefix[16];
    for (int i = 0; i < 16; ++i)
        prefix[i] = static_cast<uint8_t>(0x31 * i + 5);
    rnd_setPool(prefix, 16);
    const std::string inner = "the packets inside";
    const int32_t innerLen = static_cast<int32_t>(inner.size());
    int32_t n = 0;
    ASSERT_EQ(pgp_buildSeipdPlaintext(nullptr, &n, 16, nullptr, innerLen), 1);
    // The body has a version octet, 1, in the clear before the encrypted part, which is why the
    // offsets below are shifted by one.
    Bytes body(1 + static_cast<size_t>(n));
    body[0] = 1;
    ASSERT_EQ(pgp_buildSeipdPlaintext(body.data() + 1, &n, 16, reinterpret_cast<const uint8_t*>(inner.data()),
                                      innerLen),
              0);
    rnd_setPool(nullptr, 0);
    // Copied before the encryption, which works in place and overwrites the plaintext.
    const Bytes plainText(body.begin() + 1, body.end());
    uint8_t key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = static_cast<uint8_t>(i * 3);
    cSymAlgHandle aes;
    ASSERT_EQ(sym_create(aes.out(), 9, key, 32), 0);
    ASSERT_EQ(sym_cfbInit(aes.get(), nullptr), 0);
    ASSERT_EQ(sym_cfbEncrypt(aes.get(), body.data() + 1, body.data() + 1, static_cast<size_t>(n)), 0);
    const int32_t bodyLen = static_cast<int32_t>(body.size());

    cSecureBuffer plain;
    const uint8_t* data = nullptr;
    int32_t dataLen = 0;
    ASSERT_EQ(pgp_decryptSeipd(aes.get(), body.data(), bodyLen, plain, &data, &dataLen), 0);
    EXPECT_EQ(Bytes(plain.data, plain.data + plain.length), plainText);
    // The data pointer points into the caller's buffer behind the 16 + 2 prefix octets, so reusing
    // or releasing that buffer ends its validity.
    EXPECT_EQ(data, plain.data + 18);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(dataLen)), inner);
    // The cipher starts again for every call.
    ASSERT_EQ(pgp_decryptSeipd(aes.get(), body.data(), bodyLen, plain, &data, &dataLen), 0);

    Bytes changed = body;
    // Skips the version octet and the 18 prefix octets to reach the fourth data byte. The quick
    // check still passes, so only the hash can notice the change.
    changed[1 + 18 + 3] ^= 0x20;
    Bytes version = body;
    version[0] = 2;
    struct Case {
        const char* name;
        const Bytes* bytes;
        int32_t length;
        CryptoResult rc;
    } cases[] = {
        {"changed data", &changed, bodyLen, 39},
        {"version 2", &version, bodyLen, 39},
        {"no room for the check", &body, 1 + 17, 39},
        {"no body", &body, 0, 38},
        {"cut before the code", &body, bodyLen - 21, 39},
    };
    for (const Case& c : cases) {
        // The buffer is filled first, so a length of 0 afterwards shows that the failed call
        // emptied it.
        plain.Assign("x", 1);
        EXPECT_EQ(pgp_decryptSeipd(aes.get(), c.bytes->data(), c.length, plain, &data, &dataLen), c.rc) << c.name;
        EXPECT_EQ(plain.length, 0) << c.name;
    }

    // A wrong key gives 42 here, unlike the 39 for damaged data, so a caller can tell the two
    // apart.
    key[0] ^= 1;
    ASSERT_EQ(sym_create(aes.out(), 9, key, 32), 0);
    EXPECT_EQ(pgp_decryptSeipd(aes.get(), body.data(), bodyLen, plain, &data, &dataLen), 42);
    EXPECT_EQ(plain.length, 0);
    // A cipher without a usable block, or none.
    ASSERT_EQ(sym_create(aes.out(), 0, key, 16), 0);
    EXPECT_EQ(pgp_decryptSeipd(aes.get(), body.data(), bodyLen, plain, &data, &dataLen), 39);
    EXPECT_EQ(pgp_decryptSeipd(nullptr, body.data(), bodyLen, plain, &data, &dataLen), 39);
}

TEST(Seipd, BareHashAndShortFormsNeverGoNegative)
{
    // Without the MDC header: the last 20 bytes are the SHA-1 of the rest.
    Bytes pt = hex("0102030405060708090A0B0C0D0E0F100F10");
    // Eighteen octets of prefix whose last two, 0F 10, repeat the two before them, followed by one
    // byte of data.
    pt.push_back('x');
    cHashAlgHandle h;
    ASSERT_EQ(hash_create(h.out(), 2), 0);
    uint8_t d20[20];
    hash_digest(h.get(), d20, pt.data(), static_cast<uint32_t>(pt.size()));
    Bytes bare = pt;
    bare.insert(bare.end(), d20, d20 + 20);
    const uint8_t* d = nullptr;
    // A value no correct result could have, so a length left unset would show.
    int32_t dl = -5;
    ASSERT_EQ(pgp_checkSeipdPlaintext(&d, &dl, 16, bare.data(), static_cast<int32_t>(bare.size())), 0);
    EXPECT_EQ(dl, 1);
    EXPECT_EQ(d[0], 'x');

    // b + 22 and b + 23 bytes with D3 14 where an MDC header would stand
    // (inside the prefix's quick check): no room for a header, so the last
    // 20 bytes alone are the hash and the data is empty or one byte.
    for (int extra : {0, 1}) {
        Bytes body(16 + 22 + static_cast<size_t>(extra), 0x11);
        // The place of a header if there were one: 16 or 17, in both cases before the data starts
        // at 18. Taking it for a header would give a data length of 38 - 40 = -2 or 39 - 40 = -1.
        const size_t at = body.size() - 22;
        body[at] = 0xD3;
        body[at + 1] = 0x14;
        // Makes the quick check pass whatever now stands at 16 and 17. This must come before the
        // hash, which covers these octets too.
        body[14] = body[16];
        body[15] = body[17];
        hash_digest(h.get(), d20, body.data(), static_cast<uint32_t>(body.size() - 20));
        std::memcpy(body.data() + body.size() - 20, d20, 20);
        dl = -5;
        ASSERT_EQ(pgp_checkSeipdPlaintext(&d, &dl, 16, body.data(), static_cast<int32_t>(body.size())), 0) << extra;
        EXPECT_EQ(dl, extra);
        EXPECT_EQ(d, body.data() + 18);
    }
}

// The body is a format octet, a name length and the name, a four-octet big-endian date, then the
// data. The format follows from the code page the writer is given.
TEST(Literal, WriteReadAndBounds)
{
    const std::string text = "hello, world";
    int32_t n = 0;
    ASSERT_EQ(pgp_writeLiteral(nullptr, &n, 12345, "", 0x5F000000u, nullptr, 12), 1);
    // 1 format + 1 name length + 0 name + 4 date + 12 text.
    ASSERT_EQ(n, 18);
    Bytes body(18);
    ASSERT_EQ(pgp_writeLiteral(body.data(), &n, 12345, nullptr, 0x5F010203u,
                               reinterpret_cast<const uint8_t*>(text.data()), 12),
              0);
    // A code page with no text format of its own is written as 'b' (62), and a null name becomes
    // length 0, just like an empty one.
    EXPECT_EQ(Bytes(body.begin(), body.begin() + 6), hex("62005F010203"));
    const uint8_t* d = nullptr;
    int32_t dl = 0, nl = -1;
    // 777 is a marker that shows whether the reader touches the code page.
    uint32_t cp = 777, date = 0;
    const char* name = nullptr;
    ASSERT_EQ(pgp_readLiteral(&d, &dl, &cp, &name, &nl, &date, body.data(), 18), 0);
    EXPECT_EQ(cp, 777u); // 'b' leaves the caller's code page
    EXPECT_EQ(nl, 0);
    EXPECT_EQ(date, 0x5F010203u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d), static_cast<size_t>(dl)), text);

    n = 30;
    ASSERT_EQ(pgp_writeLiteral(body.data(), &n, 65001, "a.txt", 0, nullptr, 0), 0);
    // 1 + 1 + 5 for the name + 4 for the date, with no data behind it. Code page 65001 selects
    // 'u', and the reader turns it back into 65001.
    ASSERT_EQ(n, 11);
    ASSERT_EQ(pgp_readLiteral(&d, &dl, &cp, &name, &nl, &date, body.data(), 11), 0);
    EXPECT_EQ(body[0], 'u');
    EXPECT_EQ(cp, 65001u);
    EXPECT_EQ(std::string(name, static_cast<size_t>(nl)), "a.txt");
    EXPECT_EQ(dl, 0);
    body[0] = 't';
    // The name, its length and the date are optional outputs. Format 't' sets the code page to 0,
    // unlike 'b', which leaves it alone.
    ASSERT_EQ(pgp_readLiteral(&d, &dl, &cp, nullptr, nullptr, nullptr, body.data(), 11), 0);
    EXPECT_EQ(cp, 0u);
    // One octet short cuts the date, and a single octet lacks even the name length; both are 41.
    EXPECT_EQ(pgp_readLiteral(&d, &dl, &cp, nullptr, nullptr, nullptr, body.data(), 10), 41);
    EXPECT_EQ(pgp_readLiteral(&d, &dl, &cp, nullptr, nullptr, nullptr, body.data(), 1), 41);
    // The name length is stored in one octet, so 255 is the longest name that can be written.
    const std::string longName(256, 'n');
    n = 1000;
    EXPECT_EQ(pgp_writeLiteral(body.data(), &n, 0, longName.c_str(), 0, nullptr, 0), 38);
}

// The header is a single algorithm octet. The data pointer leads into the input just behind it,
// and an unknown algorithm and an empty body are both refused with 39.
TEST(Compressed, Header)
{
    const Bytes body = hex("02789C");
    uint8_t alg = 0;
    const uint8_t* d = nullptr;
    int32_t dl = 0;
    ASSERT_EQ(pgp_readCompressedHeader(&alg, &d, &dl, body.data(), 3), 0);
    EXPECT_EQ(alg, 2);
    EXPECT_EQ(dl, 2);
    EXPECT_EQ(d, body.data() + 1);
    const Bytes four = hex("04");
    EXPECT_EQ(pgp_readCompressedHeader(&alg, &d, &dl, four.data(), 1), 39);
    EXPECT_EQ(pgp_readCompressedHeader(&alg, &d, &dl, body.data(), 0), 39);
}

} // namespace
