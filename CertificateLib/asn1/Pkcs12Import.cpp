// The walk over a PKCS #12 file: its steps read in one pass (encrypted
// content and shrouded key bags in the order of the file), then the MAC,
// the iteration budget and the decryptions.
#include "CertificateLib/asn1/Pkcs12.h"

#include <new>

#include "CertificateLib/asn1/Pkcs12Pbe.h"
#include "CertificateLib/asn1/X509.h"
#include "CertificateLib/hashes/HashAlg.h"

namespace {

const char* const kPathPkcs7[] = {"pkcs", "7", nullptr};
const char* const kPathData[] = {"pkcs", "7", "data", nullptr};
const char* const kPathEncryptedData[] = {"pkcs", "7", "encryptedData", nullptr};
const char* const kPathShroudedBag[] = {"pkcs", "12", "bagType", "PKCS8ShroudedKeyBag", nullptr};

// Nesting of SafeContents inside data ContentInfos that the walk follows.
enum : int { kMaxSafeContentsDepth = 8 };

// The result of a ContentInfo that is still encrypted.
enum : int { kStillEncrypted = 20 };

// Bytes a ContentInfo yields: a view into the file, or into joined when
// the octets had to be put together from parts. An empty result is null.
struct ContentView {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    void Set(const uint8_t* p, int32_t n)
    {
        data = n > 0 ? p : nullptr;
        length = n > 0 ? n : 0;
    }
};

// The content of a ContentInfo (type identifier, [0]): 0 for data (the
// octets), 20 for encryptedData (AlgorithmIdentifier and the encrypted
// content, still encrypted), 14 another type.
CryptoResult readContentInfo(const uint8_t* in, int32_t len, ContentView& view, cSecureBuffer& joined)
{
    view = ContentView();
    joined.Clear();
    Asn1Oid type;
    const uint8_t* p;
    int32_t left;
    CryptoResult rc = type.Parse(in, len, &p, &left);
    if (rc)
        return rc;
    Asn1Item explicitContent;
    if ((rc = explicitContent.Parse(p, left, &p, &left, -1)) != CR_OK)
        return rc;
    if (type.MatchesPath(kPathData)) {
        Asn1Item octets;
        rc = octets.Parse(explicitContent.content, explicitContent.contentLength, &p, &left, DER_OCTET_STRING);
        if (rc != CR_OK)
            return rc;
        if (!pkcs12_onlyEndOfContents(explicitContent, p, left))
            return CR_TRAILING_BYTES;
        if (!(octets.tag & DER_CONSTRUCTED)) {
            view.Set(octets.content, octets.contentLength);
            return CR_OK;
        }
        // Constructed: the primitive parts joined. The first pass checks the
        // parts and adds up their lengths, so that the joined octets are
        // reserved once (the buffer grows to exactly what each append asks
        // for: an append per part would copy everything before it again).
        size_t total = 0;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1 && total > 0 && !joined.Reserve(total))
                return CR_NO_MEMORY_DER;
            p = octets.content;
            left = octets.contentLength;
            while (left > 0) {
                Asn1Item part;
                if ((rc = part.Parse(p, left, &p, &left, -1)) != CR_OK)
                    return rc;
                if (part.tag == DER_END_OF_CONTENTS)
                    break; // end of contents
                if (part.contentLength == 0)
                    continue;
                if (part.tag != DER_OCTET_STRING) {
                    if (left > 0)
                        return CR_UNEXPECTED_TAG;
                    break;
                }
                if (pass == 0)
                    total += static_cast<size_t>(part.contentLength);
                else if (joined.Append(part.content, static_cast<size_t>(part.contentLength)) !=
                         static_cast<size_t>(part.contentLength))
                    return CR_NO_MEMORY_DER;
            }
        }
        view.Set(joined.data, joined.length);
        return CR_OK;
    }
    if (type.MatchesPath(kPathEncryptedData)) {
        Asn1Item encryptedData, version, eci;
        rc = encryptedData.Parse(explicitContent.content, explicitContent.contentLength, nullptr, nullptr,
                                 DER_SEQUENCE);
        if (rc != CR_OK)
            return rc;
        if ((rc = version.ParseInteger(encryptedData.content, encryptedData.contentLength, &p, &left)) != CR_OK)
            return rc;
        if (version.CompareInteger(0) != 0)
            return CR_BAD_VERSION;
        if ((rc = eci.Parse(p, left, &p, &left, DER_SEQUENCE)) != CR_OK)
            return rc;
        if (!pkcs12_onlyEndOfContents(encryptedData, p, left))
            return CR_MALFORMED_KEY;
        Asn1Oid contentType;
        if ((rc = contentType.Parse(eci.content, eci.contentLength, &p, &left)) != CR_OK)
            return rc;
        view.Set(p, left);
        return kStillEncrypted;
    }
    return CR_UNSUPPORTED_CONTENT;
}

// The parts of one PKCS8ShroudedKeyBag element: its attribute SET (null
// when absent) and the content of its EncryptedPrivateKeyInfo.
struct ShroudedBag {
    const uint8_t* attributes = nullptr;
    int32_t attributesSize = 0;
    const uint8_t* encrypted = nullptr;
    int32_t encryptedLength = 0;
};

// Reads the bag's structure; the attribute SET is told (out.attributes)
// even when the encrypted key after it is malformed.
CryptoResult readShroudedBag(const uint8_t* element, int32_t size, ShroudedBag& out)
{
    Asn1Item bag;
    CryptoResult rc = bag.Parse(element, size, nullptr, nullptr, -1);
    if (rc)
        return rc;
    if (bag.tag != DER_SEQUENCE_OCTET)
        return CR_UNEXPECTED_TAG;
    Asn1Oid bagId;
    const uint8_t* p;
    int32_t left;
    if ((rc = bagId.Parse(bag.content, bag.contentLength, &p, &left)) != CR_OK)
        return rc;
    if (!bagId.MatchesPath(kPathShroudedBag))
        return CR_DER_ENCODING;
    Asn1Item value;
    if (value.Parse(p, left, &p, &left, -1) != CR_OK || !value.IsContextSpecific() || value.GetContextNumber() != 0)
        return CR_MALFORMED_KEY;
    if (!pkcs12_onlyEndOfContents(bag, p, left)) {
        Asn1Item set;
        if (set.Parse(p, left, &p, &left, DER_SET) != CR_OK || !pkcs12_onlyEndOfContents(bag, p, left))
            return CR_MALFORMED_KEY;
        out.attributes = set.element;
        out.attributesSize = set.elementSize;
    }
    Asn1Item epki;
    if (epki.Parse(value.content, value.contentLength, &p, &left, -1) != CR_OK || epki.tag != DER_SEQUENCE_OCTET ||
        !pkcs12_onlyEndOfContents(value, p, left))
        return CR_TRAILING_BYTES;
    out.encrypted = epki.content;
    out.encryptedLength = epki.contentLength;
    return CR_OK;
}

// The MacData element that follows authSafe in the PFX, with nothing after
// it.
CryptoResult readMacData(const Asn1Item& pfx, const uint8_t* p, int32_t left, MacData& md)
{
    const uint8_t* q;
    int32_t after;
    Asn1Item macElement;
    CryptoResult rc = macElement.Parse(p, left, &q, &after, -1);
    if (rc)
        return rc;
    if (!pkcs12_onlyEndOfContents(pfx, q, after))
        return CR_TRAILING_BYTES;
    return md.Parse(p, left - after);
}

// One step of an import, in the order of the file: a decryption of
// encrypted content or of a shrouded key, or the failure that ends the
// file's reading there.
struct ImportStep {
    enum Kind : uint8_t { kEncryptedContent, kShroudedKey, kFailure };
    Kind kind;
    CryptoResult failure;
    const uint8_t* bytes; // encrypted content: AlgorithmIdentifier and content; a key: the SafeBag element
    int32_t length;
};

// Octets joined from the parts of a constructed OCTET STRING, kept while
// the steps point into them.
struct JoinedOctets {
    cSecureBuffer bytes;
    JoinedOctets* next = nullptr;
};

// One import: the file's steps, read in one pass, then the MAC, the
// iteration budget and the decryptions in that order.
class cPkcs12Import {
public:
    cPkcs12Import(const cPasswordBuffer* password, cSecureBuffer* attributesOut, cSecureBuffer* keyOut,
                  cSecureBuffer* certificateOut)
        : password_(password), attributesOut_(attributesOut), keyOut_(keyOut), certificateOut_(certificateOut)
    {
    }
    ~cPkcs12Import()
    {
        while (joined_) {
            JoinedOctets* next = joined_->next;
            delete joined_;
            joined_ = next;
        }
    }
    cPkcs12Import(const cPkcs12Import&) = delete;
    cPkcs12Import& operator=(const cPkcs12Import&) = delete;

    CryptoResult Run(const uint8_t* in, int32_t len);

private:
    bool Add(ImportStep::Kind kind, CryptoResult failure, const uint8_t* bytes, int32_t length);
    // Adds the steps of a SafeContents (or the AuthenticatedSafe); false
    // once a failure step ended the reading.
    bool ReadSafeContents(const uint8_t* in, int32_t len, int depth);
    CryptoResult CheckBudget(uint64_t macIterations) const;
    CryptoResult CheckMac(const MacData& md, const ContentView& octets) const;
    CryptoResult Deliver(const cSecureBuffer& bytes);
    CryptoResult Finish(CryptoResult pending) const;

    const cPasswordBuffer* password_;
    cSecureBuffer* attributesOut_;
    cSecureBuffer* keyOut_;
    cSecureBuffer* certificateOut_;
    cSecureBuffer form_;  // the password's PKCS #12 form
    cSecureBuffer steps_; // ImportStep records
    JoinedOctets* joined_ = nullptr;
    bool keyFound_ = false, certificateFound_ = false;
};

bool cPkcs12Import::Add(ImportStep::Kind kind, CryptoResult failure, const uint8_t* bytes, int32_t length)
{
    const ImportStep step = {kind, failure, bytes, length};
    // The steps hold pointers and lengths only: their buffer grows by
    // doubling (its own growth is exact), so that a file of many small
    // elements costs time in proportion to its size.
    const size_t need = steps_.size() + sizeof step;
    bool room = static_cast<size_t>(steps_.capacity) >= need;
    if (!room) {
        size_t grown = 2 * static_cast<size_t>(steps_.capacity);
        if (grown < 16 * sizeof step)
            grown = 16 * sizeof step;
        if (grown > static_cast<size_t>(INT32_MAX))
            grown = need;
        room = steps_.Reserve(grown) != nullptr;
    }
    if (!room || steps_.Append(&step, sizeof step) != sizeof step) {
        steps_.Clear();
        const ImportStep noMemory = {ImportStep::kFailure, CR_NO_MEMORY_DER, nullptr, 0};
        steps_.Append(&noMemory, sizeof noMemory);
        return false;
    }
    return kind != ImportStep::kFailure;
}

bool cPkcs12Import::ReadSafeContents(const uint8_t* in, int32_t len, int depth)
{
    if (depth > kMaxSafeContentsDepth)
        return Add(ImportStep::kFailure, CR_UNSUPPORTED_CONTENT, nullptr, 0);
    Asn1Item seq;
    const uint8_t* p;
    int32_t left;
    CryptoResult rc = seq.Parse(in, len, &p, &left, DER_SEQUENCE);
    if (rc)
        return Add(ImportStep::kFailure, rc, nullptr, 0);
    if (left > 0)
        return Add(ImportStep::kFailure, CR_TRAILING_BYTES, nullptr, 0);
    p = seq.content;
    left = seq.contentLength;
    while (left > 0) {
        Asn1Item element;
        if ((rc = element.Parse(p, left, &p, &left, -1)) != CR_OK)
            return Add(ImportStep::kFailure, rc, nullptr, 0);
        if (element.tag == DER_END_OF_CONTENTS && seq.indefinite)
            break; // end of contents
        if (!pkcs12_hasTagNumber(element, DER_SEQUENCE))
            return Add(ImportStep::kFailure, CR_UNEXPECTED_TAG, nullptr, 0);
        Asn1Oid id;
        if ((rc = id.Parse(element.content, element.contentLength)) != CR_OK)
            return Add(ImportStep::kFailure, rc, nullptr, 0);
        if (id.MatchesPathPrefix(kPathPkcs7, 2)) {
            ContentView view;
            cSecureBuffer joined;
            rc = readContentInfo(element.content, element.contentLength, view, joined);
            if (!joined.empty()) {
                // The view points into the joined block, which the node takes
                // over as it is.
                JoinedOctets* node = new (std::nothrow) JoinedOctets;
                if (!node)
                    return Add(ImportStep::kFailure, CR_NO_MEMORY_DER, nullptr, 0);
                node->bytes.Swap(joined);
                node->next = joined_;
                joined_ = node;
            }
            if (rc == kStillEncrypted) {
                if (!Add(ImportStep::kEncryptedContent, CR_OK, view.data, view.length))
                    return false;
                continue;
            }
            if (rc)
                return Add(ImportStep::kFailure, rc, nullptr, 0);
            if (!ReadSafeContents(view.data, view.length, depth + 1))
                return false;
            continue;
        }
        if (!id.MatchesPath(kPathShroudedBag))
            return Add(ImportStep::kFailure, CR_UNSUPPORTED_CONTENT, nullptr, 0);
        if (!Add(ImportStep::kShroudedKey, CR_OK, element.element, element.elementSize))
            return false;
    }
    return true;
}

// The iteration counts of the steps and the MAC added up, as the budget
// counts them (kPkcs12ImportIterationBudget): a decryption's count once,
// although it runs it once per hash block of its key and of its IV (three
// times under Triple-DES, twice under RC2), the MAC's once. Steps that fail
// before deriving count nothing; without a password nothing is derived at
// all. More decryptions than kPkcs12MaxImportDecryptions are refused the
// same way.
CryptoResult cPkcs12Import::CheckBudget(uint64_t macIterations) const
{
    if (!password_ || form_.empty())
        return CR_OK;
    uint64_t total = macIterations;
    const ImportStep* step = reinterpret_cast<const ImportStep*>(steps_.data);
    const size_t count = steps_.size() / sizeof(ImportStep);
    size_t decryptions = 0;
    for (size_t i = 0; i < count && step[i].kind != ImportStep::kFailure; ++i)
        ++decryptions;
    if (decryptions > kPkcs12MaxImportDecryptions)
        return kPkcs12IterationsRefused;
    for (size_t i = 0; i < count && step[i].kind != ImportStep::kFailure; ++i) {
        const uint8_t* pbe = step[i].bytes;
        int32_t pbeLen = step[i].length;
        if (step[i].kind == ImportStep::kShroudedKey) {
            ShroudedBag bag;
            if (readShroudedBag(step[i].bytes, step[i].length, bag) != CR_OK)
                break; // the decryptions end at this bag
            pbe = bag.encrypted;
            pbeLen = bag.encryptedLength;
        }
        Pkcs12PbeJob job;
        if (pkcs12_preparePbe(pbe, pbeLen, job) != CR_OK)
            continue;
        total += job.params.iterations ? job.params.iterations : 1;
    }
    return total <= kPkcs12ImportIterationBudget ? CR_OK : kPkcs12IterationsRefused;
}

// The MacData over the AuthenticatedSafe octets.
CryptoResult cPkcs12Import::CheckMac(const MacData& md, const ContentView& octets) const
{
    if (!password_ || form_.empty())
        return CR_BAD_PASSWORD;
    uint8_t hash = OID_NONE, cipher = OID_NONE, mode = OID_NONE;
    CryptoResult rc = pkcs12_checkPbeIdentifier(md.mac.digestAlgorithm.algorithm, &hash, &cipher, &mode);
    if (rc)
        return rc;
    if (hash != HASH_SHA1)
        return CR_MALFORMED_KEY;
    uint32_t iterations = 1;
    if (md.iterations.element && (rc = pkcs12_readIterations(md.iterations, &iterations)) != CR_OK)
        return rc;
    uint8_t macKey[20], mac[20];
    rc = pkcs12_deriveKey(macKey, sizeof macKey, md.macSalt.content, static_cast<uint32_t>(md.macSalt.contentLength),
                          iterations, form_.data, static_cast<uint32_t>(form_.length), kPkcs12IdMac, HASH_SHA1);
    if (!rc)
        rc = hash_hmacSha1(octets.data, static_cast<uint32_t>(octets.length), macKey, sizeof macKey, mac);
    mem_wipe(macKey, sizeof macKey);
    if (rc) {
        mem_wipe(mac, sizeof mac);
        return rc;
    }
    uint8_t diff = md.mac.digest.contentLength == 20 ? 0 : 1;
    if (!diff)
        for (int i = 0; i < 20; ++i)
            diff |= static_cast<uint8_t>(mac[i] ^ md.mac.digest.content[i]);
    mem_wipe(mac, sizeof mac);
    return diff ? CR_BAD_PASSWORD : CR_OK;
}

// Decrypted bytes: a PrivateKeyInfo is the key; anything else that reads as
// one element holding a typed value is the certificate candidate (for
// encrypted content, its SafeContents). A later find replaces an earlier.
CryptoResult cPkcs12Import::Deliver(const cSecureBuffer& bytes)
{
    Pkcs8PrivateKeyInfo info;
    if (info.Parse(bytes.data, bytes.length) == CR_OK) {
        keyFound_ = true;
        if (keyOut_ && !keyOut_->Assign(info.item.element, static_cast<size_t>(info.item.elementSize)))
            return CR_NO_MEMORY_DER;
        return CR_OK;
    }
    Asn1Item outer;
    Asn1TypedValue tv;
    if (outer.Parse(bytes.data, bytes.length) == CR_OK && tv.Parse(outer.content, outer.contentLength) == CR_OK) {
        certificateFound_ = true;
        if (certificateOut_ && !certificateOut_->Assign(outer.element, static_cast<size_t>(outer.elementSize)))
            return CR_NO_MEMORY_DER;
    }
    return CR_OK;
}

// The end of the steps: a decryption that failed after the last find is the
// result; otherwise what was asked for decides.
CryptoResult cPkcs12Import::Finish(CryptoResult pending) const
{
    if (pending)
        return pending;
    if (keyOut_ && !keyFound_)
        return CR_ELEMENT_ABSENT;
    if (!certificateOut_ || certificateFound_)
        return CR_OK;
    return CR_ELEMENT_ABSENT;
}

CryptoResult cPkcs12Import::Run(const uint8_t* in, int32_t len)
{
    Asn1Item pfx, version, authSafe;
    const uint8_t* p;
    int32_t left;
    CryptoResult rc = pfx.Parse(in, len, nullptr, nullptr, DER_SEQUENCE);
    if (rc)
        return rc;
    if ((rc = version.ParseInteger(pfx.content, pfx.contentLength, &p, &left)) != CR_OK)
        return rc;
    if (version.CompareInteger(3) != 0)
        return CR_BAD_VERSION;
    if ((rc = authSafe.Parse(p, left, &p, &left, DER_SEQUENCE)) != CR_OK)
        return rc;
    Asn1Oid type;
    if ((rc = type.Parse(authSafe.content, authSafe.contentLength)) != CR_OK)
        return rc;
    if (!type.MatchesPathPrefix(kPathPkcs7, 2))
        return CR_UNSUPPORTED_CONTENT;
    ContentView octets;
    cSecureBuffer joinedOctets;
    if ((rc = readContentInfo(authSafe.content, authSafe.contentLength, octets, joinedOctets)) != CR_OK)
        return rc;
    if (password_ && !pkcs12_passwordForm(*password_, form_))
        form_.Clear();

    // The file's steps, in one pass over its structure.
    ReadSafeContents(octets.data, octets.length, 0);

    // MacData after authSafe, and nothing after it; with a password it is
    // read and checked before anything else is derived.
    const bool macFollows = !pkcs12_onlyEndOfContents(pfx, p, left);
    MacData md;
    uint64_t macIterations = 0;
    if (macFollows && password_) {
        if ((rc = readMacData(pfx, p, left, md)) != CR_OK)
            return rc;
        uint32_t n = 1;
        if (md.iterations.element && pkcs12_readIterations(md.iterations, &n) == CR_OK)
            macIterations = n ? n : 1;
    }
    // Nothing is derived before the whole import is known to fit its budget,
    // and nothing is decrypted before the MAC matched.
    if ((rc = CheckBudget(macIterations)) != CR_OK)
        return rc;
    if (macFollows && password_ && (rc = CheckMac(md, octets)) != CR_OK)
        return rc;

    CryptoResult pending = CR_OK;
    const size_t count = steps_.size() / sizeof(ImportStep);
    for (size_t i = 0; i < count; ++i) {
        const ImportStep step = reinterpret_cast<const ImportStep*>(steps_.data)[i];
        cSecureBuffer decrypted;
        if (step.kind == ImportStep::kFailure)
            return step.failure;
        if (step.kind == ImportStep::kEncryptedContent) {
            // A failed decryption of content ends nothing: a later find makes
            // up for it.
            rc = pkcs12_pbeDecrypt(step.bytes, step.length, password_, form_, decrypted);
            if (rc) {
                pending = rc;
                continue;
            }
        } else {
            ShroudedBag bag;
            rc = readShroudedBag(step.bytes, step.length, bag);
            // The attributes are told before the key is decrypted, so that a
            // call without a password learns them.
            if (bag.attributes && attributesOut_ &&
                !attributesOut_->Assign(bag.attributes, static_cast<size_t>(bag.attributesSize)))
                return CR_NO_MEMORY_DER;
            if (rc)
                return rc;
            if ((rc = pkcs12_pbeDecrypt(bag.encrypted, bag.encryptedLength, password_, form_, decrypted)) != CR_OK)
                return rc;
        }
        pending = CR_OK;
        if ((rc = Deliver(decrypted)) != CR_OK)
            return rc;
    }
    // Without a password no MAC was checked: a file that gave something
    // without one still needs it.
    rc = Finish(pending);
    if (rc == CR_OK && macFollows && !password_ && (keyFound_ || certificateFound_)) {
        rc = readMacData(pfx, p, left, md);
        return rc ? rc : CR_BAD_PASSWORD;
    }
    return rc;
}

} // namespace

CryptoResult pkcs12_import(const uint8_t* pfx, int32_t len, cSecureBuffer* attributesOut,
                           const cPasswordBuffer* password, cSecureBuffer* keyOut, cSecureBuffer* certificateOut)
{
    if (!pfx || len <= 0)
        return CR_TRAILING_BYTES;
    cPkcs12Import import(password, attributesOut, keyOut, certificateOut);
    return import.Run(pfx, len);
}
