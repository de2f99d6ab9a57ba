// The private keys in the secret-key blocks that a key manager hands over
// for decoding, as far as reading them needs no dialog: the PKCS #8
// PrivateKeyInfo that a PKCS #12 file's shrouded key bag gives, the
// secret-key packet of an OpenPGP key ring that answers to a key ID, and a
// decrypted OpenSSH private-key section. The password prompts around them
// are the caller's.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"

class cPKA;

// The private key of a PKCS #8 PrivateKeyInfo in DER: CR_OK with the object
// (release it with pka_destroy); the parser's or the factory's code, with
// *out null.
CryptoResult skb_keyFromPkcs8(cPKA** out, const uint8_t* der, int32_t length);

// The body of the secret-key packet (primary key or subkey) that answers to
// the key ID in an OpenPGP key ring; it points into the ring. pgp_findKey's
// codes.
CryptoResult skb_findPgpSecretKey(const uint8_t* ring, int32_t length, const uint8_t keyId[8], const uint8_t** body,
                                  int32_t* bodyLength);

// The RSA key of a decrypted OpenSSH private-key section as the key manager
// hands it: its two equal check words, when they open it, then the key. The
// comment (may be null) points into the section. Null when it is no key.
cPKA* skb_keyFromSshSection(const uint8_t* section, uint32_t length, const uint8_t** comment,
                            uint32_t* commentLength);
