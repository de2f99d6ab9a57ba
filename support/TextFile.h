// Text read line by line: cStringBuffer adds whole lines of any length and
// the search for a line by its beginning to the line reader; cStringFile
// reads a text file through the moving views of a mapped file.
#pragma once
#include <windows.h>

#include <cstdint>

#include "support/FileView.h"
#include "support/WideString.h"
#include "support/text/LineReader.h"

class cStringBuffer : public cLineReader {
public:
    cStringBuffer() = default;
    cStringBuffer(const void* bytes, uint32_t size, bool tabEndsLine);

    // From the start of the text, the first line that begins with the key:
    // the whole line, or with rest the part behind the key; the read
    // position is left as it was.
    virtual bool FindLineA(char* out, int32_t outBytes, const char* key, bool rest);
    virtual bool FindLineW(wchar_t* out, int32_t outUnits, const wchar_t* key, bool rest);
    virtual bool FindLineStr(cWCS& out, const wchar_t* key, bool rest);

    // The next line whole, of any length.
    bool ReadLineStr(cWCS& line);
};

// A text file read line by line through moving views.
class cStringFile : public cFileView, public cStringBuffer {
public:
    cStringFile(const wchar_t* path, uint32_t windowSize = 0);
    ~cStringFile() override;

    bool MapFirstView() override;
    bool FindLineA(char* out, int32_t outBytes, const char* key, bool rest) override;
    bool FindLineW(wchar_t* out, int32_t outUnits, const wchar_t* key, bool rest) override;
    bool MakeDataAvailable() override;

protected:
    bool IsFinalBlock() const override;
};
