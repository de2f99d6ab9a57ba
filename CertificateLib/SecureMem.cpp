#include "CertificateLib/SecureMem.h"

#include <climits>
#include <cstring>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/platform/Platform.h"

void mem_wipe(void* p, size_t n)
{
    if (!p || n == 0)
        return;
    std::memset(p, 0, n);
    // The barrier tells the compiler the zeroed bytes are still observed, so
    // the memset cannot be removed as a dead store.
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

// ---------------------------------------------------------------- allocator

namespace {
inline uint32_t readTotal(const void* payload)
{
    uint32_t total;
    std::memcpy(&total, static_cast<const uint8_t*>(payload) - 4, 4);
    return total;
}
} // namespace

void* mem_secureAlloc(size_t n)
{
    if (n > SIZE_MAX - kSecureBlockHeader || n + kSecureBlockHeader > UINT32_MAX)
        return nullptr;
    const size_t total = n + kSecureBlockHeader;
    uint8_t* base = static_cast<uint8_t*>(plat_heapAlloc(total));
    if (!base)
        return nullptr;
    std::memset(base, 0, kSecureBlockHeader);
    const uint32_t t = static_cast<uint32_t>(total);
    std::memcpy(base + kSecureBlockHeader - 4, &t, 4);
    return base + kSecureBlockHeader;
}

int mem_getBlockInfo(const void* p, void** base, uint32_t* total)
{
    if (!p)
        return -1;
    if (base)
        *base = const_cast<uint8_t*>(static_cast<const uint8_t*>(p) - kSecureBlockHeader);
    if (total)
        *total = readTotal(p);
    return 0;
}

void mem_secureFree(void* p)
{
    if (!p)
        return;
    uint8_t* base = static_cast<uint8_t*>(p) - kSecureBlockHeader;
    mem_wipe(base, readTotal(p));
    plat_heapFree(base);
}

void* mem_secureRealloc(void* p, size_t n)
{
    const size_t oldSize = p ? readTotal(p) - kSecureBlockHeader : 0;
    if (n == oldSize)
        return p;
    void* q = mem_secureAlloc(n);
    if (!q)
        return nullptr;
    const size_t keep = oldSize < n ? oldSize : n;
    if (keep)
        std::memcpy(q, p, keep);
    mem_secureFree(p);
    return q;
}

CryptoResult mem_copyBounded(void* dst, size_t dstCapacity, const void* src, size_t n)
{
    if (dstCapacity < n)
        return CR_DEST_TOO_SMALL;
    if (!dst || !src)
        return CR_NULL_ARGUMENT;
    if (n)
        std::memmove(dst, src, n);
    return CR_OK;
}

void mem_copy(void* dst, const void* src, size_t n)
{
    if (n)
        std::memcpy(dst, src, n);
}

void mem_set(void* p, int value, size_t n)
{
    if (n)
        std::memset(p, value, n);
}

// ------------------------------------------------------------ cSecureBuffer

cSecureBuffer::cSecureBuffer(size_t n) : tag(kTag), capacity(0), data(nullptr), length(0)
{
    if (n)
        Alloc(n);
}

cSecureBuffer::~cSecureBuffer() { Free(); }

void cSecureBuffer::Wipe()
{
    if (data && length > 0)
        mem_wipe(data, static_cast<size_t>(length));
}

cSecureBuffer& cSecureBuffer::Clear()
{
    Wipe();
    length = 0;
    return *this;
}

cSecureBuffer& cSecureBuffer::Free()
{
    Wipe();
    if (data) {
        plat_globalFree(data);
        data = nullptr;
    }
    length = capacity = 0;
    return *this;
}

uint8_t* cSecureBuffer::Alloc(size_t n)
{
    Free();
    if (n == 0 || n > static_cast<size_t>(INT32_MAX))
        return nullptr;
    // A zeroed block from the heap: for a large one its fresh pages are
    // zero without being touched, so a block that is then filled is written
    // once, not twice.
    uint8_t* block = static_cast<uint8_t*>(plat_globalAllocZeroed(n));
    if (!block)
        return nullptr;
    data = block;
    capacity = length = static_cast<int32_t>(n);
    return data;
}

uint8_t* cSecureBuffer::Assign(const void* src, size_t n)
{
    uint8_t* p = Alloc(n);
    if (p && src)
        std::memcpy(p, src, n);
    return p;
}

uint8_t* cSecureBuffer::Reserve(size_t n)
{
    if (n > static_cast<size_t>(INT32_MAX))
        return nullptr;
    if (capacity == 0) {
        uint8_t* p = Alloc(n);
        length = 0;
        return p;
    }
    if (static_cast<size_t>(capacity) >= n)
        return data;
    // The new block comes zeroed: what lies past the used bytes is zero.
    uint8_t* block = static_cast<uint8_t*>(plat_globalAllocZeroed(n));
    if (!block)
        return nullptr;
    const size_t used = static_cast<size_t>(length);
    std::memcpy(block, data, used);
    mem_wipe(data, used);
    plat_globalFree(data);
    data = block;
    capacity = static_cast<int32_t>(n);
    return data;
}

size_t cSecureBuffer::Append(const void* src, size_t n, bool clearFirst)
{
    if (clearFirst)
        Clear();
    if (n == 0)
        return 0;
    // Sizes reach this from outside input: refuse what would overflow.
    if (n > static_cast<size_t>(INT32_MAX - length))
        return 0;
    const size_t want = static_cast<size_t>(length) + n;
    if (static_cast<size_t>(capacity) < want && !Reserve(want))
        return 0;
    if (src)
        std::memmove(data + length, src, n);
    length += static_cast<int32_t>(n);
    return n;
}

size_t cSecureBuffer::AppendByte(uint8_t b) { return Append(&b, 1); }

size_t cSecureBuffer::AppendInt32(uint32_t v)
{
    uint8_t b[4];
    byteorder::store32le(b, v);
    return Append(b, 4);
}

bool cSecureBuffer::Put(const void* src, size_t n) { return Append(src, n) != 0; }

bool cSecureBuffer::PutByte(uint8_t b) { return Put(&b, 1); }

uint8_t* cSecureBuffer::AppendSpace(size_t n)
{
    const int32_t old = length;
    if (Append(nullptr, n) == 0)
        return nullptr;
    return data + old;
}

void cSecureBuffer::Swap(cSecureBuffer& other)
{
    uint32_t t = tag;
    int32_t c = capacity;
    uint8_t* d = data;
    int32_t l = length;
    tag = other.tag;
    capacity = other.capacity;
    data = other.data;
    length = other.length;
    other.tag = t;
    other.capacity = c;
    other.data = d;
    other.length = l;
}
