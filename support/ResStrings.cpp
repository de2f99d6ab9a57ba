#include "support/ResStrings.h"

#include <cstring>

#include "support/StringTable.h"
#include "support/Translation.h"
#include "support/WideString.h"

int32_t LoadResString(HINSTANCE instance, UINT id, wchar_t* out, int32_t outUnits, bool translate, bool check)
{
    if (!out || outUnits < 1)
        return 0;
    out[0] = 0;
    if (translate) {
        CTranslatorDll* t = GetActiveTranslation();
        if (t && t->IsUsable()) {
            // Only a translation that was found (and passed the placeholder
            // check) is used: the untranslated narrow text is the lookup key
            // only, never the text shown.
            bool found = false;
            const int32_t n = t->TranslateResString(out, outUnits, instance, id, check, &found);
            if (found && n > 0)
                return MarkResourceList(out, outUnits, n);
            out[0] = 0;
        }
    }
    return LoadTableString(instance, id, out, outUnits);
}

wchar_t* cWCS::LoadResString(HINSTANCE instance, UINT id, bool translate, bool check)
{
    int32_t n = 0;
    if (SetLength(4096) && buffer) {
        n = ::LoadResString(instance, id, buffer, 4096, translate, check);
        SetLength(n > 0 ? n : 0);
    }
    if (n <= 0)
        Assign(L"<NULL>", -1);
    return buffer;
}

int32_t LoadResStringA(HINSTANCE instance, UINT id, char* out, int32_t outBytes)
{
    if (!out || outBytes < 1)
        return 0;
    out[0] = 0;
    wchar_t error[128];
    if (instance) {
        CTranslatorDll* t = GetActiveTranslation();
        if (t && t->IsUsable()) {
            bool found = false;
            const int32_t n = t->TranslateResStringA(out, outBytes, instance, id, &found);
            if (found && n > 0)
                return n;
            out[0] = 0;
        }
        const int n = LoadStringA(instance, id, out, outBytes);
        if (n > 0) {
            out[n < outBytes ? n : outBytes - 1] = 0;
            return n < outBytes ? n : outBytes - 1;
        }
        ResourceErrorText(0, error, 128, id);
    } else {
        ResourceErrorText(2, error, 128, 0);
    }
    const int32_t bytes = WideToMbs(out, outBytes - 1, error, -1, false, GetDefaultCodePage());
    if (bytes <= 0) {
        out[0] = 0;
        return 0;
    }
    // The conversion counted the NUL.
    out[bytes < outBytes ? bytes : outBytes - 1] = 0;
    return static_cast<int32_t>(strlen(out));
}
