// Certificates, SubjectPublicKeyInfo, PKCS #8, names and times over
// arbitrary bytes, with every extension reader on a parsed certificate, and
// the key objects the roads make from them: a certificate's public key (a
// recipient of kind 1) and a PKCS #8 private key (the key of a PKCS #12
// file).
#include "fuzz/FuzzInput.h"
#include "CertificateLib/asn1/X509.h"
#include "CertificateLib/pubkey/Pka.h"

namespace {
void inside(const FuzzInput& in, const uint8_t* p, int32_t n)
{
    if (p && (p < in.data || n < 0 || p + n > in.data + in.size))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    FuzzInput in(d, n);
    {
        X509Certificate c;
        if (c.Parse(in.data, in.len()) == CR_OK) {
            cPKAHandle key;
            if (pka_createPublicFromSpki(key.out(), c.tbsCertificate.subjectPublicKeyInfo) == CR_OK && !key)
                __builtin_trap();
        }
        // The readers work on whatever the parse left, finished or not.
        const uint8_t* id = nullptr;
        int32_t idLen = 0;
        if (c.GetSubjectKeyId(&id, &idLen) == CR_OK)
            inside(in, id, idLen);
        uint8_t ca = 0;
        int32_t path = 0;
        c.tbsCertificate.extensions.GetBasicConstraints(&ca, &path);
        const uint8_t* issuer = nullptr;
        int32_t tag = 0, issuerLen = 0;
        uint32_t serial = 0;
        if (c.tbsCertificate.extensions.GetAuthorityKeyId(&id, &idLen, &tag, &issuer, &issuerLen, &serial) == CR_OK) {
            inside(in, id, idLen);
            inside(in, issuer, issuerLen);
        }
        for (const X509AttributeNode* a = c.tbsCertificate.subject.attributes.head; a; a = a->next)
            if (!a->type || !a->value)
                __builtin_trap();
    }
    {
        SubjectPublicKeyInfo s;
        if (s.Parse(in.data, in.len()) == CR_OK)
            inside(in, s.subjectPublicKey.item.content, s.subjectPublicKey.item.contentLength);
    }
    {
        Pkcs8PrivateKeyInfo k;
        if (k.Parse(in.data, in.len()) == CR_OK) {
            inside(in, k.privateKey.content, k.privateKey.contentLength);
            // The object of a private key derives what it lacks (a DSA or
            // ElGamal public value is an exponentiation over the key's
            // prime): keys of about 1,024 bits at most.
            if (k.privateKeyAlgorithm.parameters.contentLength <= 400 && k.privateKey.contentLength <= 700) {
                cPKAHandle key;
                if (pka_createPrivateFromPkcs8(key.out(), k) == CR_OK && !key)
                    __builtin_trap();
            }
        }
    }
    {
        X509Name nm;
        nm.Parse(in.data, in.len());
        Asn1Time t;
        t.Parse(in.data, in.len());
        X509Validity v;
        v.Parse(in.data, in.len());
    }
    return 0;
}
