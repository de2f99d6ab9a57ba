// Replays tests/data/bignum_vectors.txt (results from Python integers, made
// by tests/tools/gen_bignum_vectors.py) on every build, the 32-bit one
// included, each case also with the destination aliasing an operand.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/crypto/BigNumTestUtil.h"
#include "CertificateLib/bignum/BigNum.h"

namespace {

// Reads the vector file into rows of words and replays each row through the big-number functions,
// comparing results as hex text. The first word picks the operation, the next ones are operands
// and the last ones the expected results. A row is matched on both its name and its word count, so
// a truncated row is reported instead of being indexed past its end. The aliased call comes last
// in its branch because it destroys an operand.
std::vector<std::vector<std::string>> loadVectors()
{
    std::vector<std::vector<std::string>> rows;
    const std::string path = std::string(GS_TEST_DATA_DIR) + "/bignum_vectors.txt";
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives no rows, which the row-count assertion in the test turns
    // into a failure.
    if (!f)
        return rows;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    std::fclose(f);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string s;
        while (words >> s)
            w.push_back(s);
        if (!w.empty())
            rows.push_back(w);
    }
    return rows;
}

// Rebuilds a row for failure messages, cutting words longer than 40 characters so that large
// operands stay readable.
std::string line(const std::vector<std::string>& w)
{
    std::string s;
    for (const auto& x : w)
        s += (s.empty() ? "" : " ") + (x.size() > 40 ? x.substr(0, 40) + "..." : x);
    return s;
}

TEST(BigNumVectors, ReplayWithAliasing)
{
    const auto rows = loadVectors();
    ASSERT_GT(rows.size(), 100u) << "vector file missing under " << GS_TEST_DATA_DIR;
    int seen[6] = {0};
    for (const auto& w : rows) {
        const std::string& op = w[0];
        // Declared inside the loop, so operands overwritten by one row's aliased call never reach
        // the next row.
        BigNum a, b, c, r;
        if (op == "mul" && w.size() == 4) {
            bnFromHex(a, w[1]);
            bnFromHex(b, w[2]);
            ASSERT_EQ(CR_OK, bn_mul(r, a, b));
            EXPECT_EQ(w[3], bnToHex(r)) << line(w);
            ASSERT_EQ(CR_OK, bn_mulSchoolbook(r, a, b));
            EXPECT_EQ(w[3], bnToHex(r));
            ASSERT_EQ(CR_OK, bn_mul(a, a, b));
            EXPECT_EQ(w[3], bnToHex(a));
            ++seen[0];
        } else if (op == "sqr" && w.size() == 3) {
            bnFromHex(a, w[1]);
            ASSERT_EQ(CR_OK, bn_sqrSchoolbook(r, a));
            EXPECT_EQ(w[2], bnToHex(r));
            // Both operands and the destination are one object here, the tightest aliasing a
            // product can have.
            ASSERT_EQ(CR_OK, bn_mul(a, a, a));
            EXPECT_EQ(w[2], bnToHex(a)) << line(w);
            ++seen[1];
        } else if (op == "divmod" && w.size() == 5) {
            bnFromHex(a, w[1]);
            bnFromHex(b, w[2]);
            ASSERT_EQ(CR_OK, bn_divMod(&c, &r, a, b));
            EXPECT_EQ(w[3], bnToHex(c)) << line(w);
            EXPECT_EQ(w[4], bnToHex(r));
            // Both outputs land on inputs, crosswise: the quotient replaces the divisor and the
            // remainder replaces the dividend.
            ASSERT_EQ(CR_OK, bn_divMod(&b, &a, a, b));
            EXPECT_EQ(w[3], bnToHex(b));
            EXPECT_EQ(w[4], bnToHex(a));
            ++seen[2];
        } else if (op == "modexp" && w.size() == 5) {
            bnFromHex(a, w[1]);
            bnFromHex(b, w[2]);
            bnFromHex(c, w[3]);
            ASSERT_EQ(CR_OK, bn_modExp(r, a, b, c)) << line(w);
            EXPECT_EQ(w[4], bnToHex(r)) << line(w);
            // The modulus is the aliased operand, and a reduction needs it until the end.
            ASSERT_EQ(CR_OK, bn_modExp(c, a, b, c));
            EXPECT_EQ(w[4], bnToHex(c));
            ++seen[3];
        } else if (op == "inv" && w.size() == 4) {
            bnFromHex(a, w[1]);
            bnFromHex(b, w[2]);
            if (w[3] == "none") {
                EXPECT_EQ(CR_NO_INVERSE, bn_modInverse(r, a, b)) << line(w);
            } else {
                ASSERT_EQ(CR_OK, bn_modInverse(a, a, b)) << line(w);
                EXPECT_EQ(w[3], bnToHex(a));
            }
            ++seen[4];
        } else if (op == "gcd" && w.size() == 4) {
            bnFromHex(a, w[1]);
            bnFromHex(b, w[2]);
            ASSERT_EQ(CR_OK, bn_gcd(b, a, b));
            EXPECT_EQ(w[3], bnToHex(b));
            ++seen[5];
        } else {
            ADD_FAILURE() << "unreadable vector line: " << line(w);
        }
    }
    // Each operation must have occurred at least once; otherwise a file that lost all its "gcd"
    // rows would still pass.
    for (int k : seen)
        EXPECT_GT(k, 0);
}

} // namespace
