/*
 * Builds the padded blocks that go into an RSA operation and finds the data in blocks that come
 * out of one. Encoding writes the two leading bytes, lets the padding helper fill the middle and
 * add the separator, and then appends the data. Decoding goes the other way: it skips the padding,
 * checks the separator and returns a position inside the caller's block, or a copy in the case of
 * pkcs1_decodeAny. Type 2 blocks passed to pkcs1_decode take a separate path that scans with masks
 * instead of branches. No state is kept between calls.
 */
#include "CertificateLib/pubkey/Pkcs1.h"

#include <cstring>

#include "CertificateLib/ConstantTime.h"
#include "CertificateLib/platform/Platform.h"

// A count of zero succeeds without asking the generator.
bool pkcs1_randomFiller(uint8_t* buf, uint32_t count) { return count == 0 || plat_strongRandom(buf, count); }

bool pkcs1_fillPadding(uint8_t* buf, uint32_t count, bool random)
{
    if (random) {
        if (!pkcs1_randomFiller(buf, count))
            return false;
        // Zero bytes become 1, because a zero inside the padding would be taken for the separator
        // and the data would start too early.
        for (uint32_t i = 0; i < count; ++i)
            if (buf[i] == 0)
                buf[i] = 1;
    } else {
        std::memset(buf, 0xFF, count);
    }
    buf[count] = 0;
    return true;
}

CryptoResult pkcs1_encode(bool random, uint8_t* block, uint32_t k, const uint8_t* data, uint32_t n)
{
    // k < 11 is tested first, otherwise k - 11 would wrap around and let any n through.
    if (!block || k < 11 || n > k - 11)
        return CR_DATA_TOO_LONG;
    block[0] = 0;
    block[1] = random ? 2 : 1;
    // For k = 128 and n = 35 this gives 90 padding bytes, the separator at index 92 and data from
    // 93 to 127.
    const uint32_t pad = k - n - 3;
    if (!pkcs1_fillPadding(block + 2, pad, random)) {
        std::memset(block, 0, k);
        return CR_PKA_FAILED;
    }
    if (n)
        std::memmove(block + 3 + pad, data, n);
    return CR_OK;
}

CryptoResult pkcs1_decodeType2(const uint8_t* block, uint32_t len, uint32_t minData, uint32_t* dataOffset)
{
    if (dataOffset)
        *dataOffset = 0;
    // The length is the modulus length, known to everyone: it may decide.
    if (!block || len > 0x7FFFFFFFu || minData > 0x7FFFFFFFu - 11 || len < 11 + minData)
        return CR_BAD_CHECK;
    // Each mask is all ones for true and zero for false, so results are combined with AND and no
    // branch depends on the block's contents.
    uint32_t good = ct_maskEqual(block[0], 0) & ct_maskEqual(block[1], 2);
    // The first zero byte from index 2 on, found without stopping.
    uint32_t looking = ~0u, separator = 0;
    for (uint32_t i = 2; i < len; ++i) {
        const uint32_t zero = ct_maskEqual(block[i], 0);
        // looking drops to zero at the first zero byte, so just one index is ever merged in: with
        // zeros at 10 and 15, separator stays 10.
        separator |= i & looking & zero;
        looking &= ~zero;
    }
    good &= ~looking;                                     // a separator exists
    good &= ct_maskAtLeast(separator, 10);                // 8 padding bytes or more
    good &= ct_maskAtLeast(len - 1 - separator, minData); // the message that follows
    if (dataOffset)
        *dataOffset = (separator + 1) & good;
    // With good all ones this yields 0, which is CR_OK; with good zero it yields CR_BAD_CHECK.
    return static_cast<CryptoResult>(static_cast<uint32_t>(CR_BAD_CHECK) & ~good);
}

CryptoResult pkcs1_decode(bool type2, const uint8_t* block, uint32_t len, const uint8_t** data, uint32_t* dataLen)
{
    if (!block || len < 3 || block[0] != 0)
        return CR_BAD_CHECK;
    uint32_t i = 2;
    if (block[1] == 1 && !type2) {
        while (i < len && block[i] == 0xFF)
            ++i;
    } else if (block[1] == 2 && type2) {
        uint32_t offset = 0;
        const CryptoResult rc = pkcs1_decodeType2(block, len, 1, &offset);
        if (rc)
            return rc;
        if (data)
            *data = block + offset;
        if (dataLen)
            *dataLen = len - offset;
        return CR_OK;
    } else {
        return CR_BAD_CHECK;
    }
    // The separator must be 00 and leave at least one data byte.
    if (i > len - 2 || block[i] != 0)
        return CR_BAD_CHECK;
    if (data)
        *data = block + i + 1;
    if (dataLen)
        *dataLen = len - i - 1;
    return CR_OK;
}

CryptoResult pkcs1_decodeAny(uint8_t* out, uint32_t* ioLen, const uint8_t* block, uint32_t len)
{
    if (!block || len < 3 || block[0] != 0 || block[1] >= 3)
        return CR_BAD_CHECK;
    uint32_t i = 2;
    uint8_t separator;
    // The third byte tells two layouts of type 1 apart: FF filler ended by 00, or 00 filler ended
    // by FF.
    if (block[1] == 0 || (block[1] == 1 && block[2] == 0xFF)) {
        while (i < len && block[i] == 0xFF)
            ++i;
        separator = 0;
    } else if (block[1] == 1) {
        while (i < len && block[i] == 0)
            ++i;
        separator = 0xFF;
    } else {
        while (i < len && block[i] != 0)
            ++i;
        separator = 0;
    }
    // The position is tested before block[i] is read, and at least one data byte must follow the
    // separator.
    if (i > len - 2 || block[i] != separator)
        return CR_BAD_CHECK;
    if (!ioLen)
        return CR_OK;
    const uint32_t n = len - i - 1;
    if (*ioLen < n || !out) {
        *ioLen = n;
        return CR_BUFFER_TOO_SMALL;
    }
    std::memmove(out, block + i + 1, n);
    *ioLen = n;
    return CR_OK;
}
