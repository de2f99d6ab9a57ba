// The password road of encoding and the shared message body.
#include "app/MessageEncoding.h"

#include <cstring>
#include <ctime>

#include "CertificateLib/CompressAlgs/CompressAlg.h"
#include "CertificateLib/PasswordBuffer.h"
#include "CertificateLib/RandomPool.h"
#include "CertificateLib/openpgp/PgpArmor.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "CertificateLib/openpgp/PgpPacket.h"
#include "support/SeedGather.h"

namespace {

bool g_failCompression = false;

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

    // Each copy of the whole text lives only as long as the next step needs
    // it: the literal packet until it is framed, the framed one until it is
    // compressed, and so on.
    // Literal data packet, format 'b', no file name, the current time; the
    // text is converted to UTF-8 straight into its place in the body.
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
    const uint32_t now = static_cast<uint32_t>(static_cast<uint64_t>(time(nullptr)));
    if (pgp_writeLiteral(packet.body.data, &literalLen, static_cast<uint32_t>(-1), nullptr, now, textAt, textBytes) !=
        CR_OK)
        return false;
    cSecureBuffer work;
    if (!packet.WriteTo(work, false))
        return false;

    // Compressed data packet (zlib), old form with indeterminate length;
    // a failing compressor leaves the literal packet as it is.
    {
        packet.Reset(PGP_TAG_COMPRESSED);
        uint32_t bound = cmp_getBound(2, static_cast<uint32_t>(work.length));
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
    }

    // Integrity-protected data packet: version 1, then the CFB encryption
    // of prefix, quick check, inner packet and modification-detection code,
    // put together and encrypted in the packet's own body.
    packet.Reset(PGP_TAG_SEIPD);
    const int32_t block = sym_getBlockSize(cipher);
    if (block <= 0)
        return false;
    cPoolReset poolReset;
    SecureBlock<uint8_t> prefix(static_cast<size_t>(block));
    if (!prefix.get() || GatherRandomBytes(prefix.get(), block) != 0)
        return false;
    rnd_setPool(prefix.get(), static_cast<uint32_t>(block));
    int32_t plainLen = 0;
    if (pgp_buildSeipdPlaintext(nullptr, &plainLen, block, work.data, work.length) != CR_BUFFER_TOO_SMALL ||
        plainLen <= 0 || plainLen > INT32_MAX - 1)
        return false;
    if (!packet.body.Alloc(static_cast<size_t>(plainLen) + 1))
        return false;
    packet.body.data[0] = 1;
    uint8_t* plain = packet.body.data + 1;
    if (pgp_buildSeipdPlaintext(plain, &plainLen, block, work.data, work.length) != CR_OK)
        return false;
    work.Free();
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
