#include "FolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

CFolderLock::~CFolderLock()
{
    Release();
}

CFolderLock::Result CFolderLock::Lock(const std::string& folder)
{
    Release();
    // flock on the folder itself: the lock belongs to this open file description,
    // so a second holder in the same process is refused as well.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        m_nError = errno;
        return Result::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_nError = errno;
        ::close(fd);
        return m_nError == EWOULDBLOCK ? Result::Busy : Result::Failed;
    }
    m_fd = fd;
    return Result::Locked;
}

void CFolderLock::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::string CFolderLock::ErrorText() const
{
    return std::strerror(m_nError);
}

}  // namespace platform
