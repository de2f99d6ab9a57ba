// The block-cipher object: its construction and block size, the cipher of
// number 0, the key padding of the create functions, and the flat sym_*
// functions over an object. The modes and their registers are in
// SymModes.cpp, the registry in SymRegistry.cpp.
#include "CertificateLib/ciphers/SymAlg.h"

#include <cstring>
#include <new>

#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ciphers/SymAlgFactories.h"

// ---------------------------------------------------------------- object

cSymAlg::cSymAlg() : blockEncrypt_(symmode_cbcEncrypt), blockDecrypt_(symmode_cbcDecrypt) {}

cSymAlg::~cSymAlg()
{
    ReleaseRegisters();
}

int cSymAlg::BlockSize() const
{
    int bs = 0;
    if (!GetSizes(&bs, nullptr) || bs < 0)
        return 0;
    return bs;
}

// ---------------------------------------------------------------- number 0

cSymAlg* cAlgDummy::Create(const uint8_t*, size_t)
{
    return new (std::nothrow) cAlgDummy();
}

int cAlgDummy::GetSizes(int* blockSize, int* keySize) const
{
    if (blockSize)
        *blockSize = 0;
    if (keySize)
        *keySize = 0;
    return 1;
}

CryptoResult cAlgDummy::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    if (length && in != out)
        std::memmove(out, in, length);
    return CR_OK;
}

CryptoResult cAlgDummy::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    return EncryptBlocks(in, out, length);
}

cSymAlg* symfactory_dummy(const uint8_t* key, size_t keyLength)
{
    return cAlgDummy::Create(key, keyLength);
}

bool sym_padKey(const uint8_t* key, size_t keyLength, size_t fullLength, const uint8_t** use,
                uint8_t** padded)
{
    *padded = nullptr;
    *use = key;
    if (keyLength >= fullLength)
        return true;
    uint8_t* p = static_cast<uint8_t*>(mem_secureAlloc(fullLength));
    if (!p)
        return false;
    std::memset(p, 0, fullLength);
    if (keyLength && key)
        std::memcpy(p, key, keyLength);
    *padded = p;
    *use = p;
    return true;
}

// ---------------------------------------------------------------- flat interface

CryptoResult sym_encryptBlocks(cSymAlg* alg, uint8_t* out, const uint8_t* in, size_t length)
{
    if (!alg || (length && (!in || !out)))
        return CR_BAD_ARGUMENT;
    return alg->EncryptBlocks(in, out, length);
}

CryptoResult sym_decryptBlocks(cSymAlg* alg, uint8_t* out, const uint8_t* in, size_t length)
{
    if (!alg || (length && (!in || !out)))
        return CR_BAD_ARGUMENT;
    return alg->DecryptBlocks(in, out, length);
}

CryptoResult sym_cbcDecrypt(cSymAlg* alg, const uint8_t* iv, uint8_t* out, const uint8_t* in,
                            size_t length)
{
    if (!alg || !alg->blockDecrypt_)
        return CR_BAD_ARGUMENT;
    return alg->blockDecrypt_(alg, iv, in, out, length);
}

CryptoResult sym_cfbInit(cSymAlg* alg, const uint8_t* iv)
{
    if (!alg)
        return CR_BAD_ARGUMENT;
    return alg->CfbInit(iv);
}

CryptoResult sym_cfbResync(cSymAlg* alg)
{
    if (!alg)
        return CR_BAD_ARGUMENT;
    return alg->CfbResync();
}

CryptoResult sym_cfbEncrypt(cSymAlg* alg, uint8_t* out, const uint8_t* in, size_t length)
{
    if (!alg)
        return CR_BAD_ARGUMENT;
    return alg->CfbEncrypt(in, out, length);
}

CryptoResult sym_cfbDecrypt(cSymAlg* alg, uint8_t* out, const uint8_t* in, size_t length)
{
    if (!alg)
        return CR_BAD_ARGUMENT;
    return alg->CfbDecrypt(in, out, length);
}

void sym_destroy(cSymAlg* alg)
{
    delete alg;
}

int sym_getBlockSize(const cSymAlg* alg)
{
    return alg ? alg->BlockSize() : 0;
}
