// The allocation-failure and free-observer hooks of the platform seam (see
// Platform.h). Only the test suites arm them; while they are disarmed the
// allocators pay one relaxed atomic load each.
#include <atomic>

#include "CertificateLib/platform/Platform.h"

namespace {
std::atomic<int> g_failCountdown{0};
std::atomic<PlatFreeObserver> g_freeObserver{nullptr};
}

void plat_testFailAllocation(int n) { g_failCountdown.store(n > 0 ? n : 0); }

bool plat_allocFaultDue()
{
    if (g_failCountdown.load(std::memory_order_relaxed) == 0)
        return false;
    // Counts down; the allocation that takes it from 1 to 0 fails.
    int cur = g_failCountdown.load();
    while (cur > 0 && !g_failCountdown.compare_exchange_weak(cur, cur - 1)) {
    }
    return cur == 1;
}

void plat_testObserveFrees(PlatFreeObserver observer) { g_freeObserver.store(observer); }

PlatFreeObserver plat_freeObserver() { return g_freeObserver.load(std::memory_order_relaxed); }
