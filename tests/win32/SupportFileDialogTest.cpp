#include <gtest/gtest.h>

#include <windows.h>
#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/FileDialogs.h"
#include "support/WindowHelpers.h"

namespace {

std::wstring TempFolder(const wchar_t* tag)
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    std::wstring dir = std::wstring(base) + L"gs_fd_" + tag + L"_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

void Touch(const std::wstring& path)
{
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
}

bool IsDialogClass(HWND w)
{
    wchar_t cls[32] = {};
    GetClassNameW(w, cls, 32);
    return wcscmp(cls, L"#32770") == 0 && IsWindowVisible(w);
}

struct Found {
    std::vector<HWND> dialogs;
};

BOOL CALLBACK CollectDialogs(HWND w, LPARAM p)
{
    if (IsDialogClass(w))
        reinterpret_cast<Found*>(p)->dialogs.push_back(w);
    return TRUE;
}

std::vector<HWND> ThreadDialogs(DWORD thread)
{
    Found f;
    EnumThreadWindows(thread, CollectDialogs, reinterpret_cast<LPARAM>(&f));
    return f.dialogs;
}

std::wstring Text(HWND w)
{
    wchar_t t[512] = {};
    GetWindowTextW(w, t, 512);
    return t;
}

BOOL CALLBACK CollectText(HWND w, LPARAM p)
{
    *reinterpret_cast<std::wstring*>(p) += Text(w) + L"\n";
    return TRUE;
}

// Drives the common dialog that the test thread shows: types a name, presses
// the default button, and answers every box that the dialog or the library
// raises (recording their texts).
class DialogDriver {
public:
    DialogDriver(const std::wstring& name, int answer)
        : name_(name), answer_(answer), thread_(GetCurrentThreadId()), worker_([this] { Run(); })
    {
    }
    ~DialogDriver()
    {
        done_ = true;
        worker_.join();
    }
    // The texts of the boxes seen over the file dialog, in order.
    std::vector<std::wstring> boxes;
    std::vector<std::wstring> boxCaptions;

private:
    void Run()
    {
        HWND fileDialog = nullptr;
        bool typed = false;
        const DWORD start = GetTickCount();
        while (!done_ && GetTickCount() - start < 30000) {
            Sleep(50);
            for (HWND d : ThreadDialogs(thread_)) {
                if (!fileDialog && GetDlgItem(d, IDOK) && (GetDlgItem(d, cmb13) || GetDlgItem(d, edt1))) {
                    fileDialog = d;
                    continue;
                }
                if (d == fileDialog || std::find(seen_.begin(), seen_.end(), d) != seen_.end())
                    continue;
                // A message box.
                seen_.push_back(d);
                std::wstring all;
                EnumChildWindows(d, CollectText, reinterpret_cast<LPARAM>(&all));
                boxes.push_back(all);
                boxCaptions.push_back(Text(d));
                const int id = GetDlgItem(d, answer_) ? answer_ : IDOK;
                PostMessageW(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(d, id)));
            }
            if (fileDialog && !typed && IsWindow(fileDialog)) {
                Sleep(200);
                HWND edit = GetDlgItem(fileDialog, cmb13);
                if (!edit)
                    edit = GetDlgItem(fileDialog, edt1);
                SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name_.c_str()));
                PostMessageW(fileDialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(fileDialog, IDOK)));
                typed = true;
            }
        }
    }

    std::wstring name_;
    int answer_;
    DWORD thread_;
    std::vector<HWND> seen_;
    std::atomic<bool> done_{false};
    std::thread worker_;
};

const wchar_t kFilter[] = L"Text files (*.txt)%*.txt%All files (*.*)%*.*%";

} // namespace

TEST(SupportFileDialog, SaveAsksBeforeOverwriting)
{
    const std::wstring dir = TempFolder(L"save");
    Touch(dir + L"\\report.txt");
    DeleteFileW((dir + L"\\report").c_str());
    // The dialog starts in the folder of the path given (not the one
    // remembered), with an empty name field.
    const std::wstring other = TempFolder(L"other");
    FileDialogMemory memory;
    memory.SetFolder(other.c_str(), static_cast<int32_t>(other.size()));
    memory.filterIndex = 1;
    wchar_t path[MAX_PATH] = {};
    wcscpy(path, (dir + L"\\a.txt").c_str());
    bool ok;
    std::vector<std::wstring> boxes;
    {
        DialogDriver driver(L"report", IDYES);
        ok = ShowFileDialog(nullptr, path, MAX_PATH, kFilter, L"Save", false, kFileDialogSave, &memory);
        Sleep(300);
        boxes = driver.boxes;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::wstring(path), dir + L"\\report.txt");
    // The dialog saw the full name and asked first.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(L"already exists"), std::wstring::npos) << std::string(boxes[0].begin(), boxes[0].end());
    EXPECT_STREQ(memory.folder, dir.c_str());
    EXPECT_EQ(memory.filterIndex, 1);

    // With "*.*" selected the name stays as typed.
    memory.filterIndex = 2;
    path[0] = 0;
    {
        DialogDriver driver(L"report", IDYES);
        ok = ShowFileDialog(nullptr, path, MAX_PATH, kFilter, L"Save", false, kFileDialogSave, &memory);
        Sleep(300);
        boxes = driver.boxes;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::wstring(path), dir + L"\\report");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(memory.filterIndex, 2);
    DeleteFileW((dir + L"\\report.txt").c_str());
}

TEST(SupportFileDialog, FailureKeepsTheMemory)
{
    const std::wstring dir = TempFolder(L"small");
    FileDialogMemory memory;
    memory.SetFolder(dir.c_str(), static_cast<int32_t>(dir.size()));
    memory.filterIndex = 1;
    wchar_t path[16] = {};
    bool ok;
    std::vector<std::wstring> boxes, captions;
    {
        DialogDriver driver(L"a_name_longer_than_the_buffer", IDOK);
        ok = ShowFileDialog(nullptr, path, 16, kFilter, L"Save", false, kFileDialogSave, &memory);
        Sleep(300);
        boxes = driver.boxes;
        captions = driver.boxCaptions;
    }
    EXPECT_FALSE(ok);
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), L"Error in opening file");
    EXPECT_NE(boxes.back().find(L"Buffer too small"), std::wstring::npos);
    // Neither the folder nor the filter index came from the failed dialog.
    EXPECT_STREQ(memory.folder, dir.c_str());
    EXPECT_EQ(memory.filterIndex, 1);
    EXPECT_EQ(path[0], 0);
}

TEST(SupportMonitors, EachPointCountedOnce)
{
    const RECT two[2] = {{0, 0, 1280, 1024}, {1280, 0, 2560, 1024}};
    struct Row {
        POINT a, b;
        int32_t margin;
        int32_t count;
    };
    const Row rows[] = {
        {{1280, 10}, {1300, 20}, 0, 2}, // on the seam: in both rectangles, counted once
        {{1280, 10}, {1280, 1024}, 0, 2},
        {{100, 100}, {3000, 100}, 0, 1}, // half on a monitor that is gone
        {{-1, 0}, {10, 10}, 0, 1},
        {{2, 2}, {10, 10}, 5, 1},
        {{5, 5}, {1275, 1019}, 5, 2},
    };
    for (const Row& r : rows) {
        const POINT pts[2] = {r.a, r.b};
        EXPECT_EQ(CountPointsInRects(two, 2, pts, 2, r.margin), r.count) << r.a.x << "," << r.b.x;
    }
    const RECT one[1] = {{0, 0, 1280, 1024}};
    const POINT half[2] = {{100, 100}, {1500, 100}};
    EXPECT_EQ(CountPointsInRects(one, 1, half, 2, 0), 1);

    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    for (bool all : {true, false}) {
        EXPECT_TRUE(IsRectOnMonitors({0, 0}, {cx, cy}, 0, all));
        EXPECT_TRUE(IsRectOnMonitors({10, 10}, {cx / 2, cy / 2}, 0, all));
        EXPECT_FALSE(IsRectOnMonitors({10, 10}, {cx + 50, cy / 2}, 0, all));
        EXPECT_FALSE(IsRectOnMonitors({-20, 10}, {100, 100}, 0, all));
        EXPECT_FALSE(IsRectOnMonitors({2, 2}, {100, 100}, 5, all));
    }
}

TEST(SupportWindowHelpers, IconsAndRelativeRects)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring module(self);
    // A module of ours without icons (the product module has some).
    module = module.substr(0, module.rfind(L'\\')) + L"\\gs_testmod.dll";
    cIconList none;
    EXPECT_FALSE(none.Load(module.c_str(), -1));
    EXPECT_EQ(none.GetCount(), 0);

    wchar_t sys[MAX_PATH] = {};
    GetSystemDirectoryW(sys, MAX_PATH);
    const std::wstring shell = std::wstring(sys) + L"\\shell32.dll";
    cIconList icons(shell.c_str(), 3);
    ASSERT_EQ(icons.GetCount(), 3);
    EXPECT_NE(icons.GetAt(0), nullptr);
    EXPECT_EQ(icons.GetAt(3), nullptr);
    icons.Free();
    EXPECT_EQ(icons.GetCount(), 0);

    HWND parent = CreateWindowExW(0, L"STATIC", L"p", WS_POPUP, 100, 100, 300, 300, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExW(0, L"STATIC", L"c", WS_CHILD, 10, 20, 30, 40, parent, nullptr, nullptr, nullptr);
    RECT r;
    ASSERT_TRUE(GetWindowRectRelative(parent, child, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 60);
    DestroyWindow(parent);
}
