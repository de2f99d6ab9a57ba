#include "app/SecretKeys.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "app/KeyManager.h"
#include "app/MessageDecoding.h"
#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/PasswordBuffer.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/asn1/Pkcs12.h"
#include "CertificateLib/asn1/X509.h"
#include "CertificateLib/openpgp/PgpKeys.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "CertificateLib/pubkey/Pka.h"
#include "resources/resource.h"
#include "support/text/HexText.h"

SecretKeyList g_secretKeys;

namespace {

const uint8_t kZeroId[8] = {};

void Load(cDecodeUi* ui, uint32_t id, cWCS& out)
{
    if (ui)
        ui->LoadText(id, out);
}

int Ask(cDecodeUi* ui, const wchar_t* text, uint32_t flags)
{
    if (!ui)
        return IDNO;
    cWCStr caption;
    ui->LoadText(IDS_PRODUCT_NAME, caption);
    return ui->ShowMessage(ui->GetOwner(), text, caption.GetBuffer(), flags);
}

int AskId(cDecodeUi* ui, uint32_t id, uint32_t flags)
{
    cWCStr text;
    Load(ui, id, text);
    return Ask(ui, text.GetBuffer(), flags);
}

void ShowWait(cDecodeUi* ui, bool show)
{
    if (ui)
        ui->ShowWaitWindow(show);
}

// The 8-bit form of a wide text in the default code page (heap copy or null).
char* Narrow(const wchar_t* text)
{
    if (!text || !*text)
        return nullptr;
    const int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return nullptr;
    char* s = static_cast<char*>(std::malloc(static_cast<size_t>(n)));
    if (s && WideCharToMultiByte(CP_ACP, 0, text, -1, s, n, nullptr, nullptr) <= 0) {
        std::free(s);
        s = nullptr;
    }
    return s;
}

// "%s\n\n%s" of two resource strings (the first one followed by the ID line
// when an ID is given), asked with Yes and No.
int AskAnotherLocation(cDecodeUi* ui, uint32_t first, const uint8_t* keyId)
{
    cWCStr a, b, text;
    Load(ui, first, a);
    Load(ui, IDS_KEY_FROM_ANOTHER_LOCATION, b);
    if (keyId) {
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
    if (n < 2 || n > static_cast<size_t>(INT32_MAX) ||
        set.Parse(p, static_cast<int32_t>(n), nullptr, nullptr, DER_SET_OCTET) != CR_OK)
        return -1;
    if (set.GetFriendlyName(&name) != CR_OK || !name.element || name.tag != DER_BMP_STRING || (name.contentLength & 1))
        return 0;
    out.Assign(L"");
    for (int32_t k = 0; k < name.contentLength; k += 2)
        out.AppendChar(static_cast<wchar_t>(byteorder::load16be(name.content + k)));
    return 1;
}

} // namespace

// ------------------------------------------------------------ the entries

void SecretKeyEntry::SetName(const char* text)
{
    std::free(name);
    name = nullptr;
    if (text && *text) {
        const size_t n = std::strlen(text) + 1;
        name = static_cast<char*>(std::malloc(n));
        if (name)
            std::memcpy(name, text, n);
    }
}

void SecretKeyEntry::Clear()
{
    if (key)
        pka_destroy(key);
    key = nullptr;
    SetName(nullptr);
    std::memset(keyId, 0, sizeof keyId);
}

SecretKeyEntry* SecretKeyList::Add(cPKA* key, const char* name, const uint8_t* keyId)
{
    if (count_ == capacity_) {
        const int32_t grown = capacity_ ? capacity_ * 2 : 4;
        SecretKeyEntry* more = new (std::nothrow) SecretKeyEntry[grown];
        if (!more) {
            if (key)
                pka_destroy(key);
            return nullptr;
        }
        for (int32_t i = 0; i < count_; ++i) {
            more[i] = entries_[i];
            entries_[i] = SecretKeyEntry();
        }
        delete[] entries_;
        entries_ = more;
        capacity_ = grown;
    }
    SecretKeyEntry& e = entries_[count_++];
    e = SecretKeyEntry();
    e.key = key;
    e.SetName(name);
    std::memcpy(e.keyId, keyId ? keyId : kZeroId, 8);
    return &e;
}

bool SecretKeyList::FindByKeyId(const uint8_t* keyId, int32_t* index) const
{
    for (int32_t i = count_ - 1; i >= 0; --i) {
        if (keyId && std::memcmp(entries_[i].keyId, keyId, 8) == 0) {
            if (index)
                *index = i;
            return true;
        }
    }
    if (index)
        *index = -1;
    return false;
}

void SecretKeyList::Clear()
{
    for (int32_t i = count_ - 1; i >= 0; --i)
        entries_[i].Clear();
    delete[] entries_;
    entries_ = nullptr;
    count_ = capacity_ = 0;
}

// ------------------------------------------------------------ readers

CryptoResult ParseSshPrivateKey(cPKA** out, const uint8_t* data, int32_t length, const char* password,
                                cWCS* comment)
{
    if (out)
        *out = nullptr;
    if (!out || !data || length <= 0)
        return CR_PKA_FAILED;
    cSecureBuffer plain;
    if (!plain.Alloc(static_cast<size_t>(length)))
        return CR_NO_MEMORY_OBJECT;
    uint32_t plainLength = static_cast<uint32_t>(length);
    const int32_t rc = CallSshParsePrivateKey(plain.data, &plainLength, data, static_cast<uint32_t>(length),
                                              password);
    if (rc == CKeyManDll::kSshMissing || rc == 1)
        return CR_PKA_FAILED;
    if (rc != 0)
        return static_cast<CryptoResult>(rc);
    if (plainLength > static_cast<uint32_t>(length))
        return CR_PKA_FAILED;
    // The section opens with its two equal check words; the key reader
    // takes what follows them.
    const uint8_t* section = plain.data;
    if (plainLength >= 8 && std::memcmp(section, section + 4, 4) == 0) {
        section += 8;
        plainLength -= 8;
    }
    const uint8_t* note = nullptr;
    uint32_t noteLength = 0;
    cPKA* key = ssh_createPrivateRsa(section, plainLength, &note, &noteLength);
    if (!key)
        return CR_UNKNOWN_PKA;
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
    if (named <= 0)
        Load(ui, IDS_EMPTY_LABEL, label);
    cWCStr format, info, caption;
    Load(ui, IDS_USER_NAME, format);
    info.Format(format.GetLength() ? format.GetBuffer() : L"%s", label.GetBuffer() ? label.GetBuffer() : L"");
    Load(ui, IDS_SECRET_KEY_PASSWORD, caption);

    attributes.Clear();
    keyInfo.Clear();
    if (password) {
        if (pkcs12_import(data, length, nullptr, password, &keyInfo, nullptr) != CR_OK)
            return false;
    } else {
        cPasswordBuffer asked;
        for (;;) {
            if (!ui || !ui->AskPassword(caption.GetBuffer(), info.GetBuffer(), asked))
                return false;
            keyInfo.Clear();
            rc = pkcs12_import(data, length, nullptr, &asked, &keyInfo, nullptr);
            if (rc == CR_OK)
                break;
            if (rc == CR_BAD_PASSWORD) {
                AskId(ui, IDS_PASSWORD_INVALID, MB_ICONINFORMATION);
                continue;
            }
            AskId(ui, IDS_SECRET_KEY_READ_ERROR, MB_ICONERROR);
            return false;
        }
    }
    Pkcs8PrivateKeyInfo pk8;
    cPKA* key = nullptr;
    if (keyInfo.length == 0 || pk8.Parse(keyInfo.data, static_cast<int32_t>(keyInfo.length)) != CR_OK ||
        pka_createPrivateFromPkcs8(&key, pk8) != CR_OK || !key) {
        if (key)
            pka_destroy(key);
        AskId(ui, IDS_SECRET_KEY_READ_ERROR, MB_ICONERROR);
        return false;
    }
    *out = key;
    return true;
}

bool ReadPgpSecretKey(cDecodeUi* ui, const uint8_t* data, int32_t length, cPKA** out, const wchar_t* userText)
{
    *out = nullptr;
    CryptoResult rc = pgp_decryptSecretKey(out, data, length, nullptr);
    if (rc == CR_OK && *out)
        return true;
    if (rc == CR_BAD_PASSWORD) {
        cWCStr format, info, caption;
        Load(ui, IDS_KEY_USER_ID, format);
        info.Format(format.GetLength() ? format.GetBuffer() : L"%s", userText ? userText : L"");
        Load(ui, IDS_SECRET_KEY_PASSWORD, caption);
        cPasswordBuffer asked;
        for (;;) {
            if (!ui || !ui->AskPassword(caption.GetBuffer(), info.GetBuffer(), asked))
                return false;
            *out = nullptr;
            rc = pgp_decryptSecretKey(out, data, length, asked.Text());
            if (rc == CR_OK && *out)
                return true;
            if (rc != CR_BAD_PASSWORD)
                break;
            AskId(ui, IDS_PASSWORD_INVALID, MB_ICONINFORMATION);
        }
    }
    if (*out) {
        pka_destroy(*out);
        *out = nullptr;
    }
    cWCStr format, text;
    Load(ui, IDS_KEY_READ_ERROR, format);
    text.Format(format.GetLength() ? format.GetBuffer() : L"%d", static_cast<int>(rc));
    Ask(ui, text.GetBuffer(), MB_ICONERROR);
    return false;
}

// ------------------------------------------------------------ key blocks

bool SecretKeyList::AddSshKey(const uint8_t* block, int32_t length, const char* name, cPasswordBuffer* password)
{
    cPKA* key = nullptr;
    if (ParseSshPrivateKey(&key, block, length, password ? password->Text() : nullptr, nullptr) != CR_OK)
        return false;
    return Add(key, name, nullptr) != nullptr;
}

bool SecretKeyList::AddPkcs12Key(cDecodeUi* ui, const uint8_t* block, int32_t length, const char* name,
                                 cPasswordBuffer* password)
{
    cPKA* key = nullptr;
    if (!ReadPkcs12SecretKey(ui, block, length, &key, password))
        return false;
    return Add(key, name, nullptr) != nullptr;
}

bool SecretKeyList::AddPgpKey(cDecodeUi* ui, const uint8_t* block, int32_t length, const char* name,
                              const uint8_t* keyId)
{
    cWCStr user;
    if (name)
        user.AssignMbs(name, -1, CP_ACP);
    cPKA* key = nullptr;
    // A bare secret-key body first; else the block is a key ring (or a
    // framed packet) searched for the ID. The whole block is read through
    // the prompting reader only when it is a protected body, so that a key
    // ring does not show a reading error before it is searched.
    const CryptoResult bare = pgp_decryptSecretKey(&key, block, length, nullptr);
    if (bare == CR_OK && key)
        return Add(key, name, keyId) != nullptr;
    if (key)
        pka_destroy(key);
    key = nullptr;
    if (bare == CR_BAD_PASSWORD && ReadPgpSecretKey(ui, block, length, &key, user.GetBuffer()))
        return Add(key, name, keyId) != nullptr;
    PgpKeyRecord record;
    PgpKeyRecord* sub = nullptr;
    if (pgp_findKey(&record, keyId, block, length, 1, &sub) != CR_OK)
        return false;
    const PgpKeyRecord* match = sub ? sub : &record;
    const bool ok = ReadPgpSecretKey(ui, match->body, match->bodyLength, &key, user.GetBuffer());
    record.Release();
    if (!ok)
        return false;
    return Add(key, name, keyId) != nullptr;
}

bool SecretKeyList::AddKeyBlock(cDecodeUi* ui, const uint8_t* block, int32_t length, uint32_t kind,
                                const char* name, const uint8_t* keyId, cPasswordBuffer* password)
{
    if (!block || length <= 0)
        return false;
    if (kind == kKeyKindSsh)
        return AddSshKey(block, length, name, password);
    if (kind == kKeyKindX509)
        return AddPkcs12Key(ui, block, length, name, password);
    if (keyId)
        return AddPgpKey(ui, block, length, name, keyId);
    return false;
}

// ------------------------------------------------------------ sources

bool ListSecretKeys(cWCS& out)
{
    if (!EnumDatabaseKeys(out, 1, kKeyKindX509))
        return false;
    cWCS ssh;
    if (!EnumDatabaseKeys(ssh, 1, kKeyKindSsh))
        return false;
    const wchar_t* p = ssh.GetBuffer();
    const wchar_t* end = p ? p + ssh.GetLength() : p;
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

bool SecretKeyList::LoadAllSecretKeys(cDecodeUi* ui)
{
    cWCS list;
    if (!ListSecretKeys(list) || list.GetLength() == 0)
        return false;
    const wchar_t* p = list.GetBuffer();
    const wchar_t* end = p + list.GetLength();
    if (p < end && *p == 0xFEFF)
        ++p;
    while (p < end && (*p == L'\n' || *p == L'\r'))
        ++p;
    if (p == end)
        return false; // no line at all
    cWCStr info, caption;
    Load(ui, IDS_LOCAL_DATABASE_KEY, info);
    Load(ui, IDS_SECRET_KEY_PASSWORD, caption);
    cPasswordBuffer password;
    if (!ui || !ui->AskPassword(caption.GetBuffer(), info.GetBuffer(), password))
        return false;
    bool added = false;
    while (p < end) {
        const wchar_t* e = p;
        while (e < end && *e != L'\n' && *e != L'\r')
            ++e;
        const wchar_t* eq = p;
        while (eq < e && *eq != L'=')
            ++eq;
        if (eq < e) {
            // The hex digits behind '=' up to the first blank.
            wchar_t hex[1025] = {};
            int32_t n = 0;
            for (const wchar_t* h = eq + 1; h < e && *h != L' ' && n < 1024; ++h)
                hex[n++] = *h;
            uint8_t id[512];
            int32_t idLength = n ? HexToBytes(id, sizeof id, hex) : 0;
            if (idLength > static_cast<int32_t>(sizeof id))
                idLength = static_cast<int32_t>(sizeof id);
            if (idLength > 0) {
                cSecureBuffer block;
                uint32_t kind = 0;
                cWCS user;
                if (CallGetPKBlockByID(ui->GetOwner(), id, static_cast<uint32_t>(idLength), true, &block, &kind,
                                       &user)) {
                    char* name = Narrow(user.GetBuffer());
                    if (AddKeyBlock(ui, block.data, static_cast<int32_t>(block.length), kind, name, nullptr,
                                    &password))
                        added = true;
                    std::free(name);
                }
            }
        }
        p = e < end ? e + 1 : end;
    }
    return added;
}

bool SecretKeyList::ObtainForKeyId(cDecodeUi* ui, const uint8_t* keyId, bool hidden)
{
    if (FindByKeyId(keyId, nullptr))
        return true;
    if (!GetKeyManDll().IsLoaded()) {
        Ask(ui, L"Error in loading CKeyManDll", MB_ICONERROR);
        return false;
    }
    ShowWait(ui, false);
    HWND owner = ui ? ui->GetOwner() : nullptr;
    bool browse = false;
    {
        cWCS all;
        if (!EnumDatabaseKeys(all, 1, 0)) {
            if (AskAnotherLocation(ui, IDS_NO_LOCAL_SECRET_KEYS, nullptr) != IDYES)
                return false;
            browse = true;
        }
    }
    if (!browse && hidden) {
        if (LoadAllSecretKeys(ui)) {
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
            char* name = Narrow(user.GetBuffer());
            const bool ok = AddKeyBlock(ui, block.data, static_cast<int32_t>(block.length), kind, name, keyId,
                                        nullptr);
            std::free(name);
            return ok;
        }
        if (AskAnotherLocation(ui, IDS_SECRET_KEY_NOT_FOUND, keyId) != IDYES)
            return false;
    }
    block.Clear();
    if (!CallBrowseForPKBlock(owner, L"C:\\", true, &block, &kind, &user))
        return false;
    ShowWait(ui, true);
    if (block.length == 0)
        return false;
    char* name = Narrow(user.GetBuffer());
    const bool ok = AddKeyBlock(ui, block.data, static_cast<int32_t>(block.length), kind, name, keyId, nullptr);
    std::free(name);
    return ok;
}

// ------------------------------------------------------------ the packet

CryptoResult cDecodeJob::HandlePublicKeySession(const uint8_t* body, int32_t bodyLength)
{
    ShowWait(ui, true);
    int32_t mpiRun = 0;
    CryptoResult rc = pgp_readPkesk(body, bodyLength, &mpiRun);
    if (rc != CR_OK)
        return rc;
    if (bodyLength < 10 || mpiRun < 0 || mpiRun > bodyLength - 10)
        return CR_PACKET_TOO_SHORT;
    const uint8_t* keyId = body + 1;
    const bool hidden = std::memcmp(keyId, kZeroId, 8) == 0;
    const uint8_t* mpis = body + 10;
    for (;;) {
        if (!g_secretKeys.ObtainForKeyId(ui, keyId, hidden))
            return CR_WRONG_KEY;
        int32_t match = -1;
        if (!hidden && !g_secretKeys.FindByKeyId(keyId, &match) &&
            AskId(ui, IDS_KEY_NOT_COMPATIBLE, MB_YESNO) != IDYES)
            continue;
        rc = CR_WRONG_KEY;
        const uint8_t* sessionKey = nullptr;
        int32_t sessionKeyLength = 0;
        uint8_t algorithm = 0;
        const char* name = nullptr;
        cSecureBuffer block;
        for (int32_t i = match >= 0 ? match : g_secretKeys.Count() - 1; i >= 0; --i) {
            SecretKeyEntry& e = g_secretKeys.At(i);
            int32_t need = 0;
            rc = pka_decrypt(e.key, nullptr, &need, mpis, mpiRun);
            if (rc != CR_BUFFER_TOO_SMALL)
                return rc;
            if (need <= 0)
                return CR_NO_MEMORY_BN;
            block.Clear();
            if (!block.Alloc(static_cast<size_t>(need)))
                return CR_NO_MEMORY_BN;
            int32_t got = need;
            rc = pka_decrypt(e.key, block.data, &got, mpis, mpiRun);
            if (rc == CR_OK && got >= 0 && got <= need) {
                rc = pgp_decodeSessionKey(&sessionKey, &sessionKeyLength, &algorithm, block.data, got);
                if (rc == CR_OK && sessionKey && sessionKeyLength > 0) {
                    name = e.name ? e.name : "";
                    break;
                }
            }
            sessionKey = nullptr;
            if (match >= 0)
                break;
        }
        if (name) {
            rc = g_sessionCipher.Create(algorithm, sessionKey, static_cast<size_t>(sessionKeyLength));
            if (rc != CR_OK)
                return rc;
            cWCStr format, wideName;
            Load(ui, IDS_DECODED_BY_SECRET_KEY, format);
            wideName.AssignMbs(name, -1, CP_ACP);
            infoText.Format(format.GetLength() ? format.GetBuffer() : L"%s",
                            wideName.GetBuffer() ? wideName.GetBuffer() : L"");
            ShowWait(ui, false);
            return CR_OK;
        }
        if (AskId(ui, IDS_TRY_ANOTHER_KEY, MB_YESNO) != IDYES)
            return rc;
        g_secretKeys.Clear();
    }
}
