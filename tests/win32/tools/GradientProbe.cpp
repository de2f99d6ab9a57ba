// A host for the GradientFill binding test: paints one gradient and tells by
// its exit code where GradientFill came from. 0: drawn, and no module beside
// this host was run; 1: a module beside this host was loaded (its
// InitInstance, which the test module records in the environment, ran);
// 2: nothing was drawn.
#include <windows.h>

#include "support/dialogs/ColoredDlg.h"

int wmain(int, wchar_t**)
{
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT r{0, 0, 16, 16};
    const bool drawn = FillGradient(dc, &r, RGB(0, 0, 255), RGB(255, 255, 255), 0);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    wchar_t count[16];
    if (GetEnvironmentVariableW(L"GS_TESTMOD_INIT", count, 16))
        return 1;
    return drawn ? 0 : 2;
}
