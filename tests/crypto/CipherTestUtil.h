// Helpers shared by the cipher tests: hex, a keyed cipher from the registry,
// a toy block cipher of any block size, and a byte-wise model of OpenPGP CFB built on single-block ECB.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/crypto/TestBytes.h"
#include "CertificateLib/ciphers/AesInternal.h"
#include "CertificateLib/ciphers/SymAlg.h"

namespace ciphertest {

using Bytes = std::vector<uint8_t>;

using testbytes::hex;

// A keyed cipher from the registry; a failed creation is reported and gives
// an empty handle.
inline cSymAlgHandle makeCipher(SymAlgId id, const Bytes& key)
{
    cSymAlgHandle alg;
    EXPECT_EQ(sym_create(alg.out(), id, key.data(), key.size()), CR_OK) << "id " << id;
    return alg;
}

inline Bytes pattern(size_t n, unsigned seed)
{
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

// A keyed byte permutation over blocks of any size, with a switch that
// makes EncryptBlocks fail from its n-th call on (to see a cipher's own result pass
// through CFB) and one that makes GetSizes fail.
class cToyCipher : public cSymAlg {
public:
    explicit cToyCipher(int blockSize, uint8_t key = 0x5a) : bs_(blockSize), key_(key) {}
    int GetSizes(int* blockSize, int* keySize) const override
    {
        if (failSizes)
            return 0;
        if (blockSize)
            *blockSize = bs_;
        if (keySize)
            *keySize = 1;
        return 1;
    }
    CryptoResult EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override
    {
        if (length % bs_)
            return CR_NOT_BLOCK_MULTIPLE;
        ++encryptCalls;
        if (failOnCall && encryptCalls >= failOnCall)
            return 77;
        uint8_t tmp[64];
        for (size_t off = 0; off < length; off += bs_) {
            for (int i = 0; i < bs_; ++i)
                tmp[i] = static_cast<uint8_t>((in[off + (i + 3) % bs_] ^ (key_ + i)) + (i * 29 + 7));
            std::memcpy(out + off, tmp, bs_);
        }
        return CR_OK;
    }
    CryptoResult DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length) override
    {
        if (length % bs_)
            return CR_NOT_BLOCK_MULTIPLE;
        uint8_t tmp[64];
        for (size_t off = 0; off < length; off += bs_) {
            for (int i = 0; i < bs_; ++i)
                tmp[(i + 3) % bs_] = static_cast<uint8_t>(static_cast<uint8_t>(in[off + i] - (i * 29 + 7)) ^ (key_ + i));
            std::memcpy(out + off, tmp, bs_);
        }
        return CR_OK;
    }
    int encryptCalls = 0;
    int failOnCall = 0;
    bool failSizes = false;

private:
    int bs_;
    uint8_t key_;
};

// OpenPGP CFB written out byte by byte over single-block encryptions of the
// object under test (ECB has no state, so sharing the object is harmless).
struct CfbModel {
    cSymAlg* alg;
    size_t bs;
    Bytes reg, saved;
    size_t pos = 0;

    CfbModel(cSymAlg* a, const uint8_t* iv) : alg(a), bs(static_cast<size_t>(a->BlockSize()))
    {
        reg.assign(bs, 0);
        saved.assign(bs, 0);
        if (iv)
            std::memcpy(reg.data(), iv, bs);
    }
    void run(bool decrypt, const uint8_t* in, uint8_t* out, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            pos %= bs;
            if (pos == 0) {
                saved = reg;
                Bytes k(bs);
                alg->EncryptBlocks(reg.data(), k.data(), bs);
                reg = k;
            }
            const uint8_t c = in[i];
            out[i] = static_cast<uint8_t>(c ^ reg[pos]);
            reg[pos] = decrypt ? c : out[i];
            ++pos;
        }
    }
    void resync()
    {
        if (pos > 0 && pos < bs) {
            Bytes r(saved.begin() + pos, saved.end());
            r.insert(r.end(), reg.begin(), reg.begin() + pos);
            reg = r;
            pos = bs;
        }
    }
};

// Forces the AES table path for one scope.
struct ForceTablePath {
    explicit ForceTablePath(bool on) { aes_testForceTablePath(on); }
    ~ForceTablePath() { aes_testForceTablePath(false); }
};

} // namespace ciphertest
