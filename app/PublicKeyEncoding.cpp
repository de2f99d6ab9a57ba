// The public-key road of encoding.
#include "app/PublicKeyEncoding.h"

#include <cstring>

#include "CertificateLib/RandomPool.h"
#include "CertificateLib/asn1/X509.h"
#include "CertificateLib/openpgp/PgpArmor.h"
#include "CertificateLib/openpgp/PgpKeys.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "CertificateLib/openpgp/PgpPacket.h"
#include "CertificateLib/pubkey/Pka.h"
#include "app/KeyManager.h"
#include "app/MessageEncoding.h"
#include "support/SeedGather.h"

namespace {

// Encrypts text to a chosen recipient's public key and appends it as an armoured message. A pick
// in the key manager fills a RecipientKey; EncodeTextToRecipient turns its block into a key object
// through LoadRecipientKey and hands that to EncodeByPublicKey. There a fresh session key is
// encrypted to the recipient in a first packet, the text follows under the session cipher, and the
// armour is added last. The key ID from loading also selects the armour markers. Callers without a
// window share g_recipientKey, and this counter shortens the random pool's refill for tests.
uint32_t g_refillShortfall = 0;

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

} // namespace

RecipientKey& GetRecipientKey() { return g_recipientKey; }

void SetPoolRefillShortfallForTest(uint32_t fewer) { g_refillShortfall = fewer; }

// Resets the process-wide recipient alone; a RecipientKey kept by a window is not touched. The
// empty block makes EncodeTextByRecipient answer false.
void ClearRecipientKey(cWCS* recipientText)
{
    g_recipientKey.block.Free();
    g_recipientKey.kind = 0;
    if (recipientText)
        recipientText->Assign(L"", 0);
}

bool GetEmailFromUserId(cWCS& out, const wchar_t* userText)
{
    if (!userText)
        return false;
    // The first "E-mail" decides: if no '=' follows it, later ones are not tried. "CN=x, E-mail =
    // abc, O=y" yields "abc".
    const wchar_t* p = wcsstr(userText, L"E-mail");
    if (!p)
        return false;
    // Steps over the 6 characters of "E-mail".
    p += 6;
    while (IsBlank(*p))
        ++p;
    if (*p != L'=')
        return false;
    ++p;
    while (IsBlank(*p))
        ++p;
    const wchar_t* end = p;
    while (*end && *end != L',')
        ++end;
    // An empty value counts as none, so the caller falls back to the whole user text.
    if (end == p)
        return false;
    return out.Assign(p, static_cast<int32_t>(end - p)) >= 0;
}

bool BrowseForPublicKey(HWND owner, cWCS& recipientText)
{
    return BrowseForPublicKeyInto(owner, g_recipientKey, recipientText);
}

bool BrowseForPublicKeyInto(HWND owner, RecipientKey& recipient, cWCS& recipientText)
{
    // The pick goes into locals first, so a cancelled one leaves the recipient as it was.
    cSecureBuffer block;
    uint32_t kind = 0;
    cWCS userText;
    if (!CallBrowseForPKBlock(owner, nullptr, false, &block, &kind, &userText))
        return false;
    // After the swap the local holds the previous block, which is released when this function
    // returns.
    recipient.block.Swap(block);
    recipient.kind = kind;
    const wchar_t* user = userText.GetBuffer();
    cWCS email;
    if (kind == kKeyKindX509 && GetEmailFromUserId(email, user))
        recipientText.Assign(email.GetBuffer(), email.GetLength());
    else
        recipientText.Assign(user ? user : L"", user ? -1 : 0);
    return true;
}

// On success the key object in *out belongs to the caller. On failure *out is null and keyId, when
// given, stays zeroed, because the ID is copied after the key has been created.
CryptoResult LoadRecipientKey(cPKA** out, uint32_t kind, const uint8_t* block, int32_t length, uint8_t* keyId)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    *out = nullptr;
    if (keyId)
        memset(keyId, 0, 8);
    if (!block || length <= 0)
        return CR_BAD_ARGUMENT;
    switch (kind) {
    case kKeyKindPgp: {
        uint8_t tag = 0;
        const uint8_t* body = nullptr;
        int32_t bodyLen = 0;
        CryptoResult rc = pgp_readPacket(&tag, &body, &bodyLen, block, length, nullptr);
        // A block that is not framed as a packet is taken whole as the bare key body; any other
        // reading error is final.
        if (rc == CR_NOT_A_PACKET) {
            body = block;
            bodyLen = length;
        } else if (rc != CR_OK) {
            return rc;
        }
        if (!body || bodyLen <= 0)
            return CR_PACKET_TOO_SHORT;
        uint8_t id[8];
        rc = pgp_getKeyId(body, bodyLen, id);
        if (rc != CR_OK)
            return rc;
        cPKAHandle key;
        if ((rc = pgp_createPublicKey(key.out(), body, bodyLen)) != CR_OK)
            return rc;
        if (!key)
            return CR_BAD_ARGUMENT;
        if (keyId)
            memcpy(keyId, id, 8);
        *out = key.release();
        return CR_OK;
    }
    case kKeyKindX509: {
        X509Certificate cert;
        CryptoResult rc = cert.Parse(block, length);
        if (rc != CR_OK)
            return rc;
        cPKAHandle key;
        if ((rc = pka_createPublicFromSpki(key.out(), cert.tbsCertificate.subjectPublicKeyInfo)) != CR_OK)
            return rc;
        if (!key)
            return CR_BAD_ARGUMENT;
        *out = key.release();
        return CR_OK;
    }
    case kKeyKindSsh:
        *out = ssh_createPublicRsa(block, static_cast<uint32_t>(length));
        return *out ? CR_OK : CR_BAD_ARGUMENT;
    default:
        return CR_BAD_ARGUMENT;
    }
}

bool WritePublicKeySessionPacket(cSymAlg** cipher, cSecureBuffer& out, cPKA* key, const uint8_t keyId[8])
{
    if (!cipher || !key || !keyId)
        return false;
    *cipher = nullptr;
    cPoolReset poolReset;
    const int n = sym_getKeySizeById(kEncodeCipher, nullptr);
    if (n <= 0)
        return false;
    // The session key and the padded block below live in SecureBlock buffers, which every return
    // path releases.
    SecureBlock<uint8_t> sessionKey(static_cast<size_t>(n));
    if (!sessionKey.get() || GatherRandomBytes(sessionKey.get(), n) != 0)
        return false;

    const int32_t e = pka_getElementSize(key);
    if (e <= 0)
        return false;
    // The encoded block is as long as the key's element size: it carries the cipher's id and the
    // session key in the form pka_encrypt takes.
    SecureBlock<uint8_t> block(static_cast<size_t>(e));
    if (!block.get() || pgp_encodeSessionKey(block.get(), e, kEncodeCipher, sessionKey.get(), n) != CR_OK)
        return false;

    int32_t encLen = 0;
    // With a null output the call is a size query, so CR_BUFFER_TOO_SMALL is the expected answer
    // and anything else ends the attempt.
    if (pka_encrypt(key, nullptr, &encLen, block.get(), e) != CR_BUFFER_TOO_SMALL || encLen <= 0)
        return false;
    cSecureBuffer encrypted;
    if (!encrypted.Alloc(static_cast<size_t>(encLen)))
        return false;
    int32_t room = encLen;
    CryptoResult rc = pka_encrypt(key, encrypted.data, &room, block.get(), e);
    // Encryption draws random bytes itself; this code says that the pool ran out, and missing
    // tells by how much.
    if (rc == CR_POOL_SHORT) {
        // One refill of the pool with what the last draw lacked, then once more.
        const uint32_t m = rnd_pool().missing;
        // Nothing missing would make a retry pointless, and more than 0x100000 bytes (1 MiB) is
        // refused rather than allocated.
        if (m == 0 || m > 0x100000)
            return false;
        SecureBlock<uint8_t> refill(m);
        if (!refill.get() || GatherRandomBytes(refill.get(), static_cast<int32_t>(m)) != 0)
            return false;
        // With 40 bytes missing and a test shortfall of 8 the pool gets 32; a shortfall of 40 or
        // more gives 0 instead of wrapping around.
        rnd_setPool(refill.get(), m > g_refillShortfall ? m - g_refillShortfall : 0);
        // The failed call may have changed room, so the full capacity is set again before the
        // second try.
        room = encLen;
        rc = pka_encrypt(key, encrypted.data, &room, block.get(), e);
        // Unsets the pool whether or not the retry worked, before refill goes out of scope.
        rnd_setPool(nullptr, 0);
    }
    if (rc != CR_OK || room <= 0 || room > encLen)
        return false;

    const int32_t alg = pka_getAlgorithm(key);
    // The packet header stores the algorithm in a single byte, so 1 to 255 is the usable range.
    if (alg <= 0 || alg > 255)
        return false;
    int32_t bodyLen = 0;
    // Sized first and written second, like the encryption above; a written length that differs
    // from the announced one is a failure.
    if (pgp_writePkeskHeader(nullptr, &bodyLen, keyId, static_cast<uint8_t>(alg), encrypted.data, room) !=
            CR_BUFFER_TOO_SMALL ||
        bodyLen <= 0)
        return false;
    cPacketBuffer packet(PGP_TAG_PKESK);
    if (!packet.body.Alloc(static_cast<size_t>(bodyLen)))
        return false;
    int32_t written = bodyLen;
    if (pgp_writePkeskHeader(packet.body.data, &written, keyId, static_cast<uint8_t>(alg), encrypted.data, room) !=
            CR_OK ||
        written != bodyLen)
        return false;

    cSymAlgHandle made;
    // The cipher is made before out is touched, so a failure here needs no undoing.
    if (sym_create(made.out(), kEncodeCipher, sessionKey.get(), static_cast<size_t>(n)) != CR_OK || !made.get())
        return false;
    const int32_t before = out.length;
    if (!packet.WriteTo(out, false)) {
        // Cuts off a partly appended packet, so the caller's earlier bytes remain and nothing
        // else.
        if (out.length > before)
            out.length = before;
        return false;
    }
    *cipher = made.release();
    return true;
}

bool EncodeByPublicKey(const char* version, cWCS& out, const wchar_t* text, int32_t length, cPKA* key,
                       const uint8_t keyId[8])
{
    if (!key || !keyId || !text)
        return false;
    // Everything is collected here first; out is reached only by the armouring at the end, after
    // the inner block has destroyed the session cipher.
    cSecureBuffer packets;
    {
        cSymAlgHandle cipher;
        if (!WritePublicKeySessionPacket(cipher.out(), packets, key, keyId))
            return false;
        if (!BuildEncryptedPayload(packets, cipher.get(), text, length))
            return false;
    }
    // X.509 and SSH keys arrive with an all-zero ID and get the ENCODED markers; one non-zero byte
    // is enough for the PGP ones.
    bool zeroId = true;
    for (int i = 0; i < 8; ++i)
        if (keyId[i] != 0)
            zeroId = false;
    const ArmorMarkerPair& markers = zeroId ? kArmorEncodedMessage : kArmorPgpMessage;
    return AppendArmouredMessage(out, packets, markers.begin, markers.end, version);
}

bool EncodeTextByRecipient(const char* version, cWCS& out, const wchar_t* text, int32_t length)
{
    return EncodeTextToRecipient(version, out, text, length, g_recipientKey);
}

bool EncodeTextToRecipient(const char* version, cWCS& out, const wchar_t* text, int32_t length,
                           const RecipientKey& recipient)
{
    // An empty block means that the password is chosen, which this road does not serve.
    if (recipient.block.empty())
        return false;
    uint8_t keyId[8] = {0};
    cPKAHandle key;
    if (LoadRecipientKey(key.out(), recipient.kind, recipient.block.data, recipient.block.length, keyId) != CR_OK)
        return false;
    // The wait cursor is set after the key has loaded, so no early return can leave it showing.
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    const bool ok = EncodeByPublicKey(version, out, text, length, key.get(), keyId);
    SetCursor(previous);
    return ok;
}
