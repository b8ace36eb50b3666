/*
 * Checks the reads of CIni, which can also write: when a key is absent or its value empty, the
 * default is returned and stored in the file. A table of cases runs through one parameterised test
 * that compares the result, the whole file afterwards and the error flag. Separate tests cover a
 * CIni that was given no file, the result buffer shared between instances, long values and paths,
 * and how SetFile builds the full path. SetFile has to come before a read, or the read fails and
 * sets m_bError.
 */
#include "Ini.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

#include "TempFolderTest.h"

namespace {

// Selects the read a row makes. Integer results are turned into text, so both kinds share one
// column of expected values.
enum class Call { Int, String };

// One read through CIni: the file before, the call, what it returns and the
// file after. A null `before`/`after` means the file does not exist.
struct IniCase {
    const char* name;
    const char* before;
    Call call;
    const char* section;
    const char* key;
    const char* def;  // GetInt gets it as a number
    const char* expected;
    const char* after;  // nullptr with an existing `before`: unchanged
};

// Many rows use a default that differs from the expected result, so a default taken wrongly shows:
// VERSION=abc gives 0, not 9, and stays in the file because the value is not empty. Where a value
// is filled in, the rest of the line is kept: "  Version =  \r\n" becomes "  Version =3\r\n", with
// its indent, case and line ending. A new key goes after the section's last non-blank line, before
// the blank lines that part it from the next section. With duplicate sections the first one is
// searched and extended, even if the second has the key.
const IniCase kCases[] = {
    {"NumberKeepsFile", "[INFO]\nVERSION=1234\n", Call::Int, "INFO", "VERSION", "0", "1234", nullptr},
    {"EmptyNumberWritesDefault", "[INFO]\nVERSION=\nDATA_ZIP_NUM=3\n", Call::Int, "INFO", "VERSION", "0", "0",
     "[INFO]\nVERSION=0\nDATA_ZIP_NUM=3\n"},
    {"AbsentNumberIsWritten", "[INFO]\nDATA_ZIP_NUM=3\n", Call::Int, "INFO", "VERSION", "7", "7",
     "[INFO]\nDATA_ZIP_NUM=3\nVERSION=7\n"},
    {"AbsentNegativeDefault", "[INFO]\n", Call::Int, "INFO", "VERSION", "-5", "-5", "[INFO]\nVERSION=-5\n"},
    {"TextIsZeroAndNotWritten", "[INFO]\nVERSION=abc\n", Call::Int, "INFO", "VERSION", "9", "0", nullptr},
    {"LeadingDigitsOnly", "[INFO]\nVERSION=12abc\n", Call::Int, "INFO", "VERSION", "9", "12", nullptr},
    {"SignedNumbers", "[INFO]\nA=-42\nVERSION=+17\n", Call::Int, "INFO", "VERSION", "9", "17", nullptr},
    {"NegativeNumber", "[INFO]\nVERSION=-42\n", Call::Int, "INFO", "VERSION", "9", "-42", nullptr},
    {"HugeNumberClamped", "[INFO]\nVERSION=99999999999999999999\n", Call::Int, "INFO", "VERSION", "9",
     "2147483647", nullptr},
    {"HugeNegativeClamped", "[INFO]\nVERSION=-99999999999999999999\n", Call::Int, "INFO", "VERSION", "9",
     "-2147483648", nullptr},
    {"NamesIgnoreCase", "[info]\nversion=5\n", Call::Int, "INFO", "VERSION", "0", "5", nullptr},
    {"NamesAndValuesTrimmed", "  [ INFO ]  \n  VERSION  =  12  \n", Call::Int, "INFO", "VERSION", "0", "12",
     nullptr},
    {"DoubleQuotesRemoved", "[INFO]\nINSTALL_FILE_NAME=\"Setup 1.exe\"\n", Call::String, "INFO",
     "INSTALL_FILE_NAME", "x", "Setup 1.exe", nullptr},
    {"SingleQuotesRemoved", "[INFO]\nINSTALL_FILE_NAME=' a b '\n", Call::String, "INFO", "INSTALL_FILE_NAME",
     "x", " a b ", nullptr},
    {"MismatchedQuotesKept", "[INFO]\nINSTALL_FILE_NAME=\"abc'\n", Call::String, "INFO", "INSTALL_FILE_NAME",
     "x", "\"abc'", nullptr},
    {"EmptyQuotesCountAsEmpty", "[INFO]\nINSTALL_FILE_NAME=\"\"\n", Call::String, "INFO", "INSTALL_FILE_NAME",
     "Setup.exe", "Setup.exe", "[INFO]\nINSTALL_FILE_NAME=Setup.exe\n"},
    {"CommentIsNoKey", "[INFO]\n; VERSION=9\n", Call::Int, "INFO", "VERSION", "4", "4",
     "[INFO]\n; VERSION=9\nVERSION=4\n"},
    {"CommentSkipped", "[INFO]\n;VERSION=1\nVERSION=2\n", Call::Int, "INFO", "VERSION", "0", "2", nullptr},
    {"FirstDuplicateKeyWins", "[INFO]\nVERSION=1\nVERSION=2\n", Call::Int, "INFO", "VERSION", "0", "1",
     nullptr},
    {"FirstDuplicateSectionWins", "[INFO]\nA=1\n\n[INFO]\nVERSION=2\n", Call::Int, "INFO", "VERSION", "5",
     "5", "[INFO]\nA=1\nVERSION=5\n\n[INFO]\nVERSION=2\n"},
    {"KeysBeforeSectionsIgnored", "VERSION=9\n[INFO]\n", Call::Int, "INFO", "VERSION", "3", "3",
     "VERSION=9\n[INFO]\nVERSION=3\n"},
    {"OtherSectionsNotSearched", "[OTHER]\nVERSION=9\n", Call::Int, "INFO", "VERSION", "3", "3",
     "[OTHER]\nVERSION=9\n[INFO]\nVERSION=3\n"},
    {"ReplacedInPlaceOtherLinesKept",
     "; head \r\n[OTHER]\r\nVERSION=1\r\n\r\n[INFO]\r\n  Version =  \r\nX = y ;z\r\n\r\n[LAST]\r\nZ=1",
     Call::Int, "INFO", "VERSION", "3", "3",
     "; head \r\n[OTHER]\r\nVERSION=1\r\n\r\n[INFO]\r\n  Version =3\r\nX = y ;z\r\n\r\n[LAST]\r\nZ=1"},
    {"AppendedAfterLastLineOfSection", "[INFO]\nA=1\n\n\n[NEXT]\nB=2\n", Call::Int, "INFO", "VERSION", "0",
     "0", "[INFO]\nA=1\nVERSION=0\n\n\n[NEXT]\nB=2\n"},
    {"AppendedKeepsCrLf", "[INFO]\r\nA=1\r\n", Call::String, "INFO", "NAME", "Setup.exe", "Setup.exe",
     "[INFO]\r\nA=1\r\nNAME=Setup.exe\r\n"},
    {"AppendedToLastLineWithoutNewline", "[INFO]\nA=1", Call::Int, "INFO", "VERSION", "0", "0",
     "[INFO]\nA=1\nVERSION=0\n"},
    {"SectionAppendedAtEnd", "[OTHER]\nA=1", Call::Int, "INFO", "VERSION", "0", "0",
     "[OTHER]\nA=1\n[INFO]\nVERSION=0\n"},
    {"EmptyFile", "", Call::Int, "INFO", "VERSION", "0", "0", "[INFO]\nVERSION=0\n"},
    {"MissingFileCreated", nullptr, Call::Int, "INFO", "VERSION", "0", "0", "[INFO]\nVERSION=0\n"},
    {"MissingFileCreatedForText", nullptr, Call::String, "INFO", "INSTALL_FILE_NAME", "Setup.exe",
     "Setup.exe", "[INFO]\nINSTALL_FILE_NAME=Setup.exe\n"},
    {"ByteOrderMarkIgnored", "\xEF\xBB\xBF[INFO]\nVERSION=8\n", Call::Int, "INFO", "VERSION", "0", "8",
     nullptr},
    {"TextValueTrimmed", "[INFO]\nINSTALL_FILE_NAME =  Setup.exe  \n", Call::String, "INFO",
     "INSTALL_FILE_NAME", "x", "Setup.exe", nullptr},
    {"EmptyTextWritesDefault", "[INFO]\nINSTALL_FILE_NAME=\n", Call::String, "INFO", "INSTALL_FILE_NAME",
     "Setup.exe", "Setup.exe", "[INFO]\nINSTALL_FILE_NAME=Setup.exe\n"},
    {"UnicodeValueKept", "[INFO]\nNAME=설치.exe\n", Call::String, "INFO", "NAME", "x", "설치.exe", nullptr},
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class IniCaseTest : public TempFolderTest, public ::testing::WithParamInterface<IniCase> {};

TEST_P(IniCaseTest, ReadsAndWritesBack)
{
    const IniCase& c = GetParam();
    const std::string file = Path("InstallDownInfo.ini");
    // A null text leaves the file uncreated, which differs from the empty text of the EmptyFile
    // row.
    if (c.before)
        WriteFile(file, c.before);

    CIni ini;
    // Must succeed for a missing file too, since the read that follows is what creates it.
    ASSERT_TRUE(ini.SetFile(file, false));
    std::string result;
    // std::stoi throws on text that is not a number, so the default of an Int row must be numeric.
    if (c.call == Call::Int)
        result = std::to_string(ini.GetInt(c.section, c.key, std::stoi(c.def)));
    else
        result = ini.GetString(c.section, c.key, c.def);

    EXPECT_EQ(result, c.expected);
    const char* after = c.after ? c.after : c.before;
    EXPECT_EQ(std::filesystem::exists(file), after != nullptr);
    if (after) {
        // Comparing the whole text catches a changed line ending, blank line or neighbouring
        // section as well as a wrong value.
        EXPECT_EQ(ReadFile(file), after);
    }
    // Clamped numbers, text read as a number and a file that had to be created do not count as
    // errors.
    EXPECT_EQ(ini.m_bError, 0);
}

// The row's name becomes part of the test's name, so names must be unique and made of letters,
// digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Cases, IniCaseTest, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

using IniTest = TempFolderTest;

// Without a file the default is not used: GetInt gives -1 instead of 5, and GetString gives an
// empty string instead of "Setup.exe".
TEST_F(IniTest, ReadsWithoutFileReportError)
{
    CIni ini;
    EXPECT_EQ(ini.m_bError, 0);
    EXPECT_EQ(ini.GetInt("INFO", "VERSION", 5), -1);
    EXPECT_EQ(ini.m_bError, 1);
    // The text is compared byte by byte, so saving just this source in another encoding would
    // break the match.
    EXPECT_EQ(ini.m_szError, "File이 Set되지 않았습니다.");

    CIni other;
    EXPECT_STREQ(other.GetString("INFO", "NAME", "Setup.exe"), "");
    EXPECT_EQ(other.m_bError, 1);
    EXPECT_EQ(other.m_szError, "File이 Set되지 않았습니다.");
}

// A pointer from GetString holds its text only until the next GetString, even one made on another
// CIni. Callers that need the value longer must copy it.
TEST_F(IniTest, StringResultsShareOneBuffer)
{
    // Longer than any small-string buffer, so a reallocation would show.
    const std::string a = "first value, " + std::string(40, 'a');
    // This makes 228 characters against the 53 of the first value, so a buffer fitted to the first
    // result would have to grow and might move.
    const std::string b = "second value, longer still, " + std::string(200, 'b');
    WriteFile(Path("a.ini"), "[INFO]\nA=" + a + "\nB=" + b + "\n");
    CIni one, two;
    one.SetFile(Path("a.ini"), false);
    two.SetFile(Path("a.ini"), false);
    const char* first = one.GetString("INFO", "A", "");
    EXPECT_EQ(first, a);
    const char* second = two.GetString("INFO", "B", "");
    // Both sides are const char*, so this compares addresses; the comparisons with a std::string
    // compare text.
    EXPECT_EQ(first, second);
    // The earlier pointer now shows the value read through the other instance.
    EXPECT_EQ(std::string(first), b);
    // The previous result may itself be passed as the default.
    EXPECT_EQ(one.GetString("INFO", "C", second), b);
    EXPECT_EQ(ReadFile(Path("a.ini")), "[INFO]\nA=" + a + "\nB=" + b + "\nC=" + b + "\n");
}

TEST_F(IniTest, LongValueRoundTripsUncut)
{
    std::string value(5000, 'v');
    // Distinct end characters make a value cut at either end differ from the original.
    value.front() = 'A';
    value.back() = 'Z';
    CIni ini;
    ini.SetFile(Path("long.ini"), false);
    // The file does not exist yet, so the long default is returned and written in one call.
    EXPECT_EQ(ini.GetString("INFO", "NAME", value.c_str()), value);
    EXPECT_EQ(ReadFile(Path("long.ini")), "[INFO]\nNAME=" + value + "\n");
    // With another default, getting the long value back proves that it was read from the file.
    EXPECT_EQ(ini.GetString("INFO", "NAME", "other"), value);
}

TEST_F(IniTest, LongPathUsedUncut)
{
    std::string folder = m_strFolder;
    // Eight folders of 101 characters each, slash included, and a file part of 205 add 1013
    // characters to the path. Each single name stays below the usual limit of 255.
    for (int i = 0; i < 8; ++i) {
        folder += "/" + std::string(100, static_cast<char>('a' + i));
        ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    }
    const std::string file = folder + "/" + std::string(200, 'f') + ".ini";
    CIni ini;
    ini.SetFile(file, false);
    EXPECT_EQ(ini.m_szFile, file);
    EXPECT_EQ(ini.GetInt("INFO", "VERSION", 42), 42);
    EXPECT_EQ(ReadFile(file), "[INFO]\nVERSION=42\n");
    // The default is now 0, so 42 can only have come from the file written by the call before.
    EXPECT_EQ(ini.GetInt("INFO", "VERSION", 0), 42);
}

TEST(IniSetFileTest, RelativeNameJoinsProgramFolder)
{
    // The link leads to the running test program, whose folder is the expected base. Adding 1 to
    // the position of the last slash keeps that slash in the folder text.
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string folder = exe.substr(0, exe.rfind('/') + 1);
    CIni ini;
    EXPECT_TRUE(ini.SetFile("InstallDownInfo.ini", true));
    EXPECT_EQ(ini.m_szFile, folder + "InstallDownInfo.ini");
    EXPECT_TRUE(ini.SetFile("/abs/x.ini", false));
    EXPECT_EQ(ini.m_szFile, "/abs/x.ini");
}

}  // namespace
