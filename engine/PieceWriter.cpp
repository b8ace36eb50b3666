#include "PieceWriter.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "CommitFile.h"
#include "DiskWriter.h"
#include "FileDescriptor.h"
#include "FileSystem.h"

namespace {
// Gathered bytes reach the disk at least this often, so a killed run loses little.
constexpr auto kWriteInterval = std::chrono::seconds(1);
// And are committed at least this often while the piece is open.
constexpr auto kCommitInterval = std::chrono::seconds(2);
// Reads of the file's own bytes (for the hash, or from a side piece) go in blocks of this size.
constexpr std::size_t kReadBlock = 1024 * 1024;
// A side piece being appended gives back its room in steps of this many bytes, on a disk with less
// than twice its bytes and this much more free.
constexpr std::int64_t kAbsorbRelease = 16 * 1024 * 1024;
constexpr std::int64_t kRoomToSpare = 256 * 1024 * 1024;

// Bytes the user may still write on the file system of `fd`; nullopt when it cannot tell.
std::optional<std::int64_t> FreeBytesOf(int fd)
{
    struct statvfs status {};
    if (::fstatvfs(fd, &status) != 0 || status.f_blocks == 0)
        return std::nullopt;
    return static_cast<std::int64_t>(status.f_bavail) * static_cast<std::int64_t>(status.f_frsize);
}
}  // namespace

std::string OpenFailure(int error)
{
    switch (error) {
    case ELOOP:
        return "a symbolic link is there";
    case EISDIR:
        return "a folder is there";
    case ENXIO:
        return "something that is not a regular file (a pipe, a socket, a device) is there";
    default:
        return std::strerror(error);
    }
}

CPieceWriter::CPieceWriter(CDiskWriter& disk, int dirFd, std::string name, std::string path, bool hashing,
                           std::optional<std::size_t> lane)
    : m_disk(disk),
      m_nLane(lane ? *lane : disk.TakeLane()),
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
    m_disk.PostWrite(m_nLane, [this, job = std::move(job)] {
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
        const std::lock_guard lock(disk.m_mutex);
        --m_nCommits;  // the piece may go from here on
    });
}

void CPieceWriter::Fail(AttemptEnd end, int error, const std::string& path, std::string text)
{
    const std::lock_guard lock(m_disk.m_mutex);
    if (!m_failure)
        m_failure = Failure{end, error, path, std::move(text)};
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
            return Fail(AttemptEnd::CreateFailed, out->Error(), m_strPath,
                        "Cannot write " + m_strPath + "\n " + OpenFailure(out->Error()));
        if (length > out->Offset())
            out->Reserve(length - out->Offset());
        m_pOut = std::move(out);
        if (!m_bHashing)
            return;
        if (!append) {
            m_hash.Reset();
            m_llHashed = 0;
        } else if (m_llHashed != m_pOut->Offset() && !HashPrefix(m_pOut->Offset())) {
            ReadFailed(m_strPath);
        }
    });
}

// Feeds the file's first `length` bytes into a fresh hash, read from the disk.
bool CPieceWriter::HashPrefix(std::int64_t length)
{
    m_hash.Reset();
    m_llHashed = -1;
    const platform::CFileDescriptor in(platform::OpenRegularFileAt(m_nDirFd, m_strName, O_RDONLY));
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
            ReadFailed(m_strPath);
    });
}

void CPieceWriter::ForgetHash()
{
    Post([this] {
        m_hash.Reset();
        m_llHashed = -1;
    });
}

void CPieceWriter::ReadFailed(const std::string& path)
{
    const int error = errno;
    Fail(AttemptEnd::WriteFailed, error, path, "Cannot read " + path + "\n " + OpenFailure(error));
}

// On the writer's thread: the hash takes the bytes in the order they reach the file, and only
// those (a write the disk cut short leaves the rest unwritten).
bool CPieceWriter::Write(const unsigned char* data, std::size_t size)
{
    if (m_bFailed || !m_pOut)
        return false;
    const std::int64_t before = m_pOut->Offset();
    const bool written = m_disk.WriteFile(*m_pOut, data, size);
    const std::int64_t reached = m_pOut->Offset() - before;
    if (m_bHashing && m_llHashed >= 0) {
        m_hash.Update(data, static_cast<std::size_t>(reached));
        m_llHashed += reached;
    }
    if (!written) {
        Fail(AttemptEnd::WriteFailed, m_pOut->Error(), m_strPath,
             "Cannot write to " + m_strPath + "\n " + m_pOut->ErrorText());
        return false;
    }
    m_pOut->StartWriteback();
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
                Fail(AttemptEnd::WriteFailed, ENOMEM, m_strPath, "Out of memory for " + m_strPath);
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

void CPieceWriter::AppendFrom(const std::string& name, std::int64_t from, std::int64_t to,
                              const std::string& path)
{
    HandOver();
    m_bUncommitted = true;
    Post([this, name, from, to, path] {
        // Read and write: the side file gives back its blocks as this file takes its bytes.
        const platform::CFileDescriptor in(platform::OpenRegularFileAt(m_nDirFd, name, O_RDWR));
        if (in.fd < 0)
            return ReadFailed(path);
        std::vector<unsigned char> block(kReadBlock);
        std::int64_t released = from;
        // Where the disk has room for both copies with plenty to spare, the side file's blocks go
        // with it once the join is committed: a commit every kAbsorbRelease would hold the join
        // up for nothing.
        const std::optional<std::int64_t> room = FreeBytesOf(m_pOut->Fd());
        const bool tight = !room || *room < 2 * (to - from) + kRoomToSpare;
        for (std::int64_t at = from; at < to && !m_bFailed;) {
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(to - at, kReadBlock));
            const ssize_t got = ::pread(in.fd, block.data(), want, static_cast<off_t>(at));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                errno = got == 0 ? EIO : errno;  // cut short by another program
                return ReadFailed(path);
            }
            if (!Write(block.data(), static_cast<std::size_t>(got)))
                return;
            at += got;
            // Once this file holds them for good, the side file's copies go: a join needs the
            // piece's room once, not twice, on a disk with just enough.
            if (tight && at - released >= kAbsorbRelease) {
                if (!m_disk.SyncFd(m_pOut->Fd()))
                    return CommitFailed("Cannot commit ", errno);
                platform::ReleaseBlocks(in.fd, released, at - released);
                released = at;
            }
        }
    });
}

void CPieceWriter::SetLength(std::int64_t length)
{
    Post([this, length] {
        if (m_pOut)
            m_pOut->Reserve(length - m_pOut->Offset());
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
                CommitFailed("Cannot commit ", errno);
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
                CommitFailed("Cannot commit ", errno);
            if (!out->Close())
                CommitFailed("Cannot close ", out->Error());
            if (!m_bFailed && afterCommit)
                afterCommit();
            m_disk.Wake();  // the source may tell of the piece as kept
        });
    });
}

void CPieceWriter::CommitFailed(const char* what, int error)
{
    Fail(AttemptEnd::WriteFailed, error, m_strPath, what + m_strPath + "\n " + std::strerror(error));
}
