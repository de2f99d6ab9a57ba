#include "CertificateLib/CompressAlgs/cZLIBAlg.h"

#include <climits>
#include <cstring>
#include <new>
#include <zlib.h>

#include "CertificateLib/SecureMem.h"

uint32_t cCompressAlg::Compress(uint8_t*, uint32_t*, const uint8_t*, uint32_t) { return cae_notSupported; }
uint32_t cCompressAlg::Decompress(uint8_t*, uint32_t*, const uint8_t*, uint32_t) { return cae_notSupported; }

namespace {

// zlib's state and window hold the text: they come from the wiping allocator
// and are zeroed before they go back to the heap.
voidpf wipingAlloc(voidpf, uInt items, uInt size)
{
    if (size != 0 && items > static_cast<size_t>(-1) / size)
        return Z_NULL;
    return mem_secureAlloc(static_cast<size_t>(items) * size);
}

void wipingFree(voidpf, voidpf p) { mem_secureFree(p); }

// zlib's results of a compression as the compression codes.
uint32_t compressResult(int rc)
{
    switch (rc) {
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

void useWipingAllocator(z_stream& s)
{
    std::memset(&s, 0, sizeof s);
    s.zalloc = wipingAlloc;
    s.zfree = wipingFree;
    s.opaque = Z_NULL;
}

} // namespace

uint32_t cCompressZLIB::Compress(uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen)
{
    if (!ioLen)
        return cae_badData;
    static const Bytef kEmpty = 0;
    // The zlib format at the default level with the default window and
    // memory level: the stream zlib's one-shot compress makes, byte for byte.
    z_stream s;
    useWipingAllocator(s);
    int rc = deflateInit(&s, Z_DEFAULT_COMPRESSION);
    if (rc == Z_OK) {
        s.next_in = const_cast<Bytef*>(in ? in : &kEmpty);
        s.avail_in = inLen;
        s.next_out = out;
        s.avail_out = out ? *ioLen : 0;
        // Every input byte is handed over at once, so one call either ends
        // the stream or stops for want of room; a further call with no room
        // left then reports the buffer error.
        do
            rc = deflate(&s, Z_FINISH);
        while (rc == Z_OK);
        const uLong produced = s.total_out;
        deflateEnd(&s);
        if (rc == Z_STREAM_END) {
            *ioLen = static_cast<uint32_t>(produced);
            return cae_ok;
        }
    }
    return compressResult(rc);
}

uint32_t cCompressZLIB::Decompress(uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen)
{
    if (!ioLen)
        return cae_badData;
    static const Bytef kEmpty = 0;
    // Without room (or without an output) one scratch byte tells an empty
    // stream from one that has something to give.
    Bytef scratch = 0;
    const bool noRoom = !out || *ioLen == 0;
    z_stream s;
    useWipingAllocator(s);
    int rc = inflateInit(&s);
    if (rc != Z_OK)
        return rc == Z_MEM_ERROR ? cae_noMemory : cae_libraryError;
    s.next_in = const_cast<Bytef*>(in ? in : &kEmpty);
    s.avail_in = inLen;
    s.next_out = noRoom ? &scratch : out;
    s.avail_out = noRoom ? 1 : *ioLen;
    do
        rc = inflate(&s, Z_NO_FLUSH);
    while (rc == Z_OK);
    const uLong produced = s.total_out;
    const uInt roomLeft = s.avail_out;
    inflateEnd(&s);
    mem_wipe(&scratch, 1);
    // What was produced is reported on every result (a cut stream shows up
    // as bad data with fewer bytes than the room); the scratch byte is none.
    if (!noRoom)
        *ioLen = static_cast<uint32_t>(produced);
    if (rc == Z_STREAM_END)
        return cae_ok;
    // inflate stops with a buffer error both when the room is full and when
    // the input ends early: only a full room is "too small". Without room
    // the stream counts as cut, as zlib's one-shot call has it.
    if (rc == Z_BUF_ERROR)
        return !noRoom && roomLeft == 0 ? cae_bufferTooSmall : cae_badData;
    switch (rc) {
    case Z_MEM_ERROR:
        return cae_noMemory;
    case Z_DATA_ERROR:
    case Z_NEED_DICT:
        return cae_badData;
    default:
        return cae_libraryError;
    }
}

struct cCompressZLIBStream::State {
    z_stream z;
};

cCompressZLIBStream::cCompressZLIBStream(uint8_t* out, uint32_t capacity)
    : state_(new (std::nothrow) State()), out_(out), capacity_(capacity)
{
}

cCompressZLIBStream::~cCompressZLIBStream()
{
    if (state_ && begun_)
        deflateEnd(&state_->z);
    delete state_;
}

uint32_t cCompressZLIBStream::Feed(const uint8_t* in, uint32_t n, bool last)
{
    if (finished_)
        return result_;
    if (!state_ || (n > 0 && !in)) {
        finished_ = true;
        result_ = state_ ? cae_badData : cae_noMemory;
        return result_;
    }
    z_stream& z = state_->z;
    static const Bytef kEmpty = 0;
    if (!begun_) {
        useWipingAllocator(z);
        const int rc = deflateInit(&z, Z_DEFAULT_COMPRESSION);
        if (rc != Z_OK) {
            finished_ = true;
            result_ = compressResult(rc);
            return result_;
        }
        begun_ = true;
        z.next_out = out_;
        z.avail_out = out_ ? capacity_ : 0;
    }
    z.next_in = const_cast<Bytef*>(n > 0 ? in : &kEmpty);
    z.avail_in = n;
    int rc = Z_OK;
    if (last) {
        // As the one-shot call: on until the stream ends or stops for want of
        // room, when a further call reports the buffer error.
        do
            rc = deflate(&z, Z_FINISH);
        while (rc == Z_OK);
    } else {
        // Without a flush deflate takes all of the input while it has room;
        // with the room full, a further call reports the buffer error. (An
        // empty piece is no call at all: deflate would call it an error.)
        while (rc == Z_OK && z.avail_in > 0)
            rc = deflate(&z, Z_NO_FLUSH);
    }
    produced_ = static_cast<uint32_t>(z.total_out);
    if (rc == Z_OK && !last)
        return cae_ok;
    finished_ = true;
    result_ = rc == Z_STREAM_END ? cae_ok : compressResult(rc);
    return result_;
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
        useWipingAllocator(z);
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

cCompressStream* createZlibCompressStream(uint8_t* out, uint32_t capacity)
{
    return new (std::nothrow) cCompressZLIBStream(out, capacity);
}

struct CompressEntry {
    uint32_t algorithm;
    cCompressAlg* (*create)();
    uint32_t (*bound)(uint32_t);
    cDecompressStream* (*createStream)(const uint8_t* in, uint32_t inLen);
    cCompressStream* (*createCompressStream)(uint8_t* out, uint32_t capacity);
};

const CompressEntry kCompressRegistry[] = {
    {2, cmp_createZlib, cmp_zlibBound, cmp_createZlibStream, createZlibCompressStream},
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

namespace {

// An object of the algorithm's registry row, made by make(row): the codes of
// the algorithm object's creator and of both stream creators.
template <typename Object, typename Make>
uint32_t createOfRow(Object** out, uint32_t algorithm, Make make)
{
    if (!out)
        return cae_badData;
    *out = nullptr;
    const CompressEntry* e = findEntry(algorithm);
    if (!e)
        return cae_unknownAlgorithm;
    *out = make(*e);
    return *out ? cae_ok : cae_noMemory;
}

} // namespace

uint32_t cmp_createDecompressStream(cDecompressStream** out, uint32_t algorithm, const uint8_t* in, uint32_t inLen)
{
    return createOfRow(out, algorithm, [&](const CompressEntry& e) { return e.createStream(in, inLen); });
}

void cmp_destroyDecompressStream(cDecompressStream* stream) { delete stream; }

uint32_t cmp_createCompressStream(cCompressStream** out, uint32_t algorithm, uint8_t* output, uint32_t capacity)
{
    return createOfRow(out, algorithm,
                          [&](const CompressEntry& e) { return e.createCompressStream(output, capacity); });
}

void cmp_destroyCompressStream(cCompressStream* stream) { delete stream; }

uint32_t cmp_zlibBound(uint32_t n)
{
    // In 64 bits, so that texts past 4 MB get their real bound; a bound that
    // no buffer can hold (a buffer's length is a signed 32-bit count) is no
    // bound at all, 0, and the caller refuses the text.
    const uint64_t bound = static_cast<uint64_t>(n) * 1001u / 1000u + 12u;
    return bound <= static_cast<uint64_t>(INT32_MAX) ? static_cast<uint32_t>(bound) : 0u;
}

uint32_t cmp_create(cCompressAlg** out, uint32_t algorithm)
{
    return createOfRow(out, algorithm, [](const CompressEntry& e) { return e.create(); });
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
    cCompressAlgHandle alg;
    const uint32_t rc = cmp_create(alg.out(), algorithm);
    return rc != cae_ok ? rc : alg->Decompress(out, ioLen, in, inLen);
}

uint32_t cmp_compressById(uint32_t algorithm, uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen)
{
    cCompressAlgHandle alg;
    const uint32_t rc = cmp_create(alg.out(), algorithm);
    return rc != cae_ok ? rc : alg->Compress(out, ioLen, in, inLen);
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
