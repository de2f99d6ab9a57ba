#include "app/PasswordCheck.h"

#include "CertificateLib/PasswordBuffer.h"

PasswordCheck CheckNewPassword(const cPasswordBuffer& password)
{
    if (password.IsEmpty())
        return kPasswordEmpty;
    // A password whose UTF-8 form did not fit was stored in the ANSI code
    // page and may have lost characters: not for a new message.
    if (password.HasAnsiFallback())
        return kPasswordAnsiFallback;
    if (!password.IsLongEnough())
        return kPasswordTooShort;
    return kPasswordAccepted;
}

bool ConfirmationDiffers(const cPasswordBuffer& password, const cPasswordBuffer& confirm)
{
    return confirm.HasAnsiFallback() || password.Compare(confirm) != 0;
}

PasswordCheck CheckEncodePassword(const cPasswordBuffer& password, const cPasswordBuffer* confirm)
{
    const PasswordCheck check = CheckNewPassword(password);
    if (check != kPasswordAccepted)
        return check;
    if (confirm && ConfirmationDiffers(password, *confirm))
        return kPasswordMismatch;
    return kPasswordAccepted;
}
