// The decoding job over the library's message walk, and its armoured entry.
#include "app/MessageDecoding.h"

#include <atomic>
#include <cwchar>

#include "CertificateLib/PasswordBuffer.h"
#include "CertificateLib/openpgp/PgpArmor.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "app/PublicKeySession.h"
#include "app/SecretKeyList.h"
#include "resources/resource.h"

// ------------------------------------------------------------ decompression

namespace {

// Asks whether to go past a buffer of this size; true for Yes.
bool AskContinueDecompressing(void* context, uint64_t bytes)
{
    cDecodeUi* ui = static_cast<cDecodeUi*>(context);
    // With no interface there is nobody to ask, so the answer is no and the limit stands.
    if (!ui)
        return false;
    cWCStr size;
    // The 64-bit size goes in as its low and high halves: 5 GiB, 0x140000000, is passed as
    // 0x40000000 and 1.
    const wchar_t* sizeText =
        size.FormatByteSize(static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes >> 32), false);
    cWCStr text;
    text.Format(L"Decompressed package exceeds %s\nDo you want to continue decompressing?", sizeText);
    // Anything but IDYES counts as no, including the 0 a message box returns when it cannot be
    // shown.
    return ui->ShowMessage(nullptr, text.GetBuffer(), L"Decompress data",
                           MB_SYSTEMMODAL | MB_ICONQUESTION | MB_YESNO) == IDYES;
}

// The caller's format for a prompt text: formatted with the part when it
// holds a '%', taken as it is otherwise, and the part itself without one.
void PromptText(cWCStr& out, const cWCStr& format, const cWCStr& part)
{
    // With a '%' the caller's text is used as a format with one string argument: L"Open: %s" and
    // part L"abc" give L"Open: abc". A format without '%' drops the part.
    if (format.GetLength() > 0 && std::wcschr(format.GetBuffer(), L'%'))
        out.Format(format.GetBuffer(), part.GetBuffer());
    else if (format.GetLength() > 0)
        out.Assign(format.GetBuffer());
    else
        out.Assign(part.GetBuffer());
}

} // namespace

CryptoResult DecompressMessageData(cSecureBuffer& out, const uint8_t* body, int32_t length, cDecodeUi* ui)
{
    // ui travels as the untyped context and is cast back in AskContinueDecompressing, so it must
    // be passed as a cDecodeUi pointer.
    return pgp_decompressBody(out, body, length, AskContinueDecompressing, ui);
}

// ------------------------------------------------------------ cDecodeJob

cDecodeJob::cDecodeJob(cWCS* out, const uint8_t* message, int32_t length, const wchar_t* caption,
                       const wchar_t* info, int32_t cp, cDecodeUi* userInterface, SessionCipher& cipher,
                       SecretKeyList& keys)
    : cMessageDecoder(cipher), outText(out), messageBytes(message), messageLength(length), codePage(cp),
      ui(userInterface), secretKeys(keys)
{
    // A null format leaves the member empty, which makes PromptText fall back to the resource
    // text.
    if (caption)
        captionFormat.Assign(caption);
    if (info)
        infoFormat.Assign(info);
}

bool cDecodeJob::RunDecoding()
{
    if (ui)
        ui->ShowWaitWindow(false);
    cSecureBuffer literal;
    // The result is held rather than acted on at once, so that the keys and the session cipher are
    // released on success, failure and cancel alike.
    const CryptoResult rc = DecodeMessage(messageBytes, messageLength, literal);
    // The secret keys gathered for this decoding end with it.
    secretKeys.Clear();
    session.Release();
    // A cancel is tested before the general failure check, which would otherwise turn it into
    // false and bring up an error message.
    if (rc == kPromptCancelled) {
        cancelled = 1;
        return true;
    }
    if (rc != CR_OK || literal.length <= 0 || !outText)
        return false;

    const uint8_t* data = nullptr;
    int32_t dataLen = 0;
    // The caller's code page is the starting value; the conversion below uses whatever cp holds
    // after the literal packet has been read.
    uint32_t cp = static_cast<uint32_t>(codePage);
    if (pgp_readLiteral(&data, &dataLen, &cp, nullptr, nullptr, nullptr, literal.data, literal.length) != CR_OK)
        return false;
    // A literal packet with no data is a success that appends nothing.
    if (dataLen > 0) {
        const int32_t before = outText->GetLength();
        outText->AppendMbs(reinterpret_cast<const char*>(data), dataLen, static_cast<int32_t>(cp));
        // Growth of the output is the test for a successful conversion: if it held 10 units before
        // and still holds 10 after non-empty data, the job fails.
        if (outText->GetLength() == before)
            return false;
    }
    return true;
}

CryptoResult cDecodeJob::HandlePublicKeySession(const uint8_t* body, int32_t bodyLength)
{
    return DecodePublicKeySession(ui, body, bodyLength, secretKeys, session, infoText);
}

CryptoResult cDecodeJob::HandleSymmetricSession(const uint8_t* body, int32_t bodyLength)
{
    cWCStr info, caption, part;
    if (ui) {
        ui->LoadText(IDS_SESSION_KEY_PACKET, part);
        PromptText(info, infoFormat, part);
        ui->LoadText(IDS_ENTER_PASSWORD, part);
        PromptText(caption, captionFormat, part);
    }
    cPasswordBuffer password;
    const CryptoResult rc =
        AskUntilOpened(ui, caption.GetBuffer(), info.GetBuffer(), password, [&](cPasswordBuffer& p) {
            // The wait cursor covers just the attempt to open the session, and is taken back
            // before the result is returned, whether or not the password fitted.
            ui->SetWaitCursor(true);
            const CryptoResult opened = OpenSymmetricSession(body, bodyLength, p.Text());
            ui->SetWaitCursor(false);
            return opened;
        });
    if (rc != CR_OK)
        return rc;
    if (ui)
        ui->LoadText(IDS_DECODED_BY_PASSWORD, infoText);
    else
        infoText.Assign(L"");
    return CR_OK;
}

bool cDecodeJob::RetryAfterQuickCheck()
{
    // A key from a public-key session packet would only be found again; a
    // password gets a few new tries.
    if (SessionTag() != PGP_TAG_SKESK || restarts >= kMaxPasswordRestarts)
        return false;
    if (ui)
        ui->ShowPasswordInvalid();
    return true;
}

bool cDecodeJob::ContinueDecompressing(uint64_t bytes) { return AskContinueDecompressing(ui, bytes); }

// ------------------------------------------------------------ entry

namespace {

DecodeJobRunner g_runner = nullptr;
cDecodeUi* g_decodeUi = nullptr;

// Set while a decoding runs: the wait dialog's modal loop still dispatches
// the host's timers, hot keys and hand-over messages, which must not start
// a second one.
std::atomic<bool> g_decodeRunning{false};

struct RunningMark {
    // exchange returns the old value, so the first caller gets false and takes the mark. A nested
    // caller gets true, and its destructor then leaves the flag to the one that owns it.
    bool taken = !g_decodeRunning.exchange(true);
    ~RunningMark()
    {
        if (taken)
            g_decodeRunning.store(false);
    }
};

// result is also 1 after a cancelled prompt, because RunDecoding returns true for it; cancelled
// has to be looked at first.
void RunOnThisThread(HWND, cDecodeJob& job) { job.result = job.RunDecoding() ? 1 : 0; }

} // namespace

bool DearmorText(cSecureBuffer& message, const wchar_t* text, int32_t length)
{
    if (!text || length <= 0)
        return false;
    // The 8-bit copy of the text is needed only to find the armour.
    cMbsBuf narrow(text, length, false, -1);
    const char* bytes = narrow.GetData();
    const int32_t n = narrow.GetLength();
    return bytes && n > 0 && pgp_dearmorMessage(message, bytes, n);
}

void SetDecodeJobRunner(DecodeJobRunner runner) { g_runner = runner; }
void SetDecodeUi(cDecodeUi* ui) { g_decodeUi = ui; }
cDecodeUi* GetDecodeUi() { return g_decodeUi; }

bool DecodeArmouredText(HWND owner, cWCS& out, const wchar_t* text, int32_t length, cWCS* infoOut,
                        const wchar_t* captionFormat, const wchar_t* infoFormat, int32_t codePage, bool* cancelled)
{
    // Cleared before the early returns, so the caller reads a definite value on every path.
    if (cancelled)
        *cancelled = false;
    if (!text || length <= 0 || !g_decodeUi)
        return false;
    // Held until this function returns, so the mark spans the whole run of the job.
    const RunningMark running;
    if (!running.taken)
        return false;
    cSecureBuffer message;
    if (!DearmorText(message, text, length) || message.length <= 0)
        return false;

    // The job keeps a pointer to the message bytes and to out, not copies. A runner must therefore
    // finish the job before it returns, even when it uses another thread.
    cDecodeJob job(&out, message.data, message.length, captionFormat, infoFormat, codePage, g_decodeUi);
    (g_runner ? g_runner : RunOnThisThread)(owner, job);
    if (job.cancelled) {
        if (cancelled)
            *cancelled = true;
        return true;
    }
    if (job.result && infoOut)
        infoOut->Assign(job.infoText.GetBuffer(), job.infoText.GetLength());
    return job.result != 0;
}

bool DecodeTextAndReport(HWND owner, cWCS& out, const wchar_t* text, int32_t length, cWCS* infoOut,
                         const wchar_t* captionFormat, const wchar_t* infoFormat, int32_t codePage, bool* cancelled)
{
    // A cancel comes back as true and stays silent, while a call refused because another decoding
    // is running gets the error message like any other failure.
    if (DecodeArmouredText(owner, out, text, length, infoOut, captionFormat, infoFormat, codePage, cancelled))
        return true;
    cWCStr message, caption;
    cDecodeUi* ui = g_decodeUi;
    if (ui) {
        ui->LoadText(IDS_DECODE_ERROR, message);
        ui->LoadText(IDS_PRODUCT_NAME, caption);
        ui->ShowMessage(owner, message.GetBuffer(), caption.GetBuffer(), MB_OK);
    } else {
        LoadModuleText(IDS_DECODE_ERROR, message);
        LoadModuleText(IDS_PRODUCT_NAME, caption);
        // A handle that no longer names a window is replaced by null, since MessageBoxW fails with
        // an invalid owner and the error would go unseen.
        MessageBoxW(owner && IsWindow(owner) ? owner : nullptr, message.GetBuffer(), caption.GetBuffer(), MB_OK);
    }
    return false;
}
