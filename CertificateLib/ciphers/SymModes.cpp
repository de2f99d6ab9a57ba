// The modes of the block-cipher object: OpenPGP CFB (one routine for both
// directions, with the multi-block path that ciphers may override, and the
// resynchronisation between the MPIs of version 3 secret keys), CBC, CBC
// with byte-reversed words, and the block-mode routine pairs.
#include "CertificateLib/ciphers/SymAlg.h"

#include <cstring>

#include "CertificateLib/SecureMem.h"

namespace {

// dst may be a (each word is read before it is written).
inline void xorInto(uint8_t* dst, const uint8_t* a, const uint8_t* b, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(dst + i, &x, 8);
    }
    for (; i < n; ++i)
        dst[i] = static_cast<uint8_t>(a[i] ^ b[i]);
}

inline void reverseWords(uint8_t* dst, const uint8_t* src, size_t n)
{
    for (size_t i = 0; i + 4 <= n; i += 4) {
        const uint8_t a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
        dst[i] = d;
        dst[i + 1] = c;
        dst[i + 2] = b;
        dst[i + 3] = a;
    }
}

// The opening of each CBC routine: the checks, then blocks * block size of
// wiping memory whose first block is the chaining block, the IV (zeros
// without one, as CfbInit takes it). CR_OK with *bs and *chain (release it with mem_secureFree);
// CR_CIPHER_UNAVAILABLE without sizes; CR_NOT_BLOCK_MULTIPLE for a block of
// 0 bytes (or, for the byte-reversed words, not whole words) or a length
// that is not whole blocks; CR_BAD_ARGUMENT for data without buffers;
// CR_NO_MEMORY_MODE.
CryptoResult cbcBegin(const cSymAlg& alg, bool words, const uint8_t* iv, const uint8_t* in, const uint8_t* out,
                      size_t length, size_t blocks, size_t* bs, uint8_t** chain)
{
    int bsi = 0;
    if (!alg.GetSizes(&bsi, nullptr) || bsi < 0)
        return CR_CIPHER_UNAVAILABLE;
    *bs = static_cast<size_t>(bsi);
    if (*bs == 0 || (words && *bs % 4 != 0) || length % *bs != 0)
        return CR_NOT_BLOCK_MULTIPLE;
    if (length && (!in || !out))
        return CR_BAD_ARGUMENT;
    *chain = static_cast<uint8_t*>(mem_secureAlloc(blocks * *bs));
    if (!*chain)
        return CR_NO_MEMORY_MODE;
    if (iv)
        std::memcpy(*chain, iv, *bs);
    else
        std::memset(*chain, 0, *bs);
    return CR_OK;
}

// Largest block the stack scratch of the multi-block CFB path holds, and
// the number of blocks CBC decryption hands to DecryptBlocks at once.
enum : size_t { kCfbScratch = 128, kCbcChunk = 8 };

} // namespace

// ---------------------------------------------------------------- CFB

// The CFB registers are allocated by CfbInit and released here (also by
// the destructor).
void cSymAlg::ReleaseRegisters()
{
    mem_secureFree(feedback_);
    mem_secureFree(saved_);
    feedback_ = nullptr;
    saved_ = nullptr;
    position_ = 0;
}

CryptoResult cSymAlg::CfbInit(const uint8_t* iv)
{
    int bs = 0;
    if (!GetSizes(&bs, nullptr) || bs < 0)
        return CR_CIPHER_UNAVAILABLE;
    const size_t n = static_cast<size_t>(bs);
    if (!feedback_) {
        feedback_ = static_cast<uint8_t*>(mem_secureAlloc(n));
        if (!feedback_)
            return CR_NO_MEMORY_MODE;
    }
    if (!saved_) {
        saved_ = static_cast<uint8_t*>(mem_secureAlloc(n));
        if (!saved_) {
            ReleaseRegisters();
            return CR_NO_MEMORY_MODE;
        }
    }
    if (iv)
        std::memcpy(feedback_, iv, n);
    else
        std::memset(feedback_, 0, n);
    position_ = 0;
    return CR_OK;
}

CryptoResult cSymAlg::CfbResync()
{
    int bs = 0;
    if (!GetSizes(&bs, nullptr) || bs < 0)
        return CR_CIPHER_UNAVAILABLE;
    if (position_ > 0 && position_ < bs && feedback_ && saved_) {
        // The register becomes the last block of ciphertext: the tail of the
        // previous block (still in the saved register) and then the bytes of
        // this block so far.
        const size_t p = static_cast<size_t>(position_);
        const size_t n = static_cast<size_t>(bs);
        uint8_t tmp[256];
        if (n > sizeof tmp)
            return CR_CIPHER_UNAVAILABLE;
        std::memcpy(tmp, saved_ + p, n - p);
        std::memcpy(tmp + (n - p), feedback_, p);
        std::memcpy(feedback_, tmp, n);
        mem_wipe(tmp, n);
        position_ = bs;
    }
    return CR_OK;
}

CryptoResult cSymAlg::CfbBytes(bool decrypt, const uint8_t* in, uint8_t* out, size_t length,
                               int blockSize)
{
    const size_t bs = static_cast<size_t>(blockSize);
    for (size_t i = 0; i < length; ++i) {
        position_ = static_cast<int32_t>(static_cast<uint32_t>(position_) % bs);
        if (position_ == 0) {
            std::memcpy(saved_, feedback_, bs);
            const CryptoResult r = EncryptBlocks(feedback_, feedback_, bs);
            if (r != CR_OK)
                return r;
        }
        const uint8_t c = in[i];
        const uint8_t o = static_cast<uint8_t>(c ^ feedback_[position_]);
        out[i] = o;
        feedback_[position_] = decrypt ? c : o;
        ++position_;
    }
    return CR_OK;
}

CryptoResult cSymAlg::CfbBlocks(bool decrypt, const uint8_t* in, uint8_t* out, size_t blocks,
                                int blockSize)
{
    const size_t bs = static_cast<size_t>(blockSize);
    if (bs > kCfbScratch / 2)
        return CfbBytes(decrypt, in, out, blocks * bs, blockSize);
    if (!decrypt) {
        // Encryption is serial: one block at a time, whole-block XOR.
        for (; blocks; --blocks, in += bs, out += bs) {
            std::memcpy(saved_, feedback_, bs);
            position_ = 0;
            const CryptoResult r = EncryptBlocks(feedback_, feedback_, bs);
            if (r != CR_OK)
                return r;
            xorInto(feedback_, feedback_, in, bs);
            std::memcpy(out, feedback_, bs);
            position_ = blockSize;
        }
        return CR_OK;
    }

    // Decryption: the keystream of block j is the encryption of ciphertext
    // block j-1, so a run of blocks is one ECB call over (register, C0, ...).
    const size_t per = kCfbScratch / bs;
    uint8_t ks[kCfbScratch];
    while (blocks) {
        const size_t k = blocks < per ? blocks : per;
        const size_t n = k * bs;
        std::memcpy(ks, feedback_, bs);
        std::memcpy(ks + bs, in, n - bs);
        if (EncryptBlocks(ks, ks, n) != CR_OK) {
            // Let the byte-wise loop meet the failure at its exact place.
            mem_wipe(ks, sizeof ks);
            return CfbBytes(true, in, out, blocks * bs, blockSize);
        }
        // Registers as the byte-wise loop leaves them after these blocks:
        // feedback = last ciphertext block, saved = the one before it.
        std::memcpy(saved_, k >= 2 ? in + n - 2 * bs : feedback_, bs);
        std::memcpy(feedback_, in + n - bs, bs);
        xorInto(out, in, ks, n);
        position_ = blockSize;
        in += n;
        out += n;
        blocks -= k;
    }
    mem_wipe(ks, sizeof ks);
    return CR_OK;
}

// One routine for both directions: the head of a started keystream block
// byte by byte, then whole blocks, then the tail.
CryptoResult cSymAlg::Cfb(bool decrypt, const uint8_t* in, uint8_t* out, size_t length)
{
    int bs = 0;
    if (!GetSizes(&bs, nullptr) || bs < 0)
        return CR_CIPHER_UNAVAILABLE;
    if (bs == 0) {
        if (length && in != out)
            std::memmove(out, in, length);
        return CR_OK;
    }
    if (!feedback_ || !saved_ || (length && (!in || !out)))
        return CR_BAD_ARGUMENT;
    size_t done = 0;
    CryptoResult r = CR_OK;
    if (position_ > 0 && position_ < bs) {
        const size_t head = static_cast<size_t>(bs - position_);
        done = length < head ? length : head;
        r = CfbBytes(decrypt, in, out, done, bs);
        if (r != CR_OK)
            return r;
    }
    const size_t blocks = (length - done) / static_cast<size_t>(bs);
    if (blocks) {
        r = CfbBlocks(decrypt, in + done, out + done, blocks, bs);
        if (r != CR_OK)
            return r;
        done += blocks * static_cast<size_t>(bs);
    }
    if (done < length)
        r = CfbBytes(decrypt, in + done, out + done, length - done, bs);
    return r;
}

CryptoResult cSymAlg::CfbEncrypt(const uint8_t* in, uint8_t* out, size_t length)
{
    return Cfb(false, in, out, length);
}

CryptoResult cSymAlg::CfbDecrypt(const uint8_t* in, uint8_t* out, size_t length)
{
    return Cfb(true, in, out, length);
}

CryptoResult cSymAlg::CfbInitEncrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length)
{
    const CryptoResult r = CfbInit(iv);
    return r != CR_OK ? r : CfbEncrypt(in, out, length);
}

CryptoResult cSymAlg::CfbInitDecrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length)
{
    const CryptoResult r = CfbInit(iv);
    return r != CR_OK ? r : CfbDecrypt(in, out, length);
}

// ---------------------------------------------------------------- CBC

CryptoResult cSymAlg::CbcEncrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length)
{
    size_t bs = 0;
    uint8_t* chain = nullptr;
    const CryptoResult begun = cbcBegin(*this, false, iv, in, out, length, 2, &bs, &chain);
    if (begun != CR_OK)
        return begun;
    for (size_t off = 0; off < length; off += bs) {
        xorInto(chain, chain, in + off, bs);
        EncryptBlocks(chain, out + off, bs);
        std::memcpy(chain, out + off, bs);
    }
    mem_secureFree(chain);
    return CR_OK;
}

CryptoResult cSymAlg::CbcDecrypt(const uint8_t* iv, const uint8_t* in, uint8_t* out, size_t length)
{
    // Chaining block, the kept ciphertext block, and a run of decrypted
    // blocks (several blocks per DecryptBlocks call keep a fast cipher busy).
    size_t bs = 0;
    uint8_t* chain = nullptr;
    const CryptoResult begun = cbcBegin(*this, false, iv, in, out, length, 2 + kCbcChunk, &bs, &chain);
    if (begun != CR_OK)
        return begun;
    uint8_t* keep = chain + bs;
    uint8_t* plain = keep + bs;
    size_t blocks = length / bs;
    while (blocks) {
        const size_t k = blocks < kCbcChunk ? blocks : kCbcChunk;
        const size_t n = k * bs;
        DecryptBlocks(in, plain, n);
        std::memcpy(keep, in + n - bs, bs);
        // Backwards, so that in place each ciphertext block is read before
        // its own output overwrites it.
        for (size_t j = k - 1; j > 0; --j)
            xorInto(out + j * bs, plain + j * bs, in + (j - 1) * bs, bs);
        xorInto(out, plain, chain, bs);
        std::memcpy(chain, keep, bs);
        in += n;
        out += n;
        blocks -= k;
    }
    mem_secureFree(chain);
    return CR_OK;
}

CryptoResult cSymAlg::CbcEncryptReversed(const uint8_t* iv, const uint8_t* in, uint8_t* out,
                                         size_t length)
{
    size_t bs = 0;
    uint8_t* chain = nullptr;
    const CryptoResult begun = cbcBegin(*this, true, iv, in, out, length, 2, &bs, &chain);
    if (begun != CR_OK)
        return begun;
    uint8_t* tmp = chain + bs;
    for (size_t off = 0; off < length; off += bs) {
        xorInto(chain, chain, in + off, bs);
        reverseWords(tmp, chain, bs);
        EncryptBlocks(tmp, tmp, bs);
        reverseWords(out + off, tmp, bs);
        std::memcpy(chain, out + off, bs);
    }
    mem_secureFree(chain);
    return CR_OK;
}

CryptoResult cSymAlg::CbcDecryptReversed(const uint8_t* iv, const uint8_t* in, uint8_t* out,
                                         size_t length)
{
    size_t bs = 0;
    uint8_t* chain = nullptr;
    const CryptoResult begun = cbcBegin(*this, true, iv, in, out, length, 3, &bs, &chain);
    if (begun != CR_OK)
        return begun;
    uint8_t* tmp = chain + bs;
    uint8_t* keep = tmp + bs;
    for (size_t off = 0; off < length; off += bs) {
        std::memcpy(keep, in + off, bs);
        reverseWords(tmp, keep, bs);
        DecryptBlocks(tmp, tmp, bs);
        reverseWords(out + off, tmp, bs);
        xorInto(out + off, out + off, chain, bs);
        std::memcpy(chain, keep, bs);
    }
    mem_secureFree(chain);
    return CR_OK;
}

// ---------------------------------------------------------------- routines

CryptoResult symmode_cbcEncrypt(cSymAlg* alg, const uint8_t* iv, const uint8_t* in, uint8_t* out,
                                size_t length)
{
    return alg->CbcEncrypt(iv, in, out, length);
}

CryptoResult symmode_cbcDecrypt(cSymAlg* alg, const uint8_t* iv, const uint8_t* in, uint8_t* out,
                                size_t length)
{
    return alg->CbcDecrypt(iv, in, out, length);
}

CryptoResult symmode_cbcReversedEncrypt(cSymAlg* alg, const uint8_t* iv, const uint8_t* in,
                                        uint8_t* out, size_t length)
{
    return alg->CbcEncryptReversed(iv, in, out, length);
}

CryptoResult symmode_cbcReversedDecrypt(cSymAlg* alg, const uint8_t* iv, const uint8_t* in,
                                        uint8_t* out, size_t length)
{
    return alg->CbcDecryptReversed(iv, in, out, length);
}

CryptoResult symmode_cfbInitEncrypt(cSymAlg* alg, const uint8_t* iv, const uint8_t* in,
                                    uint8_t* out, size_t length)
{
    return alg->CfbInitEncrypt(iv, in, out, length);
}

CryptoResult symmode_cfbInitDecrypt(cSymAlg* alg, const uint8_t* iv, const uint8_t* in,
                                    uint8_t* out, size_t length)
{
    return alg->CfbInitDecrypt(iv, in, out, length);
}
