// The RSA private operation as the decoding makes it (CRT with blinding and
// the check of its result), on keys that bench/bignum_vs_openssl.py makes
// with OpenSSL and names in GS_BENCH_RSA_KEYS (a folder holding
// rsa2048.p8.der and rsa4096.p8.der).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CertificateLib/asn1/X509.h"
#include "CertificateLib/pubkey/Rsa.h"

namespace {

RsaPrivateKey* loadKey(int bits)
{
    const char* dir = std::getenv("GS_BENCH_RSA_KEYS");
    if (!dir)
        return nullptr;
    std::ifstream f(std::string(dir) + "/rsa" + std::to_string(bits) + ".p8.der", std::ios::binary);
    const std::vector<uint8_t> der((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Pkcs8PrivateKeyInfo info;
    RsaPrivateKey* key = nullptr;
    if (der.empty() || info.Parse(der.data(), static_cast<int32_t>(der.size())) != CR_OK ||
        rsa_privateKeyFromPkcs8(&key, info) != CR_OK)
        return nullptr;
    return key;
}

void BM_Rsa_PrivateOp(benchmark::State& state)
{
    const int bits = static_cast<int>(state.range(0));
    RsaPrivateKey* key = loadKey(bits);
    if (!key) {
        state.SkipWithError("no key: set GS_BENCH_RSA_KEYS (bench/bignum_vs_openssl.py does)");
        return;
    }
    const int32_t L = rsa_modulusBytes(key->bits);
    std::vector<uint8_t> in(static_cast<size_t>(L), 0x5A), out(static_cast<size_t>(L));
    in[0] = 0; // below n
    for (auto _ : state) {
        if (rsa_privateOp(key, in.data(), L, out.data(), L, 0) != CR_OK) {
            state.SkipWithError("private operation failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    rsa_freePrivateKey(&key);
}

} // namespace

BENCHMARK(BM_Rsa_PrivateOp)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
