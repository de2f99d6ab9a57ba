// OpenPGP packet framing (RFC 4880 section 4): header writer and reader in
// both formats, partial body lengths, one packet built in memory, the reader
// of one whole packet and the packet walker.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/SecureMem.h"

// The packet tags the library and the application read or write.
enum : uint8_t {
    PGP_TAG_PKESK = 1,            // public-key encrypted session key
    PGP_TAG_SIGNATURE = 2,
    PGP_TAG_SKESK = 3,            // symmetric-key encrypted session key
    PGP_TAG_SECRET_KEY = 5,
    PGP_TAG_PUBLIC_KEY = 6,
    PGP_TAG_SECRET_SUBKEY = 7,
    PGP_TAG_COMPRESSED = 8,
    PGP_TAG_LITERAL = 11,
    PGP_TAG_USER_ID = 13,
    PGP_TAG_PUBLIC_SUBKEY = 14,
    PGP_TAG_USER_ATTRIBUTE = 17,
    PGP_TAG_SEIPD = 18,           // symmetrically encrypted integrity-protected data
    PGP_TAG_MDC = 19,             // modification detection code
};

// Writes a header for a body of bodyLen bytes and, with an output, the body
// behind it (unless the body already lies exactly there). tag 0 writes the
// length octets alone. *ioLen in: room; out: header + body size.
CryptoResult pgp_writePacketHeader(uint8_t* out, int32_t* ioLen, uint8_t tag, const uint8_t* body,
                                   int32_t bodyLen, uint8_t partial, uint8_t oldFormat);

// Reads one header at data. With *partial set on entry, data starts with the
// length octets of a continuation (no tag octet) and *tag is left as it is.
// bodyLen is -1 for an old-format indeterminate length.
CryptoResult pgp_readPacketHeader(uint8_t* tag, int32_t* headerLen, int32_t* bodyLen,
                                  uint8_t* partial, const uint8_t* data, int32_t dataLen);

// Reads one packet at *offset (null = 0) and moves the offset behind it.
CryptoResult pgp_readPacket(uint8_t* tag, const uint8_t** body, int32_t* bodyLen,
                            const uint8_t* data, int32_t dataLen, int32_t* offset);

// One whole packet as pgp_readWholePacket reads it: every chunk of a packet
// with partial body lengths, and its body joined when asked for.
struct PgpWholePacket {
    uint8_t tag = 0;
    int32_t chunks = 0;     // length headers read; 0 while the first one failed
    int32_t size = 0;       // bytes the packet takes: headers and bodies
    const uint8_t* body = nullptr; // in the data, or in joined
    int32_t bodyLength = 0;
    cSecureBuffer joined;   // the chunks of a partial-length packet, gathered
};

// Reads the packet at data: its headers, chunk by chunk, and its body, which
// an indeterminate length runs to the end of the data. The body of a packet
// of one chunk lies in the data; the chunks of a longer one are gathered
// into joined when join is set (else body stays null). The header reader's
// codes; CR_PACKET_TOO_SHORT when a partial chunk leaves no room for the next
// length header; CR_NO_MEMORY_OBJECT when the chunks cannot be gathered.
CryptoResult pgp_readWholePacket(PgpWholePacket* packet, const uint8_t* data, int32_t length, bool join);

// The body of the whole packet at the start of buf, gathered where it lies:
// its chunks (or its one body) move to the start of buf, buf is cut to the
// body's length and the bytes behind it are wiped. packet is what
// pgp_readWholePacket gave, with CR_OK, for buf's bytes (joined or not).
// False (buf wiped and emptied) when the packet does not read as it did.
bool pgp_gatherBodyInPlace(cSecureBuffer& buf, const PgpWholePacket& packet);

// The packet walker: pgp_walkPackets calls OnPacket once per packet, or once
// per chunk of a packet with partial body lengths.
class cPacket {
public:
    uint8_t tag = 0;
    const uint8_t* body = nullptr;
    int32_t bodyLength = 0;
    int32_t headerLength = 0;
    uint8_t partial = 0;
    int32_t count = 0;
    uint32_t filters[3] = {0, 0, 0};
    uint8_t stop = 0;
    uint8_t found = 0;

    cPacket() = default;
    virtual ~cPacket() = default;
    virtual CryptoResult OnPacket();

    bool Admits(uint8_t t) const
    {
        return filters[0] == 0 || t == filters[0] || (filters[1] && t == filters[1]) ||
               (filters[2] && t == filters[2]);
    }
};

CryptoResult pgp_walkPackets(const uint8_t* data, int32_t length, cPacket* walker);

// The size of the whole packets at the start of the data: a packet that the
// data cuts short, or a byte that begins no packet, ends them. On CR_OK
// *length becomes that size; when not even the first packet is whole, its
// code (CR_NOT_A_PACKET for a byte that begins no packet) and *length is
// left as it is.
CryptoResult pgp_getValidSize(const unsigned char* data, int* length);

// The framing of a packet body of bodyLength bytes as cPacketBuffer::WriteTo
// writes it, one portion at a time: a length header (the first one carries
// the tag) and the body bytes it announces. In the new format long bodies go
// in partial chunks, and one that ends on a partial chunk is closed by a
// header of length 0; the old format is one header of indeterminate length.
class cPacketFramer {
public:
    enum : int32_t { kMaxHeader = 6 };

    cPacketFramer(uint8_t tag, int32_t bodyLength, bool oldFormat);
    // The next portion: its header bytes (at most kMaxHeader) and the count
    // of body bytes behind them. False once the framing is complete, or when
    // a header cannot be written (Failed then tells).
    bool Next(uint8_t* header, int32_t* headerLength, int32_t* portionLength);
    bool Failed() const { return failed_; }
    // Headers and body of the whole framing; -1 when it cannot be written.
    static int64_t FramedSize(uint8_t tag, int32_t bodyLength, bool oldFormat);

private:
    int32_t n_;
    int32_t offset_ = 0;
    int32_t reference_ = 4096; // the portion written before
    uint8_t tag_;
    bool old_;
    bool closing_ = false; // the closing header of length 0 is due
    bool done_ = false;
    bool failed_ = false;
};

// One packet under construction: its body and its tag.
struct cPacketBuffer {
    cSecureBuffer body;
    uint8_t tag;

    explicit cPacketBuffer(uint8_t t = 0, const void* bytes = nullptr, size_t n = 0);
    ~cPacketBuffer();
    cPacketBuffer(const cPacketBuffer&) = delete;
    cPacketBuffer& operator=(const cPacketBuffer&) = delete;

    bool Reset(uint8_t t);
    static int32_t ChunkSize(int32_t n);
    // Appends the framed packet to dest: partial chunks for long bodies in the
    // new format, or one indeterminate-length old-format packet.
    bool WriteTo(cSecureBuffer& dest, bool oldFormat) const;
};
