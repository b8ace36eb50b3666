#include "CommitFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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
    Close();
    const bool append = mode[0] == 'a';
    const int flags = append ? (O_RDWR | O_CREAT | O_APPEND) : (O_WRONLY | O_CREAT | O_TRUNC);
    m_fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return Fail();
    m_llOffset = append ? ::lseek(m_fd, 0, SEEK_END) : 0;
    if (m_llOffset < 0)
        return Fail();
    m_llLastWriteStart = m_llOffset;
    return true;
}

bool CCommitFile::Write(const void* data, std::size_t size)
{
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
    // Writing back each block while the transfer goes on leaves little for
    // the final commit; the previous block is waited for so that dirty pages
    // never pile up beyond two blocks.
    const std::int64_t length = m_llOffset - m_llLastWriteStart;
    if (m_fd < 0 || length <= 0)
        return;
    ::sync_file_range(m_fd, m_llLastWriteStart, length, SYNC_FILE_RANGE_WRITE);
}

bool CCommitFile::Commit()
{
    if (::fsync(m_fd) != 0)
        return Fail();
    return true;
}

bool CCommitFile::Close()
{
    if (m_fd < 0)
        return true;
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
