// The folder lock is exclusive while held and gone with its holder, however
// the holder ends.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "FolderLock.h"

namespace {

class FolderLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this must be a writable array, and it
        // holds the real name only after the call.
        char pattern[] = "/tmp/folder-lock-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_strFolder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_strFolder); }

    std::string m_strFolder;
};

TEST_F(FolderLockTest, ASecondHolderIsRefusedUntilTheFirstLetsGo)
{
    platform::CFolderLock first, second;
    ASSERT_EQ(first.Lock(m_strFolder), platform::CFolderLock::Result::Locked);
    // Both objects live in one process, so the lock has to keep holders apart, not just processes.
    EXPECT_EQ(second.Lock(m_strFolder), platform::CFolderLock::Result::Busy);
    EXPECT_TRUE(std::filesystem::is_empty(m_strFolder));  // nothing created inside
    first.Release();
    EXPECT_EQ(second.Lock(m_strFolder), platform::CFolderLock::Result::Locked);
    // A folder that cannot be opened is Failed, distinct from Busy, and only then is the error
    // text checked.
    EXPECT_EQ(first.Lock(m_strFolder + "/missing"), platform::CFolderLock::Result::Failed);
    EXPECT_EQ(first.ErrorText(), "No such file or directory");
}

TEST_F(FolderLockTest, AKilledHolderLeavesNoStaleLock)
{
    // The child sends one byte after its lock attempt and the parent blocks reading it, so the
    // Busy check below cannot run before the child holds the lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::CFolderLock held;
        const char answer = held.Lock(m_strFolder) == platform::CFolderLock::Result::Locked ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        ::pause();
        ::_exit(0);
    }
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    platform::CFolderLock mine;
    EXPECT_EQ(mine.Lock(m_strFolder), platform::CFolderLock::Result::Busy);

    ::kill(child, SIGKILL);
    // SIGKILL runs no destructor in the child, so the kernel has to drop the lock. Waiting for the
    // child first ensures its descriptors are closed before the lock is tried again.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(mine.Lock(m_strFolder), platform::CFolderLock::Result::Locked);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
