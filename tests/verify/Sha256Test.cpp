/*
 * Checks the SHA-256 class, the file hasher and the two hex helpers against one table of known
 * digests. The table drives a parameterised test that hashes each message whole and in pieces.
 * Other tests reuse its rows by index, [0] for the empty message and [1] for "abc", so rows must
 * not be reordered. The file tests write into the fixture's folder, and the hex tests derive good
 * and bad texts from the "abc" digest.
 */
#include "Sha256.h"
#include "TempFolderTest.h"

#include <gtest/gtest.h>

namespace {

struct KnownDigest {
    // Becomes the suffix of the test's name, where GoogleTest accepts only letters, digits and
    // underscores, and no duplicates.
    const char* name;
    std::string message;
    // Lower case, because the digests are compared as exact text.
    const char* hex;
};

// "two_blocks" is 56 bytes long: with the 0x80 byte and the 8-byte length the padding needs 65
// bytes, one more than a block holds, so a second block is hashed.
const KnownDigest kKnownDigests[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"million_a", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

class Sha256KnownDigest : public ::testing::TestWithParam<KnownDigest> {};

TEST_P(Sha256KnownDigest, OneShotAndByteByByteAgree)
{
    const KnownDigest& c = GetParam();
    CSha256 whole;
    ASSERT_TRUE(whole.IsValid());
    whole.Update(c.message.data(), c.message.size());
    EXPECT_EQ(whole.FinalHex(), c.hex);

    // Uneven pieces cross the 64-byte block boundary at every offset.
    CSha256 pieces;
    // Piece sizes run 1, 2, ... 97 and start again at 1. "abc" goes in as one byte and then two,
    // the last piece being cut to what remains. For the empty message Update is not called at all.
    size_t step = 1;
    for (size_t at = 0; at < c.message.size(); at += step, step = step % 97 + 1)
        pieces.Update(c.message.data() + at, std::min(step, c.message.size() - at));
    EXPECT_EQ(pieces.FinalHex(), c.hex);
}

INSTANTIATE_TEST_SUITE_P(Vectors, Sha256KnownDigest, ::testing::ValuesIn(kKnownDigests),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(Sha256, FinalHexStartsAFreshComputation)
{
    CSha256 sha;
    sha.Update("junk", 4);
    // FinalHex must also clear the state: were "junk" kept, the next digest would be that of
    // "junkabc".
    EXPECT_NE(sha.FinalHex(), kKnownDigests[1].hex);
    sha.Update("abc", 3);
    EXPECT_EQ(sha.FinalHex(), kKnownDigests[1].hex);
}

TEST(Sha256, ResetDiscardsEarlierInput)
{
    CSha256 sha;
    sha.Update("junk", 4);
    // Here the input is dropped before any digest was taken from it.
    sha.Reset();
    sha.Update("abc", 3);
    EXPECT_EQ(sha.FinalHex(), kKnownDigests[1].hex);
}

class Sha256FileTest : public TempFolderTest {};

TEST_F(Sha256FileTest, MatchesMemoryDigestAcrossReadBlocks)
{
    // Larger than two read blocks and not a multiple of one.
    const std::string content = RandomBytes(9 * 1024 * 1024 + 123, 7);
    ASSERT_TRUE(WriteFile(Path("big.bin"), content));
    CSha256 memory;
    memory.Update(content.data(), content.size());

    std::string hex, error;
    ASSERT_TRUE(Sha256File(Path("big.bin"), hex, error)) << error;
    EXPECT_EQ(hex, memory.FinalHex());
    EXPECT_TRUE(error.empty());
}

TEST_F(Sha256FileTest, EmptyFileHasTheEmptyDigest)
{
    // An empty file is a success with a digest, not a failed read.
    ASSERT_TRUE(WriteFile(Path("empty"), ""));
    std::string hex, error;
    ASSERT_TRUE(Sha256File(Path("empty"), hex, error)) << error;
    EXPECT_EQ(hex, kKnownDigests[0].hex);
}

TEST_F(Sha256FileTest, FailuresNameTheFileAndTheReason)
{
    struct Case {
        std::string path;
        const char* reason;
    } const cases[] = {
        {Path("missing.bin"), "No such file"},
        {m_strFolder, "Is a directory"},
    };
    for (const Case& c : cases) {
        // Starts non-empty, so that the check below proves a failure clears the old digest.
        std::string hex = "stale", error;
        EXPECT_FALSE(Sha256File(c.path, hex, error)) << c.path;
        EXPECT_TRUE(hex.empty()) << c.path;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

TEST(Sha256Hex, RecognisesExactlySixtyFourHexDigits)
{
    const std::string lower = kKnownDigests[1].hex;
    std::string upper = lower;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Apart from the empty text and the ones with 63 and 65 characters, the bad cases are exactly
    // 64 long, so a length check alone would not refuse them. The NUL is added as a counted
    // string, because a plain literal would end before it.
    struct Case {
        std::string text;
        bool valid;
    } const cases[] = {
        {lower, true},
        {upper, true},
        {lower.substr(0, 32) + upper.substr(32), true},
        {"", false},
        {lower.substr(1), false},
        {lower + "0", false},
        {lower.substr(1) + "g", false},
        {" " + lower.substr(1), false},
        {lower.substr(1) + "\n", false},
        {lower.substr(0, 63) + std::string(1, '\0'), false},
        {"0x" + lower.substr(2), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSha256Hex(c.text), c.valid) << '"' << c.text << '"';
}

TEST(Sha256Hex, EqualityIgnoresCaseButNeedsValidDigests)
{
    const std::string abc = kKnownDigests[1].hex;
    std::string abcUpper = abc;
    for (char& c : abcUpper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string oneDigitOff = abc;
    // Changes the last digit to one that surely differs: the "abc" digest ends in 'd', which
    // becomes '0'.
    oneDigitOff[63] = oneDigitOff[63] == '0' ? '1' : '0';
    // Identical texts that are no digests must still compare unequal, so two empty results never
    // count as a match.
    struct Case {
        std::string a, b;
        bool equal;
    } const cases[] = {
        {abc, abc, true},
        {abc, abcUpper, true},
        {abcUpper, abc, true},
        {abc, oneDigitOff, false},
        {abc, kKnownDigests[0].hex, false},
        {"", "", false},
        {"xyz", "xyz", false},
        {abc + " ", abc + " ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sha256Equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
}

}  // namespace
