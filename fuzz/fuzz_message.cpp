// The decoding walk of whole messages: symmetric-key session packets opened
// with the seeds' password, public-key session packets read and passed over,
// the integrity-protected data, its decompression and the literal packet, as
// the decoding job runs them. A failed quick check walks once more.
#include "fuzz/FuzzInput.h"
#include "CertificateLib/openpgp/PgpDecoder.h"
#include "CertificateLib/openpgp/PgpMessage.h"

namespace {

const char kPassword[] = "fuzz pass";

class FuzzDecoder : public cMessageDecoder {
public:
    explicit FuzzDecoder(SessionCipher& cipher) : cMessageDecoder(cipher) {}

protected:
    CryptoResult HandleSymmetricSession(const uint8_t* body, int32_t length) override
    {
        // Iterated string-to-key counts above 65536 octets only cost time:
        // such packets are passed over, as a password that does not open
        // them is.
        PgpS2k s2k;
        if (length > 2 && s2k.Read(body + 2, static_cast<uint32_t>(length - 2)) && s2k.Iterated() &&
            s2k.OctetCount() > 65536)
            return CR_OK;
        const CryptoResult rc = OpenSymmetricSession(body, length, kPassword);
        return rc == CR_BAD_PASSWORD ? CR_OK : rc;
    }
    CryptoResult HandlePublicKeySession(const uint8_t* body, int32_t length) override
    {
        int32_t run = 0;
        if (pgp_readPkesk(body, length, &run) == CR_OK && (run <= 0 || run > length - 10))
            __builtin_trap();
        return CR_WRONG_KEY;
    }
    bool RetryAfterQuickCheck() override { return restarts < 1; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    FuzzInput in(d, n);
    SessionCipher cipher;
    FuzzDecoder decoder(cipher);
    cSecureBuffer literal;
    if (decoder.DecodeMessage(in.data, in.len(), literal) != CR_OK)
        return 0;
    if (literal.length < 0 || (literal.length > 0 && !literal.data))
        __builtin_trap();
    const uint8_t* data = nullptr;
    int32_t dataLen = 0;
    uint32_t cp = 65001;
    if (pgp_readLiteral(&data, &dataLen, &cp, nullptr, nullptr, nullptr, literal.data, literal.length) == CR_OK) {
        if (dataLen < 0 || data < literal.data || data + dataLen > literal.data + literal.length)
            __builtin_trap();
        volatile uint8_t sink = dataLen ? data[dataLen - 1] : 0;
        (void)sink;
    }
    return 0;
}
