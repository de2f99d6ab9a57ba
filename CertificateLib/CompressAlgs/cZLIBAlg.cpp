#include "CertificateLib/CompressAlgs/cZLIBAlg.h"

#include <new>
#include <zlib.h>

uint32_t cCompressAlg::Compress(uint8_t*, uint32_t*, const uint8_t*, uint32_t) { return cae_notSupported; }
uint32_t cCompressAlg::Decompress(uint8_t*, uint32_t*, const uint8_t*, uint32_t) { return cae_notSupported; }

uint32_t cCompressZLIB::Compress(uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen)
{
    if (!ioLen)
        return cae_badData;
    // uLongf is 64-bit on some hosts: hand zlib a local and copy it back.
    uLongf produced = *ioLen;
    static const Bytef kEmpty = 0;
    const int rc = compress(out, &produced, in ? in : &kEmpty, inLen);
    switch (rc) {
    case Z_OK:
        *ioLen = static_cast<uint32_t>(produced);
        return cae_ok;
    case Z_BUF_ERROR:
        return cae_bufferTooSmall;
    case Z_MEM_ERROR:
        return cae_noMemory;
    case Z_DATA_ERROR:
    case Z_STREAM_ERROR:
        return cae_badData;
    default:
        return cae_libraryError;
    }
}

uint32_t cCompressZLIB::Decompress(uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen)
{
    if (!ioLen)
        return cae_badData;
    // Without an output there is no room at all.
    Bytef none = 0;
    uLongf produced = out ? *ioLen : 0;
    static const Bytef kEmpty = 0;
    const int rc = uncompress(out ? out : &none, &produced, in ? in : &kEmpty, inLen);
    // zlib reports what it produced on every result; a cut stream shows up
    // as bad data with fewer bytes than the room.
    *ioLen = static_cast<uint32_t>(produced);
    switch (rc) {
    case Z_OK:
        return cae_ok;
    case Z_BUF_ERROR:
        return cae_bufferTooSmall;
    case Z_MEM_ERROR:
        return cae_noMemory;
    case Z_DATA_ERROR:
        return cae_badData;
    default:
        return cae_libraryError;
    }
}

struct cDecompressZLIBStream::State {
    z_stream z;
};

cDecompressZLIBStream::cDecompressZLIBStream(const uint8_t* in, uint32_t inLen)
    : state_(new (std::nothrow) State()), in_(in), inLen_(inLen)
{
}

cDecompressZLIBStream::~cDecompressZLIBStream()
{
    if (state_ && begun_)
        inflateEnd(&state_->z);
    delete state_;
}

uint32_t cDecompressZLIBStream::Continue(uint8_t* out, uint32_t capacity, uint32_t* ioLen)
{
    if (!ioLen || !out || *ioLen > capacity)
        return cae_badData;
    if (!state_)
        return cae_noMemory;
    if (finished_)
        return result_;
    z_stream& z = state_->z;
    static const Bytef kEmpty = 0;
    if (!begun_) {
        z.zalloc = Z_NULL;
        z.zfree = Z_NULL;
        z.opaque = Z_NULL;
        z.next_in = const_cast<Bytef*>(in_ ? in_ : &kEmpty);
        z.avail_in = 0;
        const int rc = inflateInit(&z);
        if (rc != Z_OK) {
            finished_ = true;
            result_ = rc == Z_MEM_ERROR ? cae_noMemory : cae_libraryError;
            return result_;
        }
        begun_ = true;
        // All of the input at once, as the one-shot call hands it over.
        z.next_in = const_cast<Bytef*>(in_ ? in_ : &kEmpty);
        z.avail_in = inLen_;
    }
    const uint32_t before = *ioLen;
    z.next_out = out + before;
    z.avail_out = capacity - before;
    const uLong totalBefore = z.total_out;
    int rc;
    do
        rc = inflate(&z, Z_NO_FLUSH);
    while (rc == Z_OK);
    *ioLen = before + static_cast<uint32_t>(z.total_out - totalBefore);
    // inflate stops with a buffer error both when the room is full and when
    // the input ends early: only a full room is "too small", and only then
    // may the stream go on.
    if (rc == Z_BUF_ERROR && z.avail_out == 0)
        return cae_bufferTooSmall;
    finished_ = true;
    switch (rc) {
    case Z_STREAM_END:
        result_ = cae_ok;
        break;
    case Z_BUF_ERROR:
    case Z_DATA_ERROR:
    case Z_NEED_DICT:
        result_ = cae_badData;
        break;
    case Z_MEM_ERROR:
        result_ = cae_noMemory;
        break;
    default:
        result_ = cae_libraryError;
        break;
    }
    return result_;
}

namespace {

struct CompressEntry {
    uint32_t algorithm;
    cCompressAlg* (*create)();
    uint32_t (*bound)(uint32_t);
    cDecompressStream* (*createStream)(const uint8_t* in, uint32_t inLen);
};

const CompressEntry kCompressRegistry[] = {
    {2, cmp_createZlib, cmp_zlibBound, cmp_createZlibStream},
};

const CompressEntry* findEntry(uint32_t algorithm)
{
    for (const CompressEntry& e : kCompressRegistry)
        if (e.algorithm == algorithm)
            return &e;
    return nullptr;
}

const uint32_t kSupported[] = {2};

} // namespace

cCompressAlg* cmp_createZlib() { return new (std::nothrow) cCompressZLIB(); }

cDecompressStream* cmp_createZlibStream(const uint8_t* in, uint32_t inLen)
{
    return new (std::nothrow) cDecompressZLIBStream(in, inLen);
}

uint32_t cmp_createDecompressStream(cDecompressStream** out, uint32_t algorithm, const uint8_t* in, uint32_t inLen)
{
    if (!out)
        return cae_badData;
    *out = nullptr;
    const CompressEntry* e = findEntry(algorithm);
    if (!e)
        return cae_unknownAlgorithm;
    *out = e->createStream(in, inLen);
    return *out ? cae_ok : cae_noMemory;
}

void cmp_destroyDecompressStream(cDecompressStream* stream) { delete stream; }

uint32_t cmp_zlibBound(uint32_t n)
{
    // Unsigned 32-bit arithmetic: for very large inputs the bound wraps and
    // compression then fails as "too small", so the data goes uncompressed.
    return n * 1001u / 1000u + 12u;
}

uint32_t cmp_create(cCompressAlg** out, uint32_t algorithm)
{
    if (!out)
        return cae_badData;
    *out = nullptr;
    const CompressEntry* e = findEntry(algorithm);
    if (!e)
        return cae_unknownAlgorithm;
    *out = e->create();
    return *out ? cae_ok : cae_noMemory;
}

uint32_t cmp_getBound(uint32_t algorithm, uint32_t inLen)
{
    const CompressEntry* e = findEntry(algorithm);
    return e ? e->bound(inLen) : 0;
}

uint32_t cmp_compress(cCompressAlg* alg, uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen)
{
    return alg ? alg->Compress(out, ioLen, in, inLen) : cae_badData;
}

uint32_t cmp_decompress(cCompressAlg* alg, uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen)
{
    return alg ? alg->Decompress(out, ioLen, in, inLen) : cae_badData;
}

uint32_t cmp_decompressById(uint32_t algorithm, uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen)
{
    cCompressAlg* alg = nullptr;
    const uint32_t rc = cmp_create(&alg, algorithm);
    if (rc != cae_ok)
        return rc;
    const uint32_t r = alg->Decompress(out, ioLen, in, inLen);
    cmp_destroy(alg);
    return r;
}

uint32_t cmp_compressById(uint32_t algorithm, uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen)
{
    cCompressAlg* alg = nullptr;
    const uint32_t rc = cmp_create(&alg, algorithm);
    if (rc != cae_ok)
        return rc;
    const uint32_t r = alg->Compress(out, ioLen, in, inLen);
    cmp_destroy(alg);
    return r;
}

void cmp_destroy(cCompressAlg* alg) { delete alg; }

const char* cmp_getName(uint32_t algorithm)
{
    switch (algorithm) {
    case 1:
        return "ZIP";
    case 2:
        return "ZLIB";
    case 3:
        return "BZip2";
    default:
        return nullptr;
    }
}

uint32_t cmp_getSupported(uint32_t* count, const uint32_t** list)
{
    if (count)
        *count = 1;
    if (list)
        *list = kSupported;
    return cae_ok;
}
