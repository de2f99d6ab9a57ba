// Packet framing: the walk over arbitrary bytes, the valid-size measure and
// reading packet by packet.
#include "fuzz/FuzzInput.h"
#include "CertificateLib/openpgp/PgpPacket.h"

namespace {
class Checker : public cPacket {
public:
    const uint8_t* lo;
    const uint8_t* hi;
    Checker(const uint8_t* a, const uint8_t* b) : lo(a), hi(b) {}
    CryptoResult OnPacket() override
    {
        // Every body handed to a callback lies inside the data.
        if (bodyLength < 0 || body < lo || body > hi || bodyLength > hi - body)
            __builtin_trap();
        if (bodyLength > 0)
            (void)(body[0] + body[bodyLength - 1]);
        return cPacket::OnPacket();
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    FuzzInput in(d, n);
    Checker walker(in.data, in.data + in.size);
    pgp_walkPackets(in.data, in.len(), &walker);
    int size = in.len();
    if (pgp_getValidSize(in.data, &size) == CR_OK && (size < 0 || size > in.len()))
        __builtin_trap();
    int32_t offset = 0;
    for (int i = 0; i < 64 && offset < in.len(); ++i) {
        uint8_t tag;
        const uint8_t* body;
        int32_t bodyLen;
        const int32_t before = offset;
        if (pgp_readPacket(&tag, &body, &bodyLen, in.data, in.len(), &offset) != CR_OK)
            break;
        if (bodyLen < 0 || offset <= before)
            break;
        if (offset > in.len())
            __builtin_trap();
    }
    return 0;
}
