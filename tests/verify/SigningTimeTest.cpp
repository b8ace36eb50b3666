/*
 * Checks how SigningTime reads the time out of a signature's comment, first on literal comments
 * and then on ones written by minisign. The second test makes a key pair and a data file, signs
 * the file once per case, verifies the signature and parses the comment the verifier hands back.
 * It therefore needs a minisign program that can be run.
 */
#include "SigningTime.h"
#include "MinisignVerifier.h"
#include "TempFolderTest.h"
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

namespace {

// No expected value means that no time can be read, which differs from a time of 0.
struct CommentCase {
    const char* comment;
    std::optional<std::int64_t> expected;
};

TEST(SigningTime, ReadsTheTimestampField)
{
    // The field counts only at the start or after a blank or tab, and the first such field wins.
    // Its digits must run up to a tab or the end, without sign or leading blank. The largest
    // 64-bit value is still read; one more gives no time instead of wrapping round.
    const CommentCase cases[] = {
        {"timestamp:1700000000\tfile:InstallDownInfo.ini\thashed", 1700000000},
        {"timestamp:1700000000\tfile:InstallDownInfo.ini", 1700000000},
        {"timestamp:0", 0},
        {"timestamp:00042", 42},
        {"file:a.ini\ttimestamp:42\thashed", 42},
        {"version 7 timestamp:42", 42},
        {"mytimestamp:1\ttimestamp:42", 42},
        {"timestamp:42\ttimestamp:43", 42},
        {"timestamp:9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"timestamp:9223372036854775808", std::nullopt},
        {"timestamp:99999999999999999999999", std::nullopt},
        {"timestamp:", std::nullopt},
        {"timestamp:\tfile:a.ini", std::nullopt},
        {"timestamp: 42", std::nullopt},
        {"timestamp:-5", std::nullopt},
        {"timestamp:+5", std::nullopt},
        {"timestamp:12a\tfile:a.ini", std::nullopt},
        {"timestamp:1.5", std::nullopt},
        {"timestamp:0x10", std::nullopt},
        {"mytimestamp:42", std::nullopt},
        {"file:timestamp:42", std::nullopt},
        {"TIMESTAMP:42", std::nullopt},
        {"version 7", std::nullopt},
        {"", std::nullopt},
    };
    for (const CommentCase& c : cases) {
        SCOPED_TRACE(c.comment);
        EXPECT_EQ(SigningTime(c.comment), c.expected);
    }
}

class SigningTimeSigned : public TempFolderTest {};

// The comments the signing tool itself writes, read back through the verifier.
TEST_F(SigningTimeSigned, ReadsTheSigningToolsComments)
{
    const std::string& dir = m_strFolder;
    MinisignKeyPair keys;
    ASSERT_TRUE(MakeMinisignKeyPair(dir, "key", keys));
    const std::string dataPath = dir + "/InstallDownInfo.ini";
    ASSERT_TRUE(WriteFile(dataPath, "[INFO]\nVERSION=7\n"));

    struct SignCase {
        const char* name;
        std::vector<std::string> options;
        std::optional<std::int64_t> fixed;  // else the time of signing
        // When false, the comment must yield no time, and neither comparison at the end of the
        // loop runs.
        bool hasTime;
    };
    // Without "-t" the tool writes a comment of its own that holds the current time.
    const SignCase cases[] = {
        {"default", {}, std::nullopt, true},
        {"legacy_default", {"-l"}, std::nullopt, true},
        {"own_comment_with_timestamp",
         {"-t", "timestamp:1234567890\tfile:InstallDownInfo.ini"},
         1234567890,
         true},
        {"own_comment_without_timestamp", {"-t", "version 7"}, std::nullopt, false},
    };
    for (const SignCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Named after the case, so no case reads the signature of another.
        const std::string signaturePath = dir + "/" + c.name + ".minisig";
        std::vector<std::string> command = {"minisign", "-S",     "-s", keys.secretKeyPath,
                                            "-m",       dataPath, "-x", signaturePath};
        command.insert(command.end(), c.options.begin(), c.options.end());
        // The clock is read on both sides of the run, since the tool picks its time somewhere
        // between. With 1700000000 before and 1700000001 after, either second is accepted.
        const std::int64_t before = std::time(nullptr);
        ASSERT_EQ(RunTool(command, dir + "/sign.log"), 0) << ReadFile(dir + "/sign.log");
        const std::int64_t after = std::time(nullptr);

        std::string comment;
        // The comment is used only once verification has succeeded.
        ASSERT_EQ(
            VerifyDetachedSignatureFile(keys.publicKeyLine, dataPath, ReadFile(signaturePath), &comment),
            SignatureCheck::Ok);
        const std::optional<std::int64_t> time = SigningTime(comment);
        ASSERT_EQ(time.has_value(), c.hasTime) << comment;
        // A fixed time must match exactly; a time of the tool's own choosing only has to lie
        // within the two clock readings, ends included.
        if (c.fixed)
            EXPECT_EQ(time, c.fixed);
        else if (time) {
            EXPECT_GE(*time, before) << comment;
            EXPECT_LE(*time, after) << comment;
        }
    }
}

}  // namespace
