// The splitter bar between real panes, dragged with mouse messages.
#include <gtest/gtest.h>
#include <windows.h>

#include "support/dialogs/Splitter.h"

namespace {

const wchar_t kTestKey[] = L"Software\\GlyphsealTests\\Splitter";

struct Panes {
    HWND parent = nullptr, first = nullptr, second = nullptr, extra = nullptr;
    // Pane rectangles in the parent's client coordinates.
    Panes(RECT a, RECT b, RECT e)
    {
        parent = CreateWindowExW(0, L"STATIC", L"splitter test", WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS, 100, 100,
                                 400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        first = child(L"EDIT", a);
        second = child(L"EDIT", b);
        extra = child(L"BUTTON", e);
    }
    HWND child(const wchar_t* cls, RECT r)
    {
        return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~Panes() { DestroyWindow(parent); }
    RECT rectOf(HWND w) const
    {
        RECT r{};
        GetWindowRect(w, &r);
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

// A mouse message to the bar for a point given in the parent's client
// coordinates (the bar receives it in its own).
void mouse(const Panes& p, HWND bar, UINT message, int x, int y)
{
    POINT pt{x, y};
    MapWindowPoints(p.parent, bar, &pt, 1);
    SendMessageW(bar, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
}

void drag(const Panes& p, HWND bar, POINT from, POINT to)
{
    mouse(p, bar, WM_LBUTTONDOWN, from.x, from.y);
    mouse(p, bar, WM_MOUSEMOVE, (from.x + to.x) / 2, (from.y + to.y) / 2);
    mouse(p, bar, WM_MOUSEMOVE, to.x, to.y);
    mouse(p, bar, WM_LBUTTONUP, to.x, to.y);
}

void expectRect(const RECT& r, LONG l, LONG t, LONG rr, LONG b, const char* what)
{
    EXPECT_EQ(r.left, l) << what;
    EXPECT_EQ(r.top, t) << what;
    EXPECT_EQ(r.right, rr) << what;
    EXPECT_EQ(r.bottom, b) << what;
}

TEST(Splitter, HorizontalBarInANinePixelGapDragsAndResizesBothPanes)
{
    Panes p({10, 10, 210, 110}, {10, 119, 210, 250}, {10, 260, 110, 285});
    cSplitter s(GetModuleHandleW(nullptr), HKEY_CURRENT_USER, nullptr);
    ASSERT_TRUE(s.Create(p.parent, p.first, p.second, &p.extra, 1));
    HWND bar = s.GetBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(s.IsHorizontal());
    wchar_t cls[64] = {0};
    GetClassNameW(bar, cls, 64);
    EXPECT_STREQ(cls, L"VLSplitterWClass");
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(bar, GCLP_HCURSOR)), LoadCursorW(nullptr, IDC_SIZENS));
    expectRect(p.rectOf(bar), 10, 110, 210, 115, "bar");
    EXPECT_EQ(s.extraHeight, 4);

    // While dragging only the bar moves.
    mouse(p, bar, WM_LBUTTONDOWN, 50, 112);
    EXPECT_TRUE(s.IsDragging());
    EXPECT_EQ(GetCapture(), bar);
    mouse(p, bar, WM_MOUSEMOVE, 50, 152);
    expectRect(p.rectOf(bar), 10, 150, 210, 155, "bar while dragging");
    expectRect(p.rectOf(p.first), 10, 10, 210, 110, "first pane while dragging");
    mouse(p, bar, WM_LBUTTONUP, 50, 152);
    EXPECT_FALSE(s.IsDragging());
    EXPECT_NE(GetCapture(), bar);
    EXPECT_TRUE(IsWindowVisible(bar));
    expectRect(p.rectOf(p.first), 10, 10, 210, 150, "first pane");
    expectRect(p.rectOf(p.second), 10, 159, 210, 250, "second pane keeps the 4 pixels below the bar");
    expectRect(p.rectOf(p.extra), 10, 300, 110, 325, "extra window follows");

    // Limits: one pixel below the first pane's top, 6 above the bottom.
    drag(p, bar, {50, 152}, {50, -400});
    EXPECT_EQ(p.rectOf(bar).top, 11);
    EXPECT_EQ(p.rectOf(p.first).bottom, 11);
    EXPECT_EQ(p.rectOf(p.second).top, 20);
    RECT client;
    GetClientRect(p.parent, &client);
    mouse(p, bar, WM_LBUTTONDOWN, 50, 12);
    mouse(p, bar, WM_MOUSEMOVE, 50, 2000);
    EXPECT_EQ(p.rectOf(bar).top, client.bottom - 6);
    mouse(p, bar, WM_LBUTTONUP, 50, 2000);
    EXPECT_EQ(p.rectOf(p.first).bottom, client.bottom - 6);
    EXPECT_GE(p.rectOf(p.second).bottom - p.rectOf(p.second).top, 0);

    // Moving the bar to the first pane's top or above only puts the bar
    // back at that pane's bottom.
    const RECT firstBefore = p.rectOf(p.first);
    RECT up{10, 5, 210, 10};
    s.MoveBar(&up);
    EXPECT_EQ(p.rectOf(bar).top, firstBefore.bottom);
    expectRect(p.rectOf(p.first), firstBefore.left, firstBefore.top, firstBefore.right, firstBefore.bottom,
               "first pane unchanged");

    // The bar paints grey only while dragging (nothing checked from the picture).
    UpdateWindow(p.parent);
}

// A drag whose capture another window takes ends as a release would: the
// panes follow the bar, and the bar no longer follows the mouse.
TEST(Splitter, LostCaptureEndsTheDragAsARelease)
{
    Panes p({10, 10, 210, 110}, {10, 119, 210, 250}, {10, 260, 110, 285});
    cSplitter s(GetModuleHandleW(nullptr), HKEY_CURRENT_USER, nullptr);
    ASSERT_TRUE(s.Create(p.parent, p.first, p.second, &p.extra, 1));
    HWND bar = s.GetBar();
    mouse(p, bar, WM_LBUTTONDOWN, 50, 112);
    mouse(p, bar, WM_MOUSEMOVE, 50, 152);
    ASSERT_TRUE(s.IsDragging());
    ASSERT_EQ(GetCapture(), bar);
    SetCapture(p.extra);
    EXPECT_FALSE(s.IsDragging());
    EXPECT_EQ(GetCapture(), p.extra); // the new owner keeps it
    EXPECT_TRUE(IsWindowVisible(bar));
    expectRect(p.rectOf(bar), 10, 150, 210, 155, "bar");
    expectRect(p.rectOf(p.first), 10, 10, 210, 150, "first pane");
    expectRect(p.rectOf(p.second), 10, 159, 210, 250, "second pane");
    expectRect(p.rectOf(p.extra), 10, 300, 110, 325, "extra window");
    mouse(p, bar, WM_MOUSEMOVE, 50, 200);
    expectRect(p.rectOf(bar), 10, 150, 210, 155, "bar after the drag");
    ReleaseCapture();

    // Released by the system (ReleaseCapture with the bar's own capture).
    mouse(p, bar, WM_LBUTTONDOWN, 50, 152);
    mouse(p, bar, WM_MOUSEMOVE, 50, 182);
    ReleaseCapture();
    EXPECT_FALSE(s.IsDragging());
    expectRect(p.rectOf(p.first), 10, 10, 210, 180, "first pane after a release by the system");
}

TEST(Splitter, VerticalBarStopsAtTheEdges)
{
    Panes p({10, 10, 110, 200}, {118, 10, 300, 200}, {310, 10, 390, 40});
    cSplitter s(GetModuleHandleW(nullptr), HKEY_CURRENT_USER, nullptr);
    ASSERT_TRUE(s.Create(p.parent, p.first, p.second, &p.extra, 1));
    HWND bar = s.GetBar();
    EXPECT_FALSE(s.IsHorizontal());
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrW(bar, GCLP_HCURSOR)), LoadCursorW(nullptr, IDC_SIZEWE));
    expectRect(p.rectOf(bar), 110, 10, 115, 200, "bar");
    EXPECT_EQ(s.extraWidth, 3);

    drag(p, bar, {112, 50}, {152, 50});
    expectRect(p.rectOf(bar), 150, 10, 155, 200, "bar");
    expectRect(p.rectOf(p.first), 10, 10, 150, 200, "first pane");
    expectRect(p.rectOf(p.second), 158, 10, 300, 200, "second pane");
    expectRect(p.rectOf(p.extra), 350, 10, 430, 40, "extra window");

    // Pushed against the left edge in steps, and then further: it stays.
    mouse(p, bar, WM_LBUTTONDOWN, 152, 50);
    for (int x = 122; x >= -200; x -= 30) {
        mouse(p, bar, WM_MOUSEMOVE, x, 50);
        EXPECT_GE(p.rectOf(bar).left, 0) << x;
    }
    EXPECT_LT(p.rectOf(bar).left, 5);
    const LONG pinned = p.rectOf(bar).left;
    mouse(p, bar, WM_MOUSEMOVE, -300, 50);
    EXPECT_EQ(p.rectOf(bar).left, pinned);
    mouse(p, bar, WM_LBUTTONUP, -300, 50);
    // The bar left of the first pane's left: only the bar goes back.
    expectRect(p.rectOf(bar), 150, 10, 155, 200, "bar back at the first pane");
    expectRect(p.rectOf(p.first), 10, 10, 150, 200, "first pane unchanged");

    // One long jump past the left edge stops at the edge too.
    mouse(p, bar, WM_LBUTTONDOWN, 152, 50);
    mouse(p, bar, WM_MOUSEMOVE, -100, 50);
    EXPECT_EQ(p.rectOf(bar).left, 0);
    mouse(p, bar, WM_LBUTTONUP, -100, 50);
    EXPECT_EQ(p.rectOf(bar).left, 150);

    // Far right: it stops short of the second pane's right edge.
    drag(p, bar, {152, 50}, {2000, 50});
    EXPECT_LE(p.rectOf(bar).right, 300);
    EXPECT_EQ(p.rectOf(p.first).right, p.rectOf(bar).left);
}

LONG deleteTestKey() { return RegDeleteTreeW(HKEY_CURRENT_USER, kTestKey); }

bool valueExists()
{
    HKEY k;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kTestKey, 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
        return false;
    const bool found = RegQueryValueExW(k, L"SplitterPos", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(k);
    return found;
}

TEST(Splitter, PositionIsKeptInTheRegistryValue)
{
    deleteTestKey();
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    const RECT a{10, 10, 210, 110}, b{10, 119, 210, 250}, e{10, 260, 110, 285};
    {
        // Without a key path nothing is read or written.
        Panes p(a, b, e);
        cSplitter s(GetModuleHandleW(nullptr), HKEY_CURRENT_USER, nullptr);
        ASSERT_TRUE(s.Create(p.parent, p.first, p.second, &p.extra, 1));
        RECT r{1, 2, 3, 4};
        EXPECT_FALSE(s.SavePos(&r));
        EXPECT_FALSE(s.LoadPos(&r));
        drag(p, s.GetBar(), {50, 112}, {50, 140});
    }
    EXPECT_FALSE(valueExists());
    {
        Panes p(a, b, e);
        cSplitter* s = new cSplitter(GetModuleHandleW(nullptr), HKEY_CURRENT_USER, kTestKey);
        ASSERT_TRUE(s->Create(p.parent, p.first, p.second, &p.extra, 1));
        RECT none;
        EXPECT_FALSE(s->LoadPos(&none));
        drag(p, s->GetBar(), {50, 112}, {50, 172});
        s->Delete(true);
    }
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kTestKey, 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS);
    int32_t v[4] = {0};
    DWORD type = 0, size = sizeof v;
    ASSERT_EQ(RegQueryValueExW(k, L"SplitterPos", nullptr, &type, reinterpret_cast<BYTE*>(v), &size), ERROR_SUCCESS);
    RegCloseKey(k);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(v[0], 10);
    EXPECT_EQ(v[1], 170);
    EXPECT_EQ(v[2], 210);
    EXPECT_EQ(v[3], 175);
    {
        // A new splitter over the same panes starts where the last one ended.
        Panes p(a, b, e);
        cSplitter s(GetModuleHandleW(nullptr), HKEY_CURRENT_USER, kTestKey);
        ASSERT_TRUE(s.Create(p.parent, p.first, p.second, &p.extra, 1));
        EXPECT_EQ(p.rectOf(s.GetBar()).top, 170);
        EXPECT_EQ(p.rectOf(p.first).bottom, 170);
        EXPECT_EQ(p.rectOf(p.second).top, 179);
        EXPECT_EQ(p.rectOf(p.extra).top, 320);
    }
    // A value of the wrong size, or one outside the parent, is not used.
    const struct {
        int32_t v[4];
        DWORD size;
    } bad[] = {{{10, 150, 210, 155}, 8}, {{10, 5000, 210, 5005}, 16}, {{10, -50, 210, -45}, 16}};
    for (const auto& c : bad) {
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kTestKey, 0, KEY_SET_VALUE, &k), ERROR_SUCCESS);
        RegSetValueExW(k, L"SplitterPos", 0, REG_BINARY, reinterpret_cast<const BYTE*>(c.v), c.size);
        RegCloseKey(k);
        Panes p(a, b, e);
        cSplitter s(GetModuleHandleW(nullptr), HKEY_CURRENT_USER, kTestKey);
        ASSERT_TRUE(s.Create(p.parent, p.first, p.second, &p.extra, 1));
        EXPECT_EQ(p.rectOf(s.GetBar()).top, 110) << c.v[1];
        EXPECT_EQ(p.rectOf(p.first).bottom, 110);
        s.Delete(false);
        EXPECT_EQ(s.GetBar(), nullptr);
    }
    deleteTestKey();
}

} // namespace
