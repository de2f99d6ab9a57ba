#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/KeyManager.h"
#include "companions/vlkeyman/KeyManTestApi.h"
#include "support/DllLoad.h"

namespace {

std::vector<std::string> g_boxes;

int RecordBox(HWND, const char* text, const char*, UINT)
{
    g_boxes.push_back(text ? text : "");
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

void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + L"\\" + name);
            else
                DeleteFileW((folder + L"\\" + name).c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

struct TempTree {
    std::wstring root;
    explicit TempTree(const wchar_t* tag)
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        root = std::wstring(base) + L"gs_keyman_" + tag + L"_" + std::to_wstring(GetCurrentProcessId());
        RemoveTree(root);
        CreateDirectoryW(root.c_str(), nullptr);
    }
    ~TempTree() { RemoveTree(root); }
    std::wstring Make(const std::wstring& sub) const
    {
        const std::wstring p = root + L"\\" + sub;
        CreateDirectoryW(p.c_str(), nullptr);
        return p;
    }
};

bool CopyStandIn(const wchar_t* builtName, const std::wstring& folder)
{
    return CopyFileW((BinFolder() + L"\\" + builtName).c_str(), (folder + L"\\VLKeyMan.dll").c_str(), FALSE) != 0;
}

std::wstring LoadedFile(CKeyManDll& dll)
{
    wchar_t path[MAX_PATH] = {};
    if (!dll.GetModule() || !GetModuleFileNameW(dll.GetModule(), path, MAX_PATH))
        return std::wstring();
    return path;
}

struct EnvVar {
    std::wstring name;
    EnvVar(const wchar_t* n, const std::wstring& value) : name(n) { SetEnvironmentVariableW(n, value.c_str()); }
    ~EnvVar() { SetEnvironmentVariableW(name.c_str(), nullptr); }
};

void WriteKey(const std::wstring& folder, const std::wstring& name, const std::string& userUtf8,
              const std::string& bytes)
{
    const std::string all = userUtf8 + "\n" + bytes;
    HANDLE f = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(f, all.data(), static_cast<DWORD>(all.size()), &put, nullptr);
    CloseHandle(f);
}

std::string Bytes(const cSecureBuffer& b) { return std::string(reinterpret_cast<const char*>(b.data), b.size()); }

KmTestCall LastCall(CKeyManDll& dll)
{
    KmTestCall call;
    std::memset(&call, 0, sizeof call);
    auto fn = reinterpret_cast<KmTestLastCallFn>(reinterpret_cast<void*>(::GetProcAddress(dll.GetModule(), "KmTest_LastCall")));
    if (fn)
        fn(&call);
    return call;
}

int32_t LiveStrings(CKeyManDll& dll)
{
    auto fn = reinterpret_cast<KmTestLiveStringsFn>(reinterpret_cast<void*>(::GetProcAddress(dll.GetModule(), "KmTest_LiveStrings")));
    return fn ? fn() : -1;
}

// A key database of one key of each kind; the blocks hold every byte value.
struct KeyDatabase {
    TempTree tree{L"db"};
    std::wstring folder;
    std::string x509, pgpSecret, pgpPublic, ssh;
    EnvVar env;
    KeyDatabase() : folder(tree.Make(L"keys")), env(L"GS_KEYMAN_DB", folder)
    {
        for (int i = 0; i < 300; ++i)
            x509.push_back(static_cast<char>(i));
        pgpSecret = std::string("\x95\x01\x02", 3) + std::string(40, '\0') + "tail\n\r\x00z";
        pgpPublic = std::string("\x99\x00\x0d\x04pub", 7);
        ssh = "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n";
        WriteKey(folder, L"1.S.0A0B0C0D.key", "CN=Alice, E-mail=alice@example.org", x509);
        WriteKey(folder, L"2.S.1122334455667788.key", "Bob <bob@example.org>", pgpSecret);
        WriteKey(folder, L"2.P.1122334455667788.key", "Bob public", pgpPublic);
        WriteKey(folder, L"5.S.DEADBEEF.key", "ssh-rsa carol@host \xc3\x9c", ssh);
    }
};

// OpenSSH key file around a private section (cipher "none").
std::string Base64(const std::string& in)
{
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += k[(v >> 6) & 63];
        out += k[v & 63];
    }
    if (i + 1 == in.size()) {
        const uint32_t v = uint8_t(in[i]) << 16;
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        const uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
        out += k[v >> 18];
        out += k[(v >> 12) & 63];
        out += k[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::string SshString(const std::string& s)
{
    std::string out;
    const uint32_t n = static_cast<uint32_t>(s.size());
    out += static_cast<char>(n >> 24);
    out += static_cast<char>(n >> 16);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(n);
    return out + s;
}

std::string OpenSshFile(const std::string& cipher, const std::string& section)
{
    std::string blob("openssh-key-v1", 15);
    blob += SshString(cipher) + SshString(cipher == "none" ? "none" : "bcrypt") + SshString("");
    blob += std::string("\0\0\0\1", 4) + SshString(SshString("ssh-rsa") + "pub") + SshString(section);
    std::string b64 = Base64(blob), text = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    for (size_t i = 0; i < b64.size(); i += 70)
        text += b64.substr(i, 70) + "\n";
    return text + "-----END OPENSSH PRIVATE KEY-----\n";
}

} // namespace

// ---- where the module is looked for ----

TEST(KeyManBinding, LoadsFromTheHostFolderOrTheFolderAbove)
{
    struct Case {
        const wchar_t* name;
        bool inHost, inParent, hostHasFolderOfThatName;
        int expect; // 0 none, 1 host folder, 2 parent
    };
    const Case cases[] = {
        {L"host", true, false, false, 1},
        {L"parent", false, true, false, 2},
        {L"both", true, true, false, 1},
        {L"neither", false, false, false, 0},
        {L"dirInHost", false, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        TempTree tree(c.name);
        const std::wstring host = tree.Make(L"app");
        if (c.inHost) {
            ASSERT_TRUE(CopyStandIn(L"VLKeyMan.dll", host));
        }
        if (c.inParent) {
            ASSERT_TRUE(CopyStandIn(L"VLKeyManPartial.dll", tree.root));
        }
        if (c.hostHasFolderOfThatName)
            tree.Make(L"app\\VLKeyMan.dll");
        BoxCapture boxes;
        {
            CKeyManDll dll((host + L"\\host.exe").c_str());
            const std::wstring expected = c.expect == 1   ? host + L"\\VLKeyMan.dll"
                                          : c.expect == 2 ? tree.root + L"\\VLKeyMan.dll"
                                                          : std::wstring();
            EXPECT_EQ(dll.IsLoaded(), c.expect != 0);
            EXPECT_EQ(dll.getLastError() == 0, c.expect != 0);
            EXPECT_EQ(dll.GetSignatureState(), kSignatureNotChecked);
            if (c.expect != 0) {
                EXPECT_EQ(std::wstring(dll.GetModulePath()), expected);
                EXPECT_EQ(_wcsicmp(LoadedFile(dll).c_str(), expected.c_str()), 0) << LoadedFile(dll).size();
                // the full module has the lookup export, the partial one not
                void* p = nullptr;
                EXPECT_EQ(dll.FindProc("GetPKBlockByIDT", false, &p), c.expect == 1);
            }
        }
        EXPECT_TRUE(g_boxes.empty()); // loading reports nothing
    }
}

TEST(KeyManBinding, NeverLoadsFromTheCurrentFolderOrBySearch)
{
    TempTree tree(L"cwd");
    const std::wstring current = tree.Make(L"current");
    const std::wstring host = tree.Make(L"a");
    tree.Make(L"a\\b");
    ASSERT_TRUE(CopyStandIn(L"VLKeyMan.dll", current));
    ASSERT_TRUE(CopyStandIn(L"VLKeyMan.dll", tree.root)); // two levels above the host: not looked at
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    SetCurrentDirectoryW(current.c_str());
    {
        CKeyManDll dll((host + L"\\b\\host.exe").c_str());
        EXPECT_FALSE(dll.IsLoaded());
        EXPECT_NE(dll.getLastError(), 0);
        CKeyManDll bare(L"host.exe"); // no folder at all
        EXPECT_FALSE(bare.IsLoaded());
        CKeyManDll none(nullptr);
        EXPECT_FALSE(none.IsLoaded());
    }
    SetCurrentDirectoryW(saved);
}

// The drive's root, where any user may put a file, is neither the host's
// folder nor the folder above it for this search.
TEST(KeyManBinding, NeverLoadsFromTheDriveRoot)
{
    const std::wstring below = L"C:\\gs_keyman_root_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(below.c_str(), nullptr);
    ASSERT_TRUE(CopyStandIn(L"VLKeyMan.dll", L"C:"));
    {
        CKeyManDll inRoot(L"C:\\host.exe");
        EXPECT_FALSE(inRoot.IsLoaded());
        CKeyManDll belowRoot((below + L"\\host.exe").c_str());
        EXPECT_FALSE(belowRoot.IsLoaded());
    }
    // Beside the host below the root it is taken as before.
    ASSERT_TRUE(CopyStandIn(L"VLKeyMan.dll", below));
    {
        CKeyManDll dll((below + L"\\host.exe").c_str());
        EXPECT_TRUE(dll.IsLoaded());
        EXPECT_EQ(std::wstring(dll.GetModulePath()), below + L"\\VLKeyMan.dll");
    }
    DeleteFileW(L"C:\\VLKeyMan.dll");
    DeleteFileW((below + L"\\VLKeyMan.dll").c_str());
    RemoveDirectoryW(below.c_str());
}

namespace {
std::wstring g_verified;
KeyManSignatureState Reject(const wchar_t* path)
{
    g_verified = path;
    return kSignatureRejected;
}
KeyManSignatureState Accept(const wchar_t* path)
{
    g_verified = path;
    return kSignatureVerified;
}
KeyManSignatureState Unsure(const wchar_t*) { return kSignatureNotChecked; }
} // namespace

TEST(KeyManBinding, SignatureCheckDecidesBeforeLoading)
{
    TempTree tree(L"sig");
    const std::wstring host = tree.Make(L"app");
    ASSERT_TRUE(CopyStandIn(L"VLKeyMan.dll", host));
    const std::wstring exe = host + L"\\host.exe";
    struct Case {
        KeyManSignatureVerifier verifier;
        bool loads;
        KeyManSignatureState state;
    };
    const Case cases[] = {{&Reject, false, kSignatureRejected},
                          {&Unsure, false, kSignatureRejected},
                          {&Accept, true, kSignatureVerified},
                          {nullptr, true, kSignatureNotChecked}};
    for (const Case& c : cases) {
        g_verified.clear();
        SetKeyManSignatureVerifier(c.verifier);
        CKeyManDll dll(exe.c_str());
        SetKeyManSignatureVerifier(nullptr);
        EXPECT_EQ(dll.IsLoaded(), c.loads);
        EXPECT_EQ(dll.GetSignatureState(), c.state);
        if (c.verifier == &Reject || c.verifier == &Accept) {
            EXPECT_EQ(g_verified, host + L"\\VLKeyMan.dll");
        }
    }
}

// ---- missing module and missing exports ----

TEST(KeyManBinding, MissingModuleGivesEachMissingValueSilently)
{
    TempTree tree(L"missing");
    const std::wstring host = tree.Make(L"app");
    CKeyManDll dll((host + L"\\host.exe").c_str());
    BoxCapture boxes;
    cSecureBuffer block;
    uint32_t kind = 99;
    cWCS text(L"before");
    const uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(dll.GenerateKeyPair(nullptr, 0, 0), 0);
    EXPECT_FALSE(dll.ViewLocalDatabase(nullptr, kKeyManManage, nullptr, nullptr, nullptr));
    EXPECT_FALSE(dll.ViewLocalDatabase(nullptr, kKeyManPickSecret, &block, &kind, &text));
    EXPECT_FALSE(dll.GetPKBlockByID(nullptr, id, 8, true, &block, &kind, &text));
    EXPECT_FALSE(dll.BrowseForPKBlock(nullptr, L"C:\\", true, &block, &kind, &text));
    EXPECT_FALSE(dll.BrowseForPKBlock(nullptr, nullptr, false, &block, &kind, &text));
    EXPECT_FALSE(dll.EnumKeys(text, 1, 0));
    uint8_t out[16];
    uint32_t outLength = sizeof out;
    EXPECT_EQ(dll.SshParsePrivateKey(out, &outLength, id, 8, nullptr), CKeyManDll::kSshMissing);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(kind, 99u);
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(std::wstring(text.GetBuffer()), L"before");
}

TEST(KeyManBinding, MissingExportsReportOncePerCall)
{
    KeyDatabase db;
    TempTree tree(L"partial");
    const std::wstring host = tree.Make(L"app");
    ASSERT_TRUE(CopyStandIn(L"VLKeyManPartial.dll", host));
    CKeyManDll dll((host + L"\\host.exe").c_str());
    ASSERT_TRUE(dll.IsLoaded());
    BoxCapture boxes;
    cSecureBuffer block;
    uint32_t kind = 0;
    cWCS text(L"stale");
    const uint8_t id[4] = {0x0a, 0x0b, 0x0c, 0x0d};
    EXPECT_FALSE(dll.GetPKBlockByID(nullptr, id, 4, true, &block, &kind, &text));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Can not get procedure address - 'GetPKBlockByIDT'");
    const struct {
        uint32_t kind;
        const char* name;
    } enums[] = {{5, "VLDB_EnumSSHKeysBf"}, {1, "VLDB_EnumX509KeysBf"}, {0, "VLDB_EnumKeysBf"}, {2, "VLDB_EnumKeysBf"}};
    for (const auto& e : enums) {
        g_boxes.clear();
        EXPECT_FALSE(dll.EnumKeys(text, 1, e.kind));
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0], std::string("Can not get procedure address - '") + e.name + "'");
    }
    // The SSH reader and the string-object functions are looked up quietly.
    g_boxes.clear();
    uint8_t out[64];
    uint32_t outLength = sizeof out;
    EXPECT_EQ(dll.SshParsePrivateKey(out, &outLength, id, 4, nullptr), CKeyManDll::kSshMissing);
    // A missing export leaves the binding usable: the pick still works, but
    // without string objects no text comes back.
    EXPECT_EQ(dll.getLastError(), 0);
    EnvVar pick(L"GS_KEYMAN_PICK", L"2.P.1122334455667788.key");
    EXPECT_TRUE(dll.ViewLocalDatabase(nullptr, kKeyManPickPublic, &block, &kind, &text));
    EXPECT_EQ(Bytes(block), db.pgpPublic);
    EXPECT_EQ(kind, kKeyKindPgp);
    EXPECT_EQ(text.GetLength(), 0);
    EXPECT_FALSE(LastCall(dll).hadText);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(dll.getLastError(), 0);
}

// ---- calls through the full stand-in ----

TEST(KeyManCalls, LookupByIdDeliversEachKindIntact)
{
    KeyDatabase db;
    CKeyManDll& dll = GetKeyManDll();
    ASSERT_TRUE(dll.IsLoaded());
    ASSERT_EQ(dll.getLastError(), 0);
    struct Case {
        std::vector<uint8_t> id;
        bool secret;
        const std::string* bytes;
        uint32_t kind;
        const wchar_t* text;
    };
    const Case cases[] = {
        {{0x0a, 0x0b, 0x0c, 0x0d}, true, &db.x509, kKeyKindX509, L"CN=Alice, E-mail=alice@example.org"},
        {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, true, &db.pgpSecret, kKeyKindPgp, L"Bob <bob@example.org>"},
        {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, false, &db.pgpPublic, kKeyKindPgp, L"Bob public"},
        {{0xde, 0xad, 0xbe, 0xef}, true, &db.ssh, kKeyKindSsh, L"ssh-rsa carol@host \u00dc"},
    };
    HWND owner = GetDesktopWindow();
    for (const Case& c : cases) {
        cSecureBuffer block;
        block.Assign("old bytes", 9); // a block already there is replaced
        uint32_t kind = 0;
        cWCS text;
        ASSERT_TRUE(CallGetPKBlockByID(owner, c.id.data(), static_cast<uint32_t>(c.id.size()), c.secret, &block,
                                       &kind, &text));
        EXPECT_EQ(Bytes(block), *c.bytes);
        EXPECT_EQ(block.tag, cSecureBuffer::kTag);
        EXPECT_EQ(block.capacity, block.length);
        EXPECT_EQ(GlobalHandle(block.data), static_cast<HGLOBAL>(block.data)); // a fixed global block
        EXPECT_GE(GlobalSize(block.data), c.bytes->size());
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(std::wstring(text.GetBuffer()), c.text);
        const KmTestCall call = LastCall(dll);
        EXPECT_STREQ(call.name, "GetPKBlockByIDT");
        EXPECT_EQ(call.module, call.self);
        EXPECT_EQ(call.owner, owner);
        EXPECT_EQ(call.secret, c.secret ? 1 : 0);
        ASSERT_EQ(call.idLength, c.id.size());
        EXPECT_EQ(std::memcmp(call.id, c.id.data(), c.id.size()), 0);
        EXPECT_EQ(LiveStrings(dll), 0); // every string object went back
        block.Free();
        EXPECT_EQ(block.data, nullptr);
    }
    // Not found: false, outputs untouched.
    cSecureBuffer block;
    uint32_t kind = 77;
    const uint8_t unknown[4] = {1, 2, 3, 4};
    EXPECT_FALSE(CallGetPKBlockByID(owner, unknown, 4, true, &block, &kind, nullptr));
    EXPECT_FALSE(CallGetPKBlockByID(owner, cases[0].id.data(), 4, false, &block, &kind, nullptr)); // secret only
    EXPECT_EQ(kind, 77u);
    EXPECT_TRUE(block.empty());
    EXPECT_FALSE(LastCall(dll).hadText); // no text wanted, no object passed
}

TEST(KeyManCalls, DatabaseViewBrowserAndKeyPair)
{
    KeyDatabase db;
    CKeyManDll& dll = GetKeyManDll();
    ASSERT_TRUE(dll.IsLoaded());
    HWND owner = GetDesktopWindow();

    // Manage: no block, kind or text is passed.
    EXPECT_TRUE(CallViewLocalDatabase(owner, kKeyManManage, nullptr, nullptr, nullptr));
    KmTestCall call = LastCall(dll);
    EXPECT_STREQ(call.name, "ViewLocalDatabaseT");
    EXPECT_EQ(call.mode, kKeyManManage);
    EXPECT_EQ(call.owner, owner);
    EXPECT_FALSE(call.hadBlock || call.hadKind || call.hadText);

    cSecureBuffer block;
    uint32_t kind = 0;
    cWCS text;
    {
        // Without a start folder the browser is the database view.
        EnvVar pick(L"GS_KEYMAN_PICK", L"5.S.DEADBEEF.key");
        EXPECT_TRUE(CallBrowseForPKBlock(owner, nullptr, true, &block, &kind, &text));
        call = LastCall(dll);
        EXPECT_STREQ(call.name, "ViewLocalDatabaseT");
        EXPECT_EQ(call.mode, kKeyManPickSecret);
        EXPECT_TRUE(call.hadBlock && call.hadKind && call.hadText);
        EXPECT_EQ(Bytes(block), db.ssh);
        EXPECT_EQ(kind, kKeyKindSsh);
        // A public pick does not hand over a secret key.
        EXPECT_FALSE(CallBrowseForPKBlock(owner, nullptr, false, &block, &kind, &text));
        EXPECT_EQ(LastCall(dll).mode, kKeyManPickPublic);
    }
    // Cancelled pick.
    EXPECT_FALSE(CallViewLocalDatabase(owner, kKeyManPickPublic, &block, &kind, &text));
    EXPECT_EQ(LiveStrings(dll), 0);

    {
        // With a start folder: the file browser, with the module handle, the
        // folder, the secret flag and a zero last argument.
        EnvVar browse(L"GS_KEYMAN_BROWSE", L"1.S.0A0B0C0D.key");
        const std::wstring start = db.folder + L"\\";
        EXPECT_TRUE(CallBrowseForPKBlock(owner, start.c_str(), true, &block, &kind, &text));
        call = LastCall(dll);
        EXPECT_STREQ(call.name, "BrowseForPKBlockT");
        EXPECT_EQ(call.module, call.self);
        EXPECT_EQ(std::wstring(call.folder), start);
        EXPECT_EQ(call.secret, 1);
        EXPECT_EQ(call.reserved[0], 0);
        EXPECT_EQ(Bytes(block), db.x509);
        EXPECT_EQ(kind, kKeyKindX509);
        EXPECT_EQ(std::wstring(text.GetBuffer()), L"CN=Alice, E-mail=alice@example.org");
        EXPECT_EQ(LiveStrings(dll), 0);
    }

    EXPECT_EQ(CallGenerateKeyPair(owner, 0, 0), 7); // 7: the stand-in saw its own handle
    call = LastCall(dll);
    EXPECT_STREQ(call.name, "GenerateKeyPair");
    EXPECT_EQ(call.owner, owner);
    EXPECT_EQ(call.reserved[0], 0);
    EXPECT_EQ(call.reserved[1], 0);
}

TEST(KeyManCalls, EnumerationAppendsBehindTheText)
{
    CKeyManDll& dll = GetKeyManDll();
    ASSERT_TRUE(dll.IsLoaded());
    {
        KeyDatabase db;
        const struct {
            uint32_t kind;
            const wchar_t* lines;
        } cases[] = {
            {kKeyKindX509, L"X509=0A0B0C0D CN=Alice, E-mail=alice@example.org\n"},
            {kKeyKindSsh, L"SSH=DEADBEEF ssh-rsa carol@host \u00dc\n"},
        };
        for (const auto& c : cases) {
            cWCS out(L"head\n");
            ASSERT_TRUE(EnumDatabaseKeys(out, 1, c.kind));
            EXPECT_EQ(std::wstring(out.GetBuffer()), std::wstring(L"head\n") + c.lines);
            EXPECT_EQ(out.GetLength(), static_cast<int32_t>(wcslen(out.GetBuffer())));
            const KmTestCall call = LastCall(dll);
            EXPECT_EQ(call.flag, 1);
            EXPECT_EQ(static_cast<uint32_t>(call.mode), c.kind);
        }
        cWCS all;
        ASSERT_TRUE(EnumDatabaseKeys(all, 1, 0));
        const std::wstring text(all.GetBuffer());
        EXPECT_NE(text.find(L"PGP=1122334455667788 Bob <bob@example.org>\n"), std::wstring::npos);
        EXPECT_EQ(text.find(L"Bob public"), std::wstring::npos); // secret keys only with flag 1
        EXPECT_EQ(std::count(text.begin(), text.end(), L'\n'), 3);
    }
    // An empty database: true, nothing appended.
    TempTree empty(L"emptydb");
    EnvVar env(L"GS_KEYMAN_DB", empty.root);
    cWCS out(L"head");
    EXPECT_TRUE(EnumDatabaseKeys(out, 1, kKeyKindSsh));
    EXPECT_EQ(std::wstring(out.GetBuffer()), L"head");
}

TEST(KeyManCalls, SshPrivateKeySection)
{
    ASSERT_TRUE(GetKeyManDll().IsLoaded());
    const std::string section = std::string("\x12\x34\x56\x78\x12\x34\x56\x78", 8) + SshString("ssh-rsa") +
                                SshString(std::string(64, '\x5a')) + SshString("comment") + "\x01\x02\x03";
    struct Case {
        const char* name;
        std::string file;
        int32_t result;
    };
    std::string badCheck = section;
    badCheck[7] ^= 1;
    const Case cases[] = {
        {"plain", OpenSshFile("none", section), 0},
        {"check words differ", OpenSshFile("none", badCheck), 1},
        {"encrypted", OpenSshFile("aes256-ctr", section), 4},
        {"not a key", "-----BEGIN OPENSSH PRIVATE KEY-----\n!!\n-----END OPENSSH PRIVATE KEY-----\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output is as long as the input, as its callers allocate it.
        std::vector<uint8_t> out(c.file.size(), 0xcc);
        uint32_t outLength = static_cast<uint32_t>(out.size());
        const int32_t r = CallSshParsePrivateKey(out.data(), &outLength,
                                                 reinterpret_cast<const uint8_t*>(c.file.data()),
                                                 static_cast<uint32_t>(c.file.size()), "unused");
        EXPECT_EQ(r, c.result);
        if (r == 0) {
            ASSERT_EQ(outLength, section.size());
            EXPECT_EQ(std::memcmp(out.data(), section.data(), section.size()), 0);
            EXPECT_EQ(out[section.size()], 0xcc); // nothing past the section
        }
        const KmTestCall call = LastCall(GetKeyManDll());
        EXPECT_EQ(call.reserved[0], 0);
        EXPECT_EQ(call.reserved[1], 0);
    }
}

// ---- the binding's lock ----

TEST(KeyManLock, EachCallTakesTheBindingsLock)
{
    KeyDatabase db;
    CKeyManDll& dll = GetKeyManDll();
    ASSERT_TRUE(dll.IsLoaded());
    const uint8_t id[4] = {0xde, 0xad, 0xbe, 0xef};
    std::atomic<int> finished{0};
    std::thread worker;
    {
        cAutoLock hold(dll.GetLock(), L"test", __LINE__);
        worker = std::thread([&] {
            cSecureBuffer block;
            uint32_t kind = 0;
            if (CallGetPKBlockByID(nullptr, id, 4, true, &block, &kind, nullptr) && Bytes(block) == db.ssh)
                finished = 1;
            else
                finished = 2;
        });
        Sleep(300);
        EXPECT_EQ(finished.load(), 0); // waits for the lock
    }
    worker.join();
    EXPECT_EQ(finished.load(), 1);

    // Many threads at once: every call gets its own intact result.
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                cSecureBuffer block;
                uint32_t kind = 0;
                cWCS text;
                const bool ssh = ((t + i) & 1) != 0;
                const uint8_t x509Id[4] = {0x0a, 0x0b, 0x0c, 0x0d};
                if (!CallGetPKBlockByID(nullptr, ssh ? id : x509Id, 4, true, &block, &kind, &text))
                    continue;
                cWCS list;
                if (Bytes(block) == (ssh ? db.ssh : db.x509) && kind == (ssh ? kKeyKindSsh : kKeyKindX509) &&
                    EnumDatabaseKeys(list, 1, kKeyKindSsh) && std::wstring(list.GetBuffer()).rfind(L"SSH=DEADBEEF", 0) == 0)
                    ++good;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(good.load(), 6 * 25);
    EXPECT_EQ(LiveStrings(dll), 0);
    EXPECT_EQ(dll.getLastError(), 0);
}

// ---- unloading at process exit ----

// Run in a process of its own by the test below.
TEST(DISABLED_KeyManExit, BindsAndExits) { ASSERT_TRUE(GetKeyManDll().IsLoaded()); }

TEST(KeyManExit, ModuleIsUnloadedWhenTheProcessEnds)
{
    TempTree tree(L"exit");
    const std::wstring log = tree.root + L"\\unload.log";
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + exe +
                           L"\" --gtest_also_run_disabled_tests --gtest_filter=DISABLED_KeyManExit.BindsAndExits";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    BOOL started;
    {
        EnvVar env(L"GS_KEYMAN_UNLOAD_LOG", log);
        started = CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    }
    ASSERT_TRUE(started);
    ASSERT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(code, 0u);
    HANDLE f = CreateFileW(log.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE) << "the module was not released at exit";
    char buf[64] = {};
    DWORD got = 0;
    ReadFile(f, buf, sizeof buf - 1, &got, nullptr);
    CloseHandle(f);
    EXPECT_EQ(std::string(buf, got), "unloaded\n");
}
