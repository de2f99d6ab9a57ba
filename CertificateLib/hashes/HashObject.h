// The shape shared by every registered hash class (internal): one pointer
// to the algorithm context, a wiping-allocator block the object owns, and
// forwarding to the core's initialise, update and final operations. A new
// class is one line deriving from tHashOf plus a factory returning
// makeHash<ThatClass>().
#pragma once
#include <cstdint>
#include <new>

#include "CertificateLib/hashes/HashAlg.h"
#include "CertificateLib/SecureMem.h"

template <typename Ctx, int Size, int (*Init)(Ctx*), int (*Feed)(Ctx*, const void*, uint32_t),
          int (*Finish)(Ctx*, uint8_t*), bool ZeroBeforeRelease>
class tHashOf : public cHashAlg {
public:
    int GetSize() override { return Size; }
    int Update(const void* data, uint32_t len) override { return Feed(ctx_, data, len); }
    int Final(uint8_t* out) override { return Finish(ctx_, out); }
    int Reset() override { return Init(ctx_); }
    ~tHashOf() override
    {
        if (ctx_) {
            if (ZeroBeforeRelease)
                mem_wipe(ctx_, sizeof(Ctx));
            mem_secureFree(ctx_);
            ctx_ = nullptr;
        }
    }

    // Allocates and initialises the context; false when memory ran out.
    bool Open()
    {
        ctx_ = static_cast<Ctx*>(mem_secureAlloc(sizeof(Ctx)));
        if (!ctx_)
            return false;
        Init(ctx_);
        return true;
    }

private:
    Ctx* ctx_ = nullptr;
};

template <class T>
cHashAlg* makeHash()
{
    T* obj = new (std::nothrow) T;
    if (!obj)
        return nullptr;
    if (!obj->Open()) {
        delete obj;
        return nullptr;
    }
    return obj;
}
