/*
 * Keeps a decoding's private keys as heap entries that the list owns. Adding takes over the key
 * object, the search compares 8-byte IDs from the newest entry back, and clearing destroys each
 * key before its entry is deleted.
 */
#include "app/SecretKeyList.h"

#include <cstring>
#include <new>

#include "CertificateLib/pubkey/Pka.h"

void SecretKeyEntry::SetName(const char* text)
{
    name_.Free();
    if (text && *text)
        name_.AssignA(text, -1);
}

void SecretKeyEntry::Clear()
{
    if (key)
        pka_destroy(key);
    key = nullptr;
    name_.Free();
    std::memset(keyId, 0, sizeof keyId);
}

SecretKeyEntry* SecretKeyList::Add(cPKA* key, const char* name, const uint8_t* keyId)
{
    SecretKeyEntry* e = new (std::nothrow) SecretKeyEntry;
    // The entry holds no key yet, so deleting it cannot release the caller's key, which is
    // destroyed separately.
    if (!e || !entries_.AddItem(e)) {
        delete e;
        if (key)
            pka_destroy(key);
        return nullptr;
    }
    e->key = key;
    e->SetName(name);
    if (keyId)
        std::memcpy(e->keyId, keyId, 8);
    return e;
}

bool SecretKeyList::FindByKeyId(const uint8_t* keyId, int32_t* index) const
{
    for (int32_t i = entries_.GetCount() - 1; i >= 0; --i) {
        if (keyId && std::memcmp(entries_[i]->keyId, keyId, 8) == 0) {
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
    for (int32_t i = entries_.GetCount() - 1; i >= 0; --i) {
        SecretKeyEntry* e = entries_.TakeAt(i);
        // Deleting an entry does not destroy its key, so Clear must come first.
        if (e)
            e->Clear();
        delete e;
    }
    entries_.RemoveAllItems();
}
