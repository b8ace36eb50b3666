#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "CommitFile.h"
#include "TempFolderTest.h"

namespace {

// Writes of every alignment (of buffer, length and file offset) must land
// byte for byte, whether they go to the disk directly or through the cache.
struct WriteCase {
    const char* name;
    std::size_t existing;  // bytes already in the file, kept by "a+bc"
    std::vector<std::size_t> sizes;
    std::size_t bufferOffset;  // from a page-aligned buffer
};

TEST(CommitFile, EveryWriteLandsWhereItBelongs)
{
    const WriteCase cases[] = {
        {"aligned blocks", 0, {65536, 65536, 4096}, 0},
        {"uneven tail", 0, {65536, 12345}, 0},
        {"unaligned buffer", 0, {65536, 8192}, 100},
        {"continued at an odd length", 1000, {3096, 65536, 70000}, 0},
        {"small pieces", 0, {1, 4095, 4096, 3}, 0},
    };
    std::mt19937 generator(5);
    alignas(4096) static unsigned char buffer[1 << 18];
    for (unsigned char& c : buffer)
        c = static_cast<unsigned char>(generator());

    const char* bases[] = {"." /* the build folder's disk */, "/dev/shm"};
    for (const char* base : bases) {
        if (!std::filesystem::is_directory(base))
            continue;
        std::string folder = std::string(base) + "/commit-file-XXXXXX";
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        for (const WriteCase& c : cases) {
            SCOPED_TRACE(std::string(base) + " " + c.name);
            const std::string path = folder + "/file.bin";
            std::string expected(reinterpret_cast<const char*>(buffer) + 200000, c.existing);
            std::ofstream(path, std::ios::binary) << expected;

            platform::CCommitFile file;
            ASSERT_TRUE(file.Open(path, c.existing ? "a+bc" : "wbc"));
            EXPECT_EQ(file.Offset(), static_cast<std::int64_t>(c.existing));
            std::size_t at = c.bufferOffset;
            for (const std::size_t size : c.sizes) {
                ASSERT_TRUE(file.Write(buffer + at, size)) << file.ErrorText();
                expected.append(reinterpret_cast<const char*>(buffer) + at, size);
                at += size;
            }
            ASSERT_TRUE(file.Commit());
            ASSERT_TRUE(file.Close());
            EXPECT_EQ(ReadFile(path), expected);
        }
        std::filesystem::remove_all(folder);
    }
}

TEST(CommitFile, AFailedWriteReportsTheSystemsReason)
{
    platform::CCommitFile file;
    ASSERT_TRUE(file.Open("/dev/full", "wbc"));
    const char data[100] = {};
    EXPECT_FALSE(file.Write(data, sizeof data));
    EXPECT_EQ(file.Error(), ENOSPC);
    EXPECT_EQ(file.ErrorText(), "No space left on device");

    platform::CCommitFile missing;
    EXPECT_FALSE(missing.Open("/nonexistent-folder/file.bin", "wbc"));
    EXPECT_EQ(missing.Error(), ENOENT);
}

// A link planted where the program writes must not let it write anywhere else.
class CommitFileLinks : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_EQ(::mkdir(Path("outside").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir(Path("download").c_str(), 0700), 0);
        WriteFile(Path("outside/victim"), "precious");
        ASSERT_EQ(::mkdir(Path("outside/folder").c_str(), 0700), 0);
        WriteFile(Path("outside/folder/inner"), "x");
    }
};

TEST_F(CommitFileLinks, OpenRefusesALinkAndLeavesItsTargetAlone)
{
    struct LinkCase {
        const char* name;
        const char* target;  // relative to the temporary folder
    };
    const LinkCase links[] = {
        {"to a file outside", "outside/victim"},
        {"dangling", "outside/created"},
        {"to a folder", "outside/folder"},
    };
    for (const char* mode : {"wbc", "a+bc"}) {
        for (const LinkCase& c : links) {
            SCOPED_TRACE(std::string(mode) + " " + c.name);
            const std::string link = Path("download/Data.7z.002");
            ASSERT_EQ(::symlink(Path(c.target).c_str(), link.c_str()), 0);

            platform::CCommitFile file;
            EXPECT_FALSE(file.Open(link, mode));
            EXPECT_FALSE(file.IsOpen());
            EXPECT_EQ(file.Error(), ELOOP);
            EXPECT_EQ(file.ErrorText(), std::strerror(ELOOP));

            EXPECT_EQ(ReadFile(Path("outside/victim")), "precious");
            EXPECT_FALSE(std::filesystem::exists(Path("outside/created")));
            EXPECT_EQ(ReadFile(Path("outside/folder/inner")), "x");
            EXPECT_TRUE(std::filesystem::is_symlink(link));
            ASSERT_EQ(::unlink(link.c_str()), 0);
        }
    }
}

// A finished file is read-only and may be hard-linked elsewhere (the launch folder): writing it
// whole again makes a new file and leaves the linked one as it was.
TEST_F(CommitFileLinks, WholeWriteReplacesAReadOnlyFileAndSparesItsOtherLinks)
{
    const std::string file = Path("download/Data.7z.001");
    WriteFile(file, "checked bytes");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(::link(file.c_str(), Path("outside/linked").c_str()), 0);

    platform::CCommitFile out;
    ASSERT_TRUE(out.Open(file, "wbc")) << out.ErrorText();
    ASSERT_TRUE(out.Write("new", 3));
    ASSERT_TRUE(out.Commit());
    ASSERT_TRUE(out.Close());

    EXPECT_EQ(ReadFile(file), "new");
    EXPECT_EQ(ReadFile(Path("outside/linked")), "checked bytes");
}

}  // namespace

namespace {

// Room set aside for a file's missing bytes goes back when the file is closed before they came
// (a stop): the next run must not find the disk fuller than what arrived.
TEST(CommitFile, ClosingGivesBackTheRoomSetAsideBeyondTheData)
{
    struct Case {
        const char* name;
        const char* mode;
        std::size_t existing, written;
    };
    const Case cases[] = {{"new file", "wbc", 0, 65536}, {"continued file", "a+bc", 12345, 4096}};
    std::string folder = "./reserve-XXXXXX";  // the build folder's disk
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string data(1 << 20, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/part.bin";
        std::ofstream(path, std::ios::binary) << data.substr(0, c.existing);
        platform::CCommitFile file;
        ASSERT_TRUE(file.Open(path, c.mode));
        file.Reserve(64 << 20);
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        if (status.st_blocks * 512 < (64 << 20)) {
            std::filesystem::remove_all(folder);
            GTEST_SKIP() << "the build folder's file system sets no room aside (fallocate)";
        }
        ASSERT_TRUE(file.Write(data.data(), c.written));
        ASSERT_TRUE(file.Close());
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        const auto length = static_cast<off_t>(c.existing + c.written);
        EXPECT_EQ(status.st_size, length);
        EXPECT_LT(status.st_blocks * 512, length + 65536);
        EXPECT_EQ(ReadFile(path), data.substr(0, c.existing + c.written));
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
