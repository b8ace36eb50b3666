#include "CommitFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSystem.h"

namespace platform {

CCommitFile::~CCommitFile()
{
    Close();
}

bool CCommitFile::Fail()
{
    m_nError = errno;
    return false;
}

bool CCommitFile::Open(const std::string& path, const char* mode)
{
    return OpenAt(AT_FDCWD, path, mode);
}

bool CCommitFile::OpenAt(int dirFd, const std::string& name, const char* mode)
{
    Close();
    const bool append = mode[0] == 'a';
    // A file written whole is a new file: the old one goes first, so a finished file made
    // read-only is replaced, and a hard link to it elsewhere keeps the bytes it had.
    struct stat status {};
    if (!append && ::fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && ::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
        return Fail();
    const int flags = append ? (O_RDWR | O_CREAT | O_APPEND) : (O_WRONLY | O_CREAT | O_TRUNC);
    // Never through a symbolic link: one planted at the path would have its target, wherever it
    // is, cut or appended to; and never a pipe, whose open would wait for a reader.
    m_fd = OpenRegularFileAt(dirFd, name, flags);
    if (m_fd < 0)
        return Fail();
    m_llOffset = append ? ::lseek(m_fd, 0, SEEK_END) : 0;
    if (m_llOffset < 0)
        return Fail();
    m_llLastWriteStart = m_llOffset;
    m_bReserved = false;
    return true;
}

bool CCommitFile::Write(const void* data, std::size_t size)
{
    // Through the page cache: the bytes stay there for the launch check to hash while they are
    // fresh, and the writeback started after each write leaves the commit little to wait for.
    m_llLastWriteStart = m_llOffset;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Fail();
        }
        if (n == 0) {
            errno = EIO;
            return Fail();
        }
        p += n;
        size -= static_cast<std::size_t>(n);
        m_llOffset += n;
    }
    return true;
}

void CCommitFile::StartWriteback()
{
    // What the last write put in the page cache starts its way to the disk now, so the commit has
    // little left to wait for and dirty pages do not pile up.
    const std::int64_t length = m_llOffset - m_llLastWriteStart;
    if (m_fd < 0 || length <= 0)
        return;
    ::sync_file_range(m_fd, m_llLastWriteStart, length, SYNC_FILE_RANGE_WRITE);
}

void CCommitFile::Reserve(std::int64_t length)
{
    if (m_fd < 0)
        return;
    // Cutting at the length gives back what was set aside before (by an earlier run, or for an
    // end that has moved since); only blocks are set aside, the length, which says how much
    // arrived, stays. A reservation that fails may still hold part of its blocks: Close gives
    // them back as well.
    if (::ftruncate(m_fd, m_llOffset) != 0)
        return;
    if (length > 0) {
        m_bReserved = true;
        [[maybe_unused]] const bool reserved =
            ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, m_llOffset, length) == 0;
    }
}

bool CCommitFile::Commit()
{
    if (::fdatasync(m_fd) != 0)
        return Fail();
    return true;
}

void CCommitFile::GiveBackReserve()
{
    // Cutting at the length frees the blocks set aside past it, so that a stopped file holds no
    // room the next run's free-space check would miss; a failure costs only that room.
    struct stat status {};
    [[maybe_unused]] const bool released =
        m_fd >= 0 && m_bReserved && ::fstat(m_fd, &status) == 0 && ::ftruncate(m_fd, status.st_size) == 0;
    m_bReserved = false;
}

bool CCommitFile::Close()
{
    if (m_fd < 0)
        return true;
    GiveBackReserve();
    const int rc = ::close(m_fd);
    m_fd = -1;
    if (rc != 0 && errno != EINTR)
        return Fail();
    return true;
}

std::string CCommitFile::ErrorText() const
{
    return std::strerror(m_nError);
}

}  // namespace platform
