// Compression objects over zlib's one-shot calls, keyed by the OpenPGP
// compression algorithm number. Results are the compression codes below,
// separate from CryptoResult.
#pragma once
#include <cstdint>

#include "CertificateLib/ObjectHandle.h"

enum : uint32_t {
    cae_ok = 0,
    cae_bufferTooSmall = 1,
    cae_noMemory = 0x10000,
    cae_badData = 0x10001,
    cae_libraryError = 0x10002,
    cae_notSupported = 0x10003,
    cae_unknownAlgorithm = 0x10004,
};

class cCompressAlg {
public:
    virtual uint32_t Compress(uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen);
    virtual uint32_t Decompress(uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen);
    virtual ~cCompressAlg() = default;
};

// A decompression that goes on into a larger output instead of starting
// over. Each call continues the one stream into out, which holds at its
// start the *ioLen bytes produced so far (the caller may have moved them to a
// larger block) and has room for capacity bytes in all. The result is what
// cCompressAlg::Decompress gives for an output of capacity bytes: cae_ok at
// the stream's end, cae_bufferTooSmall when the output is full first (the
// one result after which a further call goes on), another code on a
// failure; *ioLen becomes the bytes produced in all, on every result.
class cDecompressStream {
public:
    virtual uint32_t Continue(uint8_t* out, uint32_t capacity, uint32_t* ioLen) = 0;
    virtual ~cDecompressStream() = default;
};

cCompressAlg* cmp_createZlib();
cDecompressStream* cmp_createZlibStream(const uint8_t* in, uint32_t inLen);
// n * 1001 / 1000 + 12 without overflow; 0 when that exceeds what a buffer
// can hold (INT32_MAX bytes).
uint32_t cmp_zlibBound(uint32_t n);

uint32_t cmp_create(cCompressAlg** out, uint32_t algorithm);
uint32_t cmp_getBound(uint32_t algorithm, uint32_t inLen);
uint32_t cmp_compress(cCompressAlg* alg, uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen);
uint32_t cmp_decompress(cCompressAlg* alg, uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen);
uint32_t cmp_decompressById(uint32_t algorithm, uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen);
// A stream over the input, which must outlive it: 0x10004 for an unknown
// algorithm number, 0x10000 when it cannot be allocated.
uint32_t cmp_createDecompressStream(cDecompressStream** out, uint32_t algorithm, const uint8_t* in, uint32_t inLen);
void cmp_destroyDecompressStream(cDecompressStream* stream);
uint32_t cmp_compressById(uint32_t algorithm, uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen);
void cmp_destroy(cCompressAlg* alg);

// Owns a compression object: cmp_create(compressor.out(), algorithm); released by cmp_destroy.
typedef cObjectHandle<cCompressAlg, cmp_destroy> cCompressAlgHandle;
// Owns a decompression stream: cmp_createDecompressStream(stream.out(), ...).
typedef cObjectHandle<cDecompressStream, cmp_destroyDecompressStream> cDecompressStreamHandle;
const char* cmp_getName(uint32_t algorithm);
uint32_t cmp_getSupported(uint32_t* count, const uint32_t** list);
