// Fuzzes the DER element reader and the records built on it.
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzInput.h"
#include "CertificateLib/asn1/Asn1.h"

namespace {

void walk(const uint8_t* p, int32_t len, int depth)
{
    while (len > 0 && depth < 8) {
        Asn1Item it;
        const uint8_t* rest = nullptr;
        int32_t restLen = 0;
        if (it.Parse(p, len, &rest, &restLen, -1) != CR_OK)
            return;
        if (it.elementSize <= 0 || it.elementSize > len || restLen != len - it.elementSize ||
            rest != p + it.elementSize)
            std::abort();
        if (it.contentLength < 0 || it.content + it.contentLength > p + len)
            std::abort();
        if (it.tag & 0x20)
            walk(it.content, it.contentLength, depth + 1);
        if ((it.tag & 0x1F) == 6 && !it.indefinite) {
            char text[kOidTextSize];
            if (oid_toText(text, it.content, it.contentLength)) {
                oid_getNamePath(nullptr, 0, text, nullptr);
                uint8_t back[256];
                int32_t size = sizeof back;
                oid_fromText(back, &size, text);
            }
        }
        it.CompareInteger(0x12345678u);
        int32_t v;
        it.GetInt32(&v);
        p = rest;
        len = restLen;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const int32_t len = in.len();
    walk(in.data, len, 0);
    Asn1BitString bits;
    bits.Parse(in.data, len);
    Asn1Oid oid;
    if (oid.Parse(in.data, len) == CR_OK) {
        const char* names[] = {"pkcs", "12", nullptr};
        oid.MatchesPath(names);
        oid.MatchesPathPrefix(names, 2);
    }
    Asn1AlgorithmId alg;
    alg.Parse(in.data, len);
    DigestInfo di;
    di.Parse(in.data, len);
    return 0;
}
