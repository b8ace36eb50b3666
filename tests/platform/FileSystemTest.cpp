#include "FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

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
        ASSERT_EQ(::symlink("file", Path("link-to-file").c_str()), 0);
        ASSERT_EQ(::symlink("dir", Path("link-to-dir").c_str()), 0);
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
    EXPECT_TRUE(platform::ListDirectory(Path("link-to-dir")).empty());
    EXPECT_TRUE(platform::ListDirectory(Path("missing")).empty());
    EXPECT_TRUE(platform::ListDirectory(Path("file")).empty());
    ASSERT_EQ(platform::ListDirectory(Path("dir")).size(), 1u);
    EXPECT_EQ(platform::ListDirectory(Path("dir"))[0].name, "inner");
}

TEST_F(FileSystemTest, DeletingLinkKeepsTarget)
{
    EXPECT_TRUE(platform::DeleteFile(Path("link-to-file")));
    EXPECT_FALSE(platform::PathExists(Path("link-to-file")));
    EXPECT_EQ(ReadFile(Path("file")), "12345");

    EXPECT_TRUE(platform::DeleteFile(Path("link-to-dir")));
    EXPECT_EQ(ReadFile(Path("dir/inner")), "x");

    EXPECT_TRUE(platform::DeleteFile(Path("dangling")));
    EXPECT_FALSE(platform::PathExists(Path("dangling")));
}

TEST_F(FileSystemTest, DeletesFilesButNeverFolders)
{
    EXPECT_TRUE(platform::DeleteFile(Path("file")));
    EXPECT_FALSE(platform::PathExists(Path("file")));
    EXPECT_FALSE(platform::DeleteFile(Path("file")));
    EXPECT_FALSE(platform::DeleteFile(Path("dir")));
    EXPECT_TRUE(platform::IsDirectory(Path("dir")));
}

TEST_F(FileSystemTest, CreatesOneFolder)
{
    EXPECT_TRUE(platform::CreateDirectory(Path("new")));
    EXPECT_TRUE(platform::IsDirectory(Path("new")));
    EXPECT_FALSE(platform::CreateDirectory(Path("new")));
    EXPECT_FALSE(platform::CreateDirectory(Path("a/b")));
    EXPECT_FALSE(platform::PathExists(Path("a")));
    EXPECT_FALSE(platform::CreateDirectory(Path("dangling")));
    EXPECT_FALSE(platform::PathExists(Path("nowhere")));
}

}  // namespace
