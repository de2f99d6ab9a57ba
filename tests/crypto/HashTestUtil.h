// Helpers shared by the hash tests.
#pragma once
#include <gtest/gtest.h>

#include "CertificateLib/hashes/HashAlg.h"

namespace hashtest {

// An object made through the registry; a failed creation is reported and
// gives an empty handle.
inline cHashAlgHandle makeHash(HashAlgId id)
{
    cHashAlgHandle h;
    EXPECT_EQ(hash_create(h.out(), id), CR_OK) << "id " << id;
    return h;
}

} // namespace hashtest
