/*
 * Checks that CSigningTimeStore keeps the newest signing time of each URL on disk and never lets
 * it slip back. The record is text, one "time, tab, URL, line break" per line; Record changes it
 * with a ".lock" and a ".tmp" beside it, and Newest reads it. Stores are often built anew for a
 * single call, so that what is compared comes from the disk and not from an object's memory. The
 * tests run from plain reading and writing, through damaged records, planted links, a held lock
 * and a killed process, to the choice of the default path.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "SigningTimeStore.h"
#include "TempFolderTest.h"

namespace {

// kFull is a prefix of kLite, so a store that matched URLs by their beginning would mix up the
// two.
const std::string kFull = "http://packages.example.com";
const std::string kLite = "http://packages.example.com/ZQ3InstallDownload";
const std::string kOther = "http://mirror.example.com:8080";

class SigningTimeStoreTest : public TempFolderTest {
protected:
    // Below folders that do not exist yet.
    std::string StatePath() const { return Path("state/zq3-install-downloader/signing-times"); }

    // Uses lstat, so a link would show its own mode and not its target's. When lstat fails, the
    // zeroed struct gives mode 0, which matches none of the expected values.
    static unsigned Mode(const std::string& path)
    {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        // Drops the file type and keeps the permission, set-id and sticky bits, so a stray special
        // bit fails the comparison too.
        return st.st_mode & 07777;
    }
};

TEST_F(SigningTimeStoreTest, RecordedTimesReadBackInANewStore)
{
    // Filled beforehand to show that a successful Record clears the message and does not just
    // leave it alone.
    std::string error = "stale";
    ASSERT_TRUE(CSigningTimeStore(StatePath()).Record({kFull, kLite}, 1700000000, &error)) << error;
    EXPECT_EQ(error, "");

    const CSigningTimeStore store(StatePath());
    EXPECT_EQ(store.Newest(kFull), 1700000000);
    EXPECT_EQ(store.Newest(kLite), 1700000000);
    EXPECT_EQ(store.Newest(kOther), std::nullopt);
    // URLs are compared exactly: one more slash makes another URL, with no time of its own.
    EXPECT_EQ(store.Newest(kFull + "/"), std::nullopt);
    // Record made both missing folders itself, and each must be closed to other users, not just
    // the last one.
    EXPECT_EQ(Mode(Path("state")), 0700u);
    EXPECT_EQ(Mode(Path("state/zq3-install-downloader")), 0700u);
    EXPECT_EQ(Mode(StatePath()), 0600u);
}

TEST_F(SigningTimeStoreTest, ATimeIsNeverLowered)
{
    struct Step {
        std::int64_t recorded;
        std::int64_t expected;
    };
    // Each step builds on the one before: 100 after 200 leaves 200, and 299 after 300 leaves 300.
    // An older time is no error, Record still returns true.
    const Step steps[] = {{200, 200}, {100, 200}, {200, 200}, {0, 200}, {300, 300}, {299, 300}};
    CSigningTimeStore store(StatePath());
    for (const Step& step : steps) {
        SCOPED_TRACE(step.recorded);
        std::string error;
        ASSERT_TRUE(store.Record({kFull}, step.recorded, &error)) << error;
        EXPECT_EQ(store.Newest(kFull), step.expected);
    }
}

TEST_F(SigningTimeStoreTest, OtherUrlsAreKept)
{
    CSigningTimeStore store(StatePath());
    ASSERT_TRUE(store.Record({kFull}, 100, nullptr));
    ASSERT_TRUE(store.Record({kOther}, 50, nullptr));
    EXPECT_EQ(store.Newest(kFull), 100);
    EXPECT_EQ(store.Newest(kOther), 50);

    // One call that adds a URL and raises another: kLite is new at 70, kOther goes from 50 to 70,
    // and kFull, which is not in the list, keeps its 100.
    ASSERT_TRUE(store.Record({kLite, kOther}, 70, nullptr));
    EXPECT_EQ(store.Newest(kFull), 100);
    EXPECT_EQ(store.Newest(kLite), 70);
    EXPECT_EQ(store.Newest(kOther), 70);
}

TEST_F(SigningTimeStoreTest, EveryLineTheProgramWritesCountsAndTheNewestOfAUrlWins)
{
    const std::string path = Path("signing-times");
    // kFull has 7, 9 and 8 in this order, so the answer 9 is the largest, neither the first nor
    // the last. A time of 0 is a valid line.
    WriteFile(path,
              "7\t" + kFull + "\n9\t" + kFull + "\n8\t" + kFull + "\n12\t" + kOther + "\n0\t" + kLite + "\n");
    const CSigningTimeStore store(path);
    std::optional<std::int64_t> newest;
    std::string error;
    ASSERT_TRUE(store.Newest({kFull}, newest, &error)) << error;
    EXPECT_EQ(newest, 9);
    // With several URLs the answer is the newest among them all: 0 for kLite and 12 for kOther
    // give 12.
    ASSERT_TRUE(store.Newest({kLite, kOther}, newest, &error)) << error;
    EXPECT_EQ(newest, 12);
    ASSERT_TRUE(store.Newest({kFull + "/"}, newest, &error)) << error;
    EXPECT_EQ(newest, std::nullopt);
    // A file that does not exist is a success without a time, unlike the damaged records of the
    // next test.
    ASSERT_TRUE(CSigningTimeStore(Path("missing")).Newest({kFull}, newest, &error)) << error;
    EXPECT_EQ(newest, std::nullopt);
}

// Whatever breaks the record must not read as "nothing accepted yet": that would let any old
// description back in. It is reported, and a later Record leaves it for the user to look at.
TEST_F(SigningTimeStoreTest, ADamagedRecordIsReportedAndLeftAsItIs)
{
    // A valid line put ahead of the damage in many cases: a reader that skipped bad lines, or
    // stopped at the first one, would answer 1700000000 instead of failing.
    const std::string good = "1700000000\t" + kFull + "\n";
    struct Case {
        const char* name;
        std::string text;
    };
    // Twenty nines do not fit in 64 bits, whose signed maximum has 19 digits. The binary case
    // passes its length, 4, because the string would otherwise end at its leading zero byte.
    const Case cases[] = {
        {"empty", ""},
        {"cut mid-line", good + "17000"},
        {"cut before the line break", good.substr(0, good.size() - 1)},
        {"no tab", good + "15\n"},
        {"no URL", good + "16\t\n"},
        {"no time", good + "\t" + kOther + "\n"},
        {"letters", good + "abc\t" + kOther + "\n"},
        {"blank after the time", good + "13 \t" + kOther + "\n"},
        {"sign", good + "+14\t" + kOther + "\n"},
        {"negative", good + "-14\t" + kOther + "\n"},
        {"too large", good + "99999999999999999999\t" + kOther + "\n"},
        {"empty line", good + "\n"},
        {"carriage return", "1700000000\t" + kFull + "\r\n"},
        {"binary", std::string("\0\x01\xff\n", 4)},
    };
    const std::string path = Path("signing-times");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.text);
        const CSigningTimeStore store(path);
        // Starts with a value so that the check below proves a failed read resets it; a caller
        // that ignored the result would not go on with an old time.
        std::optional<std::int64_t> newest = 5;
        std::string error;
        EXPECT_FALSE(store.Newest({kFull}, newest, &error));
        EXPECT_EQ(newest, std::nullopt);
        EXPECT_NE(error.find(path), std::string::npos) << error;
        // The short form has no way to report damage: it answers nullopt here just as for a URL
        // never recorded. Telling the two apart takes the form with the error.
        EXPECT_EQ(CSigningTimeStore(path).Newest(kFull), std::nullopt);

        EXPECT_FALSE(CSigningTimeStore(path).Record({kFull}, 1800000000, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(ReadFile(path), c.text);
    }
}

TEST_F(SigningTimeStoreTest, WhatIsNotARegularFileIsRefusedWithoutFollowingIt)
{
    const std::string path = StatePath();
    // Creates the folders in which the cases below plant their entries. The old copy holds 50,
    // less than this 100, so following the link would bring back an older time.
    ASSERT_TRUE(CSigningTimeStore(path).Record({kFull}, 100, nullptr));
    WriteFile(Path("old-copy"), "50\t" + kFull + "\n");
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    // A plain open of a pipe for reading waits for a writer, so a store that did not guard against
    // it would hang here. /dev/null would read as an empty file.
    const Case cases[] = {
        {"link to an old copy", [&] { std::filesystem::create_symlink(Path("old-copy"), path); }},
        {"link to /dev/null", [&] { std::filesystem::create_symlink("/dev/null", path); }},
        {"folder", [&] { std::filesystem::create_directory(path); }},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the previous case's entry, or creating the next would fail because the name
        // exists. A link is removed itself, its target stays.
        std::filesystem::remove_all(path);
        c.plant();
        std::optional<std::int64_t> newest;
        std::string error;
        EXPECT_FALSE(CSigningTimeStore(path).Newest({kFull}, newest, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_FALSE(CSigningTimeStore(path).Record({kFull}, 200, &error));
        EXPECT_EQ(ReadFile(Path("old-copy")), "50\t" + kFull + "\n");
    }
}

TEST_F(SigningTimeStoreTest, ALockHeldElsewhereEndsTheRecordAfterAFewSeconds)
{
    ASSERT_TRUE(CSigningTimeStore(StatePath()).Record({kFull}, 100, nullptr));
    // Opened without O_CREAT, so it relies on the Record above having left its lock file behind.
    const int held = ::open((StatePath() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // flock belongs to the open file description, not to the process, so this lock also shuts out
    // the store's own open in the same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    std::string error;
    EXPECT_FALSE(CSigningTimeStore(StatePath()).Record({kFull}, 200, &error));
    ::close(held);
    EXPECT_NE(error.find(".lock"), std::string::npos) << error;
    EXPECT_EQ(CSigningTimeStore(StatePath()).Newest(kFull), 100);
}

TEST_F(SigningTimeStoreTest, WhatCannotBeReadOrWrittenIsReported)
{
    EXPECT_EQ(CSigningTimeStore(Path("missing")).Newest(kFull), std::nullopt);
    EXPECT_EQ(CSigningTimeStore(m_strFolder).Newest(kFull), std::nullopt);  // a folder

    std::string error;
    EXPECT_FALSE(CSigningTimeStore("").Record({kFull}, 1, &error));
    EXPECT_NE(error, "");
    EXPECT_EQ(CSigningTimeStore("").Newest(kFull), std::nullopt);

    // A regular file where a folder is needed: nothing can be created below it, not even by root.
    WriteFile(Path("file"), "x");
    const std::string below = Path("file/zq3-install-downloader/signing-times");
    EXPECT_FALSE(CSigningTimeStore(below).Record({kFull}, 1, &error));
    EXPECT_NE(error.find(Path("file/zq3-install-downloader")), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;

    // Line break and tab separate the fields of the record: written as it is, the second URL would
    // add a line "1, tab, x" of its own.
    for (const std::string& bad : {std::string(), kFull + "\n1\tx", kFull + "\tx"}) {
        EXPECT_FALSE(CSigningTimeStore(StatePath()).Record({kLite, bad}, 1, &error));
        EXPECT_NE(error, "");
    }
    // The valid URL ahead of the bad one was not recorded either: a list is refused as a whole.
    EXPECT_EQ(CSigningTimeStore(StatePath()).Newest(kLite), std::nullopt);
}

TEST(SigningTimeStorePath, FollowsTheXdgStateFolder)
{
    struct PathCase {
        const char* xdgStateHome;  // nullptr: unset
        const char* home;
        const char* expected;
    };
    // A relative XDG_STATE_HOME is passed over in favour of HOME. The user database steps in only
    // when HOME is unset; a relative HOME does not lead there.
    const PathCase cases[] = {
        {"/xdg/state", "/home/u", "/xdg/state/zq3-install-downloader/signing-times"},
        {"/xdg/state", nullptr, "/xdg/state/zq3-install-downloader/signing-times"},
        {nullptr, "/home/u", "/home/u/.local/state/zq3-install-downloader/signing-times"},
        {"", "/home/u", "/home/u/.local/state/zq3-install-downloader/signing-times"},
        {"relative/state", "/home/u", "/home/u/.local/state/zq3-install-downloader/signing-times"},
        {nullptr, nullptr, "(user database)"},
        {"relative/state", nullptr, "(user database)"},
        {"relative/state", "", ""},
        {nullptr, "relative/home", ""},
    };
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied, because the pointers from getenv may no longer be valid once setenv or unsetenv has
    // changed the variable.
    const std::optional<std::string> state =
        savedState ? std::optional<std::string>(savedState) : std::nullopt;
    const std::optional<std::string> home = savedHome ? std::optional<std::string>(savedHome) : std::nullopt;
    auto set = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string(c.xdgStateHome ? c.xdgStateHome : "(unset)") + " " +
                     (c.home ? c.home : "(unset)"));
        set("XDG_STATE_HOME", c.xdgStateHome);
        set("HOME", c.home);
        const std::string expected = std::string(c.expected) == "(user database)"
                                         ? std::string(::getpwuid(::getuid())->pw_dir) +
                                               "/.local/state/zq3-install-downloader/signing-times"
                                         : c.expected;
        // EXPECT and not ASSERT: a failed case must still reach the lines below that restore the
        // environment, which the whole test process shares.
        EXPECT_EQ(CSigningTimeStore::DefaultPath(), expected);
    }
    set("XDG_STATE_HOME", state ? state->c_str() : nullptr);
    set("HOME", home ? home->c_str() : nullptr);
}

// Ends the process where a crash or power cut would hurt most.
class CrashBeforeRename : public CSigningTimeStore {
public:
    using CSigningTimeStore::CSigningTimeStore;

protected:
    // _exit runs no destructors or exit handlers, so the temporary file stays as a crash would
    // leave it. Status 0 tells the parent that the hook was reached.
    void BeforeRename() override { ::_exit(0); }
};

TEST_F(SigningTimeStoreTest, ACrashBeforeTheRenameKeepsTheOldState)
{
    CSigningTimeStore store(StatePath());
    ASSERT_TRUE(store.Record({kFull, kLite}, 100, nullptr));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CrashBeforeRename(StatePath()).Record({kFull}, 200, nullptr);
        ::_exit(1);  // the hook was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(std::filesystem::exists(StatePath() + ".tmp"));

    // The child's 200 reached only the temporary file, so both URLs still have their 100.
    EXPECT_EQ(store.Newest(kFull), 100);
    EXPECT_EQ(store.Newest(kLite), 100);
    std::string error;
    // The leftover temporary file must not block the next Record, nor may its content get in:
    // kLite keeps 100, and the file is gone afterwards.
    ASSERT_TRUE(store.Record({kFull}, 300, &error)) << error;
    EXPECT_EQ(store.Newest(kFull), 300);
    EXPECT_EQ(store.Newest(kLite), 100);
    EXPECT_FALSE(std::filesystem::exists(StatePath() + ".tmp"));
}

TEST_F(SigningTimeStoreTest, LinksPlantedBesideTheStateAreNotWrittenThrough)
{
    struct LinkCase {
        const char* suffix;
        bool recorded;  // a stale temporary name is taken over; the lock is never a link
        bool pipe;      // a pipe instead of a link: the lock is a regular file or nothing
    };
    WriteFile(Path("outside"), "precious");
    // What the store must hold after each case: the ".tmp" case raises it to 101, the two ".lock"
    // cases try 102 and leave 101.
    std::int64_t newest = 100;
    ASSERT_TRUE(CSigningTimeStore(StatePath()).Record({kFull}, newest, nullptr));
    for (const LinkCase& c :
         {LinkCase{".tmp", true, false}, LinkCase{".lock", false, false}, LinkCase{".lock", false, true}}) {
        SCOPED_TRACE(std::string(c.suffix) + (c.pipe ? " pipe" : " link"));
        const std::string link = StatePath() + c.suffix;
        // An earlier Record leaves its lock file, and neither symlink nor mkfifo replaces an
        // existing name. Removing a name that is not there is no error.
        std::filesystem::remove(link);
        if (c.pipe)
            ASSERT_EQ(::mkfifo(link.c_str(), 0600), 0);
        else
            ASSERT_EQ(::symlink(Path("outside").c_str(), link.c_str()), 0);
        std::string error;
        EXPECT_EQ(CSigningTimeStore(StatePath()).Record({kFull}, newest + 1, &error), c.recorded);
        EXPECT_EQ(error.empty(), c.recorded) << error;
        EXPECT_EQ(ReadFile(Path("outside")), "precious");
        newest += c.recorded ? 1 : 0;
        EXPECT_EQ(CSigningTimeStore(StatePath()).Newest(kFull), newest);
        std::filesystem::remove(link);
    }
}

}  // namespace
