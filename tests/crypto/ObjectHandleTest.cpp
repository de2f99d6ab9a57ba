// The owning handle of the library's objects: each object is destroyed once,
// through the family's destroy function, whatever path it leaves by; and the
// pool reset empties the random pool at scope end.
#include <gtest/gtest.h>

#include <utility>

#include "CertificateLib/CompressAlgs/CompressAlg.h"
#include "CertificateLib/ObjectHandle.h"
#include "CertificateLib/RandomPool.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "CertificateLib/hashes/HashAlg.h"

namespace {

struct Thing {
    int id;
};

// Destroy calls are counted by Thing id, so a test may use ids 0 to 7 and nothing above.
int g_destroyed[8];

void destroyThing(Thing* t)
{
    // The id is read for the count while the object still exists, so the delete has to come last.
    // A null pointer is not counted.
    if (t)
        ++g_destroyed[t->id];
    delete t;
}

typedef cObjectHandle<Thing, destroyThing> ThingHandle;

class ObjectHandle : public ::testing::Test {
protected:
    // The counters are global and outlive a test, and the tests reuse ids such as 1 and 2, so each
    // one must start from zero.
    void SetUp() override
    {
        for (int& d : g_destroyed)
            d = 0;
    }
};

TEST_F(ObjectHandle, DestroysOnceAtScopeEnd)
{
    {
        ThingHandle h(new Thing{1});
        EXPECT_TRUE(h);
        EXPECT_EQ(h->id, 1);
        EXPECT_EQ(g_destroyed[1], 0);
    }
    EXPECT_EQ(g_destroyed[1], 1);
    {
        ThingHandle empty;
        EXPECT_FALSE(empty);
        EXPECT_EQ(empty.get(), nullptr);
    }
}

TEST_F(ObjectHandle, OutDestroysTheOldObjectFirst)
{
    ThingHandle h(new Thing{1});
    // The slot's address is what a create function would fill. Object 1 goes before the address is
    // handed out, and whatever is stored there belongs to the handle, as object 2 shows.
    Thing** slot = h.out();
    EXPECT_EQ(g_destroyed[1], 1);
    EXPECT_EQ(*slot, nullptr);
    *slot = new Thing{2};
    EXPECT_EQ(h->id, 2);
    h.reset(new Thing{3});
    EXPECT_EQ(g_destroyed[2], 1);
    h.reset(h.get()); // the same object: kept, not destroyed
    EXPECT_EQ(g_destroyed[3], 0);
    h.reset();
    EXPECT_EQ(g_destroyed[3], 1);
    EXPECT_FALSE(h);
}

TEST_F(ObjectHandle, ReleaseAndMoveHandOwnershipOver)
{
    ThingHandle a(new Thing{1});
    // After release nobody owns the object until b takes the raw pointer, so the count stays 0.
    Thing* raw = a.release();
    EXPECT_FALSE(a);
    EXPECT_EQ(g_destroyed[1], 0);
    ThingHandle b(raw);
    ThingHandle c(std::move(b));
    EXPECT_FALSE(b);
    EXPECT_EQ(c->id, 1);
    ThingHandle d(new Thing{2});
    // The assignment destroys object 2, which d held, while object 1 passes through a, b, c and d
    // without being destroyed.
    d = std::move(c);
    EXPECT_EQ(g_destroyed[2], 1);
    EXPECT_EQ(g_destroyed[1], 0);
    EXPECT_EQ(d->id, 1);
}

TEST_F(ObjectHandle, LibraryFamiliesCreateThroughOut)
{
    const uint8_t key[32] = {1, 2, 3};
    cSymAlgHandle cipher;
    // The cipher is created straight into the handle, so a failed assertion further down still
    // destroys it.
    ASSERT_EQ(sym_create(cipher.out(), SYM_AES256, key, sizeof key), CR_OK);
    EXPECT_EQ(sym_getBlockSize(cipher.get()), 16);
    cHashAlgHandle hash;
    ASSERT_EQ(hash_create(hash.out(), HASH_SHA1), CR_OK);
    EXPECT_EQ(hash_getSize(hash.get()), 20);
    cCompressAlgHandle zlib;
    ASSERT_EQ(cmp_create(zlib.out(), 2), cae_ok);
    EXPECT_TRUE(zlib);
}

TEST(PoolReset, EmptiesThePoolAtScopeEnd)
{
    // The array is declared outside the inner scope, so it still exists when the reset runs.
    uint8_t bytes[4] = {1, 2, 3, 4};
    {
        cPoolReset reset;
        rnd_setPool(bytes, sizeof bytes);
        EXPECT_EQ(rnd_pool().size, 4u);
    }
    EXPECT_EQ(rnd_pool().size, 0u);
    EXPECT_EQ(rnd_pool().base, nullptr);
    // With the pool emptied, a request for even one byte is refused.
    uint8_t one = 0;
    EXPECT_EQ(rnd_getBytes(&one, 1), CR_POOL_SHORT);
}

} // namespace
