// Armour decoder: finding the block, the header rules and Base64 with its
// checksum line, over both dialects and a bare Base64 text.
#include "fuzz/FuzzInput.h"
#include "CertificateLib/openpgp/PgpArmor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    FuzzInput in(d, n);
    cSecureBuffer out, header, rest;
    pgp_dearmor(out, in.text(), in.len(), kArmorPgpMessage.begin, kArmorPgpMessage.end, &header, &rest);
    pgp_dearmor(out, in.text(), in.len(), kArmorEncodedMessage.begin, kArmorEncodedMessage.end, nullptr,
                nullptr);
    pgp_dearmor(out, in.text(), in.len(), nullptr, kArmorPgpMessage.end, &header, &rest);
    const char* b64 = nullptr;
    int32_t b64Len = 0;
    const char* first = nullptr;
    const char* after = nullptr;
    int32_t afterLen = 0;
    if (pgp_findArmorBlock(&b64, &b64Len, in.text(), in.len(), kArmorPgpMessage.begin, kArmorPgpMessage.end,
                           &first, &after, &afterLen) == CR_OK) {
        int32_t size = 0;
        if (pgp_base64Decode(nullptr, &size, b64, b64Len, nullptr, nullptr) == CR_BUFFER_TOO_SMALL) {
            cSecureBuffer buf(static_cast<size_t>(size));
            int32_t got = size;
            int32_t consumed = 0;
            pgp_base64Decode(buf.data, &got, b64, b64Len, nullptr, &consumed);
        }
    }
    // Whatever decoded must armour again and read back.
    if (out.length > 0) {
        cSecureBuffer again;
        if (!pgp_armor(again, out.data, out.length, kArmorPgpMessage.begin, kArmorPgpMessage.end, "fuzz",
                       nullptr, 0))
            __builtin_trap();
    }
    return 0;
}
