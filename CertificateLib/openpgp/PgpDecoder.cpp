#include "CertificateLib/openpgp/PgpDecoder.h"

#include <utility>

#include "CertificateLib/CompressAlgs/CompressAlg.h"
#include "CertificateLib/openpgp/PgpMessage.h"

// ------------------------------------------------------------ SessionCipher

CryptoResult SessionCipher::Create(SymAlgId id, const uint8_t* key, size_t keyLength)
{
    Release();
    cSymAlgHandle created;
    const CryptoResult rc = sym_create(created.out(), id, key, keyLength);
    if (rc != CR_OK)
        return rc;
    alg = std::move(created);
    return CR_OK;
}

// ------------------------------------------------------------ decompression

CryptoResult pgp_decompressBody(cSecureBuffer& out, const uint8_t* body, int32_t length, DecompressConsent consent,
                                void* context)
{
    uint8_t algorithm = 0;
    const uint8_t* data = nullptr;
    int32_t dataLen = 0;
    CryptoResult rc = pgp_readCompressedHeader(&algorithm, &data, &dataLen, body, length);
    if (rc != CR_OK)
        return rc;

    // The buffer size lives in 64 bits and never exceeds what a buffer (and
    // the packet reader's int lengths) can hold. The buffer's whole block
    // counts as used while the stream writes into it, so that a failure
    // wipes all of it.
    const uint64_t kLargest = static_cast<uint64_t>(INT32_MAX);
    uint64_t factor = 1;
    cSecureBuffer buffer;
    if (!buffer.Alloc(kDecompressUnit))
        return CR_NO_MEMORY_BN;
    cDecompressStreamHandle stream;
    uint32_t zr = cmp_createDecompressStream(stream.out(), algorithm, data, static_cast<uint32_t>(dataLen));
    if (zr != cae_ok)
        return static_cast<CryptoResult>(zr);
    uint32_t produced = 0;
    for (;;) {
        const uint64_t size = factor * kDecompressUnit;
        // One stream for every size: it goes on where the smaller buffer
        // was full, instead of inflating again from the first byte.
        zr = stream->Continue(buffer.data, static_cast<uint32_t>(size), &produced);
        if (zr == cae_ok) {
            if (produced > size)
                return CR_BAD_CHECK;
            buffer.length = static_cast<int32_t>(produced);
            break;
        }
        if (zr == cae_bufferTooSmall) {
            if (factor > kDecompressAskFactor && !(consent && consent(context, size)))
                return CR_BUFFER_TOO_SMALL;
            factor *= 2;
            const uint64_t grown = factor * kDecompressUnit;
            // The bytes so far move into the grown block; the old block is
            // wiped and released.
            buffer.length = static_cast<int32_t>(produced);
            if (grown > kLargest || !buffer.Reserve(static_cast<size_t>(grown)))
                return CR_NO_MEMORY_BN;
            buffer.length = buffer.capacity;
            continue;
        }
        if (zr == cae_noMemory || zr == cae_notSupported || zr == cae_unknownAlgorithm)
            return static_cast<CryptoResult>(zr);
        // A cut or damaged stream: keep the whole packets it gave; none at
        // all is a failure.
        if (produced > size)
            return CR_BAD_CHECK;
        int complete = static_cast<int>(produced);
        if (pgp_getValidSize(buffer.data, &complete) != CR_OK || complete <= 0)
            return CR_NOT_A_PACKET;
        // The cut packet's bytes are dropped: wipe them, as the buffer
        // wipes only up to its length on release.
        mem_wipe(buffer.data + complete, static_cast<size_t>(buffer.length - complete));
        buffer.length = complete;
        break;
    }
    if (buffer.length <= 0)
        return CR_OK;
    // Into an empty output the buffer itself goes over (its tail is zero);
    // behind other bytes it is appended.
    if (out.length == 0 && out.capacity == 0) {
        out.Swap(buffer);
        return CR_OK;
    }
    if (out.Append(buffer.data, static_cast<size_t>(buffer.length)) == 0)
        return CR_NO_MEMORY_BN;
    return CR_OK;
}

// ------------------------------------------------------------ the walk

bool cMessageDecoder::AskToContinue(void* decoder, uint64_t bytes)
{
    return static_cast<cMessageDecoder*>(decoder)->ContinueDecompressing(bytes);
}

CryptoResult cMessageDecoder::Decompress(cSecureBuffer& out, const uint8_t* body, int32_t length)
{
    return pgp_decompressBody(out, body, length, &cMessageDecoder::AskToContinue, this);
}

CryptoResult cMessageDecoder::DecodeMessage(const uint8_t* data, int32_t length, cSecureBuffer& out)
{
    // A cipher left from elsewhere must not stand in for this message's key.
    session.Release();
    sessionTag_ = 0;
    restarts = 0;
    inner_ = false;
    if (!data || length <= 0)
        return CR_PACKET_TOO_SHORT;

    cSecureBuffer collected;
    int32_t pos = 0;
    while (pos < length) {
        int32_t consumed = 0;
        const CryptoResult rc = ReadPacket(data + pos, length - pos, &consumed, collected);
        if (rc == CR_NOT_A_PACKET)
            break;
        if (rc == CR_QUICK_CHECK_FAILED) {
            if (!RetryAfterQuickCheck())
                return rc;
            ++restarts;
            session.Release();
            sessionTag_ = 0;
            collected.Clear();
            pos = 0;
            continue;
        }
        if (rc != CR_OK)
            return rc;
        if (consumed <= 0 || consumed > length - pos)
            return CR_PACKET_TOO_SHORT;
        pos += consumed;
    }
    if (collected.length <= 0)
        return CR_PACKET_TOO_SHORT;
    inner_ = true;
    const CryptoResult rc = ReadInnerData(collected.data + innerOffset_, innerLength_, out);
    inner_ = false;
    return rc;
}

CryptoResult cMessageDecoder::ReadInnerData(const uint8_t* data, int32_t length, cSecureBuffer& out)
{
    // Only the first packet at each level is looked at: a literal packet, or
    // a compressed one whose content begins with a literal packet.
    PgpWholePacket packet;
    CryptoResult rc = pgp_readWholePacket(&packet, data, length, true);
    if (packet.chunks == 0)
        return rc;
    cSecureBuffer decompressed;
    if (packet.tag == PGP_TAG_COMPRESSED) {
        if (rc != CR_OK)
            return rc;
        rc = Decompress(decompressed, packet.body, packet.bodyLength);
        if (rc != CR_OK)
            return rc;
        rc = pgp_readWholePacket(&packet, decompressed.data, decompressed.length, false);
        if (packet.chunks == 0)
            return rc;
        if (packet.tag != PGP_TAG_LITERAL)
            return CR_BAD_CHECK;
        if (rc != CR_OK)
            return rc;
        // The decompressed bytes are this walk's own: the literal body is
        // gathered where it lies and the buffer itself goes over.
        if (!pgp_gatherBodyInPlace(decompressed, packet))
            return CR_PACKET_TOO_SHORT;
        out.Free();
        out.Swap(decompressed);
        return CR_OK;
    }
    if (packet.tag != PGP_TAG_LITERAL)
        return CR_BAD_CHECK;
    if (rc != CR_OK)
        return rc;
    if (packet.body && packet.body == packet.joined.data) {
        // What HandlePacket would copy into the emptied output: the joined
        // body itself goes over.
        out.Free();
        out.Swap(packet.joined);
        return CR_OK;
    }
    return HandlePacket(PGP_TAG_LITERAL, packet.body, packet.bodyLength, out);
}

CryptoResult cMessageDecoder::ReadPacket(const uint8_t* data, int32_t length, int32_t* consumed, cSecureBuffer& out)
{
    if (!consumed)
        return CR_BAD_ARGUMENT;
    *consumed = 0;
    if (!data || length <= 0)
        return CR_NOT_A_PACKET;
    PgpWholePacket packet;
    const CryptoResult rc = pgp_readWholePacket(&packet, data, length, true);
    if (rc != CR_OK)
        return rc;
    *consumed = packet.size;
    return HandlePacket(packet.tag, packet.body, packet.bodyLength, out);
}

CryptoResult cMessageDecoder::HandlePacket(uint8_t tag, const uint8_t* body, int32_t bodyLength, cSecureBuffer& out)
{
    // A message carries one encrypted-data packet, and it is the last: a
    // second one, or any packet behind it, is a manipulated message.
    if (!inner_ && out.length > 0)
        return CR_BAD_CHECK;
    switch (tag) {
    case PGP_TAG_PKESK: {
        if (inner_)
            return CR_WRONG_KEY;
        // One session key is enough: later session packets are passed over.
        if (session.HasObject())
            return CR_OK;
        // So is a packet of a version the reader does not take (version 6
        // of RFC 9580), and one to a key of an algorithm no secret key here
        // can be (ECDH, EdDSA): another session packet may open the message.
        const CryptoResult readable = pgp_readPkesk(body, bodyLength, nullptr);
        if (readable == CR_BAD_PACKET_VERSION || readable == CR_UNKNOWN_ALGORITHM)
            return CR_OK;
        const CryptoResult rc = HandlePublicKeySession(body, bodyLength);
        if (rc == CR_OK && session.HasObject())
            sessionTag_ = PGP_TAG_PKESK;
        // No key for this recipient: another session packet may follow.
        if (rc == CR_WRONG_KEY)
            return CR_OK;
        return rc;
    }
    case PGP_TAG_SKESK: {
        if (inner_)
            return CR_WRONG_KEY;
        if (session.HasObject())
            return CR_OK;
        // A packet the reader refuses is refused before any password is
        // asked for; one of another version (the AEAD packets of versions 5
        // and 6) is passed over, as no password could open it here.
        int32_t keySize = 0;
        CryptoResult rc = pgp_readSkesk(nullptr, nullptr, &keySize, body, bodyLength, nullptr);
        if (rc == CR_BAD_PACKET_VERSION)
            return CR_OK;
        if (rc != CR_BUFFER_TOO_SMALL)
            return rc == CR_OK ? CR_PACKET_TOO_SHORT : rc; // 0: no key bytes at all
        if (keySize <= 0)
            return CR_PACKET_TOO_SHORT;
        rc = HandleSymmetricSession(body, bodyLength);
        if (rc == CR_OK && session.HasObject())
            sessionTag_ = PGP_TAG_SKESK;
        return rc;
    }
    case PGP_TAG_SEIPD: {
        if (inner_)
            return CR_WRONG_KEY;
        const uint8_t* inner = nullptr;
        int32_t innerLength = 0;
        const CryptoResult rc = pgp_decryptSeipd(session.alg.get(), body, bodyLength, out, &inner, &innerLength);
        if (rc != CR_OK)
            return rc;
        innerOffset_ = static_cast<int32_t>(inner - out.data);
        innerLength_ = innerLength;
        return CR_OK;
    }
    case PGP_TAG_COMPRESSED:
    case PGP_TAG_LITERAL:
        // At the top level these are never trusted: the text must come from
        // the decrypted and checked data.
        if (!inner_)
            return CR_OK;
        out.Clear();
        if (bodyLength > 0 && out.Append(body, static_cast<size_t>(bodyLength)) == 0)
            return CR_NO_MEMORY_OBJECT;
        return CR_OK;
    default:
        return CR_WRONG_KEY;
    }
}

CryptoResult cMessageDecoder::HandleSymmetricSession(const uint8_t*, int32_t) { return CR_OK; }

CryptoResult cMessageDecoder::HandlePublicKeySession(const uint8_t*, int32_t) { return CR_WRONG_KEY; }

CryptoResult cMessageDecoder::OpenSymmetricSession(const uint8_t* body, int32_t bodyLength, const char* password)
{
    int32_t keySize = 0;
    CryptoResult rc = pgp_readSkesk(nullptr, nullptr, &keySize, body, bodyLength, nullptr);
    if (rc != CR_BUFFER_TOO_SMALL)
        return rc == CR_OK ? CR_PACKET_TOO_SHORT : rc;
    if (keySize <= 0)
        return CR_PACKET_TOO_SHORT;
    cSecureBuffer key;
    if (!key.Alloc(static_cast<size_t>(keySize)))
        return CR_NO_MEMORY_OBJECT;
    uint8_t algorithm = 0;
    int32_t keyLen = keySize;
    rc = pgp_readSkesk(&algorithm, key.data, &keyLen, body, bodyLength, password);
    if (rc != CR_OK)
        return rc;
    // A wrong password shows up as an algorithm that is not a usable cipher
    // (number 0 copies and has no block), or a key of a length the algorithm
    // does not take.
    if (algorithm == SYM_PLAINTEXT || !sym_isSupported(algorithm) || sym_getBlockSizeById(algorithm) < 8 ||
        keyLen != sym_getKeySizeById(algorithm, nullptr))
        return CR_BAD_PASSWORD;
    return session.Create(algorithm, key.data, static_cast<size_t>(keyLen));
}
