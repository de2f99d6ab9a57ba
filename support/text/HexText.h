// Bytes as hex text and back.
#pragma once
#include <cstdint>

// The bytes of hex text (blanks skipped, two digits a byte, up to the first
// pair that is not two hex digits); stores while the count is below outSize
// and returns the count the text holds, so a null or short buffer tells the
// size needed.
int32_t HexToBytes(uint8_t* out, int32_t outSize, const wchar_t* hex);
// Each byte as two upper-case digits and the separator (none when 0) while
// they and the NUL fit; returns the bytes written.
int32_t BytesToHex(wchar_t* out, int32_t outUnits, const uint8_t* bytes, int32_t count, wchar_t separator);
