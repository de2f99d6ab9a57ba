#include "support/Arrays.h"

#include <cwchar>

void sup_wipe(void* p, size_t n)
{
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--)
        *v++ = 0;
}

// ---- heap wide strings ----

wchar_t* DupHeapStr(const wchar_t* text, int32_t count, bool raw)
{
    if (count < 0) {
        if (!text || raw)
            return nullptr;
        count = static_cast<int32_t>(wcslen(text));
    }
    const size_t units = static_cast<size_t>(count) + (raw ? 0 : 1);
    if (units == 0)
        return static_cast<wchar_t*>(std::calloc(1, sizeof(wchar_t)));
    wchar_t* p = static_cast<wchar_t*>(std::calloc(units, sizeof(wchar_t)));
    if (p && text)
        std::memcpy(p, text, static_cast<size_t>(count) * sizeof(wchar_t));
    return p;
}

bool ReplaceHeapStr(wchar_t** holder, const wchar_t* text, int32_t count, bool append)
{
    if (!holder)
        return false;
    wchar_t* old = *holder;
    *holder = nullptr;
    if (text || count != -1) {
        if (append && old) {
            const size_t a = wcslen(old);
            size_t b = 0;
            if (count < 0)
                b = text ? wcslen(text) : 0;
            else
                b = static_cast<size_t>(count);
            wchar_t* p = static_cast<wchar_t*>(std::calloc(a + b + 1, sizeof(wchar_t)));
            if (p) {
                std::memcpy(p, old, a * sizeof(wchar_t));
                if (text)
                    std::memcpy(p + a, text, b * sizeof(wchar_t));
            }
            *holder = p;
        } else {
            *holder = DupHeapStr(text, count, false);
        }
    }
    Sleep(0);
    std::free(old);
    return *holder != nullptr;
}

bool SetHeapStr(wchar_t** holder, const wchar_t* text, int32_t count)
{
    return ReplaceHeapStr(holder, text, count, false);
}

void FreeHeapStr(wchar_t** holder)
{
    if (holder && *holder) {
        std::free(*holder);
        *holder = nullptr;
    }
}

// ---- cStrArray ----

cStrArray::cStrArray(int32_t n)
{
    if (n > 0)
        Add(nullptr, n);
}

cStrArray::~cStrArray()
{
    while (count > 0) {
        wchar_t* s = TakeAt(count - 1);
        std::free(s);
    }
    RemoveAllItems();
}

bool cStrArray::SetAt(int32_t i, const wchar_t* text, int32_t n, bool append)
{
    if (i < 0)
        return false;
    if (i >= count) {
        if (!Add(nullptr, 1))
            return false;
        i = count - 1;
    }
    return ReplaceHeapStr(&items[i], text, n, append);
}

int32_t cStrArray::SplitLines(const wchar_t* text, int32_t n, bool keep, bool quotes)
{
    if (!text || n < 0)
        n = 0;
    const wchar_t* p = text;
    int32_t remaining = n;
    for (;;) {
        // Next LF within the remaining count and before a NUL.
        int32_t end = -1;
        bool inside = false;
        for (int32_t i = 0; i < remaining && p[i]; ++i) {
            if (quotes && p[i] == L'"')
                inside = !inside;
            else if (p[i] == L'\n' && !inside) {
                end = i;
                break;
            }
        }
        if (end < 0)
            break;
        const int32_t piece = end + 1;
        if (!SetAt(count, p, piece, false))
            return count;
        if (!keep) {
            wchar_t* s = items[count - 1];
            for (int32_t k = piece - 1; k >= 0; --k) {
                const wchar_t c = s[k];
                if (c == L'\t' || c == L'\n' || c == L'\r' || c == L' ')
                    s[k] = 0;
                else
                    break;
            }
        }
        p += piece;
        remaining -= piece;
    }
    // The rest, untrimmed, possibly empty; it ends at a NUL within the count.
    int32_t rest = 0;
    while (rest < remaining && p && p[rest])
        ++rest;
    SetAt(count, p ? p : L"", rest, false);
    return count;
}

// ---- cWCSList ----

static void WipeFreeStr(wchar_t* s)
{
    if (s) {
        sup_wipe(s, wcslen(s) * sizeof(wchar_t));
        std::free(s);
    }
}

int32_t cWCSList::FindPrefix(const wchar_t* text, int32_t n, const wchar_t** rest) const
{
    if (rest)
        *rest = nullptr;
    if (!text)
        return -1;
    if (n < 0)
        n = static_cast<int32_t>(wcslen(text));
    for (int32_t i = list.GetCount() - 1; i >= 0; --i) {
        const wchar_t* e = list[i];
        if (e && wcsncmp(e, text, static_cast<size_t>(n)) == 0 && wcslen(e) >= static_cast<size_t>(n)) {
            if (rest)
                *rest = e + n;
            return i;
        }
    }
    return -1;
}

int32_t cWCSList::AddUnique(const wchar_t* text, int32_t n, bool escapeQuoted)
{
    const int32_t found = FindPrefix(text, n);
    if (found >= 0)
        return found;
    return Add(text, escapeQuoted);
}

int32_t cWCSList::Add(const wchar_t* text, bool escapeQuoted)
{
    if (!text)
        return -1;
    size_t len = wcslen(text);
    bool insert = false;
    if (escapeQuoted && len >= 2 && text[0] == L'"' && text[len - 1] == L'"' && wcsstr(text, L"\\0")) {
        insert = !(len >= 4 && text[len - 3] == L'\\' && text[len - 2] == L'0');
    }
    wchar_t* s = static_cast<wchar_t*>(std::calloc(len + (insert ? 3 : 1), sizeof(wchar_t)));
    if (!s)
        return -1;
    if (insert) {
        std::memcpy(s, text, (len - 1) * sizeof(wchar_t));
        s[len - 1] = L'\\';
        s[len] = L'0';
        s[len + 1] = L'"';
    } else {
        std::memcpy(s, text, len * sizeof(wchar_t));
    }
    if (!list.AddItem(s)) {
        WipeFreeStr(s);
        return -1;
    }
    return list.GetCount() - 1;
}

bool cWCSList::RemoveAt(int32_t i)
{
    wchar_t* s = nullptr;
    if (!list.TakeAt(i, &s))
        return false;
    WipeFreeStr(s);
    return true;
}

void cWCSList::Clear()
{
    while (list.GetCount() > 0)
        RemoveAt(list.GetCount() - 1);
    list.RemoveAllItems();
}

// ---- locks ----

void LockState::WaitReady() const
{
    while (state.load(std::memory_order_acquire) != kUsable) {
        if (closed.load(std::memory_order_acquire))
            return;
        Sleep(0);
    }
}

cLock::cLock() : recursion(0), ownerName(nullptr), ownerLine(0), ownerThread(0xffffffffu)
{
    lockState.state.store(LockState::kBuilding, std::memory_order_relaxed);
    lockState.closed.store(0, std::memory_order_relaxed);
    InitializeCriticalSection(&section);
    lockState.state.store(LockState::kUsable, std::memory_order_release);
}

cLock::~cLock()
{
    DeleteCriticalSection(&section);
    lockState.closed.store(1, std::memory_order_release);
}

cLock& cLock::WaitReady()
{
    lockState.WaitReady();
    return *this;
}

void cLock::Enter(const wchar_t* name, int32_t line)
{
    WaitReady();
    EnterCriticalSection(&section);
    ++recursion;
    ownerName = name;
    ownerLine = line;
    ownerThread = GetCurrentThreadId();
}

void cLock::Leave()
{
    --recursion;
    if (recursion <= 0) {
        ownerName = nullptr;
        ownerLine = 0;
    }
    LeaveCriticalSection(&section);
}
