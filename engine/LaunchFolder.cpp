#include "LaunchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "FileDescriptor.h"
#include "FileSystem.h"
#include "FilesInUse.h"
#include "Sha256.h"

const char kLaunchFolderPrefix[] = ".zq3-launch-";
const char kCheckFolderPrefix[] = ".zq3-check-";

namespace {

std::string SystemReason()
{
    return std::strerror(errno);
}

// Writes all of `size` bytes; false with errno set.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            errno = put == 0 ? EIO : errno;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

enum class Hashed { Done, Stopped, ReadFailed, CopyFailed };

// The SHA-256 of everything the descriptor reads from its start, and of what is written to
// `copyFd` unless it is -1: the very bytes hashed. A failure leaves errno set.
Hashed HashDescriptor(int fd, int copyFd, std::string& hex, const std::function<bool()>& goOn)
{
    CSha256 hash;
    std::vector<char> block(1024 * 1024);
    for (off_t offset = 0;;) {
        if (!goOn())
            return Hashed::Stopped;
        const ssize_t got = ::pread(fd, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Hashed::ReadFailed;
        if (got == 0)
            break;
        if (copyFd >= 0 && !WriteAll(copyFd, block.data(), static_cast<std::size_t>(got)))
            return Hashed::CopyFailed;
        hash.Update(block.data(), static_cast<std::size_t>(got));
        offset += got;
    }
    hex = hash.FinalHex();
    if (!hex.empty())
        return Hashed::Done;
    errno = EIO;
    return Hashed::ReadFailed;
}

// Nothing wrote to the file nor changed its mode; its status time may have moved (a link does).
bool SameContent(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && a.st_mode == b.st_mode &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool SameStatus(const struct stat& a, const struct stat& b)
{
    return SameContent(a, b) && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

int OpenVersionFolder(const std::string& downloadFolder, const std::string& version)
{
    const platform::CFileDescriptor download(
        ::open(downloadFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (download.fd < 0)
        return -1;
    return ::openat(download.fd, version.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void CLaunchFolder::RemoveStale(const std::string& downloadFolder)
{
    namespace fs = std::filesystem;
    const std::set<platform::FileIdentity> inUse = platform::FilesInUse();
    const auto used = [&](const struct stat& status) {
        return inUse.count({status.st_dev, status.st_ino}) > 0;
    };
    std::error_code error;
    for (fs::directory_iterator it(downloadFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        struct stat status {};
        const bool unfinished = name.rfind(kCheckFolderPrefix, 0) == 0;
        if ((!unfinished && name.rfind(kLaunchFolderPrefix, 0) != 0) ||
            ::lstat(it->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid())
            continue;
        // A folder whose check never finished handed nothing over (its run was killed); a launch
        // folder stays while a program runs from it, holds one of its files or works in it, at
        // any depth (an installer unpacks into folders of its own there). Links are not followed.
        bool busy = !unfinished && used(status);
        for (fs::recursive_directory_iterator file(it->path(), error), last;
             !unfinished && !busy && !error && file != last; file.increment(error))
            busy = ::lstat(file->path().c_str(), &status) == 0 && used(status);
        if (busy || error) {
            error.clear();
            continue;
        }
        std::error_code ignored;  // what cannot be removed now is tried again next time
        fs::remove_all(it->path(), ignored);
    }
}

CLaunchFolder::Result CLaunchFolder::Open(const std::string& downloadFolder)
{
    Remove();
    m_strFailedFile.clear();
    m_strError.clear();
    std::string folder = downloadFolder + "/" + kCheckFolderPrefix + "XXXXXX";
    if (!::mkdtemp(folder.data()))  // 0700, a name no other program chose
        return RefuseFromSystem("", folder + ": ");
    m_strFolder = folder;
    m_folder.Reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (m_folder.fd < 0)
        return RefuseFromSystem("", folder + ": ");
    m_bCopies = !platform::CanHardLinkAt(m_folder.fd);
    return Result::Ok;
}

CLaunchFolder::Result CLaunchFolder::Publish()
{
    const std::size_t slash = m_strFolder.rfind('/');
    const std::string name = m_strFolder.substr(slash + 1);
    if (slash == std::string::npos || name.rfind(kCheckFolderPrefix, 0) != 0)
        return Result::Ok;  // published already
    const std::string published =
        m_strFolder.substr(0, slash + 1) + kLaunchFolderPrefix + name.substr(std::strlen(kCheckFolderPrefix));
    // Never over another folder: a name taken is a failure, not a merge. A file system without
    // such a rename (FAT through FUSE) gets the check by hand; its folders have no modes anyway.
    int renamed = ::renameat2(AT_FDCWD, m_strFolder.c_str(), AT_FDCWD, published.c_str(), RENAME_NOREPLACE);
    struct stat taken {};
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
        errno = EEXIST;
        renamed =
            ::lstat(published.c_str(), &taken) == 0 ? -1 : ::rename(m_strFolder.c_str(), published.c_str());
    }
    if (renamed != 0)
        return RefuseFromSystem("", published + ": ");
    m_strFolder = published;
    return Result::Ok;
}

CLaunchFolder::Checked CLaunchFolder::Check(int versionFolderFd, const File& file, const GoOn& goOn,
                                            int copyFolderFd)
{
    Checked checked;
    const auto fail = [&](Result result, std::string error, int systemError = 0) {
        checked.nError = systemError;
        checked.result = result;
        checked.error = std::move(error);
        return std::move(checked);
    };
    // The system's reason of the call that just failed.
    const auto failed = [&](Result result) {
        const int error = errno;
        return fail(result, std::strerror(error), error);
    };
    const std::function<bool()> goOnWithFile = [&] { return !goOn || goOn(file.name); };
    if (!goOnWithFile())
        return fail(Result::Stopped, "stopped");
    // Non-blocking, so that a pipe planted under the name cannot hold the program up.
    platform::CFileDescriptor source(
        ::openat(versionFolderFd, file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (source.fd < 0)
        return failed(Result::Unreadable);
    struct stat before {};
    if (::fstat(source.fd, &before) != 0)
        return failed(Result::Unreadable);
    if (!S_ISREG(before.st_mode))
        return fail(Result::Unreadable, "not a regular file");
    // Read-only before the check, so that a later writer has to change the mode first; a file
    // that is not ours keeps its mode (the check below still holds for what is linked).
    ::fchmod(source.fd, 0444);
    // Taken before the hash, so that a write while it runs is seen.
    if (::fstat(source.fd, &before) != 0)
        return failed(Result::Unreadable);
    if (copyFolderFd >= 0) {
        checked.source.Reset(::openat(copyFolderFd, file.name.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (checked.source.fd < 0)
            return failed(Result::NotLinked);
    }
    if (!file.sha256.empty() || copyFolderFd >= 0) {
        std::string hex;
        switch (HashDescriptor(source.fd, checked.source.fd, hex, goOnWithFile)) {
        case Hashed::Done:
            break;
        case Hashed::Stopped:
            return fail(Result::Stopped, "stopped");
        case Hashed::ReadFailed:
            return failed(Result::Unreadable);
        case Hashed::CopyFailed:  // the private folder's disk, not the file
            return failed(Result::NotLinked);
        }
        if (!file.sha256.empty() && !Sha256Equal(hex, file.sha256))
            return fail(Result::Altered, "SHA-256 " + hex);
    }
    if (copyFolderFd >= 0) {
        // What runs is the copy, and the bytes hashed are the bytes it holds: the shared file
        // may change from now on.
        ::fchmod(checked.source.fd, 0444);
        if (::fdatasync(checked.source.fd) != 0 || ::fstat(checked.source.fd, &checked.status) != 0)
            return failed(Result::NotLinked);
    } else {
        if (::fstat(source.fd, &checked.status) != 0)
            return failed(Result::Unreadable);
        if (!SameStatus(before, checked.status))
            return fail(Result::Altered, "changed while it was checked");
        checked.source.Reset(source.fd);
        source.fd = -1;
    }
    checked.result = Result::Ok;
    return checked;
}

CLaunchFolder::Result CLaunchFolder::Adopt(const File& file, const Checked& checked)
{
    if (m_folder.fd < 0)
        return Refuse(Result::NotLinked, file.name, "no private folder");
    if (m_bCopies) {
        m_linked[file.name] = checked.status;  // the copy Check wrote, already in place
        return Result::Ok;
    }
    // The very file behind the descriptor, whatever its name points to by now.
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(checked.source.fd);
    if (::linkat(AT_FDCWD, byDescriptor.c_str(), m_folder.fd, file.name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return RefuseFromSystem(file.name, "");
    // The link itself moves the status time: taken after it, and everything else must be as
    // it was when the hash ended.
    struct stat& linked = m_linked[file.name];
    if (::fstat(checked.source.fd, &linked) != 0)
        return Refuse(Result::Unreadable, file.name, SystemReason());
    if (!SameContent(linked, checked.status))
        return Refuse(Result::Altered, file.name, "changed while it was checked");
    return Result::Ok;
}

bool CLaunchFolder::StillAsChecked(int versionFolderFd, const std::string& name)
{
    // A write or a change of mode moves the status time, which no program can set back.
    const auto linked = m_linked.find(name);
    if (linked == m_linked.end())
        return false;
    struct stat shared {
    }, own{};
    // A copy is what runs: the shared file may change without concern.
    if (::fstatat(m_folder.fd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameStatus(own, linked->second) &&
        (m_bCopies || (::fstatat(versionFolderFd, name.c_str(), &shared, AT_SYMLINK_NOFOLLOW) == 0 &&
                       SameStatus(shared, linked->second))))
        return true;
    ::unlinkat(m_folder.fd, name.c_str(), 0);
    m_linked.erase(linked);
    return false;
}

void CLaunchFolder::Remove()
{
    m_linked.clear();
    m_folder.Reset(-1);
    if (!m_strFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_strFolder, ignored);
        m_strFolder.clear();
    }
}

CLaunchFolder::Result CLaunchFolder::RefuseFromSystem(const std::string& file, const std::string& what)
{
    const int error = errno;
    return Refuse(Result::NotLinked, file, what + std::strerror(error), error);
}

CLaunchFolder::Result CLaunchFolder::Refuse(Result result, const std::string& file, const std::string& error,
                                            int systemError)
{
    m_strFailedFile = file;
    m_strError = error;
    m_nError = systemError;
    Remove();
    return result;
}
