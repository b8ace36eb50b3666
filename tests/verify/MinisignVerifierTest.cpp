/*
 * Checks minisign signature verification against keys and signatures made by the real minisign
 * tool. The fixture signs one block of data with keyA, prehashed and legacy, and keeps the results
 * in static members. Each table case copies the good inputs, changes something in the copy and
 * names the result it expects. CheckOneShotForms runs the changed inputs through the in-memory and
 * the file function, and the first suite repeats them on a verifier object. The last tests cover a
 * data file that can't be read and a key replaced by a rejected one.
 */
#include "MinisignVerifier.h"
#include "ToolRun.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <functional>
#include <sstream>

namespace {

// What one verification is given.
struct Inputs {
    // Holds a bare base64 key, the text of a .pub file or a comma-separated list, depending on the
    // case.
    std::string publicKey;
    std::string data;
    // The text of a signature file, whose four lines the cases address by index: 0 untrusted
    // comment, 1 base64 signature, 2 trusted comment, 3 base64 global signature.
    std::string signature;
};

// Real minisign output made once for the whole suite.
struct Signed {
    // keyA makes both signatures; keyB signs nothing and serves as the wrong key.
    MinisignKeyPair keyA, keyB;
    std::string data;
    std::string prehashed;  // minisign -S
    std::string legacy;     // minisign -S -l
};

std::vector<std::string> Lines(const std::string& text)
{
    // Splits at "\n" only, so a "\r" stays at the end of its line, and a final newline adds no
    // empty line: "a\nb\n" and "a\nb" both give two lines.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, const char* eol = "\n")
{
    // The line end follows the last line too, so text that passes through Lines and JoinLines ends
    // with a newline even if it had none before.
    std::string text;
    for (const std::string& line : lines)
        text += line + eol;
    return text;
}

std::string ReplaceLine(const std::string& text, size_t index, const std::string& line)
{
    std::vector<std::string> lines = Lines(text);
    // at() throws on a missing line, so a case that edits a text shorter than it assumes fails
    // visibly.
    lines.at(index) = line;
    return JoinLines(lines);
}

std::vector<unsigned char> Base64Decode(const std::string& text)
{
    // The decoded bytes are fewer than the characters, so the text's size is room enough: a
    // 56-character key line gives 42 bytes. The real length is set afterwards.
    std::vector<unsigned char> bytes(text.size());
    size_t length = 0;
    // With a null end pointer sodium also fails on characters left over after the base64, so the
    // whole line has to be valid.
    EXPECT_EQ(sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                                nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    bytes.resize(length);
    return bytes;
}

std::string Base64Encode(const std::vector<unsigned char>& bytes)
{
    // The length macro counts a terminating zero, which sodium_bin2base64 writes. 42 bytes need 57
    // characters with it, and cutting the last one leaves the 56 of the key line.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

// Decodes one base64 line of a signature or key, edits the bytes, encodes it back.
std::string EditLine(const std::string& text, size_t index,
                     const std::function<void(std::vector<unsigned char>&)>& edit)
{
    // Since the bytes are encoded anew, the edited line is still valid base64. A case built on
    // this is therefore judged by its bytes or their number, not by its encoding.
    std::vector<unsigned char> bytes = Base64Decode(Lines(text).at(index));
    edit(bytes);
    return ReplaceLine(text, index, Base64Encode(bytes));
}

std::string TrustedComment(const std::string& signature)
{
    return Lines(signature).at(2).substr(std::string("trusted comment: ").size());
}

// A key made of keyB's bytes under keyA's key id.
std::string KeyBWithIdOfA(const Signed& s)
{
    std::vector<unsigned char> key = Base64Decode(s.keyB.publicKeyLine);
    const std::vector<unsigned char> keyA = Base64Decode(s.keyA.publicKeyLine);
    // A decoded key has 42 bytes: 0-1 algorithm, 2-9 key id, 10-41 the key itself. Only the id is
    // copied, so a lookup by id finds this key while the signature check against it must fail.
    std::copy(keyA.begin() + 2, keyA.begin() + 10, key.begin() + 2);
    return Base64Encode(key);
}

struct SignatureCase {
    // Becomes part of the test's name and of the data file's name, so it must be unique within its
    // table and use only letters, digits and underscores.
    const char* name;
    bool legacy;
    // Gets a copy of the good inputs to edit; the shared Signed is const because later cases start
    // from it again.
    std::function<void(const Signed&, Inputs&)> change;
    SignatureCheck expected;
};

// GoogleTest finds this through the namespace of SignatureCase and prints the name in failure
// messages in place of the raw bytes of the struct.
void PrintTo(const SignatureCase& c, std::ostream* os)
{
    *os << c.name;
}

void Unchanged(const Signed&, Inputs&) {}

// The cases start from a signature that verifies, so the result is due to the change alone. They
// also fix which result applies: KeyMismatch when the key id differs, BadSignature when the id
// fits but the cryptographic check fails, Malformed when the signature text can't be parsed, and
// BadPublicKey when the key text can't be used.
const SignatureCase kSignatureCases[] = {
    {"good_prehashed", false, Unchanged, SignatureCheck::Ok},
    {"good_legacy", true, Unchanged, SignatureCheck::Ok},
    {"crlf_line_ends", false,
     [](const Signed&, Inputs& in) { in.signature = JoinLines(Lines(in.signature), "\r\n"); },
     SignatureCheck::Ok},
    {"no_final_newline", true, [](const Signed&, Inputs& in) { in.signature.pop_back(); },
     SignatureCheck::Ok},
    {"trailing_blank_lines", false, [](const Signed&, Inputs& in) { in.signature += "\n \r\n"; },
     SignatureCheck::Ok},
    {"key_as_pub_file", false,
     [](const Signed& s, Inputs& in) { in.publicKey = ReadFile(s.keyA.publicKeyPath); }, SignatureCheck::Ok},
    {"key_as_crlf_pub_file_with_spaces", true,
     [](const Signed& s, Inputs& in) {
         // Puts an empty line first and two spaces before every CRLF, so both the comment line and
         // the key line need trimming.
         in.publicKey = "\r\n" + JoinLines(Lines(ReadFile(s.keyA.publicKeyPath)), "  \r\n");
     },
     SignatureCheck::Ok},
    {"key_line_with_spaces", false,
     [](const Signed& s, Inputs& in) { in.publicKey = " \t" + s.keyA.publicKeyLine + "\n"; },
     SignatureCheck::Ok},
    {"changed_byte_prehashed", false, [](const Signed&, Inputs& in) { in.data[in.data.size() / 2] ^= 1; },
     SignatureCheck::BadSignature},
    {"changed_byte_legacy", true, [](const Signed&, Inputs& in) { in.data[in.data.size() / 2] ^= 1; },
     SignatureCheck::BadSignature},
    {"appended_byte", false, [](const Signed&, Inputs& in) { in.data += '\n'; },
     SignatureCheck::BadSignature},
    {"truncated_data", true, [](const Signed&, Inputs& in) { in.data.pop_back(); },
     SignatureCheck::BadSignature},
    {"changed_trusted_comment", false,
     [](const Signed&, Inputs& in) {
         // The prefix stays valid, so the text still parses; it fails because the global signature
         // covers the trusted comment.
         in.signature = ReplaceLine(in.signature, 2, "trusted comment: version 9999");
     },
     SignatureCheck::BadSignature},
    {"trusted_comment_trailing_space", true,
     [](const Signed&, Inputs& in) {
         // The added space is part of the signed text. A parser that trimmed this line would
         // wrongly accept it.
         in.signature = ReplaceLine(in.signature, 2, Lines(in.signature)[2] + " ");
     },
     SignatureCheck::BadSignature},
    {"other_key", false, [](const Signed& s, Inputs& in) { in.publicKey = s.keyB.publicKeyLine; },
     SignatureCheck::KeyMismatch},
    {"other_key_legacy", true,
     [](const Signed& s, Inputs& in) { in.publicKey = ReadFile(s.keyB.publicKeyPath); },
     SignatureCheck::KeyMismatch},
    {"same_key_id_other_key", false, [](const Signed& s, Inputs& in) { in.publicKey = KeyBWithIdOfA(s); },
     SignatureCheck::BadSignature},
    {"algorithm_switched_to_legacy", false,
     [](const Signed&, Inputs& in) { in.signature = EditLine(in.signature, 1, [](auto& b) { b[1] = 'd'; }); },
     SignatureCheck::BadSignature},
    {"algorithm_switched_to_prehashed", true,
     [](const Signed&, Inputs& in) { in.signature = EditLine(in.signature, 1, [](auto& b) { b[1] = 'D'; }); },
     SignatureCheck::BadSignature},
    {"signature_bit_flipped", false,
     [](const Signed&, Inputs& in) {
         // Byte 40 lies in the 64-byte signature that starts at byte 10. The key id in bytes 2-9
         // is untouched, so the answer is BadSignature and not KeyMismatch.
         in.signature = EditLine(in.signature, 1, [](auto& b) { b[40] ^= 0x10; });
     },
     SignatureCheck::BadSignature},
    {"global_signature_bit_flipped", true,
     [](const Signed&, Inputs& in) {
         in.signature = EditLine(in.signature, 3, [](auto& b) { b[5] ^= 0x01; });
     },
     SignatureCheck::BadSignature},
    {"global_signature_from_other_signature", false,
     [](const Signed& s, Inputs& in) {
         in.signature = ReplaceLine(in.signature, 2, Lines(s.legacy)[2]);
         in.signature = ReplaceLine(in.signature, 3, Lines(s.legacy)[3]);
     },
     SignatureCheck::BadSignature},
    {"empty_signature", false, [](const Signed&, Inputs& in) { in.signature.clear(); },
     SignatureCheck::Malformed},
    {"three_lines", false,
     [](const Signed&, Inputs& in) {
         std::vector<std::string> lines = Lines(in.signature);
         lines.pop_back();
         in.signature = JoinLines(lines);
     },
     SignatureCheck::Malformed},
    {"no_untrusted_comment_prefix", true,
     [](const Signed&, Inputs& in) { in.signature = ReplaceLine(in.signature, 0, "comment"); },
     SignatureCheck::Malformed},
    {"no_trusted_comment_prefix", false,
     [](const Signed&, Inputs& in) {
         // The prefix includes the space after the colon, and this line lacks it.
         in.signature = ReplaceLine(in.signature, 2, "trusted comment:no space");
     },
     SignatureCheck::Malformed},
    {"signature_not_base64", false,
     [](const Signed&, Inputs& in) {
         std::string line = Lines(in.signature)[1];
         // '*' is outside the base64 alphabet; the length of the line stays the same.
         line[10] = '*';
         in.signature = ReplaceLine(in.signature, 1, line);
     },
     SignatureCheck::Malformed},
    {"signature_too_short", true,
     [](const Signed&, Inputs& in) {
         // Leaves 73 bytes in place of 74, in correct base64, so the length check has to catch it.
         in.signature = EditLine(in.signature, 1, [](auto& b) { b.pop_back(); });
     },
     SignatureCheck::Malformed},
    {"global_signature_too_long", false,
     [](const Signed&, Inputs& in) {
         // Makes 65 bytes out of 64; the surplus byte must not be ignored.
         in.signature = EditLine(in.signature, 3, [](auto& b) { b.push_back(0); });
     },
     SignatureCheck::Malformed},
    {"unknown_algorithm", false,
     [](const Signed&, Inputs& in) { in.signature = EditLine(in.signature, 1, [](auto& b) { b[1] = 'x'; }); },
     SignatureCheck::Malformed},
    {"extra_line_after_signature", true, [](const Signed&, Inputs& in) { in.signature += "more\n"; },
     SignatureCheck::Malformed},
    {"oversized_untrusted_comment", false,
     [](const Signed&, Inputs& in) {
         // The prefix is right and no signature covers this comment, so its length, 19 + 9000
         // characters, is the sole reason to reject it.
         in.signature = ReplaceLine(in.signature, 0, "untrusted comment: " + std::string(9000, 'x'));
     },
     SignatureCheck::Malformed},
    {"garbage_public_key", false, [](const Signed&, Inputs& in) { in.publicKey = "not a key"; },
     SignatureCheck::BadPublicKey},
    {"empty_public_key", true, [](const Signed&, Inputs& in) { in.publicKey.clear(); },
     SignatureCheck::BadPublicKey},
    {"public_key_comment_only", false,
     [](const Signed&, Inputs& in) { in.publicKey = "untrusted comment: nothing\n"; },
     SignatureCheck::BadPublicKey},
    {"public_key_wrong_algorithm", false,
     [](const Signed& s, Inputs& in) {
         std::vector<unsigned char> key = Base64Decode(s.keyA.publicKeyLine);
         // 'D' as the second byte marks a prehashed signature. Public keys carry "Ed" for either
         // kind, so it isn't valid here.
         key[1] = 'D';
         in.publicKey = Base64Encode(key);
     },
     SignatureCheck::BadPublicKey},
    {"public_key_too_short", false,
     [](const Signed& s, Inputs& in) {
         std::vector<unsigned char> key = Base64Decode(s.keyA.publicKeyLine);
         key.pop_back();
         in.publicKey = Base64Encode(key);
     },
     SignatureCheck::BadPublicKey},
    {"public_key_small_order_point", false,
     [](const Signed& s, Inputs& in) {
         std::vector<unsigned char> key = Base64Decode(s.keyA.publicKeyLine);
         // Algorithm and key id in bytes 0-9 stay valid, so the rejection has to come from the
         // check of the key's own 32 bytes.
         std::fill(key.begin() + 10, key.end(), 0);
         in.publicKey = Base64Encode(key);
     },
     SignatureCheck::BadPublicKey},
    {"two_public_keys", false,
     [](const Signed& s, Inputs& in) { in.publicKey = s.keyA.publicKeyLine + "\n" + s.keyB.publicKeyLine; },
     SignatureCheck::BadPublicKey},
};

// Comma-separated key lists, as a build that rotates keys is configured. Every case is signed
// by keyA.
std::string KeyList(const std::string& first, const std::string& second)
{
    return first + "," + second;
}

// A key whose id fits but whose check fails doesn't end the search: the next key with that id
// still counts. If none verifies, the result is BadSignature when some id fitted and KeyMismatch
// when none did. Listing the same key twice is allowed. One unusable or empty entry makes the
// whole list BadPublicKey, even beside the signing key.
const SignatureCase kKeyListCases[] = {
    {"signing_key_first", false,
     [](const Signed& s, Inputs& in) { in.publicKey = KeyList(s.keyA.publicKeyLine, s.keyB.publicKeyLine); },
     SignatureCheck::Ok},
    {"signing_key_second_legacy", true,
     [](const Signed& s, Inputs& in) { in.publicKey = KeyList(s.keyB.publicKeyLine, s.keyA.publicKeyLine); },
     SignatureCheck::Ok},
    {"whitespace_around_keys", false,
     [](const Signed& s, Inputs& in) {
         // Spaces, tabs and newlines stand on both sides of the comma, so each entry has to be
         // trimmed by itself.
         in.publicKey = KeyList(" \t" + s.keyB.publicKeyLine + " ", "\n " + s.keyA.publicKeyLine + "\n");
     },
     SignatureCheck::Ok},
    {"pub_file_comment_with_comma", false,
     [](const Signed& s, Inputs& in) {
         // The comma in the comment line doesn't separate keys. Splitting the text before removing
         // the comment would leave "untrusted comment: old" as an entry of its own.
         in.publicKey = "untrusted comment: old, new\n" + s.keyA.publicKeyLine + "\n";
     },
     SignatureCheck::Ok},
    {"same_key_id_first_then_signing_key", true,
     [](const Signed& s, Inputs& in) { in.publicKey = KeyList(KeyBWithIdOfA(s), s.keyA.publicKeyLine); },
     SignatureCheck::Ok},
    {"only_key_with_same_id_is_wrong", false,
     [](const Signed& s, Inputs& in) { in.publicKey = KeyList(s.keyB.publicKeyLine, KeyBWithIdOfA(s)); },
     SignatureCheck::BadSignature},
    {"no_listed_key_signed", false,
     [](const Signed& s, Inputs& in) { in.publicKey = KeyList(s.keyB.publicKeyLine, s.keyB.publicKeyLine); },
     SignatureCheck::KeyMismatch},
    {"data_changed", true,
     [](const Signed& s, Inputs& in) {
         // The signing key comes second, so the failed check with it must outweigh the id mismatch
         // of the first.
         in.publicKey = KeyList(s.keyB.publicKeyLine, s.keyA.publicKeyLine);
         in.data[0] ^= 1;
     },
     SignatureCheck::BadSignature},
    {"malformed_signature", false,
     [](const Signed& s, Inputs& in) {
         in.publicKey = KeyList(s.keyB.publicKeyLine, s.keyA.publicKeyLine);
         in.signature = ReplaceLine(in.signature, 0, "comment");
     },
     SignatureCheck::Malformed},
    {"garbage_beside_signing_key", false,
     [](const Signed& s, Inputs& in) { in.publicKey = KeyList(s.keyA.publicKeyLine, "garbage"); },
     SignatureCheck::BadPublicKey},
    {"empty_entry", false,
     [](const Signed& s, Inputs& in) { in.publicKey = KeyList(s.keyA.publicKeyLine, " ,"); },
     SignatureCheck::BadPublicKey},
    {"trailing_comma", true, [](const Signed& s, Inputs& in) { in.publicKey = s.keyA.publicKeyLine + ","; },
     SignatureCheck::BadPublicKey},
};

class SignedBySuite : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of each suite derived from the fixture, so
    // the static members are filled anew for each of them.
    static void SetUpTestSuite()
    {
        s_dir = MakeTempFolder("minisign-test");
        ASSERT_FALSE(s_dir.empty());
        ASSERT_TRUE(MakeMinisignKeyPair(s_dir, "a", s_signed.keyA));
        ASSERT_TRUE(MakeMinisignKeyPair(s_dir, "b", s_signed.keyB));
        // Over a megabyte so the file form hashes in several blocks.
        s_signed.data = "[INFO]\r\nVERSION=7\r\n" + RandomBytes(2500000, 3);
        const std::string dataPath = s_dir + "/data.ini";
        // minisign signs this file while the tests verify the string in memory, so both must hold
        // exactly the same bytes.
        ASSERT_TRUE(WriteFile(dataPath, s_signed.data));
        const std::string log = s_dir + "/sign.log";
        ASSERT_EQ(RunTool({"minisign", "-S", "-s", s_signed.keyA.secretKeyPath, "-m", dataPath, "-x",
                           s_dir + "/prehashed.minisig"},
                          log),
                  0)
            << ReadFile(log);
        // The same key and the same file as above; -l alone makes the difference between the two
        // signatures.
        ASSERT_EQ(RunTool({"minisign", "-S", "-l", "-s", s_signed.keyA.secretKeyPath, "-m", dataPath, "-x",
                           s_dir + "/legacy.minisig"},
                          log),
                  0)
            << ReadFile(log);
        s_signed.prehashed = ReadFile(s_dir + "/prehashed.minisig");
        s_signed.legacy = ReadFile(s_dir + "/legacy.minisig");
    }
    // Also removes the data files the cases wrote into the folder.
    static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }

    static std::string s_dir;
    static Signed s_signed;
};

std::string SignedBySuite::s_dir;
Signed SignedBySuite::s_signed;

// A TEST_P body runs for every value instantiated on its fixture class. The key lists have a class
// of their own because their test has a different body.
class MinisignSignature : public SignedBySuite, public ::testing::WithParamInterface<SignatureCase> {};
class MinisignKeyList : public SignedBySuite, public ::testing::WithParamInterface<SignatureCase> {};
class MinisignVerifierUse : public SignedBySuite {};

// Applies the case to keyA's good signature and checks both one-shot forms; returns the inputs
// and the path of the data file it wrote.
Inputs CheckOneShotForms(const std::string& dir, const Signed& s, const SignatureCase& c,
                         std::string& dataPath)
{
    const std::string good = c.legacy ? s.legacy : s.prehashed;
    Inputs in{s.keyA.publicKeyLine, s.data, good};
    c.change(s, in);
    // Written after the change, so the file form sees the same edited data as the in-memory form.
    dataPath = dir + "/" + c.name + ".data";
    EXPECT_TRUE(WriteFile(dataPath, in.data));
    // The comment may be handed out only with a good signature; any other result must leave it
    // empty.
    const std::string expectedComment =
        c.expected == SignatureCheck::Ok ? TrustedComment(good) : std::string();

    // The old text shows that a failing call clears the output and doesn't just leave it alone.
    std::string comment = "stale";
    EXPECT_EQ(VerifyDetachedSignature(in.publicKey, in.data, in.signature, &comment), c.expected);
    EXPECT_EQ(comment, expectedComment);

    comment = "stale";
    std::string error = "stale";
    EXPECT_EQ(VerifyDetachedSignatureFile(in.publicKey, dataPath, in.signature, &comment, &error),
              c.expected);
    EXPECT_EQ(comment, expectedComment);
    // Stays empty for a bad signature or key as well; the text is for files that can't be read.
    EXPECT_EQ(error, "");
    return in;
}

TEST_P(MinisignSignature, EveryFormGivesTheExpectedResult)
{
    const SignatureCase& c = GetParam();
    // Makes sure the two signatures really are of different kinds. Otherwise the legacy cases
    // would just repeat the prehashed ones.
    ASSERT_NE(s_signed.prehashed.find("hashed"), std::string::npos);  // minisign's own marker
    ASSERT_EQ(s_signed.legacy.find("hashed"), std::string::npos);

    std::string dataPath;
    const Inputs in = CheckOneShotForms(s_dir, s_signed, c, dataPath);

    CMinisignVerifier verifier;
    // Setting the key fails only for the BadPublicKey cases; a wrong but well-formed key is
    // accepted here and rejected by Verify.
    EXPECT_EQ(verifier.SetPublicKey(in.publicKey), c.expected != SignatureCheck::BadPublicKey);
    EXPECT_EQ(verifier.Verify(in.data, in.signature), c.expected);
    // Uses the same object again, so the first check must leave nothing behind that alters the
    // second.
    EXPECT_EQ(verifier.VerifyFile(dataPath, in.signature), c.expected);
}

// The function gives each test its case name in place of a number, as in
// "Cases/MinisignSignature.EveryFormGivesTheExpectedResult/good_legacy".
INSTANTIATE_TEST_SUITE_P(Cases, MinisignSignature, ::testing::ValuesIn(kSignatureCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_P(MinisignKeyList, AnyListedKeyIsAccepted)
{
    std::string dataPath;
    // Only the one-shot functions are checked with lists, so the returned inputs aren't needed.
    CheckOneShotForms(s_dir, s_signed, GetParam(), dataPath);
}

INSTANTIATE_TEST_SUITE_P(Cases, MinisignKeyList, ::testing::ValuesIn(kKeyListCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(MinisignVerifierUse, UnreadableDataFileIsAReadError)
{
    const std::string a = s_signed.keyA.publicKeyLine, b = s_signed.keyB.publicKeyLine;
    // Tries the signing key alone, first and second, each with both signature kinds. The read
    // error must come through in all six combinations and not turn into a result about the key.
    for (const std::string& keys : {a, a + "," + b, b + "," + a}) {
        for (const std::string& signature : {s_signed.prehashed, s_signed.legacy}) {
            SCOPED_TRACE(keys);
            // No test writes this name: the case files end in ".data" and the signed file is
            // data.ini.
            const std::string missing = s_dir + "/missing.ini";
            std::string comment = "stale", error;
            EXPECT_EQ(VerifyDetachedSignatureFile(keys, missing, signature, &comment, &error),
                      SignatureCheck::ReadError);
            EXPECT_EQ(comment, "");
            EXPECT_NE(error.find(missing), std::string::npos) << error;
        }
    }
}

TEST_F(MinisignVerifierUse, RejectedKeyReplacesAnEarlierGoodOne)
{
    CMinisignVerifier verifier;
    ASSERT_TRUE(verifier.SetPublicKey(s_signed.keyA.publicKeyLine));
    EXPECT_EQ(verifier.Verify(s_signed.data, s_signed.prehashed), SignatureCheck::Ok);
    // A failed call must drop the earlier key. If keyA stayed in place, the last check would still
    // return Ok for its signature.
    EXPECT_FALSE(verifier.SetPublicKey("garbage"));
    EXPECT_FALSE(verifier.HasPublicKey());
    EXPECT_EQ(verifier.Verify(s_signed.data, s_signed.prehashed), SignatureCheck::BadPublicKey);
}

}  // namespace
