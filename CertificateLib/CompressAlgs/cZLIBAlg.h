// OpenPGP compression algorithm 2: the zlib stream format (RFC 1950).
#pragma once
#include "CertificateLib/CompressAlgs/CompressAlg.h"

class cCompressZLIB : public cCompressAlg {
public:
    uint32_t Compress(uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen) override;
    uint32_t Decompress(uint8_t* out, uint32_t* ioLen, const uint8_t* in, uint32_t inLen) override;
};
