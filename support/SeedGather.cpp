#include "support/SeedGather.h"

#include <cstring>
#include <ctime>
#include <cwchar>
#include <new>

#include "support/Arrays.h"
#include "support/DllLoad.h"
#include "support/Files.h"
#include "support/WideString.h"

namespace {

std::atomic<const SeedGatherSeams*> g_seams{nullptr};
std::atomic<int32_t> g_liveWalkers{0};

// The record shared with the background thread; the last of the two sides
// to let go releases it.
struct WalkRecord {
    FolderWalkState state;
    std::atomic<int32_t> refs;
    wchar_t root[260];
    DWORD startDelayMs;
    HMODULE module; // the reference the thread holds on this module
};

void ReleaseRecord(WalkRecord* r)
{
    if (r->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete r;
}

// Reads the record byte by byte with relaxed atomic loads: the thread may be
// writing it meanwhile.
uint8_t FoldRecord(const FolderWalkState* s)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(s);
    uint8_t f = 0;
    for (size_t i = 0; i < sizeof(FolderWalkState); ++i)
        f ^= __atomic_load_n(p + i, __ATOMIC_RELAXED);
    return f;
}

void DoSleep(const SeedGatherSeams* s, DWORD ms)
{
    if (s && s->sleep)
        s->sleep(ms);
    else
        Sleep(ms);
}

uint32_t ReadClock(const SeedGatherSeams* s)
{
    if (s && s->clock)
        return s->clock();
    return static_cast<uint32_t>(clock()) ^ static_cast<uint32_t>(static_cast<uint64_t>(time(nullptr)));
}

typedef BOOLEAN(WINAPI* RtlGenRandomFn)(PVOID, ULONG);
typedef LONG(WINAPI* BCryptGenRandomFn)(void*, PUCHAR, ULONG, ULONG);

struct StrongSource {
    RtlGenRandomFn rtl = nullptr;
    BCryptGenRandomFn bcrypt = nullptr;
};

const StrongSource& GetStrongSource()
{
    static const StrongSource src = [] {
        StrongSource s;
        if (HMODULE a = LoadLibraryW(L"advapi32.dll"))
            s.rtl = reinterpret_cast<RtlGenRandomFn>(reinterpret_cast<void*>(GetProcAddress(a, "SystemFunction036")));
        // advapi32.dll is one of the system's known modules; bcrypt.dll is
        // not, and is taken from the system folder only.
        wchar_t bcrypt[MAX_PATH];
        if (!s.rtl && GetSystemModulePath(bcrypt, MAX_PATH, L"bcrypt.dll")) {
            if (HMODULE b = LoadLibraryW(bcrypt))
                s.bcrypt = reinterpret_cast<BCryptGenRandomFn>(
                    reinterpret_cast<void*>(GetProcAddress(b, "BCryptGenRandom")));
        }
        return s;
    }();
    return src;
}

int Gather(uint8_t* buffer, int32_t count)
{
    const SeedGatherSeams* seams = g_seams.load();

    ULARGE_INTEGER freeToCaller, total, totalFree;
    freeToCaller.QuadPart = total.QuadPart = 0;
    totalFree.QuadPart = 0; // stays 0 when the figure cannot be read
    QueryDiskFreeSpace(L"C:\\", &freeToCaller, &total, &totalFree);
    uint8_t f = XorFold(&totalFree.QuadPart, 8);

    if (seams && seams->failThreadStart)
        return -1;
    WalkRecord* rec = new (std::nothrow) WalkRecord;
    if (!rec)
        return -1;
    std::memset(&rec->state.findData, 0, sizeof rec->state.findData);
    rec->state.stop.store(0);
    rec->state.done.store(0);
    rec->refs.store(2);
    std::memset(rec->root, 0, sizeof rec->root);
    wcsncpy(rec->root, (seams && seams->root) ? seams->root : L"C:\\", 259);
    rec->startDelayMs = seams ? seams->threadStartDelayMs : 0;
    rec->module = nullptr;
    // The thread keeps this module loaded until it has left its code.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&WalkFoldersThreadProc)), &rec->module);
    g_liveWalkers.fetch_add(1);
    HANDLE thread = CreateThread(nullptr, 0, &WalkFoldersThreadProc, rec, 0, nullptr);
    if (!thread) {
        g_liveWalkers.fetch_sub(1);
        if (rec->module)
            FreeLibrary(rec->module);
        delete rec;
        return -1;
    }
    FolderWalkState* st = &rec->state;

    for (int round = 0; round < 10; ++round) {
        if (__atomic_load_n(&st->findData.cFileName[0], __ATOMIC_RELAXED) != 0)
            break;
        DoSleep(seams, 100);
    }

    for (int32_t i = 0; i < count; ++i) {
        DWORD d = f & 127;
        if (d == 0)
            d = 1;
        DoSleep(seams, d);
        const uint32_t t = ReadClock(seams);
        buffer[i] = static_cast<uint8_t>(f ^ XorFold(&t, 4));
        f = FoldRecord(st);
    }

    st->stop.store(1);
    for (int round = 0; round < 10; ++round) {
        DoSleep(seams, 100);
        if (st->done.load())
            break;
    }
    CloseHandle(thread);
    ReleaseRecord(rec);
    return 0;
}

} // namespace

uint8_t XorFold(const void* bytes, size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint8_t f = 0;
    for (size_t i = 0; i < n; ++i)
        f ^= p[i];
    return f;
}

bool WalkFolders(const wchar_t* folder, WIN32_FIND_DATAW* findData, const std::atomic<int32_t>* stopFlag)
{
    if (!folder || !folder[0])
        return false;
    cWCStr prefix(folder, -1);
    if (!prefix.GetBuffer())
        return false;
    if (prefix.CharFromEnd(0) != L'\\' && !prefix.AppendChar(L'\\'))
        return false;
    cWCStr pattern(prefix.GetBuffer(), prefix.GetLength());
    if (!pattern.GetBuffer() || !pattern.AppendChar(L'*'))
        return false;
    HANDLE h = FindFirstFileLong(pattern.GetBuffer(), findData, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    for (;;) {
        if (stopFlag->load(std::memory_order_relaxed) != 0)
            break;
        if ((findData->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && wcscmp(findData->cFileName, L".") != 0 &&
            wcscmp(findData->cFileName, L"..") != 0) {
            cWCStr sub(prefix.GetBuffer(), prefix.GetLength());
            if (!sub.GetBuffer() || !sub.Append(findData->cFileName, -1)) {
                FindClose(h);
                return false;
            }
            WalkFolders(sub.GetBuffer(), findData, stopFlag);
        }
        if (!FindNextFileW(h, findData))
            break;
    }
    FindClose(h);
    return true;
}

DWORD WINAPI WalkFoldersThreadProc(void* param)
{
    WalkRecord* rec = static_cast<WalkRecord*>(param);
    if (rec->startDelayMs)
        Sleep(rec->startDelayMs);
    // The stop flag belongs to the gatherer: a request made before this
    // thread got going must stand.
    while (rec->state.stop.load() == 0)
        WalkFolders(rec->root, &rec->state.findData, &rec->state.stop);
    rec->state.done.store(1);
    HMODULE module = rec->module;
    ReleaseRecord(rec);
    g_liveWalkers.fetch_sub(1);
    if (module)
        FreeLibraryAndExitThread(module, 0);
    return 0;
}

bool SystemRandomBytes(void* out, uint32_t n)
{
    if (n == 0)
        return true;
    const StrongSource& s = GetStrongSource();
    if (s.rtl)
        return s.rtl(out, n) != 0;
    if (s.bcrypt)
        return s.bcrypt(nullptr, static_cast<PUCHAR>(out), n, 0x00000002 /* system-preferred RNG */) >= 0;
    return false;
}

int GatherRandomBytes(uint8_t* buffer, int32_t count)
{
    if (count > 0) {
        if (!buffer)
            return -1;
        const StrongSource& s = GetStrongSource();
        if (!s.rtl && !s.bcrypt)
            return -1;
    }
    const int32_t n = count > 0 ? count : 0;
    cMemBuffer gathered(n > 0 ? n : 0);
    cMemBuffer strong(n > 0 ? n : 0);
    if (n > 0 && (!gathered.GetData() || !strong.GetData()))
        return -1;
    if (Gather(reinterpret_cast<uint8_t*>(gathered.GetData()), count) != 0)
        return -1;
    if (n == 0)
        return 0;
    // What leaves here is at least as strong as the system generator.
    if (!SystemRandomBytes(strong.GetData(), static_cast<uint32_t>(n)))
        return -1;
    for (int32_t i = 0; i < n; ++i)
        buffer[i] = static_cast<uint8_t>(gathered.GetData()[i] ^ strong.GetData()[i]);
    return 0;
}

void SetSeedGatherSeamsForTest(const SeedGatherSeams* seams) { g_seams.store(seams); }

int GatherRandomBytesUnmixedForTest(uint8_t* buffer, int32_t count)
{
    if (count > 0 && !buffer)
        return -1;
    return Gather(buffer, count);
}

int32_t LiveSeedWalkersForTest() { return g_liveWalkers.load(); }
