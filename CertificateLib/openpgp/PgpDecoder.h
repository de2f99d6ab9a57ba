// The decoding walk of an OpenPGP message: the session-key packets in front,
// the integrity-protected data they open, and inside it a literal packet,
// or a compressed packet whose content begins with one. Where the session
// key comes from (a password, a secret key) is the caller's: a derived class
// answers the session-key packets and the walk's two questions.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "CertificateLib/openpgp/PgpPacket.h"

// The holder of a decoding's session cipher: set by a session-key packet,
// used by the integrity-protected data, released when the decoding ends.
struct SessionCipher {
    cSymAlgHandle alg;

    constexpr SessionCipher() = default;
    SessionCipher(const SessionCipher&) = delete;
    SessionCipher& operator=(const SessionCipher&) = delete;

    // Releases the held object, then creates the cipher of that number over
    // the key.
    CryptoResult Create(SymAlgId id, const uint8_t* key, size_t keyLength);
    void Release() { alg.reset(); }
    bool HasObject() const { return alg.get() != nullptr; }
};

// The decompression buffer: 4096 bytes times a factor that doubles; past
// this factor each doubling needs the caller's consent.
enum : uint32_t { kDecompressUnit = 4096, kDecompressAskFactor = 2000 };

// Asked before the buffer grows past a buffer of `bytes`: true to go on.
typedef bool (*DecompressConsent)(void* context, uint64_t bytes);

// Appends the decompressed content of a compressed packet's body to out.
// CR_BAD_CHECK for a bad header, CR_NO_MEMORY_BN when the buffer cannot be
// had, CR_BUFFER_TOO_SMALL when the consent (none: no) declines to go past
// the limit, the compression code of an algorithm that is not read; a cut or
// damaged stream keeps its leading whole packets (CR_NOT_A_PACKET when there
// is none).
CryptoResult pgp_decompressBody(cSecureBuffer& out, const uint8_t* body, int32_t length, DecompressConsent consent,
                                void* context);

class cMessageDecoder {
public:
    explicit cMessageDecoder(SessionCipher& cipher) : session(cipher) {}
    virtual ~cMessageDecoder() = default;
    cMessageDecoder(const cMessageDecoder&) = delete;
    cMessageDecoder& operator=(const cMessageDecoder&) = delete;

    // Walks the message from its first packet; on CR_OK out holds the
    // literal packet's body. Bytes that begin no packet end the walk (what
    // follows them is ignored); CR_PACKET_TOO_SHORT when it found no
    // decrypted data, CR_BAD_CHECK when a packet follows it.
    CryptoResult DecodeMessage(const uint8_t* data, int32_t length, cSecureBuffer& out);
    // Reads one whole packet at data, its chunks gathered into one body, and
    // hands it to HandlePacket; *consumed = the bytes it took.
    CryptoResult ReadPacket(const uint8_t* data, int32_t length, int32_t* consumed, cSecureBuffer& out);
    // One packet of the top level (or, inside the decrypted data, a literal
    // or compressed one, whose body then replaces out). The top level takes
    // the session-key packets and the integrity-protected data and passes
    // over literal and compressed packets, which never become the text unless
    // decrypted, and session-key packets of a version the readers do not
    // take; any other tag is CR_WRONG_KEY. Any packet behind the encrypted
    // data (a second one included) is CR_BAD_CHECK. The encrypted data
    // leaves its whole plaintext in out.
    CryptoResult HandlePacket(uint8_t tag, const uint8_t* body, int32_t bodyLength, cSecureBuffer& out);
    // pgp_decompressBody with ContinueDecompressing as the consent.
    CryptoResult Decompress(cSecureBuffer& out, const uint8_t* body, int32_t length);

    // The tag of the session packet that gave the session cipher of this
    // walk (PGP_TAG_PKESK or PGP_TAG_SKESK), 0 while there is none.
    uint8_t SessionTag() const { return sessionTag_; }

    // Walks begun again after a failed quick check.
    int32_t restarts = 0;

protected:
    // A symmetric-key session packet whose body the reader takes, while no
    // session cipher is set: CR_OK (with the cipher opened by
    // OpenSymmetricSession, or without one: a later packet may give it), or
    // a code that ends the walk. Without a password (the default) the packet
    // is passed over.
    virtual CryptoResult HandleSymmetricSession(const uint8_t* body, int32_t bodyLength);
    // A public-key session packet while no session cipher is set: CR_OK
    // (with or without the cipher set), CR_WRONG_KEY when no key answers to
    // it (the walk goes on with the next packet; the default, which has no
    // keys), or a code that ends the walk.
    virtual CryptoResult HandlePublicKeySession(const uint8_t* body, int32_t bodyLength);
    // The quick check failed under the session cipher: true to drop the
    // cipher and walk again from the first packet, false to end with
    // CR_QUICK_CHECK_FAILED.
    virtual bool RetryAfterQuickCheck() { return false; }
    // The decompressed content outgrows a buffer of `bytes`: true to go on.
    virtual bool ContinueDecompressing(uint64_t) { return false; }

    // Opens the symmetric-key session packet with one password: CR_OK with
    // the session cipher created; CR_BAD_PASSWORD when the password does not
    // open it (the session key it gives names no usable cipher, or has a
    // length that cipher does not take); the reader's and the cipher's codes;
    // CR_NO_MEMORY_OBJECT when the key has no room.
    CryptoResult OpenSymmetricSession(const uint8_t* body, int32_t bodyLength, const char* password);

    SessionCipher& session;

private:
    CryptoResult ReadInnerData(const uint8_t* data, int32_t length, cSecureBuffer& out);
    static bool AskToContinue(void* decoder, uint64_t bytes);

    bool inner_ = false; // inside the decrypted data
    uint8_t sessionTag_ = 0;
    // The packets inside the plaintext that tag 18 left in the collection.
    int32_t innerOffset_ = 0;
    int32_t innerLength_ = 0;
};
