// The candidate secret keys of a decoding: each a private key object, the
// user text the key manager gave for it and the key ID it answers to.
#pragma once
#include <cstdint>

#include "support/Arrays.h"

class cPKA;

struct SecretKeyEntry {
    cPKA* key = nullptr; // owned, released through pka_destroy
    uint8_t keyId[8] = {}; // all zero for X.509 and SSH keys

    SecretKeyEntry() = default;
    SecretKeyEntry(const SecretKeyEntry&) = delete;
    SecretKeyEntry& operator=(const SecretKeyEntry&) = delete;

    // The name: none (null) means the empty text.
    const char* Name() const { return name_.GetData(); }
    // Replaces the name with a copy of the text; an empty text, no text or a
    // failed copy leave the entry with no name.
    void SetName(const char* text);
    // Releases the key and the name and zeroes the key ID.
    void Clear();

private:
    cMemBuffer name_;
};

class SecretKeyList {
public:
    SecretKeyList() = default;
    ~SecretKeyList() { Clear(); }
    SecretKeyList(const SecretKeyList&) = delete;
    SecretKeyList& operator=(const SecretKeyList&) = delete;

    // Takes the key; the new entry or null when the list cannot grow (the
    // key is then released). No ID means eight zero bytes.
    SecretKeyEntry* Add(cPKA* key, const char* name, const uint8_t* keyId);
    // The last entry with the ID: true and its index; false and -1.
    bool FindByKeyId(const uint8_t* keyId, int32_t* index) const;
    // Clears every entry from the last to the first and empties the list.
    void Clear();
    int32_t Count() const { return entries_.GetCount(); }
    SecretKeyEntry& At(int32_t i) { return *entries_[i]; }

private:
    cArray<SecretKeyEntry*> entries_;
};
