// A folder held by its descriptor: files inside it are reached through the
// descriptor, and a name that leads elsewhere later is noticed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "CommitFile.h"
#include "FileSystem.h"
#include "FolderHandle.h"
#include "TempFolderTest.h"

namespace fs = std::filesystem;

namespace {

class FolderHandleTest : public TempFolderTest {};

TEST_F(FolderHandleTest, FilesGoIntoTheHeldFolderEvenAfterItsNameLeadsElsewhere)
{
    platform::CFolderHandle parent, held;
    ASSERT_TRUE(parent.Open(m_strFolder));
    ASSERT_TRUE(held.CreateAt(parent.Fd(), "v"));
    EXPECT_TRUE(held.IsStillAt(parent.Fd(), "v"));
    // With an absolute path the descriptor argument is ignored, so this asks the same question by
    // full path.
    EXPECT_TRUE(held.IsStillAt(AT_FDCWD, Path("v")));

    // The descriptor stays with the folder through the rename. Only then is the name "v" free to
    // become a link to another folder.
    fs::rename(Path("v"), Path("moved"));
    fs::create_directory(Path("other"));
    fs::create_directory_symlink(Path("other"), Path("v"));
    EXPECT_FALSE(held.IsStillAt(parent.Fd(), "v"));  // a link in its place is not the folder

    platform::CCommitFile file;
    ASSERT_TRUE(file.OpenAt(held.Fd(), "part", "wbc"));
    ASSERT_TRUE(file.Write("bytes", 5));
    ASSERT_TRUE(file.Commit());
    ASSERT_TRUE(file.Close());
    // Written through the held descriptor, the file lands in "moved", and the folder that "v" now
    // leads to stays empty.
    EXPECT_EQ(ReadFile(Path("moved/part")), "bytes");
    EXPECT_TRUE(fs::is_empty(Path("other")));
    EXPECT_EQ(platform::FileSizeAt(held.Fd(), "part").value_or(-1), 5);
    EXPECT_TRUE(platform::DeleteFileAt(held.Fd(), "part"));
    EXPECT_FALSE(platform::PathExistsAt(held.Fd(), "part"));

    // The descriptor remains open after the removal, but the folder behind it has no name left and
    // cannot gain entries.
    fs::remove_all(Path("moved"));
    EXPECT_FALSE(held.IsStillAt(parent.Fd(), "v"));
    EXPECT_FALSE(file.OpenAt(held.Fd(), "new", "wbc"));  // a removed folder takes no new files
}

TEST_F(FolderHandleTest, OpeningRefusesLinksAndNamesThatAreNoFolder)
{
    fs::create_directory(Path("real"));
    fs::create_directory_symlink(Path("real"), Path("link"));
    WriteFile(Path("file"), "x");
    platform::CFolderHandle parent, child;
    ASSERT_TRUE(parent.Open(m_strFolder));
    struct Case {
        const char* name;
        int error;
    };
    // The link is refused although it leads to a real folder. "missing/deeper" fails with ENOENT
    // because CreateAt does not make the missing parent.
    const Case cases[] = {{"link", ELOOP}, {"file", ENOTDIR}, {"missing/deeper", ENOENT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(child.CreateAt(parent.Fd(), c.name));
        EXPECT_EQ(child.Error(), c.error);
        EXPECT_FALSE(child.IsOpen());
    }
    EXPECT_TRUE(platform::IsSymlinkAt(parent.Fd(), "link"));
    // The same object opens normally after three failed attempts, so a failure leaves nothing
    // behind that blocks reuse.
    EXPECT_TRUE(child.OpenAt(parent.Fd(), "real"));
    EXPECT_GT(child.FreeBytes().value_or(0), 0);
}

TEST_F(FolderHandleTest, ReservedRoomLeavesTheLengthAsItWas)
{
    platform::CFolderHandle folder;
    ASSERT_TRUE(folder.Open(m_strFolder));
    platform::CCommitFile file;
    ASSERT_TRUE(file.OpenAt(folder.Fd(), "part", "wbc"));
    ASSERT_TRUE(file.Write("abc", 3));
    // Room for 4 MiB is requested after 3 bytes were written. If the reservation extended the
    // file, st_size would no longer be 3.
    file.Reserve(4 * 1024 * 1024);
    ASSERT_TRUE(file.Commit());
    ASSERT_TRUE(file.Close());
    struct stat status {};
    ASSERT_EQ(::stat(Path("part").c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 3);  // the length still says how much arrived
    // Append mode continues at the end of the data, so the offset starts at 3, neither at 0 nor
    // past the reserved room.
    ASSERT_TRUE(file.OpenAt(folder.Fd(), "part", "a+bc"));
    EXPECT_EQ(file.Offset(), 3);
}

}  // namespace
