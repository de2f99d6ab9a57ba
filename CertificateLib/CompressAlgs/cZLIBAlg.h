// OpenPGP compression algorithm 2: the zlib stream format (RFC 1950).
#pragma once
#include "CertificateLib/CompressAlgs/CompressAlg.h"

// Packs and unpacks zlib streams whole, and unpacks them in steps as well. The stepwise class
// holds one zlib state across Continue calls, starts it on the first, and keeps the final result
// so that later valid calls repeat it.
class cCompressZLIB : public cCompressAlg {
public:
    uint32_t Compress(uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen) override;
    uint32_t Decompress(uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen) override;
};

// The zlib stream decompressed in steps (cDecompressStream).
class cDecompressZLIBStream : public cDecompressStream {
public:
    cDecompressZLIBStream(const uint8_t* in, uint32_t inLen);
    ~cDecompressZLIBStream() override;
    uint32_t Continue(uint8_t* out, uint32_t capacity, uint32_t* ioLen) override;

private:
    struct State;
    State* state_;
    const uint8_t* in_;
    uint32_t inLen_;
    bool begun_ = false;
    bool finished_ = false;
    uint32_t result_ = 0;
};
