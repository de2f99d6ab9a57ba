#include "app/PublicKeySession.h"

#include <cstring>

#include "CertificateLib/SecureMem.h"
#include "CertificateLib/openpgp/PgpDecoder.h"
#include "CertificateLib/openpgp/PgpMessage.h"
#include "CertificateLib/pubkey/Pka.h"
#include "app/DecodeUi.h"
#include "app/SecretKeyList.h"
#include "app/SecretKeys.h"
#include "resources/resource.h"

CryptoResult DecodePublicKeySession(cDecodeUi* ui, const uint8_t* body, int32_t bodyLength, SecretKeyList& keys,
                                    SessionCipher& cipher, cWCSF& info)
{
    if (ui)
        ui->ShowWaitWindow(true);
    int32_t mpiRun = 0;
    CryptoResult rc = pgp_readPkesk(body, bodyLength, &mpiRun);
    if (rc != CR_OK)
        return rc;
    if (bodyLength < 10 || mpiRun < 0 || mpiRun > bodyLength - 10)
        return CR_PACKET_TOO_SHORT;
    static const uint8_t kZeroId[8] = {};
    const uint8_t* keyId = body + 1;
    const bool hidden = std::memcmp(keyId, kZeroId, 8) == 0;
    const uint8_t* mpis = body + 10;
    // What the sources handed since the user last asked for another key: a
    // key answered No to ("not compatible") and handed again (an X.509 or
    // SSH key by the packet's ID: its zero ID never matches) ends the search
    // instead of asking forever.
    cOfferedKeys offered;
    for (;;) {
        if (!ObtainForKeyId(keys, ui, keyId, hidden, &offered))
            return CR_WRONG_KEY;
        int32_t match = -1;
        if (!hidden && !keys.FindByKeyId(keyId, &match) &&
            (!ui || ui->AskText(IDS_KEY_NOT_COMPATIBLE, MB_YESNO) != IDYES))
            continue;
        rc = CR_WRONG_KEY;
        const uint8_t* sessionKey = nullptr;
        int32_t sessionKeyLength = 0;
        uint8_t algorithm = 0;
        const SecretKeyEntry* opened = nullptr;
        cSecureBuffer block;
        for (int32_t i = match >= 0 ? match : keys.Count() - 1; i >= 0; --i) {
            SecretKeyEntry& e = keys.At(i);
            int32_t need = 0;
            rc = pka_decrypt(e.key, nullptr, &need, mpis, mpiRun);
            // A key that cannot decrypt (a DSA key answers 30) is passed
            // over for the next one, as a key that fails to decrypt is.
            if (rc == CR_BUFFER_TOO_SMALL && need > 0) {
                block.Clear();
                if (!block.Alloc(static_cast<size_t>(need)))
                    return CR_NO_MEMORY_BN;
                int32_t got = need;
                rc = pka_decrypt(e.key, block.data, &got, mpis, mpiRun);
                if (rc == CR_OK && got >= 0 && got <= need) {
                    rc = pgp_decodeSessionKey(&sessionKey, &sessionKeyLength, &algorithm, block.data, got);
                    if (rc == CR_OK && sessionKey && sessionKeyLength > 0) {
                        opened = &e;
                        break;
                    }
                }
            } else if (rc == CR_BUFFER_TOO_SMALL) {
                rc = CR_PKA_FAILED; // no size at all
            }
            sessionKey = nullptr;
            if (match >= 0)
                break;
        }
        if (opened) {
            rc = cipher.Create(algorithm, sessionKey, static_cast<size_t>(sessionKeyLength));
            if (rc != CR_OK)
                return rc;
            cWCStr name;
            name.AssignMbs(opened->Name() ? opened->Name() : "", -1, GetDefaultCodePage());
            const wchar_t* shown = name.GetBuffer() ? name.GetBuffer() : L"";
            if (!ui) {
                info.Assign(shown);
                return CR_OK;
            }
            ui->FormatText(info, IDS_DECODED_BY_SECRET_KEY, L"%s", shown);
            ui->ShowWaitWindow(false);
            return CR_OK;
        }
        if (!ui || ui->AskText(IDS_TRY_ANOTHER_KEY, MB_YESNO) != IDYES)
            return rc;
        keys.Clear();
        offered.Clear();
    }
}
