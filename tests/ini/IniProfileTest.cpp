/*
 * Runs the profile-string functions of the platform namespace on small INI files in a temporary
 * folder. The reading tests write a file's text and compare the value that comes back, the default
 * being the sign that nothing was found. The writing tests check the return value together with
 * what is left on disk: exact bytes, file mode, link and folder contents. The tests share no data
 * of their own; each makes the files it needs.
 */
#include "IniProfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <vector>

#include "TempFolderTest.h"

namespace {

using IniProfileTest = TempFolderTest;

struct IntCase {
    const char* value;  // nullptr: the key is absent
    int expected;
};

TEST_F(IniProfileTest, IntegerReading)
{
    // The default passed below is 77, so a row expecting 77 shows that the default was taken, and
    // a row expecting 0 shows a value that was present but not a nonzero number. Reading stops at
    // the first character that does not fit: "0x10" gives 0 and "12.9" gives 12. 2147483648 is one
    // past INT_MAX and is clamped, not wrapped.
    const IntCase cases[] = {
        {nullptr, 77},
        {"", 77},
        {"0", 0},
        {"  -0 ", 0},
        {"-", 0},
        {"+", 0},
        {"0x10", 0},
        {"1 2", 1},
        {"'12'", 12},
        {"\"-3\"", -3},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"007", 7},
        {"12.9", 12},
    };
    const std::string file = Path("n.ini");
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        WriteFile(file, c.value ? std::string("[S]\nK=") + c.value + "\n" : "[S]\n");
        EXPECT_EQ(platform::GetPrivateProfileInt("S", "K", 77, file), c.expected);
    }
}

// A key that is present but empty yields the empty string; the default is for a missing key,
// section or file, and for a path that names a folder.
TEST_F(IniProfileTest, EmptyValueIsNotTheDefault)
{
    const std::string file = Path("a.ini");
    WriteFile(file, "[S]\nK=\n");
    EXPECT_EQ(platform::GetPrivateProfileString("S", "K", "def", file), "");
    EXPECT_EQ(platform::GetPrivateProfileString("S", "J", "def", file), "def");
    EXPECT_EQ(platform::GetPrivateProfileString("T", "K", "def", file), "def");
    EXPECT_EQ(platform::GetPrivateProfileString("S", "K", "def", Path("none.ini")), "def");
    EXPECT_EQ(platform::GetPrivateProfileString("S", "K", "def", m_strFolder), "def");
}

TEST_F(IniProfileTest, WritesBuildFileThatReadsBack)
{
    const std::string file = Path("w.ini");
    ASSERT_TRUE(platform::WritePrivateProfileString("One", "A", "1", file));
    ASSERT_TRUE(platform::WritePrivateProfileString("Two", "B", "2", file));
    ASSERT_TRUE(platform::WritePrivateProfileString("one", "c", "3", file));
    // Names match whatever their case, and a replaced line keeps its name as first written: this
    // turns A=1 into A=10. The key c before it went to the end of [One], ahead of [Two], without
    // opening a second section.
    ASSERT_TRUE(platform::WritePrivateProfileString("ONE", "a", "10", file));
    EXPECT_EQ(ReadFile(file), "[One]\nA=10\nc=3\n[Two]\nB=2\n");
    EXPECT_EQ(platform::GetPrivateProfileString("one", "A", "", file), "10");
    EXPECT_EQ(platform::GetPrivateProfileString("TWO", "b", "", file), "2");
}

TEST_F(IniProfileTest, RefusesWhatWouldNotReadBack)
{
    struct Refused {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each row would change meaning when read again. "a\nB=evil" would become K=a and a second key
    // B, "A=B" would split at its first equals sign, ";K" would be a comment and "[K]" a section
    // header.
    const Refused cases[] = {
        {"S", "K", "a\nB=evil"}, {"S", "K", "a\r"}, {"S\n[X]", "K", "v"}, {"S", "K\nJ", "v"}, {"S", "", "v"},
        {"S", "  ", "v"},        {"S", "A=B", "v"}, {"S", ";K", "v"},     {"S", "[K]", "v"},
    };
    const std::string file = Path("r.ini");
    const std::string before = "[S]\nK=1\n";
    WriteFile(file, before);
    for (const Refused& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "|" + c.key + "|" + c.value);
        EXPECT_FALSE(platform::WritePrivateProfileString(c.section, c.key, c.value, file));
        EXPECT_EQ(ReadFile(file), before);
    }
}

TEST_F(IniProfileTest, ReportsFailureToWrite)
{
    EXPECT_FALSE(platform::WritePrivateProfileString("S", "K", "v", Path("missing/a.ini")));
    EXPECT_FALSE(platform::WritePrivateProfileString("S", "K", "v", m_strFolder));
    // The failed write must not have removed the folder or put a file in its place.
    EXPECT_TRUE(std::filesystem::is_directory(m_strFolder));
}

TEST_F(IniProfileTest, ReplacesAtomicallyKeepingMode)
{
    const std::string file = Path("m.ini");
    WriteFile(file, "[S]\nK=1\n");
    // Under a umask of 022 a new file gets 0644, so a replacement that did not take over the old
    // mode would show.
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(platform::WritePrivateProfileString("S", "K", "2", file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // Nothing but the file itself is left in the folder.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_strFolder))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"m.ini"});
}

TEST_F(IniProfileTest, WritesThroughLinkKeepingIt)
{
    const std::string target = Path("real.ini");
    const std::string link = Path("link.ini");
    WriteFile(target, "[S]\nK=1\n");
    // The link's text is relative, so it is resolved from the link's own folder and not from the
    // working directory.
    ASSERT_EQ(::symlink("real.ini", link.c_str()), 0);
    ASSERT_TRUE(platform::WritePrivateProfileString("S", "K", "2", link));
    // Renaming a new file onto the link's path would turn the link into a plain file and leave K=1
    // in real.ini.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "[S]\nK=2\n");
}

}  // namespace
