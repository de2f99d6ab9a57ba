#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/DllLoad.h"
#include "support/ShellFolders.h"

namespace {

struct Box {
    std::string text, caption;
    UINT flags;
    HWND owner;
};
std::vector<Box> g_boxes;

int RecordBox(HWND owner, const char* text, const char* caption, UINT flags)
{
    g_boxes.push_back({text ? text : "", caption ? caption : "", flags, owner});
    return IDOK;
}

struct BoxCapture {
    BoxCapture()
    {
        g_boxes.clear();
        SetBoundMessageBoxHookForTest(&RecordBox);
    }
    ~BoxCapture() { SetBoundMessageBoxHookForTest(nullptr); }
};

std::wstring BinFolder()
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring s(exe);
    return s.substr(0, s.rfind(L'\\'));
}

int EnvInt(const wchar_t* name)
{
    wchar_t buf[32] = {};
    return GetEnvironmentVariableW(name, buf, 32) ? _wtoi(buf) : 0;
}

} // namespace

TEST(SupportDll, LoadFailuresAndStates)
{
    BoxCapture cap;
    CDll empty;
    EXPECT_EQ(empty.getLastError(), CDll::kNothingLoaded);
    void* out = reinterpret_cast<void*>(1);
    EXPECT_FALSE(empty.GetProcAddress("GetTickCount", true, &out));
    EXPECT_EQ(empty.getLastError(), CDll::kNothingLoaded); // unchanged
    empty.Unload();
    EXPECT_EQ(empty.getLastError(), CDll::kNothingLoaded);
    EXPECT_FALSE(empty.FindProc("GetTickCount", false, &out));

    const wchar_t* missing = L"C:\\gs-no-such-folder\\nomodule.dll";
    SetLastError(0);
    HMODULE probe = LoadLibraryExW(missing, nullptr, 0);
    const DWORD expectedErr = GetLastError();
    ASSERT_EQ(probe, nullptr);
    CDll quiet;
    EXPECT_FALSE(quiet.Load(false, missing, nullptr, false));
    EXPECT_EQ(quiet.getLastError(), CDll::kNothingLoaded);
    EXPECT_TRUE(g_boxes.empty());

    CDll loud(false, missing, nullptr, true);
    EXPECT_EQ(loud.getLastError(), CDll::kNothingLoaded);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Can not load module C:\\gs-no-such-folder\\nomodule.dll\nerr - " +
                                   std::to_string(expectedErr));
    EXPECT_EQ(g_boxes[0].caption, "Error");
    EXPECT_EQ(g_boxes[0].flags, static_cast<UINT>(MB_ICONERROR));
    EXPECT_EQ(g_boxes[0].owner, nullptr);

    g_boxes.clear();
    CDll k(false, "kernel32.dll", "GsNoSuchFunction", true);
    EXPECT_EQ(k.getLastError(), CDll::kFunctionMissing);
    EXPECT_NE(k.GetModule(), nullptr); // the module stays loaded
    EXPECT_EQ(k.getProc(), nullptr);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Can not get procedure address - 'GsNoSuchFunction'");
    EXPECT_TRUE(k.GetProcAddress("GetTickCount", false, &out));
    EXPECT_EQ(out, reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount")));
    EXPECT_EQ(k.getLastError(), CDll::kUsable);
    EXPECT_FALSE(k.hasError());
    EXPECT_TRUE(k.LoadProc(false, "ignored.dll", "GetCurrentThreadId", false)); // loaded: a lookup
    EXPECT_EQ(std::wstring(k.GetModulePath()), L"kernel32.dll");
    k.Unload();
    EXPECT_EQ(k.getLastError(), CDll::kUnloaded);
    EXPECT_EQ(k.GetModule(), nullptr);
    EXPECT_TRUE(k.LoadA(false, "kernel32.dll", nullptr, false));
    EXPECT_EQ(k.getLastError(), CDll::kUsable);
    EXPECT_EQ(g_boxes.size(), 1u);
}

TEST(SupportDll, OptionalEntryPoints)
{
    const std::wstring path = BinFolder() + L"\\gs_testmod.dll";
    const int init0 = EnvInt(L"GS_TESTMOD_INIT");
    const int unload0 = EnvInt(L"GS_TESTMOD_UNLOAD");
    {
        CDll m(true, path.c_str(), "TestModuleAnswer", false);
        ASSERT_EQ(m.getLastError(), CDll::kUsable);
        EXPECT_EQ(EnvInt(L"GS_TESTMOD_INIT"), init0 + 1);
        wchar_t handle[32];
        swprintf(handle, 32, L"%p", static_cast<void*>(m.GetModule()));
        wchar_t seen[32] = {};
        GetEnvironmentVariableW(L"GS_TESTMOD_HANDLE", seen, 32);
        EXPECT_STREQ(seen, handle);
        typedef int(__cdecl * Answer)();
        EXPECT_EQ(reinterpret_cast<Answer>(m.getProc())(), 42);
        // A new load releases the old module first.
        EXPECT_TRUE(m.Load(true, path.c_str(), nullptr, false));
        EXPECT_EQ(EnvInt(L"GS_TESTMOD_UNLOAD"), unload0 + 1);
        EXPECT_EQ(EnvInt(L"GS_TESTMOD_INIT"), init0 + 2);
    }
    EXPECT_EQ(EnvInt(L"GS_TESTMOD_UNLOAD"), unload0 + 2);
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
}

namespace {

HRESULT WINAPI FailingLocation(HWND, int, void**) { return E_FAIL; }

} // namespace

TEST(SupportDll, Shell32Binding)
{
    std::vector<cShell32Dll*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &cShell32Dll::getStatic(); });
    for (auto& t : threads)
        t.join();
    for (cShell32Dll* p : seen)
        EXPECT_EQ(p, seen[0]);
    cShell32Dll& s = cShell32Dll::getStatic();
    EXPECT_EQ(s.getLastError(), CDll::kUsable);
    ASSERT_NE(s.pSHGetSpecialFolderPathW, nullptr);
    wchar_t path[260] = {};
    EXPECT_TRUE(s.GetSpecialFolderPath(nullptr, path, 0x1a /* application data */, false));
    EXPECT_NE(path[0], 0);

    // Without SHGetSpecialFolderPathW and with a failing item-list lookup the
    // path is built by hand for the few folders that have a name here.
    BoxCapture cap;
    cShell32Dll local;
    local.pSHGetSpecialFolderPathW = nullptr;
    local.pSHGetSpecialFolderLocation = reinterpret_cast<void*>(&FailingLocation);
    EXPECT_FALSE(local.GetSpecialFolderPath(nullptr, path, 5, false));
    ASSERT_TRUE(local.GetSpecialFolderPath(nullptr, path, 6, false));
    wchar_t windows[260];
    GetWindowsDirectoryW(windows, 260);
    const std::wstring p(path);
    EXPECT_EQ(p.find(std::wstring(windows) + L"\\Profiles\\"), 0u);
    EXPECT_EQ(p.substr(p.size() - 10), L"\\Favorites");
    local.pSHGetSpecialFolderLocation = nullptr;
    EXPECT_FALSE(local.GetSpecialFolderPath(nullptr, path, 6, false));
}

TEST(SupportDll, BoundSystemFunctions)
{
    ULARGE_INTEGER freeToCaller, total, totalFree;
    totalFree.QuadPart = 0;
    EXPECT_TRUE(QueryDiskFreeSpace(L"C:\\", &freeToCaller, &total, &totalFree));
    EXPECT_GT(total.QuadPart, 0u);
    EXPECT_TRUE(QueryDiskFreeSpace(L"C:\\", &freeToCaller, nullptr, nullptr));
    EXPECT_FALSE(QueryDiskFreeSpace(L"Q:\\gs-no-such-drive\\", &freeToCaller, nullptr, nullptr));

    wchar_t user[128] = {};
    DWORD size = 128;
    EXPECT_TRUE(GetUserNameBound(user, &size));
    EXPECT_NE(user[0], 0);
    DWORD layout = 0xdead;
    EXPECT_TRUE(GetProcessLayoutBound(&layout));
    EXPECT_EQ(IsProcessLayoutRTL(), (layout & 1) != 0);

    BoxCapture cap;
    EXPECT_EQ(ShowMissingProcBox("Prefix", "Name", "Cap", MB_OK), IDOK);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "Prefix 'Name'");
    EXPECT_EQ(g_boxes[0].caption, "Cap");
}
