// The public-key road of encoding: key blocks of every kind, the session
// packet, the markers, the pool refill and the recipient text.
#include <gtest/gtest.h>

#include "tests/win32/FastSeeds.h"
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/KeyManagerApi.h"
#include "app/PublicKeyEncoding.h"
#include "CertificateLib/RandomPool.h"
#include "CertificateLib/openpgp/PgpArmor.h"
#include "CertificateLib/openpgp/PgpKeys.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "CertificateLib/pubkey/Pka.h"
#include "support/SeedGather.h"
#include "tests/crypto/KeyFixtures.h"
#include "tests/peers/MessageKit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fast seed gathering in a folder of this suite's own.
class FastSeeds : public fastseeds::FastSeeds {
public:
    // The second base argument names the folder. With failThread set, gathering fails, which
    // FailuresLeaveTheOutText uses to make an encoding stop early.
    explicit FastSeeds(bool failThread = false) : fastseeds::FastSeeds(failThread, L"gs_pkenc_seed") {}
};

// The first packet body of a fixture with the tag.
Bytes PacketBody(const std::string& file, uint8_t tag)
{
    // A missing tag gives an empty result, not an error, so a caller has to check for it before
    // using the body as a key.
    for (const auto& p : keyfix::packets(keyfix::load(file)))
        if (p.tag == tag)
            return p.body;
    return Bytes();
}

Bytes Framed(uint8_t tag, const Bytes& body) { return kit::framed(tag, body); }

// The fields are filled in this order, so the first empty one shows how far Encode came: no armour
// means that loading the key or encoding failed, and no packets means that the armour could not be
// removed.
struct Message {
    std::string armour;
    Bytes packets;
    Bytes pkesk; // body of the tag-1 packet
    Bytes seipd; // body of the tag-18 packet
};

// Takes the road of a real caller: load the key block, encode, then take the result apart for
// inspection. keyId is output of the load and input of the encoding, so the caller sees the same
// id that went into the session packet.
Message Encode(uint32_t kind, const Bytes& block, const std::wstring& text, uint8_t keyId[8])
{
    Message m;
    cPKAHandle key;
    if (LoadRecipientKey(key.out(), kind, block.data(), static_cast<int32_t>(block.size()), keyId) != CR_OK)
        return m;
    cWCS out;
    if (!EncodeByPublicKey(nullptr, out, text.c_str(), static_cast<int32_t>(text.size()), key.get(), keyId))
        return m;
    cMbsBuf b(out.GetBuffer(), out.GetLength(), false, 65001);
    m.armour.assign(b.GetData(), static_cast<size_t>(b.GetByteCount()));
    cSecureBuffer raw;
    // rfind with position 0 tests for a prefix. Text that does not start with the PGP marker is
    // read with the other pair, and wrong markers then show up as a failed dearmor with empty
    // packets.
    const bool pgp = m.armour.rfind(kArmorPgpMessage.begin, 0) == 0;
    const ArmorMarkerPair& mk = pgp ? kArmorPgpMessage : kArmorEncodedMessage;
    if (!pgp_dearmor(raw, m.armour.c_str(), static_cast<int32_t>(m.armour.size()), mk.begin, mk.end, nullptr,
                     nullptr))
        return m;
    // Copies the bytes because raw ends with this function while the message is returned.
    m.packets.assign(raw.data, raw.data + raw.length);
    kit::Collector top;
    if (pgp_walkPackets(m.packets.data(), static_cast<int32_t>(m.packets.size()), &top) != CR_OK)
        return m;
    for (const auto& p : top.packets) {
        // Keeps the first session packet but the last data packet, should there be more than one.
        if (p.tag == 1 && m.pkesk.empty())
            m.pkesk = p.body;
        if (p.tag == 18)
            m.seipd = p.body;
    }
    return m;
}

// Decrypts the session packet with the private key and the data packet with
// the session key; returns the plain text (empty on any failure).
std::string Decrypt(const Message& m, cPKA* priv)
{
    // The session packet needs 11 bytes: version (1), key id (8), algorithm (1) and at least one
    // byte of encrypted data. The data packet needs its version byte and something behind it.
    if (m.pkesk.size() < 11 || m.seipd.size() < 2)
        return std::string();
    int32_t run = 0;
    if (pgp_readPkesk(m.pkesk.data(), static_cast<int32_t>(m.pkesk.size()), &run) != CR_OK)
        return std::string();
    // The block is as large as one element of the key, and len goes in as the room available and
    // comes back as the length of the decrypted data.
    Bytes block(static_cast<size_t>(pka_getElementSize(priv)));
    int32_t len = static_cast<int32_t>(block.size());
    // The encrypted numbers start at offset 10, behind the version, the key id and the algorithm
    // byte.
    if (pka_decrypt(priv, block.data(), &len, m.pkesk.data() + 10, static_cast<int32_t>(m.pkesk.size()) - 10) !=
        CR_OK)
        return std::string();
    const uint8_t* sk = nullptr;
    int32_t skLen = 0;
    uint8_t alg = 0;
    // Algorithm 9 is AES-256 in OpenPGP, hence the 32-byte key. Another cipher counts as a failure
    // here even if the packet is well formed.
    if (pgp_decodeSessionKey(&sk, &skLen, &alg, block.data(), len) != CR_OK || alg != 9 || skLen != 32)
        return std::string();
    cSymAlgHandle c;
    if (sym_create(c.out(), 9, sk, static_cast<size_t>(skLen)) != CR_OK)
        return std::string();
    // Drops the version byte, which is not encrypted. The rest is copied so that it can be
    // decrypted in place without changing the message.
    Bytes pt(m.seipd.begin() + 1, m.seipd.end());
    CryptoResult rc = sym_cfbInit(c.get(), nullptr);
    if (rc == CR_OK)
        rc = sym_cfbDecrypt(c.get(), pt.data(), pt.data(), pt.size());
    const uint8_t* d = nullptr;
    int32_t dl = 0;
    // 16 is the AES block size. The check needs it to find the end of the random prefix, and it
    // hands back the span d, dl inside pt, so pt must outlive the use of both.
    if (rc != CR_OK || pgp_checkSeipdPlaintext(&d, &dl, 16, pt.data(), static_cast<int32_t>(pt.size())) != CR_OK)
        return std::string();
    kit::Decoded r;
    kit::readInner(Bytes(d, d + dl), r);
    return r.rc == CR_OK ? r.text : std::string();
}

// Mixes letters of one, two and three UTF-8 bytes and ends in CR LF, so a lossy conversion or a
// changed line end breaks the round trip.
const std::wstring kText = L"Gr\u00fc\u00dfe an den Empf\u00e4nger, \u6771\u4eac.\r\n";
// The literal is split after \x9f because the next letter, e, is a hex digit and would otherwise
// be read as part of the escape.
const std::string kTextUtf8 = "Gr\xc3\xbc\xc3\x9f" "e an den Empf\xc3\xa4nger, \xe6\x9d\xb1\xe4\xba\xac.\r\n";

// One row uses RSA with a framed primary key, the other ElGamal with a bare subkey body, so both
// forms of block and both kinds of encryption are covered. The matching secret key then decrypts
// the result, which a look at the packet headers alone could not replace.
TEST(PublicKeyEncoding, OpenPgpRecipientsRoundTrip)
{
    FastSeeds seeds;
    struct Case {
        const char* pub;
        uint8_t pubTag;
        bool framed;
        const char* sec;
        uint8_t secTag;
        // The id and algorithm are expected twice: as what the loader reports, and as what is
        // written into the session packet at offsets 1 and 9.
        const char* keyId;
        uint8_t algorithm;
    } cases[] = {
        {"pgp_rsa_pub.gpg", 6, true, "pgp_rsa_sec.gpg", 5, "0f607be29a4d6400", 1},
        // ElGamal subkey handed over as a bare packet body (no header).
        {"pgp_dsa_pub.gpg", 14, false, "pgp_dsa_sec.gpg", 7, "9ea5e3b93ee36d5b", 16},
    };
    const std::string pass = "fixture pass 1";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pub);
        const Bytes body = PacketBody(c.pub, c.pubTag);
        ASSERT_FALSE(body.empty());
        const Bytes block = c.framed ? Framed(c.pubTag, body) : body;
        uint8_t keyId[8] = {0};
        const Message m = Encode(kKeyKindPgp, block, kText, keyId);
        ASSERT_FALSE(m.armour.empty());
        EXPECT_EQ(keyfix::hex(keyId, 8), c.keyId);
        EXPECT_EQ(m.armour.rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);
        EXPECT_NE(m.armour.find("-----END PGP MESSAGE-----"), std::string::npos);
        EXPECT_EQ(m.armour.find("ENCODED"), std::string::npos);
        // Session packet (new form, tag 1) first: version 3, key ID, algorithm.
        ASSERT_GE(m.packets.size(), 2u);
        EXPECT_EQ(m.packets[0], 0xC1);
        // Ten fixed bytes plus the two-byte bit count of the first encrypted number make 12, so
        // the reads below stay in range.
        ASSERT_GE(m.pkesk.size(), 12u);
        EXPECT_EQ(m.pkesk[0], 3);
        EXPECT_EQ(keyfix::hex(m.pkesk.data() + 1, 8), c.keyId);
        EXPECT_EQ(m.pkesk[9], c.algorithm);
        EXPECT_EQ(rnd_pool().size, 0u); // the pool is emptied behind the encoding

        const Bytes sec = PacketBody(c.sec, c.secTag);
        cPKAHandle priv;
        // The fixture's secret key is locked with the pass phrase, so it must be unlocked before
        // Decrypt can use it.
        ASSERT_EQ(pgp_decryptSecretKey(priv.out(), sec.data(), static_cast<int32_t>(sec.size()), pass.c_str()), CR_OK);
        EXPECT_EQ(Decrypt(m, priv.get()), kTextUtf8);
    }
}

// These keys carry no OpenPGP key id, so the session packet holds eight zero bytes in its place,
// and the armour uses the ENCODED markers. The packet layout is otherwise that of an RSA
// recipient, algorithm 1.
TEST(PublicKeyEncoding, X509AndSshRecipientsGetEncodedMarkers)
{
    FastSeeds seeds;
    const struct {
        uint32_t kind;
        const char* file;
    } cases[] = {{kKeyKindX509, "x509_rsa_cert.der"}, {kKeyKindSsh, "ssh_rsa_pub.blob"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes block = keyfix::load(c.file);
        ASSERT_FALSE(block.empty());
        uint8_t keyId[8];
        // Filled with a non-zero pattern so that the zeros expected below must have been written
        // by the loader.
        memset(keyId, 0xAA, 8);
        const Message m = Encode(c.kind, block, kText, keyId);
        ASSERT_FALSE(m.armour.empty());
        EXPECT_EQ(keyfix::hex(keyId, 8), "0000000000000000");
        EXPECT_EQ(m.armour.rfind("-----BEGIN ENCODED MESSAGE-----", 0), 0u);
        EXPECT_NE(m.armour.find("-----END ENCODED MESSAGE-----"), std::string::npos);
        ASSERT_GE(m.pkesk.size(), 12u);
        EXPECT_EQ(m.pkesk[0], 3);
        EXPECT_EQ(keyfix::hex(m.pkesk.data() + 1, 8), "0000000000000000");
        EXPECT_EQ(m.pkesk[9], 1);
        // An RSA-2048 block: the MPI is at most 256 bytes behind its 2-byte length.
        const uint32_t bits = (static_cast<uint32_t>(m.pkesk[10]) << 8) | m.pkesk[11];
        // The number is stored without leading zero bits, so it may be a little shorter than 2048
        // bits. The lower bound leaves room for that.
        EXPECT_GT(bits, 2000u);
        EXPECT_LE(bits, 2048u);
        // The bit count is rounded up to bytes: 2048 bits give 256 and a body of 268 bytes, while
        // 2040 bits give 255 and 267. Equality also shows that nothing follows the number.
        EXPECT_EQ(m.pkesk.size(), 12u + (bits + 7) / 8);
    }
}

// The refused blocks are junk, truncated keys, and intact keys under the kinds 0 and 3. The last
// group shows that the kind is checked and not guessed from the data. A refusal must leave no key
// and a cleared id.
TEST(PublicKeyEncoding, LoadRecipientKeyRefusals)
{
    Bytes rsaCert = keyfix::load("x509_rsa_cert.der");
    Bytes ssh = keyfix::load("ssh_rsa_pub.blob");
    Bytes pgp = Framed(6, PacketBody("pgp_rsa_pub.gpg", 6));
    ASSERT_FALSE(rsaCert.empty());
    ASSERT_FALSE(ssh.empty());
    const Bytes junk = {0x00, 0x01, 0x02, 0x03};
    const Bytes cutSsh(ssh.begin(), ssh.begin() + ssh.size() / 2);
    const Bytes cutCert(rsaCert.begin(), rsaCert.begin() + rsaCert.size() / 2);
    // Twenty bytes keep the packet header but cut the body short, so the length announced in the
    // header no longer matches the data.
    const Bytes cutPgp(pgp.begin(), pgp.begin() + 20);
    const struct {
        uint32_t kind;
        const Bytes* block;
    } refused[] = {{kKeyKindSsh, &junk}, {kKeyKindSsh, &cutSsh}, {kKeyKindX509, &cutCert}, {kKeyKindX509, &junk},
                   {kKeyKindPgp, &cutPgp}, {3, &rsaCert},      {0, &ssh}};
    for (const auto& r : refused) {
        cPKAHandle key;
        uint8_t id[8];
        // The pattern makes the later comparison meaningful: a refusal has to clear the id, not
        // merely leave it alone.
        memset(id, 0x55, 8);
        const CryptoResult rc =
            LoadRecipientKey(key.out(), r.kind, r.block->data(), static_cast<int32_t>(r.block->size()), id);
        EXPECT_NE(rc, CR_OK) << r.kind;
        EXPECT_EQ(key.get(), nullptr);
        EXPECT_EQ(keyfix::hex(id, 8), "0000000000000000");
        // The exact code is fixed for SSH blocks and unknown kinds. For the X.509 and OpenPGP
        // blocks any code other than CR_OK will do.
        if (r.kind == kKeyKindSsh || r.kind == 3 || r.kind == 0) {
            EXPECT_EQ(rc, CR_BAD_ARGUMENT);
        }
    }
}

// ElGamal needs random numbers from the pool for each encryption, so it can run short. The test
// covers one shortage, which is cured by a refill, and a second one, which ends the attempt. The
// pool must be empty after both.
TEST(PublicKeyEncoding, ElgamalEncryptionRefillsThePoolOnce)
{
    FastSeeds seeds;
    const Bytes body = PacketBody("pgp_dsa_pub.gpg", 14);
    cPKAHandle key;
    uint8_t keyId[8];
    ASSERT_EQ(LoadRecipientKey(key.out(), kKeyKindPgp, body.data(), static_cast<int32_t>(body.size()), keyId), CR_OK);

    // Without a pool the first attempt runs short; the refill makes the second succeed.
    rnd_setPool(nullptr, 0);
    cSecureBuffer out;
    {
        cSymAlgHandle cipher;
        ASSERT_TRUE(WritePublicKeySessionPacket(cipher.out(), out, key.get(), keyId));
        ASSERT_TRUE(cipher);
    }
    EXPECT_GT(rnd_pool().missing, 0u); // the first draw failed
    EXPECT_EQ(rnd_pool().size, 0u);
    EXPECT_EQ(out.data[0], 0xC1);

    // A shortage on the second attempt fails, leaving the buffer and the holder empty.
    SetPoolRefillShortfallForTest(1);
    cSecureBuffer shortOut;
    // A plain pointer is used instead of a handle because the marker is not a cipher: a handle
    // would try to release it if the call left it in place.
    cSymAlg* cipher = reinterpret_cast<cSymAlg*>(&shortOut); // a marker: the failure writes null
    EXPECT_FALSE(WritePublicKeySessionPacket(&cipher, shortOut, key.get(), keyId));
    SetPoolRefillShortfallForTest(0);
    EXPECT_EQ(cipher, nullptr);
    EXPECT_EQ(shortOut.length, 0);
    EXPECT_EQ(rnd_pool().size, 0u);

    // RSA never draws from the pool.
    const Bytes rsa = PacketBody("pgp_rsa_pub.gpg", 6);
    cPKAHandle rsaKey;
    ASSERT_EQ(LoadRecipientKey(rsaKey.out(), kKeyKindPgp, rsa.data(), static_cast<int32_t>(rsa.size()), keyId), CR_OK);
    cSecureBuffer rsaOut;
    cSymAlgHandle rsaCipher;
    ASSERT_TRUE(WritePublicKeySessionPacket(rsaCipher.out(), rsaOut, rsaKey.get(), keyId));
}

// The same out text goes through every refusal, so a single call that wrote to it early would show
// in the comparisons with "before".
TEST(PublicKeyEncoding, FailuresLeaveTheOutText)
{
    const Bytes body = PacketBody("pgp_rsa_pub.gpg", 6);
    cPKAHandle key;
    uint8_t keyId[8];
    ASSERT_EQ(LoadRecipientKey(key.out(), kKeyKindPgp, body.data(), static_cast<int32_t>(body.size()), keyId), CR_OK);
    cWCS out(L"before");
    {
        // The inner scope ends the failing seed source before the working one is set up, so the
        // later refusals come from their own causes and not from missing seeds.
        FastSeeds failing(true); // seed gathering fails
        EXPECT_FALSE(EncodeByPublicKey(nullptr, out, kText.c_str(), -1, key.get(), keyId));
    }
    FastSeeds seeds;
    EXPECT_FALSE(EncodeByPublicKey(nullptr, out, L"", 0, key.get(), keyId)); // empty text
    EXPECT_FALSE(EncodeByPublicKey(nullptr, out, kText.c_str(), -1, nullptr, keyId));
    EXPECT_EQ(std::wstring(out.GetBuffer()), L"before");

    // A DSA key cannot encrypt.
    const Bytes dsa = PacketBody("pgp_dsa_pub.gpg", 6);
    cPKAHandle dsaKey;
    // A DSA key may be refused either on loading or on encoding, and the test accepts both. The
    // encoding is tried only if the load succeeded.
    if (LoadRecipientKey(dsaKey.out(), kKeyKindPgp, dsa.data(), static_cast<int32_t>(dsa.size()), keyId) == CR_OK) {
        EXPECT_FALSE(EncodeByPublicKey(nullptr, out, kText.c_str(), -1, dsaKey.get(), keyId));
    }
    EXPECT_EQ(std::wstring(out.GetBuffer()), L"before");
}

// The chosen recipient is state shared by the whole process, so the test clears it first and not
// just at the end; a key left by another test would make the "nothing chosen" check fail.
TEST(PublicKeyEncoding, StoredRecipientRoad)
{
    FastSeeds seeds;
    cWCS out;
    ClearRecipientKey(nullptr);
    EXPECT_FALSE(EncodeTextByRecipient(nullptr, out, kText.c_str(), -1)); // nothing chosen
    const Bytes ssh = keyfix::load("ssh_rsa_pub.blob");
    // A reference to the stored recipient, not a copy. Filling it here chooses the key, and the
    // checks at the end see the effect of ClearRecipientKey through it.
    RecipientKey& r = GetRecipientKey();
    ASSERT_TRUE(r.block.Assign(ssh.data(), ssh.size()));
    r.kind = kKeyKindSsh;
    ASSERT_TRUE(EncodeTextByRecipient(nullptr, out, kText.c_str(), -1));
    EXPECT_EQ(std::wstring(out.GetBuffer()).rfind(L"-----BEGIN ENCODED MESSAGE-----", 0), 0u);
    cWCS text(L"someone");
    // Passing a text empties it along with the key. The null used elsewhere clears the key alone.
    ClearRecipientKey(&text);
    EXPECT_TRUE(r.block.empty());
    EXPECT_EQ(r.kind, 0u);
    EXPECT_TRUE(text.IsEmpty());
}

// The name must be followed by '=', with blanks allowed on both sides, so "E-mail:" does not
// count. The value runs to the next comma or the end of the text. An empty value is treated as not
// found.
TEST(PublicKeyEncoding, EmailFromUserText)
{
    const struct {
        const wchar_t* user;
        const wchar_t* email; // null: not found
    } cases[] = {
        {L"CN=Fixture, E-mail=rsa@fixture.test, O=Test", L"rsa@fixture.test"},
        {L"CN=Fixture, E-mail = rsa@fixture.test", L"rsa@fixture.test"},
        {L"E-mail=\tend@x.test", L"end@x.test"},
        {L"CN=Fixture, E-mail: rsa@fixture.test", nullptr},
        {L"CN=Fixture, E-mail=, O=Test", nullptr},
        {L"CN=Fixture, E-mail=", nullptr},
        {L"CN=Fixture, O=Test", nullptr},
        {L"", nullptr},
    };
    for (const auto& c : cases) {
        // The starting text shows that a failed search leaves the output alone and does not empty
        // it.
        cWCS out(L"unchanged");
        EXPECT_EQ(GetEmailFromUserId(out, c.user), c.email != nullptr) << c.user;
        EXPECT_EQ(std::wstring(out.GetBuffer()), c.email ? c.email : L"unchanged") << c.user;
    }
    cWCS out(L"x");
    EXPECT_FALSE(GetEmailFromUserId(out, nullptr));
}


// ---- picking the recipient through the key manager's stand-in ----

struct EnvVar {
    std::wstring name;
    // The variable lasts as long as the object. The destructor removes it and does not bring back
    // an earlier value.
    EnvVar(const wchar_t* n, const std::wstring& value) : name(n) { SetEnvironmentVariableW(n, value.c_str()); }
    ~EnvVar() { SetEnvironmentVariableW(name.c_str(), nullptr); }
};

// The file is one line of UTF-8 user text followed by the raw key bytes. The first newline
// separates the two, so the user text must not contain one, while the key bytes may. ASSERT_
// macros need a void function and leave only this one, so the calling test goes on after a
// failure.
void WriteKeyFile(const std::wstring& path, const std::string& userUtf8, const Bytes& bytes)
{
    std::string all = userUtf8 + "\n";
    all.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(f, all.data(), static_cast<DWORD>(all.size()), &put, nullptr);
    CloseHandle(f);
}

// Each pick must store the kind and the exact key bytes, set the shown text and leave a recipient
// that can be used for encoding at once. The last step then checks that a cancelled pick changes
// none of it.
TEST(PublicKeyEncoding, BrowseForPublicKeySetsTheRecipient)
{
    FastSeeds seeds;
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    // The process id in the name keeps test runs that happen at the same time out of each other's
    // files.
    const std::wstring folder = std::wstring(base) + L"gs_pkenc_db_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    const Bytes cert = keyfix::load("x509_rsa_cert.der");
    // Tag 14 selects the fixture's subkey, and the header is put back because PacketBody returns
    // the body alone.
    const Bytes pgp = Framed(14, PacketBody("pgp_rsa_pub.gpg", 14));
    WriteKeyFile(folder + L"\\1.P.0A0B0C0D.key", "CN=Fixture, E-mail = rsa@fixture.test, O=Test", cert);
    WriteKeyFile(folder + L"\\1.P.0A0B0C0E.key", "CN=No Mail, O=Test", cert);
    WriteKeyFile(folder + L"\\2.P.8349AB4C8EA51E75.key", "Fixture RSA E-mail=x@y", pgp);
    // Declared outside the loop because the picks and the cancelled attempt all need the folder
    // setting.
    EnvVar db(L"GS_KEYMAN_DB", folder);

    ClearRecipientKey(nullptr);
    // For an X.509 key the shown text is the e-mail address, or the whole user text if it has
    // none. The OpenPGP row keeps its whole text although it contains "E-mail=".
    const struct {
        const wchar_t* file;
        uint32_t kind;
        const Bytes* block;
        const wchar_t* shown;
    } picks[] = {
        {L"1.P.0A0B0C0D.key", kKeyKindX509, &cert, L"rsa@fixture.test"},
        {L"1.P.0A0B0C0E.key", kKeyKindX509, &cert, L"CN=No Mail, O=Test"},
        {L"2.P.8349AB4C8EA51E75.key", kKeyKindPgp, &pgp, L"Fixture RSA E-mail=x@y"}, // only X.509 texts are searched
    };
    for (const auto& p : picks) {
        // Removed again at the end of each turn. After the loop no file is picked, which is what
        // makes the next browse count as cancelled.
        EnvVar pick(L"GS_KEYMAN_PICK", p.file);
        cWCS shown(L"old");
        ASSERT_TRUE(BrowseForPublicKey(nullptr, shown)) << p.file;
        EXPECT_EQ(std::wstring(shown.GetBuffer()), p.shown);
        const RecipientKey& r = GetRecipientKey();
        EXPECT_EQ(r.kind, p.kind);
        // Has to be an ASSERT: with unequal sizes the memcmp below could read past the shorter
        // block.
        ASSERT_EQ(r.block.size(), p.block->size());
        EXPECT_EQ(memcmp(r.block.data, p.block->data(), p.block->size()), 0);
        cWCS out;
        ASSERT_TRUE(EncodeTextByRecipient(nullptr, out, kText.c_str(), -1));
        const std::wstring armour(out.GetBuffer());
        EXPECT_EQ(armour.rfind(p.kind == kKeyKindPgp ? L"-----BEGIN PGP MESSAGE-----" : L"-----BEGIN ENCODED MESSAGE-----", 0), 0u);
    }
    {
        // Cancelled: nothing changes.
        cWCS shown(L"kept");
        EXPECT_FALSE(BrowseForPublicKey(nullptr, shown));
        EXPECT_EQ(std::wstring(shown.GetBuffer()), L"kept");
        // The recipient is still the one from the last row, the OpenPGP key.
        EXPECT_EQ(GetRecipientKey().kind, kKeyKindPgp);
        EXPECT_EQ(GetRecipientKey().block.size(), pgp.size());
    }
    // Clears the shared recipient so that this test's key does not carry over into another one.
    ClearRecipientKey(nullptr);
    for (const wchar_t* f : {L"1.P.0A0B0C0D.key", L"1.P.0A0B0C0E.key", L"2.P.8349AB4C8EA51E75.key"})
        DeleteFileW((folder + L"\\" + f).c_str());
    // RemoveDirectoryW works on an empty folder only, so the three files are deleted first.
    RemoveDirectoryW(folder.c_str());
}

} // namespace
