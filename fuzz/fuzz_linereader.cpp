// The text-file line reader: encodings by byte-order mark, line ends, the
// UTF-8 decoder, pieces of long lines, and a text read through moving views
// of a mapped file, which must give the same lines as the whole block.
#include "fuzz/FuzzInput.h"
#include "fuzz/TextReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    if (n < 2)
        return 0;
    // Two bytes of settings, then the text.
    const int32_t units = 2 + d[0] % 63;
    const bool tab = (d[0] & 0x40) != 0;
    const bool skipEmpty = (d[0] & 0x80) == 0;
    // Windows of at least 8 bytes, as a view always holds a whole character
    // (the module's window is the allocation granularity).
    const uint32_t window = 8u * (1 + d[1] % 32);
    FuzzInput in(d + 2, n - 2);
    const uint32_t size = static_cast<uint32_t>(in.size);
    const size_t limit = 4 * size + 16;

    cLineReader whole(in.data, size, tab);
    whole.SetSkipEmpty(skipEmpty);
    const std::vector<std::u32string> a = ReadAllLines(whole, units, limit);

    cWindowedReader windowed(in.data, size, window, tab);
    windowed.SetSkipEmpty(skipEmpty);
    const std::vector<std::u32string> b = ReadAllLines(windowed, units, limit);
    if (a != b)
        __builtin_trap();

    // The owned copy reads the same.
    cLineReader copied;
    copied.SetTabEndsLine(tab);
    copied.SetSkipEmpty(skipEmpty);
    if (!copied.SetBytes(in.data, size, true))
        return 0;
    if (ReadAllLines(copied, units, limit) != a)
        __builtin_trap();
    return 0;
}
