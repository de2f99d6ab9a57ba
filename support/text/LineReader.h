// The line reader of the support library over a block of text: it
// recognises the text's encoding by its byte-order mark, reads lines ended by
// CR, LF or CR LF (and TAB when asked) as UTF-16 units, in pieces when a line
// is longer than the caller's buffer, and follows a text that arrives in
// overlapping blocks (the moving views of a mapped file). It makes no system
// call, so it builds on every target.
#pragma once
#include <cstdint>

#include "CertificateLib/SecureMem.h"

class cLineReader {
public:
    cLineReader();
    cLineReader(const void* bytes, uint32_t size, bool tabEndsLine);
    virtual ~cLineReader();
    cLineReader(const cLineReader&) = delete;
    cLineReader& operator=(const cLineReader&) = delete;

    // Makes the next bytes of the text readable; a reader over one block
    // always can.
    virtual bool MakeDataAvailable();

    // Copies the bytes into the owned copy and reads from there; with the
    // detect flag the encoding is recognised as by SetData.
    bool SetBytes(const void* bytes, uint32_t size, bool detect);
    // Attaches the caller's block (kept alive by the caller) and recognises
    // its encoding: FF FE and FE FF UTF-16, EF BB BF UTF-8, a zero byte in
    // the first two UTF-16 little endian, anything else 8-bit text.
    void SetData(const void* bytes, uint32_t size);
    // The next line, or the next piece of a long line, in out (outUnits
    // units with the NUL); false at the end of the text.
    bool ReadLine(wchar_t* out, int32_t outUnits);
    void Release();

    bool IsWide() const { return wide != 0; }
    bool IsUtf8() const { return utf8 != 0; }
    bool AtLineEnd() const { return endOfLine != 0; }
    void SetSkipEmpty(bool on) { skipEmpty = on ? 1 : 0; }
    void SetTabEndsLine(bool on) { tabEndsLine = on ? 1 : 0; }
    uint32_t GetReadPosition() const { return readPos; }

protected:
    // True when the attached block ends where the text ends.
    virtual bool IsFinalBlock() const { return true; }
    // Points the reader at a further block of the same text.
    void Repoint(const uint8_t* bytes, uint32_t size, bool firstBlock);
    // For a text read through views of twice a window that advance by one
    // window: whether the read position has left the view's first window,
    // and the move to the next view (bytes, size) once it is there.
    bool PastFirstWindow(uint32_t window) const { return readPos + copyShift >= window; }
    void MoveToNextView(const uint8_t* bytes, uint32_t size, uint32_t window);
    // Rewinds to the first character (behind a byte-order mark), keeping
    // the state a search puts back afterwards.
    struct Position {
        uint32_t readPos;
        uint8_t endOfLine;
        uint8_t midLine;
    };
    Position Rewind();
    void Restore(const Position& p);

    cSecureBuffer copy;
    const uint8_t* data;
    uint32_t size;
    uint8_t skipEmpty;
    uint32_t readPos;
    uint32_t startPos;
    uint8_t wide;
    uint8_t utf8;
    uint8_t tabEndsLine;
    uint8_t endOfLine;
    uint8_t bigEndian;
    uint8_t midLine;    // the last piece ended inside a line
    uint32_t copyShift; // bytes of the block left out of the owned copy
};
