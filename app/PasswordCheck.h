// The rules a password meets before it protects a new message, under the
// codes the password prompt reports them by (they index its table of
// messages): at least one character, a UTF-8 form that the buffer kept, at
// least 8 bytes of it, and a confirmation that is the same.
#pragma once

struct cPasswordBuffer;

enum PasswordCheck : int {
    kPasswordAccepted = 0,
    kPasswordConfirmEmpty = 1, // the prompt waits for the confirmation
    kPasswordAnsiFallback = 2, // the 8-bit form lost the UTF-8 conversion
    kPasswordEmpty = 3,
    kPasswordTooShort = 4,     // fewer than 8 bytes of UTF-8
    kPasswordMismatch = 5,     // the confirmation differs
    kPasswordCheckCodes = 6,
};

// The password alone: empty, fallen back to the ANSI form, too short.
PasswordCheck CheckNewPassword(const cPasswordBuffer& password);
// Whether the confirmation differs from the password (a confirmation that
// fell back to the ANSI form always does).
bool ConfirmationDiffers(const cPasswordBuffer& password, const cPasswordBuffer& confirm);
// The password, then the confirmation when one is given.
PasswordCheck CheckEncodePassword(const cPasswordBuffer& password, const cPasswordBuffer* confirm);
