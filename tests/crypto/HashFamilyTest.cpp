// Keccak-512 (original padding), Whirlpool (ISO/IEC 10118-3) and Skein-512
// (version 1.3): published vectors, padding boundaries, piecewise feeding,
// Whirlpool's bit-string input and its large-update split, and Skein's other
// output lengths.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/crypto/HashTestUtil.h"
#include "CertificateLib/SecureMem.h"
#include "CertificateLib/hashes/HashAlg.h"
#include "CertificateLib/hashes/HashCores.h"

namespace {

// Checks Keccak-512, Whirlpool and Skein-512 against fixed hex digests at two levels. The vector
// tests work through the hash object: makeHash supplies it, digestOf hashes in a single call,
// piecewise resets one object and feeds it in fragments, and hex turns the output into the
// lower-case text held in the tables. The core tests mostly go beneath that object, calling init,
// update and final on a context in a SecureBlock and reading its fields after those calls. Input
// bytes come largely from pattern, whose shorter results are prefixes of its longer ones, so a
// message is fully identified by its length.
std::string hex(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        // High nibble first, so the byte 0x0D gives "0d" and the text reads in byte order, as the
        // tables do.
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

using hashtest::makeHash;

// Hashes data in one call on a new object, so no state carries over from an earlier digest. A
// missing object yields a text that matches no digest, which makes the caller's comparison fail
// instead of crashing here.
std::string digestOf(HashAlgId id, const void* data, uint32_t len)
{
    const cHashAlgHandle h = makeHash(id);
    if (!h.get())
        return "no object";
    // 64 bytes fit the three algorithms used through the object, which all give 512-bit digests
    // here; a shorter or longer one would need another size in both places.
    uint8_t out[64];
    EXPECT_EQ(hash_digest(h.get(), out, data, len), CR_OK);
    return hex(out, 64);
}

// Feeds msg in pieces of the given sizes, repeated, with an empty Update
// between every two pieces; returns the digest.
std::string piecewise(cHashAlg* obj, const uint8_t* msg, uint32_t len, const std::vector<uint32_t>& sizes)
{
    // The reset lets callers reuse one object after an earlier Final. It also means that a len of
    // 0 is tested as a reset followed directly by Final, since the loop below then does not run.
    EXPECT_EQ(hash_reset(obj), CR_OK);
    uint32_t at = 0;
    // Sizes are taken cyclically until len bytes are used. With {71, 1} and len 145 the pieces are
    // 71, 1, 71, 1 and a last 71 cut to 1. The list must hold at least one nonzero size: an empty
    // list would divide by zero, and zeros alone would never advance at.
    for (size_t k = 0; at < len; ++k) {
        uint32_t n = sizes[k % sizes.size()];
        // Comparing with the remainder, not at + n with len, keeps the sum from wrapping in 32
        // bits.
        if (n > len - at)
            n = len - at;
        EXPECT_EQ(hash_update(obj, msg + at, n), CR_OK);
        // The empty call also follows the last piece, when the buffer may be exactly full, so an
        // Update of zero bytes must not process, pad or drop what is pending.
        EXPECT_EQ(hash_update(obj, msg + at, 0), CR_OK);
        at += n;
    }
    uint8_t out[64];
    EXPECT_EQ(hash_final(obj, out), CR_OK);
    return hex(out, 64);
}

// Builds a deterministic message starting 13, 180, 91. Because 167 is odd, the values modulo 256
// repeat only after 256 bytes, so neighbouring blocks differ and a swapped, skipped or repeated
// block changes the digest. Changing the formula invalidates the digests in the boundary and Skein
// length tables.
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 167 + 13);
    return v;
}

// ------------------------------------------------------- published vectors

// Whirlpool: the NESSIE / ISO/IEC 10118-3 set. Keccak-512: the designers'
// empty-message value and further digests under the submission's padding.
// Skein-512-512: the Skein 1.3 paper's one-, 64- and 128-byte messages
// (bytes counting down from 0xFF) and the empty message.
struct Published {
    HashAlgId id;
    // Read as a C string, so a message here cannot contain a zero byte.
    const char* msg;
    // The number of times msg is joined to itself: "1234567890" with 8 is an 80-byte message, long
    // enough to cross a 64-byte block.
    unsigned repeat;
    const char* digest;
};
const Published kPublished[] = {
    {HASH_WHIRLPOOL, "", 1,
     "19fa61d75522a4669b44e39c1d2e1726c530232130d407f89afee0964997f7a7"
     "3e83be698b288febcf88e3e03c4f0757ea8964e59b63d93708b138cc42a66eb3"},
    {HASH_WHIRLPOOL, "a", 1,
     "8aca2602792aec6f11a67206531fb7d7f0dff59413145e6973c45001d0087b42"
     "d11bc645413aeff63a42391a39145a591a92200d560195e53b478584fdae231a"},
    {HASH_WHIRLPOOL, "abc", 1,
     "4e2448a4c6f486bb16b6562c73b4020bf3043e3a731bce721ae1b303d97e6d4c"
     "7181eebdb6c57e277d0e34957114cbd6c797fc9d95d8b582d225292076d4eef5"},
    {HASH_WHIRLPOOL, "message digest", 1,
     "378c84a4126e2dc6e56dcc7458377aac838d00032230f53ce1f5700c0ffb4d3b"
     "8421557659ef55c106b4b52ac5a4aaa692ed920052838f3362e86dbd37a8903e"},
    {HASH_WHIRLPOOL, "abcdefghijklmnopqrstuvwxyz", 1,
     "f1d754662636ffe92c82ebb9212a484a8d38631ead4238f5442ee13b8054e41b"
     "08bf2a9251c30b6a0b8aae86177ab4a6f68f673e7207865d5d9819a3dba4eb3b"},
    {HASH_WHIRLPOOL, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "526b2394d85683e24b29acd0fd37f7d5027f61366a1407262dc2a6a345d9e240"
     "c017c1833db1e6db6a46bd444b0c69520c856e7c6e9c366d150a7da3aeb160d1"},
    {HASH_WHIRLPOOL, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "dc37e008cf9ee69bf11f00ed9aba26901dd7c28cdec066cc6af42e40f82f3a1e"
     "08eba26629129d8fb7cb57211b9281a65517cc879d7b962142c65f5a7af01467"},
    {HASH_WHIRLPOOL, "1234567890", 8,
     "466ef18babb0154d25b9d38a6414f5c08784372bccb204d6549c4afadb601429"
     "4d5bd8df2a6c44e538cd047b2681a51a2c60481e88c5a20b2c2a80cf3a9a083b"},
    {HASH_WHIRLPOOL, "a", 1000000,
     "0c99005beb57eff50a7cf005560ddf5d29057fd86b20bfd62deca0f1ccea4af5"
     "1fc15490eddc47af32bb2b66c34ff9ad8c6008ad677f77126953b226e4ed8b01"},
    {HASH_KECCAK512, "", 1,
     "0eab42de4c3ceb9235fc91acffe746b29c29a8c366b7c60e4e67c466f36a4304"
     "c00fa9caf9d87976ba469bcbe06713b435f091ef2769fb160cdab33d3670680e"},
    {HASH_KECCAK512, "a", 1,
     "9c46dbec5d03f74352cc4a4da354b4e9796887eeb66ac292617692e765dbe400"
     "352559b16229f97b27614b51dbfbbb14613f2c10350435a8feaf53f73ba01c7c"},
    {HASH_KECCAK512, "abc", 1,
     "18587dc2ea106b9a1563e32b3312421ca164c7f1f07bc922a9c83d77cea3a1e5"
     "d0c69910739025372dc14ac9642629379540c17e2a65b19d77aa511a9d00bb96"},
    {HASH_KECCAK512, "a", 1000000,
     "5cf53f2e556be5a624425ede23d0e8b2c7814b4ba0e4e09cbbf3c2fac7056f61"
     "e048fc341262875ebc58a5183fea651447124370c1ebf4d6c89bc9a7731063bb"},
    {HASH_SKEIN512, "", 1,
     "bc5b4c50925519c290cc634277ae3d6257212395cba733bbad37a4af0fa06af4"
     "1fca7903d06564fea7a2d3730dbdb80c1f85562dfcc070334ea4d1d9e72cba7a"},
    {HASH_SKEIN512, "\xff", 1,
     "71b7bce6fe6452227b9ced6014249e5bf9a9754c3ad618ccc4e0aae16b316cc8"
     "ca698d864307ed3e80b6ef1570812ac5272dc409b5a012df2a579102f340617a"},
};

// Hashes each table row twice, once as a joined string in a single call and once with an Update
// per repetition, and expects the same digest from both. A disagreement between the two points to
// buffering, while a shared wrong result points to the algorithm or its padding.
TEST(HashFamilyVectors, PublishedDigests)
{
    for (const Published& v : kPublished) {
        std::string msg;
        for (unsigned i = 0; i < v.repeat; ++i)
            msg += v.msg;
        const std::string tag = std::to_string(v.id) + " \"" + std::string(v.msg).substr(0, 16) +
                                "\" x" + std::to_string(v.repeat);
        EXPECT_EQ(digestOf(v.id, msg.data(), static_cast<uint32_t>(msg.size())), v.digest) << tag;
        // One Update per repetition (the million 'a' arrive a byte at a time).
        const cHashAlgHandle h = makeHash(v.id);
        // Fatal assertions from here on, so a failing Update ends the test at once instead of
        // reporting up to a million failures.
        ASSERT_NE(h.get(), nullptr);
        // No reset comes before the first Update, so this also requires a newly made object to be
        // ready for data. For the empty message the loop makes one call with length 0.
        for (unsigned i = 0; i < v.repeat; ++i)
            ASSERT_EQ(hash_update(h.get(), v.msg, static_cast<uint32_t>(std::strlen(v.msg))), CR_OK);
        uint8_t out[64];
        ASSERT_EQ(hash_final(h.get(), out), CR_OK);
        EXPECT_EQ(hex(out, 64), v.digest) << tag;
    }
}

// Skein 1.3 paper: 64 and 128 bytes counting down from 0xFF. The 64-byte
// message is one full block held back for Final.
TEST(HashFamilyVectors, SkeinFullBlockMessages)
{
    // One buffer serves both messages: bytes 0xFF down to 0xC0 form the 64-byte one, and going on
    // to 0x80 gives the 128-byte one.
    uint8_t msg[128];
    for (int i = 0; i < 128; ++i)
        msg[i] = static_cast<uint8_t>(0xFF - i);
    EXPECT_EQ(digestOf(HASH_SKEIN512, msg, 64),
              "45863ba3be0c4dfc27e75d358496f4ac9a736a505d9313b42b2f5eada79fc17f"
              "63861e947afb1d056aa199575ad3f8c9a3cc1780b5e5fa4cae050e989876625b");
    EXPECT_EQ(digestOf(HASH_SKEIN512, msg, 128),
              "91cca510c263c4ddd010530a33073309628631f308747e1bcbaa90e451cab92e"
              "5188087af4188773a332303e6667a7a210856f742139000071f48e8ba2a5adb7");
}

// ------------------------------------------------------ padding boundaries

// The first len bytes of pattern(); digests from pycryptodome's Keccak,
// OpenSSL's Whirlpool and Botan's Skein-512 at development time. Lengths
// around Keccak's 72-byte rate and the 64-byte blocks of the others, and
// Whirlpool's 32-byte length field.
struct Boundary {
    HashAlgId id;
    // Must not exceed the 300 bytes the test generates. For Keccak, 71 leaves one byte for
    // padding, while 72 fills the block and forces a block of padding alone; 143 to 145 repeat
    // this one block later. For Whirlpool, 31 bytes plus the padding byte and the 32-byte length
    // fill 64 exactly, so 32 is the first length to need a second block.
    uint32_t len;
    const char* digest;
};
const Boundary kBoundaries[] = {
    {HASH_KECCAK512, 0, "0eab42de4c3ceb9235fc91acffe746b29c29a8c366b7c60e4e67c466f36a4304c00fa9caf9d87976ba469bcbe06713b435f091ef2769fb160cdab33d3670680e"},
    {HASH_KECCAK512, 1, "d468328aff2e12ba57060bfb6e13aff9d3581fc94b67246b0f7525d4da8d384a91889806aaad36049fd802ffd9b8f3f0f620d68326e4cdd9f63b31273a81d518"},
    {HASH_KECCAK512, 71, "5b923114fae586bc70abc8e4dc444a46a4576832cb11b8b1dbaf6d9e80cbbb8078a70d67bac2f710da8eeb9d1a1e1601e3c076558d2247370d641acec9ef9f5b"},
    {HASH_KECCAK512, 72, "11b7f747d1c96c1f8cbffd254ffc99038808d3fb8145adc977b8714b3cb78b9d9c4ab63f7d983e2ffbf0665976aaba1670dba21335b0f45375e0f22844faed74"},
    {HASH_KECCAK512, 73, "9fb2590f5ce40bc22646fff04f958615c800bcccc633730b266a26c7f24bd33442af87d8e0a0796d81c56adaef6f373bba74fbbfedf5c3aaf84debe0ca7a40e7"},
    {HASH_KECCAK512, 143, "72fcf6c8af11cd664e0427345fc658dded3ecb3a56d0c58d9cfd2c9148ee7d09934c37a7ce67af99126e3314447ce81d7b849e6ebe10a7b99e99274ba7d8cda0"},
    {HASH_KECCAK512, 144, "793300f46bb4c532b941850b9c04fe48af772831ae3f725099c7a859da105a6802c2b1fd6bcf7ce7373a494de24caa844760babd4cd282a66c4ac8d7c13b73d6"},
    {HASH_KECCAK512, 145, "33e3b50741e9dc049ddbd714ddfad5e11d93c5590cce9f1723e31eeac874bc2255b9ccee39510d3a5bde9f1b8d0bbbf2b06070c0afccf630bbaeb9e07bd07053"},
    {HASH_KECCAK512, 300, "031ea4d7bb587437826accb05312a2e1f364cd9c7c9968bda83bd600f428f6d2f93c179c7a1128b8589a57e2a923a8b3fdf448e2e865c709b42f7b09704b8690"},
    {HASH_WHIRLPOOL, 0, "19fa61d75522a4669b44e39c1d2e1726c530232130d407f89afee0964997f7a73e83be698b288febcf88e3e03c4f0757ea8964e59b63d93708b138cc42a66eb3"},
    {HASH_WHIRLPOOL, 1, "6ad3ecab5b6f1c6a9256fa22fde02fb7c6fe331c7e193f8b87ac24963c6aede4cccca1b29ea41c9872030dc97cd9e45c5050dca185e77b573cde1c460772f503"},
    {HASH_WHIRLPOOL, 31, "30bd07e11fb3edaeb22d7b5940dcdbf4ab04f75b2c47763cb3dc93ce777e41cc73618f092c42f919e2ffcb7690940269112561d3496c5d532ec372272705f1d5"},
    {HASH_WHIRLPOOL, 32, "ff4f0f2a43dd446ce7b1a56ec07239818a658c97d1a46268e363ca0ea2c64520ad677e711bf96af307354fee641d176c1d7e87f1dcb3cb05c67e8d5c8a7d013a"},
    {HASH_WHIRLPOOL, 33, "5243eb51a909055f448822d4b1dda4e21dc78793e82ed66f2db7ad00de1b1da379d68d5a8c154724e895381fb58576a3b9584edf66514a0a4b45cd1d6d09513b"},
    {HASH_WHIRLPOOL, 63, "63aa015a9acc491c8cb9b3eaa53f047be79fd4f83dbbfff7c56c8c8f4317c2a587ba9fa9517d9dd9e01fff08bac3c6f1763862f9fa60ee9e436531e6c9791cac"},
    {HASH_WHIRLPOOL, 64, "0838ed80fe36910c24f3c0e158c8d972625b46d836ba47bbbbcba48cbf35ea83daff2ffa4c315dd11207772e3eb8339c2428682d687d338348af2fb6a3059f5c"},
    {HASH_WHIRLPOOL, 65, "63b17031fd7db8819063b90bd7da08c3796cf2ce83747266dbde11bb9807156311a44c68ffce4e8bc7f6abbc4b6014907d31ec6cc1be033013760e01ec0144d3"},
    {HASH_WHIRLPOOL, 127, "6b09574971c073a7ab6b4ea67eb731a6ebf427b9013399cc5ed5c008c40492b5902120e4919e323c57b056eb75c94162e1206b472437ba4565d2d15ece173d10"},
    {HASH_WHIRLPOOL, 128, "3bca25b38be1941c90d79e4361c590a52170f9cad4b1b6da4d7844a0dc00eafc9e3722545304ded6b91ffcc6e6d78a31130664b1e99d892b81b347c3fc4a45d1"},
    {HASH_WHIRLPOOL, 300, "dcbe8930f33ecaec9b48347378acb323ab59191c7790e7216213134cba521a4fddb4a9458a87ab506a9f0e8100e3dba837db179dcb6c098976221a52e2d51372"},
    {HASH_SKEIN512, 0, "bc5b4c50925519c290cc634277ae3d6257212395cba733bbad37a4af0fa06af41fca7903d06564fea7a2d3730dbdb80c1f85562dfcc070334ea4d1d9e72cba7a"},
    {HASH_SKEIN512, 1, "5dcf3f6e50a7960221f35a01bdcc3e72fcb5e99e5a3747ae94196a0ecc61179e528e1d3e141759596db440a17ebeefd6270710c20519f9c09a2bb3673a213d62"},
    {HASH_SKEIN512, 31, "0f084baec78fa2e827c1ce7a141eb101589b1bbe22c82b417f28eb2ea878b841ff24d1a6a8f5f3b4e44dd094078207370ca30178ef06bd42d582e1b00e6cbca3"},
    {HASH_SKEIN512, 32, "0e1eb739b5959d247ee67c4eb6b1be4031869b5f97ca30040758dbb99d95f803e4722a78fc1f2ad7664a7af81ba5cfbdac41040f5164b10216aa871eb78d9b86"},
    {HASH_SKEIN512, 33, "3640af160569262144d62288ebd5c386ead34ef8ea9a8653fd121a8083dcb9e046cab61035bda73a928e4dd971f0469ea810d32ea6f392dc983ad6fc8cf76a54"},
    {HASH_SKEIN512, 63, "7361034b6a7c8d46d315f3434aeb1f29fc47a5bc86120b34fa524394b9c945c656f7c13df33f0069cff9b4e9a025ef66e5237cbfeac6117c940f8d14454e577e"},
    {HASH_SKEIN512, 64, "a584e66e9d21dfbd84aac49314502c95d4b3a9fccfcb7ad55209f1bf2561465fc9bd27088b5746f8d35e3c92a8e78ef757a378f1ca80ccc923019617b7cbda0e"},
    {HASH_SKEIN512, 65, "ee64819f4cd7bc84c2af1fb895b04cab6f127140f869a8e5b8eb51848df008dba8cf6c7c8f34781b0a63cdb53da44b4e43f3bb96838e30198b271e4362beea94"},
    {HASH_SKEIN512, 127, "dc4e3d11b0142056a77b3a1d0ff7b90bfca5e1f0cc4c3b532633caef66038b16c2838a8ab2b62ab844b616d75b7d75e79da5748596670eb8bf3cbe004e2cc69b"},
    {HASH_SKEIN512, 128, "59fcd6afabdb4bded8a7c53b7a598f7a6f0550a7ed1af5a7f6654cb9ac8b52dbe453f7cb06f801010fb4e11730dfe0def55bf5a83e861e7f38ddd742881fbd85"},
    {HASH_SKEIN512, 129, "f93c8e16f5d4df04f469a0b0d0d5c8184b45e865305831e15bc7416808dc613a5a120c512771365f54cf1fafcfb3de6e03570e3e3855197cf77c6ab04dc5a259"},
    {HASH_SKEIN512, 300, "3809f41f824d206130644f0980b1249ab7deb0225d1ecbe9383d368242414dc454251c89458189c0ffcb621f9162ac336709386597e5e819c999502ef84ec9ed"},
};

TEST(HashFamilyVectors, PaddingBoundariesInOneCallAndInPieces)
{
    const std::vector<uint8_t> msg = pattern(300);
    // Chosen to stop just before, on and just after block edges: 71 + 1 and 65 + 7 meet Keccak's
    // 72, 31 + 33 and 63 + 1 meet 64. The sizes 128 and 200 cover pieces longer than a block, and
    // {72, 0} adds empty pieces of its own. With 300 bytes, {3, 61, 128, 200} feeds 3, 61, 128 and
    // then the remaining 108.
    const std::vector<std::vector<uint32_t>> splits = {
        {1}, {71, 1}, {72, 0}, {73}, {31, 33}, {63, 1, 64}, {64}, {65, 7}, {3, 61, 128, 200},
    };
    for (const Boundary& b : kBoundaries) {
        const std::string tag = std::to_string(b.id) + "/" + std::to_string(b.len);
        EXPECT_EQ(digestOf(b.id, msg.data(), b.len), b.digest) << tag;
        const cHashAlgHandle h = makeHash(b.id);
        ASSERT_NE(h.get(), nullptr);
        // The same object runs all the splits, so state left behind by one Final and not cleared
        // by the reset would spoil the next digest. The first sizes all differ, which is why s[0]
        // is enough to name a split in the failure text.
        for (const auto& s : splits)
            EXPECT_EQ(piecewise(h.get(), msg.data(), b.len, s), b.digest) << tag << " split " << s[0];
    }
}

// ---------------------------------------------------------------- Keccak

TEST(HashFamilyCores, KeccakFinalPadsIntoTheStateAndLeavesIt)
{
    // Recomputes the last step of Keccak by hand and compares the whole state, not just the
    // digest, with what keccak512_final leaves.
    SecureBlock<Keccak512State> st(1);
    ASSERT_TRUE(st);
    EXPECT_EQ(keccak512_init(nullptr), 1);
    // At position 71 both padding bits share one byte (0x81); the state after
    // Final is the permuted block, whose first lanes are the digest.
    const std::vector<uint8_t> msg = pattern(71);
    ASSERT_EQ(keccak512_init(st.get()), 0);
    ASSERT_EQ(keccak512_update(st.get(), msg.data(), 71), 0);
    EXPECT_EQ(st.get()->position, 71);
    // The copy must be taken before Final. It already holds the 71 message bytes, since update
    // mixes input straight into the lanes and keeps just a position.
    Keccak512State manual = *st.get();
    // Lane 8 covers bytes 64 to 71 with the lowest byte first, so byte 71 is its top byte, hence
    // the shift by 56. The value 0x81 joins the opening padding bit 0x01 with the closing bit 0x80
    // of the 72-byte block.
    manual.lanes[8] ^= 0x81ull << 56;
    keccak_f1600(&manual);
    uint8_t out[64];
    ASSERT_EQ(keccak512_final(st.get(), out), 0);
    EXPECT_EQ(std::memcmp(manual.lanes, st.get()->lanes, sizeof manual.lanes), 0);
    // Comparing raw memory relies on lanes being stored lowest byte first, as on a little-endian
    // machine.
    EXPECT_EQ(std::memcmp(out, manual.lanes, 64), 0);
    mem_wipe(&manual, sizeof manual);
}

// --------------------------------------------------------------- Whirlpool

TEST(HashFamilyCores, WhirlpoolTakesBitStrings)
{
    // 3 bits, 800 bits onto the unaligned buffer, 5 bits: the same string of
    // 808 bits as the 101 bytes assembled here, and the same digest.
    const std::vector<uint8_t> q = pattern(100);
    const uint8_t head = 0x05, tail = 0x16; // 101, 10110
    std::vector<uint8_t> whole(101);
    // Joins the bit strings with the most significant bit first. The three bits 101 become 0xA0,
    // and q[0] = 13 adds its top five bits, 00001, giving 0xA1.
    whole[0] = static_cast<uint8_t>((head << 5) | (q[0] >> 3));
    for (int i = 1; i < 100; ++i)
        whole[i] = static_cast<uint8_t>((q[i - 1] << 5) | (q[i] >> 3));
    // After 3 + 800 bits, three bits of q[99] spill into this last byte, and the five tail bits
    // fill it exactly, so the byte-wise digest needs no partial byte.
    whole[100] = static_cast<uint8_t>((q[99] << 5) | tail);

    SecureBlock<WhirlpoolContext> ctx(1);
    ASSERT_TRUE(ctx);
    EXPECT_EQ(whirlpool_init(nullptr), 1);
    ASSERT_EQ(whirlpool_init(ctx.get()), 0);
    // Only the low bits of a partial first byte count.
    const uint8_t headByte = 0xF8 | head, tailByte = 0xE0 | tail;
    // The second argument counts bits, not bytes, so the 100 bytes of q are passed as 800.
    whirlpool_update(&headByte, 3, ctx.get());
    whirlpool_update(q.data(), 800, ctx.get());
    whirlpool_update(&tailByte, 5, ctx.get());
    uint8_t bits[64];
    whirlpool_final(ctx.get(), bits);
    EXPECT_EQ(hex(bits, 64), digestOf(HASH_WHIRLPOOL, whole.data(), 101));
    // The length field is in bits: 808 = 0x328.
    EXPECT_EQ(ctx.get()->bitLength[30], 0x03);
    EXPECT_EQ(ctx.get()->bitLength[31], 0x28);
    // Final leaves the position at 32, where the length field begins. The 101 bytes leave 37 in
    // the second block, already past that point, so the length goes into a third block.
    EXPECT_EQ(ctx.get()->bufferPos, 32);
}

TEST(HashFamilyCores, WhirlpoolByteFeederSplitsIntoPieces)
{
    // Small pieces stand in for the 2^28-byte ones of the hash object: the
    // digest does not change however the feeder cuts the input.
    const std::vector<uint8_t> msg = pattern(300);
    const std::string whole = digestOf(HASH_WHIRLPOOL, msg.data(), 300);
    // The nonzero sizes are all below 300, so each makes the feeder cut at least once; 299 leaves
    // a single byte for the second piece. A piece of 0 must also be accepted and give the same
    // digest.
    for (uint32_t piece : {1u, 7u, 63u, 64u, 65u, 299u, 0u}) {
        SecureBlock<WhirlpoolContext> ctx(1);
        ASSERT_TRUE(ctx);
        whirlpool_init(ctx.get());
        EXPECT_EQ(whirlpool_updateBytes(ctx.get(), msg.data(), 300, piece), 0);
        uint8_t out[64];
        whirlpool_final(ctx.get(), out);
        EXPECT_EQ(hex(out, 64), whole) << piece;
    }
    // A piece stays below 2^29 bytes, whose bit count would not fit 32 bits.
    EXPECT_LT(kWhirlpoolMaxPiece, 1u << 29);
    // A multiple of the 64-byte block leaves the buffer as full as it was before the piece, so
    // cutting a large input does not shift its block alignment.
    EXPECT_EQ(kWhirlpoolMaxPiece % 64u, 0u);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The test is nested because a compiler without
// that macro could not parse the call, even behind a defined() check on the same line.
#define GS_HASHFAM_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC's way of reporting it. If both branches apply, repeating an identical definition is allowed.
#define GS_HASHFAM_SANITIZED 1
#endif

#if !defined(_WIN32) && !defined(GS_HASHFAM_SANITIZED)
// One Update of 2^29 + 5 zero bytes (a bit count above 32 bits) against
// OpenSSL's digest of the same bytes. A few seconds natively; left out of
// the sanitizer and Wine runs.
TEST(HashFamilyCores, WhirlpoolOneUpdateOfHalfAGigabyte)
{
    // The byte count still fits the uint32_t length, but eight times it is 2^32 + 40. A bit count
    // cut to 32 bits would record just 40, so the digest exposes a split that is missing or loses
    // the carry.
    const size_t n = (size_t(1) << 29) + 5;
    // calloc's pages are zero without being written first.
    std::unique_ptr<uint8_t, void (*)(void*)> zeros(static_cast<uint8_t*>(std::calloc(n, 1)), std::free);
    ASSERT_TRUE(zeros);
    EXPECT_EQ(digestOf(HASH_WHIRLPOOL, zeros.get(), static_cast<uint32_t>(n)),
              "1bfbbb401c43a14cf81b1867da6e565edcd9216039fe3053b4038e11c8d65d98"
              "9f282b3947f0cc584d65a03001011aff1e3922ab9cca326ea922399513e9264b");
}
#endif

// ----------------------------------------------------------------- Skein

// Other output lengths through the core: 224, 256 and 384 start from
// precomputed values, 160 and 128 from a processed configuration block.
// Digests of "abc" and of 65 pattern bytes from Botan's Skein-512(n).
struct SkeinLength {
    // The output length in bits is part of what Skein hashes, so a shorter digest is not a prefix
    // of a longer one: for "abc", 224 starts 0c71 and 256 starts 0977. The hex strings have bits /
    // 4 characters.
    uint32_t bits;
    const char* abc;
    const char* pattern65;
};
const SkeinLength kSkeinLengths[] = {
    {224, "0c71f7dda7e1fb752544c93e821c2a0a1f991a694db5f60fd48de904",
     "f5f0ce1892e7272867f0de168e4aab9a8d53c13bc5babc1fc0665834"},
    {256, "0977b339c3c85927071805584d5460d8f20da8389bbe97c59b1cfac291fe9527",
     "b30ddd5f580ca66a152f92cca0b0e7c846f12a41a2cdeeec3676e9a62c7762ce"},
    {384, "b4329745321c8f6b788a04526dad856b4a87f510ee496b743f61b048209fc3261c1ebbb8a35040a7ff58c34378c4536c",
     "4a8a2b9195353b01bf45225c282a358ccb20c533e5d78fd4c38e1d05a5a4fe2ef1e5d182c140533fc8daea6a0bbd5c6c"},
    {160, "a603e7cd34c4338c4cb8ce6074020c78ad005b19",
     "c5783447cfa444b05c8ffd966b7013a6736f720e"},
    {128, "60f13d823e75630e6538315d1672291e",
     "5d254ab6cf66711fc82d67cdc2fcf301"},
};

// Runs one message through the Skein core at the given output length and returns that many bits as
// hex, checking that final writes nothing beyond them. The buffer limits bits to 640.
std::string skeinCore(uint32_t bits, const uint8_t* msg, uint32_t len)
{
    SecureBlock<SkeinContext> ctx(1);
    if (!ctx)
        return "no context";
    std::memset(ctx.get(), 0, sizeof(SkeinContext));
    EXPECT_EQ(skein512_init(ctx.get(), bits), 0);
    // Two pieces: a partial block, then the rest.
    const uint32_t first = len < 10 ? len : 10;
    EXPECT_EQ(skein512_update(ctx.get(), msg, first), 0);
    EXPECT_EQ(skein512_update(ctx.get(), msg + first, len - first), 0);
    uint8_t out[80];
    // The fill marks untouched bytes. At 160 bits the digest takes 20 bytes, and bytes 20 to 79
    // must still be 0xA5 after final, which catches a core that writes its full 64-byte block.
    std::memset(out, 0xA5, sizeof out);
    EXPECT_EQ(skein512_final(ctx.get(), out), 0);
    const size_t bytes = (bits + 7) / 8;
    for (size_t i = bytes; i < sizeof out; ++i)
        EXPECT_EQ(out[i], 0xA5) << bits << " wrote past the digest";
    return hex(out, bytes);
}

TEST(HashFamilyCores, SkeinOtherOutputLengths)
{
    const std::vector<uint8_t> p = pattern(65);
    for (const SkeinLength& s : kSkeinLengths) {
        // The length 3 leaves out the string's terminating zero.
        EXPECT_EQ(skeinCore(s.bits, reinterpret_cast<const uint8_t*>("abc"), 3), s.abc) << s.bits;
        EXPECT_EQ(skeinCore(s.bits, p.data(), 65), s.pattern65) << s.bits;
    }
}

// Update cannot know whether more data follows, and Skein marks the last message block with a
// flag, so a block that ends the input so far has to wait even when it is full.
TEST(HashFamilyCores, SkeinKeepsTheLastFullBlockForFinal)
{
    SecureBlock<SkeinContext> ctx(1);
    ASSERT_TRUE(ctx);
    std::memset(ctx.get(), 0, sizeof(SkeinContext));
    skein512_init(ctx.get(), 512);
    const std::vector<uint8_t> msg = pattern(128);
    skein512_update(ctx.get(), msg.data(), 128);
    // One block processed, the second held back with the first flag cleared.
    EXPECT_EQ(ctx.get()->buffered, 64u);
    // Counts the bytes already processed, so the 64 still in the buffer are not included although
    // 128 were passed in.
    EXPECT_EQ(ctx.get()->T0, 64u);
    // 48 is Skein's type value for message blocks, kept in the low six bits of the top byte. The
    // first-block and final-block flags sit in the two bits above it, and both must be zero at
    // this point.
    EXPECT_EQ(ctx.get()->T1, 48ull << 56);
}

} // namespace
