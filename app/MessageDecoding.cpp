#include "app/MessageDecoding.h"
#include "app/SecretKeys.h"

#include <atomic>
#include <cstring>
#include <cwchar>

#include "CertificateLib/CompressAlgs/CompressAlg.h"
#include "CertificateLib/PasswordBuffer.h"
#include "CertificateLib/openpgp/PgpArmor.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "CertificateLib/openpgp/PgpPacket.h"
#include "resources/resource.h"

SessionCipher g_sessionCipher;

// ------------------------------------------------------------ SessionCipher

CryptoResult SessionCipher::Create(SymAlgId id, const uint8_t* key, size_t keyLength)
{
    Release();
    cSymAlg* created = nullptr;
    const CryptoResult rc = sym_create(&created, id, key, keyLength);
    if (rc != CR_OK) {
        sym_destroy(created);
        return rc;
    }
    alg = created;
    return CR_OK;
}

void SessionCipher::Release()
{
    cSymAlg* old = alg;
    alg = nullptr;
    sym_destroy(old);
}

// ------------------------------------------------------------ cDecodeUi

namespace {

HMODULE g_resourceModule = nullptr;
DecodeJobRunner g_runner = nullptr;
cDecodeUi* g_decodeUi = nullptr;

HMODULE OwnModule()
{
    HMODULE m = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &m);
    return m;
}

} // namespace

void SetDecodeResourceModule(HMODULE module) { g_resourceModule = module; }
HMODULE GetDecodeResourceModule() { return g_resourceModule ? g_resourceModule : OwnModule(); }

bool LoadDecodeText(uint32_t id, cWCS& out)
{
    out.Assign(L"", 0);
    HMODULE m = GetDecodeResourceModule();
    const wchar_t* text = nullptr;
    // With a zero length LoadStringW hands out the read-only resource text.
    const int n = LoadStringW(m, id, reinterpret_cast<LPWSTR>(&text), 0);
    if (n <= 0 || !text)
        return false;
    out.Assign(text, n);
    return out.GetLength() == n;
}

int cDecodeUi::ShowMessage(HWND owner, const wchar_t* text, const wchar_t* caption, uint32_t flags)
{
    return MessageBoxW(owner && IsWindow(owner) ? owner : nullptr, text, caption, flags);
}

void cDecodeUi::ShowWaitWindow(bool show)
{
    if (waitWindow && IsWindow(waitWindow))
        ShowWindow(waitWindow, show ? SW_SHOW : SW_HIDE);
}

void cDecodeUi::SetWaitCursor(bool on)
{
    if (on) {
        HCURSOR previous = SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
        if (!savedCursor_)
            savedCursor_ = previous;
    } else if (savedCursor_) {
        SetCursor(savedCursor_);
        savedCursor_ = nullptr;
    }
}

bool cDecodeUi::LoadText(uint32_t id, cWCS& out) { return LoadDecodeText(id, out); }

// ------------------------------------------------------------ decompression

namespace {

// The size of the complete packets at the start of data: a packet that the
// data cuts short, or bytes that begin no packet, end the count.
int32_t CompletePacketsSize(const uint8_t* data, int32_t length)
{
    int32_t complete = 0;
    while (complete < length) {
        int32_t pos = complete;
        uint8_t tag = 0;
        uint8_t partial = 0;
        do {
            int32_t headerLen = 0;
            int32_t bodyLen = 0;
            if (pos >= length ||
                pgp_readPacketHeader(&tag, &headerLen, &bodyLen, &partial, data + pos, length - pos) != CR_OK)
                return complete;
            if (bodyLen < 0)
                bodyLen = length - pos - headerLen; // indeterminate: the rest
            pos += headerLen + bodyLen;
        } while (partial);
        complete = pos;
    }
    return complete;
}

// Asks whether to go past a buffer of this size; true for Yes.
bool AskContinueDecompressing(cDecodeUi* ui, uint64_t bytes)
{
    if (!ui)
        return false;
    cWCStr size;
    const wchar_t* sizeText =
        size.FormatByteSize(static_cast<uint32_t>(bytes), static_cast<uint32_t>(bytes >> 32), false);
    cWCStr text;
    text.Format(L"Decompressed package exceeds %s\nDo you want to continue decompressing?", sizeText);
    return ui->ShowMessage(nullptr, text.GetBuffer(), L"Decompress data",
                           MB_SYSTEMMODAL | MB_ICONQUESTION | MB_YESNO) == IDYES;
}

} // namespace

CryptoResult DecompressMessageData(cSecureBuffer& out, const uint8_t* body, int32_t length, cDecodeUi* ui)
{
    uint8_t algorithm = 0;
    const uint8_t* data = nullptr;
    int32_t dataLen = 0;
    CryptoResult rc = pgp_readCompressedHeader(&algorithm, &data, &dataLen, body, length);
    if (rc != CR_OK)
        return rc;

    // The buffer size lives in 64 bits and never exceeds what a buffer (and
    // the packet walker's int lengths) can hold.
    const uint64_t kLargest = static_cast<uint64_t>(INT32_MAX);
    uint64_t factor = 1;
    cSecureBuffer buffer;
    for (;;) {
        const uint64_t size = factor * kDecompressUnit;
        if (size > kLargest || !buffer.Alloc(static_cast<size_t>(size)))
            return CR_NO_MEMORY_BN;
        uint32_t produced = static_cast<uint32_t>(size);
        const uint32_t zr = cmp_decompressById(algorithm, buffer.data, &produced, data, static_cast<uint32_t>(dataLen));
        if (zr == cae_ok) {
            if (produced > size)
                return CR_BAD_CHECK;
            buffer.length = static_cast<int32_t>(produced);
            break;
        }
        if (zr == cae_bufferTooSmall) {
            if (factor > kDecompressAskFactor && !AskContinueDecompressing(ui, size))
                return CR_BUFFER_TOO_SMALL;
            factor *= 2;
            continue;
        }
        if (zr == cae_noMemory || zr == cae_notSupported || zr == cae_unknownAlgorithm)
            return static_cast<CryptoResult>(zr);
        // A cut or damaged stream: keep the complete packets it gave; none
        // at all is a failure.
        if (produced > size)
            return CR_BAD_CHECK;
        const int32_t complete = CompletePacketsSize(buffer.data, static_cast<int32_t>(produced));
        if (complete <= 0)
            return CR_NOT_A_PACKET;
        // The cut packet's bytes are dropped: wipe them, as the buffer
        // wipes only up to its length on release.
        mem_wipe(buffer.data + complete, static_cast<size_t>(buffer.length - complete));
        buffer.length = complete;
        break;
    }
    if (buffer.length > 0 && out.Append(buffer.data, static_cast<size_t>(buffer.length)) == 0)
        return CR_NO_MEMORY_BN;
    return CR_OK;
}

// ------------------------------------------------------------ cDecodeJob

cDecodeJob::cDecodeJob(cWCS* out, const uint8_t* message, int32_t length, const wchar_t* caption,
                       const wchar_t* info, int32_t cp, cDecodeUi* userInterface)
    : outText(out), messageBytes(message), messageLength(length), codePage(cp), ui(userInterface)
{
    if (caption)
        captionFormat.Assign(caption);
    if (info)
        infoFormat.Assign(info);
}

void cDecodeJob::ShowPasswordInvalid()
{
    if (!ui)
        return;
    cWCStr text, caption;
    ui->LoadText(IDS_PASSWORD_INVALID, text);
    ui->LoadText(IDS_PRODUCT_NAME, caption);
    ui->ShowMessage(ui->GetOwner(), text.GetBuffer(), caption.GetBuffer(), MB_ICONINFORMATION);
}

bool cDecodeJob::RunDecoding()
{
    if (ui)
        ui->ShowWaitWindow(false);
    cSecureBuffer literal;
    const CryptoResult rc = DecodeMessage(messageBytes, messageLength, literal);
    // The secret keys gathered for this decoding end with it.
    g_secretKeys.Clear();
    if (rc == kPromptCancelled) {
        g_sessionCipher.Release();
        cancelled = 1;
        return true;
    }
    g_sessionCipher.Release();
    if (rc != CR_OK || literal.length <= 0 || !outText)
        return false;

    const uint8_t* data = nullptr;
    int32_t dataLen = 0;
    uint32_t cp = static_cast<uint32_t>(codePage);
    if (pgp_readLiteral(&data, &dataLen, &cp, nullptr, nullptr, nullptr, literal.data, literal.length) != CR_OK)
        return false;
    if (dataLen > 0) {
        const int32_t before = outText->GetLength();
        outText->AppendMbs(reinterpret_cast<const char*>(data), dataLen, static_cast<int32_t>(cp));
        if (outText->GetLength() == before)
            return false;
    }
    return true;
}

CryptoResult cDecodeJob::DecodeMessage(const uint8_t* data, int32_t length, cSecureBuffer& out)
{
    // A cipher left from elsewhere must not stand in for this message's key.
    g_sessionCipher.Release();
    sessionSource = kSessionNone;
    restarts = 0;
    inner_ = false;
    if (!data || length <= 0)
        return CR_PACKET_TOO_SHORT;

    cSecureBuffer collected;
    int32_t pos = 0;
    while (pos < length) {
        int32_t consumed = 0;
        const CryptoResult rc = ReadPacket(data + pos, length - pos, &consumed, collected);
        if (rc == CR_NOT_A_PACKET)
            break;
        if (rc == CR_QUICK_CHECK_FAILED) {
            // A key from a public-key session packet would only be found
            // again; a password gets a few new tries.
            if (sessionSource != kSessionPassword || restarts >= kMaxPasswordRestarts)
                return rc;
            ShowPasswordInvalid();
            ++restarts;
            g_sessionCipher.Release();
            sessionSource = kSessionNone;
            collected.Clear();
            pos = 0;
            continue;
        }
        if (rc != CR_OK)
            return rc;
        if (consumed <= 0 || consumed > length - pos)
            return CR_PACKET_TOO_SHORT;
        pos += consumed;
    }
    if (collected.length <= 0)
        return CR_PACKET_TOO_SHORT;
    const int blockSize = g_sessionCipher.HasObject() ? sym_getBlockSize(g_sessionCipher.alg) : 0;
    if (blockSize < 8)
        return CR_BAD_CHECK;

    const uint8_t* plain = nullptr;
    int32_t plainLen = 0;
    CryptoResult rc = pgp_checkSeipdPlaintext(&plain, &plainLen, blockSize, collected.data, collected.length);
    if (rc != CR_OK)
        return rc;
    inner_ = true;
    rc = ReadInnerData(plain, plainLen, out);
    inner_ = false;
    return rc;
}

namespace {

CryptoResult FirstTag(const uint8_t* data, int32_t length, uint8_t* tag)
{
    int32_t headerLen = 0;
    int32_t bodyLen = 0;
    uint8_t partial = 0;
    return pgp_readPacketHeader(tag, &headerLen, &bodyLen, &partial, data, length);
}

} // namespace

CryptoResult cDecodeJob::ReadInnerData(const uint8_t* data, int32_t length, cSecureBuffer& out)
{
    uint8_t tag = 0;
    CryptoResult rc = FirstTag(data, length, &tag);
    if (rc != CR_OK)
        return rc;
    cSecureBuffer compressed;
    cSecureBuffer decompressed;
    int32_t consumed = 0;
    if (tag == PGP_TAG_COMPRESSED) {
        rc = ReadPacket(data, length, &consumed, compressed);
        if (rc != CR_OK)
            return rc;
        rc = DecompressMessageData(decompressed, compressed.data, compressed.length, ui);
        if (rc != CR_OK)
            return rc;
        compressed.Free();
        data = decompressed.data;
        length = decompressed.length;
        rc = FirstTag(data, length, &tag);
        if (rc != CR_OK)
            return rc;
        // Only a literal packet may stand inside the compressed one.
        if (tag != PGP_TAG_LITERAL)
            return CR_BAD_CHECK;
    }
    if (tag != PGP_TAG_LITERAL)
        return CR_BAD_CHECK;
    return ReadPacket(data, length, &consumed, out);
}

CryptoResult cDecodeJob::ReadPacket(const uint8_t* data, int32_t length, int32_t* consumed, cSecureBuffer& out)
{
    if (!consumed)
        return CR_BAD_ARGUMENT;
    *consumed = 0;
    if (!data || length <= 0)
        return CR_NOT_A_PACKET;

    // First pass: the chunk headers, the packet's extent and body size.
    uint8_t tag = 0;
    uint8_t partial = 0;
    int32_t pos = 0;
    int32_t total = 0;
    int32_t chunks = 0;
    const uint8_t* firstBody = nullptr;
    do {
        if (pos >= length)
            return CR_PACKET_TOO_SHORT; // a partial chunk with nothing behind it
        int32_t headerLen = 0;
        int32_t bodyLen = 0;
        const CryptoResult rc = pgp_readPacketHeader(&tag, &headerLen, &bodyLen, &partial, data + pos, length - pos);
        if (rc != CR_OK)
            return rc;
        if (bodyLen < 0)
            bodyLen = length - pos - headerLen;
        if (headerLen <= 0 || bodyLen < 0 || bodyLen > length - pos - headerLen)
            return CR_PACKET_TOO_SHORT;
        if (chunks == 0)
            firstBody = data + pos + headerLen;
        pos += headerLen + bodyLen;
        total += bodyLen; // within length, so no overflow
        ++chunks;
    } while (partial);
    *consumed = pos;
    if (chunks == 1)
        return HandlePacket(tag, firstBody, total, out);

    // Second pass: the chunks gathered into one body.
    cSecureBuffer gathered;
    if (total > 0 && !gathered.Reserve(static_cast<size_t>(total)))
        return CR_NO_MEMORY_OBJECT;
    partial = 0;
    pos = 0;
    do {
        uint8_t t = 0;
        int32_t headerLen = 0;
        int32_t bodyLen = 0;
        pgp_readPacketHeader(&t, &headerLen, &bodyLen, &partial, data + pos, length - pos);
        if (bodyLen < 0)
            bodyLen = length - pos - headerLen;
        if (bodyLen > 0)
            gathered.Append(data + pos + headerLen, static_cast<size_t>(bodyLen));
        pos += headerLen + bodyLen;
    } while (partial);
    if (gathered.length != total)
        return CR_NO_MEMORY_OBJECT;
    return HandlePacket(tag, gathered.data, gathered.length, out);
}

CryptoResult cDecodeJob::HandlePacket(uint8_t tag, const uint8_t* body, int32_t bodyLength, cSecureBuffer& out)
{
    switch (tag) {
    case PGP_TAG_PKESK:
        if (inner_)
            return CR_WRONG_KEY;
        // One session key is enough: later session packets are passed over.
        if (g_sessionCipher.HasObject())
            return CR_OK;
        {
            const CryptoResult rc = HandlePublicKeySession(body, bodyLength);
            if (rc == CR_OK && g_sessionCipher.HasObject())
                sessionSource = kSessionSecretKey;
            // No key for this recipient: another session packet may follow.
            if (rc == CR_WRONG_KEY)
                return CR_OK;
            return rc;
        }
    case PGP_TAG_SKESK:
        if (inner_)
            return CR_WRONG_KEY;
        if (g_sessionCipher.HasObject())
            return CR_OK;
        return HandleSymmetricSession(body, bodyLength);
    case PGP_TAG_SEIPD:
        if (inner_)
            return CR_WRONG_KEY;
        return HandleEncryptedData(body, bodyLength, out);
    case PGP_TAG_COMPRESSED:
    case PGP_TAG_LITERAL:
        // At the top level these are never trusted: the text must come from
        // the decrypted and checked data.
        if (!inner_)
            return CR_OK;
        out.Clear();
        if (bodyLength > 0 && out.Append(body, static_cast<size_t>(bodyLength)) == 0)
            return CR_NO_MEMORY_OBJECT;
        return CR_OK;
    default:
        return CR_WRONG_KEY;
    }
}

CryptoResult cDecodeJob::HandleSymmetricSession(const uint8_t* body, int32_t bodyLength)
{
    int32_t keySize = 0;
    CryptoResult rc = pgp_readSkesk(nullptr, nullptr, &keySize, body, bodyLength, nullptr);
    if (rc != CR_BUFFER_TOO_SMALL)
        return rc == CR_OK ? CR_PACKET_TOO_SHORT : rc; // 0: no key bytes at all
    if (keySize <= 0)
        return CR_PACKET_TOO_SHORT;
    cSecureBuffer key;
    if (!key.Alloc(static_cast<size_t>(keySize)))
        return CR_NO_MEMORY_OBJECT;

    cWCStr info, caption, part;
    if (ui) {
        ui->LoadText(IDS_SESSION_KEY_PACKET, part);
        if (infoFormat.GetLength() > 0 && std::wcschr(infoFormat.GetBuffer(), L'%'))
            info.Format(infoFormat.GetBuffer(), part.GetBuffer());
        else if (infoFormat.GetLength() > 0)
            info.Assign(infoFormat.GetBuffer());
        else
            info.Assign(part.GetBuffer());
        ui->LoadText(IDS_ENTER_PASSWORD, part);
        if (captionFormat.GetLength() > 0 && std::wcschr(captionFormat.GetBuffer(), L'%'))
            caption.Format(captionFormat.GetBuffer(), part.GetBuffer());
        else if (captionFormat.GetLength() > 0)
            caption.Assign(captionFormat.GetBuffer());
        else
            caption.Assign(part.GetBuffer());
    }

    cPasswordBuffer password;
    uint8_t algorithm = 0;
    int32_t keyLen = 0;
    for (;;) {
        if (!ui || !ui->AskPassword(caption.GetBuffer(), info.GetBuffer(), password))
            return kPromptCancelled;
        ui->SetWaitCursor(true);
        keyLen = keySize;
        algorithm = 0;
        rc = pgp_readSkesk(&algorithm, key.data, &keyLen, body, bodyLength, password.Text());
        ui->SetWaitCursor(false);
        // A wrong password shows up as an algorithm that is not a usable
        // cipher (number 0 copies and has no block), or a key of a length
        // the algorithm does not take.
        if (rc == CR_OK && (algorithm == SYM_PLAINTEXT || !sym_isSupported(algorithm) ||
                            sym_getBlockSizeById(algorithm) < 8 || keyLen != sym_getKeySizeById(algorithm, nullptr)))
            rc = CR_BAD_PASSWORD;
        if (rc == CR_OK)
            break;
        if (rc != CR_BAD_PASSWORD)
            return rc;
        ShowPasswordInvalid();
    }
    rc = g_sessionCipher.Create(algorithm, key.data, static_cast<size_t>(keyLen));
    if (rc != CR_OK)
        return rc;
    sessionSource = kSessionPassword;
    if (ui)
        ui->LoadText(IDS_DECODED_BY_PASSWORD, infoText);
    else
        infoText.Assign(L"");
    return CR_OK;
}

CryptoResult cDecodeJob::HandleEncryptedData(const uint8_t* body, int32_t bodyLength, cSecureBuffer& out)
{
    cSymAlg* cipher = g_sessionCipher.alg;
    const int blockSize = cipher ? sym_getBlockSize(cipher) : 0;
    if (blockSize < 8)
        return CR_BAD_CHECK;
    if (!body || bodyLength < 1)
        return CR_PACKET_TOO_SHORT;
    if (body[0] != 1)
        return CR_BAD_CHECK;
    const int32_t n = bodyLength - 1;
    if (n < blockSize + 2)
        return CR_BAD_CHECK;

    cSecureBuffer plain;
    if (!plain.Alloc(static_cast<size_t>(n)))
        return CR_NO_MEMORY;
    CryptoResult rc = sym_cfbInit(cipher, nullptr);
    // The prefix and its check first, so a wrong key costs one block.
    const int32_t head = blockSize + 2;
    if (rc == CR_OK)
        rc = sym_cfbDecrypt(cipher, plain.data, body + 1, static_cast<size_t>(head));
    if (rc != CR_OK)
        return rc;
    if (plain.data[blockSize - 2] != plain.data[blockSize] || plain.data[blockSize - 1] != plain.data[blockSize + 1])
        return CR_QUICK_CHECK_FAILED;
    if (n > head)
        rc = sym_cfbDecrypt(cipher, plain.data + head, body + 1 + head, static_cast<size_t>(n - head));
    if (rc != CR_OK)
        return rc;
    if (out.length == 0)
        out.Swap(plain);
    else if (out.Append(plain.data, static_cast<size_t>(n)) == 0)
        return CR_NO_MEMORY;
    return CR_OK;
}

// ------------------------------------------------------------ entry

namespace {

// Set while a decoding runs: the wait dialog's modal loop still dispatches
// the host's timers, hot keys and hand-over messages, which must not start
// a second one.
std::atomic<bool> g_decodeRunning{false};

struct RunningMark {
    bool taken = !g_decodeRunning.exchange(true);
    ~RunningMark()
    {
        if (taken)
            g_decodeRunning.store(false);
    }
};

void RunOnThisThread(HWND, cDecodeJob& job)
{
    job.result = job.RunDecoding() ? 1 : 0;
    g_sessionCipher.Release();
}

} // namespace

void SetDecodeJobRunner(DecodeJobRunner runner) { g_runner = runner; }
void SetDecodeUi(cDecodeUi* ui) { g_decodeUi = ui; }
cDecodeUi* GetDecodeUi() { return g_decodeUi; }

bool DecodeArmouredText(HWND owner, cWCS& out, const wchar_t* text, int32_t length, cWCS* infoOut,
                        const wchar_t* captionFormat, const wchar_t* infoFormat, int32_t codePage)
{
    if (!text || length <= 0 || !g_decodeUi)
        return false;
    const RunningMark running;
    if (!running.taken)
        return false;
    cMbsBuf narrow(text, length, false, -1);
    const char* bytes = narrow.GetData();
    const int32_t byteLen = narrow.GetLength();
    if (!bytes || byteLen <= 0)
        return false;
    cSecureBuffer message;
    if (!pgp_dearmor(message, bytes, byteLen, kArmorPgpMessage.begin, kArmorPgpMessage.end, nullptr, nullptr) &&
        !pgp_dearmor(message, bytes, byteLen, kArmorEncodedMessage.begin, kArmorEncodedMessage.end, nullptr,
                     nullptr))
        return false;
    if (message.length <= 0)
        return false;

    cDecodeJob job(&out, message.data, message.length, captionFormat, infoFormat, codePage, g_decodeUi);
    (g_runner ? g_runner : RunOnThisThread)(owner, job);
    if (job.cancelled)
        return true;
    if (job.result && infoOut)
        infoOut->Assign(job.infoText.GetBuffer(), job.infoText.GetLength());
    return job.result != 0;
}

bool DecodeTextAndReport(HWND owner, cWCS& out, const wchar_t* text, int32_t length, cWCS* infoOut,
                         const wchar_t* captionFormat, const wchar_t* infoFormat, int32_t codePage)
{
    if (DecodeArmouredText(owner, out, text, length, infoOut, captionFormat, infoFormat, codePage))
        return true;
    cWCStr message, caption;
    cDecodeUi* ui = g_decodeUi;
    if (ui) {
        ui->LoadText(IDS_DECODE_ERROR, message);
        ui->LoadText(IDS_PRODUCT_NAME, caption);
        ui->ShowMessage(owner, message.GetBuffer(), caption.GetBuffer(), MB_OK);
    } else {
        LoadDecodeText(IDS_DECODE_ERROR, message);
        LoadDecodeText(IDS_PRODUCT_NAME, caption);
        MessageBoxW(owner && IsWindow(owner) ? owner : nullptr, message.GetBuffer(), caption.GetBuffer(), MB_OK);
    }
    return false;
}
