// The fast conversions of well-formed UTF-8 and UTF-16 over any bytes: a
// text converted one way converts back to itself, the count is what the
// writing gives, a room one short is refused without a write past it, and a
// refused text is refused in both forms (counting and writing).
#include <algorithm>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "support/text/Utf8Fast.h"

namespace {

template <typename From, typename To, typename Conv>
const std::vector<To>* convert(const From* in, int32_t n, std::vector<To>& out, Conv conv)
{
    const int32_t counted = conv(nullptr, 0, in, n);
    // Rooms of exactly the count, as well as the converters' own large one.
    out.assign(static_cast<size_t>(counted > 0 ? counted : 1), To(0));
    const int32_t written = conv(out.data(), static_cast<int32_t>(out.size()), in, n);
    if (counted <= 0) {
        if (written != -1 || counted != -1)
            __builtin_trap();
        return nullptr;
    }
    if (written != counted)
        __builtin_trap();
    std::vector<To> large(static_cast<size_t>(3 * n + 1), To(0x5A));
    if (conv(large.data(), static_cast<int32_t>(large.size()), in, n) != counted ||
        !std::equal(out.begin(), out.end(), large.begin()) || large[static_cast<size_t>(counted)] != To(0x5A))
        __builtin_trap();
    if (counted > 1) {
        std::vector<To> shortRoom(static_cast<size_t>(counted - 1), To(0x5A));
        if (conv(shortRoom.data(), counted - 1, in, n) != -1)
            __builtin_trap();
    }
    return &out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n)
{
    if (n == 0 || n > (1u << 20))
        return 0;
    FuzzInput in(d, n);
    const int32_t len = static_cast<int32_t>(n);

    // The bytes as UTF-8.
    std::vector<char16_t> wide;
    if (convert(in.data, len, wide, WellFormedUtf8ToUtf16)) {
        std::vector<uint8_t> back;
        if (!convert(wide.data(), static_cast<int32_t>(wide.size()), back, WellFormedUtf16ToUtf8) ||
            back != std::vector<uint8_t>(in.data, in.data + n))
            __builtin_trap();
    }

    // The bytes as UTF-16 units.
    const int32_t units = len / 2;
    if (units == 0)
        return 0;
    std::vector<char16_t> text(static_cast<size_t>(units));
    std::memcpy(text.data(), in.data, 2 * static_cast<size_t>(units));
    std::vector<uint8_t> narrow;
    if (convert(text.data(), units, narrow, WellFormedUtf16ToUtf8)) {
        std::vector<char16_t> back;
        if (!convert(narrow.data(), static_cast<int32_t>(narrow.size()), back, WellFormedUtf8ToUtf16) ||
            back != text)
            __builtin_trap();
    }
    return 0;
}
