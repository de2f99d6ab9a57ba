// The owning handle of the library's objects: a cipher, hash, public-key or
// compression object made by its create function is released through that
// family's destroy function when the handle leaves scope. Each family names
// its handle next to its own header (cSymAlgHandle in SymAlg.h, cHashAlgHandle
// in HashAlg.h, cPKAHandle in Pka.h, cCompressAlgHandle in CompressAlg.h).
#pragma once

template <class T, void (*Destroy)(T*)>
class cObjectHandle {
public:
    cObjectHandle() = default;
    explicit cObjectHandle(T* object) : object_(object) {}
    ~cObjectHandle() { Destroy(object_); }
    cObjectHandle(const cObjectHandle&) = delete;
    cObjectHandle& operator=(const cObjectHandle&) = delete;
    cObjectHandle(cObjectHandle&& other) noexcept : object_(other.release()) {}
    cObjectHandle& operator=(cObjectHandle&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Hands the object over; the handle is left empty.
    T* release()
    {
        T* object = object_;
        object_ = nullptr;
        return object;
    }
    // Destroys the object held and takes the new one (or none).
    void reset(T* object = nullptr)
    {
        if (object == object_)
            return;
        T* old = object_;
        object_ = object;
        Destroy(old);
    }
    // For the create functions that store a new object through a pointer
    // (sym_create(handle.out(), ...)): the object held is destroyed first.
    T** out()
    {
        reset();
        return &object_;
    }

private:
    T* object_ = nullptr;
};
