// UTF-8 <-> UTF-16 for well-formed texts, fast on mostly-ASCII ones (runs of
// ASCII go four units at a time). A well-formed text has one conversion,
// the standard's; a text that holds anything ill-formed (a cut or overlong
// sequence, a stray continuation byte, an encoded surrogate, an unpaired
// surrogate unit) is refused whole, and the caller hands it to the system's
// converter: how a converter replaces ill-formed input depends on the
// converter and, for some, on how near the text's end it stands, so no part
// of such a text is converted here.
#pragma once
#include <cstdint>

// The units that n > 0 bytes of UTF-8 give: written to out (room units), or
// only counted when out is null. -1 when the text is not well-formed or the
// room is too small.
int32_t WellFormedUtf8ToUtf16(char16_t* out, int32_t room, const uint8_t* in, int32_t n);
// The bytes that n > 0 UTF-16 units give, with the same rules.
int32_t WellFormedUtf16ToUtf8(uint8_t* out, int32_t room, const char16_t* in, int32_t n);
