// CAST5 in RFC 2144's own byte order (most significant byte first
// everywhere), for checking the shared S-boxes and schedule equations against
// the RFC's vectors. No registry row uses it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/ciphers/Cast5.h"

void cast5_setKeyStandard(size_t keyLength, const uint8_t* key, Cast5Schedule* ks);
void cast5_cryptBlockStandard(const uint8_t* in, uint8_t* out, const Cast5Schedule* ks,
                              int direction);
