// Window helpers: the on-screen check of saved placements, small icon lists
// and rectangle helpers.
#pragma once
#include <windows.h>

#include <cstdint>

bool IsRectOnMonitors(POINT topLeft, POINT bottomRight, int32_t margin, bool allMonitors);
// The count of the two points inside the rectangles, each point counted
// once however many rectangles hold it.
int32_t CountPointsInRects(const RECT* rects, int32_t rectCount, const POINT* points, int32_t pointCount,
                           int32_t margin);

class cIconList {
public:
    cIconList() : icons(nullptr), count(0) {}
    cIconList(HMODULE module, int32_t n);
    explicit cIconList(const wchar_t* file, int32_t n);
    ~cIconList() { Free(); }
    cIconList(const cIconList&) = delete;
    cIconList& operator=(const cIconList&) = delete;

    bool Load(const wchar_t* file, int32_t n);
    void Free();
    int32_t GetCount() const { return count; }
    HICON GetAt(int32_t i) const { return (i >= 0 && i < count) ? icons[i] : nullptr; }

private:
    HICON* icons;
    int32_t count;
};

bool GetWindowRectRelative(HWND reference, HWND window, RECT* out);
