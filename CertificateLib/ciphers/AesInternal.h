// Instruction-path routines of AES (AesNi.cpp) and the test-only switch.
// Only the AES sources and the tests include this header.
#pragma once
#include <cstddef>
#include <cstdint>

#include "CertificateLib/ciphers/Aes.h"

#if defined(__i386__) || defined(__x86_64__)
#define GS_AES_HAVE_NI 1
// Any alignment of in, out and ks; in and out may coincide.
void aesni_encryptBlock(const uint8_t* in, uint8_t* out, const AesSchedule* ks);
void aesni_decryptBlock(const uint8_t* in, uint8_t* out, const AesSchedule* ks);
void aesni_encryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks, const AesSchedule* ks);
void aesni_decryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks, const AesSchedule* ks);
// Whole-block OpenPGP CFB with the registers updated as the byte-wise loop
// updates them (feedback = last ciphertext block, saved = the one before).
void aesni_cfbEncrypt(uint8_t* feedback, uint8_t* saved, const uint8_t* in, uint8_t* out,
                      size_t blocks, const AesSchedule* ks);
void aesni_cfbDecrypt(uint8_t* feedback, uint8_t* saved, const uint8_t* in, uint8_t* out,
                      size_t blocks, const AesSchedule* ks);
#else
#define GS_AES_HAVE_NI 0
#endif

// Test-only: while on, every block takes the table path. Kept apart from
// the instruction switch, which key set-up sets again; the product never
// calls it.
void aes_testForceTablePath(bool on);
