// Internal helpers of the key encoders: element sizes and a sequential DER
// writer over a buffer whose total size was computed beforehand.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "CertificateLib/CryptoResult.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/asn1/Asn1.h"
#include "CertificateLib/bignum/BigNum.h"

namespace pkder {

// Size of a whole element with the given content length.
inline size_t elementSize(size_t content) { return der_writeHeader(static_cast<uint32_t>(content), 0, nullptr) + content; }

// Content bytes of an identifier given as dotted text (0 when invalid).
inline size_t oidContentSize(const char* dotted)
{
    const int32_t n = oid_fromText(nullptr, nullptr, dotted);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Writes elements one after another; any overrun sets failed and stops.
class Writer {
public:
    Writer(uint8_t* out, size_t length) : out_(out), length_(length) {}

    void Header(uint8_t tag, size_t content)
    {
        if (content > 0x7FFFFFF0u) {
            failed_ = true;
            return;
        }
        const size_t h = der_writeHeader(static_cast<uint32_t>(content), tag, nullptr);
        if (!Room(h))
            return;
        der_writeHeader(static_cast<uint32_t>(content), tag, out_ + pos_);
        pos_ += h;
    }
    void Bytes(const void* data, size_t n)
    {
        if (!Room(n))
            return;
        if (n)
            std::memcpy(out_ + pos_, data, n);
        pos_ += n;
    }
    void Byte(uint8_t b) { Bytes(&b, 1); }
    void Integer(const BigNum& a, size_t minContent = 0)
    {
        if (failed_ || !bn_writeDerInteger(out_, length_, &pos_, a, minContent))
            failed_ = true;
    }
    void SmallZero()
    {
        const uint8_t zero[3] = {DER_INTEGER, 1, 0};
        Bytes(zero, sizeof zero);
    }
    void Oid(const char* dotted)
    {
        uint8_t buf[256];
        int32_t size = sizeof buf;
        const int32_t n = oid_fromText(buf, &size, dotted);
        if (n <= 0) {
            failed_ = true;
            return;
        }
        Header(DER_OID, static_cast<size_t>(n));
        Bytes(buf, static_cast<size_t>(n));
    }
    void Null() { Header(DER_NULL, 0); }

    bool Ok() const { return !failed_ && pos_ == length_; }
    bool Failed() const { return failed_; }
    size_t Position() const { return pos_; }

private:
    bool Room(size_t n)
    {
        if (failed_ || !out_ || pos_ > length_ || length_ - pos_ < n) {
            failed_ = true;
            return false;
        }
        return true;
    }

    uint8_t* out_;
    size_t length_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// Size of SEQUENCE { OBJECT IDENTIFIER, params } where params is a whole
// element of the given size.
inline size_t algorithmIdSize(const char* dotted, size_t paramsElement)
{
    return elementSize(elementSize(oidContentSize(dotted)) + paramsElement);
}

// The discrete-logarithm key forms shared by DSA and ElGamal: the algorithm
// identifier carries SEQUENCE { three INTEGERs } in the key type's order.
struct DlParams {
    const char* oid;
    const BigNum* ints[3];

    size_t Content() const
    {
        return bn_derIntegerSize(*ints[0]) + bn_derIntegerSize(*ints[1]) + bn_derIntegerSize(*ints[2]);
    }
    size_t AlgorithmSize() const { return algorithmIdSize(oid, elementSize(Content())); }
    void WriteAlgorithm(Writer& w) const
    {
        w.Header(DER_SEQUENCE_OCTET, elementSize(oidContentSize(oid)) + elementSize(Content()));
        w.Oid(oid);
        w.Header(DER_SEQUENCE_OCTET, Content());
        for (const BigNum* i : ints)
            w.Integer(*i);
    }
};

// SubjectPublicKeyInfo { algorithm, BIT STRING { INTEGER y } }, size protocol.
inline CryptoResult writeDlSpki(const DlParams& params, const BigNum& y, uint8_t* out, int32_t* ioLen)
{
    const size_t alg = params.AlgorithmSize();
    const size_t bits = elementSize(bn_derIntegerSize(y) + 1);
    const size_t need = elementSize(alg + bits);
    if (need > 0x7FFFFFFFu)
        return CR_DER_ENCODING;
    if (!out || *ioLen < static_cast<int32_t>(need)) {
        *ioLen = static_cast<int32_t>(need);
        return CR_BUFFER_TOO_SMALL;
    }
    Writer w(out, need);
    w.Header(DER_SEQUENCE_OCTET, alg + bits);
    params.WriteAlgorithm(w);
    w.Header(DER_BIT_STRING, bn_derIntegerSize(y) + 1);
    w.Byte(0);
    w.Integer(y);
    if (!w.Ok())
        return CR_DER_ENCODING;
    *ioLen = static_cast<int32_t>(need);
    return CR_OK;
}

// PrivateKeyInfo { 0, algorithm, OCTET STRING { INTEGER x } }, size protocol;
// a failed write leaves no key bytes behind.
inline CryptoResult writeDlPkcs8(const DlParams& params, const BigNum& x, uint8_t* out, int32_t* ioLen)
{
    const size_t alg = params.AlgorithmSize();
    const size_t octets = elementSize(bn_derIntegerSize(x));
    const size_t need = elementSize(3 + alg + octets);
    if (need > 0x7FFFFFFFu)
        return CR_DER_ENCODING;
    if (!out || *ioLen < static_cast<int32_t>(need)) {
        *ioLen = static_cast<int32_t>(need);
        return CR_BUFFER_TOO_SMALL;
    }
    Writer w(out, need);
    w.Header(DER_SEQUENCE_OCTET, 3 + alg + octets);
    w.SmallZero();
    params.WriteAlgorithm(w);
    w.Header(DER_OCTET_STRING, bn_derIntegerSize(x));
    w.Integer(x);
    if (!w.Ok()) {
        mem_wipe(out, need);
        return CR_DER_ENCODING;
    }
    *ioLen = static_cast<int32_t>(need);
    return CR_OK;
}

} // namespace pkder
