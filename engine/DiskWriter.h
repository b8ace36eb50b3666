#pragma once
// The disk work of a run, apart from the thread that receives: write threads write and hash the
// pieces' bytes (each piece on one of them, in the order its bytes were handed over, pieces side by
// side), commit threads commit them (fdatasync) and close the files, so neither a write, a hash nor
// a sync holds up a transfer. Pieces reach it through CPieceWriter. Its owner destroys it after the
// pieces; the destructor finishes what was handed over and joins every thread.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The write memory of all transfers of a run together.
constexpr std::size_t WRITE_BUFFER_SIZE = 0x4000000;  // 64 MiB
// One transfer's buffer is no larger than this: what arrived goes to the disk every quarter MiB
// (or second), so a killed run loses little.
constexpr std::size_t kMaxTransferBuffer = 0x40000;  // 256 KiB

namespace platform {
class CCommitFile;
}

class CDiskWriter {
public:
    // Pieces written and hashed side by side: the hash of large files costs more than their copy
    // into the page cache.
    static constexpr std::size_t kWriteThreads = 4;
    // Commits run side by side too: the file system joins syncs that wait at once into one
    // journal commit, so many small files cost about one sync per batch instead of one each.
    static constexpr std::size_t kCommitThreads = 4;

    // What the writer asks of the disk, each false with errno set; by default CCommitFile::Write
    // and fdatasync. A test may stand in for either, to hold a thread or fail a call.
    struct DiskCalls {
        std::function<bool(platform::CCommitFile& file, const unsigned char* data, std::size_t size)> write;
        std::function<bool(int fd)> sync;
    };
    explicit CDiskWriter(std::size_t memory = WRITE_BUFFER_SIZE, DiskCalls calls = {});
    ~CDiskWriter();
    CDiskWriter(const CDiskWriter&) = delete;
    CDiskWriter& operator=(const CDiskWriter&) = delete;

    // Called on a writer thread when memory a piece waited for is free again and when a piece's
    // bytes are all committed; the receiving loop's wake-up. Empty: nobody is told.
    void SetWaker(std::function<void()> waker);
    // Waits until every write and commit handed over so far has ended.
    void Drain();

private:
    friend class CPieceWriter;
    using Job = std::function<void()>;

    // The write thread a new piece goes to, in turn.
    std::size_t TakeLane();
    void PostWrite(std::size_t lane, Job job);
    void PostCommit(Job job);
    // A buffer of `size` bytes while the write memory allows (or `force`); nullptr asks for a
    // wake-up once it does.
    unsigned char* TakeBuffer(std::size_t size, bool force);
    void GiveBuffer(unsigned char* buffer, std::size_t size);
    bool WriteFile(platform::CCommitFile& file, const unsigned char* data, std::size_t size) const;
    bool SyncFd(int fd) const;
    void Wake();
    struct Queue {
        std::deque<Job> jobs;
        std::condition_variable ready;  // its thread alone waits here
    };
    void Post(Queue& queue, Job job);
    void Work(Queue& queue);

    const std::size_t m_nMemory;
    const DiskCalls m_calls;
    std::mutex m_mutex;                 // guards everything below, and each piece's shared state
    std::condition_variable m_changed;  // a job ended: for those who wait for a piece or a drain
    std::vector<Queue> m_queues;        // one per write thread, then the commit threads' own
    std::size_t m_nNextLane = 0;
    int m_nRunning = 0;                  // jobs taken off a queue and not yet ended
    std::size_t m_nInUse = 0;            // bytes of buffers handed out
    std::vector<unsigned char*> m_free;  // of m_nFreeSize bytes each
    std::size_t m_nFreeSize = 0;
    bool m_bRoomWanted = false;
    bool m_bStop = false;
    std::mutex m_wakerMutex;  // held while the waker runs, so that it is not replaced meanwhile
    std::function<void()> m_waker;
    std::vector<std::thread> m_threads;  // last: they start once the members above are set
};
