// Readers of the support library's line reader for the fuzz targets: one
// over a whole block, and one over the same bytes in views of twice a window
// that advance by one window, as a mapped text file is read.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/text/LineReader.h"

class cWindowedReader : public cLineReader {
public:
    cWindowedReader(const uint8_t* text, uint32_t size, uint32_t window, bool tab)
        : text_(text), size_(size), window_(window)
    {
        SetTabEndsLine(tab);
        Map(0);
        SetData(text_, length_);
    }

    bool MakeDataAvailable() override
    {
        if (!PastFirstWindow(window_) || ReachesEnd())
            return true;
        if (current_ + length_ >= size_ || next_ >= size_)
            return false;
        Map(next_);
        MoveToNextView(text_ + current_, length_, window_);
        return true;
    }

protected:
    bool IsFinalBlock() const override { return ReachesEnd(); }

private:
    void Map(uint32_t offset)
    {
        current_ = offset;
        const uint32_t left = size_ - offset;
        length_ = left < 2 * window_ ? left : 2 * window_;
        next_ = offset + window_;
    }
    bool ReachesEnd() const { return current_ + length_ >= size_; }

    const uint8_t* text_;
    uint32_t size_;
    uint32_t window_;
    uint32_t current_ = 0;
    uint32_t length_ = 0;
    uint32_t next_ = 0;
};

// Every line of a reader, its pieces joined (a line ends where the reader
// says so, or with the text). Each piece must fit its buffer and end in a
// NUL, and the reader must end: a trap otherwise. The buffer is filled with
// a value that no UTF-16 unit has (wchar_t is 32 bits wide natively), so
// the units written, NULs inside a line among them, are told apart from the
// rest.
inline std::vector<std::u32string> ReadAllLines(cLineReader& reader, int32_t units, size_t limit)
{
    const wchar_t kUnwritten = static_cast<wchar_t>(0x7FFFFFFF);
    static_assert(sizeof(wchar_t) == 4, "the native build's wide units");
    std::vector<std::u32string> lines;
    std::vector<wchar_t> piece(static_cast<size_t>(units) + 1);
    std::u32string line;
    bool open = false;
    for (size_t steps = 0;; ++steps) {
        std::fill(piece.begin(), piece.end(), kUnwritten);
        if (!reader.ReadLine(piece.data(), units))
            break;
        if (steps > limit)
            __builtin_trap(); // a reader that never ends
        size_t written = 0;
        while (written < piece.size() && piece[written] != kUnwritten)
            ++written;
        if (written == 0 || written > static_cast<size_t>(units) || piece[written - 1] != 0)
            __builtin_trap(); // past the buffer, or no NUL behind the piece
        for (size_t i = 0; i + 1 < written; ++i) {
            if (piece[i] > 0xFFFF)
                __builtin_trap(); // not a UTF-16 unit
            line.push_back(static_cast<char32_t>(piece[i]));
        }
        open = true;
        if (reader.AtLineEnd()) {
            lines.push_back(line);
            line.clear();
            open = false;
        }
    }
    if (open)
        lines.push_back(line);
    return lines;
}
