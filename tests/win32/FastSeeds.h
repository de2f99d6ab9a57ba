// Fast seed gathering for tests: the sleeps only yield and the background
// walk stays in one folder of its own under the temporary folder.
#pragma once
#include <windows.h>

#include <string>

#include "support/SeedGather.h"

namespace fastseeds {

inline void YieldSleep(DWORD) { Sleep(0); }

class FastSeeds {
public:
    explicit FastSeeds(bool failThread = false, const wchar_t* folder = L"gs_test_seed")
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        root_ = std::wstring(base) + folder;
        CreateDirectoryW(root_.c_str(), nullptr);
        s_ = SeedGatherSeams{root_.c_str(), &YieldSleep, nullptr, 0, failThread};
        SetSeedGatherSeamsForTest(&s_);
    }
    ~FastSeeds()
    {
        SetSeedGatherSeamsForTest(nullptr);
        for (int i = 0; i < 200 && LiveSeedWalkersForTest() != 0; ++i)
            Sleep(10);
    }
    FastSeeds(const FastSeeds&) = delete;
    FastSeeds& operator=(const FastSeeds&) = delete;

private:
    std::wstring root_;
    SeedGatherSeams s_;
};

} // namespace fastseeds
