// The writer that every source's bytes go through: the hash is fed in the order the bytes were
// handed over, a piece counts as kept only once committed, a failure is a value naming the file,
// the source never waits for the disk, and the threads end with their owner.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "CommitFile.h"
#include "DiskWriter.h"
#include "FileDescriptor.h"
#include "Latch.h"
#include "PieceWriter.h"
#include "Sha256.h"
#include "TempFolderTest.h"

namespace {

constexpr auto kBound = std::chrono::seconds(20);
constexpr std::size_t kSmallBuffer = 4096;

std::string Sha256Of(const std::string& bytes)
{
    CSha256 hash;
    hash.Update(bytes.data(), bytes.size());
    return hash.FinalHex();
}

std::set<std::string> Threads()
{
    std::set<std::string> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        threads.insert(entry.path().filename().string());
    return threads;
}

CDiskWriter::DiskCalls CountedSyncs(std::atomic<int>& syncs)
{
    CDiskWriter::DiskCalls calls;
    calls.sync = [&syncs](int fd) { return ++syncs, ::fdatasync(fd) == 0; };
    return calls;
}

class PieceWriterTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_folder.Reset(::open(m_strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(m_folder.fd, 0);
    }

    // Hands `bytes` over in pieces of `step` bytes, each time checking for a due write.
    static void Feed(CPieceWriter& piece, const std::string& bytes, std::size_t step)
    {
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            ASSERT_TRUE(piece.Append(bytes.data() + at, std::min(step, bytes.size() - at)));
            piece.WriteIfDue(CPieceWriter::Clock::now() + std::chrono::seconds(at % 3));
        }
    }

    platform::CFileDescriptor m_folder{-1};
};

// Whatever way the bytes reach the piece (fresh, after a prefix already on disk, from a side file),
// the file holds them in order and the hash is the hash of the whole file.
TEST_F(PieceWriterTest, TheHashIsOfTheFileAsWrittenInOrder)
{
    struct Case {
        const char* name;
        std::size_t prefix;    // bytes on disk before, continued
        std::size_t sideFrom;  // > 0: the rest comes from a side file from this offset on
        std::size_t step;      // bytes per Append
    };
    const Case cases[] = {
        {"fresh, small steps", 0, 0, 1000},
        {"fresh, steps larger than a buffer", 0, 0, 3 * kSmallBuffer + 7},
        {"continued after a prefix", 50001, 0, 4096},
        {"continued from a side file", 70000, 123, 0},
    };
    const std::string whole = RandomBytes(200000, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "file.bin";
        ASSERT_TRUE(WriteFile(Path(name), whole.substr(0, c.prefix)));
        CDiskWriter disk;
        CPieceWriter piece(disk, m_folder.fd, name, Path(name), true);
        piece.SetBufferSize(kSmallBuffer);
        piece.Open(c.prefix > 0, static_cast<std::int64_t>(whole.size()));
        if (c.sideFrom > 0) {
            const std::string side = "file.bin.70000.part";
            // Only its range is taken: what lies beyond belongs to the next piece.
            const std::string rest = whole.substr(c.prefix);
            ASSERT_TRUE(WriteFile(Path(side), std::string(c.sideFrom, 'x') + rest + "beyond"));
            piece.AppendFrom(side, static_cast<std::int64_t>(c.sideFrom),
                             static_cast<std::int64_t>(c.sideFrom + rest.size()), Path(side));
        } else {
            Feed(piece, whole.substr(c.prefix), c.step);
        }
        piece.Close();
        ASSERT_TRUE(piece.Settle());
        EXPECT_EQ(piece.Hashed(), static_cast<std::int64_t>(whole.size()));
        EXPECT_EQ(piece.FinalHex(), Sha256Of(whole));
        EXPECT_TRUE(ReadFile(Path(name)) == whole);
    }
}

// The source hands its last bytes over and goes on; the piece is kept only after its commit.
TEST_F(PieceWriterTest, APieceIsKeptOnlyOnceItsBytesAreCommitted)
{
    CLatch syncing, release, woken;
    std::atomic<int> syncs{0};
    CDiskWriter::DiskCalls slowSync;
    slowSync.sync = [&](int fd) {
        ++syncs;
        syncing.Open();
        return release.WaitFor(kBound) && ::fdatasync(fd) == 0;
    };
    CDiskWriter disk(WRITE_BUFFER_SIZE, slowSync);
    disk.SetWaker([&] { woken.Open(); });
    const std::string bytes = RandomBytes(100000, 3);
    CPieceWriter piece(disk, m_folder.fd, "kept.bin", Path("kept.bin"), false);
    piece.Open(false, static_cast<std::int64_t>(bytes.size()));
    ASSERT_TRUE(piece.Append(bytes.data(), bytes.size()));
    piece.Close();

    ASSERT_TRUE(piece.Settle());  // written, the commit still running
    ASSERT_TRUE(syncing.WaitFor(kBound));
    EXPECT_FALSE(piece.Kept());
    EXPECT_TRUE(ReadFile(Path("kept.bin")) == bytes);

    release.Open();
    disk.Drain();
    EXPECT_TRUE(piece.Kept());
    EXPECT_EQ(syncs.load(), 1);
    EXPECT_TRUE(woken.WaitFor(kBound));  // the source hears of it
}

// While the piece is open, what was written is committed once the commit interval has passed.
TEST_F(PieceWriterTest, AnOpenPieceIsCommittedEveryIntervalWhileItGrows)
{
    std::atomic<int> syncs{0};
    CDiskWriter disk(WRITE_BUFFER_SIZE, CountedSyncs(syncs));
    CPieceWriter piece(disk, m_folder.fd, "open.bin", Path("open.bin"), false);
    piece.Open(false, 0);
    const auto start = CPieceWriter::Clock::now();
    ASSERT_TRUE(piece.Append("abc", 3));
    piece.WriteIfDue(start);  // neither due yet
    disk.Drain();
    EXPECT_EQ(syncs.load(), 0);
    piece.WriteIfDue(start + std::chrono::seconds(3));
    disk.Drain();
    EXPECT_EQ(syncs.load(), 1);
    EXPECT_EQ(ReadFile(Path("open.bin")), "abc");
    piece.WriteIfDue(start + std::chrono::seconds(6));  // nothing new: no commit
    disk.Drain();
    EXPECT_EQ(syncs.load(), 1);
    EXPECT_FALSE(piece.Kept());  // still open
}

// On a disk with room for both copies, a join does not commit step by step to give the side
// file's blocks back (a tight disk's join does, SmallDriveTest): the piece's close commits it once.
TEST_F(PieceWriterTest, AJoinOnADiskWithRoomIsCommittedOnceWhenThePieceCloses)
{
    constexpr std::size_t kSide = 48u << 20;  // three steps of the tight disk's release
    struct statvfs status {};
    ASSERT_EQ(::fstatvfs(m_folder.fd, &status), 0);
    if (static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize < (2ull << 30))
        GTEST_SKIP() << "needs 2 GiB free beside the test's folder";
    const std::string head = RandomBytes(100000, 11), rest = RandomBytes(kSide, 12);
    ASSERT_TRUE(WriteFile(Path("joined.bin"), head));
    const std::string side = "joined.bin.100000.part";
    ASSERT_TRUE(WriteFile(Path(side), rest));
    std::atomic<int> syncs{0};
    CDiskWriter disk(WRITE_BUFFER_SIZE, CountedSyncs(syncs));
    CPieceWriter piece(disk, m_folder.fd, "joined.bin", Path("joined.bin"), true);
    piece.Open(true, static_cast<std::int64_t>(head.size() + rest.size()));
    piece.AppendFrom(side, 0, static_cast<std::int64_t>(rest.size()), Path(side));
    ASSERT_TRUE(piece.Settle());
    EXPECT_EQ(syncs.load(), 0);
    piece.Close();
    disk.Drain();
    EXPECT_TRUE(piece.Kept());
    EXPECT_EQ(syncs.load(), 1);
    EXPECT_EQ(piece.FinalHex(), Sha256Of(head + rest));
}

// A refused open or write ends as a value that names the file and the system's reason; the bytes
// after it are not taken, and the hash holds what reached the file.
TEST_F(PieceWriterTest, AFailureIsAValueNamingTheFile)
{
    const platform::CFileDescriptor devices(::open("/dev", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(devices.fd, 0);
    constexpr rlim_t kLimit = 2 * kSmallBuffer + 100;
    struct Case {
        const char* name;
        int dirFd;
        std::string file;
        rlim_t sizeLimit;  // 0: none
        AttemptEnd end;
        int error;
        std::string text;
    };
    const std::string path = "/downloads/1234/game.001";
    const Case cases[] = {
        {"a file size limit", m_folder.fd, "game.001", kLimit, AttemptEnd::WriteFailed, EFBIG,
         "Cannot write to " + path + "\n File too large"},
        {"a device at the name", devices.fd, "full", 0, AttemptEnd::CreateFailed, ENXIO,
         "Cannot write " + path +
             "\n something that is not a regular file (a pipe, a socket, a device) is there"},
        {"no folder", m_folder.fd, "missing/game.001", 0, AttemptEnd::CreateFailed, ENOENT,
         "Cannot write " + path + "\n No such file or directory"},
    };
    const std::string bytes = RandomBytes(4 * kSmallBuffer, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead
        CDiskWriter disk;
        CPieceWriter piece(disk, c.dirFd, c.file, path, true);
        piece.SetBufferSize(kSmallBuffer);
        piece.Open(false, 0);
        if (c.sizeLimit > 0) {
            const rlimit limited{c.sizeLimit, before.rlim_max};
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        }
        piece.Append(bytes.data(), bytes.size());
        const bool settled = piece.Settle();
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(settled);
        const std::optional<CPieceWriter::Failure> failure = piece.Failed();
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->end, c.end);
        EXPECT_EQ(failure->nError, c.error);
        EXPECT_EQ(failure->strPath, path);
        EXPECT_EQ(failure->strText, c.text);
        EXPECT_FALSE(piece.Append("more", 4));
        if (c.sizeLimit > 0) {
            EXPECT_TRUE(ReadFile(Path(c.file)) == bytes.substr(0, c.sizeLimit));
            EXPECT_EQ(piece.Hashed(), static_cast<std::int64_t>(c.sizeLimit));
            EXPECT_EQ(piece.FinalHex(), Sha256Of(bytes.substr(0, c.sizeLimit)));
        }
        piece.Close();
        disk.Drain();
        EXPECT_FALSE(piece.Kept());
    }
}

// A source whose bytes come faster than the disk takes them is told there is no room, without
// waiting, and is woken once there is.
TEST_F(PieceWriterTest, TheSourceIsToldToWaitInsteadOfWaitingForTheDisk)
{
    CLatch writing, release, woken;
    CDiskWriter::DiskCalls slowDisk;
    slowDisk.write = [&](platform::CCommitFile& file, const unsigned char* data, std::size_t size) {
        writing.Open();
        return release.WaitFor(kBound) && file.Write(data, size);
    };
    CDiskWriter disk(4 * kSmallBuffer, slowDisk);
    disk.SetWaker([&] { woken.Open(); });
    CPieceWriter piece(disk, m_folder.fd, "fast.bin", Path("fast.bin"), false);
    piece.SetBufferSize(kSmallBuffer);
    piece.Open(false, 0);
    std::string sent;
    const std::string chunk(1000, 'q');
    for (int i = 0; i < 100 && piece.HasRoom(chunk.size()); ++i) {
        ASSERT_TRUE(piece.Append(chunk.data(), chunk.size()));
        sent += chunk;
    }
    ASSERT_TRUE(writing.WaitFor(kBound));  // the writer is held in its first write
    EXPECT_FALSE(piece.HasRoom(chunk.size()));
    EXPECT_LT(sent.size(), 100 * chunk.size());

    release.Open();
    ASSERT_TRUE(woken.WaitFor(kBound));
    disk.Drain();
    EXPECT_TRUE(piece.HasRoom(chunk.size()));
    piece.Close();
    ASSERT_TRUE(piece.Settle());
    EXPECT_TRUE(ReadFile(Path("fast.bin")) == sent);
}

// At a stop every piece's bytes reach the disk and are committed, also of pieces never closed;
// the threads end with the writer's owner.
TEST_F(PieceWriterTest, AStopDrainsAndCommitsAndTheThreadsEndWithTheirOwner)
{
    const std::set<std::string> before = Threads();
    std::set<std::string> started;
    std::vector<std::string> contents;
    {
        std::atomic<int> syncs{0};
        auto disk = std::make_unique<CDiskWriter>(WRITE_BUFFER_SIZE, CountedSyncs(syncs));
        for (const std::string& thread : Threads())
            if (!before.count(thread))
                started.insert(thread);
        EXPECT_EQ(started.size(), CDiskWriter::kWriteThreads + CDiskWriter::kCommitThreads);
        std::vector<std::unique_ptr<CPieceWriter>> pieces;
        for (unsigned i = 0; i < 6; ++i) {
            const std::string name = "part" + std::to_string(i);
            pieces.push_back(
                std::make_unique<CPieceWriter>(*disk, m_folder.fd, name, Path(name), i % 2 == 0));
            pieces.back()->SetBufferSize(kSmallBuffer);
            pieces.back()->Open(false, 0);
            contents.push_back(RandomBytes(10000 + 3000 * i, i));
            ASSERT_TRUE(pieces.back()->Append(contents.back().data(), contents.back().size()));
        }
        for (std::size_t i = 0; i < 3; ++i)
            pieces[i]->Close();
        disk->Drain();
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_TRUE(pieces[i]->Kept()) << i;
        EXPECT_EQ(syncs.load(), 3);
        pieces.clear();  // the rest close as they go
        EXPECT_EQ(syncs.load(), 6);
        disk.reset();
    }
    for (const std::string& thread : Threads())
        EXPECT_EQ(started.count(thread), 0U) << "thread " << thread << " outlived its writer";
    for (std::size_t i = 0; i < contents.size(); ++i)
        EXPECT_TRUE(ReadFile(Path("part" + std::to_string(i))) == contents[i]) << i;
}

}  // namespace
