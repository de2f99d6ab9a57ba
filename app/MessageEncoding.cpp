// The password road of encoding and the shared message body.
#include "app/MessageEncoding.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "CertificateLib/CompressAlgs/CompressAlg.h"
#include "CertificateLib/PasswordBuffer.h"
#include "CertificateLib/RandomPool.h"
#include "CertificateLib/openpgp/PgpArmor.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "CertificateLib/openpgp/PgpPacket.h"
#include "support/SeedGather.h"
#include "support/text/Utf8Fast.h"

namespace {

bool g_failCompression = false;

// UTF-16 units of the text converted at a time while its literal packet is
// compressed as it is made.
enum : int32_t { kTextPiece = 16384 };

inline bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// Feeds the literal packet of a well-formed text (textBytes of UTF-8) to the
// compressor as it is made: the packet's length headers, its header (format
// 'b', no file name, the date) and the text, converted a piece at a time.
// Neither the literal packet nor its framing ever stands whole in memory,
// and the compressed stream is the one that compressing the framed packet
// in one call gives. False when the compressor fails.
bool CompressLiteralOfText(cCompressStream& z, const wchar_t* text, int32_t length, int32_t textBytes,
                           uint32_t date)
{
    uint8_t head[6];
    int32_t headLen = sizeof head;
    if (pgp_writeLiteral(head, &headLen, static_cast<uint32_t>(-1), nullptr, date, nullptr, 0) != CR_OK ||
        headLen != static_cast<int32_t>(sizeof head) || textBytes > INT32_MAX - headLen)
        return false;
    SecureBlock<uint8_t> piece(3 * static_cast<size_t>(kTextPiece));
    if (!piece.get())
        return false;
    const char16_t* units = reinterpret_cast<const char16_t*>(text);
    int32_t headAt = 0;
    int32_t unitsDone = 0;
    int32_t pieceAt = 0;
    int32_t pieceLen = 0;
    cPacketFramer framer(PGP_TAG_LITERAL, headLen + textBytes, false);
    uint8_t header[cPacketFramer::kMaxHeader];
    int32_t headerLen = 0;
    int32_t portion = 0;
    while (framer.Next(header, &headerLen, &portion)) {
        if (z.Feed(header, static_cast<uint32_t>(headerLen), false) != cae_ok)
            return false;
        while (portion > 0) {
            const uint8_t* from;
            int32_t take;
            if (headAt < headLen) {
                from = head + headAt;
                take = std::min(headLen - headAt, portion);
                headAt += take;
            } else {
                if (pieceAt == pieceLen) {
                    // The next piece of the text; a surrogate pair stays in
                    // one piece.
                    int32_t n = std::min<int32_t>(kTextPiece, length - unitsDone);
                    if (n <= 0)
                        return false;
                    if (n < length - unitsDone && isHighSurrogate(text[unitsDone + n - 1]))
                        --n;
                    pieceLen = WellFormedUtf16ToUtf8(piece.get(), 3 * kTextPiece, units + unitsDone, n);
                    if (pieceLen <= 0)
                        return false;
                    unitsDone += n;
                    pieceAt = 0;
                }
                from = piece.get() + pieceAt;
                take = std::min(pieceLen - pieceAt, portion);
                pieceAt += take;
            }
            if (z.Feed(from, static_cast<uint32_t>(take), false) != cae_ok)
                return false;
            portion -= take;
        }
    }
    return !framer.Failed() && unitsDone == length && pieceAt == pieceLen && z.Feed(nullptr, 0, true) == cae_ok;
}

enum InnerResult { kInnerMade, kInnerWhole, kInnerFailed };

// The inner packet made in its place in the integrity-protected packet's
// body, which is allocated here with front bytes before it and tail bytes
// of room behind: the compressed packet (old form, indeterminate length,
// algorithm 2) of the text's literal packet, compressed as the literal
// packet is made. kInnerWhole when that cannot be (a text that is not
// well-formed UTF-16, whose UTF-8 the system's converter makes; a
// compression that fails): the caller then builds the inner packet whole.
InnerResult CompressedInnerInPlace(cSecureBuffer& body, int32_t front, int32_t tail, const wchar_t* text,
                                   int32_t length, uint32_t date, int32_t* innerLen)
{
    if (g_failCompression)
        return kInnerWhole;
    const int32_t textBytes = WellFormedUtf16ToUtf8(nullptr, 0, reinterpret_cast<const char16_t*>(text), length);
    if (textBytes <= 0 || textBytes > INT32_MAX - 6)
        return kInnerWhole;
    const int64_t framed = cPacketFramer::FramedSize(PGP_TAG_LITERAL, 6 + textBytes, false);
    if (framed < 0 || framed > INT32_MAX)
        return kInnerFailed;
    // The bound of the framed literal packet, as when it is compressed whole.
    const uint32_t bound = cmp_getBound(2, static_cast<uint32_t>(framed));
    if (bound == 0 || bound >= static_cast<uint32_t>(INT32_MAX))
        return kInnerFailed;
    cPacketFramer compressedFramer(PGP_TAG_COMPRESSED, static_cast<int32_t>(bound) + 1, true);
    uint8_t header[cPacketFramer::kMaxHeader];
    int32_t headerLen = 0;
    int32_t portion = 0;
    if (!compressedFramer.Next(header, &headerLen, &portion))
        return kInnerFailed;
    const int64_t size = static_cast<int64_t>(front) + headerLen + 1 + bound + tail;
    if (size > INT32_MAX)
        return kInnerFailed;
    // Zeroed, and written only as far as the packet goes: the rest stays
    // zero, as a buffer's unused room must.
    if (!body.Alloc(static_cast<size_t>(size)))
        return kInnerFailed;
    uint8_t* at = body.data + front;
    std::memcpy(at, header, static_cast<size_t>(headerLen));
    at[headerLen] = 2;
    cCompressStreamHandle z;
    if (cmp_createCompressStream(z.out(), 2, at + headerLen + 1, bound) != cae_ok || !z.get())
        return kInnerFailed;
    if (!CompressLiteralOfText(*z.get(), text, length, textBytes, date)) {
        body.Free();
        return kInnerWhole;
    }
    const uint32_t zlen = z->Produced();
    if (zlen > bound) {
        body.Free();
        return kInnerFailed;
    }
    *innerLen = headerLen + 1 + static_cast<int32_t>(zlen);
    return kInnerMade;
}

// The inner packet built whole in work: the literal packet of the text
// (converted by the code-page rule), framed, then compressed in one call; a
// failing compressor leaves the literal packet as it is.
bool InnerPacketWhole(cSecureBuffer& work, const wchar_t* text, int32_t length, uint32_t date)
{
    const int32_t textBytes = WideToMbs(nullptr, 0, text, length, false, 65001);
    if (textBytes <= 0)
        return false;
    int32_t literalLen = 0;
    if (pgp_writeLiteral(nullptr, &literalLen, static_cast<uint32_t>(-1), nullptr, 0, nullptr, textBytes) !=
            CR_BUFFER_TOO_SMALL ||
        literalLen - textBytes != 6)
        return false;
    cPacketBuffer packet(PGP_TAG_LITERAL);
    if (!packet.body.Alloc(static_cast<size_t>(literalLen)))
        return false;
    uint8_t* textAt = packet.body.data + 6;
    if (WideToMbs(reinterpret_cast<char*>(textAt), textBytes, text, length, false, 65001) != textBytes)
        return false;
    if (pgp_writeLiteral(packet.body.data, &literalLen, static_cast<uint32_t>(-1), nullptr, date, textAt,
                         textBytes) != CR_OK)
        return false;
    if (!packet.WriteTo(work, false))
        return false;

    // Compressed data packet (zlib), old form with indeterminate length.
    packet.Reset(PGP_TAG_COMPRESSED);
    const uint32_t bound = cmp_getBound(2, static_cast<uint32_t>(work.length));
    if (bound == 0 || bound >= static_cast<uint32_t>(INT32_MAX))
        return false;
    cSecureBuffer compressed;
    if (!compressed.Alloc(bound + 1))
        return false;
    cCompressAlgHandle zc;
    if (cmp_create(zc.out(), 2) != 0 || !zc.get())
        return false;
    compressed.data[0] = 2;
    uint32_t zlen = bound;
    uint32_t zr = cmp_compress(zc.get(), compressed.data + 1, &zlen, work.data, static_cast<uint32_t>(work.length));
    if (g_failCompression)
        zr = cae_libraryError;
    if (zr == cae_ok && zlen <= bound) {
        work.Free();
        // The compressor wrote its zlen bytes behind the algorithm byte
        // and nothing past them: the buffer, cut to what it holds (the
        // rest is still zero), becomes the packet's body as it is.
        compressed.length = static_cast<int32_t>(zlen + 1);
        packet.body.Swap(compressed);
        if (!packet.WriteTo(work, true))
            return false;
    }
    return true;
}

} // namespace

void SetCompressionFailureForTest(bool fail) { g_failCompression = fail; }

CryptoResult WriteSessionKeyPacket(cSecureBuffer& out, const uint8_t* sessionKey, int32_t keyLength,
                                   SymAlgId algorithm, const char* password, uint32_t hashId, const uint8_t* salt,
                                   int32_t codedCount)
{
    int32_t bodyLen = 0;
    CryptoResult rc = pgp_writeSkesk(nullptr, &bodyLen, algorithm, sessionKey, keyLength, algorithm, password,
                                     hashId, salt, codedCount);
    if (rc != CR_BUFFER_TOO_SMALL)
        return rc == CR_OK ? CR_BAD_ARGUMENT : rc;
    int32_t total = 0;
    rc = pgp_writePacketHeader(nullptr, &total, PGP_TAG_SKESK, nullptr, bodyLen, 0, 0);
    if (rc != CR_BUFFER_TOO_SMALL)
        return rc == CR_OK ? CR_BAD_ARGUMENT : rc;
    if (total <= bodyLen)
        return CR_BAD_ARGUMENT;
    const int32_t headerLen = total - bodyLen;
    if (!out.Alloc(static_cast<size_t>(total)))
        return CR_NO_MEMORY_OBJECT;
    int32_t room = bodyLen;
    rc = pgp_writeSkesk(out.data + headerLen, &room, algorithm, sessionKey, keyLength, algorithm, password, hashId,
                        salt, codedCount);
    if (rc != CR_OK)
        return rc;
    room = total;
    return pgp_writePacketHeader(out.data, &room, PGP_TAG_SKESK, out.data + headerLen, bodyLen, 0, 0);
}

bool VerifySessionKeyPacket(const uint8_t* packet, int32_t packetLength, const uint8_t* sessionKey,
                            int32_t keyLength, SymAlgId algorithm, const char* password)
{
    if (!packet || packetLength <= 0 || !sessionKey || keyLength <= 0)
        return false;
    // The tag is not compared: the body must read back to the same key.
    PgpWholePacket read;
    if (pgp_readWholePacket(&read, packet, packetLength, true) != CR_OK)
        return false;
    SecureBlock<uint8_t> key(static_cast<size_t>(keyLength));
    if (!key.get())
        return false;
    uint8_t readAlg = 0;
    int32_t readLen = keyLength;
    if (pgp_readSkesk(&readAlg, key.get(), &readLen, read.body, read.bodyLength, password) != CR_OK)
        return false;
    return readLen == keyLength && readAlg == algorithm &&
           memcmp(key.get(), sessionKey, static_cast<size_t>(keyLength)) == 0;
}

bool BuildEncryptedPayload(cSecureBuffer& out, cSymAlg* cipher, const wchar_t* text, int32_t length)
{
    if (!cipher || !text)
        return false;
    if (length < 0)
        length = static_cast<int32_t>(wcslen(text));
    if (length == 0)
        return false;
    const int32_t block = sym_getBlockSize(cipher);
    if (block <= 0)
        return false;
    const uint32_t now = static_cast<uint32_t>(static_cast<uint64_t>(time(nullptr)));

    // Integrity-protected data packet: version 1, then the CFB encryption of
    // prefix, quick check, inner packet and modification-detection code, all
    // put together in the packet's own body. The inner packet (the
    // compressed literal packet, or the literal packet when compression
    // fails) is made in its place when it can be; otherwise it is built
    // whole and copied there. Each copy of the whole text lives only as long
    // as the next step needs it.
    cPacketBuffer packet(PGP_TAG_SEIPD);
    const int32_t front = 1 + block + 2;
    const int32_t kMdc = 22;
    int32_t innerLen = 0;
    const InnerResult made = CompressedInnerInPlace(packet.body, front, kMdc, text, length, now, &innerLen);
    if (made == kInnerFailed)
        return false;
    if (made == kInnerWhole) {
        cSecureBuffer work;
        if (!InnerPacketWhole(work, text, length, now))
            return false;
        if (work.length <= 0 || work.length > INT32_MAX - front - kMdc)
            return false;
        if (!packet.body.Alloc(static_cast<size_t>(front) + static_cast<size_t>(work.length) + kMdc))
            return false;
        std::memcpy(packet.body.data + front, work.data, static_cast<size_t>(work.length));
        innerLen = work.length;
    }

    cPoolReset poolReset;
    SecureBlock<uint8_t> prefix(static_cast<size_t>(block));
    if (!prefix.get() || GatherRandomBytes(prefix.get(), block) != 0)
        return false;
    rnd_setPool(prefix.get(), static_cast<uint32_t>(block));
    uint8_t* plain = packet.body.data + 1;
    int32_t plainLen = 0;
    if (pgp_buildSeipdPlaintext(nullptr, &plainLen, block, plain + block + 2, innerLen) != CR_BUFFER_TOO_SMALL ||
        plainLen != block + 2 + innerLen + kMdc || plainLen > packet.body.length - 1)
        return false;
    packet.body.data[0] = 1;
    if (pgp_buildSeipdPlaintext(plain, &plainLen, block, plain + block + 2, innerLen) != CR_OK)
        return false;
    // What lies behind the packet was never written and is zero.
    packet.body.length = 1 + plainLen;
    if (sym_cfbInit(cipher, nullptr) != CR_OK)
        return false;
    if (sym_cfbEncrypt(cipher, plain, plain, static_cast<size_t>(plainLen)) != CR_OK)
        return false;
    return packet.WriteTo(out, false);
}

bool AppendArmouredMessage(cWCS& out, cSecureBuffer& packets, const char* beginMarker, const char* endMarker,
                           const char* version)
{
    cSecureBuffer armoured;
    if (!pgp_armor(armoured, packets.data, packets.length, beginMarker, endMarker,
                   version && version[0] ? version : nullptr, nullptr, 0))
        return false;
    if (armoured.length <= 0)
        return false;
    // The packets are not needed beside the armoured text and its wide copy.
    packets.Free();
    return out.AppendMbs(reinterpret_cast<const char*>(armoured.data), armoured.length, -1) != 0;
}

bool EncodeByPassword(const char* version, cWCS& out, const wchar_t* text, int32_t length, SymAlgId algorithm,
                      const char* password)
{
    cPoolReset poolReset;
    if (!password)
        return false;
    const int n = sym_getKeySizeById(algorithm, nullptr);
    if (n <= 0)
        return false;
    SecureBlock<uint8_t> seed(static_cast<size_t>(n) + 8);
    if (!seed.get())
        return false;
    if (GatherRandomBytes(seed.get(), n + 8) != 0)
        return false;
    const uint8_t* sessionKey = seed.get();
    const uint8_t* salt = seed.get() + n;

    cSecureBuffer packets;
    if (WriteSessionKeyPacket(packets, sessionKey, n, algorithm, password, 2, salt, -1) != CR_OK)
        return false;
    if (!VerifySessionKeyPacket(packets.data, packets.length, sessionKey, n, algorithm, password))
        return false;
    {
        cSymAlgHandle cipher;
        if (sym_create(cipher.out(), algorithm, sessionKey, static_cast<size_t>(n)) != CR_OK || !cipher.get())
            return false;
        if (!BuildEncryptedPayload(packets, cipher.get(), text, length))
            return false;
    }

    return AppendArmouredMessage(out, packets, kArmorEncodedMessage.begin, kArmorEncodedMessage.end, version);
}

bool EncodeByPassword(const char* version, cWCS& out, const wchar_t* text, int32_t length, SymAlgId algorithm,
                      const cPasswordBuffer& password, PasswordCheck* check)
{
    const PasswordCheck c = CheckEncodePassword(password, nullptr);
    if (check)
        *check = c;
    if (c != kPasswordAccepted)
        return false;
    return EncodeByPassword(version, out, text, length, algorithm, password.Text());
}
