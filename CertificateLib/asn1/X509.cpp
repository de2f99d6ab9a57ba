// X.509 certificate fields, SubjectPublicKeyInfo and PKCS #8 PrivateKeyInfo.
#include "CertificateLib/asn1/X509.h"

#include <cstdlib>
#include <cstring>

namespace {

// Reads DER certificates and key records from the outside in: a record's Parse takes its own
// element first, then hands the content to its members in encoding order, with p and left carrying
// the position from one to the next. Parsed items keep pointers into the input, while name
// attributes are heap copies. Optional fields are reset before parsing, so a record can be parsed
// again without keeping old values. The extension getters work later, on the item that
// TbsCertificate::Parse stored, and all go through Find. The Write methods run the other way and
// lay out headers from items whose lengths are already set.
inline int tagNumber(const Asn1Item& it) { return it.tag & DER_TAG_NUMBER_MASK; }

// Context-specific class (10 in the top bits) and its number; 31 (the
// high-number form, not read here) matches no field.
inline bool isContext(const Asn1Item& it) { return (it.tag & DER_CLASS_MASK) == DER_CONTEXT_SPECIFIC; }
// The -1 for other classes keeps a universal tag from matching a field: an INTEGER has tag number
// 2 but must not pass for [2].
inline int contextNumber(const Asn1Item& it) { return isContext(it) ? (it.tag & DER_TAG_NUMBER_MASK) : -1; }

inline bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Two decimal digits at p; false on a non-digit.
bool twoDigits(const uint8_t* p, int32_t* out)
{
    // Both characters are checked before *out is written, so a failure leaves the caller's value
    // as it was.
    if (!isDigit(p[0]) || !isDigit(p[1]))
        return false;
    *out = (p[0] - '0') * 10 + (p[1] - '0');
    return true;
}

// An implicitly tagged BIT STRING ([1] or [2] of the TBS tail): the
// unused-bits rule of Asn1BitString::Parse over any tag byte.
CryptoResult implicitBitString(Asn1BitString& bs, const Asn1Item& el)
{
    // The whole element is copied first, so the tag and sizes stay those of the outer element;
    // only content and contentLength are then narrowed.
    bs.item = el;
    bs.unusedBits = 0;
    if (el.contentLength <= 0 || el.indefinite || !el.content)
        return CR_MALFORMED_KEY; // no unused-bits byte to read
    // Content 05 A0 gives unusedBits 5 and the single content byte A0. A first byte above 7 cannot
    // be a count of unused bits, so it stays in the content and unusedBits stays 0.
    if (el.content[0] <= 7) {
        bs.unusedBits = el.content[0];
        bs.item.content += 1;
        bs.item.contentLength -= 1;
    }
    return CR_OK;
}

// Key identifier rule: 20 bytes, or 04 14 and 20 bytes; else 8.
CryptoResult keyIdentifier(const uint8_t* v, int32_t n, const uint8_t** out, int32_t* outLen)
{
    // The length is tested before v[0] and v[1] are read, so short or empty input is never
    // touched. Neither output is written on failure.
    if (n == 20) {
        *out = v;
    } else if (n == 22 && v[0] == DER_OCTET_STRING && v[1] == 20) {
        *out = v + 2;
    } else {
        return CR_DER_ENCODING;
    }
    *outLen = 20;
    return CR_OK;
}

char* heapText(const void* bytes, size_t n)
{
    // One byte more than n is requested, so even an empty value gives a real allocation and a null
    // result means only that memory ran out.
    char* s = static_cast<char*>(std::malloc(n + 1));
    if (!s)
        return nullptr;
    // An empty value may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (n)
        std::memcpy(s, bytes, n);
    s[n] = 0;
    return s;
}

} // namespace

// ------------------------------------------------------------------ time

CryptoResult Asn1Time::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen)
{
    // Cleared first and set again only after the last check, so a failed parse leaves zeros and
    // not a mix of old and new fields.
    year = month = day = hour = minute = second = 0;
    CryptoResult rc = item.Parse(in, len, rest, restLen, -1);
    if (rc)
        return rc;
    const bool utc = item.tag == DER_UTC_TIME;
    // UTCTime is YYMMDDHHMMSSZ, 13 characters; GeneralizedTime is YYYYMMDDHHMMSSZ, 15. Forms
    // without seconds, with fractions or with a zone offset fail on the length or on the final Z.
    const int32_t want = utc ? 13 : 15;
    if (item.contentLength != want || item.indefinite)
        return CR_TRAILING_BYTES;
    const uint8_t* c = item.content;
    if (c[want - 1] != 'Z')
        return CR_MALFORMED_KEY;
    // From the end backwards: seconds, minutes, hours, day, month, year.
    int32_t v[6];
    // Counting from the end makes one loop serve both forms, as they differ only in front. With 13
    // characters, i = 0 reads the seconds at index 10 and i = 5 the year at index 0; with 15, i =
    // 5 reads the low two year digits at index 2.
    for (int i = 0; i < 6; ++i)
        if (!twoDigits(c + want - 3 - 2 * i, &v[i]))
            return CR_MALFORMED_KEY;
    int32_t century;
    if (utc) {
        // Two-digit years turn over at 50, the X.509 rule: 49 becomes 2049 and 50 becomes 1950.
        // The longer form carries its century in the first two digits.
        century = v[5] < 50 ? 20 : 19;
    } else if (!twoDigits(c, &century)) {
        return CR_MALFORMED_KEY;
    }
    second = v[0];
    minute = v[1];
    hour = v[2];
    day = v[3];
    month = v[4];
    year = v[5] + 100 * century;
    return CR_OK;
}

// ------------------------------------------------------------------ names

void X509AttributeList::Clear()
{
    // next is saved before the node is freed. The loop ends with head null, so a second call, or
    // the destructor after a call, finds nothing to free.
    while (head) {
        X509AttributeNode* next = head->next;
        std::free(head->type);
        std::free(head->value);
        std::free(head);
        head = next;
    }
}

CryptoResult X509Name::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen)
{
    // Parsing adds nodes to the list, so those of an earlier parse must go first. When a later
    // step fails, the nodes added so far stay in the list and are freed with it.
    attributes.Clear();
    CryptoResult rc = item.Parse(in, len, rest, restLen, -1);
    if (rc)
        return rc;
    if (tagNumber(item) != DER_SEQUENCE)
        return CR_UNEXPECTED_TAG;
    const uint8_t* p = item.content;
    int32_t left = item.contentLength;
    while (left > 0) {
        Asn1Item set, atv, type, value;
        // The -1 leaves the tag open, and the check that follows masks off the class and
        // constructed bits. p and left are passed by value as input and by address as output, so
        // the same call also steps to the next set.
        rc = set.Parse(p, left, &p, &left, -1);
        if (rc)
            return rc;
        if (set.tag == DER_END_OF_CONTENTS && set.contentLength == 0 && item.indefinite)
            break; // end of an indefinite-length Name
        if (tagNumber(set) != DER_SET)
            return CR_UNEXPECTED_TAG;
        // No rest is asked for, so only the first attribute of a multi-valued set is read and the
        // others are passed over.
        rc = atv.Parse(set.content, set.contentLength, nullptr, nullptr, -1);
        if (rc)
            return rc;
        if (tagNumber(atv) != DER_SEQUENCE)
            return CR_UNEXPECTED_TAG;
        const uint8_t* q;
        int32_t qLeft;
        rc = type.Parse(atv.content, atv.contentLength, &q, &qLeft, -1);
        if (rc)
            return rc;
        if (type.tag != DER_OID)
            return CR_UNEXPECTED_TAG;
        rc = value.Parse(q, qLeft, nullptr, nullptr, -1);
        if (rc)
            return rc;
        // Besides UTF8String the range takes tags 19 to 22, from PrintableString to IA5String.
        // Another string type, such as BMPString, makes the whole Name fail.
        if (value.tag != DER_UTF8_STRING && (value.tag < DER_PRINTABLE_STRING || value.tag > DER_IA5_STRING))
            return CR_UNEXPECTED_TAG;

        char text[kOidTextSize];
        if (!oid_toText(text, type.content, type.contentLength))
            return CR_NO_MEMORY_DER;
        X509AttributeNode* node = static_cast<X509AttributeNode*>(std::malloc(sizeof(X509AttributeNode)));
        if (!node)
            return CR_NO_MEMORY_DER;
        // Neither copy is checked until the node is linked. Clear can then free a half-filled
        // node, since free accepts a null pointer.
        node->type = heapText(text, std::strlen(text));
        node->value = heapText(value.content, static_cast<size_t>(value.contentLength));
        node->valueTag = value.tag;
        node->next = attributes.head;
        attributes.head = node; // owned from here on, also when a copy failed
        if (!node->type || !node->value)
            return CR_NO_MEMORY_DER;
    }
    return CR_OK;
}

CryptoResult X509Validity::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen)
{
    CryptoResult rc = item.Parse(in, len, rest, restLen, -1);
    if (rc)
        return rc;
    if (tagNumber(item) != DER_SEQUENCE)
        return CR_MALFORMED_KEY;
    const uint8_t* p;
    int32_t left;
    rc = notBefore.Parse(item.content, item.contentLength, &p, &left);
    if (rc)
        return rc;
    return notAfter.Parse(p, left);
}

// ------------------------------------------------------- key structures

CryptoResult SubjectPublicKeyInfo::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen)
{
    CryptoResult rc = item.Parse(in, len, rest, restLen, DER_SEQUENCE);
    if (rc)
        return rc;
    const uint8_t* p;
    int32_t left;
    rc = algorithm.Parse(item.content, item.contentLength, &p, &left);
    if (rc)
        return rc;
    return subjectPublicKey.Parse(p, left);
}

// Two cursors are used. pos steps over whole elements, while inner steps into the
// AlgorithmIdentifier to place the headers of its members. A failure returns 0 but can leave
// headers already written in buf.
int32_t SubjectPublicKeyInfo::Write(uint8_t* buf, int32_t bufLen)
{
    const int32_t h = item.WriteHeader(buf, bufLen);
    if (!h)
        return 0;
    int32_t pos = h;
    // Taken before pos moves, so inner starts at the AlgorithmIdentifier's own header and ah then
    // carries it to the first member.
    int32_t inner = pos;
    const int32_t ah = algorithm.item.WriteHeader(buf, bufLen, &pos);
    if (!ah)
        return 0;
    inner += ah;
    if (!algorithm.algorithm.item.WriteHeader(buf, bufLen, &inner))
        return 0;
    // Parameters are optional, and an elementSize of 0 marks them as absent.
    if (algorithm.parameters.elementSize > 0 && !algorithm.parameters.WriteHeader(buf, bufLen, &inner))
        return 0;
    // Both cursors must meet at the end of the AlgorithmIdentifier. For an RSA key with a 4-byte
    // outer header, pos goes from 4 to 19; inner goes to 6 past the header, 17 past the 11-byte
    // identifier and 19 past the NULL. A difference means the prepared lengths disagree.
    if (inner != pos)
        return 0;
    if (!subjectPublicKey.WriteHeader(buf, bufLen, &pos))
        return 0;
    // The members must fill the outer content exactly, or the length already written in the outer
    // header would not fit what follows it.
    if (pos - h != item.contentLength)
        return 0;
    return item.elementSize;
}

CryptoResult Pkcs8PrivateKeyInfo::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen)
{
    // Reset here because the normal path returns early when nothing follows the key, and would
    // otherwise keep the attributes of an earlier parse.
    attributes = Asn1Item();
    CryptoResult rc = item.Parse(in, len, rest, restLen, DER_SEQUENCE);
    if (rc)
        return rc;
    const uint8_t* p = item.content;
    int32_t left = item.contentLength;
    rc = version.item.Parse(p, left, &p, &left, DER_INTEGER);
    if (rc)
        return rc;
    rc = privateKeyAlgorithm.Parse(p, left, &p, &left);
    if (rc)
        return rc;
    rc = privateKey.Parse(p, left, &p, &left, DER_OCTET_STRING);
    if (rc)
        return rc;
    if (left <= 0)
        return CR_OK;
    Asn1Item extra;
    rc = extra.Parse(p, left, &p, &left, -1);
    if (rc)
        return rc;
    // At most one element may follow the key, and it must be [0]. A [1] on its own gives
    // CR_MALFORMED_KEY; a [1] after the [0] gives CR_TRAILING_BYTES.
    if (left > 0)
        return CR_TRAILING_BYTES;
    if (!isContext(extra) || contextNumber(extra) != 0)
        return CR_MALFORMED_KEY;
    attributes = extra;
    return CR_OK;
}

// Works with the same two cursors as SubjectPublicKeyInfo::Write, with the version in front and
// the optional attributes at the end.
int32_t Pkcs8PrivateKeyInfo::Write(uint8_t* buf, int32_t bufLen)
{
    const int32_t h = item.WriteHeader(buf, bufLen);
    if (!h)
        return 0;
    int32_t pos = h;
    if (!version.item.WriteHeader(buf, bufLen, &pos))
        return 0;
    // Set only after the version is placed, since the AlgorithmIdentifier starts there.
    int32_t inner = pos;
    const int32_t ah = privateKeyAlgorithm.item.WriteHeader(buf, bufLen, &pos);
    if (!ah)
        return 0;
    inner += ah;
    if (!privateKeyAlgorithm.algorithm.item.WriteHeader(buf, bufLen, &inner))
        return 0;
    if (privateKeyAlgorithm.parameters.elementSize > 0 &&
        !privateKeyAlgorithm.parameters.WriteHeader(buf, bufLen, &inner))
        return 0;
    if (inner != pos)
        return 0;
    if (!privateKey.WriteHeader(buf, bufLen, &pos))
        return 0;
    if (attributes.elementSize > 0 && !attributes.WriteHeader(buf, bufLen, &pos))
        return 0;
    if (pos - h != item.contentLength)
        return 0;
    return item.elementSize;
}

// ------------------------------------------------------------- extensions

CryptoResult X509Extensions::Find(const char* oid, uint8_t* critical, const uint8_t** value, int32_t* valueLen) const
{
    // An absent BOOLEAN means not critical, so 0 is the answer unless one is read. value and
    // valueLen are written only on success.
    if (critical)
        *critical = 0;
    if (!oid || !item.content)
        return CR_EXTENSION_ABSENT;
    const uint8_t* p = item.content;
    int32_t left = item.contentLength;
    while (left > 0) {
        Asn1Item ext;
        // p already stands at the next extension after this call, which is what lets the continue
        // below skip one. A malformed extension ahead of the wanted one ends the search with its
        // error.
        CryptoResult rc = ext.Parse(p, left, &p, &left, -1);
        if (rc)
            return rc;
        if (ext.tag == DER_END_OF_CONTENTS && ext.contentLength == 0 && item.indefinite)
            break;
        if (tagNumber(ext) != DER_SEQUENCE)
            return CR_UNEXPECTED_TAG;
        Asn1Oid id;
        const uint8_t* q;
        int32_t qLeft;
        rc = id.Parse(ext.content, ext.contentLength, &q, &qLeft);
        if (rc)
            return rc;
        // An identifier without text cannot be compared and counts as no match.
        if (!id.text || std::strcmp(id.text, oid) != 0)
            continue;
        Asn1Item el;
        rc = el.Parse(q, qLeft, &q, &qLeft, -1);
        if (rc)
            return rc;
        if (el.tag == DER_BOOLEAN) {
            if (el.contentLength < 1)
                return CR_MALFORMED_KEY; // an empty BOOLEAN
            if (critical)
                *critical = el.content[0];
            // el is used again for the element after the BOOLEAN, so the check below sees the
            // value whether or not the flag was present.
            rc = el.Parse(q, qLeft, &q, &qLeft, -1);
            if (rc)
                return rc;
        }
        if (el.tag != DER_OCTET_STRING)
            return CR_MALFORMED_KEY;
        if (value)
            *value = el.content;
        if (valueLen)
            *valueLen = el.contentLength;
        return CR_OK;
    }
    return CR_EXTENSION_ABSENT;
}

CryptoResult X509Extensions::GetBasicConstraints(uint8_t* cA, int32_t* pathLen) const
{
    const uint8_t* v = nullptr;
    int32_t n = 0;
    CryptoResult rc = Find("2.5.29.19", nullptr, &v, &n);
    if (rc)
        return rc;
    Asn1Item seq;
    const uint8_t* after;
    int32_t afterLen;
    rc = seq.Parse(v, n, &after, &afterLen, -1);
    if (rc)
        return rc;
    // The full tag byte is compared here, constructed bit included, where the name and certificate
    // readers compare the masked number.
    if (seq.tag != DER_SEQUENCE_OCTET)
        return CR_UNEXPECTED_TAG;
    if (afterLen > 0)
        return CR_TRAILING_BYTES;
    if (seq.contentLength < 2)
        return CR_UNEXPECTED_TAG; // the cA BOOLEAN is required
    Asn1Item flag;
    const uint8_t* p;
    int32_t left;
    rc = flag.Parse(seq.content, seq.contentLength, &p, &left, -1);
    if (rc)
        return rc;
    if (tagNumber(flag) != DER_BOOLEAN || flag.contentLength < 1)
        return CR_UNEXPECTED_TAG; // missing or empty cA BOOLEAN
    // Stored before the path length is read, so *cA may be set even when the call then fails. For
    // 30 06 01 01 FF 02 01 00 the flag byte is FF and the path length 0.
    if (cA)
        *cA = flag.content[0];
    int32_t path = -1;
    if (left > 0) {
        Asn1Item len;
        rc = len.Parse(p, left, &p, &left, DER_INTEGER);
        if (rc)
            return rc;
        // The result is an int32_t, so more than four content bytes are refused; an empty INTEGER
        // has no value to give.
        if (len.contentLength > 4)
            return CR_BUFFER_TOO_SMALL;
        if (len.contentLength < 1)
            return CR_DER_ENCODING;
        len.GetInt32(&path);
        if (left > 0)
            return CR_DER_ENCODING;
    }
    if (pathLen)
        *pathLen = path;
    return CR_OK;
}

CryptoResult X509Extensions::GetAuthorityKeyId(const uint8_t** keyId, int32_t* keyIdLen, int32_t* issuerTag,
                                               const uint8_t** issuer, int32_t* issuerLen, uint32_t* serial) const
{
    if (keyId)
        *keyId = nullptr;
    if (keyIdLen)
        *keyIdLen = 0;
    if (issuerTag)
        *issuerTag = 0;
    if (issuer)
        *issuer = nullptr;
    if (issuerLen)
        *issuerLen = 0;
    if (serial)
        *serial = 0;
    // The outputs hold their cleared values from here on, so a caller can tell an absent part from
    // a present one. After an error they may be partly filled, because parts are stored as they
    // are met.
    const uint8_t* v = nullptr;
    int32_t n = 0;
    CryptoResult rc = Find("2.5.29.35", nullptr, &v, &n);
    if (rc)
        return rc;
    Asn1Item seq;
    const uint8_t* after;
    int32_t afterLen;
    rc = seq.Parse(v, n, &after, &afterLen, -1);
    if (rc)
        return rc;
    if (seq.tag != DER_SEQUENCE_OCTET)
        return CR_UNEXPECTED_TAG;
    if (afterLen > 0)
        return CR_TRAILING_BYTES;
    const uint8_t* p = seq.content;
    int32_t left = seq.contentLength;
    while (left > 0) {
        Asn1Item el;
        rc = el.Parse(p, left, &p, &left, -1);
        if (rc)
            return rc;
        if (!isContext(el))
            return CR_DER_ENCODING;
        switch (contextNumber(el)) {
        case 0: {
            const uint8_t* id = nullptr;
            int32_t idLen = 0;
            // The tag [0] is implicit, so the content is normally the bare 20 bytes. An identifier
            // of another length fails the whole call, not just this part.
            rc = keyIdentifier(el.content, el.contentLength, &id, &idLen);
            if (rc)
                return rc;
            if (keyId)
                *keyId = id;
            if (keyIdLen)
                *keyIdLen = idLen;
            break;
        }
        case 1: {
            // [1] holds a list of general names, but only a single one is accepted: a second
            // leaves qLeft above 0. issuerTag receives the kind of name, for example 4 for a
            // directory name, and issuer the bytes inside that tag.
            Asn1Item name;
            const uint8_t* q;
            int32_t qLeft;
            rc = name.Parse(el.content, el.contentLength, &q, &qLeft, -1);
            if (rc)
                return rc;
            if (!isContext(name) || qLeft > 0)
                return CR_DER_ENCODING;
            if (issuerTag)
                *issuerTag = contextNumber(name);
            if (issuer)
                *issuer = name.content;
            if (issuerLen)
                *issuerLen = name.contentLength;
            break;
        }
        case 2: {
            uint32_t s = 0;
            // Only the last four bytes are kept. Serial 01 02 03 04 05 starts at index 1 and gives
            // 0x02030405, so different long serials can yield the same number.
            const int32_t from = el.contentLength > 4 ? el.contentLength - 4 : 0;
            for (int32_t i = from; i < el.contentLength; ++i)
                s = (s << 8) | el.content[i];
            if (serial)
                *serial = s;
            break;
        }
        default:
            return CR_DER_ENCODING;
        }
    }
    return CR_OK;
}

// ----------------------------------------------------------- certificates

CryptoResult TbsCertificate::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen)
{
    // These four are the optional fields and may not be met below, so they get their defaults
    // before parsing. The required ones are filled by their own readers.
    version = 1;
    issuerUniqueID = Asn1BitString();
    subjectUniqueID = Asn1BitString();
    extensions = X509Extensions();
    CryptoResult rc = item.Parse(in, len, rest, restLen, -1);
    if (rc)
        return rc;
    const uint8_t* p = item.content;
    int32_t left = item.contentLength;

    Asn1Item first;
    // Only a look ahead: without rest outputs p stays put, and a certificate without [0] has its
    // serial number read from the same place.
    rc = first.Parse(p, left, nullptr, nullptr, -1);
    if (rc)
        return rc;
    if (isContext(first)) {
        if (contextNumber(first) != 0)
            return CR_DER_ENCODING;
        Asn1Item v;
        rc = v.Parse(first.content, first.contentLength, nullptr, nullptr, -1);
        if (rc)
            return rc;
        if (v.contentLength != 1)
            return CR_DER_ENCODING; // the version is one byte, never empty
        // The encoding counts from 0. A0 03 02 01 02 holds the byte 2, so version becomes 3, and
        // the element's 5 bytes are then stepped over by hand.
        version = v.content[0] + 1;
        p += first.elementSize;
        left -= first.elementSize;
    }
    // The members have no tags that tell them apart, so this order is the only thing that gives
    // them meaning: issuer and subject, for one, are both plain Names.
    rc = serialNumber.Parse(p, left, &p, &left, DER_INTEGER);
    if (rc)
        return rc;
    rc = signature.Parse(p, left, &p, &left);
    if (rc)
        return rc;
    rc = issuer.Parse(p, left, &p, &left);
    if (rc)
        return rc;
    rc = validity.Parse(p, left, &p, &left);
    if (rc)
        return rc;
    rc = subject.Parse(p, left, &p, &left);
    if (rc)
        return rc;
    rc = subjectPublicKeyInfo.Parse(p, left, &p, &left);
    if (rc)
        return rc;
    while (left > 0) {
        Asn1Item el;
        rc = el.Parse(p, left, &p, &left, -1);
        if (rc)
            return rc;
        if (el.tag == DER_END_OF_CONTENTS && el.contentLength == 0 && item.indefinite)
            break;
        if (!isContext(el))
            return CR_DER_ENCODING;
        switch (contextNumber(el)) {
        case 1:
            rc = implicitBitString(issuerUniqueID, el);
            break;
        case 2:
            rc = implicitBitString(subjectUniqueID, el);
            break;
        case 3:
            // Unlike [1] and [2], this tag is explicit: its content is a complete SEQUENCE, which
            // is what Find walks. When [3] is absent the item's content stays null and Find
            // reports CR_EXTENSION_ABSENT.
            rc = extensions.item.Parse(el.content, el.contentLength, nullptr, nullptr, -1);
            break;
        default:
            rc = CR_DER_ENCODING;
        }
        if (rc)
            return rc;
    }
    return CR_OK;
}

CryptoResult X509Certificate::Parse(const uint8_t* in, int32_t len, const uint8_t** rest, int32_t* restLen)
{
    // tbsCertificate.item covers the signed part, and signatureAlgorithm and signatureValue follow
    // it at the same level.
    CryptoResult rc = item.Parse(in, len, rest, restLen, -1);
    if (rc)
        return rc;
    const uint8_t* p;
    int32_t left;
    rc = tbsCertificate.Parse(item.content, item.contentLength, &p, &left);
    if (rc)
        return rc;
    rc = signatureAlgorithm.Parse(p, left, &p, &left);
    if (rc)
        return rc;
    return signatureValue.Parse(p, left);
}

CryptoResult X509Certificate::GetSubjectKeyId(const uint8_t** out, int32_t* outLen) const
{
    const uint8_t* v = nullptr;
    int32_t n = 0;
    const CryptoResult rc = tbsCertificate.extensions.Find("2.5.29.14", nullptr, &v, &n);
    if (rc)
        return rc;
    const uint8_t* id = nullptr;
    int32_t idLen = 0;
    // The extension value is itself an encoded OCTET STRING, so the usual input here is 22 bytes,
    // 04 14 and the identifier; keyIdentifier steps over the two header bytes. The outputs are
    // written only on success.
    const CryptoResult r = keyIdentifier(v, n, &id, &idLen);
    if (r)
        return r;
    if (out)
        *out = id;
    if (outLen)
        *outLen = idLen;
    return CR_OK;
}
