/*
 * Turns key blocks from the key manager into private key objects in a SecretKeyList, asking for
 * passwords where a block needs one. ObtainForKeyId looks in the list first, then fetches a block
 * by ID, loads the database keys or lets the user browse. A block goes through AddFound, which can
 * turn away one already seen, and AddKeyBlock, which picks the SSH, PKCS #12 or OpenPGP reader by
 * kind. The key that comes out is handed to SecretKeyList::Add, which owns it from then on, even
 * if adding fails.
 */
#include "app/SecretKeys.h"

#include <cstring>
#include <cwchar>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/PasswordBuffer.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/asn1/Pkcs12.h"
#include "CertificateLib/hashes/HashAlg.h"
#include "CertificateLib/openpgp/PgpKeys.h"
#include "CertificateLib/pubkey/Pka.h"
#include "CertificateLib/pubkey/SecretKeyBlock.h"
#include "app/DecodeUi.h"
#include "app/KeyManager.h"
#include "app/SecretKeyList.h"
#include "resources/resource.h"
#include "support/text/HexText.h"

namespace {

void Load(cDecodeUi* ui, uint32_t id, cWCS& out)
{
    if (ui)
        ui->LoadText(id, out);
}

// Without an interface a question counts as answered No, so callers take their refusing path
// instead of going on to browse.
int Ask(cDecodeUi* ui, const wchar_t* text, uint32_t flags) { return ui ? ui->Ask(text, flags) : IDNO; }

int AskId(cDecodeUi* ui, uint32_t id, uint32_t flags) { return ui ? ui->AskText(id, flags) : IDNO; }

void ShowWait(cDecodeUi* ui, bool show)
{
    if (ui)
        ui->ShowWaitWindow(show);
}

// The resource string id formatted with one argument (fallback when the
// module has no such string, or no interface is there to load it).
void Format(cDecodeUi* ui, cWCSF& out, uint32_t id, const wchar_t* fallback, const wchar_t* argument)
{
    if (ui)
        ui->FormatText(out, id, fallback, argument);
    else
        out.Format(fallback, argument);
}

// "%s\n\n%s" of two resource strings (the first one followed by the ID line
// when an ID is given), asked with Yes and No.
int AskAnotherLocation(cDecodeUi* ui, uint32_t first, const uint8_t* keyId)
{
    cWCStr a, b, text;
    Load(ui, first, a);
    Load(ui, IDS_KEY_FROM_ANOTHER_LOCATION, b);
    if (keyId) {
        // Each byte takes three characters, so eight need 24 plus the terminator. A single
        // swprintf writes two digits, a blank and a terminator, which the next one overwrites: the
        // bytes 1F A0 begin the text as "1F A0 ".
        wchar_t hex[8 * 3 + 1] = {};
        for (int i = 0; i < 8; ++i)
            std::swprintf(hex + 3 * i, 4, L"%02X ", keyId[i]);
        text.Format(L"%s\nID - '%s'\n\n%s", a.GetBuffer(), hex, b.GetBuffer());
    } else {
        text.Format(L"%s\n\n%s", a.GetBuffer(), b.GetBuffer());
    }
    return Ask(ui, text.GetBuffer(), MB_ICONQUESTION | MB_YESNO);
}

// The friendlyName (PKCS #9) of a bag's attribute SET, read with the DER
// reader and the identifier registry: -1 when the attributes are not one
// SET, 0 without the name (or with one that is not a BMPString), 1 with it.
int FriendlyName(const uint8_t* p, size_t n, cWCS& out)
{
    Asn1Item set, name;
    // The size is checked before the cast because the DER reader takes a signed 32-bit length.
    if (n < 2 || n > static_cast<size_t>(INT32_MAX) ||
        set.Parse(p, static_cast<int32_t>(n), nullptr, nullptr, DER_SET_OCTET) != CR_OK)
        return -1;
    // An odd byte count cannot hold whole 16-bit characters, so such a name counts as missing, not
    // as a damaged block.
    if (set.GetFriendlyName(&name) != CR_OK || !name.element || name.tag != DER_BMP_STRING || (name.contentLength & 1))
        return 0;
    out.Assign(L"");
    // A BMPString holds big-endian 16-bit units: the bytes 00 41 00 62 become "Ab".
    for (int32_t k = 0; k < name.contentLength; k += 2)
        out.AppendChar(static_cast<wchar_t>(byteorder::load16be(name.content + k)));
    return 1;
}

} // namespace

// ------------------------------------------------------------ readers

CryptoResult ParseSshPrivateKey(cPKA** out, const uint8_t* data, int32_t length, const char* password,
                                cWCS* comment)
{
    // The output is cleared before the other checks, so a caller that passed a pointer sees null
    // after any failure.
    if (out)
        *out = nullptr;
    if (!out || !data || length <= 0)
        return CR_PKA_FAILED;
    cSecureBuffer plain;
    if (!plain.Alloc(static_cast<size_t>(length)))
        return CR_NO_MEMORY_OBJECT;
    // The variable carries the room in the buffer into the call and the size of the decrypted
    // section out of it.
    uint32_t plainLength = static_cast<uint32_t>(length);
    const int32_t rc = CallSshParsePrivateKey(plain.data, &plainLength, data, static_cast<uint32_t>(length),
                                              password);
    // A missing reader and its code 1 both become the general key failure; other nonzero codes
    // reach the caller unchanged.
    if (rc == CKeyManDll::kSshMissing || rc == 1)
        return CR_PKA_FAILED;
    if (rc != 0)
        return static_cast<CryptoResult>(rc);
    // A reported size beyond the buffer would make the section parser read past its end.
    if (plainLength > static_cast<uint32_t>(length))
        return CR_PKA_FAILED;
    const uint8_t* note = nullptr;
    uint32_t noteLength = 0;
    cPKA* key = skb_keyFromSshSection(plain.data, plainLength, &note, &noteLength);
    if (!key)
        return CR_UNKNOWN_PKA;
    // The key's own comment is added behind what the string already holds; a key without one is
    // still a success.
    if (comment && note && noteLength)
        comment->AppendMbs(reinterpret_cast<const char*>(note), static_cast<int32_t>(noteLength), CP_UTF8);
    *out = key;
    return CR_OK;
}

bool ReadPkcs12SecretKey(cDecodeUi* ui, const uint8_t* data, int32_t length, cPKA** out,
                         cPasswordBuffer* password)
{
    *out = nullptr;
    cSecureBuffer attributes, keyInfo;
    // The first pass gives no password and is only after the attributes, so that the prompt can
    // name the key. A wrong password or an absent element is therefore expected here, and only
    // other codes mean an unusable block.
    CryptoResult rc = pkcs12_import(data, length, &attributes, nullptr, &keyInfo, nullptr);
    if (rc != CR_OK && rc != CR_BAD_PASSWORD && rc != CR_ELEMENT_ABSENT) {
        AskId(ui, IDS_SECRET_KEY_INVALID, MB_ICONERROR);
        return false;
    }
    cWCStr label;
    int named = 0;
    if (attributes.length > 0) {
        named = FriendlyName(attributes.data, attributes.length, label);
        if (named < 0) {
            AskId(ui, IDS_SECRET_KEY_INVALID, MB_ICONERROR);
            return false;
        }
    }
    // A block without a usable friendly name still gets a prompt, with a label from the resources
    // in its place.
    if (named <= 0)
        Load(ui, IDS_EMPTY_LABEL, label);
    cWCStr info, caption;
    Format(ui, info, IDS_USER_NAME, L"%s", label.GetBuffer() ? label.GetBuffer() : L"");
    Load(ui, IDS_SECRET_KEY_PASSWORD, caption);

    attributes.Clear();
    keyInfo.Clear();
    // A password handed in is tried once and a failure to open stays silent, which lets
    // LoadAllSecretKeys run one password over many keys. Without one, the user is asked here.
    if (password) {
        if (pkcs12_import(data, length, nullptr, password, &keyInfo, nullptr) != CR_OK)
            return false;
    } else {
        cPasswordBuffer asked;
        rc = AskUntilOpened(ui, caption.GetBuffer(), info.GetBuffer(), asked, [&](cPasswordBuffer& p) {
            // Each attempt starts with an empty buffer, so nothing from a failed try is left in
            // front of the new key data.
            keyInfo.Clear();
            return pkcs12_import(data, length, nullptr, &p, &keyInfo, nullptr);
        });
        if (rc == kPromptCancelled)
            return false;
        if (rc != CR_OK) {
            AskId(ui, IDS_SECRET_KEY_READ_ERROR, MB_ICONERROR);
            return false;
        }
    }
    cPKA* key = nullptr;
    if (skb_keyFromPkcs8(&key, keyInfo.data, keyInfo.length) != CR_OK) {
        AskId(ui, IDS_SECRET_KEY_READ_ERROR, MB_ICONERROR);
        return false;
    }
    *out = key;
    return true;
}

bool ReadPgpSecretKey(cDecodeUi* ui, const uint8_t* data, int32_t length, cPKA** out, const wchar_t* userText)
{
    *out = nullptr;
    // An unprotected key opens without a password, and the user is asked only when this try
    // reports a bad password. Any other failure goes straight to the error message.
    CryptoResult rc = pgp_decryptSecretKey(out, data, length, nullptr);
    if (rc == CR_OK && *out)
        return true;
    if (rc == CR_BAD_PASSWORD) {
        cWCStr info, caption;
        Format(ui, info, IDS_KEY_USER_ID, L"%s", userText ? userText : L"");
        Load(ui, IDS_SECRET_KEY_PASSWORD, caption);
        cPasswordBuffer asked;
        rc = AskUntilOpened(ui, caption.GetBuffer(), info.GetBuffer(), asked, [&](cPasswordBuffer& p) {
            // A key left by an earlier attempt is destroyed before the pointer is reused, or it
            // would leak.
            pka_destroy(*out);
            *out = nullptr;
            return pgp_decryptSecretKey(out, data, length, p.Text());
        });
        if (rc == kPromptCancelled)
            return false;
        if (rc == CR_OK && *out)
            return true;
    }
    // The caller takes a false return to mean no key, so one that came with an error code is
    // released here.
    if (*out) {
        pka_destroy(*out);
        *out = nullptr;
    }
    if (ui) {
        cWCStr text;
        ui->FormatText(text, IDS_KEY_READ_ERROR, L"%d", static_cast<int>(rc));
        ui->Ask(text.GetBuffer(), MB_ICONERROR);
    }
    return false;
}

// ------------------------------------------------------------ key blocks

bool AddSshKey(SecretKeyList& keys, const uint8_t* block, int32_t length, const char* name,
               cPasswordBuffer* password)
{
    cPKA* key = nullptr;
    if (ParseSshPrivateKey(&key, block, length, password ? password->Text() : nullptr, nullptr) != CR_OK)
        return false;
    return keys.Add(key, name, nullptr) != nullptr;
}

bool AddPkcs12Key(SecretKeyList& keys, cDecodeUi* ui, const uint8_t* block, int32_t length, const char* name,
                  cPasswordBuffer* password)
{
    cPKA* key = nullptr;
    if (!ReadPkcs12SecretKey(ui, block, length, &key, password))
        return false;
    return keys.Add(key, name, nullptr) != nullptr;
}

bool AddPgpKey(SecretKeyList& keys, cDecodeUi* ui, const uint8_t* block, int32_t length, const char* name,
               const uint8_t* keyId)
{
    cWCStr user;
    // The stored name is 8-bit text in the default code page; the prompt needs it as wide text.
    if (name)
        user.AssignMbs(name, -1, GetDefaultCodePage());
    cPKAHandle key;
    // A bare secret-key body first; else the block is a key ring (or a
    // framed packet) searched for the ID. The whole block is read through
    // the prompting reader only when it is a protected body, so that a key
    // ring does not show a reading error before it is searched.
    const CryptoResult bare = pgp_decryptSecretKey(key.out(), block, length, nullptr);
    if (bare == CR_OK && key)
        return keys.Add(key.release(), name, keyId) != nullptr;
    if (bare == CR_BAD_PASSWORD && ReadPgpSecretKey(ui, block, length, key.out(), user.GetBuffer()))
        return keys.Add(key.release(), name, keyId) != nullptr;
    const uint8_t* body = nullptr;
    int32_t bodyLength = 0;
    // The ID picks one secret key out of the ring. The body found is then read with prompts, and
    // the result is stored under the same ID.
    if (skb_findPgpSecretKey(block, length, keyId, &body, &bodyLength) != CR_OK)
        return false;
    if (!ReadPgpSecretKey(ui, body, bodyLength, key.out(), user.GetBuffer()))
        return false;
    return keys.Add(key.release(), name, keyId) != nullptr;
}

bool AddKeyBlock(SecretKeyList& keys, cDecodeUi* ui, const uint8_t* block, int32_t length, uint32_t kind,
                 const char* name, const uint8_t* keyId, cPasswordBuffer* password)
{
    if (!block || length <= 0)
        return false;
    if (kind == kKeyKindSsh)
        return AddSshKey(keys, block, length, name, password);
    if (kind == kKeyKindX509)
        return AddPkcs12Key(keys, ui, block, length, name, password);
    // An OpenPGP block needs an ID. LoadAllSecretKeys passes none, so OpenPGP blocks it meets are
    // passed over here, before any prompt.
    if (keyId)
        return AddPgpKey(keys, ui, block, length, name, keyId);
    return false;
}

// ------------------------------------------------------------ sources

namespace {

// A key block found or picked in the key manager, added under the 8-bit
// form of its user text; false, unread, when it was offered before.
bool AddFound(SecretKeyList& keys, cDecodeUi* ui, const cSecureBuffer& block, uint32_t kind, const cWCS& user,
              const uint8_t* keyId, cPasswordBuffer* password, cOfferedKeys* offered = nullptr)
{
    // The block is noted before it is read, so one that fails to open is also turned away when it
    // is handed again in the same search.
    if (offered && offered->HandedBefore(kind, block.data, static_cast<int32_t>(block.length)))
        return false;
    const cMbsBuf name(user.GetBuffer(), -1, false, GetDefaultCodePage());
    return AddKeyBlock(keys, ui, block.data, static_cast<int32_t>(block.length), kind, name.GetData(), keyId,
                       password);
}

} // namespace

bool cOfferedKeys::HandedBefore(uint32_t kind, const uint8_t* block, int32_t length)
{
    enum : int32_t { kDigest = 20 };
    cHashAlgHandle sha1;
    uint8_t kindBytes[4];
    // The kind goes into the hash ahead of the bytes, in a fixed byte order, so equal bytes under
    // two kinds count as two different blocks.
    byteorder::store32be(kindBytes, kind);
    uint8_t digest[kDigest];
    if (hash_create(sha1.out(), HASH_SHA1) != CR_OK || !sha1 || hash_update(sha1.get(), kindBytes, 4) != CR_OK ||
        (length > 0 && hash_update(sha1.get(), block, static_cast<uint32_t>(length)) != CR_OK) ||
        hash_final(sha1.get(), digest) != CR_OK)
        return false; // nothing to compare with: taken as new
    // The digests lie end to end, 20 bytes apart: with three noted, the length is 60 and the
    // comparisons start at 0, 20 and 40.
    for (int32_t at = 0; at + kDigest <= digests_.length; at += kDigest) {
        if (std::memcmp(digests_.data + at, digest, kDigest) == 0)
            return true;
    }
    digests_.Append(digest, kDigest);
    return false;
}

bool ListSecretKeys(cWCS& out)
{
    if (!EnumDatabaseKeys(out, 1, kKeyKindX509))
        return false;
    cWCS ssh;
    if (!EnumDatabaseKeys(ssh, 1, kKeyKindSsh))
        return false;
    const wchar_t* p = ssh.GetBuffer();
    const wchar_t* end = p ? p + ssh.GetLength() : p;
    // The SSH lines are copied one by one, each ended with a single line feed. A CR LF pair
    // produces an empty piece that is skipped, so "A\r\nB" is added as "A\nB\n".
    while (p && p < end) {
        const wchar_t* e = p;
        while (e < end && *e != L'\n' && *e != L'\r')
            ++e;
        if (e > p) {
            out.Append(p, static_cast<int32_t>(e - p));
            out.Append(L"\n");
        }
        p = e < end ? e + 1 : end;
    }
    return true;
}

bool LoadAllSecretKeys(SecretKeyList& keys, cDecodeUi* ui)
{
    cWCS list;
    if (!ListSecretKeys(list) || list.GetLength() == 0)
        return false;
    const wchar_t* p = list.GetBuffer();
    const wchar_t* end = p + list.GetLength();
    // A byte order mark and leading line breaks are skipped first, so that a list without any real
    // line ends here, before the user is asked for a password.
    if (p < end && *p == 0xFEFF)
        ++p;
    while (p < end && (*p == L'\n' || *p == L'\r'))
        ++p;
    if (p == end)
        return false; // no line at all
    cWCStr info, caption;
    Load(ui, IDS_LOCAL_DATABASE_KEY, info);
    Load(ui, IDS_SECRET_KEY_PASSWORD, caption);
    // One password for every key: whatever is typed is taken, and a key
    // that it does not open is passed over without a message.
    cPasswordBuffer password;
    if (AskUntilOpened(ui, caption.GetBuffer(), info.GetBuffer(), password, [](cPasswordBuffer&) { return CR_OK; }) !=
        CR_OK)
        return false;
    bool added = false;
    while (p < end) {
        const wchar_t* e = p;
        while (e < end && *e != L'\n' && *e != L'\r')
            ++e;
        // A line is read as text, '=', then the ID in hex. "Name=0A1B rest" yields the two bytes
        // 0A and 1B; a line without '=' is ignored.
        const wchar_t* eq = p;
        while (eq < e && *eq != L'=')
            ++eq;
        if (eq < e) {
            // The hex digits behind '=' up to the first blank.
            wchar_t hex[1025] = {};
            // At most 1024 digits are taken, which leaves the last element as terminator and
            // matches the 512 bytes of id.
            int32_t n = 0;
            for (const wchar_t* h = eq + 1; h < e && *h != L' ' && n < 1024; ++h)
                hex[n++] = *h;
            uint8_t id[512];
            int32_t idLength = n ? HexToBytes(id, sizeof id, hex) : 0;
            // The count is cut to the array size, because it is passed on as the number of bytes
            // to read from id.
            if (idLength > static_cast<int32_t>(sizeof id))
                idLength = static_cast<int32_t>(sizeof id);
            if (idLength > 0) {
                cSecureBuffer block;
                uint32_t kind = 0;
                cWCS user;
                // One key that cannot be fetched or opened does not stop the loop; a single added
                // key makes the whole call succeed.
                if (CallGetPKBlockByID(ui->GetOwner(), id, static_cast<uint32_t>(idLength), true, &block, &kind,
                                       &user) &&
                    AddFound(keys, ui, block, kind, user, nullptr, &password))
                    added = true;
            }
        }
        p = e < end ? e + 1 : end;
    }
    return added;
}

bool ObtainForKeyId(SecretKeyList& keys, cDecodeUi* ui, const uint8_t* keyId, bool hidden, cOfferedKeys* offered)
{
    // SSH and X.509 keys are stored with a zero ID, so an all-zero keyId is answered by one
    // already in the list, without asking again.
    if (keys.FindByKeyId(keyId, nullptr))
        return true;
    if (!GetKeyManDll().IsLoaded()) {
        Ask(ui, L"Error in loading CKeyManDll", MB_ICONERROR);
        return false;
    }
    // The wait window gives way to the questions and key manager dialogs that may follow.
    ShowWait(ui, false);
    HWND owner = ui ? ui->GetOwner() : nullptr;
    bool browse = false;
    {
        cWCS all;
        // The list itself is not used: the call only tells whether the database has anything to
        // offer, or whether browsing is the way left.
        if (!EnumDatabaseKeys(all, 1, 0)) {
            if (AskAnotherLocation(ui, IDS_NO_LOCAL_SECRET_KEYS, nullptr) != IDYES)
                return false;
            browse = true;
        }
    }
    // A hidden recipient gives no ID to look up, so every database key becomes a candidate. If
    // none is added, the user may still browse.
    if (!browse && hidden) {
        if (LoadAllSecretKeys(keys, ui)) {
            ShowWait(ui, true);
            return true;
        }
        if (AskAnotherLocation(ui, IDS_SECRET_KEY_NOT_FOUND, nullptr) != IDYES)
            return false;
        browse = true;
    }
    cSecureBuffer block;
    uint32_t kind = 0;
    cWCS user;
    if (!browse) {
        if (CallGetPKBlockByID(owner, keyId, 8, true, &block, &kind, &user)) {
            ShowWait(ui, true);
            // Once the database has handed a block, its result is final: a block that is refused
            // or unreadable does not lead on to browsing.
            return AddFound(keys, ui, block, kind, user, keyId, nullptr, offered);
        }
        if (AskAnotherLocation(ui, IDS_SECRET_KEY_NOT_FOUND, keyId) != IDYES)
            return false;
    }
    block.Clear();
    if (!CallBrowseForPKBlock(owner, L"C:\\", true, &block, &kind, &user))
        return false;
    ShowWait(ui, true);
    // The browser can succeed without data; this ends the search before an empty block is noted as
    // offered.
    if (block.length == 0)
        return false;
    return AddFound(keys, ui, block, kind, user, keyId, nullptr, offered);
}
