// OpenPGP key packets against committed keys: gpg's RSA, DSA/ElGamal and
// ed25519 keys (tests/tools/gen_pgp_key_fixtures.sh) and the version-3,
// usage-255 and cipher-number keys no tool writes any more
// (tests/tools/gen_pgp_made_keys.py, AES from python3-cryptography).
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "tests/crypto/KeyFixtures.h"
#include "CertificateLib/bignum/BigNum.h"
#include "CertificateLib/RandomPool.h"
#include "CertificateLib/openpgp/PgpKeys.h"
#include "CertificateLib/platform/Platform.h"
#include "CertificateLib/pubkey/Pka.h"

namespace {

using keyfix::Bytes;
using keyfix::hex;

std::string fixturePassphrase()
{
    std::string s = keyfix::loadText("pgp_passphrase.txt");
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

bool isKeyTag(uint8_t t) { return t == 5 || t == 6 || t == 7 || t == 14; }

// Reads count MPIs from data into nums.
bool readMpis(const uint8_t* data, size_t len, BigNum* nums, int count)
{
    size_t off = 0;
    for (int i = 0; i < count; ++i)
        if (!bn_readMpiAt(nums[i], data, len, &off))
            return false;
    return true;
}

// Checks that the unlocked secret numbers belong to the public ones:
// RSA n = p q and d e = 1 mod (p - 1); DSA and ElGamal y = g^x mod p.
void expectConsistent(const PgpSecretParts& s)
{
    const size_t pubLen = static_cast<size_t>(s.publicMpiLength);
    const size_t secLen = static_cast<size_t>(s.secretMpis.length);
    // The dropped check value behind the MPIs is zero: the buffer wipes only
    // up to its length on release.
    ASSERT_GE(s.secretMpis.capacity, s.secretMpis.length);
    size_t leftOver = 0;
    for (int32_t i = s.secretMpis.length; i < s.secretMpis.capacity; ++i)
        leftOver += s.secretMpis.data[i] != 0;
    EXPECT_EQ(leftOver, 0u) << "check bytes left behind the secret MPIs";
    if (s.algorithm == 1) {
        BigNum pub[2], sec[4], t, one;
        ASSERT_TRUE(readMpis(s.publicMpis, pubLen, pub, 2));
        ASSERT_TRUE(readMpis(s.secretMpis.data, secLen, sec, 4));
        ASSERT_EQ(bn_mul(t, sec[1], sec[2]), CR_OK);
        EXPECT_EQ(bn_compare(t, pub[0]), 0) << "n != p q";
        BigNum pm1, de, r;
        ASSERT_EQ(bn_subSmall(pm1, sec[1], 1), CR_OK);
        ASSERT_EQ(bn_mul(de, sec[0], pub[1]), CR_OK);
        ASSERT_EQ(bn_mod(r, de, pm1), CR_OK);
        EXPECT_EQ(bn_compareSmall(r, 1), 0) << "d e != 1 mod p-1";
    } else if (s.algorithm == 17 || s.algorithm == 16 || s.algorithm == 20) {
        const int n = s.algorithm == 17 ? 4 : 3;
        BigNum pub[4], x, y;
        ASSERT_TRUE(readMpis(s.publicMpis, pubLen, pub, n));
        ASSERT_TRUE(readMpis(s.secretMpis.data, secLen, &x, 1));
        const BigNum& p = pub[0];
        const BigNum& g = pub[n - 2];
        ASSERT_EQ(bn_modExp(y, g, x, p), CR_OK);
        EXPECT_EQ(bn_compare(y, pub[n - 1]), 0) << "y != g^x mod p";
    } else {
        ADD_FAILURE() << "unexpected algorithm " << int(s.algorithm);
    }
}

struct GpgFile {
    const char* name;
    bool secret;
    bool protectedKey;
};

const GpgFile kGpgFiles[] = {
    {"pgp_rsa_pub.gpg", false, false},      {"pgp_rsa_sec.gpg", true, true},
    {"pgp_dsa_pub.gpg", false, false},      {"pgp_dsa_sec.gpg", true, true},
    {"pgp_rsa_clear_sec.gpg", true, false}, {"pgp_dsa_clear_sec.gpg", true, false},
    {"pgp_ed_pub.gpg", false, false},
};

// Key IDs and fingerprints equal gpg's for every key packet of every file,
// public and secret alike; ECC keys are not read (48).
TEST(PgpKeyIds, EqualGpgColons)
{
    const auto keys = keyfix::colonKeys(keyfix::loadText("pgp_colons.txt"));
    ASSERT_GE(keys.size(), 10u) << "fixtures missing under " << GS_TEST_DATA_DIR;
    int checked = 0, ecc = 0;
    for (const GpgFile& f : kGpgFiles) {
        const Bytes data = keyfix::load(f.name);
        ASSERT_FALSE(data.empty()) << f.name;
        for (const auto& p : keyfix::packets(data)) {
            if (!isKeyTag(p.tag))
                continue;
            const int32_t len = static_cast<int32_t>(p.body.size());
            uint8_t id[8], fp[20];
            uint8_t alg = 0;
            int32_t size = 0;
            const CryptoResult sizeRc = pgp_getPublicKeySize(p.body.data(), len, &size, &alg);
            if (alg == 22 || alg == 18) {
                EXPECT_EQ(sizeRc, CR_UNKNOWN_ALGORITHM);
                EXPECT_EQ(pgp_getKeyId(p.body.data(), len, id), CR_UNKNOWN_ALGORITHM);
                EXPECT_EQ(hex(id, 8), "0000000000000000");
                ++ecc;
                continue;
            }
            ASSERT_EQ(sizeRc, CR_OK) << f.name;
            if (p.tag == 6 || p.tag == 14)
                EXPECT_EQ(size, len) << "a public-key body is all public part";
            else
                EXPECT_LT(size, len);
            ASSERT_EQ(pgp_getKeyId(p.body.data(), len, id), CR_OK) << f.name;
            ASSERT_EQ(pgp_getFingerprint(p.body.data(), len, fp), CR_OK);
            const auto it = keys.find(hex(id, 8));
            ASSERT_NE(it, keys.end()) << f.name << " key ID " << hex(id, 8) << " unknown to gpg";
            EXPECT_EQ(hex(fp, 20), it->second.fpr) << f.name;
            EXPECT_EQ(alg, it->second.algorithm);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 12); // six files, a primary key and a subkey each
    EXPECT_EQ(ecc, 2);
}

TEST(PgpKeyIds, VersionsAndTruncation)
{
    const auto pk = keyfix::packets(keyfix::load("pgp_rsa_pub.gpg"));
    ASSERT_FALSE(pk.empty());
    Bytes v4 = pk[0].body;
    const int32_t n = static_cast<int32_t>(v4.size());
    uint8_t id[8], fp[20];
    int32_t size = 0;

    // Version 5 is measured with the version-4 layout, but has no key ID.
    Bytes v5 = v4;
    v5[0] = 5;
    EXPECT_EQ(pgp_getPublicKeySize(v5.data(), n, &size, nullptr), CR_OK);
    EXPECT_EQ(size, n);
    EXPECT_EQ(pgp_getKeyId(v5.data(), n, id), CR_BAD_PACKET_VERSION);
    EXPECT_EQ(pgp_getFingerprint(v5.data(), n, fp), CR_BAD_PACKET_VERSION);

    // A version-3 layout with version 1.
    const auto v3 = keyfix::packets(keyfix::load("pgp_made_v3_pub.pgp"));
    ASSERT_EQ(v3.size(), 1u);
    Bytes v1 = v3[0].body;
    v1[0] = 1;
    uint8_t alg = 0;
    EXPECT_EQ(pgp_getPublicKeySize(v1.data(), static_cast<int32_t>(v1.size()), &size, &alg), CR_BAD_PACKET_VERSION);
    EXPECT_EQ(alg, 1) << "the algorithm is reported first";

    // Every cut of a version-4 body: too short (38) or MPIs that do not fit.
    for (int32_t cut = 0; cut < n; ++cut) {
        Bytes part(v4.begin(), v4.begin() + cut);
        const CryptoResult rc = pgp_getPublicKeySize(part.data(), cut, &size, nullptr);
        EXPECT_EQ(rc, cut < 8 ? CR_PACKET_TOO_SHORT : CR_MPI_TOO_BIG) << cut;
        EXPECT_NE(pgp_getKeyId(part.data(), cut, id), CR_OK) << cut;
        EXPECT_EQ(pgp_getFingerprint(part.data(), cut, fp), CR_PACKET_TOO_SHORT) << cut;
    }
    // An unknown algorithm.
    Bytes odd = v4;
    odd[5] = 99;
    EXPECT_EQ(pgp_getKeyId(odd.data(), n, id), CR_UNKNOWN_ALGORITHM);
}

// Version-3 IDs: the low 64 bits of n and MD5 of n and e, four zero bytes
// behind; expected values from the generating script.
TEST(PgpKeyIds, VersionThree)
{
    std::istringstream lines(keyfix::loadText("pgp_made.txt"));
    std::string name, result, keyId, fpr, pass;
    int seen = 0;
    while (lines >> name >> result >> keyId >> fpr >> pass) {
        const auto pk = keyfix::packets(keyfix::load("pgp_made_" + name + ".pgp"));
        ASSERT_EQ(pk.size(), 1u) << name;
        const Bytes& b = pk[0].body;
        uint8_t id[8], fp[20];
        ASSERT_EQ(pgp_getKeyId(b.data(), static_cast<int32_t>(b.size()), id), CR_OK) << name;
        ASSERT_EQ(pgp_getFingerprint(b.data(), static_cast<int32_t>(b.size()), fp), CR_OK) << name;
        EXPECT_EQ(hex(id, 8), keyId) << name;
        EXPECT_EQ(hex(fp, 20), fpr) << name;
        ++seen;
    }
    EXPECT_EQ(seen, 14);

    // A version-3 body too short for n: its first 8 bytes; under 8: 38.
    const Bytes b = keyfix::packets(keyfix::load("pgp_made_v3_pub.pgp"))[0].body;
    uint8_t id[8];
    ASSERT_EQ(pgp_getKeyId(b.data(), 9, id), CR_OK);
    EXPECT_EQ(hex(id, 8), hex(b.data(), 8));
    EXPECT_EQ(pgp_getKeyId(b.data(), 7, id), CR_PACKET_TOO_SHORT);
    uint8_t fp[20];
    EXPECT_EQ(pgp_getFingerprint(b.data(), 40, fp), CR_MPI_TOO_BIG);
}

// gpg's secret keys: protected ones open with the passphrase only (51 with a
// wrong one or none), unprotected ones without any; the numbers match the
// public ones.
TEST(PgpSecretKeys, GpgKeysUnlock)
{
    const std::string pass = fixturePassphrase();
    ASSERT_FALSE(pass.empty());
    int opened = 0;
    for (const GpgFile& f : kGpgFiles) {
        if (!f.secret)
            continue;
        for (const auto& p : keyfix::packets(keyfix::load(f.name))) {
            if (p.tag != 5 && p.tag != 7)
                continue;
            const int32_t len = static_cast<int32_t>(p.body.size());
            PgpSecretParts parts;
            if (f.protectedKey) {
                EXPECT_EQ(pgp_unlockSecretKey(&parts, p.body.data(), len, nullptr), CR_BAD_PASSWORD);
                EXPECT_EQ(pgp_unlockSecretKey(&parts, p.body.data(), len, "not the passphrase"), CR_BAD_PASSWORD);
                EXPECT_EQ(parts.secretMpis.data, nullptr) << "nothing kept after a failure";
                ASSERT_EQ(pgp_unlockSecretKey(&parts, p.body.data(), len, pass.c_str()), CR_OK) << f.name;
            } else {
                ASSERT_EQ(pgp_unlockSecretKey(&parts, p.body.data(), len, nullptr), CR_OK) << f.name;
            }
            EXPECT_EQ(parts.version, 4);
            expectConsistent(parts);
            ++opened;
        }
    }
    EXPECT_EQ(opened, 8);
}

// The made keys: version 3 with both check forms, usage 255, cipher-number
// usage with simple MD5, and version-4 keys whose check does not fit (51).
TEST(PgpSecretKeys, MadeKeys)
{
    std::istringstream lines(keyfix::loadText("pgp_made.txt"));
    std::string name, passHex, keyId, fpr;
    int result = 0, seen = 0;
    while (lines >> name >> result >> keyId >> fpr >> passHex) {
        const auto pk = keyfix::packets(keyfix::load("pgp_made_" + name + ".pgp"));
        ASSERT_EQ(pk.size(), 1u);
        if (pk[0].tag != 5)
            continue;
        const Bytes& b = pk[0].body;
        std::string pass;
        if (passHex != "-") {
            const Bytes pb = keyfix::unhex(passHex);
            pass.assign(pb.begin(), pb.end());
        }
        PgpSecretParts parts;
        const CryptoResult rc = pgp_unlockSecretKey(&parts, b.data(), static_cast<int32_t>(b.size()),
                                                    passHex == "-" ? nullptr : pass.c_str());
        EXPECT_EQ(rc, result) << name;
        if (rc == CR_OK) {
            EXPECT_EQ(parts.version, name[1] - '0') << name;
            EXPECT_EQ(parts.created, 0x5A000000u);
            EXPECT_EQ(parts.validity, name[1] == '3' ? 0x0102 : 0) << name;
            expectConsistent(parts);
            if (passHex != "-") {
                PgpSecretParts wrong;
                EXPECT_EQ(pgp_unlockSecretKey(&wrong, b.data(), static_cast<int32_t>(b.size()), "made pass 3"),
                          CR_BAD_PASSWORD)
                    << name;
            }
        }
        ++seen;
    }
    EXPECT_EQ(seen, 13);
}

// Every cut and every single-byte change of a protected and an unprotected
// key ends in a result code, never in a read outside the body.
TEST(PgpSecretKeys, DamagedBodies)
{
    for (const char* name : {"pgp_made_v3_255_sha1.pgp", "pgp_made_v4_cipher7.pgp", "pgp_made_v3_clear.pgp"}) {
        const Bytes b = keyfix::packets(keyfix::load(name))[0].body;
        const int32_t n = static_cast<int32_t>(b.size());
        for (int32_t cut = 0; cut < n; ++cut) {
            Bytes part(b.begin(), b.begin() + cut);
            PgpSecretParts parts;
            EXPECT_NE(pgp_unlockSecretKey(&parts, part.data(), cut, "made pass 2"), CR_OK) << name << " " << cut;
        }
        // Any change behind the public part breaks the check or the MPIs.
        int32_t pub = 0;
        ASSERT_EQ(pgp_getPublicKeySize(b.data(), n, &pub, nullptr), CR_OK);
        int accepted = 0;
        for (int32_t i = pub; i < n; ++i) {
            Bytes bad = b;
            bad[static_cast<size_t>(i)] ^= 0x41;
            PgpSecretParts parts;
            if (pgp_unlockSecretKey(&parts, bad.data(), n, "made pass 2") == CR_OK)
                ++accepted;
        }
        EXPECT_EQ(accepted, 0) << name;
    }
}

// With memory running out at each allocation in turn, unlocking either
// fails or yields the right numbers.
TEST(PgpSecretKeys, NoMemory)
{
    const Bytes b = keyfix::packets(keyfix::load("pgp_made_v3_255_sha1.pgp"))[0].body;
    int failed = 0;
    for (int n = 1; n < 30; ++n) {
        PgpSecretParts parts;
        plat_testFailAllocation(n);
        const CryptoResult rc = pgp_unlockSecretKey(&parts, b.data(), static_cast<int32_t>(b.size()), "made pass 2");
        plat_testFailAllocation(0);
        if (rc == CR_OK)
            expectConsistent(parts);
        else
            ++failed;
    }
    EXPECT_GT(failed, 0);
}

// ------------------------------------------------------------- key rings

std::string idOf(const uint8_t* body, int32_t len)
{
    uint8_t id[8];
    return pgp_getKeyId(body, len, id) == CR_OK ? hex(id, 8) : "";
}

int countSubkeys(const PgpKeyRecord& r)
{
    int n = 0;
    for (const PgpKeyRecord* s = r.nextSubkey; s; s = s->nextSubkey)
        ++n;
    return n;
}

TEST(PgpKeyRing, FindsSubkeyBehindEccKey)
{
    const Bytes ring = keyfix::load("pgp_ring_pub.gpg");
    ASSERT_FALSE(ring.empty());
    const auto keys = keyfix::colonKeys(keyfix::loadText("pgp_colons.txt"));
    const int32_t len = static_cast<int32_t>(ring.size());
    // The ring: ed25519 block, RSA block, DSA/ElGamal block. Find the
    // encryption subkey of each readable block and each primary.
    struct Want {
        int algorithm;      // of the key searched for
        bool subkey;
        const char* uid;
    } wants[] = {{1, true, "Fixture RSA <rsa@fixture.test>"},
                 {1, false, "Fixture RSA <rsa@fixture.test>"},
                 {16, true, "Fixture DSA <dsa@fixture.test>"},
                 {17, false, "Fixture DSA <dsa@fixture.test>"}};
    for (const Want& w : wants) {
        std::string wantedId;
        // Pick the ID from the ring itself so the block is the one in this ring.
        const auto pk = keyfix::packets(ring);
        bool inBlock = false;
        std::string uid;
        std::string primaryId;
        for (const auto& p : pk) {
            if (p.tag == 6) {
                inBlock = p.body.size() > 5 && p.body[5] == (w.algorithm == 16 ? 17 : w.algorithm);
                if (inBlock && !w.subkey)
                    wantedId = idOf(p.body.data(), static_cast<int32_t>(p.body.size()));
                if (inBlock)
                    primaryId = idOf(p.body.data(), static_cast<int32_t>(p.body.size()));
            } else if (p.tag == 14 && inBlock && w.subkey) {
                wantedId = idOf(p.body.data(), static_cast<int32_t>(p.body.size()));
            }
        }
        ASSERT_EQ(wantedId.size(), 16u);
        ASSERT_NE(keys.find(wantedId), keys.end());
        const Bytes id = keyfix::unhex(wantedId);

        PgpKeyRecord rec;
        PgpKeyRecord* sub = &rec; // pgp_findKey must reset it
        ASSERT_EQ(pgp_findKey(&rec, id.data(), ring.data(), len, 0, &sub), CR_OK) << wantedId;
        EXPECT_EQ(hex(rec.keyId, 8), primaryId);
        EXPECT_EQ(idOf(rec.body, rec.bodyLength), primaryId);
        EXPECT_EQ(countSubkeys(rec), 1);
        ASSERT_NE(rec.userIds, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.userIds->body),
                              static_cast<size_t>(rec.userIds->bodyLength)),
                  w.uid);
        EXPECT_EQ(rec.userIds->next, nullptr);
        EXPECT_NE(rec.signatures, nullptr) << "the self-signature";
        if (w.subkey) {
            ASSERT_EQ(sub, rec.nextSubkey);
            EXPECT_EQ(hex(sub->keyId, 8), wantedId);
            EXPECT_NE(sub->signatures, nullptr) << "the binding signature goes to the subkey";
            EXPECT_EQ(sub->userIds, nullptr);
        } else {
            EXPECT_EQ(sub, nullptr);
        }
        // Followed by a zero byte: the same answer.
        Bytes padded = ring;
        padded.push_back(0);
        PgpKeyRecord rec2;
        EXPECT_EQ(pgp_findKey(&rec2, id.data(), padded.data(), len + 1, 0, nullptr), CR_OK);
        EXPECT_EQ(hex(rec2.keyId, 8), primaryId);
    }
}

TEST(PgpKeyRing, NotFoundAndNoPacket)
{
    const Bytes ring = keyfix::load("pgp_ring_pub.gpg");
    const int32_t len = static_cast<int32_t>(ring.size());
    const uint8_t unknown[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t zero[8] = {0};
    PgpKeyRecord rec;
    EXPECT_EQ(pgp_findKey(&rec, unknown, ring.data(), len, 0, nullptr), CR_KEY_NOT_FOUND);
    // The ed25519 key's zero ID never matches a zero ID asked for.
    EXPECT_EQ(pgp_findKey(&rec, zero, ring.data(), len, 0, nullptr), CR_KEY_NOT_FOUND);
    // Public-key packets are not searched for secret keys.
    const auto keys = keyfix::colonKeys(keyfix::loadText("pgp_colons.txt"));
    const Bytes dsaSub = keyfix::packets(keyfix::load("pgp_dsa_pub.gpg"))[3].body;
    const Bytes id = keyfix::unhex(idOf(dsaSub.data(), static_cast<int32_t>(dsaSub.size())));
    ASSERT_EQ(id.size(), 8u);
    EXPECT_EQ(pgp_findKey(&rec, id.data(), ring.data(), len, 1, nullptr), CR_KEY_NOT_FOUND);
    // Followed by a zero byte, still 55; a first byte of zero is no packet.
    Bytes padded = ring;
    padded.push_back(0);
    EXPECT_EQ(pgp_findKey(&rec, unknown, padded.data(), len + 1, 0, nullptr), CR_KEY_NOT_FOUND);
    // A first byte of zero is no packet, also for a record left filled by
    // an earlier search.
    const uint8_t nothing[4] = {0, 0x99, 0, 0};
    ASSERT_NE(rec.body, nullptr);
    EXPECT_EQ(pgp_findKey(&rec, unknown, nothing, 4, 0, nullptr), CR_NOT_A_PACKET);
    PgpKeyRecord fresh;
    EXPECT_EQ(pgp_findKey(&fresh, unknown, nothing, 4, 0, nullptr), CR_NOT_A_PACKET);
    EXPECT_EQ(fresh.body, nullptr);
}

// Memory that runs out (a hash object for a fingerprint, say) still ends
// the walk, with 53; nothing else changes the answer.
TEST(PgpKeyRing, NoMemoryEndsTheWalk)
{
    const Bytes ring = keyfix::load("pgp_ring_pub.gpg");
    const auto pk = keyfix::packets(keyfix::load("pgp_dsa_pub.gpg"));
    const Bytes id = keyfix::unhex(idOf(pk[3].body.data(), static_cast<int32_t>(pk[3].body.size())));
    int noMemory = 0;
    for (int n = 1; n < 40; ++n) {
        PgpKeyRecord rec;
        plat_testFailAllocation(n);
        const CryptoResult rc = pgp_findKey(&rec, id.data(), ring.data(), static_cast<int32_t>(ring.size()), 0, nullptr);
        plat_testFailAllocation(0);
        EXPECT_TRUE(rc == CR_OK || rc == CR_NO_MEMORY) << n << ": " << rc;
        noMemory += rc == CR_NO_MEMORY;
    }
    EXPECT_GT(noMemory, 0);
}

TEST(PgpKeyRing, SecretRingSecondBlock)
{
    // Two secret blocks; the second block's subkey is found with the secret
    // flag and the record holds only that block.
    Bytes ring = keyfix::load("pgp_rsa_sec.gpg");
    const Bytes dsa = keyfix::load("pgp_dsa_sec.gpg");
    const Bytes crsa = keyfix::load("pgp_rsa_clear_sec.gpg");
    ring.insert(ring.end(), dsa.begin(), dsa.end());
    ring.insert(ring.end(), crsa.begin(), crsa.end());
    const auto pk = keyfix::packets(dsa);
    std::string primary, subkey;
    for (const auto& p : pk) {
        if (p.tag == 5)
            primary = idOf(p.body.data(), static_cast<int32_t>(p.body.size()));
        if (p.tag == 7)
            subkey = idOf(p.body.data(), static_cast<int32_t>(p.body.size()));
    }
    const Bytes id = keyfix::unhex(subkey);
    PgpKeyRecord rec;
    PgpKeyRecord* sub = nullptr;
    ASSERT_EQ(pgp_findKey(&rec, id.data(), ring.data(), static_cast<int32_t>(ring.size()), 1, &sub), CR_OK);
    EXPECT_EQ(hex(rec.keyId, 8), primary);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(hex(sub->keyId, 8), subkey);
    EXPECT_EQ(countSubkeys(rec), 1);
    // The record's bodies point into the ring, inside the DSA block.
    EXPECT_GE(rec.body, ring.data());
    EXPECT_LT(rec.body, ring.data() + ring.size() - crsa.size());
    // Found secret subkey opens with the passphrase.
    PgpSecretParts parts;
    EXPECT_EQ(pgp_unlockSecretKey(&parts, sub->body, sub->bodyLength, fixturePassphrase().c_str()), CR_OK);
    EXPECT_EQ(parts.algorithm, 16);
    rec.Release();
    EXPECT_EQ(rec.nextSubkey, nullptr);
    EXPECT_EQ(rec.userIds, nullptr);
    EXPECT_EQ(rec.body, nullptr);
}

TEST(PgpKeyRing, UserIdSearchAndBadKeyPackets)
{
    Bytes ring = keyfix::load("pgp_rsa_pub.gpg");
    const Bytes dsa = keyfix::load("pgp_dsa_pub.gpg");
    ring.insert(ring.end(), dsa.begin(), dsa.end());
    PgpKeyRecord rec;
    cFindKeysEx walker(&rec, nullptr, "Fixture DSA <dsa@fixture.test>", 0, nullptr);
    ASSERT_EQ(pgp_walkPackets(ring.data(), static_cast<int32_t>(ring.size()), &walker), CR_OK);
    EXPECT_TRUE(walker.found);
    uint8_t alg = 0;
    pgp_getPublicKeySize(rec.body, rec.bodyLength, nullptr, &alg);
    EXPECT_EQ(alg, 17);

    // A key packet with a truncated body (ID fails with 38 or 50) does not
    // end the search; a later block is still found.
    Bytes broken = {0xC6, 0x05, 0x04, 0, 0, 0, 0}; // public key, 5-byte body
    const Bytes sub = keyfix::packets(dsa)[3].body;
    const Bytes id = keyfix::unhex(idOf(sub.data(), static_cast<int32_t>(sub.size())));
    broken.insert(broken.end(), dsa.begin(), dsa.end());
    PgpKeyRecord rec2;
    EXPECT_EQ(pgp_findKey(&rec2, id.data(), broken.data(), static_cast<int32_t>(broken.size()), 0, nullptr), CR_OK);
    EXPECT_EQ(countSubkeys(rec2), 1);
}

// ------------------------------------------------------------ key objects

// Encrypts a k-byte block with the public object and decrypts it with the
// private one.
void expectRoundTrip(cPKA* pub, cPKA* priv)
{
    const int32_t k = pub->GetKeySize();
    ASSERT_GT(k, 0);
    ASSERT_EQ(priv->GetKeySize(), k);
    Bytes block(static_cast<size_t>(k));
    for (int32_t i = 0; i < k; ++i)
        block[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + 11);
    block[0] = 0;
    block[1] = 2;
    std::vector<uint8_t> pool(4096, 0x5C);
    for (size_t i = 0; i < pool.size(); ++i)
        pool[i] = static_cast<uint8_t>(i * 131 + 7);
    rnd_setPool(pool.data(), static_cast<uint32_t>(pool.size()));
    int32_t encLen = 0;
    ASSERT_EQ(pka_encrypt(pub, nullptr, &encLen, block.data(), k), CR_BUFFER_TOO_SMALL);
    Bytes enc(static_cast<size_t>(encLen));
    ASSERT_EQ(pka_encrypt(pub, enc.data(), &encLen, block.data(), k), CR_OK);
    Bytes dec(static_cast<size_t>(k));
    int32_t decLen = k;
    ASSERT_EQ(pka_decrypt(priv, dec.data(), &decLen, enc.data(), encLen), CR_OK);
    EXPECT_EQ(Bytes(dec.end() - static_cast<long>(k - 1), dec.end()), Bytes(block.begin() + 1, block.end()));
    rnd_setPool(nullptr, 0);
}

// gpg's encryption subkeys: an RSA and an ElGamal public-key object from the
// public export, the private objects from the secret export with the
// passphrase; creation times as gpg lists them.
TEST(PgpKeyObjects, GpgSubkeysRoundTrip)
{
    const auto keys = keyfix::colonKeys(keyfix::loadText("pgp_colons.txt"));
    const std::string pass = fixturePassphrase();
    for (const char* which : {"rsa", "dsa"}) {
        const auto pub = keyfix::packets(keyfix::load(std::string("pgp_") + which + "_pub.gpg"));
        const auto sec = keyfix::packets(keyfix::load(std::string("pgp_") + which + "_sec.gpg"));
        const keyfix::Packet* pubSub = nullptr;
        const keyfix::Packet* secSub = nullptr;
        const keyfix::Packet* pubPrimary = nullptr;
        for (const auto& p : pub) {
            if (p.tag == 14)
                pubSub = &p;
            if (p.tag == 6)
                pubPrimary = &p;
        }
        for (const auto& p : sec)
            if (p.tag == 7)
                secSub = &p;
        ASSERT_TRUE(pubSub && secSub && pubPrimary) << which;
        cPKAHandle pk, sk, wrong, primary;
        ASSERT_EQ(pgp_createPublicKey(pk.out(), pubSub->body.data(), static_cast<int32_t>(pubSub->body.size())), CR_OK);
        EXPECT_EQ(pgp_decryptSecretKey(wrong.out(), secSub->body.data(), static_cast<int32_t>(secSub->body.size()),
                                       "wrong"),
                  CR_BAD_PASSWORD);
        EXPECT_EQ(wrong.get(), nullptr);
        ASSERT_EQ(pgp_decryptSecretKey(sk.out(), secSub->body.data(), static_cast<int32_t>(secSub->body.size()),
                                       pass.c_str()),
                  CR_OK);
        const std::string id = idOf(pubSub->body.data(), static_cast<int32_t>(pubSub->body.size()));
        ASSERT_NE(keys.find(id), keys.end());
        EXPECT_EQ(pka_getAlgorithm(pk.get()), keys.at(id).algorithm);
        EXPECT_EQ(pka_getAlgorithm(sk.get()), keys.at(id).algorithm);
        EXPECT_EQ(pk->creationTime_, keys.at(id).created);
        EXPECT_EQ(sk->creationTime_, keys.at(id).created);
        EXPECT_EQ(pk->validity_, 0);
        EXPECT_EQ(pk->GetKeySize(), 256);
        expectRoundTrip(pk.get(), sk.get());

        // The primary: RSA 2048, or DSA with its 20-byte element size.
        ASSERT_EQ(pgp_createPublicKey(primary.out(), pubPrimary->body.data(),
                                      static_cast<int32_t>(pubPrimary->body.size())),
                  CR_OK);
        EXPECT_EQ(pka_getElementSize(primary.get()), std::string(which) == "dsa" ? 20 : 256);
    }
    // Unprotected secret keys need no passphrase.
    for (const char* f : {"pgp_rsa_clear_sec.gpg", "pgp_dsa_clear_sec.gpg"}) {
        for (const auto& p : keyfix::packets(keyfix::load(f))) {
            if (p.tag != 5 && p.tag != 7)
                continue;
            cPKAHandle sk;
            EXPECT_EQ(pgp_decryptSecretKey(sk.out(), p.body.data(), static_cast<int32_t>(p.body.size()), nullptr),
                      CR_OK)
                << f;
            EXPECT_NE(sk.get(), nullptr);
        }
    }
    // ECC keys have no object here.
    const auto ed = keyfix::packets(keyfix::load("pgp_ed_pub.gpg"));
    cPKAHandle e;
    EXPECT_EQ(pgp_createPublicKey(e.out(), ed[0].body.data(), static_cast<int32_t>(ed[0].body.size())),
              CR_UNKNOWN_ALGORITHM);
    EXPECT_EQ(e.get(), nullptr);
}

// Version-3 and the other made keys give working objects with their times.
TEST(PgpKeyObjects, MadeKeys)
{
    const Bytes v3pub = keyfix::packets(keyfix::load("pgp_made_v3_pub.pgp"))[0].body;
    cPKAHandle pk;
    ASSERT_EQ(pgp_createPublicKey(pk.out(), v3pub.data(), static_cast<int32_t>(v3pub.size())), CR_OK);
    EXPECT_EQ(pk->validity_, 0x0102);
    EXPECT_EQ(pk->creationTime_, 0x5A000000u);
    EXPECT_EQ(pk->GetKeySize(), 129);
    for (const char* name : {"v3_255_sum", "v3_255_sha1", "v3_cipher9", "v3_clear", "v4_255_salted", "v4_cipher7"}) {
        const Bytes b = keyfix::packets(keyfix::load(std::string("pgp_made_") + name + ".pgp"))[0].body;
        cPKAHandle sk;
        ASSERT_EQ(pgp_decryptSecretKey(sk.out(), b.data(), static_cast<int32_t>(b.size()), "made pass 2"), CR_OK)
            << name;
        EXPECT_EQ(sk->validity_, name[1] == '3' ? 0x0102 : 0) << name;
        expectRoundTrip(pk.get(), sk.get());
    }
    // A key with no passphrase given: 51 at once.
    const Bytes b = keyfix::packets(keyfix::load("pgp_made_v3_255_sum.pgp"))[0].body;
    cPKAHandle none;
    EXPECT_EQ(pgp_decryptSecretKey(none.out(), b.data(), static_cast<int32_t>(b.size()), nullptr), CR_BAD_PASSWORD);
    // The key ring of a made key: version-3 primary found by its ID.
    uint8_t id[8];
    ASSERT_EQ(pgp_getKeyId(v3pub.data(), static_cast<int32_t>(v3pub.size()), id), CR_OK);
    const Bytes ring = keyfix::load("pgp_made_v3_pub.pgp");
    PgpKeyRecord rec;
    EXPECT_EQ(pgp_findKey(&rec, id, ring.data(), static_cast<int32_t>(ring.size()), 0, nullptr), CR_OK);
}

} // namespace
