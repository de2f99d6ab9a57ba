#include "support/TextFile.h"

#include <cstring>
#include <cwchar>

#include "support/Arrays.h"

// ---- cStringBuffer ----

cStringBuffer::cStringBuffer(const void* bytes, uint32_t n, bool tab) : cLineReader(bytes, n, tab) {}

bool cStringBuffer::ReadLineStr(cWCS& line)
{
    line.SetLength(0);
    cWMemBuffer piece(4096);
    if (!piece.GetData())
        return false;
    for (;;) {
        if (!ReadLine(piece.GetData(), 4096))
            return false;
        line.Append(piece.GetData(), -1);
        if (endOfLine)
            return true;
    }
}

bool cStringBuffer::FindLineA(char* out, int32_t outBytes, const char* key, bool rest)
{
    if (out && outBytes > 0)
        out[0] = 0;
    if (!key)
        return false;
    const Position saved = Rewind();
    const size_t keyLen = std::strlen(key);
    bool found = false;
    wchar_t wline[2048];
    char line[2048 * 3 + 1];
    while (ReadLine(wline, 2048)) {
        int32_t len = 0;
        if (!wide && !utf8) {
            for (; wline[len] && len < 2047; ++len)
                line[len] = static_cast<char>(wline[len] & 0xFF);
        } else {
            len = WideToMbs(line, static_cast<int32_t>(sizeof line), wline, -1, false, utf8 ? 65001 : -1);
            if (len > 0)
                --len; // the NUL
        }
        if (len > 2047)
            len = 2047;
        line[len] = 0;
        if (std::strncmp(line, key, keyLen) == 0) {
            found = true;
            if (out && outBytes > 0) {
                const char* src = rest ? line + keyLen : line;
                const size_t l = std::strlen(src);
                const size_t c = l < size_t(outBytes - 1) ? l : size_t(outBytes - 1);
                std::memcpy(out, src, c);
                out[c] = 0;
            }
            break;
        }
    }
    Restore(saved);
    return found;
}

bool cStringBuffer::FindLineStr(cWCS& out, const wchar_t* key, bool rest)
{
    out.SetLength(0);
    if (!key)
        return false;
    const Position saved = Rewind();
    const int32_t keyLen = static_cast<int32_t>(wcslen(key));
    bool found = false;
    cWCS line;
    for (;;) {
        const bool ok = ReadLineStr(line);
        if (line.GetLength() >= keyLen && wcsncmp(line.GetBuffer(), key, static_cast<size_t>(keyLen)) == 0) {
            out.Assign(line.GetBuffer() + (rest ? keyLen : 0), line.GetLength() - (rest ? keyLen : 0));
            found = true;
            break;
        }
        if (!ok)
            break;
    }
    Restore(saved);
    return found;
}

bool cStringBuffer::FindLineW(wchar_t* out, int32_t outUnits, const wchar_t* key, bool rest)
{
    cWCS s;
    const bool found = FindLineStr(s, key, rest);
    if (out && outUnits > 0)
        CopyStrW(out, found ? s.GetBuffer() : L"", outUnits, true);
    return found;
}

// ---- cStringFile ----

cStringFile::cStringFile(const wchar_t* p, uint32_t window) : cFileView(), cStringBuffer()
{
    windowSize = window;
    if (p)
        OpenAndMap(p, true);
}

cStringFile::~cStringFile()
{
    Release();
    Close();
}

bool cStringFile::MapFirstView()
{
    const bool ok = cFileView::MapFirstView();
    if (ok && status == kOpen)
        SetData(view, view ? viewLength : 0);
    else
        SetData(nullptr, 0);
    return ok && status == kOpen;
}

bool cStringFile::IsFinalBlock() const { return ViewReachesEnd(); }

bool cStringFile::MakeDataAvailable()
{
    if (!windowSize || !PastFirstWindow(windowSize) || ViewReachesEnd())
        return true;
    if (!MapNextView())
        return false;
    MoveToNextView(view, viewLength, windowSize);
    return true;
}

bool cStringFile::FindLineA(char* out, int32_t outBytes, const char* key, bool rest)
{
    MapFirstView();
    return cStringBuffer::FindLineA(out, outBytes, key, rest);
}

bool cStringFile::FindLineW(wchar_t* out, int32_t outUnits, const wchar_t* key, bool rest)
{
    MapFirstView();
    return cStringBuffer::FindLineW(out, outUnits, key, rest);
}
