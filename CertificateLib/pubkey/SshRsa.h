// The SSH RSA key formats (RFC 4253 "ssh-rsa" public-key blob, OpenSSH
// private-key container and unencrypted private section), read into and
// written from the RSA key records. Readers finish with rsa_checkPublicKey /
// rsa_checkPrivateKey, which hold the shared import checks.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/pubkey/Rsa.h"

// CR_OK and the size; CR_BUFFER_TOO_SMALL with the needed size when *ioLen
// is smaller (out may be null); CR_ARITHMETIC when a number does not fit.
CryptoResult ssh_writeRsaPublicBlob(const RsaPublicKey* key, uint8_t* out, uint32_t* ioLen);
// CR_OK with a new record; CR_WRONG_KEY malformed or not RSA;
// rsa_newPublicKey's code.
CryptoResult ssh_readRsaPublicKey(RsaPublicKey** out, const uint8_t* data, uint32_t len);
// CR_OK with a new record; CR_WRONG_KEY malformed or not RSA;
// rsa_checkPrivateKey's codes.
// comment / commentLen (optional) point into data.
CryptoResult ssh_readRsaPrivateSection(RsaPrivateKey** out, const uint8_t* data, uint32_t len,
                                       const uint8_t** comment, uint32_t* commentLen);
