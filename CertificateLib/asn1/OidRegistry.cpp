// The object-identifier registry: a constant tree of the identifiers the
// library knows, with their names and the algorithm numbers behind them,
// and the lookups that walk it.
#include <cstring>

#include "CertificateLib/asn1/Asn1.h"
#include "CertificateLib/ciphers/SymAlg.h"
#include "CertificateLib/hashes/HashAlg.h"
#include "CertificateLib/pubkey/Pka.h"

namespace {

// Single DES in the identifier rows carries 6, the number of two-key
// Triple-DES, which has no cipher: the stored rows fix it, and a DES
// identifier is refused where its cipher would be created.
constexpr uint8_t kDesInIdentifiers = SYM_3DES_2KEY;

// Expands to two initialisers, the children pointer and its count, in the order OidEntry declares
// them. The count comes from sizeof, so the argument has to be an array whose definition is
// already complete: child tables therefore stand above the tables that refer to them.
#define LEVEL(a) a, static_cast<int32_t>(sizeof(a) / sizeof(a[0]))
// All four bytes are spelled out because zero is a real value: OID_MODE_CBC is 0, so bytes left to
// default initialisation would read as CBC rather than as nothing.
#define NOALG {OID_NONE, OID_NONE, OID_NONE, OID_NONE}
// A leaf without algorithm numbers. The null children pointer is what ends a walk in the lookups
// below when the text still has arcs left.
#define ROW(t, s, l) {nullptr, 0, t, s, l, NOALG}
// The last four arguments go straight into algorithm[4] as hash, cipher, public key, mode. They
// are all plain byte values, so two of them in the wrong order would still compile.
#define ROWA(t, s, l, h, c, p, m) {nullptr, 0, t, s, l, {h, c, p, m}}
// An inner row. It is also a valid end point of a lookup: a text that stops here is found, with
// OID_NONE in all four bytes.
#define NODE(kids, t, s, l) {LEVEL(kids), t, s, l, NOALG}

// Row texts are relative to the row that holds the table. This one hangs under "1.2.840.10040.4"
// in kRoot, so its "3" stands for 1.2.840.10040.4.3.
const OidEntry kX9[] = {
    ROWA("1", "id-dsa", "DSA signature key", OID_NONE, OID_NONE, PKA_DSA, OID_NONE),
    ROWA("3", "id-dsa-with-sha1", "DSA signature algorithm", HASH_SHA1, OID_NONE, PKA_DSA, OID_NONE),
};

// None of these rows has a short name, so the long name is the path component:
// 1.2.840.113549.1.1.1 gives "pkcs-1-rsaEncryption", 20 characters. Rows 6 to 10 hold no algorithm
// numbers, yet a lookup of them succeeds; the caller has to look for OID_NONE.
const OidEntry kPkcs1[] = {
    ROWA("1", nullptr, "rsaEncryption", OID_NONE, OID_NONE, PKA_RSA, OID_NONE),
    ROWA("2", nullptr, "md2WithRSAEncryption", HASH_MD2, OID_NONE, PKA_RSA, OID_NONE),
    ROWA("3", nullptr, "md4WithRSAEncryption", HASH_MD4, OID_NONE, PKA_RSA, OID_NONE),
    ROWA("4", nullptr, "md5WithRSAEncryption", HASH_MD5, OID_NONE, PKA_RSA, OID_NONE),
    ROWA("5", nullptr, "sha1WithRSAEncryption", HASH_SHA1, OID_NONE, PKA_RSA, OID_NONE),
    ROW("6", nullptr, "rsaOAEPEncryptionSET"),
    ROW("7", nullptr, "id-RSAES-OAEP"),
    ROW("8", nullptr, "id-mgf1"),
    ROW("9", nullptr, "id-pSpecified"),
    ROW("10", nullptr, "id-RSASSA-PSS"),
    ROWA("11", nullptr, "sha256WithRSAEncryption", HASH_SHA256, OID_NONE, PKA_RSA, OID_NONE),
    ROWA("12", nullptr, "sha384WithRSAEncryption", HASH_SHA384, OID_NONE, PKA_RSA, OID_NONE),
    ROWA("13", nullptr, "sha512WithRSAEncryption", HASH_SHA512, OID_NONE, PKA_RSA, OID_NONE),
    ROWA("14", nullptr, "sha224WithRSAEncryption", HASH_SHA224, OID_NONE, PKA_RSA, OID_NONE),
};

const OidEntry kPkcs2[] = {
    ROWA("7", "hmacSHA1", "HMAC-SHA-1 pseudorandom function", HASH_SHA1, OID_NONE, OID_NONE, OID_NONE),
};

// The three pbeWith rows name hash, cipher and mode completely. For pbkdf2 and pbes2 the
// identifier alone does not settle them, since PKCS #5 puts those choices in the parameters, so
// the rows carry OID_NONE.
const OidEntry kPkcs5[] = {
    ROWA("1", nullptr, "pbeWithMD2AndDES-CBC", HASH_MD2, kDesInIdentifiers, OID_NONE, OID_MODE_CBC),
    ROWA("3", nullptr, "pbeWithMD5AndDES-CBC", HASH_MD5, kDesInIdentifiers, OID_NONE, OID_MODE_CBC),
    ROWA("10", nullptr, "pbeWithSHA1AndDES-CBC", HASH_SHA1, kDesInIdentifiers, OID_NONE, OID_MODE_CBC),
    ROW("12", nullptr, "pbkdf2"),
    ROW("13", nullptr, "pbes2"),
};

// Content types are identified by name only. As an example, 1.2.840.113549.1.7.1 walks through
// "pkcs" and "7" to "data".
const OidEntry kPkcs7[] = {
    ROW("1", nullptr, "data"),
    ROW("2", nullptr, "signedData"),
    ROW("3", nullptr, "envelopedData"),
    ROW("4", nullptr, "signedAndEnvelopedData"),
    ROW("5", nullptr, "digestedData"),
    ROW("6", nullptr, "encryptedData"),
};

const OidEntry kCertTypes[] = {
    ROW("1", nullptr, "x509Certificate"),
    ROW("2", nullptr, "sdsiCertificate"),
};

const OidEntry kCrlTypes[] = {
    ROW("1", nullptr, "x509CRL"),
};

const OidEntry kPkcs9At[] = {
    ROW("1", nullptr, "pkcs15Token"),
    ROW("2", nullptr, "encryptedPrivateKeyInfo"),
    ROW("3", nullptr, "randomNonce"),
    ROW("4", nullptr, "sequenceNumber"),
    ROW("5", nullptr, "pkcs7PDU"),
};

// The names are part of the lookup: the PKCS #12 reader finds its bag attributes by the path
// "pkcs", "9", "friendlyName" or "localKeyId". Adding a short name to either row, or respelling
// the long one, would make those comparisons fail.
const OidEntry kPkcs9[] = {
    ROW("1", "E-mail", "email address"),
    ROW("2", nullptr, "unstructured name"),
    ROW("3", nullptr, "content type"),
    ROW("4", nullptr, "message digest"),
    ROW("5", nullptr, "signing time"),
    ROW("6", nullptr, "counter signature"),
    ROW("7", nullptr, "challenge rassword"),
    ROW("8", nullptr, "unstructured address"),
    ROW("9", nullptr, "extCertAttributes"),
    ROW("10", nullptr, "issuerAndSerialNumber"),
    ROW("11", nullptr, "passwordCheck"),
    ROW("12", nullptr, "publicKey"),
    ROW("13", nullptr, "signingDescription"),
    ROW("14", nullptr, "extensionRequest"),
    ROW("15", nullptr, "smimeCapabilities"),
    ROW("20", nullptr, "friendlyName"),
    ROW("21", nullptr, "localKeyId"),
    NODE(kCertTypes, "22", "certTypes", "pkcs9 certTypes branch"),
    NODE(kCrlTypes, "23", "CRL Types", "pkcs9 CRL types branch"),
    NODE(kPkcs9At, "25", "at", "pkcs9 attributes branch"),
};

// Every row has a hash, a cipher and a mode, the RC4 rows too although RC4 is a stream cipher. The
// identifier check in the PKCS #12 reader refuses a row below "pbe" that has OID_NONE in any of
// the three, so the mode cannot simply be left out.
const OidEntry kPbe[] = {
    ROWA("1", nullptr, "pbeWithSHAAnd128BitRC4", HASH_SHA1, SYM_RC4_128, OID_NONE, OID_MODE_CBC),
    ROWA("2", nullptr, "pbeWithSHAAnd40BitRC4", HASH_SHA1, SYM_RC4_40, OID_NONE, OID_MODE_CBC),
    ROWA("3", nullptr, "pbeWithSHAAnd3-KeyTripleDES-CBC", HASH_SHA1, SYM_3DES, OID_NONE, OID_MODE_CBC),
    ROWA("4", nullptr, "pbeWithSHAAnd2-KeyTripleDES-CBC", HASH_SHA1, kDesInIdentifiers, OID_NONE, OID_MODE_CBC),
    ROWA("5", nullptr, "pbeWithSHAAnd128BitRC2-CBC", HASH_SHA1, SYM_RC2_128, OID_NONE, OID_MODE_CBC),
    ROWA("6", nullptr, "pbeWithSHAAnd40BitRC2-CBC", HASH_SHA1, SYM_RC2_40, OID_NONE, OID_MODE_CBC),
};

const OidEntry kBagTypes[] = {
    ROW("1", nullptr, "KeyBag"),
    ROW("2", nullptr, "PKCS8ShroudedKeyBag"),
    ROW("3", nullptr, "CertBag"),
    ROW("4", nullptr, "CRLBag"),
    ROW("5", nullptr, "SecretBag"),
    ROW("6", nullptr, "SafeContents"),
};

// A row text may span several arcs. "10.1" is matched in one step, so there is no row for
// 1.2.840.113549.1.12.10 itself and a lookup of that text fails.
const OidEntry kPkcs12[] = {
    NODE(kPbe, "1", "pbe", "pkcs12 - Password based encrypted"),
    NODE(kBagTypes, "10.1", "bagType", "pkcs12 - Bag types"),
};

// The short names of most inner rows are digits because they serve as path components. Code that
// compares paths writes them as strings, such as "9" or "12", so they have to stay as they are.
const OidEntry kPkcs[] = {
    NODE(kPkcs1, "1", "1", "pkcs#1"),
    NODE(kPkcs2, "2", "2", "pkcs#2"),
    ROWA("3.1", "dhKeyAgreement", "pkcs#3-dhKeyAgreement", OID_NONE, OID_NONE, PKA_ELGAMAL, OID_NONE),
    NODE(kPkcs5, "5", "5", "pkcs#5"),
    NODE(kPkcs7, "7", "7", "pkcs#7"),
    NODE(kPkcs9, "9", "9", "pkcs#9"),
    NODE(kPkcs12, "12", "12", "pkcs#12"),
};

const OidEntry kDigest[] = {
    ROWA("2", nullptr, "digestAlgorithm-md2", HASH_MD2, OID_NONE, OID_NONE, OID_NONE),
    ROWA("4", nullptr, "digestAlgorithm-md4", HASH_MD4, OID_NONE, OID_NONE, OID_NONE),
    ROWA("5", nullptr, "digestAlgorithm-md5", HASH_MD5, OID_NONE, OID_NONE, OID_NONE),
    ROWA("7", "hmacSHA1", "HMAC-SHA-1 pseudorandom function", HASH_SHA1, OID_NONE, OID_NONE, OID_NONE),
    ROWA("8", "hmacSHA224", "HMAC-SHA-224 message authentication scheme", HASH_SHA224, OID_NONE, OID_NONE, OID_NONE),
    ROWA("9", "hmacSHA256", "HMAC-SHA-256 message authentication scheme", HASH_SHA256, OID_NONE, OID_NONE, OID_NONE),
    ROWA("10", "hmacSHA384", "HMAC-SHA-384 message authentication scheme", HASH_SHA384, OID_NONE, OID_NONE, OID_NONE),
    ROWA("11", "hmacSHA512", "HMAC-SHA-512 message authentication scheme", HASH_SHA512, OID_NONE, OID_NONE, OID_NONE),
};

// The one-row level shared by the attribute types that have a collective form.
const OidEntry kCollective[] = {
    ROW("1", "(c)", "collective"),
};

// The rows with children all point at the same kCollective table. A row has no link to its parent,
// so 2.5.4.7.1 and 2.5.4.8.1 yield the same row pointer; only the name paths, "id-at-L-(c)" and
// "id-at-ST-(c)", tell them apart.
const OidEntry kIdAt[] = {
    ROW("0", nullptr, "objectClass"),
    ROW("1", nullptr, "aliasedEntryName"),
    ROW("2", nullptr, "knowldgeinformation"),
    ROW("3", "CN", "commonName"),
    ROW("4", "S", "surname"),
    ROW("5", "SN", "serialNumber"),
    ROW("6", "C", "countryName"),
    NODE(kCollective, "7", "L", "localityName"),
    NODE(kCollective, "8", "ST", "stateOrProvinceName"),
    NODE(kCollective, "9", "STREET", "streetAddress"),
    NODE(kCollective, "10", "O", "organizationName"),
    NODE(kCollective, "11", "OU", "organizationalUnitName"),
    ROW("12", "T", "title"),
    ROW("13", "D", "description"),
    ROW("14", nullptr, "searchGuide"),
    ROW("15", nullptr, "businessCategory"),
    NODE(kCollective, "16", "PA", "postalAddress"),
    NODE(kCollective, "17", nullptr, "postalCode"),
    NODE(kCollective, "18", "POBOX", "postOfficeBox"),
    NODE(kCollective, "19", nullptr, "physicalDeliveryOfficeName"),
    NODE(kCollective, "20", "TN", "telephoneNumber"),
    NODE(kCollective, "21", nullptr, "telexNumber"),
    NODE(kCollective, "22", nullptr, "teletexTerminalIdentifier"),
    NODE(kCollective, "23", "FAX", "facsimileTelephoneNumber"),
    ROW("24", nullptr, "x121Address"),
    NODE(kCollective, "25", "ISDN", "internationalISDNNumber"),
    ROW("26", nullptr, "registeredAddress"),
    ROW("27", nullptr, "destinationIndicator"),
    ROW("28", nullptr, "preferredDeliveryMethod"),
    ROW("29", nullptr, "presentationAddress"),
    ROW("30", nullptr, "supportedApplicationContext"),
    ROW("31", nullptr, "member"),
    ROW("32", nullptr, "owner"),
    ROW("33", nullptr, "roleOccupant"),
    ROW("34", nullptr, "seeAlso"),
    ROW("35", nullptr, "userPassword"),
    ROW("36", nullptr, "userCertificate"),
    ROW("37", nullptr, "cACertificate"),
    ROW("38", nullptr, "authorityRevocationList"),
    ROW("39", nullptr, "certificateRevocationList"),
    ROW("40", nullptr, "crossCertificatePair"),
    ROW("41", "N", "name"),
    ROW("42", "G", "givenName"),
    ROW("43", "I", "initials"),
    ROW("44", "GQ", "generationQualifier"),
    ROW("45", "UI", "uniqueIdentifier"),
    ROW("46", "DQ", "dnQualifier"),
    ROW("47", nullptr, "enhancedSearchGuide"),
    ROW("48", nullptr, "protocolInformation"),
    ROW("49", nullptr, "distinguishedName"),
    ROW("50", nullptr, "uniqueMember"),
    ROW("51", nullptr, "houseIdentifier"),
    ROW("52", nullptr, "supportedAlgorithms"),
    ROW("53", nullptr, "deltaRevocationList"),
    ROW("58", nullptr, "ute Certificate (id-at-attributeCertificate)"),
    ROW("65", nullptr, "Pseudonim"),
};

const OidEntry kIetfAt[] = {
    ROW("1", nullptr, "dateOfBirth"),
    ROW("2", nullptr, "placeOfBirth"),
    ROW("3", nullptr, "gender"),
    ROW("4", nullptr, "countryOfCitizenship"),
    ROW("5", nullptr, "countryOfResidence"),
};

const OidEntry kPkixKp[] = {
    ROW("1", nullptr, "serverAuth"),
    ROW("2", nullptr, "clientAuth"),
    ROW("3", nullptr, "codeSigning"),
    ROW("4", nullptr, "emailProtection"),
    ROW("8", nullptr, "timeStamping"),
};

// Order does not matter to the search, which is linear and compares whole arcs; "36" may stand
// before "35". What matters is that no text in a level equals another or forms its leading arcs.
const OidEntry kIdCe[] = {
    ROW("9", nullptr, "subjectDirectoryAttributes"),
    ROW("14", nullptr, "subjectKeyIdentifier"),
    ROW("15", nullptr, "keyUsage"),
    ROW("16", nullptr, "privateKeyUsagePeriod"),
    ROW("17", nullptr, "subjectAltName"),
    ROW("18", nullptr, "issuerAltName"),
    ROW("19", nullptr, "basicConstraints"),
    ROW("20", nullptr, "cRLNumber"),
    ROW("21", nullptr, "reasonCode"),
    ROW("23", nullptr, "instructionCode"),
    ROW("24", nullptr, "invalidityDate"),
    ROW("27", nullptr, "deltaCRLIndicator"),
    ROW("28", nullptr, "issuingDistributionPoint"),
    ROW("29", nullptr, "certificateIssuer"),
    ROW("30", nullptr, "nameConstraints"),
    ROW("31", nullptr, "cRLDistributionPoints"),
    ROW("32", nullptr, "certificatePolicies"),
    ROW("33", nullptr, "policyMappings"),
    ROW("36", nullptr, "policyConstraints"),
    ROW("35", nullptr, "authorityKeyIdentifier"),
    ROW("37", nullptr, "extKeyUsage"),
    ROW("1", nullptr, "AUTHORITY_KEY_IDENTIFIER"),
    ROW("2", nullptr, "KEY_ATTRIBUTES"),
    ROW("4", nullptr, "KEY_USAGE_RESTRICTION"),
    ROW("7", nullptr, "SUBJECT_ALT_NAME"),
    ROW("8", nullptr, "ISSUER_ALT_NAME"),
    ROW("10", nullptr, "BASIC_CONSTRAINTS"),
    ROW("5", nullptr, "POLICY_MAPPINGS"),
};

// Several rows are names without numbers, desOFB among them, so finding a row is no sign that its
// algorithm is available. The short name "SHA1" of row 26 is compared literally by the PKCS #12
// reader.
const OidEntry kSecSig[] = {
    ROWA("2", nullptr, "md4WithRSA", HASH_MD4, OID_NONE, PKA_RSA, OID_NONE),
    ROWA("3", nullptr, "md5WithRSA", HASH_MD5, OID_NONE, PKA_RSA, OID_NONE),
    ROWA("4", nullptr, "md4WithRSAEncryption", HASH_MD4, OID_NONE, PKA_RSA, OID_NONE),
    ROWA("6", nullptr, "desECB", OID_NONE, kDesInIdentifiers, OID_NONE, OID_MODE_ECB),
    ROWA("7", nullptr, "desCBC", OID_NONE, kDesInIdentifiers, OID_NONE, OID_MODE_CBC),
    ROW("8", nullptr, "desOFB"),
    ROWA("9", nullptr, "desCFB", OID_NONE, kDesInIdentifiers, OID_NONE, OID_MODE_CFB),
    ROW("10", nullptr, "desMAC"),
    ROW("11", nullptr, "rsaSignature"),
    ROWA("12", nullptr, "dsa", OID_NONE, OID_NONE, PKA_DSA, OID_NONE),
    ROW("13", nullptr, "dsaWithSHA"),
    ROW("14", nullptr, "mdc2WithRSASignature"),
    ROW("15", nullptr, "shaWithRSASignature"),
    ROW("16", nullptr, "dhWithCommonModulus"),
    ROW("17", nullptr, "desEDE"),
    ROW("18", nullptr, "sha"),
    ROW("19", nullptr, "mdc-2"),
    ROWA("20", nullptr, "dsaCommon", OID_NONE, OID_NONE, PKA_DSA, OID_NONE),
    ROWA("21", nullptr, "dsaCommonWithSHA", HASH_SHA1, OID_NONE, PKA_DSA, OID_NONE),
    ROW("22", nullptr, "rsaKeyTransport"),
    ROW("23", nullptr, "keyed-hash-seal"),
    ROWA("24", nullptr, "md2WithRSASignature", HASH_MD2, OID_NONE, PKA_RSA, OID_NONE),
    ROWA("25", nullptr, "md5WithRSASignature", HASH_MD5, OID_NONE, PKA_RSA, OID_NONE),
    ROWA("26", "SHA1", "SHA-1 hash algorithm", HASH_SHA1, OID_NONE, OID_NONE, OID_NONE),
    ROWA("27", nullptr, "dsa With SHA1", HASH_SHA1, OID_NONE, PKA_DSA, OID_NONE),
    ROWA("28", nullptr, "dsa With SHA1 with Common Parameters", HASH_SHA1, OID_NONE, PKA_DSA, OID_NONE),
    ROWA("29", nullptr, "SHA1 with RSA signature", HASH_SHA1, OID_NONE, PKA_RSA, OID_NONE),
};

const OidEntry kNetscapeExt[] = {
    ROW("1", nullptr, "CertType"),
    ROW("2", nullptr, "Base URL"),
    ROW("3", nullptr, "Revocation URL"),
    ROW("4", nullptr, "CA Revocation URL"),
    ROW("7", nullptr, "Renewal URL"),
    ROW("8", nullptr, "Netscape CA policy URL"),
    ROW("12", nullptr, "SSL server name"),
    ROW("13", nullptr, "Netscape certificate comment"),
};

// Levels can mix depths: "4.1" is a leaf two arcs down, while "1" opens a table. The two cannot
// collide because their first arcs differ.
const OidEntry kNetscape[] = {
    ROW("4.1", "nsSGC", "Netscape Server Gated Crypto"),
    NODE(kNetscapeExt, "1", "NetscapeCertExt", "Netscape extensions within X.509 version 3 certificates"),
};

// The long name may be null where a short one exists, since oid_rowName takes the short name
// first.
const OidEntry kMicrosoft[] = {
    ROW("10.3.3", "msSGC", "Microsoft Server Gated Crypto"),
    ROW("10.1", "CTL", "Microsoft PKCS #7 ContentType Object Identifiers"),
    ROW("2.1.14", "CERT_EXTENSIONS", nullptr),
    ROW("10.2", "NEXT_UPDATE_LOCATION", nullptr),
};

// Here "1.2" and "1.21" are neighbours. Only the test of the character after the match, in
// leadingMatch, keeps a lookup of "1.21" from ending at the "1.2" row.
const OidEntry kNist[] = {
    ROWA("1.1", nullptr, "aes128-ECB", OID_NONE, SYM_AES128, OID_NONE, OID_MODE_ECB),
    ROWA("1.2", nullptr, "aes128-CBC", OID_NONE, SYM_AES128, OID_NONE, OID_MODE_CBC),
    ROWA("1.3", nullptr, "aes128-OFB", OID_NONE, SYM_AES128, OID_NONE, OID_MODE_OFB),
    ROWA("1.4", nullptr, "aes128-CFB", OID_NONE, SYM_AES128, OID_NONE, OID_MODE_CFB),
    ROWA("1.21", nullptr, "aes192-ECB", OID_NONE, SYM_AES192, OID_NONE, OID_MODE_ECB),
    ROWA("1.22", nullptr, "aes192-CBC", OID_NONE, SYM_AES192, OID_NONE, OID_MODE_CBC),
    ROWA("1.23", nullptr, "aes192-OFB", OID_NONE, SYM_AES192, OID_NONE, OID_MODE_OFB),
    ROWA("1.24", nullptr, "aes192-CFB", OID_NONE, SYM_AES192, OID_NONE, OID_MODE_CFB),
    ROWA("1.41", nullptr, "aes256-ECB", OID_NONE, SYM_AES256, OID_NONE, OID_MODE_ECB),
    ROWA("1.42", nullptr, "aes256-CBC", OID_NONE, SYM_AES256, OID_NONE, OID_MODE_CBC),
    ROWA("1.43", nullptr, "aes256-OFB", OID_NONE, SYM_AES256, OID_NONE, OID_MODE_OFB),
    ROWA("1.44", nullptr, "aes256-CFB", OID_NONE, SYM_AES256, OID_NONE, OID_MODE_CFB),
    ROWA("2.1", nullptr, "SHA-256", HASH_SHA256, OID_NONE, OID_NONE, OID_NONE),
    ROWA("2.2", nullptr, "SHA-384", HASH_SHA384, OID_NONE, OID_NONE, OID_NONE),
    ROWA("2.3", nullptr, "SHA-512", HASH_SHA512, OID_NONE, OID_NONE, OID_NONE),
    ROWA("2.4", nullptr, "SHA-224", HASH_SHA224, OID_NONE, OID_NONE, OID_NONE),
};

const OidEntry kJapan[] = {
    ROWA("2", nullptr, "camellia128-cbc", OID_NONE, SYM_CAMELLIA128, OID_NONE, OID_MODE_CBC),
    ROWA("3", nullptr, "camellia192-cbc", OID_NONE, SYM_CAMELLIA192, OID_NONE, OID_MODE_CBC),
    ROWA("4", nullptr, "camellia256-cbc", OID_NONE, SYM_CAMELLIA256, OID_NONE, OID_MODE_CBC),
};

// Root texts are absolute and of different lengths. None is the leading arcs of another, and a new
// row has to keep it so: the walk does not back up, so once a row is chosen, a miss among its
// children fails the whole lookup.
const OidEntry kRoot[] = {
    ROWA("1.2.840.10045.2.1", "ecPublicKey", "Elliptic curve public key cryptography", OID_NONE, OID_NONE, PKA_EC,
         OID_NONE),
    ROWA("1.2.840.10046.2.1", "dhpublicnumber", "X9.42 Diffie-Hellman", OID_NONE, OID_NONE, PKA_ELGAMAL, OID_NONE),
    ROWA("2.5.8.1.1", "id-ea-rsa", "X.509 defined RSA encryption algorithm", OID_NONE, OID_NONE, PKA_RSA, OID_NONE),
    NODE(kX9, "1.2.840.10040.4", "x9algorithm", "IETF PKIX X9.57 x9algorithm"),
    NODE(kPkcs, "1.2.840.113549.1", "pkcs", "Public Key Cryptosystems"),
    NODE(kDigest, "1.2.840.113549.2", "digestAlgorithms", "Digest algorithms"),
    NODE(kIdAt, "2.5.4", "id-at", "X.500 attribute types"),
    NODE(kIetfAt, "1.3.6.1.5.5.7.9", "ietf-at", "IETF PKIX Attribute branch"),
    NODE(kPkixKp, "1.3.6.1.5.5.7.3", "pkix-kp", "IETF PKIX Key purpouses"),
    NODE(kIdCe, "2.5.29", "id-ce", "Object identifier for ISO certificate extensions"),
    NODE(kSecSig, "1.3.14.3.2", "secSIG", "OIW Security Special Interest Group"),
    NODE(kNetscape, "2.16.840.1.113730", "Netscape", "Netscape Communications Corp"),
    NODE(kMicrosoft, "1.3.6.1.4.1.311", nullptr, "Microsoft"),
    NODE(kNist, "2.16.840.1.101.3.4", "nistAlgorithms", "Algorithms proposed by NIST"),
    NODE(kJapan, "1.2.392.200011.61.1.1.1", "japanSAE",
         "Symmetric Encryption Algorithm by Japan Information Processing Development Center"),
    // Triple-DES in CBC mode sits under the RSADSI encryption algorithms
    // (1.2.840.113549.3), not under pkcs.
    ROWA("1.2.840.113549.3.7", "DES-EDE3-CBC", "pkcs#3-DES-EDE3-CBC", OID_NONE, SYM_3DES, OID_NONE, OID_MODE_CBC),
};

// Length of the row's text when it is the leading arcs of rem, else 0.
size_t leadingMatch(const OidEntry& row, const char* rem)
{
    // An empty row text gives 0 here and so counts as no match, which also guarantees that every
    // accepted row moves the walk forward.
    const size_t n = std::strlen(row.text);
    // Equality over n characters also proves that rem has at least n of them, so reading rem[n]
    // below stays within the string or on its terminator.
    if (std::strncmp(rem, row.text, n) != 0)
        return 0;
    // The match must end on an arc boundary. Row "1.2" against "1.21" agrees in three characters,
    // but rem[3] is '1', so the result is 0; against "1.2.5" it is '.', so the result is 3.
    return (rem[n] == '.' || rem[n] == 0) ? n : 0;
}

// Searches one level only. On a match, used receives the length of the row's text so the caller
// can step past it; without one the result is null and used is left alone.
const OidEntry* findRow(const OidEntry* level, int32_t count, const char* rem, size_t* used)
{
    // Runs from the last row to the first, so if two rows of a level ever matched the same text,
    // the later one would be taken.
    for (int32_t i = count - 1; i >= 0; --i) {
        const size_t n = leadingMatch(level[i], rem);
        if (n) {
            *used = n;
            return &level[i];
        }
    }
    return nullptr;
}

} // namespace

// The table is a constant with static lifetime, so the pointer stays valid and must not be freed.
// count may be null.
const OidEntry* oid_registryRoot(int32_t* count)
{
    if (count)
        *count = static_cast<int32_t>(sizeof(kRoot) / sizeof(kRoot[0]));
    return kRoot;
}

// The short name wins where there is one. The result is null for a row with neither, and the two
// path functions below treat that differently: one substitutes a text, the other reports a
// mismatch.
const char* oid_rowName(const OidEntry& row) { return row.shortName ? row.shortName : row.longName; }

int32_t oid_getNamePath(char* out, int32_t outSize, const char* text, const OidEntry** rowOut)
{
    // Cleared before anything can fail, so a caller that checks only the row still sees null after
    // an unsuccessful lookup.
    if (rowOut)
        *rowOut = nullptr;
    if (!text || !*text)
        return 0;
    const OidEntry* level = kRoot;
    int32_t count = static_cast<int32_t>(sizeof(kRoot) / sizeof(kRoot[0]));
    const char* rem = text;
    size_t pathLen = 0;
    // Leaves an empty string when the very first level has no match. A later failure leaves the
    // names gathered up to then, so the return value, not the text, tells success.
    if (out && outSize > 0)
        out[0] = 0;
    for (;;) {
        size_t used = 0;
        const OidEntry* row = findRow(level, count, rem, &used);
        if (!row)
            return 0;
        const char* name = oid_rowName(*row);
        // Gives strlen a valid string and keeps the returned length above 0, which is the value
        // reserved for failure.
        if (!name)
            name = "UDF";
        const size_t nameLen = std::strlen(name);
        if (out) {
            // need leaves out the terminator, hence the >= below. Adding "1" to "pkcs" gives 4 + 1
            // + 1 = 6: outSize 7 is enough, 6 is not.
            const size_t need = pathLen + (pathLen ? 1 : 0) + nameLen;
            if (outSize <= 0 || need >= static_cast<size_t>(outSize))
                return 0; // the path does not fit the caller's text
            // The separator overwrites the terminator of the previous name; the copy that follows
            // writes a new one.
            if (pathLen)
                out[pathLen++] = '-';
            // Copies the terminator as well, so out is a complete string after each level,
            // whatever happens on the next.
            std::memcpy(out + pathLen, name, nameLen + 1);
            pathLen += nameLen;
        }
        // The text is used up exactly at this row. This comes before the test for children, so an
        // inner row such as "2.5.4" is found in its own right.
        if (rem[used] == 0) {
            if (rowOut)
                *rowOut = row;
            return static_cast<int32_t>(out ? pathLen : nameLen);
        }
        if (!row->children)
            return 0;
        // leadingMatch accepted the row and the text has not ended, so rem[used] is a '.', and the
        // + 1 skips it. A text with a trailing dot leaves an empty rem, which matches no row and
        // returns 0.
        rem += used + 1;
        level = row->children;
        count = row->childCount;
    }
}

// Compares names level by level without building a path. With count 0 the text and the
// null-terminated names must end together; with a positive count the first count names are enough.
// A negative count never matches.
CryptoResult oid_checkNamePath(const char* text, const char* const* names, int count)
{
    // A missing path is an error of the call and has its own code; it is tested first, so it is
    // reported even when text is empty too.
    if (!names || !names[0])
        return CR_DER_ENCODING;
    if (!text || !*text)
        return CR_OID_PATH_MISMATCH;
    const OidEntry* level = kRoot;
    int32_t levelCount = static_cast<int32_t>(sizeof(kRoot) / sizeof(kRoot[0]));
    const char* rem = text;
    int k = 0;
    for (;;) {
        size_t used = 0;
        const OidEntry* row = findRow(level, levelCount, rem, &used);
        // A null names[k] means that the text goes deeper than the path given. Testing it here
        // also keeps strcmp from a null pointer.
        if (!row || !names[k])
            return CR_OID_PATH_MISMATCH;
        const char* name = oid_rowName(*row);
        // The comparison is exact, including case and spaces, against the same name
        // oid_getNamePath would append.
        if (!name || std::strcmp(name, names[k]) != 0)
            return CR_OID_PATH_MISMATCH;
        ++k;
        // The remaining arcs are not looked at. With "pkcs", "12", "pbe" and count 3,
        // 1.2.840.113549.1.12.1.99 passes although no row "99" exists; callers that need a
        // registered row must look it up separately.
        if (count > 0 && k == count)
            return CR_OK;
        // The text is finished. A positive count not yet reached ends here as a mismatch, as does
        // a path with names left over.
        if (rem[used] == 0)
            return (count == 0 && !names[k]) ? CR_OK : CR_OID_PATH_MISMATCH;
        if (!row->children)
            return CR_OID_PATH_MISMATCH;
        rem += used + 1;
        level = row->children;
        levelCount = row->childCount;
    }
}

// Each output pointer may be null. On a failed lookup none of the outputs is written, so the
// caller's old values remain.
CryptoResult oid_getAlgorithm(const char* text, uint8_t* hash, uint8_t* cipher, uint8_t* mode)
{
    const OidEntry* row = nullptr;
    // Without an output buffer the walk needs no space and returns the length of the last name,
    // which serves here only as a found flag.
    if (!oid_getNamePath(nullptr, 0, text, &row) || !row)
        return CR_OID_PATH_MISMATCH;
    // The bytes are passed on as stored. Identifier 1.2.840.113549.1.5.13 returns CR_OK with
    // OID_NONE in hash, cipher and mode, so success means registered, not usable.
    if (hash)
        *hash = row->algorithm[0];
    if (cipher)
        *cipher = row->algorithm[1];
    // Index 3 is the mode; the public-key number at index 2 has no output here and is read from
    // the row itself.
    if (mode)
        *mode = row->algorithm[3];
    return CR_OK;
}
