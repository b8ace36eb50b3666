/*
 * Runs posted jobs on a fixed set of threads and lends out write buffers against one memory limit.
 * One mutex guards the queues, the count of running jobs and the buffer account, and it is
 * released while a job runs. Each write queue has a single thread, so jobs of one lane run in the
 * order posted; the last queue is shared by the commit threads, whose jobs may overlap.
 */
#include "DiskWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "CommitFile.h"

CDiskWriter::CDiskWriter(std::size_t memory, DiskCalls calls)
    : m_nMemory(memory),
      m_calls(std::move(calls)),
      m_queues(kWriteThreads + 1)
{
    // Threads 0 to 3 each get the queue of their own index; 4 to 7 are all clamped to queue 4. The
    // threads keep references to the elements, so m_queues must not be resized.
    for (std::size_t i = 0; i < kWriteThreads + kCommitThreads; ++i) {
        Queue& queue = m_queues[std::min(i, kWriteThreads)];
        m_threads.emplace_back([this, &queue] { Work(queue); });
    }
}

CDiskWriter::~CDiskWriter()
{
    // A job that posts another is still counted as running while it does so, so this wait covers
    // the follow-up job too.
    Drain();
    {
        const std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    for (Queue& queue : m_queues)
        queue.ready.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    for (unsigned char* buffer : m_free)
        std::free(buffer);
}

void CDiskWriter::SetWaker(std::function<void()> waker)
{
    const std::lock_guard lock(m_wakerMutex);
    m_waker = std::move(waker);
}

void CDiskWriter::Wake()
{
    const std::lock_guard lock(m_wakerMutex);
    if (m_waker)
        m_waker();
}

void CDiskWriter::Drain()
{
    std::unique_lock lock(m_mutex);
    // Both tests are needed: a job being run is no longer in a queue.
    m_changed.wait(lock, [this] {
        return m_nRunning == 0 && std::all_of(m_queues.begin(), m_queues.end(),
                                              [](const Queue& queue) { return queue.jobs.empty(); });
    });
}

std::size_t CDiskWriter::TakeLane()
{
    const std::lock_guard lock(m_mutex);
    return m_nNextLane++ % kWriteThreads;
}

void CDiskWriter::PostWrite(std::size_t lane, Job job)
{
    Post(m_queues[lane], std::move(job));
}

void CDiskWriter::PostCommit(Job job)
{
    Post(m_queues.back(), std::move(job));
}

void CDiskWriter::Post(Queue& queue, Job job)
{
    {
        const std::lock_guard lock(m_mutex);
        queue.jobs.push_back(std::move(job));
    }
    queue.ready.notify_one();
}

void CDiskWriter::Work(Queue& queue)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        queue.ready.wait(lock, [&] { return m_bStop || !queue.jobs.empty(); });
        // After a stop the queue is still emptied first, since only an empty one ends the thread.
        if (queue.jobs.empty())
            return;  // stopped with nothing left
        Job job = std::move(queue.jobs.front());
        queue.jobs.pop_front();
        // Raised under the same lock as the removal, so that Drain cannot see the job in neither
        // place.
        ++m_nRunning;
        lock.unlock();
        // Runs unlocked, so a job may post jobs or take and give buffers. An exception leaving it
        // would end the program.
        job();
        job = nullptr;  // what it held goes before the count says it ended
        lock.lock();
        --m_nRunning;
        m_changed.notify_all();
    }
}

// With the default 64 MiB and buffers of 256 KiB, 256 can be out at once; the next request gets
// nullptr unless forced.
unsigned char* CDiskWriter::TakeBuffer(std::size_t size, bool force)
{
    const std::lock_guard lock(m_mutex);
    // One buffer is always allowed, so that a piece larger than the memory still moves.
    if (!force && m_nInUse > 0 && m_nInUse + size > m_nMemory) {
        m_bRoomWanted = true;
        return nullptr;
    }
    unsigned char* buffer = nullptr;
    if (size == m_nFreeSize && !m_free.empty()) {
        buffer = m_free.back();
        m_free.pop_back();
    } else {
        buffer =
            static_cast<unsigned char*>(std::aligned_alloc(platform::CCommitFile::kBlockAlignment, size));
        if (!buffer)
            return nullptr;
    }
    m_nInUse += size;
    return buffer;
}

void CDiskWriter::GiveBuffer(unsigned char* buffer, std::size_t size)
{
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        // The size must be the one the buffer was taken with, or the account drifts.
        m_nInUse -= size;
        // Kept for the next piece: buffers of one size are taken and given back all the run.
        if (size != m_nFreeSize) {
            for (unsigned char* old : m_free)
                std::free(old);
            m_free.clear();
            m_nFreeSize = size;
        }
        m_free.push_back(buffer);
        wake = m_bRoomWanted;
        m_bRoomWanted = false;
    }
    // Called with m_mutex released, so the waker may call back into the writer.
    if (wake)
        Wake();
}

bool CDiskWriter::WriteFile(platform::CCommitFile& file, const unsigned char* data, std::size_t size) const
{
    return m_calls.write ? m_calls.write(file, data, size) : file.Write(data, size);
}

bool CDiskWriter::SyncFd(int fd) const
{
    return m_calls.sync ? m_calls.sync(fd) : ::fdatasync(fd) == 0;
}
