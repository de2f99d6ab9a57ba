/*
 * Implements the ARIA block cipher: 16-byte blocks under keys of 16, 24 or 32 bytes, with 12, 14
 * or 16 rounds. Key set-up builds a record in secure memory with the round count and two lists of
 * round keys, one per direction; encryption and decryption then run the same unrolled routine and
 * differ only in the list they pass. That works because the diffusion layer is its own inverse and
 * the two substitution layers undo each other. The class owns one record, made by Create through
 * SetKey and wiped and freed by the destructor.
 */
#include "CertificateLib/ciphers/Aria.h"

#include <cstring>
#include <new>

#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/ciphers/SymAlgClass.h"
#include "CertificateLib/ciphers/SymAlgFactories.h"

namespace {

// SB1, SB2 and their inverses SB3, SB4.
alignas(64) const uint8_t kSB1[256] = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};
// An entry changed here has to be changed in kSB4 as well, since decryption relies on the pair
// being exact inverses: kSB2[0x00] is 0xe2, and kSB4[0xe2] is 0x00.
alignas(64) const uint8_t kSB2[256] = {
    0xe2, 0x4e, 0x54, 0xfc, 0x94, 0xc2, 0x4a, 0xcc, 0x62, 0x0d, 0x6a, 0x46, 0x3c, 0x4d, 0x8b, 0xd1,
    0x5e, 0xfa, 0x64, 0xcb, 0xb4, 0x97, 0xbe, 0x2b, 0xbc, 0x77, 0x2e, 0x03, 0xd3, 0x19, 0x59, 0xc1,
    0x1d, 0x06, 0x41, 0x6b, 0x55, 0xf0, 0x99, 0x69, 0xea, 0x9c, 0x18, 0xae, 0x63, 0xdf, 0xe7, 0xbb,
    0x00, 0x73, 0x66, 0xfb, 0x96, 0x4c, 0x85, 0xe4, 0x3a, 0x09, 0x45, 0xaa, 0x0f, 0xee, 0x10, 0xeb,
    0x2d, 0x7f, 0xf4, 0x29, 0xac, 0xcf, 0xad, 0x91, 0x8d, 0x78, 0xc8, 0x95, 0xf9, 0x2f, 0xce, 0xcd,
    0x08, 0x7a, 0x88, 0x38, 0x5c, 0x83, 0x2a, 0x28, 0x47, 0xdb, 0xb8, 0xc7, 0x93, 0xa4, 0x12, 0x53,
    0xff, 0x87, 0x0e, 0x31, 0x36, 0x21, 0x58, 0x48, 0x01, 0x8e, 0x37, 0x74, 0x32, 0xca, 0xe9, 0xb1,
    0xb7, 0xab, 0x0c, 0xd7, 0xc4, 0x56, 0x42, 0x26, 0x07, 0x98, 0x60, 0xd9, 0xb6, 0xb9, 0x11, 0x40,
    0xec, 0x20, 0x8c, 0xbd, 0xa0, 0xc9, 0x84, 0x04, 0x49, 0x23, 0xf1, 0x4f, 0x50, 0x1f, 0x13, 0xdc,
    0xd8, 0xc0, 0x9e, 0x57, 0xe3, 0xc3, 0x7b, 0x65, 0x3b, 0x02, 0x8f, 0x3e, 0xe8, 0x25, 0x92, 0xe5,
    0x15, 0xdd, 0xfd, 0x17, 0xa9, 0xbf, 0xd4, 0x9a, 0x7e, 0xc5, 0x39, 0x67, 0xfe, 0x76, 0x9d, 0x43,
    0xa7, 0xe1, 0xd0, 0xf5, 0x68, 0xf2, 0x1b, 0x34, 0x70, 0x05, 0xa3, 0x8a, 0xd5, 0x79, 0x86, 0xa8,
    0x30, 0xc6, 0x51, 0x4b, 0x1e, 0xa6, 0x27, 0xf6, 0x35, 0xd2, 0x6e, 0x24, 0x16, 0x82, 0x5f, 0xda,
    0xe6, 0x75, 0xa2, 0xef, 0x2c, 0xb2, 0x1c, 0x9f, 0x5d, 0x6f, 0x80, 0x0a, 0x72, 0x44, 0x9b, 0x6c,
    0x90, 0x0b, 0x5b, 0x33, 0x7d, 0x5a, 0x52, 0xf3, 0x61, 0xa1, 0xf7, 0xb0, 0xd6, 0x3f, 0x7c, 0x6d,
    0xed, 0x14, 0xe0, 0xa5, 0x3d, 0x22, 0xb3, 0xf8, 0x89, 0xde, 0x71, 0x1a, 0xaf, 0xba, 0xb5, 0x81,
};
// Undoes kSB1: kSB1[0x00] is 0x63, and kSB3[0x63] is 0x00. Encryption reads this table too,
// because both kinds of round mix forward and inverse tables, so it does not belong to decryption
// alone.
alignas(64) const uint8_t kSB3[256] = {
    0x52, 0x09, 0x6a, 0xd5, 0x30, 0x36, 0xa5, 0x38, 0xbf, 0x40, 0xa3, 0x9e, 0x81, 0xf3, 0xd7, 0xfb,
    0x7c, 0xe3, 0x39, 0x82, 0x9b, 0x2f, 0xff, 0x87, 0x34, 0x8e, 0x43, 0x44, 0xc4, 0xde, 0xe9, 0xcb,
    0x54, 0x7b, 0x94, 0x32, 0xa6, 0xc2, 0x23, 0x3d, 0xee, 0x4c, 0x95, 0x0b, 0x42, 0xfa, 0xc3, 0x4e,
    0x08, 0x2e, 0xa1, 0x66, 0x28, 0xd9, 0x24, 0xb2, 0x76, 0x5b, 0xa2, 0x49, 0x6d, 0x8b, 0xd1, 0x25,
    0x72, 0xf8, 0xf6, 0x64, 0x86, 0x68, 0x98, 0x16, 0xd4, 0xa4, 0x5c, 0xcc, 0x5d, 0x65, 0xb6, 0x92,
    0x6c, 0x70, 0x48, 0x50, 0xfd, 0xed, 0xb9, 0xda, 0x5e, 0x15, 0x46, 0x57, 0xa7, 0x8d, 0x9d, 0x84,
    0x90, 0xd8, 0xab, 0x00, 0x8c, 0xbc, 0xd3, 0x0a, 0xf7, 0xe4, 0x58, 0x05, 0xb8, 0xb3, 0x45, 0x06,
    0xd0, 0x2c, 0x1e, 0x8f, 0xca, 0x3f, 0x0f, 0x02, 0xc1, 0xaf, 0xbd, 0x03, 0x01, 0x13, 0x8a, 0x6b,
    0x3a, 0x91, 0x11, 0x41, 0x4f, 0x67, 0xdc, 0xea, 0x97, 0xf2, 0xcf, 0xce, 0xf0, 0xb4, 0xe6, 0x73,
    0x96, 0xac, 0x74, 0x22, 0xe7, 0xad, 0x35, 0x85, 0xe2, 0xf9, 0x37, 0xe8, 0x1c, 0x75, 0xdf, 0x6e,
    0x47, 0xf1, 0x1a, 0x71, 0x1d, 0x29, 0xc5, 0x89, 0x6f, 0xb7, 0x62, 0x0e, 0xaa, 0x18, 0xbe, 0x1b,
    0xfc, 0x56, 0x3e, 0x4b, 0xc6, 0xd2, 0x79, 0x20, 0x9a, 0xdb, 0xc0, 0xfe, 0x78, 0xcd, 0x5a, 0xf4,
    0x1f, 0xdd, 0xa8, 0x33, 0x88, 0x07, 0xc7, 0x31, 0xb1, 0x12, 0x10, 0x59, 0x27, 0x80, 0xec, 0x5f,
    0x60, 0x51, 0x7f, 0xa9, 0x19, 0xb5, 0x4a, 0x0d, 0x2d, 0xe5, 0x7a, 0x9f, 0x93, 0xc9, 0x9c, 0xef,
    0xa0, 0xe0, 0x3b, 0x4d, 0xae, 0x2a, 0xf5, 0xb0, 0xc8, 0xeb, 0xbb, 0x3c, 0x83, 0x53, 0x99, 0x61,
    0x17, 0x2b, 0x04, 0x7e, 0xba, 0x77, 0xd6, 0x26, 0xe1, 0x69, 0x14, 0x63, 0x55, 0x21, 0x0c, 0x7d,
};
// Undoes kSB2 in the way kSB3 undoes kSB1. With the 64-byte alignment each of the four tables
// fills exactly four 64-byte units and does not spill into a fifth. A wrong entry in one table
// would spoil the blocks that happen to reach it and leave others right, so a test with a few
// blocks may not show it.
alignas(64) const uint8_t kSB4[256] = {
    0x30, 0x68, 0x99, 0x1b, 0x87, 0xb9, 0x21, 0x78, 0x50, 0x39, 0xdb, 0xe1, 0x72, 0x09, 0x62, 0x3c,
    0x3e, 0x7e, 0x5e, 0x8e, 0xf1, 0xa0, 0xcc, 0xa3, 0x2a, 0x1d, 0xfb, 0xb6, 0xd6, 0x20, 0xc4, 0x8d,
    0x81, 0x65, 0xf5, 0x89, 0xcb, 0x9d, 0x77, 0xc6, 0x57, 0x43, 0x56, 0x17, 0xd4, 0x40, 0x1a, 0x4d,
    0xc0, 0x63, 0x6c, 0xe3, 0xb7, 0xc8, 0x64, 0x6a, 0x53, 0xaa, 0x38, 0x98, 0x0c, 0xf4, 0x9b, 0xed,
    0x7f, 0x22, 0x76, 0xaf, 0xdd, 0x3a, 0x0b, 0x58, 0x67, 0x88, 0x06, 0xc3, 0x35, 0x0d, 0x01, 0x8b,
    0x8c, 0xc2, 0xe6, 0x5f, 0x02, 0x24, 0x75, 0x93, 0x66, 0x1e, 0xe5, 0xe2, 0x54, 0xd8, 0x10, 0xce,
    0x7a, 0xe8, 0x08, 0x2c, 0x12, 0x97, 0x32, 0xab, 0xb4, 0x27, 0x0a, 0x23, 0xdf, 0xef, 0xca, 0xd9,
    0xb8, 0xfa, 0xdc, 0x31, 0x6b, 0xd1, 0xad, 0x19, 0x49, 0xbd, 0x51, 0x96, 0xee, 0xe4, 0xa8, 0x41,
    0xda, 0xff, 0xcd, 0x55, 0x86, 0x36, 0xbe, 0x61, 0x52, 0xf8, 0xbb, 0x0e, 0x82, 0x48, 0x69, 0x9a,
    0xe0, 0x47, 0x9e, 0x5c, 0x04, 0x4b, 0x34, 0x15, 0x79, 0x26, 0xa7, 0xde, 0x29, 0xae, 0x92, 0xd7,
    0x84, 0xe9, 0xd2, 0xba, 0x5d, 0xf3, 0xc5, 0xb0, 0xbf, 0xa4, 0x3b, 0x71, 0x44, 0x46, 0x2b, 0xfc,
    0xeb, 0x6f, 0xd5, 0xf6, 0x14, 0xfe, 0x7c, 0x70, 0x5a, 0x7d, 0xfd, 0x2f, 0x18, 0x83, 0x16, 0xa5,
    0x91, 0x1f, 0x05, 0x95, 0x74, 0xa9, 0xc1, 0x5b, 0x4a, 0x85, 0x6d, 0x13, 0x07, 0x4f, 0x4e, 0x45,
    0xb2, 0x0f, 0xc9, 0x1c, 0xa6, 0xbc, 0xec, 0x73, 0x90, 0x7b, 0xcf, 0x59, 0x8f, 0xa1, 0xf9, 0x2d,
    0xf2, 0xb1, 0x00, 0x94, 0x37, 0x9f, 0xd0, 0x2e, 0x9c, 0x6e, 0x28, 0x3f, 0x80, 0xf0, 0x3d, 0xd3,
    0x25, 0x8a, 0xb5, 0xe7, 0x42, 0xb3, 0xc7, 0xea, 0xf7, 0x4c, 0x11, 0x33, 0x03, 0xa2, 0xac, 0x60,
};

// The key-schedule constants C1, C2, C3.
const uint8_t kC[3][16] = {
    {0x51, 0x7c, 0xc1, 0xb7, 0x27, 0x22, 0x0a, 0x94, 0xfe, 0x13, 0xab, 0xe8, 0xfa, 0x9a, 0x6e, 0xe0},
    {0x6d, 0xb1, 0x4a, 0xcc, 0x9e, 0x21, 0xc8, 0x20, 0xff, 0x28, 0xb1, 0xd5, 0xef, 0x5d, 0xe2, 0xb0},
    {0xdb, 0x92, 0x37, 0x1d, 0x21, 0x26, 0xe9, 0x70, 0x03, 0x24, 0x97, 0x75, 0x04, 0xe8, 0xc9, 0x0e},
};

// The diffusion layer: each output byte the XOR of seven input bytes.
inline void ariaA(const uint8_t* x, uint8_t* y)
{
    // x and y have to be different buffers: y[0] is stored first, while x[0] is still needed for
    // y[3], y[4] and five more outputs. The callers keep to this by passing a local array, or a
    // key from the other round key list.
    y[0] = x[3] ^ x[4] ^ x[6] ^ x[8] ^ x[9] ^ x[13] ^ x[14];
    y[1] = x[2] ^ x[5] ^ x[7] ^ x[8] ^ x[9] ^ x[12] ^ x[15];
    y[2] = x[1] ^ x[4] ^ x[6] ^ x[10] ^ x[11] ^ x[12] ^ x[15];
    y[3] = x[0] ^ x[5] ^ x[7] ^ x[10] ^ x[11] ^ x[13] ^ x[14];
    // Input byte j reaches output byte i exactly when input byte i reaches output byte j: y[4]
    // reads x[0], and y[0] reads x[4]. This symmetry is a quick check after a row has been edited.
    y[4] = x[0] ^ x[2] ^ x[5] ^ x[8] ^ x[11] ^ x[14] ^ x[15];
    y[5] = x[1] ^ x[3] ^ x[4] ^ x[9] ^ x[10] ^ x[14] ^ x[15];
    y[6] = x[0] ^ x[2] ^ x[7] ^ x[9] ^ x[10] ^ x[12] ^ x[13];
    y[7] = x[1] ^ x[3] ^ x[6] ^ x[8] ^ x[11] ^ x[12] ^ x[13];
    // Applied twice, the layer gives back its input. Take x[0] = 1 and the rest 0: y[3], y[4],
    // y[6], y[8], y[9], y[13] and y[14] become 1. Run again on that result, y[0] XORs exactly
    // these seven and is 1, while y[1] meets two of them, bytes 8 and 9, which cancel to 0.
    // Decryption depends on this, and so does the way key set-up makes the decryption keys.
    y[8] = x[0] ^ x[1] ^ x[4] ^ x[7] ^ x[10] ^ x[13] ^ x[15];
    y[9] = x[0] ^ x[1] ^ x[5] ^ x[6] ^ x[11] ^ x[12] ^ x[14];
    y[10] = x[2] ^ x[3] ^ x[5] ^ x[6] ^ x[8] ^ x[13] ^ x[15];
    y[11] = x[2] ^ x[3] ^ x[4] ^ x[7] ^ x[9] ^ x[12] ^ x[14];
    // From here on a byte also feeds itself: y[12] reads x[12], and so on to y[15], which is not
    // so for y[0] to y[11]. When all sixteen inputs hold the same value v, each output is v as
    // well, because seven is an odd number of terms and the pairs cancel.
    y[12] = x[1] ^ x[2] ^ x[6] ^ x[7] ^ x[9] ^ x[11] ^ x[12];
    y[13] = x[0] ^ x[3] ^ x[6] ^ x[7] ^ x[8] ^ x[10] ^ x[13];
    y[14] = x[0] ^ x[3] ^ x[4] ^ x[5] ^ x[9] ^ x[11] ^ x[14];
    y[15] = x[1] ^ x[2] ^ x[4] ^ x[5] ^ x[8] ^ x[10] ^ x[15];
}

// Odd round: key, SB1 SB2 SB3 SB4 repeated, diffusion.
inline void ariaFO(uint8_t* x, const uint8_t* k)
{
    // The substituted bytes go into t and not back into x, because ariaA needs its input and
    // output apart. x then receives the result, so for the caller the round works in place and the
    // old state is lost.
    uint8_t t[16];
    // Position modulo 4 picks the table. Both operands are bytes, so the index stays within
    // 0..255. With x[0] = 0x12 and k[0] = 0x51 the index is 0x43, and t[0] becomes 0x1a.
    for (int i = 0; i < 16; i += 4) {
        t[i] = kSB1[x[i] ^ k[i]];
        t[i + 1] = kSB2[x[i + 1] ^ k[i + 1]];
        t[i + 2] = kSB3[x[i + 2] ^ k[i + 2]];
        t[i + 3] = kSB4[x[i + 3] ^ k[i + 3]];
    }
    // Key set-up is the user of this function, with a constant in the place of k. The block
    // routines carry their own unrolled copy of the round, so a change to the round has to be made
    // there too.
    ariaA(t, x);
}

// Even round: key, SB3 SB4 SB1 SB2 repeated, diffusion.
inline void ariaFE(uint8_t* x, const uint8_t* k)
{
    // Kept apart from x for the same reason as in ariaFO.
    uint8_t t[16];
    for (int i = 0; i < 16; i += 4) {
        // The table order is that of the odd round moved by two places, so at each position this
        // layer inverts the odd one. At position 0 an odd round takes 0x43 to 0x1a through kSB1,
        // and kSB3 here takes 0x1a back to 0x43.
        t[i] = kSB3[x[i] ^ k[i]];
        t[i + 1] = kSB4[x[i + 1] ^ k[i + 1]];
        t[i + 2] = kSB1[x[i + 2] ^ k[i + 2]];
        t[i + 3] = kSB2[x[i + 3] ^ k[i + 3]];
    }
    // Key set-up runs this round once, as the middle one of its three steps, between two odd
    // rounds.
    ariaA(t, x);
}


// Each routine copies the input block into sixteen byte values first (so
// in and out may be the same buffer) and writes the output at the end.
void aria12(const uint8_t (*k)[16], const uint8_t* in, uint8_t* out)
{
    // The bytes are widened to 32 bits, yet each value stays within 0..255: table entries are
    // bytes, and the XOR of bytes is a byte again. The indexes below therefore need no mask. k
    // must hold thirteen round keys, k[0] to k[12]. It may be the encryption or the decryption
    // list, and nothing in this routine tells the two apart.
    uint32_t x0 = in[0], x1 = in[1], x2 = in[2], x3 = in[3], x4 = in[4], x5 = in[5], x6 = in[6], x7 = in[7], x8 = in[8], x9 = in[9], x10 = in[10], x11 = in[11], x12 = in[12], x13 = in[13], x14 = in[14], x15 = in[15];
    // round 1
    {
        // The table follows the position, as in ariaFO. Where the state and the round key agree in
        // all sixteen bytes, every index is 0, so t0 to t3 are 0x63, 0xe2, 0x52 and 0x30, and
        // these four values repeat in t4 to t15.
        const uint32_t t0 = kSB1[x0 ^ k[0][0]];
        const uint32_t t1 = kSB2[x1 ^ k[0][1]];
        const uint32_t t2 = kSB3[x2 ^ k[0][2]];
        const uint32_t t3 = kSB4[x3 ^ k[0][3]];
        const uint32_t t4 = kSB1[x4 ^ k[0][4]];
        const uint32_t t5 = kSB2[x5 ^ k[0][5]];
        const uint32_t t6 = kSB3[x6 ^ k[0][6]];
        const uint32_t t7 = kSB4[x7 ^ k[0][7]];
        const uint32_t t8 = kSB1[x8 ^ k[0][8]];
        const uint32_t t9 = kSB2[x9 ^ k[0][9]];
        const uint32_t t10 = kSB3[x10 ^ k[0][10]];
        const uint32_t t11 = kSB4[x11 ^ k[0][11]];
        const uint32_t t12 = kSB1[x12 ^ k[0][12]];
        const uint32_t t13 = kSB2[x13 ^ k[0][13]];
        const uint32_t t14 = kSB3[x14 ^ k[0][14]];
        const uint32_t t15 = kSB4[x15 ^ k[0][15]];
        // Written out from ariaA row by row, with t as its input and x as its output. It has to
        // stay identical to ariaA, because key set-up sends the decryption keys through that
        // function and they fit only if both compute the same map. The assignments read t alone,
        // so their order does not matter. For the case of index 0 above, x0 = 0x30 ^ 0x63 ^ 0x52 ^
        // 0x63 ^ 0xe2 ^ 0xe2 ^ 0x52 = 0x30.
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 2
    {
        // Even rounds start the table order at kSB3. With x0 = 0x10 and k[1][0] = 0x42 the index
        // is 0x52 and t0 becomes 0x48; kSB1, which an odd round has at this position, takes 0x48
        // back to 0x52.
        const uint32_t t0 = kSB3[x0 ^ k[1][0]];
        const uint32_t t1 = kSB4[x1 ^ k[1][1]];
        const uint32_t t2 = kSB1[x2 ^ k[1][2]];
        const uint32_t t3 = kSB2[x3 ^ k[1][3]];
        const uint32_t t4 = kSB3[x4 ^ k[1][4]];
        const uint32_t t5 = kSB4[x5 ^ k[1][5]];
        const uint32_t t6 = kSB1[x6 ^ k[1][6]];
        const uint32_t t7 = kSB2[x7 ^ k[1][7]];
        const uint32_t t8 = kSB3[x8 ^ k[1][8]];
        const uint32_t t9 = kSB4[x9 ^ k[1][9]];
        const uint32_t t10 = kSB1[x10 ^ k[1][10]];
        const uint32_t t11 = kSB2[x11 ^ k[1][11]];
        const uint32_t t12 = kSB3[x12 ^ k[1][12]];
        const uint32_t t13 = kSB4[x13 ^ k[1][13]];
        const uint32_t t14 = kSB1[x14 ^ k[1][14]];
        const uint32_t t15 = kSB2[x15 ^ k[1][15]];
        // The diffusion is the same in both kinds of round; the tables alone differ. A change in
        // one input byte of the round, say x5, alters t5 and through it x1, x3, x4, x9, x10, x14
        // and x15, the seven rows that name t5.
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 3
    {
        // Round r takes k[r - 1]. When decrypting, k[2] is dk[2], which key set-up made by sending
        // ek[10] through the diffusion. With twelve rounds, decryption round r undoes the
        // substitution of encryption round 13 - r, here round 10. As 13 is odd, an odd round is
        // thereby matched with an even one, which is what the inverse table orders need.
        const uint32_t t0 = kSB1[x0 ^ k[2][0]];
        const uint32_t t1 = kSB2[x1 ^ k[2][1]];
        const uint32_t t2 = kSB3[x2 ^ k[2][2]];
        const uint32_t t3 = kSB4[x3 ^ k[2][3]];
        const uint32_t t4 = kSB1[x4 ^ k[2][4]];
        const uint32_t t5 = kSB2[x5 ^ k[2][5]];
        const uint32_t t6 = kSB3[x6 ^ k[2][6]];
        const uint32_t t7 = kSB4[x7 ^ k[2][7]];
        const uint32_t t8 = kSB1[x8 ^ k[2][8]];
        const uint32_t t9 = kSB2[x9 ^ k[2][9]];
        const uint32_t t10 = kSB3[x10 ^ k[2][10]];
        const uint32_t t11 = kSB4[x11 ^ k[2][11]];
        const uint32_t t12 = kSB1[x12 ^ k[2][12]];
        const uint32_t t13 = kSB2[x13 ^ k[2][13]];
        const uint32_t t14 = kSB3[x14 ^ k[2][14]];
        const uint32_t t15 = kSB4[x15 ^ k[2][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 4
    {
        // When encrypting, the keys of rounds 1 to 4 share one rotation in key set-up, left by 109
        // bits, and each pairs a different two of the four W values. k[3] is the pair that wraps
        // round: W(3) with the rotated W(0).
        const uint32_t t0 = kSB3[x0 ^ k[3][0]];
        const uint32_t t1 = kSB4[x1 ^ k[3][1]];
        const uint32_t t2 = kSB1[x2 ^ k[3][2]];
        const uint32_t t3 = kSB2[x3 ^ k[3][3]];
        const uint32_t t4 = kSB3[x4 ^ k[3][4]];
        const uint32_t t5 = kSB4[x5 ^ k[3][5]];
        const uint32_t t6 = kSB1[x6 ^ k[3][6]];
        const uint32_t t7 = kSB2[x7 ^ k[3][7]];
        const uint32_t t8 = kSB3[x8 ^ k[3][8]];
        const uint32_t t9 = kSB4[x9 ^ k[3][9]];
        const uint32_t t10 = kSB1[x10 ^ k[3][10]];
        const uint32_t t11 = kSB2[x11 ^ k[3][11]];
        const uint32_t t12 = kSB3[x12 ^ k[3][12]];
        const uint32_t t13 = kSB4[x13 ^ k[3][13]];
        const uint32_t t14 = kSB1[x14 ^ k[3][14]];
        const uint32_t t15 = kSB2[x15 ^ k[3][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 5
    {
        // From here to round 8 the encryption keys use the second rotation, left by 97 bits, on
        // the same four pairs. k[4] starts from W(0) again, as k[0] did, and differs from it only
        // in how far W(1) is turned.
        const uint32_t t0 = kSB1[x0 ^ k[4][0]];
        const uint32_t t1 = kSB2[x1 ^ k[4][1]];
        const uint32_t t2 = kSB3[x2 ^ k[4][2]];
        const uint32_t t3 = kSB4[x3 ^ k[4][3]];
        const uint32_t t4 = kSB1[x4 ^ k[4][4]];
        const uint32_t t5 = kSB2[x5 ^ k[4][5]];
        const uint32_t t6 = kSB3[x6 ^ k[4][6]];
        const uint32_t t7 = kSB4[x7 ^ k[4][7]];
        const uint32_t t8 = kSB1[x8 ^ k[4][8]];
        const uint32_t t9 = kSB2[x9 ^ k[4][9]];
        const uint32_t t10 = kSB3[x10 ^ k[4][10]];
        const uint32_t t11 = kSB4[x11 ^ k[4][11]];
        const uint32_t t12 = kSB1[x12 ^ k[4][12]];
        const uint32_t t13 = kSB2[x13 ^ k[4][13]];
        const uint32_t t14 = kSB3[x14 ^ k[4][14]];
        const uint32_t t15 = kSB4[x15 ^ k[4][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 6
    {
        // The braces give each round its own t0 to t15, so a round cannot pick up a leftover of
        // the one before. What passes from round to round is x0 to x15 and nothing else, which
        // also means that a diffusion row left out would carry the old state byte on without a
        // compiler error.
        const uint32_t t0 = kSB3[x0 ^ k[5][0]];
        const uint32_t t1 = kSB4[x1 ^ k[5][1]];
        const uint32_t t2 = kSB1[x2 ^ k[5][2]];
        const uint32_t t3 = kSB2[x3 ^ k[5][3]];
        const uint32_t t4 = kSB3[x4 ^ k[5][4]];
        const uint32_t t5 = kSB4[x5 ^ k[5][5]];
        const uint32_t t6 = kSB1[x6 ^ k[5][6]];
        const uint32_t t7 = kSB2[x7 ^ k[5][7]];
        const uint32_t t8 = kSB3[x8 ^ k[5][8]];
        const uint32_t t9 = kSB4[x9 ^ k[5][9]];
        const uint32_t t10 = kSB1[x10 ^ k[5][10]];
        const uint32_t t11 = kSB2[x11 ^ k[5][11]];
        const uint32_t t12 = kSB3[x12 ^ k[5][12]];
        const uint32_t t13 = kSB4[x13 ^ k[5][13]];
        const uint32_t t14 = kSB1[x14 ^ k[5][14]];
        const uint32_t t15 = kSB2[x15 ^ k[5][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 7
    {
        // Here the two key lists meet: round 7 takes ek[6] when encrypting and the diffused form
        // of that same ek[6] when decrypting. In the other inner rounds the two directions draw on
        // different entries, for example ek[5] against the diffused ek[7] in round 6.
        const uint32_t t0 = kSB1[x0 ^ k[6][0]];
        const uint32_t t1 = kSB2[x1 ^ k[6][1]];
        const uint32_t t2 = kSB3[x2 ^ k[6][2]];
        const uint32_t t3 = kSB4[x3 ^ k[6][3]];
        const uint32_t t4 = kSB1[x4 ^ k[6][4]];
        const uint32_t t5 = kSB2[x5 ^ k[6][5]];
        const uint32_t t6 = kSB3[x6 ^ k[6][6]];
        const uint32_t t7 = kSB4[x7 ^ k[6][7]];
        const uint32_t t8 = kSB1[x8 ^ k[6][8]];
        const uint32_t t9 = kSB2[x9 ^ k[6][9]];
        const uint32_t t10 = kSB3[x10 ^ k[6][10]];
        const uint32_t t11 = kSB4[x11 ^ k[6][11]];
        const uint32_t t12 = kSB1[x12 ^ k[6][12]];
        const uint32_t t13 = kSB2[x13 ^ k[6][13]];
        const uint32_t t14 = kSB3[x14 ^ k[6][14]];
        const uint32_t t15 = kSB4[x15 ^ k[6][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 8
    {
        // Over two rounds a position meets a table and its inverse: x2 went through kSB3 in round
        // 7 and goes through kSB1 here. They do not cancel, because the diffusion and a round key
        // lie between them.
        const uint32_t t0 = kSB3[x0 ^ k[7][0]];
        const uint32_t t1 = kSB4[x1 ^ k[7][1]];
        const uint32_t t2 = kSB1[x2 ^ k[7][2]];
        const uint32_t t3 = kSB2[x3 ^ k[7][3]];
        const uint32_t t4 = kSB3[x4 ^ k[7][4]];
        const uint32_t t5 = kSB4[x5 ^ k[7][5]];
        const uint32_t t6 = kSB1[x6 ^ k[7][6]];
        const uint32_t t7 = kSB2[x7 ^ k[7][7]];
        const uint32_t t8 = kSB3[x8 ^ k[7][8]];
        const uint32_t t9 = kSB4[x9 ^ k[7][9]];
        const uint32_t t10 = kSB1[x10 ^ k[7][10]];
        const uint32_t t11 = kSB2[x11 ^ k[7][11]];
        const uint32_t t12 = kSB3[x12 ^ k[7][12]];
        const uint32_t t13 = kSB4[x13 ^ k[7][13]];
        const uint32_t t14 = kSB1[x14 ^ k[7][14]];
        const uint32_t t15 = kSB2[x15 ^ k[7][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 9
    {
        // The encryption keys of rounds 9 to 12 use the third rotation, left by 61 bits. k[8]
        // again pairs W(0) with W(1), k[9] pairs W(1) with W(2), and so on.
        const uint32_t t0 = kSB1[x0 ^ k[8][0]];
        const uint32_t t1 = kSB2[x1 ^ k[8][1]];
        const uint32_t t2 = kSB3[x2 ^ k[8][2]];
        const uint32_t t3 = kSB4[x3 ^ k[8][3]];
        const uint32_t t4 = kSB1[x4 ^ k[8][4]];
        const uint32_t t5 = kSB2[x5 ^ k[8][5]];
        const uint32_t t6 = kSB3[x6 ^ k[8][6]];
        const uint32_t t7 = kSB4[x7 ^ k[8][7]];
        const uint32_t t8 = kSB1[x8 ^ k[8][8]];
        const uint32_t t9 = kSB2[x9 ^ k[8][9]];
        const uint32_t t10 = kSB3[x10 ^ k[8][10]];
        const uint32_t t11 = kSB4[x11 ^ k[8][11]];
        const uint32_t t12 = kSB1[x12 ^ k[8][12]];
        const uint32_t t13 = kSB2[x13 ^ k[8][13]];
        const uint32_t t14 = kSB3[x14 ^ k[8][14]];
        const uint32_t t15 = kSB4[x15 ^ k[8][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 10
    {
        // When decrypting, this is dk[9], the diffused ek[3], and the tables undo those of
        // encryption round 3. The rule dk[r - 1] = A(ek[13 - r]), with A for the diffusion, holds
        // for rounds 2 to 12; the two outermost keys are taken over without it.
        const uint32_t t0 = kSB3[x0 ^ k[9][0]];
        const uint32_t t1 = kSB4[x1 ^ k[9][1]];
        const uint32_t t2 = kSB1[x2 ^ k[9][2]];
        const uint32_t t3 = kSB2[x3 ^ k[9][3]];
        const uint32_t t4 = kSB3[x4 ^ k[9][4]];
        const uint32_t t5 = kSB4[x5 ^ k[9][5]];
        const uint32_t t6 = kSB1[x6 ^ k[9][6]];
        const uint32_t t7 = kSB2[x7 ^ k[9][7]];
        const uint32_t t8 = kSB3[x8 ^ k[9][8]];
        const uint32_t t9 = kSB4[x9 ^ k[9][9]];
        const uint32_t t10 = kSB1[x10 ^ k[9][10]];
        const uint32_t t11 = kSB2[x11 ^ k[9][11]];
        const uint32_t t12 = kSB3[x12 ^ k[9][12]];
        const uint32_t t13 = kSB4[x13 ^ k[9][13]];
        const uint32_t t14 = kSB1[x14 ^ k[9][14]];
        const uint32_t t15 = kSB2[x15 ^ k[9][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 11
    {
        // The last round with a diffusion. Its output goes straight into the final substitution,
        // which then stands between two round keys, k[11] before it and k[12] after it.
        const uint32_t t0 = kSB1[x0 ^ k[10][0]];
        const uint32_t t1 = kSB2[x1 ^ k[10][1]];
        const uint32_t t2 = kSB3[x2 ^ k[10][2]];
        const uint32_t t3 = kSB4[x3 ^ k[10][3]];
        const uint32_t t4 = kSB1[x4 ^ k[10][4]];
        const uint32_t t5 = kSB2[x5 ^ k[10][5]];
        const uint32_t t6 = kSB3[x6 ^ k[10][6]];
        const uint32_t t7 = kSB4[x7 ^ k[10][7]];
        const uint32_t t8 = kSB1[x8 ^ k[10][8]];
        const uint32_t t9 = kSB2[x9 ^ k[10][9]];
        const uint32_t t10 = kSB3[x10 ^ k[10][10]];
        const uint32_t t11 = kSB4[x11 ^ k[10][11]];
        const uint32_t t12 = kSB1[x12 ^ k[10][12]];
        const uint32_t t13 = kSB2[x13 ^ k[10][13]];
        const uint32_t t14 = kSB3[x14 ^ k[10][14]];
        const uint32_t t15 = kSB4[x15 ^ k[10][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 12: no diffusion, then the last key
    out[0] = static_cast<uint8_t>(kSB3[x0 ^ k[11][0]] ^ k[12][0]);
    // Leaving the diffusion out of the final round makes the routine its own mirror image.
    // Decryption begins by XORing this same last key, dk[0] = ek[12], and the table order of its
    // first round undoes the one used here. This needs an even number of rounds: after an odd
    // number the final tables would be those of round 1, and the second run would not invert them.
    out[1] = static_cast<uint8_t>(kSB4[x1 ^ k[11][1]] ^ k[12][1]);
    out[2] = static_cast<uint8_t>(kSB1[x2 ^ k[11][2]] ^ k[12][2]);
    out[3] = static_cast<uint8_t>(kSB2[x3 ^ k[11][3]] ^ k[12][3]);
    out[4] = static_cast<uint8_t>(kSB3[x4 ^ k[11][4]] ^ k[12][4]);
    out[5] = static_cast<uint8_t>(kSB4[x5 ^ k[11][5]] ^ k[12][5]);
    out[6] = static_cast<uint8_t>(kSB1[x6 ^ k[11][6]] ^ k[12][6]);
    out[7] = static_cast<uint8_t>(kSB2[x7 ^ k[11][7]] ^ k[12][7]);
    out[8] = static_cast<uint8_t>(kSB3[x8 ^ k[11][8]] ^ k[12][8]);
    out[9] = static_cast<uint8_t>(kSB4[x9 ^ k[11][9]] ^ k[12][9]);
    out[10] = static_cast<uint8_t>(kSB1[x10 ^ k[11][10]] ^ k[12][10]);
    out[11] = static_cast<uint8_t>(kSB2[x11 ^ k[11][11]] ^ k[12][11]);
    out[12] = static_cast<uint8_t>(kSB3[x12 ^ k[11][12]] ^ k[12][12]);
    out[13] = static_cast<uint8_t>(kSB4[x13 ^ k[11][13]] ^ k[12][13]);
    out[14] = static_cast<uint8_t>(kSB1[x14 ^ k[11][14]] ^ k[12][14]);
    out[15] = static_cast<uint8_t>(kSB2[x15 ^ k[11][15]] ^ k[12][15]);
}

// Runs the steps of aria12 with two more full rounds, so k must hold fifteen keys, k[0] to k[14].
// ariaRun picks it for records made from 24-byte keys. The count is fixed by the code and not
// checked against k, so a list built for another key length would end on the wrong key.
void aria14(const uint8_t (*k)[16], const uint8_t* in, uint8_t* out)
{
    uint32_t x0 = in[0], x1 = in[1], x2 = in[2], x3 = in[3], x4 = in[4], x5 = in[5], x6 = in[6], x7 = in[7], x8 = in[8], x9 = in[9], x10 = in[10], x11 = in[11], x12 = in[12], x13 = in[13], x14 = in[14], x15 = in[15];
    // round 1
    {
        // With fourteen rounds, decryption round r undoes encryption round 15 - r. Given dk[0] =
        // ek[14], this first round takes off the last key and the substitution of encryption round
        // 14. What is left is the state that entered that round, XORed with ek[13].
        const uint32_t t0 = kSB1[x0 ^ k[0][0]];
        const uint32_t t1 = kSB2[x1 ^ k[0][1]];
        const uint32_t t2 = kSB3[x2 ^ k[0][2]];
        const uint32_t t3 = kSB4[x3 ^ k[0][3]];
        const uint32_t t4 = kSB1[x4 ^ k[0][4]];
        const uint32_t t5 = kSB2[x5 ^ k[0][5]];
        const uint32_t t6 = kSB3[x6 ^ k[0][6]];
        const uint32_t t7 = kSB4[x7 ^ k[0][7]];
        const uint32_t t8 = kSB1[x8 ^ k[0][8]];
        const uint32_t t9 = kSB2[x9 ^ k[0][9]];
        const uint32_t t10 = kSB3[x10 ^ k[0][10]];
        const uint32_t t11 = kSB4[x11 ^ k[0][11]];
        const uint32_t t12 = kSB1[x12 ^ k[0][12]];
        const uint32_t t13 = kSB2[x13 ^ k[0][13]];
        const uint32_t t14 = kSB3[x14 ^ k[0][14]];
        const uint32_t t15 = kSB4[x15 ^ k[0][15]];
        // The diffusion is linear under XOR, so in decryption it turns state ^ ek[13] into
        // A(state) ^ A(ek[13]), with A for the diffusion. Because A is its own inverse, A(state)
        // is what encryption round 13 had before its diffusion. Round 2 XORs dk[1], which is
        // A(ek[13]), and the key part is gone.
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 2
    {
        // In decryption dk[1] has now cancelled the diffused key, and these tables undo the ones
        // of encryption round 13. They leave the input of that round XORed with ek[12], the same
        // form as after the substitution of round 1, so the following rounds repeat the pattern
        // one key further down.
        const uint32_t t0 = kSB3[x0 ^ k[1][0]];
        const uint32_t t1 = kSB4[x1 ^ k[1][1]];
        const uint32_t t2 = kSB1[x2 ^ k[1][2]];
        const uint32_t t3 = kSB2[x3 ^ k[1][3]];
        const uint32_t t4 = kSB3[x4 ^ k[1][4]];
        const uint32_t t5 = kSB4[x5 ^ k[1][5]];
        const uint32_t t6 = kSB1[x6 ^ k[1][6]];
        const uint32_t t7 = kSB2[x7 ^ k[1][7]];
        const uint32_t t8 = kSB3[x8 ^ k[1][8]];
        const uint32_t t9 = kSB4[x9 ^ k[1][9]];
        const uint32_t t10 = kSB1[x10 ^ k[1][10]];
        const uint32_t t11 = kSB2[x11 ^ k[1][11]];
        const uint32_t t12 = kSB3[x12 ^ k[1][12]];
        const uint32_t t13 = kSB4[x13 ^ k[1][13]];
        const uint32_t t14 = kSB1[x14 ^ k[1][14]];
        const uint32_t t15 = kSB2[x15 ^ k[1][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 3
    {
        const uint32_t t0 = kSB1[x0 ^ k[2][0]];
        const uint32_t t1 = kSB2[x1 ^ k[2][1]];
        const uint32_t t2 = kSB3[x2 ^ k[2][2]];
        // Position 3 reads kSB4 in an odd round. x3 = 0xa5 with k[2][3] = 0x0f gives the index
        // 0xaa and the entry 0x3b. An even round reads kSB2 at this position, which takes 0x3b
        // back to 0xaa.
        const uint32_t t3 = kSB4[x3 ^ k[2][3]];
        const uint32_t t4 = kSB1[x4 ^ k[2][4]];
        const uint32_t t5 = kSB2[x5 ^ k[2][5]];
        const uint32_t t6 = kSB3[x6 ^ k[2][6]];
        const uint32_t t7 = kSB4[x7 ^ k[2][7]];
        const uint32_t t8 = kSB1[x8 ^ k[2][8]];
        const uint32_t t9 = kSB2[x9 ^ k[2][9]];
        const uint32_t t10 = kSB3[x10 ^ k[2][10]];
        const uint32_t t11 = kSB4[x11 ^ k[2][11]];
        const uint32_t t12 = kSB1[x12 ^ k[2][12]];
        const uint32_t t13 = kSB2[x13 ^ k[2][13]];
        const uint32_t t14 = kSB3[x14 ^ k[2][14]];
        const uint32_t t15 = kSB4[x15 ^ k[2][15]];
        // If t8 and t9 change by the same bits, x0 and x1, the two rows that name both, stay as
        // they were, while the ten rows that name just one of them change. The table lookups are
        // what breaks this linear behaviour from one round to the next.
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 4
    {
        // The rule for the inner decryption keys with fourteen rounds is dk[r - 1] = A(ek[15 -
        // r]), with A for the diffusion. In this round that gives dk[3] = A(ek[11]), so the round
        // undoes the substitution of encryption round 11.
        const uint32_t t0 = kSB3[x0 ^ k[3][0]];
        const uint32_t t1 = kSB4[x1 ^ k[3][1]];
        const uint32_t t2 = kSB1[x2 ^ k[3][2]];
        const uint32_t t3 = kSB2[x3 ^ k[3][3]];
        const uint32_t t4 = kSB3[x4 ^ k[3][4]];
        const uint32_t t5 = kSB4[x5 ^ k[3][5]];
        const uint32_t t6 = kSB1[x6 ^ k[3][6]];
        const uint32_t t7 = kSB2[x7 ^ k[3][7]];
        const uint32_t t8 = kSB3[x8 ^ k[3][8]];
        const uint32_t t9 = kSB4[x9 ^ k[3][9]];
        const uint32_t t10 = kSB1[x10 ^ k[3][10]];
        const uint32_t t11 = kSB2[x11 ^ k[3][11]];
        const uint32_t t12 = kSB3[x12 ^ k[3][12]];
        const uint32_t t13 = kSB4[x13 ^ k[3][13]];
        const uint32_t t14 = kSB1[x14 ^ k[3][14]];
        const uint32_t t15 = kSB2[x15 ^ k[3][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 5
    {
        const uint32_t t0 = kSB1[x0 ^ k[4][0]];
        const uint32_t t1 = kSB2[x1 ^ k[4][1]];
        const uint32_t t2 = kSB3[x2 ^ k[4][2]];
        const uint32_t t3 = kSB4[x3 ^ k[4][3]];
        const uint32_t t4 = kSB1[x4 ^ k[4][4]];
        const uint32_t t5 = kSB2[x5 ^ k[4][5]];
        const uint32_t t6 = kSB3[x6 ^ k[4][6]];
        const uint32_t t7 = kSB4[x7 ^ k[4][7]];
        const uint32_t t8 = kSB1[x8 ^ k[4][8]];
        const uint32_t t9 = kSB2[x9 ^ k[4][9]];
        const uint32_t t10 = kSB3[x10 ^ k[4][10]];
        const uint32_t t11 = kSB4[x11 ^ k[4][11]];
        const uint32_t t12 = kSB1[x12 ^ k[4][12]];
        const uint32_t t13 = kSB2[x13 ^ k[4][13]];
        const uint32_t t14 = kSB3[x14 ^ k[4][14]];
        const uint32_t t15 = kSB4[x15 ^ k[4][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 6
    {
        // k[5] pairs W(1) with W(2) turned left by 97 bits when encrypting. Key length does not
        // change which W values and which rotation an entry is made from; it changes the W values
        // themselves, through the order of the constants and the second half of the key.
        const uint32_t t0 = kSB3[x0 ^ k[5][0]];
        const uint32_t t1 = kSB4[x1 ^ k[5][1]];
        const uint32_t t2 = kSB1[x2 ^ k[5][2]];
        const uint32_t t3 = kSB2[x3 ^ k[5][3]];
        const uint32_t t4 = kSB3[x4 ^ k[5][4]];
        const uint32_t t5 = kSB4[x5 ^ k[5][5]];
        const uint32_t t6 = kSB1[x6 ^ k[5][6]];
        const uint32_t t7 = kSB2[x7 ^ k[5][7]];
        const uint32_t t8 = kSB3[x8 ^ k[5][8]];
        const uint32_t t9 = kSB4[x9 ^ k[5][9]];
        const uint32_t t10 = kSB1[x10 ^ k[5][10]];
        const uint32_t t11 = kSB2[x11 ^ k[5][11]];
        const uint32_t t12 = kSB3[x12 ^ k[5][12]];
        const uint32_t t13 = kSB4[x13 ^ k[5][13]];
        const uint32_t t14 = kSB1[x14 ^ k[5][14]];
        const uint32_t t15 = kSB2[x15 ^ k[5][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 7
    {
        const uint32_t t0 = kSB1[x0 ^ k[6][0]];
        const uint32_t t1 = kSB2[x1 ^ k[6][1]];
        const uint32_t t2 = kSB3[x2 ^ k[6][2]];
        const uint32_t t3 = kSB4[x3 ^ k[6][3]];
        const uint32_t t4 = kSB1[x4 ^ k[6][4]];
        const uint32_t t5 = kSB2[x5 ^ k[6][5]];
        const uint32_t t6 = kSB3[x6 ^ k[6][6]];
        const uint32_t t7 = kSB4[x7 ^ k[6][7]];
        const uint32_t t8 = kSB1[x8 ^ k[6][8]];
        const uint32_t t9 = kSB2[x9 ^ k[6][9]];
        const uint32_t t10 = kSB3[x10 ^ k[6][10]];
        const uint32_t t11 = kSB4[x11 ^ k[6][11]];
        const uint32_t t12 = kSB1[x12 ^ k[6][12]];
        const uint32_t t13 = kSB2[x13 ^ k[6][13]];
        const uint32_t t14 = kSB3[x14 ^ k[6][14]];
        const uint32_t t15 = kSB4[x15 ^ k[6][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 8
    {
        // Both directions draw on ek[7] here: encryption takes it as it is, decryption takes its
        // diffused form as dk[7]. Before this round decryption uses entries from above ek[7],
        // after it entries from below.
        const uint32_t t0 = kSB3[x0 ^ k[7][0]];
        const uint32_t t1 = kSB4[x1 ^ k[7][1]];
        const uint32_t t2 = kSB1[x2 ^ k[7][2]];
        const uint32_t t3 = kSB2[x3 ^ k[7][3]];
        const uint32_t t4 = kSB3[x4 ^ k[7][4]];
        const uint32_t t5 = kSB4[x5 ^ k[7][5]];
        const uint32_t t6 = kSB1[x6 ^ k[7][6]];
        const uint32_t t7 = kSB2[x7 ^ k[7][7]];
        const uint32_t t8 = kSB3[x8 ^ k[7][8]];
        const uint32_t t9 = kSB4[x9 ^ k[7][9]];
        const uint32_t t10 = kSB1[x10 ^ k[7][10]];
        const uint32_t t11 = kSB2[x11 ^ k[7][11]];
        const uint32_t t12 = kSB3[x12 ^ k[7][12]];
        const uint32_t t13 = kSB4[x13 ^ k[7][13]];
        const uint32_t t14 = kSB1[x14 ^ k[7][14]];
        const uint32_t t15 = kSB2[x15 ^ k[7][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 9
    {
        // After this round five more follow, against three in aria12 and seven in aria16. Up to
        // round 11 the three routines do the same work for the same keys; they differ in where the
        // diffusion is left out and the last key is added.
        const uint32_t t0 = kSB1[x0 ^ k[8][0]];
        const uint32_t t1 = kSB2[x1 ^ k[8][1]];
        const uint32_t t2 = kSB3[x2 ^ k[8][2]];
        const uint32_t t3 = kSB4[x3 ^ k[8][3]];
        const uint32_t t4 = kSB1[x4 ^ k[8][4]];
        const uint32_t t5 = kSB2[x5 ^ k[8][5]];
        const uint32_t t6 = kSB3[x6 ^ k[8][6]];
        const uint32_t t7 = kSB4[x7 ^ k[8][7]];
        const uint32_t t8 = kSB1[x8 ^ k[8][8]];
        const uint32_t t9 = kSB2[x9 ^ k[8][9]];
        const uint32_t t10 = kSB3[x10 ^ k[8][10]];
        const uint32_t t11 = kSB4[x11 ^ k[8][11]];
        const uint32_t t12 = kSB1[x12 ^ k[8][12]];
        const uint32_t t13 = kSB2[x13 ^ k[8][13]];
        const uint32_t t14 = kSB3[x14 ^ k[8][14]];
        const uint32_t t15 = kSB4[x15 ^ k[8][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 10
    {
        const uint32_t t0 = kSB3[x0 ^ k[9][0]];
        const uint32_t t1 = kSB4[x1 ^ k[9][1]];
        const uint32_t t2 = kSB1[x2 ^ k[9][2]];
        const uint32_t t3 = kSB2[x3 ^ k[9][3]];
        const uint32_t t4 = kSB3[x4 ^ k[9][4]];
        const uint32_t t5 = kSB4[x5 ^ k[9][5]];
        const uint32_t t6 = kSB1[x6 ^ k[9][6]];
        const uint32_t t7 = kSB2[x7 ^ k[9][7]];
        const uint32_t t8 = kSB3[x8 ^ k[9][8]];
        const uint32_t t9 = kSB4[x9 ^ k[9][9]];
        const uint32_t t10 = kSB1[x10 ^ k[9][10]];
        const uint32_t t11 = kSB2[x11 ^ k[9][11]];
        const uint32_t t12 = kSB3[x12 ^ k[9][12]];
        const uint32_t t13 = kSB4[x13 ^ k[9][13]];
        const uint32_t t14 = kSB1[x14 ^ k[9][14]];
        const uint32_t t15 = kSB2[x15 ^ k[9][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 11
    {
        const uint32_t t0 = kSB1[x0 ^ k[10][0]];
        const uint32_t t1 = kSB2[x1 ^ k[10][1]];
        const uint32_t t2 = kSB3[x2 ^ k[10][2]];
        const uint32_t t3 = kSB4[x3 ^ k[10][3]];
        const uint32_t t4 = kSB1[x4 ^ k[10][4]];
        const uint32_t t5 = kSB2[x5 ^ k[10][5]];
        const uint32_t t6 = kSB3[x6 ^ k[10][6]];
        const uint32_t t7 = kSB4[x7 ^ k[10][7]];
        const uint32_t t8 = kSB1[x8 ^ k[10][8]];
        const uint32_t t9 = kSB2[x9 ^ k[10][9]];
        const uint32_t t10 = kSB3[x10 ^ k[10][10]];
        const uint32_t t11 = kSB4[x11 ^ k[10][11]];
        const uint32_t t12 = kSB1[x12 ^ k[10][12]];
        const uint32_t t13 = kSB2[x13 ^ k[10][13]];
        const uint32_t t14 = kSB3[x14 ^ k[10][14]];
        const uint32_t t15 = kSB4[x15 ^ k[10][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 12
    {
        // This is where the routine parts from aria12, whose twelfth round has no diffusion and
        // adds k[12] at once. Here it is a full round, and k[12] becomes the key that goes in at
        // the start of round 13.
        const uint32_t t0 = kSB3[x0 ^ k[11][0]];
        const uint32_t t1 = kSB4[x1 ^ k[11][1]];
        const uint32_t t2 = kSB1[x2 ^ k[11][2]];
        const uint32_t t3 = kSB2[x3 ^ k[11][3]];
        const uint32_t t4 = kSB3[x4 ^ k[11][4]];
        const uint32_t t5 = kSB4[x5 ^ k[11][5]];
        const uint32_t t6 = kSB1[x6 ^ k[11][6]];
        const uint32_t t7 = kSB2[x7 ^ k[11][7]];
        const uint32_t t8 = kSB3[x8 ^ k[11][8]];
        const uint32_t t9 = kSB4[x9 ^ k[11][9]];
        const uint32_t t10 = kSB1[x10 ^ k[11][10]];
        const uint32_t t11 = kSB2[x11 ^ k[11][11]];
        const uint32_t t12 = kSB3[x12 ^ k[11][12]];
        const uint32_t t13 = kSB4[x13 ^ k[11][13]];
        const uint32_t t14 = kSB1[x14 ^ k[11][14]];
        const uint32_t t15 = kSB2[x15 ^ k[11][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 13
    {
        // When encrypting, k[12] is the first key made with the fourth rotation, left by 31 bits,
        // and pairs W(0) with W(1). When decrypting, it is the diffused ek[2].
        const uint32_t t0 = kSB1[x0 ^ k[12][0]];
        const uint32_t t1 = kSB2[x1 ^ k[12][1]];
        const uint32_t t2 = kSB3[x2 ^ k[12][2]];
        const uint32_t t3 = kSB4[x3 ^ k[12][3]];
        const uint32_t t4 = kSB1[x4 ^ k[12][4]];
        const uint32_t t5 = kSB2[x5 ^ k[12][5]];
        const uint32_t t6 = kSB3[x6 ^ k[12][6]];
        const uint32_t t7 = kSB4[x7 ^ k[12][7]];
        const uint32_t t8 = kSB1[x8 ^ k[12][8]];
        const uint32_t t9 = kSB2[x9 ^ k[12][9]];
        const uint32_t t10 = kSB3[x10 ^ k[12][10]];
        const uint32_t t11 = kSB4[x11 ^ k[12][11]];
        const uint32_t t12 = kSB1[x12 ^ k[12][12]];
        const uint32_t t13 = kSB2[x13 ^ k[12][13]];
        const uint32_t t14 = kSB3[x14 ^ k[12][14]];
        const uint32_t t15 = kSB4[x15 ^ k[12][15]];
        // The last diffusion in this routine. When decrypting, its output holds the diffused ek[1]
        // as a mask, and dk[13] takes that mask off at the start of the final round. A diffusion
        // added to round 14 would shift this matching of keys and rounds, and decryption would no
        // longer fit.
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 14: no diffusion, then the last key
    out[0] = static_cast<uint8_t>(kSB3[x0 ^ k[13][0]] ^ k[14][0]);
    // k[13] goes in before the table and k[14] after it. If x1 ^ k[13][1] is 0x00, the entry is
    // 0x30, and with k[14][1] = 0x0f the output byte is 0x3f. Key set-up also fills ek[15] and
    // ek[16], which are not read with fourteen rounds.
    out[1] = static_cast<uint8_t>(kSB4[x1 ^ k[13][1]] ^ k[14][1]);
    out[2] = static_cast<uint8_t>(kSB1[x2 ^ k[13][2]] ^ k[14][2]);
    out[3] = static_cast<uint8_t>(kSB2[x3 ^ k[13][3]] ^ k[14][3]);
    out[4] = static_cast<uint8_t>(kSB3[x4 ^ k[13][4]] ^ k[14][4]);
    out[5] = static_cast<uint8_t>(kSB4[x5 ^ k[13][5]] ^ k[14][5]);
    out[6] = static_cast<uint8_t>(kSB1[x6 ^ k[13][6]] ^ k[14][6]);
    out[7] = static_cast<uint8_t>(kSB2[x7 ^ k[13][7]] ^ k[14][7]);
    out[8] = static_cast<uint8_t>(kSB3[x8 ^ k[13][8]] ^ k[14][8]);
    out[9] = static_cast<uint8_t>(kSB4[x9 ^ k[13][9]] ^ k[14][9]);
    out[10] = static_cast<uint8_t>(kSB1[x10 ^ k[13][10]] ^ k[14][10]);
    out[11] = static_cast<uint8_t>(kSB2[x11 ^ k[13][11]] ^ k[14][11]);
    out[12] = static_cast<uint8_t>(kSB3[x12 ^ k[13][12]] ^ k[14][12]);
    out[13] = static_cast<uint8_t>(kSB4[x13 ^ k[13][13]] ^ k[14][13]);
    out[14] = static_cast<uint8_t>(kSB1[x14 ^ k[13][14]] ^ k[14][14]);
    out[15] = static_cast<uint8_t>(kSB2[x15 ^ k[13][15]] ^ k[14][15]);
}

// Sixteen rounds with seventeen keys, k[0] to k[16], which is the whole of the list that key
// set-up writes. aria_setKey stores this count for 32-byte keys, and ariaRun also comes here for a
// count that is neither 12 nor 14.
void aria16(const uint8_t (*k)[16], const uint8_t* in, uint8_t* out)
{
    uint32_t x0 = in[0], x1 = in[1], x2 = in[2], x3 = in[3], x4 = in[4], x5 = in[5], x6 = in[6], x7 = in[7], x8 = in[8], x9 = in[9], x10 = in[10], x11 = in[11], x12 = in[12], x13 = in[13], x14 = in[14], x15 = in[15];
    // round 1
    {
        // With sixteen rounds, decryption round r undoes encryption round 17 - r. dk[0] is ek[16],
        // so in decryption this round takes off the final key and then the substitution of
        // encryption round 16.
        const uint32_t t0 = kSB1[x0 ^ k[0][0]];
        const uint32_t t1 = kSB2[x1 ^ k[0][1]];
        const uint32_t t2 = kSB3[x2 ^ k[0][2]];
        const uint32_t t3 = kSB4[x3 ^ k[0][3]];
        const uint32_t t4 = kSB1[x4 ^ k[0][4]];
        const uint32_t t5 = kSB2[x5 ^ k[0][5]];
        const uint32_t t6 = kSB3[x6 ^ k[0][6]];
        const uint32_t t7 = kSB4[x7 ^ k[0][7]];
        const uint32_t t8 = kSB1[x8 ^ k[0][8]];
        const uint32_t t9 = kSB2[x9 ^ k[0][9]];
        const uint32_t t10 = kSB3[x10 ^ k[0][10]];
        const uint32_t t11 = kSB4[x11 ^ k[0][11]];
        const uint32_t t12 = kSB1[x12 ^ k[0][12]];
        const uint32_t t13 = kSB2[x13 ^ k[0][13]];
        const uint32_t t14 = kSB3[x14 ^ k[0][14]];
        const uint32_t t15 = kSB4[x15 ^ k[0][15]];
        // A case that can be checked by hand: when t repeats 0x63, 0xe2, 0x52, 0x30, six of the
        // seven terms in a row cancel in pairs and one value stays. x0 to x3 become 0x30, 0x52,
        // 0xe2 and 0x63.
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 2
    {
        // In decryption k[1] is the diffused ek[15], which removes the key mask that the diffusion
        // of round 1 has spread over the state. If dk[1] held the plain ek[15], the mask would
        // stay and the block would come out wrong.
        const uint32_t t0 = kSB3[x0 ^ k[1][0]];
        const uint32_t t1 = kSB4[x1 ^ k[1][1]];
        const uint32_t t2 = kSB1[x2 ^ k[1][2]];
        const uint32_t t3 = kSB2[x3 ^ k[1][3]];
        const uint32_t t4 = kSB3[x4 ^ k[1][4]];
        const uint32_t t5 = kSB4[x5 ^ k[1][5]];
        const uint32_t t6 = kSB1[x6 ^ k[1][6]];
        const uint32_t t7 = kSB2[x7 ^ k[1][7]];
        const uint32_t t8 = kSB3[x8 ^ k[1][8]];
        const uint32_t t9 = kSB4[x9 ^ k[1][9]];
        const uint32_t t10 = kSB1[x10 ^ k[1][10]];
        const uint32_t t11 = kSB2[x11 ^ k[1][11]];
        const uint32_t t12 = kSB3[x12 ^ k[1][12]];
        const uint32_t t13 = kSB4[x13 ^ k[1][13]];
        const uint32_t t14 = kSB1[x14 ^ k[1][14]];
        const uint32_t t15 = kSB2[x15 ^ k[1][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 3
    {
        const uint32_t t0 = kSB1[x0 ^ k[2][0]];
        const uint32_t t1 = kSB2[x1 ^ k[2][1]];
        const uint32_t t2 = kSB3[x2 ^ k[2][2]];
        const uint32_t t3 = kSB4[x3 ^ k[2][3]];
        const uint32_t t4 = kSB1[x4 ^ k[2][4]];
        const uint32_t t5 = kSB2[x5 ^ k[2][5]];
        const uint32_t t6 = kSB3[x6 ^ k[2][6]];
        const uint32_t t7 = kSB4[x7 ^ k[2][7]];
        const uint32_t t8 = kSB1[x8 ^ k[2][8]];
        const uint32_t t9 = kSB2[x9 ^ k[2][9]];
        const uint32_t t10 = kSB3[x10 ^ k[2][10]];
        const uint32_t t11 = kSB4[x11 ^ k[2][11]];
        const uint32_t t12 = kSB1[x12 ^ k[2][12]];
        const uint32_t t13 = kSB2[x13 ^ k[2][13]];
        const uint32_t t14 = kSB3[x14 ^ k[2][14]];
        const uint32_t t15 = kSB4[x15 ^ k[2][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 4
    {
        // The inner decryption keys here follow dk[r - 1] = A(ek[17 - r]), with A for the
        // diffusion, so this round reads A(ek[13]). ek[13] to ek[15] are read as inner keys by
        // this routine alone; aria14 uses ek[13] for its final substitution and aria12 does not
        // reach it.
        const uint32_t t0 = kSB3[x0 ^ k[3][0]];
        const uint32_t t1 = kSB4[x1 ^ k[3][1]];
        const uint32_t t2 = kSB1[x2 ^ k[3][2]];
        const uint32_t t3 = kSB2[x3 ^ k[3][3]];
        const uint32_t t4 = kSB3[x4 ^ k[3][4]];
        const uint32_t t5 = kSB4[x5 ^ k[3][5]];
        const uint32_t t6 = kSB1[x6 ^ k[3][6]];
        const uint32_t t7 = kSB2[x7 ^ k[3][7]];
        const uint32_t t8 = kSB3[x8 ^ k[3][8]];
        const uint32_t t9 = kSB4[x9 ^ k[3][9]];
        const uint32_t t10 = kSB1[x10 ^ k[3][10]];
        const uint32_t t11 = kSB2[x11 ^ k[3][11]];
        const uint32_t t12 = kSB3[x12 ^ k[3][12]];
        const uint32_t t13 = kSB4[x13 ^ k[3][13]];
        const uint32_t t14 = kSB1[x14 ^ k[3][14]];
        const uint32_t t15 = kSB2[x15 ^ k[3][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 5
    {
        const uint32_t t0 = kSB1[x0 ^ k[4][0]];
        const uint32_t t1 = kSB2[x1 ^ k[4][1]];
        const uint32_t t2 = kSB3[x2 ^ k[4][2]];
        const uint32_t t3 = kSB4[x3 ^ k[4][3]];
        const uint32_t t4 = kSB1[x4 ^ k[4][4]];
        const uint32_t t5 = kSB2[x5 ^ k[4][5]];
        const uint32_t t6 = kSB3[x6 ^ k[4][6]];
        const uint32_t t7 = kSB4[x7 ^ k[4][7]];
        const uint32_t t8 = kSB1[x8 ^ k[4][8]];
        const uint32_t t9 = kSB2[x9 ^ k[4][9]];
        const uint32_t t10 = kSB3[x10 ^ k[4][10]];
        const uint32_t t11 = kSB4[x11 ^ k[4][11]];
        const uint32_t t12 = kSB1[x12 ^ k[4][12]];
        const uint32_t t13 = kSB2[x13 ^ k[4][13]];
        const uint32_t t14 = kSB3[x14 ^ k[4][14]];
        const uint32_t t15 = kSB4[x15 ^ k[4][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 6
    {
        // A change that enters in t12 spreads to x1, x2, x6, x7, x9, x11 and x12. Position 12 is
        // among them because rows 12 to 15 name their own index; a change in t0 to t11 leaves the
        // byte at its own position as it was.
        const uint32_t t0 = kSB3[x0 ^ k[5][0]];
        const uint32_t t1 = kSB4[x1 ^ k[5][1]];
        const uint32_t t2 = kSB1[x2 ^ k[5][2]];
        const uint32_t t3 = kSB2[x3 ^ k[5][3]];
        const uint32_t t4 = kSB3[x4 ^ k[5][4]];
        const uint32_t t5 = kSB4[x5 ^ k[5][5]];
        const uint32_t t6 = kSB1[x6 ^ k[5][6]];
        const uint32_t t7 = kSB2[x7 ^ k[5][7]];
        const uint32_t t8 = kSB3[x8 ^ k[5][8]];
        const uint32_t t9 = kSB4[x9 ^ k[5][9]];
        const uint32_t t10 = kSB1[x10 ^ k[5][10]];
        const uint32_t t11 = kSB2[x11 ^ k[5][11]];
        const uint32_t t12 = kSB3[x12 ^ k[5][12]];
        const uint32_t t13 = kSB4[x13 ^ k[5][13]];
        const uint32_t t14 = kSB1[x14 ^ k[5][14]];
        const uint32_t t15 = kSB2[x15 ^ k[5][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 7
    {
        // A round costs sixteen table reads, so a block takes 256 of them here, 224 in aria14 and
        // 192 in aria12. The indexes depend on the key and the data, so which table entries are
        // touched differs from block to block.
        const uint32_t t0 = kSB1[x0 ^ k[6][0]];
        const uint32_t t1 = kSB2[x1 ^ k[6][1]];
        const uint32_t t2 = kSB3[x2 ^ k[6][2]];
        const uint32_t t3 = kSB4[x3 ^ k[6][3]];
        const uint32_t t4 = kSB1[x4 ^ k[6][4]];
        const uint32_t t5 = kSB2[x5 ^ k[6][5]];
        const uint32_t t6 = kSB3[x6 ^ k[6][6]];
        const uint32_t t7 = kSB4[x7 ^ k[6][7]];
        const uint32_t t8 = kSB1[x8 ^ k[6][8]];
        const uint32_t t9 = kSB2[x9 ^ k[6][9]];
        const uint32_t t10 = kSB3[x10 ^ k[6][10]];
        const uint32_t t11 = kSB4[x11 ^ k[6][11]];
        const uint32_t t12 = kSB1[x12 ^ k[6][12]];
        const uint32_t t13 = kSB2[x13 ^ k[6][13]];
        const uint32_t t14 = kSB3[x14 ^ k[6][14]];
        const uint32_t t15 = kSB4[x15 ^ k[6][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 8
    {
        const uint32_t t0 = kSB3[x0 ^ k[7][0]];
        const uint32_t t1 = kSB4[x1 ^ k[7][1]];
        const uint32_t t2 = kSB1[x2 ^ k[7][2]];
        const uint32_t t3 = kSB2[x3 ^ k[7][3]];
        const uint32_t t4 = kSB3[x4 ^ k[7][4]];
        const uint32_t t5 = kSB4[x5 ^ k[7][5]];
        const uint32_t t6 = kSB1[x6 ^ k[7][6]];
        const uint32_t t7 = kSB2[x7 ^ k[7][7]];
        const uint32_t t8 = kSB3[x8 ^ k[7][8]];
        const uint32_t t9 = kSB4[x9 ^ k[7][9]];
        const uint32_t t10 = kSB1[x10 ^ k[7][10]];
        const uint32_t t11 = kSB2[x11 ^ k[7][11]];
        const uint32_t t12 = kSB3[x12 ^ k[7][12]];
        const uint32_t t13 = kSB4[x13 ^ k[7][13]];
        const uint32_t t14 = kSB1[x14 ^ k[7][14]];
        const uint32_t t15 = kSB2[x15 ^ k[7][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 9
    {
        // Key index 8 is the middle of the seventeen keys. Encryption takes ek[8] here and
        // decryption its diffused form, dk[8], while in the inner rounds on either side the two
        // directions take entries at equal distance from the middle: round 10 has ek[9] against
        // the diffused ek[7].
        const uint32_t t0 = kSB1[x0 ^ k[8][0]];
        const uint32_t t1 = kSB2[x1 ^ k[8][1]];
        const uint32_t t2 = kSB3[x2 ^ k[8][2]];
        const uint32_t t3 = kSB4[x3 ^ k[8][3]];
        const uint32_t t4 = kSB1[x4 ^ k[8][4]];
        const uint32_t t5 = kSB2[x5 ^ k[8][5]];
        const uint32_t t6 = kSB3[x6 ^ k[8][6]];
        const uint32_t t7 = kSB4[x7 ^ k[8][7]];
        const uint32_t t8 = kSB1[x8 ^ k[8][8]];
        const uint32_t t9 = kSB2[x9 ^ k[8][9]];
        const uint32_t t10 = kSB3[x10 ^ k[8][10]];
        const uint32_t t11 = kSB4[x11 ^ k[8][11]];
        const uint32_t t12 = kSB1[x12 ^ k[8][12]];
        const uint32_t t13 = kSB2[x13 ^ k[8][13]];
        const uint32_t t14 = kSB3[x14 ^ k[8][14]];
        const uint32_t t15 = kSB4[x15 ^ k[8][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 10
    {
        const uint32_t t0 = kSB3[x0 ^ k[9][0]];
        const uint32_t t1 = kSB4[x1 ^ k[9][1]];
        const uint32_t t2 = kSB1[x2 ^ k[9][2]];
        const uint32_t t3 = kSB2[x3 ^ k[9][3]];
        const uint32_t t4 = kSB3[x4 ^ k[9][4]];
        const uint32_t t5 = kSB4[x5 ^ k[9][5]];
        const uint32_t t6 = kSB1[x6 ^ k[9][6]];
        const uint32_t t7 = kSB2[x7 ^ k[9][7]];
        const uint32_t t8 = kSB3[x8 ^ k[9][8]];
        const uint32_t t9 = kSB4[x9 ^ k[9][9]];
        const uint32_t t10 = kSB1[x10 ^ k[9][10]];
        const uint32_t t11 = kSB2[x11 ^ k[9][11]];
        const uint32_t t12 = kSB3[x12 ^ k[9][12]];
        const uint32_t t13 = kSB4[x13 ^ k[9][13]];
        const uint32_t t14 = kSB1[x14 ^ k[9][14]];
        const uint32_t t15 = kSB2[x15 ^ k[9][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 11
    {
        const uint32_t t0 = kSB1[x0 ^ k[10][0]];
        const uint32_t t1 = kSB2[x1 ^ k[10][1]];
        const uint32_t t2 = kSB3[x2 ^ k[10][2]];
        const uint32_t t3 = kSB4[x3 ^ k[10][3]];
        const uint32_t t4 = kSB1[x4 ^ k[10][4]];
        const uint32_t t5 = kSB2[x5 ^ k[10][5]];
        const uint32_t t6 = kSB3[x6 ^ k[10][6]];
        const uint32_t t7 = kSB4[x7 ^ k[10][7]];
        const uint32_t t8 = kSB1[x8 ^ k[10][8]];
        const uint32_t t9 = kSB2[x9 ^ k[10][9]];
        const uint32_t t10 = kSB3[x10 ^ k[10][10]];
        const uint32_t t11 = kSB4[x11 ^ k[10][11]];
        const uint32_t t12 = kSB1[x12 ^ k[10][12]];
        const uint32_t t13 = kSB2[x13 ^ k[10][13]];
        const uint32_t t14 = kSB3[x14 ^ k[10][14]];
        const uint32_t t15 = kSB4[x15 ^ k[10][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 12
    {
        // When encrypting, k[11] closes the group with the third rotation and pairs W(3) with W(0)
        // turned left by 61 bits. aria12 would be in its final round now; here four rounds follow.
        const uint32_t t0 = kSB3[x0 ^ k[11][0]];
        const uint32_t t1 = kSB4[x1 ^ k[11][1]];
        const uint32_t t2 = kSB1[x2 ^ k[11][2]];
        const uint32_t t3 = kSB2[x3 ^ k[11][3]];
        const uint32_t t4 = kSB3[x4 ^ k[11][4]];
        const uint32_t t5 = kSB4[x5 ^ k[11][5]];
        const uint32_t t6 = kSB1[x6 ^ k[11][6]];
        const uint32_t t7 = kSB2[x7 ^ k[11][7]];
        const uint32_t t8 = kSB3[x8 ^ k[11][8]];
        const uint32_t t9 = kSB4[x9 ^ k[11][9]];
        const uint32_t t10 = kSB1[x10 ^ k[11][10]];
        const uint32_t t11 = kSB2[x11 ^ k[11][11]];
        const uint32_t t12 = kSB3[x12 ^ k[11][12]];
        const uint32_t t13 = kSB4[x13 ^ k[11][13]];
        const uint32_t t14 = kSB1[x14 ^ k[11][14]];
        const uint32_t t15 = kSB2[x15 ^ k[11][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 13
    {
        // Encryption rounds 13 to 16 take k[12] to k[15], the group turned left by 31 bits. This
        // is the one routine that reads that group in full.
        const uint32_t t0 = kSB1[x0 ^ k[12][0]];
        const uint32_t t1 = kSB2[x1 ^ k[12][1]];
        const uint32_t t2 = kSB3[x2 ^ k[12][2]];
        const uint32_t t3 = kSB4[x3 ^ k[12][3]];
        const uint32_t t4 = kSB1[x4 ^ k[12][4]];
        const uint32_t t5 = kSB2[x5 ^ k[12][5]];
        const uint32_t t6 = kSB3[x6 ^ k[12][6]];
        const uint32_t t7 = kSB4[x7 ^ k[12][7]];
        const uint32_t t8 = kSB1[x8 ^ k[12][8]];
        const uint32_t t9 = kSB2[x9 ^ k[12][9]];
        const uint32_t t10 = kSB3[x10 ^ k[12][10]];
        const uint32_t t11 = kSB4[x11 ^ k[12][11]];
        const uint32_t t12 = kSB1[x12 ^ k[12][12]];
        const uint32_t t13 = kSB2[x13 ^ k[12][13]];
        const uint32_t t14 = kSB3[x14 ^ k[12][14]];
        const uint32_t t15 = kSB4[x15 ^ k[12][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 14
    {
        // aria14 leaves out the diffusion at this point and adds k[14]. Here the round is a full
        // one, and k[14] goes in before the substitution of round 15.
        const uint32_t t0 = kSB3[x0 ^ k[13][0]];
        const uint32_t t1 = kSB4[x1 ^ k[13][1]];
        const uint32_t t2 = kSB1[x2 ^ k[13][2]];
        const uint32_t t3 = kSB2[x3 ^ k[13][3]];
        const uint32_t t4 = kSB3[x4 ^ k[13][4]];
        const uint32_t t5 = kSB4[x5 ^ k[13][5]];
        const uint32_t t6 = kSB1[x6 ^ k[13][6]];
        const uint32_t t7 = kSB2[x7 ^ k[13][7]];
        const uint32_t t8 = kSB3[x8 ^ k[13][8]];
        const uint32_t t9 = kSB4[x9 ^ k[13][9]];
        const uint32_t t10 = kSB1[x10 ^ k[13][10]];
        const uint32_t t11 = kSB2[x11 ^ k[13][11]];
        const uint32_t t12 = kSB3[x12 ^ k[13][12]];
        const uint32_t t13 = kSB4[x13 ^ k[13][13]];
        const uint32_t t14 = kSB1[x14 ^ k[13][14]];
        const uint32_t t15 = kSB2[x15 ^ k[13][15]];
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 15
    {
        // When decrypting, k[14] is the diffused ek[2], and these tables undo those of encryption
        // round 2. They leave the input of that round XORed with ek[1], so one encryption round is
        // still to be undone.
        const uint32_t t0 = kSB1[x0 ^ k[14][0]];
        const uint32_t t1 = kSB2[x1 ^ k[14][1]];
        const uint32_t t2 = kSB3[x2 ^ k[14][2]];
        const uint32_t t3 = kSB4[x3 ^ k[14][3]];
        const uint32_t t4 = kSB1[x4 ^ k[14][4]];
        const uint32_t t5 = kSB2[x5 ^ k[14][5]];
        const uint32_t t6 = kSB3[x6 ^ k[14][6]];
        const uint32_t t7 = kSB4[x7 ^ k[14][7]];
        const uint32_t t8 = kSB1[x8 ^ k[14][8]];
        const uint32_t t9 = kSB2[x9 ^ k[14][9]];
        const uint32_t t10 = kSB3[x10 ^ k[14][10]];
        const uint32_t t11 = kSB4[x11 ^ k[14][11]];
        const uint32_t t12 = kSB1[x12 ^ k[14][12]];
        const uint32_t t13 = kSB2[x13 ^ k[14][13]];
        const uint32_t t14 = kSB3[x14 ^ k[14][14]];
        const uint32_t t15 = kSB4[x15 ^ k[14][15]];
        // The last diffusion in the routine. When decrypting, it spreads ek[1] into the form that
        // dk[15] = A(ek[1]) cancels, with A for the diffusion. Round 16 then undoes the tables of
        // encryption round 1, and dk[16] = ek[0] comes off last, which leaves the plaintext.
        x0 = t3 ^ t4 ^ t6 ^ t8 ^ t9 ^ t13 ^ t14;
        x1 = t2 ^ t5 ^ t7 ^ t8 ^ t9 ^ t12 ^ t15;
        x2 = t1 ^ t4 ^ t6 ^ t10 ^ t11 ^ t12 ^ t15;
        x3 = t0 ^ t5 ^ t7 ^ t10 ^ t11 ^ t13 ^ t14;
        x4 = t0 ^ t2 ^ t5 ^ t8 ^ t11 ^ t14 ^ t15;
        x5 = t1 ^ t3 ^ t4 ^ t9 ^ t10 ^ t14 ^ t15;
        x6 = t0 ^ t2 ^ t7 ^ t9 ^ t10 ^ t12 ^ t13;
        x7 = t1 ^ t3 ^ t6 ^ t8 ^ t11 ^ t12 ^ t13;
        x8 = t0 ^ t1 ^ t4 ^ t7 ^ t10 ^ t13 ^ t15;
        x9 = t0 ^ t1 ^ t5 ^ t6 ^ t11 ^ t12 ^ t14;
        x10 = t2 ^ t3 ^ t5 ^ t6 ^ t8 ^ t13 ^ t15;
        x11 = t2 ^ t3 ^ t4 ^ t7 ^ t9 ^ t12 ^ t14;
        x12 = t1 ^ t2 ^ t6 ^ t7 ^ t9 ^ t11 ^ t12;
        x13 = t0 ^ t3 ^ t6 ^ t7 ^ t8 ^ t10 ^ t13;
        x14 = t0 ^ t3 ^ t4 ^ t5 ^ t9 ^ t11 ^ t14;
        x15 = t1 ^ t2 ^ t4 ^ t5 ^ t8 ^ t10 ^ t15;
    }
    // round 16: no diffusion, then the last key
    out[0] = static_cast<uint8_t>(kSB3[x0 ^ k[15][0]] ^ k[16][0]);
    // When encrypting, k[16] is the single key made with the fifth rotation: W(0) with W(1) turned
    // left by 19 bits. It therefore differs from k[0], k[4], k[8] and k[12] only in how far W(1)
    // is turned.
    out[1] = static_cast<uint8_t>(kSB4[x1 ^ k[15][1]] ^ k[16][1]);
    out[2] = static_cast<uint8_t>(kSB1[x2 ^ k[15][2]] ^ k[16][2]);
    out[3] = static_cast<uint8_t>(kSB2[x3 ^ k[15][3]] ^ k[16][3]);
    out[4] = static_cast<uint8_t>(kSB3[x4 ^ k[15][4]] ^ k[16][4]);
    out[5] = static_cast<uint8_t>(kSB4[x5 ^ k[15][5]] ^ k[16][5]);
    out[6] = static_cast<uint8_t>(kSB1[x6 ^ k[15][6]] ^ k[16][6]);
    out[7] = static_cast<uint8_t>(kSB2[x7 ^ k[15][7]] ^ k[16][7]);
    out[8] = static_cast<uint8_t>(kSB3[x8 ^ k[15][8]] ^ k[16][8]);
    out[9] = static_cast<uint8_t>(kSB4[x9 ^ k[15][9]] ^ k[16][9]);
    out[10] = static_cast<uint8_t>(kSB1[x10 ^ k[15][10]] ^ k[16][10]);
    out[11] = static_cast<uint8_t>(kSB2[x11 ^ k[15][11]] ^ k[16][11]);
    out[12] = static_cast<uint8_t>(kSB3[x12 ^ k[15][12]] ^ k[16][12]);
    out[13] = static_cast<uint8_t>(kSB4[x13 ^ k[15][13]] ^ k[16][13]);
    out[14] = static_cast<uint8_t>(kSB1[x14 ^ k[15][14]] ^ k[16][14]);
    out[15] = static_cast<uint8_t>(kSB2[x15 ^ k[15][15]] ^ k[16][15]);
}

void ariaRun(int rounds, const uint8_t (*k)[16], const uint8_t* in, uint8_t* out)
{
    // The count comes from the same record as the key list, and the two have to stay together:
    // each routine ends on a fixed key index, so a 12-round list run through aria16 would read the
    // entries beyond k[12] as if they were its keys.
    switch (rounds) {
    case 12: aria12(k, in, out); break;
    case 14: aria14(k, in, out); break;
    // Sixteen rounds, and also the branch for a count outside the three, which aria_setKey does
    // not produce.
    default: aria16(k, in, out); break;
    }
}

// 128-bit value as four big-endian words, rotated left by n (0..127);
// a rotation by a multiple of 32 moves whole words.
void rotl128(const uint32_t v[4], unsigned n, uint32_t out[4])
{
    // q is the number of whole words to move and r the bits left over. For n = 109 that is q = 3
    // and r = 13, for n = 97 it is 3 and 1, for 61 it is 1 and 29, and for 31 and 19 q is 0.
    const unsigned q = n / 32, r = n % 32;
    // out must not be the same array as v. The words wrap round, so a word stored early would be
    // read again later: with q = 3, out[0] is written before v[0] is needed for out[1].
    for (unsigned i = 0; i < 4; ++i) {
        // a is the word that lands at place i and b the one after it, whose top bits fill the gap
        // that the shift opens at the low end. For n = 109 and i = 0, a is v[3] and b is v[0].
        const uint32_t a = v[(i + q) % 4], b = v[(i + q + 1) % 4];
        // The test for r == 0 is needed because a shift of a 32-bit value by 32 is undefined. For
        // n = 109 the first word is v[3] << 13 | v[0] >> 19.
        out[i] = r == 0 ? a : ((a << r) | (b >> (32 - r)));
    }
}

void toWords(const uint8_t* b, uint32_t w[4])
{
    // Byte 0 goes into the top bits of w[0], so the four words read in order form one 128-bit
    // number. With little-endian words the rotations in rotl128 would carry bits across to the
    // wrong bytes.
    for (int i = 0; i < 4; ++i)
        w[i] = byteorder::load32be(b + 4 * i);
}

} // namespace

// Builds a key record and hands it over through *record. Returns 0 on success, -4 when the
// allocator gives no memory, -5 for a null key and -1 for a length other than 16, 24 or 32. On
// failure *record keeps its old value. A record that *record already points to is overwritten
// without being freed, so it has to be released first.
int aria_setKey(AriaKey** record, const uint8_t* key, size_t keyLength)
{
    // The memory is taken before the arguments are looked at, so when there is none the answer is
    // -4 even for a null key. The record holds the round keys of both directions, hence the secure
    // allocator and the matching mem_secureFree.
    AriaKey* c = static_cast<AriaKey*>(mem_secureAlloc(sizeof(AriaKey)));
    if (!c)
        return -4;
    // From here on the record exists, so this exit has to give it back. The key pointer decides
    // the code: a null key yields -5 whatever the length, and a key of, say, 20 bytes yields -1.
    if (!key || (keyLength != 16 && keyLength != 24 && keyLength != 32)) {
        mem_secureFree(c);
        return key ? -1 : -5;
    }
    // dk is filled up to dk[rounds] only, so a 12-round record leaves dk[13] to dk[16] unused.
    // Clearing makes these zero instead of whatever the memory held. It has to come before rounds
    // is set, as it covers the whole structure.
    std::memset(c, 0, sizeof *c);
    // Row numbers of kC for the three steps below. The key lengths use the same three rows but
    // start at a different one, so a 16-byte key and a 24-byte key that begins with it expand
    // differently even if the extra eight bytes are zero.
    int ck[3];
    if (keyLength == 16) {
        // Eight more key bytes bring two more rounds: 12, 14, 16. The value also picks the routine
        // in ariaRun and is the index of the last key in both lists.
        c->rounds = 12;
        ck[0] = 0, ck[1] = 1, ck[2] = 2;
    } else if (keyLength == 24) {
        c->rounds = 14;
        ck[0] = 1, ck[1] = 2, ck[2] = 0;
    } else {
        // The longest key begins with the third constant, then takes the first and the second. All
        // three cases are the sequence 0, 1, 2 turned by a different amount, so each constant is
        // used once for each length.
        c->rounds = 16;
        ck[0] = 2, ck[1] = 0, ck[2] = 1;
    }
    // w collects the four 16-byte values from which the round keys are mixed. kr starts as zeros
    // so that a short second part is padded: for a 24-byte key, kr[0] to kr[7] hold key bytes 16
    // to 23 and kr[8] to kr[15] stay 0.
    uint8_t w[4][16], kr[16] = {}, t[16];
    std::memcpy(w[0], key, 16);
    // The count is 0, 8 or 16. For a 16-byte key nothing is copied, and key + 16 is merely the end
    // of the caller's buffer, which is not read. The length check above keeps the subtraction from
    // going below zero.
    std::memcpy(kr, key + 16, keyLength - 16);
    // The round functions overwrite their first argument, so each step works on a copy. w[0] is
    // needed again unchanged for w[2] and for the round keys.
    std::memcpy(t, w[0], 16);
    // First of three Feistel steps over the two halves of the key, w[0] and kr. The constant
    // stands where a round key would be, and the loop below XORs the other half in to give w[1].
    ariaFO(t, kC[ck[0]]);
    for (int i = 0; i < 16; ++i)
        w[1][i] = static_cast<uint8_t>(t[i] ^ kr[i]);
    // The second step takes w[1] through the even round and XORs in w[0], the value from two steps
    // back. The steps cannot be reordered, since each one starts from the result of the one
    // before.
    std::memcpy(t, w[1], 16);
    ariaFE(t, kC[ck[1]]);
    for (int i = 0; i < 16; ++i)
        w[2][i] = static_cast<uint8_t>(t[i] ^ w[0][i]);
    // The third step goes back to the odd round and XORs in w[1]. For a 16-byte key kr is zero,
    // yet w[1] to w[3] still depend on the key through w[0].
    std::memcpy(t, w[2], 16);
    ariaFO(t, kC[ck[2]]);
    for (int i = 0; i < 16; ++i)
        w[3][i] = static_cast<uint8_t>(t[i] ^ w[1][i]);
    // ek(4g + j + 1) = W(j) ^ (W(j+1 mod 4) rotated); the rotations right by
    // 19 and 31 are left by 109 and 97.
    static const unsigned kRot[5] = {109, 97, 61, 31, 19};
    // ww is the word form of w, which the rotations need; r takes one rotated value at a time.
    // Both hold key material and are wiped at the end.
    uint32_t ww[4][4], r[4];
    // The words are loaded in big-endian order here and the round keys are stored in the same
    // order below, so the keys come out as the same bytes on any host.
    for (int j = 0; j < 4; ++j)
        toWords(w[j], ww[j]);
    // All seventeen keys are made whatever the key length. Encryption reads rounds + 1 of them,
    // which is 13 for a 16-byte key. e counts from 0 where the comment above counts from 1, so
    // ek[e] is its ek(e + 1), with e / 4 as g and e % 4 as j.
    for (int e = 0; e < 17; ++e) {
        const int j = e % 4;
        // For e = 6, j is 2 and the rotation is kRot[1], so ek[6] is W(2) ^ (W(3) turned left by
        // 97). For e = 7 the partner wraps round to W(0). e = 16 reaches kRot[4] alone and gives
        // W(0) ^ (W(1) turned left by 19). The result goes to r because ww is read again for later
        // keys.
        rotl128(ww[(j + 1) % 4], kRot[e / 4], r);
        for (int i = 0; i < 4; ++i)
            byteorder::store32be(c->ek[e] + 4 * i, ww[j][i] ^ r[i]);
    }
    // The decryption list runs through the encryption list backwards, so it has to be built after
    // the loop above has filled ek.
    const int n = c->rounds;
    // The first key of decryption takes off the last key of encryption. No diffusion follows the
    // final substitution of a block, so this key is copied as it is.
    std::memcpy(c->dk[0], c->ek[n], 16);
    // In decryption the inner keys are added after a diffusion where encryption added them before
    // one. As the diffusion is linear under XOR, sending the key through it too makes up for the
    // swap. With n = 12, i = 2 gives dk[1] from ek[11] and i = 12 gives dk[11] from ek[1]. Source
    // and target lie in different lists, as ariaA requires.
    for (int i = 2; i <= n; ++i)
        ariaA(c->ek[n + 1 - i], c->dk[i - 1]);
    // The other end of the mirror: ek[0] was added before the first substitution of encryption, so
    // it comes off last and, like dk[0], without the diffusion.
    std::memcpy(c->dk[n], c->ek[0], 16);
    // w[0] and ww[0] hold the first 16 key bytes and kr the rest, and t and r hold values derived
    // from them. Stack memory keeps its contents after a return, so these copies are erased here.
    // A plain memset on locals that are not read again may be dropped by the compiler.
    mem_wipe(w, sizeof w);
    mem_wipe(kr, sizeof kr);
    mem_wipe(t, sizeof t);
    mem_wipe(ww, sizeof ww);
    mem_wipe(r, sizeof r);
    *record = c;
    // The record now belongs to the caller, who releases it with aria_freeKey.
    return 0;
}

// Wipes and frees a record and sets the caller's pointer to null, so a second call on the same
// variable does nothing. A null argument or an empty variable is accepted too, which lets the
// destructor call this without a test of its own.
void aria_freeKey(AriaKey** record)
{
    if (!record || !*record)
        return;
    // The wipe has to come before the free, as the memory may not be touched afterwards. It covers
    // the whole structure, with both key lists and the round count.
    mem_wipe(*record, sizeof(AriaKey));
    mem_secureFree(*record);
    *record = nullptr;
}

// Needs a record from a successful aria_setKey; there is no null test. The record is only read and
// the state lives in locals, so several calls may use one record at the same time if their outputs
// are separate.
void aria_encryptBlock(const AriaKey* record, const uint8_t* in, uint8_t* out)
{
    ariaRun(record->rounds, record->ek, in, out);
}

// Runs the same routine as encryption with the other key list. The count is the same in both
// directions, so a record made from a 24-byte key goes through aria14 here as well.
void aria_decryptBlock(const AriaKey* record, const uint8_t* in, uint8_t* out)
{
    ariaRun(record->rounds, record->dk, in, out);
}

// Gives a new object its key and takes charge of it: the object is returned on success, and on
// failure it is deleted and null comes back. The Create functions can therefore return the result
// directly, and must not use their own pointer after a failed call.
cAlgARIA* cAlgARIA::SetKey(cAlgARIA* alg, const uint8_t* key, size_t keyLength)
{
    // The error code is reduced to success or failure here. A null key, a bad length and a lack of
    // memory look alike to callers of Create.
    if (aria_setKey(&alg->key_, key, keyLength) != 0) {
        delete alg;
        return nullptr;
    }
    // GetSizes reports this value. aria_setKey has let through 16, 24 or 32 only, so the narrowing
    // cast loses nothing.
    alg->keyLength_ = static_cast<int32_t>(keyLength);
    return alg;
}

// Lack of memory for the object gives null instead of an exception, the same answer as for a
// refused key. The caller owns the object that is returned.
cSymAlg* cAlgARIA::Create(const uint8_t* key, size_t keyLength)
{
    cAlgARIA* alg = new (std::nothrow) cAlgARIA();
    return alg ? SetKey(alg, key, keyLength) : nullptr;
}

// Makes an object of the derived class, which SetKey handles through its base pointer. The round
// count follows keyLength and not the class, because aria_setKey looks at the length alone.
cSymAlg* cAlgARIA128::Create(const uint8_t* key, size_t keyLength)
{
    cAlgARIA128* alg = new (std::nothrow) cAlgARIA128();
    return alg ? SetKey(alg, key, keyLength) : nullptr;
}

// Takes the same path as the other two Create functions; the class of the new object is the one
// thing that differs. It is built before the key is checked, so a refused key still costs one
// allocation, which SetKey undoes.
cSymAlg* cAlgARIA192::Create(const uint8_t* key, size_t keyLength)
{
    cAlgARIA192* alg = new (std::nothrow) cAlgARIA192();
    return alg ? SetKey(alg, key, keyLength) : nullptr;
}

// Hands the result of Create on unchanged, so null means that no object was made.
cSymAlg* symfactory_aria128(const uint8_t* key, size_t keyLength)
{
    return cAlgARIA128::Create(key, keyLength);
}

// Passes keyLength through as given and adds no check of its own; lengths are judged in
// aria_setKey.
cSymAlg* symfactory_aria192(const uint8_t* key, size_t keyLength)
{
    return cAlgARIA192::Create(key, keyLength);
}

// The 32-byte variant has no derived class here: it uses the base class cAlgARIA, which the two
// shorter variants build on.
cSymAlg* symfactory_aria256(const uint8_t* key, size_t keyLength)
{
    return cAlgARIA::Create(key, keyLength);
}

// Releases the record together with the object, including when SetKey deletes an object whose key
// was refused. In that case aria_setKey has not written to key_, and aria_freeKey passes over a
// null pointer.
cAlgARIA::~cAlgARIA()
{
    aria_freeKey(&key_);
}

int cAlgARIA::GetSizes(int* blockSize, int* keySize) const
{
    // The key size is the length the object was made with, unlike in cAlgRIJN, which passes a
    // fixed 32. The block size is 16 for each key length.
    return symclass::getSizes(blockSize, keySize, 16, keyLength_);
}

CryptoResult cAlgARIA::EncryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    // The template argument is the block size in bytes, and the lambda is the work for one block.
    // The block routines copy their input before they write, so handing them the same address for
    // i and o does no harm.
    return symclass::ecb<16>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        aria_encryptBlock(key_, i, o);
    });
}

CryptoResult cAlgARIA::DecryptBlocks(const uint8_t* in, uint8_t* out, size_t length)
{
    // Differs from encryption in the block function alone, which picks the dk list. Both lists
    // were made at key set-up, so changing direction needs no further key work.
    return symclass::ecb<16>(in, out, length, [this](const uint8_t* i, uint8_t* o) {
        aria_decryptBlock(key_, i, o);
    });
}
