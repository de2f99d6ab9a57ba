// Shared pieces of the block-cipher classes: the create function of a class
// whose key schedule lives in the wiping allocator, the release of that
// schedule, the GetSizes body and the electronic-codebook loop.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ciphers/SymAlg.h"

namespace symclass {

// The create function shape: a null key with a non-zero length is refused;
// make() returns a new object (or null); the key is zero-padded to
// fullLength when shorter (the padded copy is wiped and released whatever
// happens); scheduleBytes of wiping memory are allocated into the object's
// schedule member; setup(object, key, schedule) returns false to refuse the
// key. On any failure the object is deleted and null returned.
template <class Alg, class Schedule, typename Make, typename Setup>
cSymAlg* createWithSchedule(const uint8_t* key, size_t keyLength, size_t fullLength, Make make,
                            Schedule* Alg::*schedule, size_t scheduleBytes, Setup setup)
{
    if (!key && keyLength)
        return nullptr;
    Alg* alg = make();
    if (!alg)
        return nullptr;
    const uint8_t* use = nullptr;
    uint8_t* padded = nullptr;
    bool ok = sym_padKey(key, keyLength, fullLength, &use, &padded);
    if (ok) {
        alg->*schedule = static_cast<Schedule*>(mem_secureAlloc(scheduleBytes));
        ok = alg->*schedule && setup(alg, use, alg->*schedule);
    }
    mem_secureFree(padded);
    if (!ok) {
        delete alg;
        return nullptr;
    }
    return alg;
}

// Wipes and releases a schedule from the wiping allocator; leaves it null.
template <class Schedule>
inline void releaseSchedule(Schedule*& schedule)
{
    mem_secureFree(schedule);
    schedule = nullptr;
}

// The GetSizes body: either pointer may be null; always succeeds.
inline int getSizes(int* blockSize, int* keySize, int block, int32_t keyLength)
{
    if (blockSize)
        *blockSize = block;
    if (keySize)
        *keySize = keyLength;
    return 1;
}

// Electronic codebook over whole blocks of Block bytes: CR_NOT_BLOCK_MULTIPLE
// when length is not a multiple, else one block(in, out) call per block, in
// order.
template <size_t Block, typename BlockFn>
inline CryptoResult ecb(const uint8_t* in, uint8_t* out, size_t length, BlockFn block)
{
    if (length % Block != 0)
        return CR_NOT_BLOCK_MULTIPLE;
    for (size_t off = 0; off < length; off += Block)
        block(in + off, out + off);
    return CR_OK;
}

} // namespace symclass
