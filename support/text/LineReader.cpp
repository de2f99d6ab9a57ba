#include "support/text/LineReader.h"

namespace {

enum class Step { Char, LineEnd, End, NeedMore };

// One step of the reader: a character (one or two UTF-16 units), a line end,
// the end of the text, or the need of the next block.
struct Unit {
    Step step;
    wchar_t u[2];
    int units;
    uint32_t bytes;
};

bool IsCont(uint8_t b) { return (b & 0xC0) == 0x80; }

// The UTF-8 character that begins with lead byte c at p (left bytes there).
// A byte that begins no readable sequence becomes one U+FFFD and is passed
// alone; a sequence cut by the end of a block that is not the last asks for
// the next block.
Unit DecodeUtf8(const uint8_t* p, uint32_t left, uint32_t c, bool final)
{
    Unit r{Step::Char, {0, 0}, 1, 1};
    uint32_t len = 0, cp = 0, min = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        min = 0x10000;
    }
    bool ok = len != 0;
    for (uint32_t i = 1; ok && i < len; ++i) {
        if (i >= left) {
            if (!final) {
                r.step = Step::NeedMore;
                return r;
            }
            ok = false;
            break;
        }
        if (!IsCont(p[i])) {
            ok = false;
            break;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
        ok = false;
    if (!ok) {
        r.u[0] = 0xFFFD; // one replacement per unreadable byte
        return r;
    }
    r.bytes = len;
    if (cp >= 0x10000) {
        cp -= 0x10000;
        r.u[0] = static_cast<wchar_t>(0xD800 + (cp >> 10));
        r.u[1] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
        r.units = 2;
    } else {
        r.u[0] = static_cast<wchar_t>(cp);
    }
    return r;
}

} // namespace

cLineReader::cLineReader()
    : copy(0), data(nullptr), size(0), skipEmpty(1), readPos(0), startPos(0), wide(0), utf8(0), tabEndsLine(0),
      endOfLine(0), bigEndian(0), midLine(0), copyShift(0)
{
}

cLineReader::cLineReader(const void* bytes, uint32_t n, bool tab) : cLineReader()
{
    tabEndsLine = tab ? 1 : 0;
    SetData(bytes, n);
}

cLineReader::~cLineReader() { Release(); }

void cLineReader::Release() { copy.Free(); }

bool cLineReader::MakeDataAvailable() { return true; }

bool cLineReader::SetBytes(const void* bytes, uint32_t n, bool detect)
{
    copy.Free();
    data = nullptr;
    size = 0;
    readPos = startPos = 0;
    wide = utf8 = bigEndian = midLine = 0;
    endOfLine = 0;
    if (n && !copy.Assign(bytes, n))
        return false;
    if (detect) {
        SetData(copy.data, n);
    } else {
        data = copy.data;
        size = n;
    }
    return true;
}

void cLineReader::SetData(const void* bytes, uint32_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    if (!b)
        n = 0;
    wide = utf8 = bigEndian = midLine = endOfLine = 0;
    copyShift = 0;
    data = b;
    size = n;
    startPos = 0;
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        wide = 1;
        startPos = 2;
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        wide = 1;
        bigEndian = 1;
        Repoint(b, n, true);
    } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        utf8 = 1;
        startPos = 3;
    } else if ((n >= 1 && b[0] == 0) || (n >= 2 && b[1] == 0)) {
        wide = 1;
    }
    readPos = startPos;
}

void cLineReader::Repoint(const uint8_t* bytes, uint32_t n, bool firstBlock)
{
    if (!bigEndian) {
        data = bytes;
        size = n;
        return;
    }
    // Big-endian text is read from a swapped copy (the mark left out).
    const uint32_t skip = firstBlock ? 2 : 0;
    cSecureBuffer swapped(0);
    const uint32_t m = n > skip ? n - skip : 0;
    uint8_t* out = m ? swapped.Alloc(m) : nullptr;
    if (m && !out) {
        data = nullptr;
        size = 0;
        return;
    }
    for (uint32_t i = 0; i + 1 < m; i += 2) {
        out[i] = bytes[skip + i + 1];
        out[i + 1] = bytes[skip + i];
    }
    if (m & 1)
        out[m - 1] = bytes[skip + m - 1];
    copy.Swap(swapped);
    swapped.Free();
    data = copy.data;
    size = m;
    copyShift = skip;
}

void cLineReader::MoveToNextView(const uint8_t* bytes, uint32_t n, uint32_t window)
{
    readPos = readPos + copyShift - window;
    copyShift = 0;
    Repoint(bytes, n, false);
}

cLineReader::Position cLineReader::Rewind()
{
    const Position saved{readPos, endOfLine, midLine};
    readPos = startPos;
    midLine = 0;
    return saved;
}

void cLineReader::Restore(const Position& p)
{
    readPos = p.readPos;
    endOfLine = p.endOfLine;
    midLine = p.midLine;
}

bool cLineReader::ReadLine(wchar_t* out, int32_t n)
{
    if (!out || n < 2)
        return false;
    out[0] = 0;
    if (!MakeDataAvailable())
        return false;
    bool final = IsFinalBlock();
    int32_t count = 0;

    // The next character or line end at position pos.
    auto next = [&](uint32_t pos) -> Unit {
        Unit r{Step::End, {0, 0}, 0, 0};
        if (!data || pos >= size) {
            if (!final)
                r.step = Step::NeedMore; // the text goes on in the next block
            return r;
        }
        const uint32_t left = size - pos;
        uint32_t c;
        if (wide) {
            if (left < 2) {
                r.step = final ? Step::End : Step::NeedMore;
                return r;
            }
            c = uint32_t(data[pos]) | (uint32_t(data[pos + 1]) << 8);
            r.bytes = 2;
        } else {
            c = data[pos];
            r.bytes = 1;
        }
        if (c == L'\r' || c == L'\n' || (tabEndsLine && c == L'\t')) {
            r.step = Step::LineEnd;
            if (c == L'\r') {
                const uint32_t w = wide ? 2 : 1;
                if (left >= 2 * w) {
                    const uint32_t d = wide ? (uint32_t(data[pos + 2]) | (uint32_t(data[pos + 3]) << 8))
                                            : data[pos + 1];
                    if (d == L'\n')
                        r.bytes += w;
                } else if (!final) {
                    r.step = Step::NeedMore; // the LF may follow in the next block
                }
            }
            return r;
        }
        if (!wide && utf8 && c >= 0x80)
            return DecodeUtf8(data + pos, left, c, final);
        r.step = Step::Char;
        r.units = 1;
        r.u[0] = static_cast<wchar_t>(c);
        return r;
    };

    endOfLine = 0;
    for (;;) {
        Unit s = next(readPos);
        if (s.step == Step::NeedMore) {
            if (count > 0)
                break; // the piece ends here; the rest comes with the next block
            // Nothing read yet: move on to the next block and go on there.
            const uint8_t* before = data;
            const uint32_t beforePos = readPos;
            if (!MakeDataAvailable() || (data == before && readPos == beforePos))
                return false;
            final = IsFinalBlock();
            continue;
        }
        if (s.step == Step::End) {
            if (count == 0) {
                midLine = 0;
                return false;
            }
            endOfLine = 1;
            break;
        }
        if (s.step == Step::LineEnd) {
            readPos += s.bytes;
            if (count == 0 && skipEmpty && !midLine)
                continue;
            endOfLine = 1;
            break;
        }
        if (count + s.units > n - 1) {
            if (count > 0)
                break; // full: the character stays for the next piece
            // A pair that can never fit a two-unit buffer.
            s.u[0] = 0xFFFD;
            s.units = 1;
        }
        out[count] = s.u[0];
        if (s.units == 2)
            out[count + 1] = s.u[1];
        count += s.units;
        readPos += s.bytes;
    }
    if (!endOfLine) {
        // A full piece directly followed by a line end completes the line.
        Unit s = next(readPos);
        if (s.step == Step::LineEnd) {
            readPos += s.bytes;
            endOfLine = 1;
        }
    }
    out[count] = 0;
    midLine = endOfLine ? 0 : 1;
    return true;
}
