#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "CommitFile.h"
#include "TempFolderTest.h"

namespace {

// Writes of every alignment (of buffer, length and file offset) must land
// byte for byte.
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
    std::string folder = "./limit-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    platform::CCommitFile file;
    ASSERT_TRUE(file.Open(folder + "/part.bin", "wbc"));
    // A file-size limit for this process for a moment: the write past it fails, as on a full disk.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const std::string data(3 * 4096, 'x');
    const bool written = file.Write(data.data(), data.size());
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(file.Error(), EFBIG);
    EXPECT_EQ(file.ErrorText(), std::strerror(EFBIG));
    EXPECT_EQ(file.Offset(), 4096);  // what reached the file is counted
    file.Close();
    std::filesystem::remove_all(folder);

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

// Only a regular file is opened, at once: a link is not followed, and a pipe, whose open would
// wait for its other end, or a device never holds up the program.
TEST_F(CommitFileLinks, OpenRefusesAnythingButARegularFileAtOnce)
{
    struct EntryCase {
        const char* name;
        std::function<void(const std::string&)> plant;
        int error;
    };
    const std::string fullDevice = "/dev/full";
    const EntryCase entries[] = {
        {"link to a file outside",
         [&](const std::string& at) { ASSERT_EQ(::symlink(Path("outside/victim").c_str(), at.c_str()), 0); },
         ELOOP},
        {"dangling link",
         [&](const std::string& at) { ASSERT_EQ(::symlink(Path("outside/created").c_str(), at.c_str()), 0); },
         ELOOP},
        {"link to a folder",
         [&](const std::string& at) { ASSERT_EQ(::symlink(Path("outside/folder").c_str(), at.c_str()), 0); },
         ELOOP},
        {"link to a pipe",
         [&](const std::string& at) {
             ASSERT_EQ(::mkfifo(Path("outside/pipe").c_str(), 0600), 0);
             ASSERT_EQ(::symlink(Path("outside/pipe").c_str(), at.c_str()), 0);
         },
         ELOOP},
        {"folder", [](const std::string& at) { ASSERT_EQ(::mkdir(at.c_str(), 0700), 0); }, EISDIR},
        {"pipe without a reader", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         ENXIO},
    };
    for (const char* mode : {"wbc", "a+bc"}) {
        for (const EntryCase& c : entries) {
            SCOPED_TRACE(std::string(mode) + " " + c.name);
            const std::string entry = Path("download/Data.7z.002");
            c.plant(entry);

            platform::CCommitFile file;
            EXPECT_FALSE(file.Open(entry, mode));
            EXPECT_FALSE(file.IsOpen());
            EXPECT_EQ(file.Error(), c.error);
            EXPECT_EQ(file.ErrorText(), std::strerror(c.error));

            EXPECT_EQ(ReadFile(Path("outside/victim")), "precious");
            EXPECT_FALSE(std::filesystem::exists(Path("outside/created")));
            EXPECT_EQ(ReadFile(Path("outside/folder/inner")), "x");
            std::filesystem::remove(entry);
            std::filesystem::remove(Path("outside/pipe"));
        }
        // A pipe with a reader would take the bytes: refused all the same.
        const std::string pipe = Path("download/Data.7z.003");
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        platform::CCommitFile file;
        EXPECT_FALSE(file.Open(pipe, mode));
        EXPECT_EQ(file.Error(), ENXIO);
        ::close(reader);
        std::filesystem::remove(pipe);
        // A device is not opened at all.
        EXPECT_FALSE(file.Open(fullDevice, mode));
        EXPECT_EQ(file.Error(), ENXIO);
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

// A piece whose end moves closer (its tail went to another piece) gives back the room it set
// aside past the new end, so that the other piece can set the same bytes aside.
TEST(CommitFile, ASmallerReservationGivesBackTheRest)
{
    std::string folder = "./reserve-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string path = folder + "/part.bin";
    const std::string data(65536, 'x');
    platform::CCommitFile file;
    ASSERT_TRUE(file.Open(path, "wbc"));
    ASSERT_TRUE(file.Write(data.data(), data.size()));
    const auto blocks = [&] {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return static_cast<std::int64_t>(status.st_blocks) * 512;
    };
    file.Reserve(64 << 20);
    if (blocks() < (64 << 20)) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "the build folder's file system sets no room aside (fallocate)";
    }
    file.Reserve(4 << 20);
    EXPECT_GE(blocks(), (4 << 20) + 65536);
    EXPECT_LT(blocks(), (4 << 20) + 2 * 65536);
    file.Reserve(0);
    EXPECT_LT(blocks(), 2 * 65536);
    ASSERT_TRUE(file.Write(data.data(), data.size()));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadFile(path), data + data);
    std::filesystem::remove_all(folder);
}

}  // namespace
