// Secret-keeping memory: the wiping allocator for fixed-size secret blocks
// (key schedules, hash contexts, big-number limbs) and cSecureBuffer, the
// growable byte buffer whose released bytes are always zeroed first.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/CryptoResult.h"

// Zeroes n bytes in a way the compiler cannot drop.
void mem_wipe(void* p, size_t n);

// Wiping allocator: each block carries a 16-byte header whose last 4 bytes
// hold the block's total size (n + 16); the payload is 16-byte offset from
// the heap block, so 64-bit data in it stays aligned as the heap aligns.
enum : size_t { kSecureBlockHeader = 16 };

void* mem_secureAlloc(size_t n);
int mem_getBlockInfo(const void* p, void** base, uint32_t* total);
void mem_secureFree(void* p);
void* mem_secureRealloc(void* p, size_t n);
CryptoResult mem_copyBounded(void* dst, size_t dstCapacity, const void* src, size_t n);
void mem_copy(void* dst, const void* src, size_t n);
void mem_set(void* p, int value, size_t n);

// The growable byte buffer of the whole system. Its four 32-bit fields are
// shared with the key-manager module on the 32-bit build, which fills these
// buffers with key blocks: keep their order and widths. A zeroed record with
// the tag is a valid empty buffer.
struct cSecureBuffer {
    enum : uint32_t { kTag = 0x00627470u }; // "ptb\0"

    uint32_t tag;
    int32_t capacity;
    uint8_t* data;
    int32_t length;

    explicit cSecureBuffer(size_t n = 0);
    ~cSecureBuffer();
    cSecureBuffer(const cSecureBuffer&) = delete;
    cSecureBuffer& operator=(const cSecureBuffer&) = delete;

    void Wipe();
    cSecureBuffer& Clear();
    cSecureBuffer& Free();
    uint8_t* Alloc(size_t n);
    uint8_t* Assign(const void* src, size_t n);
    uint8_t* Reserve(size_t n);
    size_t Append(const void* src, size_t n, bool clearFirst = false);
    size_t AppendByte(uint8_t b);
    size_t AppendInt32(uint32_t v);
    bool Put(const void* src, size_t n);
    bool PutByte(uint8_t b);
    uint8_t* AppendSpace(size_t n);
    void Swap(cSecureBuffer& other);

    uint8_t* begin() const { return data; }
    size_t size() const { return static_cast<size_t>(length); }
    bool empty() const { return length == 0; }
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(cSecureBuffer) == 16, "cSecureBuffer layout is a module boundary");
static_assert(offsetof(cSecureBuffer, tag) == 0, "cSecureBuffer layout");
static_assert(offsetof(cSecureBuffer, capacity) == 4, "cSecureBuffer layout");
static_assert(offsetof(cSecureBuffer, data) == 8, "cSecureBuffer layout");
static_assert(offsetof(cSecureBuffer, length) == 12, "cSecureBuffer layout");
#endif

// Owner of one wiping-allocator block, released (wiped) when it goes out of
// scope.
template <typename T>
class SecureBlock {
public:
    SecureBlock() = default;
    explicit SecureBlock(size_t count)
        : p_(static_cast<T*>(mem_secureAlloc(count * sizeof(T)))), count_(p_ ? count : 0) {}
    ~SecureBlock() { reset(); }
    SecureBlock(const SecureBlock&) = delete;
    SecureBlock& operator=(const SecureBlock&) = delete;
    T* get() const { return p_; }
    T& operator[](size_t i) const { return p_[i]; }
    size_t count() const { return count_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset()
    {
        mem_secureFree(p_);
        p_ = nullptr;
        count_ = 0;
    }
    T* release()
    {
        T* p = p_;
        p_ = nullptr;
        count_ = 0;
        return p;
    }

private:
    T* p_ = nullptr;
    size_t count_ = 0;
};
