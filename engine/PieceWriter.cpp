#include "PieceWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "CommitFile.h"
#include "DiskWriter.h"
#include "FileDescriptor.h"

namespace {
// Gathered bytes reach the disk at least this often, so a killed run loses little.
constexpr auto kWriteInterval = std::chrono::seconds(1);
// And are committed at least this often while the piece is open.
constexpr auto kCommitInterval = std::chrono::seconds(2);
// Reads of the file's own bytes (for the hash, or from a side piece) go in blocks of this size.
constexpr std::size_t kReadBlock = 1024 * 1024;
}  // namespace

CPieceWriter::CPieceWriter(CDiskWriter& disk, int dirFd, std::string name, std::string path, bool hashing)
    : m_disk(disk),
      m_nDirFd(dirFd),
      m_strName(std::move(name)),
      m_strPath(std::move(path)),
      m_bHashing(hashing),
      m_nBufferSize(kMaxTransferBuffer)
{}

CPieceWriter::~CPieceWriter()
{
    Close();
    std::unique_lock lock(m_disk.m_mutex);
    m_disk.m_changed.wait(lock, [this] { return m_nWrites == 0 && m_nCommits == 0; });
    lock.unlock();
    if (m_pSpare)
        m_disk.GiveBuffer(m_pSpare, m_nBufferSize);
}

void CPieceWriter::SetBufferSize(std::size_t size)
{
    HandOver();
    if (m_pSpare)
        m_disk.GiveBuffer(m_pSpare, m_nBufferSize);
    m_pSpare = nullptr;
    m_nBufferSize = std::max(size, platform::CCommitFile::kBlockAlignment);
}

void CPieceWriter::Post(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_disk.m_mutex);
        ++m_nWrites;
    }
    m_disk.PostWrite([this, job = std::move(job)] {
        job();
        const std::lock_guard lock(m_disk.m_mutex);
        --m_nWrites;  // the last touch of the piece: it may go once the count is down
    });
}

// Runs on the writer's thread: the commit comes after the writes handed over before it.
void CPieceWriter::PostCommit(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_disk.m_mutex);
        ++m_nCommits;
    }
    m_disk.PostCommit([this, &disk = m_disk, job = std::move(job)] {
        job();
        {
            const std::lock_guard lock(disk.m_mutex);
            --m_nCommits;  // the piece may go from here on
        }
        disk.m_changed.notify_all();
    });
}

void CPieceWriter::Fail(AttemptEnd end, std::string text)
{
    const std::lock_guard lock(m_disk.m_mutex);
    if (!m_failure)
        m_failure = Failure{end, std::move(text)};
    m_bFailed = true;
}

std::optional<CPieceWriter::Failure> CPieceWriter::Failed() const
{
    const std::lock_guard lock(m_disk.m_mutex);
    return m_failure;
}

bool CPieceWriter::Kept() const
{
    const std::lock_guard lock(m_disk.m_mutex);
    return !m_bOpen && m_nWrites == 0 && m_nCommits == 0 && !m_failure;
}

bool CPieceWriter::Settle()
{
    std::unique_lock lock(m_disk.m_mutex);
    m_disk.m_changed.wait(lock, [this] { return m_nWrites == 0; });
    return !m_failure;
}

void CPieceWriter::Open(bool append, std::int64_t length)
{
    Close();
    m_bOpen = true;
    m_lastHandOver = m_lastCommit = Clock::now();
    Post([this, append, length] {
        if (m_bFailed)
            return;
        auto out = std::make_shared<platform::CCommitFile>();
        if (!out->OpenAt(m_nDirFd, m_strName, append ? "a+bc" : "wbc"))
            return Fail(AttemptEnd::CreateFailed, out->ErrorText());
        if (length > out->Offset())
            out->Reserve(length - out->Offset());
        m_pOut = std::move(out);
        if (!m_bHashing)
            return;
        if (!append) {
            m_hash.Reset();
            m_llHashed = 0;
        } else if (m_llHashed != m_pOut->Offset() && !HashPrefix(m_pOut->Offset())) {
            Fail(AttemptEnd::WriteFailed, "Cannot read " + m_strPath + "\n " + std::strerror(errno));
        }
    });
}

// Feeds the file's first `length` bytes into a fresh hash, read from the disk.
bool CPieceWriter::HashPrefix(std::int64_t length)
{
    m_hash.Reset();
    m_llHashed = -1;
    const platform::CFileDescriptor in(
        ::openat(m_nDirFd, m_strName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.fd < 0)
        return length == 0;
    std::vector<unsigned char> block(kReadBlock);
    for (std::int64_t at = 0; at < length;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - at, kReadBlock));
        const ssize_t got = ::pread(in.fd, block.data(), want, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            errno = got == 0 ? EIO : errno;
            return false;
        }
        m_hash.Update(block.data(), static_cast<std::size_t>(got));
        at += got;
    }
    m_llHashed = length;
    return true;
}

void CPieceWriter::HashExisting(std::int64_t length)
{
    if (!m_bHashing)
        return;
    Post([this, length] {
        if (!m_bFailed && m_llHashed != length && !HashPrefix(length))
            Fail(AttemptEnd::WriteFailed, "Cannot read " + m_strPath + "\n " + std::strerror(errno));
    });
}

void CPieceWriter::ForgetHash()
{
    Post([this] {
        m_hash.Reset();
        m_llHashed = -1;
    });
}

// On the writer's thread: the hash takes the bytes in the order they are written.
bool CPieceWriter::Write(const unsigned char* data, std::size_t size)
{
    if (m_bFailed || !m_pOut)
        return false;
    if (m_bHashing && m_llHashed >= 0)
        m_hash.Update(data, size);
    if (!m_pOut->Write(data, size)) {
        m_llHashed = -1;
        Fail(AttemptEnd::WriteFailed, "Cannot write to " + m_strPath + "\n " + m_pOut->ErrorText());
        return false;
    }
    m_pOut->StartWriteback();
    if (m_bHashing && m_llHashed >= 0)
        m_llHashed += static_cast<std::int64_t>(size);
    return true;
}

unsigned char* CPieceWriter::TakeFill(bool force)
{
    unsigned char* buffer = m_pSpare;
    m_pSpare = nullptr;
    if (!buffer)
        buffer = m_disk.TakeBuffer(m_nBufferSize, force);
    return buffer;
}

bool CPieceWriter::HasRoom(std::size_t size)
{
    if (m_pFill && m_nFill + size <= m_nBufferSize)
        return true;
    if (!m_pSpare)
        m_pSpare = m_disk.TakeBuffer(m_nBufferSize, false);
    return m_pSpare != nullptr;
}

bool CPieceWriter::Append(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0 && !m_bFailed) {
        if (!m_pFill) {
            m_pFill = TakeFill(true);
            if (!m_pFill) {
                Fail(AttemptEnd::WriteFailed, "Out of memory for " + m_strPath);
                break;
            }
        }
        const std::size_t part = std::min(size, m_nBufferSize - m_nFill);
        std::memcpy(m_pFill + m_nFill, bytes, part);
        m_nFill += part;
        bytes += part;
        size -= part;
        if (m_nFill == m_nBufferSize)
            HandOver();
    }
    return !m_bFailed;
}

void CPieceWriter::HandOver()
{
    if (!m_pFill)
        return;
    unsigned char* buffer = m_pFill;
    const std::size_t size = m_nFill;
    const std::size_t capacity = m_nBufferSize;
    m_pFill = nullptr;
    m_nFill = 0;
    m_lastHandOver = Clock::now();
    m_bUncommitted = m_bUncommitted || size > 0;
    Post([this, buffer, size, capacity] {
        Write(buffer, size);
        m_disk.GiveBuffer(buffer, capacity);
    });
}

void CPieceWriter::AppendFrom(const std::string& name, std::int64_t from)
{
    HandOver();
    m_bUncommitted = true;
    Post([this, name, from] {
        const platform::CFileDescriptor in(::openat(m_nDirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        std::vector<unsigned char> block(kReadBlock);
        for (off_t at = from; in.fd >= 0 && !m_bFailed;) {
            const ssize_t got = ::pread(in.fd, block.data(), block.size(), at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got == 0)
                return;
            if (got < 0)
                break;
            if (!Write(block.data(), static_cast<std::size_t>(got)))
                return;
            at += got;
        }
        if (!m_bFailed)
            Fail(AttemptEnd::WriteFailed, "Cannot read " + m_strPath + " from " + name + "\n " + std::strerror(errno));
    });
}

void CPieceWriter::WriteIfDue(Clock::time_point now)
{
    if (!m_bOpen)
        return;
    if (m_nFill > 0 && now - m_lastHandOver >= kWriteInterval)
        HandOver();
    if (!m_bUncommitted || now - m_lastCommit < kCommitInterval)
        return;
    m_lastCommit = now;
    m_bUncommitted = false;
    // A descriptor of its own for the commit: the writer goes on writing meanwhile.
    Post([this] {
        if (m_bFailed || !m_pOut)
            return;
        const int fd = ::fcntl(m_pOut->Fd(), F_DUPFD_CLOEXEC, 0);
        PostCommit([this, fd] {
            const platform::CFileDescriptor own(fd);
            if (own.fd < 0 || !m_disk.SyncFd(own.fd))
                Fail(AttemptEnd::WriteFailed, "Cannot commit " + m_strPath + "\n " + std::strerror(errno));
        });
    });
}

void CPieceWriter::Close(std::function<void()> afterCommit)
{
    if (!m_bOpen)
        return;
    HandOver();
    m_bOpen = false;
    m_bUncommitted = false;
    Post([this, afterCommit = std::move(afterCommit)]() mutable {
        std::shared_ptr<platform::CCommitFile> out = std::move(m_pOut);
        if (!out)
            return;
        // Here, in order with the writes: the next attempt at the file may append to it soon.
        out->GiveBackReserve();
        PostCommit([this, out, afterCommit = std::move(afterCommit)] {
            if (!m_disk.SyncFd(out->Fd()))
                Fail(AttemptEnd::WriteFailed, "Cannot commit " + m_strPath + "\n " + std::strerror(errno));
            if (!out->Close())
                Fail(AttemptEnd::WriteFailed, "Cannot close " + m_strPath + "\n " + out->ErrorText());
            if (!m_bFailed && afterCommit)
                afterCommit();
            m_disk.Wake();  // the source may tell of the piece as kept
        });
    });
}
