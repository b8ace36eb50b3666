/*
 * Runs the platform file queries, listing, deletion and folder creation against a real temporary
 * folder, some by path and some by folder descriptor plus name. SetUp lays out the same small tree
 * before each test, and the tests address its entries by relative name through Path. Much of what
 * is expected rests on one rule: a symbolic link is judged as itself, not as what it points to.
 * The last test adds files of its own and asks which are in use, matching them by device and inode
 * instead of by name.
 */
#include "FileSystem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "FilesInUse.h"
#include "TempFolderTest.h"

namespace {

// A folder holding one of every kind of entry the engine can meet.
class FileSystemTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        WriteFile(Path("file"), "12345");
        ASSERT_EQ(::mkdir(Path("dir").c_str(), 0777), 0);
        WriteFile(Path("dir/inner"), "x");
        // The target is stored as relative text and resolved against the folder that holds the
        // link, so "file" means the sibling written above.
        ASSERT_EQ(::symlink("file", Path("link-to-file").c_str()), 0);
        ASSERT_EQ(::symlink("dir", Path("link-to-dir").c_str()), 0);
        // symlink does not check its target, so this succeeds: the link exists although following
        // it fails.
        ASSERT_EQ(::symlink("nowhere", Path("dangling").c_str()), 0);
        ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
    }
};

struct EntryCase {
    const char* name;
    bool exists;
    bool isDirectory;
    bool isSymlink;
    std::optional<std::int64_t> size;
};

TEST_F(FileSystemTest, QueriesDoNotFollowLinks)
{
    // Only "file" has a size: "link-to-file" gives none instead of the 5 bytes behind it, and
    // "link-to-dir" is no directory. "file/below" passes through a regular file, so its lookup
    // fails with ENOTDIR, not ENOENT, and must still count as absent.
    const EntryCase cases[] = {
        {"file", true, false, false, 5},
        {"dir", true, true, false, std::nullopt},
        {"link-to-file", true, false, true, std::nullopt},
        {"link-to-dir", true, false, true, std::nullopt},
        {"dangling", true, false, true, std::nullopt},
        {"fifo", true, false, false, std::nullopt},
        {"missing", false, false, false, std::nullopt},
        {"file/below", false, false, false, std::nullopt},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::PathExists(Path(c.name)), c.exists);
        EXPECT_EQ(platform::IsDirectory(Path(c.name)), c.isDirectory);
        EXPECT_EQ(platform::IsSymlink(Path(c.name)), c.isSymlink);
        EXPECT_EQ(platform::FileSize(Path(c.name)), c.size);
    }
}

TEST_F(FileSystemTest, ListsEntriesWithTheirOwnTypes)
{
    using platform::EntryType;
    // Vectors compare position by position, so the listing has to come back sorted by name,
    // whatever order the file system yields. "inner" is missing from the list because subfolders
    // are not descended into.
    const std::vector<std::pair<std::string, EntryType>> expected = {
        {"dangling", EntryType::Symlink},    {"dir", EntryType::Directory},
        {"fifo", EntryType::Other},          {"file", EntryType::File},
        {"link-to-dir", EntryType::Symlink}, {"link-to-file", EntryType::Symlink},
    };
    std::vector<std::pair<std::string, EntryType>> listed;
    for (const platform::DirEntry& e : platform::ListDirectory(m_strFolder))
        listed.emplace_back(e.name, e.type);
    EXPECT_EQ(listed, expected);
}

TEST_F(FileSystemTest, ListingNeverEntersLinksOrMissingFolders)
{
    // The folder behind this link holds "inner", so following the link would give one entry
    // instead of none.
    EXPECT_TRUE(platform::ListDirectory(Path("link-to-dir")).empty());
    EXPECT_TRUE(platform::ListDirectory(Path("missing")).empty());
    EXPECT_TRUE(platform::ListDirectory(Path("file")).empty());
    // Asserted, because the next line indexes element 0 and must not run on an empty list.
    ASSERT_EQ(platform::ListDirectory(Path("dir")).size(), 1u);
    EXPECT_EQ(platform::ListDirectory(Path("dir"))[0].name, "inner");
}

TEST_F(FileSystemTest, DeletingLinkKeepsTarget)
{
    EXPECT_TRUE(platform::DeleteFile(Path("link-to-file")));
    EXPECT_FALSE(platform::PathExists(Path("link-to-file")));
    EXPECT_EQ(ReadFile(Path("file")), "12345");

    // A link to a folder is deleted like a file, while the folder itself is refused in the next
    // test.
    EXPECT_TRUE(platform::DeleteFile(Path("link-to-dir")));
    EXPECT_EQ(ReadFile(Path("dir/inner")), "x");

    EXPECT_TRUE(platform::DeleteFile(Path("dangling")));
    EXPECT_FALSE(platform::PathExists(Path("dangling")));
}

TEST_F(FileSystemTest, DeletesFilesButNeverFolders)
{
    EXPECT_TRUE(platform::DeleteFile(Path("file")));
    EXPECT_FALSE(platform::PathExists(Path("file")));
    // Deleting a name that is already gone reports failure, not success.
    EXPECT_FALSE(platform::DeleteFile(Path("file")));
    EXPECT_FALSE(platform::DeleteFile(Path("dir")));
    EXPECT_TRUE(platform::IsDirectory(Path("dir")));
}

TEST_F(FileSystemTest, CreatesOneFolder)
{
    EXPECT_TRUE(platform::CreateDirectory(Path("new")));
    EXPECT_TRUE(platform::IsDirectory(Path("new")));
    // False also covers a folder that already exists, so a caller cannot read it as "no such
    // folder".
    EXPECT_FALSE(platform::CreateDirectory(Path("new")));
    // The parent "a" does not exist, and parents are not created along the way.
    EXPECT_FALSE(platform::CreateDirectory(Path("a/b")));
    EXPECT_FALSE(platform::PathExists(Path("a")));
    // The dangling link already occupies the name, so creation fails and its target "nowhere" must
    // not appear either.
    EXPECT_FALSE(platform::CreateDirectory(Path("dangling")));
    EXPECT_FALSE(platform::PathExists(Path("nowhere")));
}

// What the free-space check and the launch check ask of a folder's file system.
TEST_F(FileSystemTest, AllocationAndLinkProbesDoNotFollowLinksOrLeaveFiles)
{
    const int folder = ::open(m_strFolder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    for (const char* name : {"dir", "link-to-file", "dangling", "fifo", "missing"})
        EXPECT_EQ(platform::AllocatedBytesAt(folder, name), std::nullopt) << name;
    // A missing answer becomes -1 and fails. The bound is 0 rather than 5 because a file system
    // may store a tiny file without giving it blocks of its own.
    EXPECT_GE(platform::AllocatedBytesAt(folder, "file").value_or(-1), 0);

    // Comparing the entry count before and after shows any file the probe leaves behind.
    const auto before = platform::ListDirectoryAt(folder).size();
    EXPECT_TRUE(platform::CanHardLinkAt(folder));  // the temporary folder's disk has links
    EXPECT_EQ(platform::ListDirectoryAt(folder).size(), before);
    ::close(folder);
}

// A file a process holds open or mapped is in use under any of its names; once let go it is not.
TEST_F(FileSystemTest, FilesInUseAreFoundByDescriptorAndMapping)
{
    WriteFile(Path("held"), std::string(8192, 'h'));
    WriteFile(Path("mapped"), std::string(8192, 'm'));
    // Status is read through "other-name" while the file is later opened as "held", so a match by
    // path would miss it.
    ASSERT_EQ(::link(Path("held").c_str(), Path("other-name").c_str()), 0);
    struct stat held {
    }, mapped{};
    ASSERT_EQ(::stat(Path("other-name").c_str(), &held), 0);
    ASSERT_EQ(::stat(Path("mapped").c_str(), &mapped), 0);
    // Asks for the set anew on each call, so every check sees the state at that moment.
    const auto used = [](const struct stat& status) {
        return platform::FilesInUse().count({status.st_dev, status.st_ino}) > 0;
    };
    EXPECT_FALSE(used(held));
    EXPECT_FALSE(used(mapped));

    const int fd = ::open(Path("held").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const int mapFd = ::open(Path("mapped").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(mapFd, 0);
    // A mapping outlives the descriptor it was made from. Once mapFd is closed, only the mapping
    // keeps "mapped" in use, while "held" is in use only by its descriptor.
    void* map = ::mmap(nullptr, 8192, PROT_READ, MAP_PRIVATE, mapFd, 0);
    ::close(mapFd);
    ASSERT_NE(map, MAP_FAILED);
    EXPECT_TRUE(used(held));
    EXPECT_TRUE(used(mapped));

    ::close(fd);
    ::munmap(map, 8192);
    EXPECT_FALSE(used(held));
    EXPECT_FALSE(used(mapped));
}

}  // namespace
