/*
 * Checks the INI reader against a table in which each row holds a text, a section and key to look
 * up, and the answer expected. gtest turns each row into a test of its own, which parses the text,
 * asks for the key and compares the optional it gets back. An absent key and an empty value are
 * different answers throughout, so a new rule for the reader needs only a new row.
 */
#include "IniText.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct IniTextCase {
    // Becomes part of the gtest name through the generator at the end, so it has to be unique, not
    // empty and free of spaces and punctuation.
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* expected;  // nullptr: absent
};

// In the rows with a byte order mark the character after \xBF must not be a hex digit, or the
// compiler would read it as part of the escape; '[' and 'V' are none.
const IniTextCase kTextCases[] = {
    {"Value", "[INFO]\nVERSION=1234\n", "INFO", "VERSION", "1234"},
    {"EmptyValue", "[INFO]\nVERSION=\nDATA_ZIP_NUM=3\n", "INFO", "VERSION", ""},
    {"EmptyQuotes", "[INFO]\nNAME=\"\"\n", "INFO", "NAME", ""},
    {"AbsentKey", "[INFO]\nVERSION=1\n", "INFO", "DATA_ZIP_NUM", nullptr},
    {"AbsentSection", "[INFO]\nVERSION=1\n", "SHA256", "VERSION", nullptr},
    {"EmptyText", "", "INFO", "VERSION", nullptr},
    {"NamesIgnoreCase", "[info]\nversion=5\n", "INFO", "Version", "5"},
    {"NamesAndValuesTrimmed", "  [ INFO ]  \n  VERSION  =  12  \n", "INFO", "VERSION", "12"},
    {"LookupNamesTrimmed", "[INFO]\nVERSION=12\n", " INFO\t", " VERSION ", "12"},
    {"DoubleQuotesRemoved", "[INFO]\nNAME=\"Setup 1.exe\"\n", "INFO", "NAME", "Setup 1.exe"},
    {"SingleQuotesRemoved", "[INFO]\nNAME=' a b '\n", "INFO", "NAME", " a b "},
    {"MismatchedQuotesKept", "[INFO]\nNAME=\"abc'\n", "INFO", "NAME", "\"abc'"},
    {"EqualsInValue", "[SHA256]\nData.7z.001=ab=cd\n", "SHA256", "Data.7z.001", "ab=cd"},
    {"CommentIsNoKey", "[INFO]\n; VERSION=9\n", "INFO", "VERSION", nullptr},
    {"CommentSkipped", "[INFO]\n;VERSION=1\nVERSION=2\n", "INFO", "VERSION", "2"},
    {"LineWithoutEqualsIgnored", "[INFO]\nVERSION\njunk line\nVERSION=3\n", "INFO", "VERSION", "3"},
    {"EmptyKeyNameIgnored", "[INFO]\n=5\n", "INFO", "", nullptr},
    {"FirstDuplicateKeyWins", "[INFO]\nVERSION=1\nversion=2\n", "INFO", "VERSION", "1"},
    {"FirstDuplicateSectionWins", "[INFO]\nVERSION=1\n[info]\nVERSION=2\n", "INFO", "VERSION", "1"},
    {"LaterDuplicateSectionAddsNothing", "[INFO]\nA=1\n\n[INFO]\nVERSION=2\n", "INFO", "VERSION", nullptr},
    {"KeysBeforeSectionsIgnored", "VERSION=9\n[INFO]\n", "INFO", "VERSION", nullptr},
    {"OtherSectionsNotSearched", "[OTHER]\nVERSION=9\n[INFO]\nA=1\n", "INFO", "VERSION", nullptr},
    {"SectionAfterOthers", "[INFO]\nA=1\n[SIZE]\nData.7z.001 = 104857600\n", "SIZE", "data.7z.001",
     "104857600"},
    {"SectionNameUpToLastBracket", "[a]b]\nK=1\n", "a]b", "K", "1"},
    {"CrLfLineEnds", "[INFO]\r\nVERSION=7\r\nNAME=Setup.exe\r\n", "INFO", "NAME", "Setup.exe"},
    {"NoFinalLineEnd", "[INFO]\r\nA=1", "INFO", "A", "1"},
    {"LoneCarriageReturnIsNoLineEnd", "[INFO]\rA=1\n", "INFO", "A", nullptr},
    {"ByteOrderMarkIgnored", "\xEF\xBB\xBF[INFO]\nVERSION=8\n", "INFO", "VERSION", "8"},
    {"ByteOrderMarkOnlyAtStart", "[INFO]\n\xEF\xBB\xBFVERSION=8\n", "INFO", "VERSION", nullptr},
    {"UnicodeValueKept", "[INFO]\nNAME=설치.exe\n", "INFO", "NAME", "설치.exe"},
};

class IniTextCaseTest : public ::testing::TestWithParam<IniTextCase> {};

TEST_P(IniTextCaseTest, Answers)
{
    const IniTextCase& c = GetParam();
    // A std::string cannot be built from a null pointer, so nullptr turns into nullopt here. The
    // "" of EmptyValue becomes an optional that holds an empty string, which does not compare
    // equal to nullopt.
    const std::optional<std::string> expected =
        c.expected ? std::optional<std::string>(c.expected) : std::nullopt;
    EXPECT_EQ(CIniText(c.text).Get(c.section, c.key), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, IniTextCaseTest, ::testing::ValuesIn(kTextCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
