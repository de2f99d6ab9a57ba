// Result codes of the cryptographic library. Every flat function returns one
// of these as a plain int; CR_OK (0) is success.
//
// The numbers are fixed by the tables that store them and by the callers that
// compare them by value (the application among them): a code never changes its
// number. Most numbers have one meaning. Some carry two: 22 is both
// CR_UNKNOWN_HASH and CR_NULL_ARGUMENT, and the rows marked "also" below name
// a second meaning of the same number. Each function's comment names the codes
// it returns by these constants.
//
// A cancelled password prompt in the application's decoding job is not a
// library code (the job has its own -1), so CR_DEST_TOO_SMALL (34) means only
// a destination too small.
#pragma once

typedef int CryptoResult;

enum : int {
    CR_OK = 0,
    CR_BUFFER_TOO_SMALL = 1,     // needed size written back
    CR_NO_MEMORY_BN = 2,         // big numbers, RSA records, decompression buffer
    CR_ARITHMETIC = 3,           // arithmetic or range error, unreadable MPI, MPI output that does not fit
    CR_WRONG_KEY = 4,            // wrong key record kind; also a signature mismatch, an unreadable RSA key
                                 // and a packet tag the decoding job does not take
    CR_NO_INVERSE = 5,
    CR_RSA_ADVISORY = 6,         // public RSA operation: output written
    CR_NO_MEMORY_DER = 7,
    CR_DER_ENCODING = 8,
    CR_BAD_VERSION = 9,
    CR_TRAILING_BYTES = 10,
    CR_UNEXPECTED_TAG = 11,
    CR_MALFORMED_KEY = 12,
    CR_OID_PATH_MISMATCH = 13,
    CR_UNSUPPORTED_CONTENT = 14,
    CR_UNKNOWN_ALG_ID = 15,
    CR_ELEMENT_ABSENT = 16,      // also DSA parameters NULL
    CR_EXTENSION_ABSENT = 17,
    CR_NO_MEMORY_MDC = 21,
    CR_UNKNOWN_HASH = 22,
    CR_NULL_ARGUMENT = 22,       // the same number as CR_UNKNOWN_HASH
    CR_HASH_NOT_IMPLEMENTED = 23,
    CR_CIPHER_UNAVAILABLE = 24,  // sizes unavailable or factory failed
    CR_NO_MEMORY_MODE = 25,
    CR_NOT_BLOCK_MULTIPLE = 26,
    CR_UNKNOWN_CIPHER = 28,
    CR_BAD_ARGUMENT = 29,        // also a failed key factory
    CR_PKA_FAILED = 30,          // operation not supported or failed
    CR_NO_MEMORY_OBJECT = 31,    // key object or packet
    CR_VERIFY_FAILED = 32,
    CR_UNKNOWN_PKA = 33,
    CR_DEST_TOO_SMALL = 34,      // destination too small
    CR_POOL_SHORT = 35,          // random pool short; rnd_pool().missing holds the draw
    CR_NOT_A_PACKET = 36,
    CR_BAD_PACKET_VERSION = 37,
    CR_PACKET_TOO_SHORT = 38,
    CR_BAD_CHECK = 39,           // padding, checksum, quick check, MDC, compression byte
    CR_BAD_S2K = 40,
    CR_ARMOR_FORMAT = 41,        // armour or Base64 format
    CR_QUICK_CHECK_FAILED = 42,
    CR_UNKNOWN_ALGORITHM = 48,   // also a hash failure
    CR_MPI_TOO_BIG = 50,
    CR_BAD_PASSWORD = 51,        // wrong or missing password
    CR_ARMOR_SELF_CHECK = 52,    // also a zero key length
    CR_NO_MEMORY = 53,           // also no hash object
    CR_KEY_NOT_FOUND = 55,
    CR_DATA_TOO_LONG = 56,
    CR_CRC_MISMATCH = 57,
};
