// The cipher registry: one row per algorithm number with its create
// function, key and block sizes and display name, the numbers named without
// a cipher, and the flat functions keyed by number.
#include "CertificateLib/ciphers/SymAlg.h"

#include "CertificateLib/ciphers/Aes.h"
#include "CertificateLib/ciphers/Des.h"
#include "CertificateLib/ciphers/Gost.h"
#include "CertificateLib/ciphers/Rc6.h"
#include "CertificateLib/ciphers/Serpent.h"
#include "CertificateLib/ciphers/SymAlgFactories.h"
#include "CertificateLib/ciphers/Twofish.h"

namespace {

template <int Default, int Maximum>
int rowKeySize(int* maximum)
{
    if (maximum)
        *maximum = Maximum;
    return Default;
}

int dummyKeySize(int*)
{
    return 0;
}

template <int Block>
int rowBlockSize()
{
    return Block;
}

const SymAlgEntry kRegistry[] = {
    {SYM_PLAINTEXT, symfactory_dummy, dummyKeySize, rowBlockSize<0>, "Plaintext or unencrypted data"},
    {SYM_IDEA, symfactory_idea, rowKeySize<16, 16>, rowBlockSize<8>, "IDEA"},
    {SYM_3DES, symfactory_3des, rowKeySize<24, 24>, rowBlockSize<8>, "Triple-DES"},
    {SYM_CAST5, symfactory_cast5, rowKeySize<16, 16>, rowBlockSize<8>, "CAST5"},
    {SYM_BLOWFISH, symfactory_blowfish, rowKeySize<16, 56>, rowBlockSize<8>, "Blowfish"},
    {SYM_BLOWFISH256, symfactory_blowfish, rowKeySize<32, 56>, rowBlockSize<8>, "Blowfish 256"},
    {SYM_BLOWFISH448, symfactory_blowfish, rowKeySize<56, 56>, rowBlockSize<8>, "Blowfish 448"},
    {SYM_TWOFISH_OWN, symfactory_twofish, rowKeySize<32, 32>, rowBlockSize<16>, cAlgTFish::kName},
    {SYM_TWOFISH, symfactory_twofish, rowKeySize<32, 32>, rowBlockSize<16>, "TWOFISH"},
    {SYM_GOST, symfactory_gost, rowKeySize<32, 32>, rowBlockSize<8>, cAlgGOST::kName},
    {SYM_AES, symfactory_aes, rowKeySize<32, 32>, rowBlockSize<16>, cAlgRIJN::kName},
    {SYM_AES128, symfactory_aes, rowKeySize<16, 32>, rowBlockSize<16>, "AES-128"},
    {SYM_AES192, symfactory_aes, rowKeySize<24, 32>, rowBlockSize<16>, "AES-192"},
    {SYM_AES256, symfactory_aes, rowKeySize<32, 32>, rowBlockSize<16>, "AES-256"},
    {SYM_SERPENT, symfactory_serpent, rowKeySize<32, 32>, rowBlockSize<16>, cAlgSerpent::kName},
    {SYM_DES, symfactory_des, rowKeySize<8, 8>, rowBlockSize<8>, cAlgDes::kName},
    {SYM_RC2_40, symfactory_rc2_40, rowKeySize<5, 16>, rowBlockSize<8>, "40BitRC2"},
    {SYM_RC2_128, symfactory_rc2_128, rowKeySize<16, 16>, rowBlockSize<8>, "128BitRC2"},
    {SYM_CAMELLIA128, symfactory_camellia128, rowKeySize<16, 16>, rowBlockSize<16>, "Camellia-128"},
    {SYM_CAMELLIA192, symfactory_camellia192, rowKeySize<24, 24>, rowBlockSize<16>, "Camellia-192"},
    {SYM_CAMELLIA256, symfactory_camellia256, rowKeySize<32, 32>, rowBlockSize<16>, "Camellia-256"},
    {SYM_ARIA128, symfactory_aria128, rowKeySize<16, 16>, rowBlockSize<16>, "ARIA-128"},
    {SYM_ARIA192, symfactory_aria192, rowKeySize<24, 24>, rowBlockSize<16>, "ARIA-192"},
    {SYM_ARIA256, symfactory_aria256, rowKeySize<32, 32>, rowBlockSize<16>, "ARIA-256"},
    {SYM_RC6, symfactory_rc6, rowKeySize<32, 32>, rowBlockSize<16>, cAlgRC6::kName},
};
constexpr size_t kRegistryRows = sizeof kRegistry / sizeof kRegistry[0];
static_assert(kRegistryRows == 25, "the cipher registry has 25 rows");

const SymAlgEntry* findRow(SymAlgId id)
{
    for (size_t i = kRegistryRows; i-- > 0;)
        if (kRegistry[i].id == id)
            return &kRegistry[i];
    return nullptr;
}

// Numbers that have a name but no cipher.
const struct {
    SymAlgId id;
    const char* name;
} kNamedOnly[] = {
    {SYM_SAFER_SK128, "SAFER-SK128"},
    {SYM_3DES_2KEY, "2-Key Triple-DES"},
};

// Names are looked up by the number's low byte.
const char* nameOfLowByte(uint32_t b)
{
    for (const SymAlgEntry& row : kRegistry)
        if (row.id == b)
            return row.name;
    for (const auto& n : kNamedOnly)
        if (n.id == b)
            return n.name;
    return nullptr;
}

} // namespace

const SymAlgEntry* sym_registry(size_t* count)
{
    if (count)
        *count = kRegistryRows;
    return kRegistry;
}

CryptoResult sym_create(cSymAlg** out, SymAlgId id, const uint8_t* key, size_t keyLength)
{
    if (!out)
        return CR_BAD_ARGUMENT;
    const SymAlgEntry* row = findRow(id);
    if (!row)
        return CR_UNKNOWN_CIPHER;
    *out = row->create(key, keyLength);
    return *out ? CR_OK : CR_CIPHER_UNAVAILABLE;
}

int sym_getKeySizeById(SymAlgId id, int* maximum)
{
    const SymAlgEntry* row = findRow(id);
    if (!row || id == SYM_PLAINTEXT)
        return 0;
    return row->keySize(maximum);
}

int sym_getBlockSizeById(SymAlgId id)
{
    const SymAlgEntry* row = findRow(id);
    return row ? row->blockSize() : 0;
}

bool sym_isSupported(SymAlgId id)
{
    return id == SYM_PLAINTEXT || sym_getBlockSizeById(id) != 0;
}

const char* sym_getOpenPgpName(SymAlgId id)
{
    const uint32_t b = id & 0xffu;
    return b < 0x80 ? nameOfLowByte(b) : nullptr;
}

const char* sym_getName(SymAlgId id)
{
    return nameOfLowByte(id & 0xffu);
}
