// The Encode command on the module's real password template, driven from a
// helper thread: the password road read back with the password, the
// checks' messages, cancel, and the public-key road with a stored recipient.
#include <gtest/gtest.h>

#include "tests/win32/FastSeeds.h"
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "resources/resource.h"
#include "tests/win32/DialogDriver.h"
#include "app/EncodeCommand.h"
#include "app/KeyManagerApi.h"
#include "app/Module.h"
#include "app/PublicKeyEncoding.h"
#include "support/Instance.h"
#include "tests/crypto/KeyFixtures.h"
#include "tests/peers/MessageKit.h"

namespace {

using dlgtest::click;
using dlgtest::itemText;
using dlgtest::type;
using dlgtest::waitDialog;

class FastSeeds : public fastseeds::FastSeeds {
public:
    FastSeeds() : fastseeds::FastSeeds(false, L"gs_enccmd_seed") {}
};

std::string Utf8(const std::wstring& w)
{
    cMbsBuf b(w.c_str(), static_cast<int32_t>(w.size()), false, 65001);
    return std::string(b.GetData() ? b.GetData() : "", static_cast<size_t>(b.GetByteCount()));
}

std::wstring Text(const cWCS& s) { return std::wstring(s.GetBuffer() ? s.GetBuffer() : L"", s.GetLength()); }

// Every message box goes here instead of the screen.
struct Box {
    std::wstring text, caption;
    UINT flags;
};
std::mutex g_boxLock;
std::vector<Box> g_boxes;
std::atomic<int> g_boxCount{0};

int RecordBox(HWND, const wchar_t* text, const wchar_t* caption, UINT flags)
{
    {
        std::lock_guard<std::mutex> lock(g_boxLock);
        g_boxes.push_back(Box{text ? text : L"", caption ? caption : L"", flags});
    }
    ++g_boxCount;
    return IDOK;
}

class BoxHook {
public:
    BoxHook()
    {
        std::lock_guard<std::mutex> lock(g_boxLock);
        g_boxes.clear();
        g_boxCount = 0;
        SetMessageBoxHookForTest(&RecordBox);
        dlgtest::useModule(true);
        ClearRecipientKey(nullptr);
    }
    ~BoxHook()
    {
        SetMessageBoxHookForTest(nullptr);
        ClearRecipientKey(nullptr);
    }
    std::vector<Box> boxes()
    {
        std::lock_guard<std::mutex> lock(g_boxLock);
        return g_boxes;
    }
};

bool waitBoxes(int count, int ms = 5000)
{
    for (int i = 0; i < ms / 10 && g_boxCount.load() < count; ++i)
        Sleep(10);
    return g_boxCount.load() >= count;
}

const std::wstring kPlain = L"Treffen um 8 Uhr, Gru\u00df \u6771\u4eac\r\n";

// Answers the thread's password prompt (under the owner) with the password
// in both boxes and OK; the prompt's information line goes to *info.
std::thread answerPrompt(DWORD thread, HWND owner, const std::wstring& password, std::wstring* info = nullptr)
{
    return std::thread([=] {
        HWND d = waitDialog(thread, owner);
        if (!d)
            return;
        if (info)
            *info = itemText(d, IDC_PASSWORD_INFO);
        type(d, IDC_PASSWORD_EDIT, password);
        type(d, IDC_PASSWORD_CONFIRM, password);
        click(d, IDOK);
    });
}

TEST(EncodeCommand, PasswordRoadEncodesWithTheTypedPassword)
{
    FastSeeds seeds;
    const std::wstring passwords[] = {
        L"correct horse 17",
        L"\u00e4\u00f6\u00fc\u00df", // four characters, eight bytes of UTF-8
    };
    for (const std::wstring& pw : passwords) {
        SCOPED_TRACE(Utf8(pw));
        BoxHook hook;
        std::wstring info;
        std::thread driver = answerPrompt(GetCurrentThreadId(), nullptr, pw, &info);
        cWCS out;
        const bool ok = EncodeTextAndReport(nullptr, out, kPlain.c_str(), static_cast<int32_t>(kPlain.size()));
        driver.join();
        EXPECT_EQ(info, L"Session key algorithm AES-256");
        ASSERT_TRUE(ok);
        EXPECT_TRUE(hook.boxes().empty());
        const std::string armour = Utf8(Text(out));
        EXPECT_EQ(armour.rfind("-----BEGIN ENCODED MESSAGE-----", 0), 0u);
        const kit::Decoded d = kit::decodeByPassword(armour, Utf8(pw));
        EXPECT_EQ(d.rc, 0);
        EXPECT_TRUE(d.text == Utf8(kPlain));
        EXPECT_NE(kit::decodeByPassword(armour, "another password").rc, 0);
    }
}

TEST(EncodeCommand, ChecksKeepThePromptAndCancelEncodesNothing)
{
    FastSeeds seeds;
    BoxHook hook;
    struct Case {
        std::wstring password, confirm;
        const wchar_t* message;
    };
    const std::wstring cyrillic300(300, L'\u0416'); // its 8-bit form falls back
    const Case cases[] = {
        {L"", L"", L"Password is empty"},
        {L"seven77", L"seven77", L"Password length is too short"},
        {L"password1", L"password2", L"Passwords mismatch"},
        {cyrillic300, cyrillic300, L"Error in checking password."},
    };
    const DWORD me = GetCurrentThreadId();
    std::vector<bool> stillOpen;
    std::thread driver([&] {
        HWND d = waitDialog(me);
        if (!d)
            return;
        int seen = 0;
        for (const Case& c : cases) {
            type(d, IDC_PASSWORD_EDIT, c.password);
            type(d, IDC_PASSWORD_CONFIRM, c.confirm);
            click(d, IDOK);
            waitBoxes(++seen);
            stillOpen.push_back(IsWindow(d) && IsWindowVisible(d));
        }
        click(d, IDCANCEL);
    });
    cWCS out(L"untouched");
    const bool ok = EncodeTextAndReport(nullptr, out, kPlain.c_str(), static_cast<int32_t>(kPlain.size()));
    driver.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(Text(out), L"untouched");
    const std::vector<Box> boxes = hook.boxes();
    ASSERT_EQ(boxes.size(), sizeof(cases) / sizeof(cases[0])) << "cancel shows nothing";
    ASSERT_EQ(stillOpen.size(), boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].text, cases[i].message) << i;
        EXPECT_TRUE(stillOpen[i]) << i;
    }
}

TEST(EncodeCommand, PublicKeyRoadWithTheStoredRecipient)
{
    FastSeeds seeds;
    BoxHook hook;
    const std::vector<uint8_t> ssh = keyfix::load("ssh_rsa_pub.blob");
    RecipientKey& r = GetRecipientKey();
    ASSERT_TRUE(r.block.Assign(ssh.data(), ssh.size()));
    r.kind = kKeyKindSsh;
    cWCS out;
    // No prompt comes: a dialog would block this call until the test times out.
    ASSERT_TRUE(EncodeTextAndReport(nullptr, out, kPlain.c_str(), static_cast<int32_t>(kPlain.size())));
    EXPECT_EQ(Text(out).rfind(L"-----BEGIN ENCODED MESSAGE-----", 0), 0u);
    EXPECT_TRUE(hook.boxes().empty());
}

// With an owner without a caption, and with no owner, the armour has no
// Version header; the empty line that ends the header block still follows
// the marker, on both roads (gpg refuses the armour without it; the peer
// scripts read such messages with gpg, sq and rnp).
TEST(EncodeCommand, BothRoadsEndTheHeaderBlockWithoutACaption)
{
    FastSeeds seeds;
    HWND uncaptioned =
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(uncaptioned);
    const std::string head = "-----BEGIN ENCODED MESSAGE-----\r\n\r\n";
    const std::wstring pw = L"correct horse 17";
    for (HWND owner : {uncaptioned, static_cast<HWND>(nullptr)}) {
        SCOPED_TRACE(owner ? "owner without a caption" : "no owner");
        {
            BoxHook hook;
            std::thread driver = answerPrompt(GetCurrentThreadId(), owner, pw);
            cWCS out;
            const bool ok = EncodeTextAndReport(owner, out, kPlain.c_str(), static_cast<int32_t>(kPlain.size()));
            driver.join();
            ASSERT_TRUE(ok);
            const std::string armour = Utf8(Text(out));
            EXPECT_EQ(armour.rfind(head, 0), 0u) << armour.substr(0, 80);
            EXPECT_EQ(armour.find("Version:"), std::string::npos);
            EXPECT_TRUE(kit::decodeByPassword(armour, Utf8(pw)).text == Utf8(kPlain));
        }
        {
            BoxHook hook;
            const std::vector<uint8_t> ssh = keyfix::load("ssh_rsa_pub.blob");
            RecipientKey& r = GetRecipientKey();
            ASSERT_TRUE(r.block.Assign(ssh.data(), ssh.size()));
            r.kind = kKeyKindSsh;
            cWCS out;
            ASSERT_TRUE(EncodeTextAndReport(owner, out, kPlain.c_str(), static_cast<int32_t>(kPlain.size())));
            const std::string armour = Utf8(Text(out));
            EXPECT_EQ(armour.rfind(head, 0), 0u) << armour.substr(0, 80);
            EXPECT_EQ(armour.find("Version:"), std::string::npos);
            EXPECT_TRUE(hook.boxes().empty());
        }
    }
    DestroyWindow(uncaptioned);
}

TEST(EncodeCommand, PublicKeyFailureIsReportedWithTheOwnersTitle)
{
    FastSeeds seeds;
    BoxHook hook;
    HWND owner = CreateWindowExW(0, L"STATIC", L"Glyphseal Utility", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_TRUE(owner);
    const uint8_t garbage[] = {0, 0, 0, 7, 's', 's', 'h', '-', 'r', 's', 'a', 0xff};
    RecipientKey& r = GetRecipientKey();
    ASSERT_TRUE(r.block.Assign(garbage, sizeof(garbage)));
    r.kind = kKeyKindSsh;
    cWCS out(L"before");
    EXPECT_FALSE(EncodeTextAndReport(owner, out, kPlain.c_str(), static_cast<int32_t>(kPlain.size())));
    EXPECT_EQ(Text(out), L"before");
    const std::vector<Box> boxes = hook.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"Error in decoding text.");
    EXPECT_EQ(boxes[0].caption, L"Glyphseal Utility");
    EXPECT_EQ(boxes[0].flags & (MB_ICONMASK | MB_TYPEMASK), static_cast<UINT>(MB_OK));
    DestroyWindow(owner);
}

} // namespace
