// PKCS #12 files over arbitrary bytes: the import with and without the
// seeds' password, and the attribute readers over what it hands back.
#include "fuzz/FuzzInput.h"
#include "CertificateLib/asn1/Pkcs12.h"
#include "CertificateLib/asn1/X509.h"

namespace {
void checkElement(const cSecureBuffer& b)
{
    if (b.length < 0 || (b.length > 0 && !b.data))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    FuzzInput in(d, n);
    cPasswordBuffer password("test-pass");
    for (int pass = 0; pass < 2; ++pass) {
        cSecureBuffer attributes, key, certificate;
        const CryptoResult rc =
            pkcs12_import(in.data, in.len(), &attributes, pass ? &password : nullptr, &key, &certificate);
        checkElement(attributes);
        checkElement(key);
        checkElement(certificate);
        if (!attributes.empty()) {
            Asn1Item set, v;
            if (set.Parse(attributes.data, attributes.length) == CR_OK) {
                set.GetFriendlyName(&v);
                set.GetLocalKeyId(&v);
            }
        }
        if (rc == CR_OK && !key.empty()) {
            Pkcs8PrivateKeyInfo info;
            if (info.Parse(key.data, key.length) != CR_OK)
                __builtin_trap(); // a key handed back must be a PrivateKeyInfo
        }
    }
    {
        Asn1TypedValue tv;
        tv.Parse(in.data, in.len());
        MacData md;
        md.Parse(in.data, in.len());
    }
    return 0;
}
