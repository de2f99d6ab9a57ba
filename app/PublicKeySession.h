// The session key of a public-key encrypted session-key packet (tag 1),
// found with the decoding's secret keys: those the list holds, or those the
// secret-key sources obtain for the packet's key ID.
#pragma once
#include <cstdint>

#include "CertificateLib/CryptoResult.h"
#include "support/WideString.h"

class cDecodeUi;
class SecretKeyList;
struct SessionCipher;

// CR_OK with cipher created and info "Decoded by secret key: <%s>" with the
// key's name; CR_WRONG_KEY when no secret key was obtained; else a library
// code. Shows the wait window while keys are fetched and tried, and hides it
// again.
CryptoResult DecodePublicKeySession(cDecodeUi* ui, const uint8_t* body, int32_t bodyLength, SecretKeyList& keys,
                                    SessionCipher& cipher, cWCSF& info);
