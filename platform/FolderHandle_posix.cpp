/*
 * Opens, creates and identifies folders by descriptor. Open and CreateAt both end in OpenAt, so
 * the same flags and error handling apply to each. A failure leaves the handle closed and its
 * errno in m_nError, which a later success does not clear.
 */
#include "FolderHandle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}

CFolderHandle::~CFolderHandle()
{
    Close();
}

void CFolderHandle::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool CFolderHandle::Open(const std::string& path)
{
    return OpenAt(AT_FDCWD, path);
}

bool CFolderHandle::OpenAt(int parentFd, const std::string& name)
{
    Close();
    m_fd = ::openat(parentFd, name.c_str(), kFolderFlags);
    if (m_fd >= 0)
        return true;
    m_nError = errno;
    // With O_DIRECTORY a link reads as "not a folder"; say what it is.
    struct stat status {};
    if (m_nError == ENOTDIR && ::fstatat(parentFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(status.st_mode))
        m_nError = ELOOP;
    return false;
}

bool CFolderHandle::CreateAt(int parentFd, const std::string& name)
{
    Close();
    // An existing name is no error here; if it is a file or a link, OpenAt refuses it.
    if (::mkdirat(parentFd, name.c_str(), 0777) != 0 && errno != EEXIST) {
        m_nError = errno;
        return false;
    }
    return OpenAt(parentFd, name);
}

bool IsSameFolderAt(int heldFd, int parentFd, const std::string& name)
{
    struct stat held {
    }, named{};
    if (heldFd < 0 || ::fstat(heldFd, &held) != 0)
        return false;
    if (::fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // Device and inode together identify the folder. While heldFd stays open its inode number
    // cannot be given to a new folder, so a match is not a coincidence.
    return S_ISDIR(named.st_mode) && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool CFolderHandle::IsStillAt(int parentFd, const std::string& name) const
{
    return IsSameFolderAt(m_fd, parentFd, name);
}

std::optional<std::int64_t> CFolderHandle::FreeBytes() const
{
    struct statvfs status {};
    // A file system that tells no size at all (some FUSE drivers) tells nothing of its room.
    if (m_fd < 0 || ::fstatvfs(m_fd, &status) != 0 || status.f_blocks == 0)
        return std::nullopt;
    // f_bavail leaves out blocks reserved for privileged users. With 1000 such blocks of 4096
    // bytes the result is 4096000.
    return static_cast<std::int64_t>(status.f_bavail) * static_cast<std::int64_t>(status.f_frsize);
}

std::string CFolderHandle::ErrorText() const
{
    return std::strerror(m_nError);
}

}  // namespace platform
