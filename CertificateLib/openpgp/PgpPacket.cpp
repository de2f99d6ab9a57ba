/*
 * Frames OpenPGP packet bodies and takes framed data apart again. The header writer and header
 * reader carry the work: building a packet calls the writer portion by portion, while whole-packet
 * reading, walking and size checking loop over the reader. A partial flag passes from one reader
 * call to the next, telling it that a length header without a tag octet comes next, so a loop must
 * keep that flag and its position in step. Readers hand out pointers into the caller's data,
 * except where the chunks of one packet are joined into a buffer.
 */
#include "CertificateLib/openpgp/PgpPacket.h"

#include <cstring>

#include "CertificateLib/ByteOrder.h"

namespace {

// Number of length octets the writer uses for a definite length.
int32_t definiteLengthOctets(uint32_t len)
{
    // The limits match the branches of pgp_writePacketHeader: 191 takes one octet, 192 to 8382
    // take two, and from 8383 on the length takes five.
    if (len < 192)
        return 1;
    if (len <= 8382)
        return 2;
    return 5;
}

// A partial length is stored as a power of two, so only exact powers from 512 up pass. For 4096
// the loop stops at k = 12, which the writer turns into the octet 0xEC.
bool partialExponent(int32_t len, uint8_t* e)
{
    if (len < 512 || (len & (len - 1)) != 0)
        return false;
    uint8_t k = 0;
    while ((1u << k) != static_cast<uint32_t>(len))
        ++k;
    if (k > 30)
        return false;
    *e = k;
    return true;
}

} // namespace

// Works in two steps so that it can also serve as a size query: the header is built in a local
// array, the exact size goes to *ioLen, and only then is the room compared. WriteTo relies on this
// by calling it first with no output and a room of 0.
CryptoResult pgp_writePacketHeader(uint8_t* out, int32_t* ioLen, uint8_t tag, const uint8_t* body,
                                   int32_t bodyLen, uint8_t partial, uint8_t oldFormat)
{
    if (!ioLen || bodyLen < 0)
        return CR_BAD_ARGUMENT;
    // Old-format headers have no way to express a partial length.
    if (partial && oldFormat)
        return CR_BAD_ARGUMENT;

    // The longest header is one tag octet, the marker 0xFF and four length octets.
    uint8_t hdr[6];
    int32_t h = 0;
    if (tag != 0) {
        // The new format has six bits for the tag, the old one four.
        if (tag >= 64 || (oldFormat && tag >= 16))
            return CR_NOT_A_PACKET;
        // The old form sets length type 3, indeterminate, so no length octets follow and the body
        // must run to the end of the data. Tag 11 gives 44 | 0x83 = 0xAF, from which the reader
        // gets 11 back with (0xAF >> 2) & 0x0F.
        hdr[h++] = oldFormat ? static_cast<uint8_t>(tag * 4 | 0x83) : static_cast<uint8_t>(0xC0 | tag);
    }
    if (partial) {
        uint8_t e;
        if (!partialExponent(bodyLen, &e))
            return CR_NOT_A_PACKET;
        hdr[h++] = static_cast<uint8_t>(0xE0 | e);
    } else if (!oldFormat) {
        const uint32_t len = static_cast<uint32_t>(bodyLen);
        switch (definiteLengthOctets(len)) {
        case 1:
            hdr[h++] = static_cast<uint8_t>(len);
            break;
        case 2:
            // For 1000, 1000 - 192 = 808 = 0x328, giving the octets 195 and 40. The reader
            // reverses it: (195 - 192) * 256 + 40 + 192 = 1000.
            hdr[h++] = static_cast<uint8_t>(((len - 192) >> 8) + 192);
            hdr[h++] = static_cast<uint8_t>((len - 192) & 0xFF);
            break;
        default:
            hdr[h++] = 0xFF;
            byteorder::store32be(hdr + h, len);
            h += 4;
            break;
        }
    }

    // Tested before the addition, since h + bodyLen could otherwise overflow a signed integer.
    if (bodyLen > INT32_MAX - h)
        return CR_BAD_ARGUMENT;
    const int32_t needed = h + bodyLen;
    // The room has to be saved before *ioLen is overwritten with the size, which the caller gets
    // on success and on CR_BUFFER_TOO_SMALL alike.
    const int32_t room = *ioLen;
    *ioLen = needed;
    if (room < needed)
        return CR_BUFFER_TOO_SMALL;
    if (out) {
        if (h)
            std::memcpy(out, hdr, static_cast<size_t>(h));
        // The body may overlap the output, hence memmove. The header is already in place by now,
        // so no byte of the body may lie within the first h bytes of out.
        if (body && bodyLen > 0 && body != out + h)
            std::memmove(out + h, body, static_cast<size_t>(bodyLen));
    }
    return CR_OK;
}

// The first octet picks the format, unless *partial says that a continuation starts here. Data cut
// short gives CR_NOT_A_PACKET in the old format but CR_PACKET_TOO_SHORT in the new one, a
// difference pgp_walkPackets acts on. tag may be null; the other outputs may not.
CryptoResult pgp_readPacketHeader(uint8_t* tag, int32_t* headerLen, int32_t* bodyLen,
                                  uint8_t* partial, const uint8_t* data, int32_t dataLen)
{
    if (!data || dataLen <= 0 || !headerLen || !bodyLen || !partial)
        return CR_BAD_ARGUMENT;
    const uint32_t avail = static_cast<uint32_t>(dataLen);
    uint32_t pos = 0;

    if (!*partial) {
        const uint8_t t = data[0];
        if (!(t & 0x80))
            return CR_NOT_A_PACKET;
        pos = 1;
        if (!(t & 0x40)) {
            // Old format: tag in bits 5..2, length type in bits 1..0.
            if (tag)
                *tag = static_cast<uint8_t>((t >> 2) & 0x0F);
            const uint32_t type = t & 3u;
            if (type == 3) {
                *headerLen = 1;
                *bodyLen = -1;
                return CR_OK;
            }
            const uint32_t octets = 1u << type; // 1, 2 or 4
            if (avail - pos < octets)
                return CR_NOT_A_PACKET;
            uint32_t len = 0;
            for (uint32_t i = 0; i < octets; ++i)
                len = (len << 8) | data[pos + i];
            pos += octets;
            // Compared unsigned against what is left, which also keeps the cast below in range:
            // avail came from an int32_t, so a stored length of 0xFFFFFFFF is refused here and
            // cannot turn negative.
            if (len > avail - pos)
                return CR_NOT_A_PACKET;
            *headerLen = static_cast<int32_t>(pos);
            *bodyLen = static_cast<int32_t>(len);
            return CR_OK;
        }
        if (tag)
            *tag = static_cast<uint8_t>(t & 0x3F);
    }

    // New format, or a continuation header.
    *partial = 0;
    if (avail - pos < 1)
        return CR_PACKET_TOO_SHORT;
    const uint8_t first = data[pos];
    uint32_t len;
    if (first < 192) {
        len = first;
        pos += 1;
    } else if (first < 224) {
        if (avail - pos < 2)
            return CR_PACKET_TOO_SHORT;
        len = ((static_cast<uint32_t>(first) - 192) << 8) + data[pos + 1] + 192;
        pos += 2;
    } else if (first == 255) {
        // 255 must be tested before the partial branch, which would otherwise take it as a chunk
        // of 1 << 31 bytes.
        if (avail - pos < 5)
            return CR_PACKET_TOO_SHORT;
        len = byteorder::load32be(data + pos + 1);
        pos += 5;
    } else {
        // Here first is 224 to 254, so the shift is at most 30. Chunks below the writer's minimum
        // of 512 are accepted: 0xE1 announces 2 bytes.
        len = 1u << (first & 0x1F);
        pos += 1;
        *partial = 1;
    }
    if (len > avail - pos)
        return CR_PACKET_TOO_SHORT;
    *headerLen = static_cast<int32_t>(pos);
    *bodyLen = static_cast<int32_t>(len);
    return CR_OK;
}

// Makes a single pgp_readPacketHeader call, so the offset advances by one header and the length it
// announces. On failure neither the outputs nor *offset change.
CryptoResult pgp_readPacket(uint8_t* tag, const uint8_t** body, int32_t* bodyLen,
                            const uint8_t* data, int32_t dataLen, int32_t* offset)
{
    int32_t off = offset ? *offset : 0;
    if (!data || off < 0 || off >= dataLen)
        return CR_BAD_ARGUMENT;
    uint8_t t = 0;
    uint8_t partial = 0;
    int32_t hl = 0;
    int32_t bl = 0;
    CryptoResult rc = pgp_readPacketHeader(&t, &hl, &bl, &partial, data + off, dataLen - off);
    if (rc != CR_OK)
        return rc;
    if (tag)
        *tag = t;
    if (body)
        *body = data + off + hl;
    if (bodyLen)
        *bodyLen = bl;
    // The header length is 1 here, so the offset stays on the tag octet. A caller that loops on
    // the offset has to check for a body length of -1.
    if (bl < 0) {
        // Indeterminate: callers deal with the rest of the data themselves.
        off += hl - 1;
    } else {
        off += hl + bl;
    }
    if (offset)
        *offset = off;
    return CR_OK;
}

// The first pass validates every header and adds up the sizes; a second one copies the chunks if
// join is set. The bytes CB E1 a b 01 c read as tag 11, 2 chunks, size 6 and body length 3. A body
// of one chunk points into data, which must then outlive the use of packet.
CryptoResult pgp_readWholePacket(PgpWholePacket* packet, const uint8_t* data, int32_t length, bool join)
{
    if (!packet)
        return CR_BAD_ARGUMENT;
    packet->tag = 0;
    packet->chunks = 0;
    packet->size = 0;
    packet->body = nullptr;
    packet->bodyLength = 0;
    packet->joined.Free();

    // The headers first: the packet's extent and its body size.
    uint8_t partial = 0;
    int32_t pos = 0;
    int32_t total = 0;
    const uint8_t* firstBody = nullptr;
    do {
        // Without this test the header reader would be given a length of 0 and answer
        // CR_BAD_ARGUMENT.
        if (packet->chunks > 0 && pos >= length)
            return CR_PACKET_TOO_SHORT; // a partial chunk with nothing behind it
        int32_t headerLen = 0;
        int32_t bodyLen = 0;
        const CryptoResult rc = pgp_readPacketHeader(&packet->tag, &headerLen, &bodyLen, &partial,
                                                     data ? data + pos : nullptr, length - pos);
        if (rc != CR_OK)
            return rc;
        if (bodyLen < 0)
            bodyLen = length - pos - headerLen; // indeterminate: the rest
        if (headerLen <= 0 || bodyLen < 0 || bodyLen > length - pos - headerLen)
            return CR_PACKET_TOO_SHORT;
        if (packet->chunks == 0)
            firstBody = data + pos + headerLen;
        pos += headerLen + bodyLen;
        total += bodyLen; // within length, so no overflow
        ++packet->chunks;
    } while (partial);
    packet->size = pos;
    packet->bodyLength = total;
    if (packet->chunks == 1) {
        packet->body = firstBody;
        return CR_OK;
    }
    if (!join)
        return CR_OK;

    // Then the chunks gathered into one body.
    if (!packet->joined.Reserve(static_cast<size_t>(total)))
        return CR_NO_MEMORY_OBJECT;
    partial = 0;
    pos = 0;
    do {
        uint8_t t = 0;
        int32_t headerLen = 0;
        int32_t bodyLen = 0;
        // The return code can be ignored because the first pass accepted these same headers.
        pgp_readPacketHeader(&t, &headerLen, &bodyLen, &partial, data + pos, length - pos);
        if (bodyLen < 0)
            bodyLen = length - pos - headerLen;
        if (bodyLen > 0)
            packet->joined.Append(data + pos + headerLen, static_cast<size_t>(bodyLen));
        pos += headerLen + bodyLen;
    } while (partial);
    // An Append that failed in the loop shows up here as a length short of the total.
    if (packet->joined.length != total)
        return CR_NO_MEMORY_OBJECT;
    packet->body = packet->joined.data;
    return CR_OK;
}

// pgp_walkPackets reads found to decide whether a byte that starts no packet is a normal end. An
// override that neither sets it nor calls this method gets CR_NOT_A_PACKET in that case.
CryptoResult cPacket::OnPacket()
{
    ++count;
    found = 1;
    return CR_OK;
}

// The walker's fields are the state of the walk. partial must be 0 at the start unless data begins
// with a continuation header, and stop is looked at only between packets, so the remaining chunks
// of a packet are still delivered after it is set.
CryptoResult pgp_walkPackets(const uint8_t* data, int32_t length, cPacket* walker)
{
    if (!walker)
        return CR_BAD_ARGUMENT;
    int32_t pos = 0;
    while (!walker->stop) {
        do {
            const bool continuation = walker->partial != 0;
            uint8_t t = walker->tag;
            int32_t hl = 0;
            int32_t bl = 0;
            // With nothing left the header reader gets 0 and returns CR_BAD_ARGUMENT; this covers
            // empty input and data that ends right after a partial chunk.
            const int32_t remaining = (data && length > pos) ? length - pos : 0;
            CryptoResult rc = pgp_readPacketHeader(&t, &hl, &bl, &walker->partial,
                                                   data ? data + pos : nullptr, remaining);
            if (rc != CR_OK) {
                // A byte that does not start a packet ends the packet run.
                if (rc == CR_NOT_A_PACKET && walker->found)
                    return CR_OK;
                return rc;
            }
            if (!continuation)
                walker->tag = t;
            if (bl < 0)
                bl = remaining - hl;
            walker->body = data + pos + hl;
            walker->bodyLength = bl;
            walker->headerLength = hl;
            pos += hl + bl;
            // The position has already moved on, so a packet the filters reject is skipped.
            // Continuation chunks are judged by the tag kept from the first header.
            if (walker->Admits(walker->tag)) {
                rc = walker->OnPacket();
                if (rc != CR_OK)
                    return rc;
            }
        } while (walker->partial);
        if (pos >= length)
            return CR_OK;
    }
    return CR_OK;
}

// Reads packet after packet without joining, so no chunk is copied. An error counts only while
// total is 0; later it just ends the run.
CryptoResult pgp_getValidSize(const unsigned char* data, int* length)
{
    if (!length)
        return CR_BAD_ARGUMENT;
    int32_t total = 0;
    do {
        PgpWholePacket packet;
        const CryptoResult rc = pgp_readWholePacket(&packet, data ? data + total : nullptr, *length - total, false);
        if (rc != CR_OK) {
            if (total == 0)
                return rc;
            break;
        }
        total += packet.size;
    } while (total < *length);
    *length = total;
    return CR_OK;
}

// ------------------------------------------------------------ cPacketBuffer

cPacketBuffer::cPacketBuffer(uint8_t t, const void* bytes, size_t n) : body(), tag(t)
{
    if (bytes && n)
        body.Put(bytes, n);
}

cPacketBuffer::~cPacketBuffer() { body.Free(); }

bool cPacketBuffer::Reset(uint8_t t)
{
    tag = t;
    body.Free();
    return true;
}

// Gives the largest power of two not above n, capped at 8192: 1000 gives 512, 1024 gives 1024 and
// 10000 gives 8192.
int32_t cPacketBuffer::ChunkSize(int32_t n)
{
    if (n <= 1)
        return 1;
    int32_t c = 1;
    while (c <= n / 2 && c < 8192)
        c *= 2;
    return c;
}

namespace {

// One portion of a framed body: its length and whether a partial length
// header announces it.
struct Portion {
    int32_t length;
    uint8_t partial;
};

// The chunking of a body of n bytes: the next portion behind offset, given
// the portion written before (reference) and the header form.
Portion NextPortion(int32_t n, int32_t offset, int32_t reference, bool old)
{
    // The starting reference of 4096 sends shorter bodies out under one definite length. A body of
    // 10000 becomes a partial 8192, then a definite 1808, as 8192 exceeds the rest. A partial
    // portion is thus never below 4096, well above the 512 partialExponent demands.
    if (old || reference > n - offset)
        return {n - offset, 0};
    return {cPacketBuffer::ChunkSize(n - offset), 1};
}

} // namespace

// Runs the same chunking twice, first to measure and then to write, so a change to one loop must
// be made in the other. A new-format body of exactly 4096 takes 4099 bytes: tag, length octet,
// body and the closing 0.
bool cPacketBuffer::WriteTo(cSecureBuffer& dest, bool oldFormat) const
{
    const int32_t n = body.length;
    if (n < 0 || (!body.data && n > 0))
        return false;

    // The framed size first, so that the destination grows once: appending
    // chunk by chunk would move the whole message at every chunk.
    int64_t framedTotal = 0;
    {
        int32_t offset = 0;
        uint8_t curTag = tag;
        bool old = oldFormat;
        int32_t reference = 4096;
        for (;;) {
            const Portion p = NextPortion(n, offset, reference, old);
            int32_t framed = 0;
            // CR_BUFFER_TOO_SMALL is the expected answer to a size query with no room; another
            // code means that the header cannot be written, as for a tag of 64.
            if (pgp_writePacketHeader(nullptr, &framed, curTag, nullptr, p.length, p.partial, old) !=
                CR_BUFFER_TOO_SMALL)
                return false;
            framedTotal += framed;
            offset += p.length;
            // Tag 0 makes the later portions carry length octets alone.
            curTag = 0;
            old = false;
            reference = p.length;
            if (offset >= n) {
                if (p.partial)
                    framedTotal += 1; // the closing length header of 0
                break;
            }
        }
    }
    // The sum is kept in 64 bits, and this bound keeps the new length of dest within int32_t.
    if (framedTotal > static_cast<int64_t>(INT32_MAX - dest.length))
        return false;
    const size_t want = static_cast<size_t>(dest.length) + static_cast<size_t>(framedTotal);
    if (static_cast<size_t>(dest.capacity) < want && !dest.Reserve(want))
        return false;

    int32_t offset = 0;
    uint8_t curTag = tag;
    bool old = oldFormat;
    int32_t reference = 4096;
    for (;;) {
        const Portion p = NextPortion(n, offset, reference, old);
        // An empty body may have no data pointer, so no offset is added to null.
        const uint8_t* src = body.data ? body.data + offset : nullptr;
        int32_t framed = 0;
        if (pgp_writePacketHeader(nullptr, &framed, curTag, src, p.length, p.partial, old) != CR_BUFFER_TOO_SMALL)
            return false;
        uint8_t* at = dest.AppendSpace(static_cast<size_t>(framed));
        if (!at)
            return false;
        int32_t room = framed;
        if (pgp_writePacketHeader(at, &room, curTag, src, p.length, p.partial, old) != CR_OK)
            return false;
        offset += p.length;
        curTag = 0;
        old = false;
        reference = p.length;
        if (offset >= n) {
            if (p.partial) {
                // The last length header of a packet is never a partial one.
                return dest.PutByte(0);
            }
            return true;
        }
    }
}
