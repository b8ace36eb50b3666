#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "SigningTimeStore.h"
#include "TempFolderTest.h"

namespace {

const std::string kFull = "http://packages.example.com";
const std::string kLite = "http://packages.example.com/ZQ3InstallDownload";
const std::string kOther = "http://mirror.example.com:8080";

class SigningTimeStoreTest : public TempFolderTest {
protected:
    // Below folders that do not exist yet.
    std::string StatePath() const { return Path("state/zq3-install-downloader/signing-times"); }

    static unsigned Mode(const std::string& path)
    {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    }
};

TEST_F(SigningTimeStoreTest, RecordedTimesReadBackInANewStore)
{
    std::string error = "stale";
    ASSERT_TRUE(CSigningTimeStore(StatePath()).Record({kFull, kLite}, 1700000000, &error)) << error;
    EXPECT_EQ(error, "");

    const CSigningTimeStore store(StatePath());
    EXPECT_EQ(store.Newest(kFull), 1700000000);
    EXPECT_EQ(store.Newest(kLite), 1700000000);
    EXPECT_EQ(store.Newest(kOther), std::nullopt);
    EXPECT_EQ(store.Newest(kFull + "/"), std::nullopt);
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

    ASSERT_TRUE(store.Record({kLite, kOther}, 70, nullptr));
    EXPECT_EQ(store.Newest(kFull), 100);
    EXPECT_EQ(store.Newest(kLite), 70);
    EXPECT_EQ(store.Newest(kOther), 70);
}

TEST_F(SigningTimeStoreTest, MalformedLinesAreIgnored)
{
    const std::string path = Path("signing-times");
    WriteFile(path, "12\t" + kOther +
                        "x\n"  // a URL of its own
                        "abc\t" +
                        kOther +
                        "\n"
                        "\t" +
                        kOther +
                        "\n"
                        "13 \t" +
                        kOther +
                        "\n"
                        "-\t" +
                        kOther +
                        "\n"
                        "+14\t" +
                        kOther +
                        "\n"
                        "99999999999999999999\t" +
                        kOther +
                        "\n"
                        "15\n"
                        "16\t\n"
                        "no tab at all\n"
                        "\n"
                        "7\t" +
                        kFull +
                        "\n"
                        "9\t" +
                        kFull +
                        "\n"
                        "8\t" +
                        kFull);
    CSigningTimeStore store(path);
    EXPECT_EQ(store.Newest(kOther), std::nullopt);
    EXPECT_EQ(store.Newest(kFull), 9);

    ASSERT_TRUE(store.Record({kLite}, 5, nullptr));
    EXPECT_EQ(store.Newest(kFull), 9);
    EXPECT_EQ(store.Newest(kLite), 5);
    EXPECT_EQ(store.Newest(kOther + "x"), 12);
}

TEST_F(SigningTimeStoreTest, WhatCannotBeReadOrWrittenIsReported)
{
    EXPECT_EQ(CSigningTimeStore(Path("missing")).Newest(kFull), std::nullopt);
    EXPECT_EQ(CSigningTimeStore(m_strFolder).Newest(kFull), std::nullopt);  // a folder

    std::string error;
    EXPECT_FALSE(CSigningTimeStore("").Record({kFull}, 1, &error));
    EXPECT_NE(error, "");
    EXPECT_EQ(CSigningTimeStore("").Newest(kFull), std::nullopt);

    WriteFile(Path("file"), "x");
    const std::string below = Path("file/zq3-install-downloader/signing-times");
    EXPECT_FALSE(CSigningTimeStore(below).Record({kFull}, 1, &error));
    EXPECT_NE(error.find(Path("file/zq3-install-downloader")), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;

    for (const std::string& bad : {std::string(), kFull + "\n1\tx", kFull + "\tx"}) {
        EXPECT_FALSE(CSigningTimeStore(StatePath()).Record({kLite, bad}, 1, &error));
        EXPECT_NE(error, "");
    }
    EXPECT_EQ(CSigningTimeStore(StatePath()).Newest(kLite), std::nullopt);
}

TEST(SigningTimeStorePath, FollowsTheXdgStateFolder)
{
    struct PathCase {
        const char* xdgStateHome;  // nullptr: unset
        const char* home;
        const char* expected;
    };
    const PathCase cases[] = {
        {"/xdg/state", "/home/u", "/xdg/state/zq3-install-downloader/signing-times"},
        {"/xdg/state", nullptr, "/xdg/state/zq3-install-downloader/signing-times"},
        {nullptr, "/home/u", "/home/u/.local/state/zq3-install-downloader/signing-times"},
        {"", "/home/u", "/home/u/.local/state/zq3-install-downloader/signing-times"},
        {"relative/state", "/home/u", "/home/u/.local/state/zq3-install-downloader/signing-times"},
        {nullptr, nullptr, ""},
        {"relative/state", "", ""},
        {nullptr, "relative/home", ""},
    };
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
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
        EXPECT_EQ(CSigningTimeStore::DefaultPath(), c.expected);
    }
    set("XDG_STATE_HOME", state ? state->c_str() : nullptr);
    set("HOME", home ? home->c_str() : nullptr);
}

// Ends the process where a crash or power cut would hurt most.
class CrashBeforeRename : public CSigningTimeStore {
public:
    using CSigningTimeStore::CSigningTimeStore;

protected:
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

    EXPECT_EQ(store.Newest(kFull), 100);
    EXPECT_EQ(store.Newest(kLite), 100);
    std::string error;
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
    };
    WriteFile(Path("outside"), "precious");
    std::int64_t newest = 100;
    ASSERT_TRUE(CSigningTimeStore(StatePath()).Record({kFull}, newest, nullptr));
    for (const LinkCase& c : {LinkCase{".tmp", true}, LinkCase{".lock", false}}) {
        SCOPED_TRACE(c.suffix);
        const std::string link = StatePath() + c.suffix;
        std::filesystem::remove(link);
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
