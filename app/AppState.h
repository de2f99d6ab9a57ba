// The application's option globals and window placements: the Utility
// window's four option bytes, the reset-pending byte and the save format,
// the Utility window's stored placement ("GSDlgPos") and the password
// dialog's placement, which names no registry value and stores nothing.
#pragma once
#include <windows.h>

#include <cstdint>

#include "support/Registry.h"

// The product key of the per-user settings.
extern const wchar_t kProductKey[];

// The encodings a pane is saved in (the DWORD value "UTF").
enum SaveFormat : uint32_t {
    kSaveUnicode = 0,          // FF FE, then UTF-16 little endian
    kSaveUnicodeBigEndian = 1, // FE FF, then UTF-16 big endian
    kSaveUtf8 = 2,             // EF BB BF, then UTF-8
    kSaveAnsi = 3,             // the ANSI code page, no mark
};

struct AppOptions {
    uint8_t autoSend;     // mail the encoded text after each encoding
    uint8_t copyEncoded;  // put the encoded text on the clipboard after encoding
    uint8_t copyDecoded;  // put the decoded text on the clipboard after decoding
    uint8_t clearOnExit;  // empty the clipboard when a Utility window closes
    uint8_t resetPending; // set by ResetSettings: the open windows store no placement
    uint32_t saveFormat;  // SaveFormat
};
extern AppOptions g_appOptions;

// Option bits of the stored placement.
enum : uint32_t { kOptionAutoSend = 1, kOptionCopyEncoded = 2, kOptionCopyDecoded = 4, kOptionClearOnExit = 8 };
uint32_t PackOptionBits(const AppOptions& options);
void UnpackOptionBits(AppOptions& options, uint32_t bits);

// The Utility window's placement record: the base record, then the splitter
// bar's rectangle (client coordinates) and the option bits. Stored as the
// 44-byte REG_BINARY value "GSDlgPos".
class UtilityPlacement : public cRegWndPos {
public:
    UtilityPlacement(HKEY root, const wchar_t* keyPath, const wchar_t* valueName);

    RECT splitter;
    uint32_t optionBits;
};
static_assert(sizeof(UtilityPlacement) == 64 || sizeof(void*) != 4, "the Utility placement record is 64 bytes");

extern UtilityPlacement g_utilityPlacement;
// The password dialog's placement: no key, no value, so nothing is stored.
extern cRegWndPos g_passwordPlacement;

// A "UTF" value read back: anything above the last format counts as Unicode,
// the format its menu item shows.
uint32_t SaveFormatFromStored(DWORD stored);

// ResetSettings: marks the reset as pending, then removes "GSDlgPos",
// "Flags" and "UTF" and the product key. 0, or the error of opening the key.
int ResetAppSettings();
