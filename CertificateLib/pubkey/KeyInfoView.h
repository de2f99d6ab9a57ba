// The pieces of a parsed SubjectPublicKeyInfo or PKCS #8 PrivateKeyInfo that
// the per-algorithm key readers take: the matched algorithm identifier (its
// registry row and parameters) and the key bytes (the subjectPublicKey
// content after the unused-bits byte, or the privateKey octets).
//
// The adapters are templates over the parsed structures so that the key
// readers do not depend on the certificate code: any record with the
// fields `algorithm` / `subjectPublicKey` (SubjectPublicKeyInfo) or
// `privateKeyAlgorithm` / `privateKey` (Pkcs8PrivateKeyInfo) fits.
#pragma once
#include <cstdint>

#include "CertificateLib/asn1/Asn1.h"

struct PkaKeyInfoView {
    const Asn1AlgorithmId* algorithm; // row and parameters
    const uint8_t* key;
    int32_t keyLength;
};

// Public-key number of the matched registry row (0xFF none / no row).
inline uint8_t pka_keyInfoAlgorithm(const PkaKeyInfoView& info)
{
    return info.algorithm && info.algorithm->row ? info.algorithm->row->algorithm[2] : 0xFF;
}

template <class Spki>
PkaKeyInfoView pka_spkiView(const Spki& spki)
{
    return PkaKeyInfoView{&spki.algorithm, spki.subjectPublicKey.item.content,
                          spki.subjectPublicKey.item.contentLength};
}

template <class Pkcs8>
PkaKeyInfoView pka_pkcs8View(const Pkcs8& info)
{
    return PkaKeyInfoView{&info.privateKeyAlgorithm, info.privateKey.content, info.privateKey.contentLength};
}
