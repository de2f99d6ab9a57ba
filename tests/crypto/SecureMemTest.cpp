/*
 * Checks a growable byte buffer, the wiping block allocator with its bounded copy helpers, and an
 * owning typed block. The buffer tests follow data pointer, length and capacity through
 * allocation, append, growth, clear and release, since callers rely on when the block moves and
 * which bytes are zero. The allocator tests look at the header in front of the payload and at what
 * a resize keeps. Each test builds its own objects, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "CertificateLib/SecureMem.h"

namespace {

TEST(SecureBuffer, ConstructedEmptyWithTag)
{
    cSecureBuffer b;
    EXPECT_EQ(b.tag, 0x00627470u);
    EXPECT_EQ(b.capacity, 0);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.length, 0);
    // The sized constructor sets length as well as capacity, so its zero bytes count as content at
    // once.
    cSecureBuffer sized(7);
    EXPECT_EQ(sized.capacity, 7);
    EXPECT_EQ(sized.length, 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(sized.data[i], 0);
}

TEST(SecureBuffer, AllocZeroReleasesEarlierBlock)
{
    cSecureBuffer b;
    ASSERT_NE(b.Alloc(16), nullptr);
    EXPECT_EQ(b.Alloc(0), nullptr);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.capacity, 0);
    EXPECT_EQ(b.length, 0);
}

TEST(SecureBuffer, AppendNullSourceAddsZeros)
{
    cSecureBuffer b;
    ASSERT_TRUE(b.Put("abc", 3));
    // A null source is a request for zeros, not an error: 3 bytes plus 5 gives length 8.
    EXPECT_EQ(b.Append(nullptr, 5, false), 5u);
    ASSERT_EQ(b.length, 8);
    EXPECT_EQ(std::memcmp(b.data, "abc", 3), 0);
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(b.data[i], 0);
}

TEST(SecureBuffer, AppendZeroChangesNothing)
{
    cSecureBuffer b;
    ASSERT_TRUE(b.Put("xy", 2));
    uint8_t* before = b.data;
    EXPECT_EQ(b.Append("z", 0), 0u);
    // Put answers false for zero bytes although nothing went wrong, so false alone does not mean
    // that content was lost.
    EXPECT_FALSE(b.Put("z", 0));
    EXPECT_EQ(b.length, 2);
    EXPECT_EQ(b.data, before);
    EXPECT_EQ(b.AppendSpace(0), nullptr);
}

TEST(SecureBuffer, AppendInt32IsLittleEndian)
{
    cSecureBuffer b;
    EXPECT_EQ(b.AppendInt32(0x11223344u), 4u);
    const uint8_t want[4] = {0x44, 0x33, 0x22, 0x11};
    ASSERT_EQ(b.length, 4);
    EXPECT_EQ(std::memcmp(b.data, want, 4), 0);
    EXPECT_EQ(b.AppendByte(0x55), 1u);
    EXPECT_TRUE(b.PutByte(0x66));
    EXPECT_EQ(b.length, 6);
    EXPECT_EQ(b.data[5], 0x66);
}

TEST(SecureBuffer, ClearKeepsCapacityAndZeroesBytes)
{
    cSecureBuffer b;
    ASSERT_TRUE(b.Put("secret!", 7));
    // Clear keeps the block, which is why its old bytes can still be read through this pointer
    // afterwards.
    uint8_t* block = b.data;
    b.Clear();
    EXPECT_EQ(b.length, 0);
    EXPECT_EQ(b.capacity, 7);
    EXPECT_EQ(b.data, block);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(block[i], 0);
    // Refilling within the capacity does not move the block.
    ASSERT_TRUE(b.Put("abc", 3));
    EXPECT_EQ(b.data, block);
}

TEST(SecureBuffer, GrowthIsExact)
{
    cSecureBuffer b;
    ASSERT_NE(b.Alloc(10), nullptr);
    ASSERT_EQ(b.length, 10);
    // Alloc(10) already set the length to 10, so this byte lands at index 10 and the capacity
    // becomes 11, with no rounding up. Four more make 15.
    EXPECT_TRUE(b.PutByte(1));
    EXPECT_EQ(b.capacity, 11);
    EXPECT_EQ(b.length, 11);
    uint8_t* p = b.AppendSpace(4);
    ASSERT_NE(p, nullptr);
    // The new space starts at the old length. The comparison uses b.data as it is after the call,
    // because growth may move the block.
    EXPECT_EQ(p, b.data + 11);
    EXPECT_EQ(b.capacity, 15);
}

TEST(SecureBuffer, ReserveKeepsContentAndZeroTail)
{
    cSecureBuffer b;
    ASSERT_TRUE(b.Put("hello", 5));
    ASSERT_NE(b.Reserve(32), nullptr);
    EXPECT_EQ(b.capacity, 32);
    EXPECT_EQ(b.length, 5);
    EXPECT_EQ(std::memcmp(b.data, "hello", 5), 0);
    for (int i = 5; i < 32; ++i)
        EXPECT_EQ(b.data[i], 0);
    // Reserve on an empty buffer takes the block with length 0.
    cSecureBuffer e;
    ASSERT_NE(e.Reserve(8), nullptr);
    EXPECT_EQ(e.capacity, 8);
    EXPECT_EQ(e.length, 0);
}

TEST(SecureBuffer, OverflowingAppendFailsAndKeepsContent)
{
    cSecureBuffer b;
    ASSERT_TRUE(b.Put("abcd", 4));
    // Here 2,147,483,644 + 4 is one more than INT32_MAX, the smallest append that no longer fits.
    const size_t huge = static_cast<size_t>(INT32_MAX) - 3; // length + n > INT32_MAX
    EXPECT_EQ(b.Append(nullptr, huge), 0u);
    EXPECT_EQ(b.AppendSpace(huge), nullptr);
    EXPECT_EQ(b.Reserve(static_cast<size_t>(INT32_MAX) + 1u), nullptr);
    // In size_t, 4 + SIZE_MAX wraps to 3, so a check made on the wrapped sum would let this
    // through.
    EXPECT_EQ(b.Append(nullptr, SIZE_MAX), 0u);
    EXPECT_EQ(b.length, 4);
    EXPECT_EQ(b.capacity, 4);
    EXPECT_EQ(std::memcmp(b.data, "abcd", 4), 0);
}

TEST(SecureBuffer, FreeTwiceAndAssignAndSwap)
{
    cSecureBuffer a;
    a.Free();
    a.Free();
    ASSERT_NE(a.Assign("12345", 5), nullptr);
    cSecureBuffer b;
    ASSERT_TRUE(b.Put("xy", 2));
    a.Swap(b);
    EXPECT_EQ(a.length, 2);
    EXPECT_EQ(b.length, 5);
    EXPECT_EQ(std::memcmp(a.data, "xy", 2), 0);
    EXPECT_EQ(std::memcmp(b.data, "12345", 5), 0);
    // Swap exchanges block, length and capacity; the tag is the same on both sides.
    EXPECT_EQ(a.tag, cSecureBuffer::kTag);
    b.Free();
    EXPECT_EQ(b.data, nullptr);
}

TEST(SecureBuffer, AppendWithClearFirst)
{
    cSecureBuffer b;
    ASSERT_TRUE(b.Put("old text", 8));
    EXPECT_EQ(b.Append("new", 3, true), 3u);
    EXPECT_EQ(b.length, 3);
    EXPECT_EQ(std::memcmp(b.data, "new", 3), 0);
    // Index 3 is past the length but inside the 8-byte block kept from the first Put.
    EXPECT_EQ(b.data[3], 0); // the rest was wiped
}

TEST(WipingAllocator, HeaderHoldsTotalAndAlignsPayload)
{
    void* p = mem_secureAlloc(40);
    ASSERT_NE(p, nullptr);
    void* base = nullptr;
    uint32_t total = 0;
    EXPECT_EQ(mem_getBlockInfo(p, &base, &total), 0);
    EXPECT_EQ(static_cast<uint8_t*>(p) - static_cast<uint8_t*>(base), 16);
    // 16 header bytes plus 40 payload bytes.
    EXPECT_EQ(total, 56u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(mem_getBlockInfo(p, nullptr, nullptr), 0);
    EXPECT_EQ(mem_getBlockInfo(nullptr, &base, &total), -1);
    mem_secureFree(p);
    mem_secureFree(nullptr);
}

TEST(WipingAllocator, ReallocKeepsBytes)
{
    uint8_t* p = static_cast<uint8_t*>(mem_secureAlloc(8));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "ABCDEFGH", 8);
    // An unchanged size gives the same pointer back, so p is still valid for the next call; after
    // a real resize only the returned pointer may be used.
    EXPECT_EQ(mem_secureRealloc(p, 8), p);
    uint8_t* q = static_cast<uint8_t*>(mem_secureRealloc(p, 20));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(std::memcmp(q, "ABCDEFGH", 8), 0);
    uint32_t total = 0;
    mem_getBlockInfo(q, nullptr, &total);
    EXPECT_EQ(total, 36u);
    uint8_t* r = static_cast<uint8_t*>(mem_secureRealloc(q, 3));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::memcmp(r, "ABC", 3), 0);
    mem_secureFree(r);
    EXPECT_EQ(mem_secureRealloc(nullptr, 0), nullptr);
    // Adding the 16-byte header to SIZE_MAX - 8 would wrap to 7, so the request must be refused
    // before the sum is used.
    EXPECT_EQ(mem_secureAlloc(SIZE_MAX - 8), nullptr);
}

TEST(WipingAllocator, CopyBounded)
{
    uint8_t dst[4] = {};
    // Room is checked before the source: 4 bytes into 3 gives 34 even with a null source, and only
    // with enough room does the null give 22.
    EXPECT_EQ(mem_copyBounded(dst, 3, nullptr, 4), 34);
    EXPECT_EQ(mem_copyBounded(dst, 4, nullptr, 4), 22);
    EXPECT_EQ(mem_copyBounded(nullptr, 4, "abcd", 4), 22);
    EXPECT_EQ(mem_copyBounded(dst, 4, "abcd", 4), 0);
    EXPECT_EQ(std::memcmp(dst, "abcd", 4), 0);
    mem_set(dst, 0x5A, 4);
    EXPECT_EQ(dst[3], 0x5A);
    mem_copy(dst, "wxyz", 2);
    EXPECT_EQ(std::memcmp(dst, "wx\x5A\x5A", 4), 0);
}

TEST(WipingAllocator, SecureBlockOwnsAndFrees)
{
    // The count is in elements, not bytes.
    SecureBlock<uint64_t> limbs(4);
    ASSERT_TRUE(limbs);
    EXPECT_EQ(limbs.count(), 4u);
    limbs[3] = 0x0123456789ABCDEFull;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(limbs.get()) % alignof(uint64_t), 0u);
    limbs.reset();
    EXPECT_FALSE(limbs);
}

} // namespace
