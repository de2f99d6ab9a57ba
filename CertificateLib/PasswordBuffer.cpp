/*
 * Keeps one password in three heap blocks, as 8-bit text, UTF-16 units and big-endian UTF-16
 * bytes, and derives one form from another. Window and wide input fill the wide block first, from
 * which the other two are made. SetBigEndian changes the big-endian block alone, so
 * UpdateFromBigEndian has to follow before the other forms match it. Each block's pointer and byte
 * size change together, because wiping, bounds and reuse depend on the size. Return values need
 * care: 0 can mean failure or an empty text, and success gives a character count in some methods
 * and a byte size in others.
 */
#include "CertificateLib/PasswordBuffer.h"

#include <cstring>

#include "CertificateLib/ByteOrder.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/platform/Platform.h"

namespace {

// The block comes zeroed, so a text that leaves its last unit unwritten is already terminated.
template <typename T>
T* takeBlock(uint32_t bytes)
{
    void* p = plat_globalAlloc(bytes);
    if (p)
        std::memset(p, 0, bytes);
    return static_cast<T*>(p);
}

// Wipes before freeing, so size must still be the block's real byte count. Clearing both
// references makes a second drop harmless.
template <typename T>
void dropBlock(T*& p, uint32_t& size)
{
    if (p) {
        mem_wipe(p, size);
        plat_globalFree(p);
    }
    p = nullptr;
    size = 0;
}

uint32_t wideLength(const char16_t* t)
{
    uint32_t n = 0;
    while (t && t[n])
        ++n;
    return n;
}

// Code page 1251 for the Cyrillic letters, ASCII as it is, '?' otherwise.
uint8_t cp1251(char16_t c)
{
    // Works on single UTF-16 units: U+0416 becomes 0xC0 + 6 = 0xC6, and a surrogate pair becomes
    // two question marks.
    if (c < 0x80)
        return static_cast<uint8_t>(c);
    if (c >= 0x0410 && c <= 0x044F)
        return static_cast<uint8_t>(0xC0 + (c - 0x0410));
    if (c == 0x0401)
        return 0xA8;
    if (c == 0x0451)
        return 0xB8;
    return '?';
}

} // namespace

int pkcs12_wideToBmpString(uint8_t* out, uint32_t outSize, const char16_t* text, int count)
{
    if (count < 0)
        count = static_cast<int>(wideLength(text));
    // Room for the terminator is required too: 3 characters need 2 * (3 + 1) = 8 bytes. The 64-bit
    // product cannot wrap for a large count.
    if (!out || static_cast<uint64_t>(outSize) < 2ull * (static_cast<uint64_t>(count) + 1))
        return 0;
    for (int i = 0; i < count; ++i)
        byteorder::store16be(out + 2 * i, text[i]);
    // Clears everything behind the text, which writes the two-byte terminator and leaves no older
    // content in a larger block. The count returned leaves the terminator out.
    std::memset(out + 2 * count, 0, outSize - 2u * static_cast<uint32_t>(count));
    return count;
}

cPasswordBuffer::cPasswordBuffer(const char* initial)
    : text(nullptr), textSize(0), wide(nullptr), wideSize(0), bigEndian(nullptr), bigEndianSize(0), ansiFallback(0)
{
    Init();
    if (initial && text) {
        // One byte is held back for the terminator. Only the 8-bit form is filled here;
        // BuildBigEndian can later derive the big-endian form from it while the wide block is
        // empty.
        const size_t n = strnlen(initial, kPasswordTextBytes - 1);
        std::memcpy(text, initial, n);
    }
}

cPasswordBuffer::~cPasswordBuffer()
{
    Wipe();
    FreeAll();
}

void cPasswordBuffer::Init()
{
    // Each size is set only once its block exists. A failed allocation ends the sequence and
    // leaves the remaining pointers null, which the methods check for.
    if ((text = takeBlock<uint8_t>(kPasswordTextBytes)) == nullptr)
        return;
    textSize = kPasswordTextBytes;
    if ((wide = takeBlock<char16_t>(kPasswordWideBytes)) == nullptr)
        return;
    wideSize = kPasswordWideBytes;
    if ((bigEndian = takeBlock<uint8_t>(kPasswordWideBytes)) == nullptr)
        return;
    bigEndianSize = kPasswordWideBytes;
}

void cPasswordBuffer::Wipe()
{
    if (text)
        mem_wipe(text, textSize);
    if (wide)
        mem_wipe(wide, wideSize);
    if (bigEndian)
        mem_wipe(bigEndian, bigEndianSize);
}

void cPasswordBuffer::FreeAll()
{
    // Callers wipe first; dropping wipes again, which costs little.
    dropBlock(text, textSize);
    dropBlock(wide, wideSize);
    dropBlock(bigEndian, bigEndianSize);
}

int cPasswordBuffer::ReadWindow(void* window)
{
    // Four bytes are two units, the least for which the index chars - 2 below stays inside the
    // block.
    if (!wide || wideSize < 4)
        return 0;
    mem_wipe(wide, wideSize);
    const int chars = static_cast<int>(wideSize / 2);
    plat_readWindowText(window, wide, chars);
    wide[chars - 2] = 0; // at most 511 characters remain
    ansiFallback = 0;
    if (text) {
        mem_wipe(text, textSize);
        // UTF-8 is tried first. If that conversion gives nothing, the window is read again through
        // the ANSI call, and ansiFallback records that text is not UTF-8.
        if (plat_wideToMultiByte(kCodePageUtf8, wide, -1, reinterpret_cast<char*>(text),
                                 static_cast<int>(textSize)) == 0) {
            mem_wipe(text, textSize);
            plat_readWindowTextAnsi(window, reinterpret_cast<char*>(text), static_cast<int>(textSize));
            ansiFallback = 1;
        }
    }
    return SetBigEndianFromWide(wide, -1);
}

bool cPasswordBuffer::CopyWide(const char16_t* t)
{
    if (!wide)
        return false;
    // The wipe comes before the source is read, so t must not point into the wide block. It also
    // supplies the terminator, as the copy stops at least one unit short of the end.
    mem_wipe(wide, wideSize);
    uint32_t n = wideLength(t);
    const uint32_t room = wideSize / 2 - 1;
    if (n > 512)
        n = 512;
    if (n > room)
        n = room;
    if (n)
        std::memcpy(wide, t, n * sizeof(char16_t));
    return true;
}

int cPasswordBuffer::SetText(const char16_t* t, uint32_t codePage, bool legacy)
{
    if (legacy)
        return SetTextLegacy(t);
    if (!CopyWide(t))
        return 0;
    return SetTextCp(codePage);
}

// Converts what the wide block already holds, so it can be called again with another code page
// without passing the text anew.
int cPasswordBuffer::SetTextCp(uint32_t codePage)
{
    if (!wide)
        return 0;
    bool converted = false;
    ansiFallback = 0;
    if (text) {
        mem_wipe(text, textSize);
        char* out = reinterpret_cast<char*>(text);
        if (plat_wideToMultiByte(codePage, wide, -1, out, static_cast<int>(textSize)) != 0) {
            converted = true;
        } else {
            mem_wipe(text, textSize);
            // The second attempt uses the ANSI code page. The flag is set only if the caller had
            // asked for a different one, since otherwise nothing was substituted.
            if (plat_wideToMultiByte(kCodePageAnsi, wide, -1, out, static_cast<int>(textSize)) != 0) {
                converted = true;
                ansiFallback = codePage != kCodePageAnsi;
            } else {
                mem_wipe(text, textSize);
            }
        }
    }
    // The big-endian form is rebuilt even when both conversions failed, but the result is then 0.
    const int r = SetBigEndianFromWide(wide, -1);
    return converted ? r : 0;
}

int cPasswordBuffer::SetTextLegacy(const char16_t* t)
{
    const uint32_t n = CopyWide(t) ? wideLength(wide) : 0;
    if (!wide)
        return 0;
    ansiFallback = 0;
    if (text) {
        mem_wipe(text, textSize);
        // One byte per unit, with the last byte of the block left zero as terminator. Unmapped
        // characters become question marks instead of making the call fail.
        for (uint32_t i = 0; i < n && i + 1 < textSize; ++i)
            text[i] = cp1251(wide[i]);
    }
    return SetBigEndianFromWide(wide, -1);
}

int cPasswordBuffer::SetFromWide(const char16_t* t, int count)
{
    // All three blocks are cleared before t is read, so t must not point into this object.
    Wipe();
    ansiFallback = 0;
    if (!t)
        return 0;
    if (count < 0)
        count = static_cast<int>(wideLength(t));
    // The 8-bit form through the run-time library's locale conversion. The
    // conversion reads up to the NUL, so a counted text goes through a copy.
    SecureBlock<char16_t> copy(static_cast<size_t>(count) + 1);
    if (!copy)
        return 0;
    std::memcpy(copy.get(), t, static_cast<size_t>(count) * sizeof(char16_t));
    copy[static_cast<size_t>(count)] = 0;
    const int need = plat_wideToLocale(copy.get(), nullptr, 0);
    // An empty text may measure 0 and goes on to get a one-byte block holding just the terminator;
    // a non-empty text measuring 0 could not be converted.
    if (need <= 0 && count > 0)
        return 0;
    dropBlock(text, textSize);
    const uint32_t textBytes = static_cast<uint32_t>(need) + 1;
    if ((text = takeBlock<uint8_t>(textBytes)) == nullptr)
        return 0;
    textSize = textBytes;
    if (need > 0 && plat_wideToLocale(copy.get(), reinterpret_cast<char*>(text), need + 1) <= 0) {
        mem_wipe(text, textSize);
        return 0;
    }

    if (ReserveBigEndian(static_cast<uint32_t>(count) + 1) == 0)
        return 0;
    for (int i = 0; i < count; ++i)
        byteorder::store16be(bigEndian + 2 * i, copy[i]);

    dropBlock(wide, wideSize);
    // The wide block takes the big-endian block's size, which may exceed the text because a larger
    // block is reused. That byte size is also the return value, not the character count.
    if ((wide = takeBlock<char16_t>(bigEndianSize)) == nullptr)
        return 0;
    wideSize = bigEndianSize;
    std::memcpy(wide, copy.get(), static_cast<size_t>(count) * sizeof(char16_t));
    return static_cast<int>(wideSize);
}

int cPasswordBuffer::SetBigEndian(const uint8_t* bytes, uint32_t length)
{
    if (!bytes && length)
        return 0;
    // An odd length is rounded up to whole characters, plus one for the terminator: 3 bytes become
    // 4, so 4 / 2 + 1 = 3 characters or 6 bytes are reserved.
    const uint32_t even = length + (length & 1);
    if (ReserveBigEndian(even / 2 + 1) == 0)
        return 0;
    if (length == 0)
        return static_cast<int>(bigEndianSize);
    // A zero first byte is taken as the high half of a big-endian character. Otherwise the bytes
    // shift by one: 41 00 42 00 is stored as 00 41 00 42, and the last zero is dropped.
    if (bytes[0] == 0) {
        std::memcpy(bigEndian, bytes, length); // an odd tail keeps its zero
    } else {
        // Little-endian text of characters below U+0100: one byte later.
        bigEndian[0] = 0;
        std::memcpy(bigEndian + 1, bytes, even - 1 <= length ? even - 1 : length);
    }
    // The reserved block holds at least two more zero bytes behind the text.
    return static_cast<int>(bigEndianSize);
}

int cPasswordBuffer::UpdateFromBigEndian()
{
    if (!bigEndian)
        return 0;
    // Counts the units of the whole block, padding included; the conversion below stops at the
    // first zero unit.
    const uint32_t c = bigEndianSize / 2;
    dropBlock(wide, wideSize);
    const uint32_t wideBytes = (c + 1) * 2;
    if ((wide = takeBlock<char16_t>(wideBytes)) == nullptr)
        return 0;
    wideSize = wideBytes;
    for (uint32_t i = 0; i < c; ++i)
        wide[i] = static_cast<char16_t>(byteorder::load16be(bigEndian + 2 * i));
    wide[c] = 0;

    dropBlock(text, textSize);
    const int need = plat_wideToMultiByte(kCodePageUtf8, wide, -1, nullptr, 0);
    if (need <= 0)
        return 0;
    if ((text = takeBlock<uint8_t>(static_cast<uint32_t>(need))) == nullptr)
        return 0;
    textSize = static_cast<uint32_t>(need);
    ansiFallback = 0;
    return plat_wideToMultiByte(kCodePageUtf8, wide, -1, reinterpret_cast<char*>(text), need);
}

int cPasswordBuffer::SetBigEndianFromWide(const char16_t* t, int count)
{
    if (count < 0)
        count = static_cast<int>(wideLength(t));
    // The text may be the wide block itself, which the reservation below
    // does not touch.
    if (ReserveBigEndian(static_cast<uint32_t>(count) + 1) == 0)
        return 0;
    return pkcs12_wideToBmpString(bigEndian, bigEndianSize, t, count);
}

int cPasswordBuffer::ReserveBigEndian(uint32_t chars)
{
    // Keeps the doubled size within a signed 32-bit result: 0x3FFFFFFF * 2 = 0x7FFFFFFE.
    if (chars > 0x3FFFFFFFu)
        return 0;
    const uint32_t need = chars * 2;
    if (bigEndian) {
        mem_wipe(bigEndian, bigEndianSize);
        // A block that is large enough is kept at its full size, already wiped, so bigEndianSize
        // can be more than was asked for.
        if (bigEndianSize >= need)
            return static_cast<int>(bigEndianSize);
        dropBlock(bigEndian, bigEndianSize);
    }
    if (need == 0 || (bigEndian = takeBlock<uint8_t>(need)) == nullptr)
        return 0;
    bigEndianSize = need;
    return static_cast<int>(bigEndianSize);
}

int cPasswordBuffer::BuildBigEndian()
{
    // Dropping the block first rules out reuse, so the size returned fits the text exactly: 3
    // characters give 8 bytes.
    dropBlock(bigEndian, bigEndianSize);
    if (wide && wide[0])
        return SetBigEndianFromWide(wide, -1) ? static_cast<int>(bigEndianSize) : 0;
    if (!text)
        return 0;
    const uint32_t n = GetTextLength();
    if (ReserveBigEndian(n + 1) == 0)
        return 0;
    // Each text byte is widened with a zero high byte, without regard to its code page: 0x41
    // becomes 00 41.
    for (uint32_t i = 0; i < n; ++i) {
        bigEndian[2 * i] = 0;
        bigEndian[2 * i + 1] = text[i];
    }
    return static_cast<int>(bigEndianSize);
}

uint32_t cPasswordBuffer::GetTextLength() const
{
    if (!text)
        return 0;
    uint32_t n = 0;
    // The size bound ends the scan even when the text fills its block without a terminator.
    while (n < textSize && text[n])
        ++n;
    return n;
}

int cPasswordBuffer::Compare(const cPasswordBuffer& other) const
{
    const uint32_t a = GetTextLength() > 512 ? 512 : GetTextLength();
    const uint32_t b = other.GetTextLength() > 512 ? 512 : other.GetTextLength();
    // Length decides before content, so a shorter text sorts first whatever its bytes are.
    if (a != b)
        return a < b ? -1 : 1;
    return a ? std::memcmp(text, other.text, a) : 0;
}
