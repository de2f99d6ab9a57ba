// Writes public-key messages made by the encoder, for the peer decryption
// check: for each case, <name>.txt (the UTF-8 plain text), <name>.version
// (the armour's Version text: the owner's caption, empty for an owner
// without one and for no owner) and <name>.asc (the message to that key).
// usage: gs_pkencode_tool KEY-FOLDER OUTPUT-FOLDER
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/EncodeCommand.h"
#include "app/KeyManagerApi.h"
#include "app/PublicKeyEncoding.h"
#include "CertificateLib/openpgp/PgpPacket.h"
#include "CertificateLib/pubkey/Pka.h"
#include "support/SeedGather.h"

namespace {

// Ignores the requested delay and only gives up the time slice, so code that sleeps through this
// seam barely waits.
void YieldSleep(DWORD) { Sleep(0); }

// Appends to out instead of replacing it, and judges success by out being non-empty. Pass an empty
// vector, as main does for each case; then an empty file counts as a failure, just like one that
// won't open.
bool ReadAll(const std::string& path, std::vector<uint8_t>& out)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    fclose(f);
    return !out.empty();
}

bool WriteAll(const std::string& path, const std::string& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // The result is kept so that the file is closed even after a short write. fclose counts too,
    // since buffered bytes may only reach the disk there.
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

std::string Utf8(const std::wstring& w)
{
    // 65001 is the UTF-8 code page. The length is passed both ways, so the string doesn't depend
    // on a terminator.
    cMbsBuf b(w.c_str(), static_cast<int32_t>(w.size()), false, 65001);
    return std::string(b.GetData() ? b.GetData() : "", static_cast<size_t>(b.GetByteCount()));
}

// The framed packet of the first packet with the tag (its header and body).
std::vector<uint8_t> FirstPacket(const std::vector<uint8_t>& data, uint8_t wanted)
{
    int32_t offset = 0;
    while (offset < static_cast<int32_t>(data.size())) {
        // pgp_readPacket moves offset on, so the packet's start is saved first. A packet read from
        // 0 that leaves offset at 12 is returned as bytes 0 to 11, header included.
        const int32_t start = offset;
        uint8_t tag = 0;
        const uint8_t* body = nullptr;
        int32_t len = 0;
        if (pgp_readPacket(&tag, &body, &len, data.data(), static_cast<int32_t>(data.size()), &offset) != CR_OK)
            break;
        if (tag == wanted)
            return std::vector<uint8_t>(data.begin() + start, data.begin() + offset);
    }
    // A missing tag and an unreadable packet look the same to the caller: an empty vector.
    return std::vector<uint8_t>();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: gs_pkencode_tool KEY-FOLDER OUTPUT-FOLDER\n");
        return 2;
    }
    const std::string keys = argv[1], dir = argv[2];
    std::wstring seedRoot = std::wstring(L"C:\\windows\\fonts");
    SeedGatherSeams seams = {seedRoot.c_str(), &YieldSleep, nullptr, 0, false};
    SetSeedGatherSeamsForTest(&seams);
    HWND owner = CreateWindowExW(0, L"STATIC", L"Glyphseal \u00dcbersicht", WS_POPUP, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
    HWND uncaptioned = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    struct Case {
        const char* name;
        const char* file;
        // In OpenPGP, 14 is a public subkey; the primary key, tag 6, is passed over.
        uint8_t tag; // the key packet handed over as the key block
        std::wstring text;
        HWND owner;
    };
    const Case cases[] = {
        {"rsa", "pgp_rsa_pub.gpg", 14, L"To the RSA subkey: gr\u00fc\u00dfe, \u6771\u4eac.\r\n", owner},
        {"elgamal", "pgp_dsa_pub.gpg", 14, L"To the ElGamal subkey: \u0416\u0443\u043a\r\nsecond line\r\n", owner},
        // No Version header: the armour's empty line follows the marker.
        {"rsa_nocaption", "pgp_rsa_pub.gpg", 14, L"From an owner without a caption.\r\n", uncaptioned},
        {"elgamal_noowner", "pgp_dsa_pub.gpg", 14, L"From no owner at all.\r\n", nullptr},
    };
    int failures = 0;
    for (const Case& c : cases) {
        std::vector<uint8_t> ring;
        if (!ReadAll(keys + "\\" + c.file, ring)) {
            fprintf(stderr, "%s: cannot read %s\n", c.name, c.file);
            ++failures;
            continue;
        }
        const std::vector<uint8_t> block = FirstPacket(ring, c.tag);
        cPKAHandle key;
        uint8_t keyId[8];
        cWCS out;
        char version[256];
        ReadVersionTitle(c.owner, version);
        // The load fills key and keyId, which the encoder needs, so a failed load skips the
        // encoding.
        bool ok = LoadRecipientKey(key.out(), kKeyKindPgp, block.data(), static_cast<int32_t>(block.size()), keyId) ==
                  CR_OK;
        ok = ok &&
             EncodeByPublicKey(version, out, c.text.c_str(), static_cast<int32_t>(c.text.size()), key.get(), keyId);
        if (!ok) {
            fprintf(stderr, "%s: encoding failed\n", c.name);
            ++failures;
            continue;
        }
        const std::string base = dir + "\\" + c.name;
        // The first failed write skips the rest, and files already written stay. A case adds at
        // most one to failures.
        if (!WriteAll(base + ".txt", Utf8(c.text)) || !WriteAll(base + ".version", version) ||
            !WriteAll(base + ".asc", Utf8(std::wstring(out.GetBuffer(), static_cast<size_t>(out.GetLength()))))) {
            fprintf(stderr, "%s: cannot write\n", c.name);
            ++failures;
        }
    }
    DestroyWindow(uncaptioned);
    DestroyWindow(owner);
    // seams is a local of main, so its pointer is withdrawn before main returns.
    SetSeedGatherSeamsForTest(nullptr);
    // Waits at most about two seconds, 200 rounds of 10 ms, for the seed walkers to finish.
    // Running out of time doesn't change the exit code.
    for (int i = 0; i < 200 && LiveSeedWalkersForTest() != 0; ++i)
        Sleep(10);
    return failures ? 1 : 0;
}
