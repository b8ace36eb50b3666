#include "LaunchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "FileDescriptor.h"
#include "Sha256.h"

const char kLaunchFolderPrefix[] = ".zq3-launch-";
const char kCheckFolderPrefix[] = ".zq3-check-";

namespace {

std::string SystemError()
{
    return std::strerror(errno);
}

// The SHA-256 of everything the descriptor reads from its start; false with errno set, or with
// errno 0 when `goOn` said stop.
bool HashDescriptor(int fd, std::string& hex, const std::function<bool()>& goOn)
{
    CSha256 hash;
    std::vector<char> block(1024 * 1024);
    for (off_t offset = 0;;) {
        if (!goOn()) {
            errno = 0;
            return false;
        }
        const ssize_t got = ::pread(fd, block.data(), block.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        hash.Update(block.data(), static_cast<std::size_t>(got));
        offset += got;
    }
    hex = hash.FinalHex();
    return !hex.empty();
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

void CLaunchFolder::RemoveStale(const std::string& downloadFolder, std::int64_t now,
                                std::int64_t maxAgeSeconds)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(downloadFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        struct stat status {};
        const bool unfinished = name.rfind(kCheckFolderPrefix, 0) == 0;
        if ((!unfinished && name.rfind(kLaunchFolderPrefix, 0) != 0) ||
            ::lstat(it->path().c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid() || (!unfinished && now - status.st_mtime <= maxAgeSeconds))
            continue;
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
        return Refuse(Result::NotLinked, "", folder + ": " + SystemError());
    m_strFolder = folder;
    m_folder.Reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (m_folder.fd < 0)
        return Refuse(Result::NotLinked, "", folder + ": " + SystemError());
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
    // Never over another folder: a name taken is a failure, not a merge.
    if (::renameat2(AT_FDCWD, m_strFolder.c_str(), AT_FDCWD, published.c_str(), RENAME_NOREPLACE) != 0)
        return Refuse(Result::NotLinked, "", published + ": " + SystemError());
    m_strFolder = published;
    return Result::Ok;
}

CLaunchFolder::Checked CLaunchFolder::Check(int versionFolderFd, const File& file, const GoOn& goOn)
{
    Checked checked;
    const auto fail = [&](Result result, std::string error) {
        checked.result = result;
        checked.error = std::move(error);
        return std::move(checked);
    };
    const std::function<bool()> goOnWithFile = [&] { return !goOn || goOn(file.name); };
    if (!goOnWithFile())
        return fail(Result::Stopped, "stopped");
    // Non-blocking, so that a pipe planted under the name cannot hold the program up.
    checked.source.Reset(
        ::openat(versionFolderFd, file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (checked.source.fd < 0)
        return fail(Result::Unreadable, SystemError());
    struct stat status {};
    if (::fstat(checked.source.fd, &status) != 0)
        return fail(Result::Unreadable, SystemError());
    if (!S_ISREG(status.st_mode))
        return fail(Result::Unreadable, "not a regular file");
    // Read-only before the check, so that a later writer has to change the mode first; a file
    // that is not ours keeps its mode (the check below still holds for what is linked).
    ::fchmod(checked.source.fd, 0444);
    if (!file.sha256.empty()) {
        std::string hex;
        if (!HashDescriptor(checked.source.fd, hex, goOnWithFile))
            return errno == 0 ? fail(Result::Stopped, "stopped") : fail(Result::Unreadable, SystemError());
        if (!Sha256Equal(hex, file.sha256))
            return fail(Result::Altered, "SHA-256 " + hex);
    }
    checked.result = Result::Ok;
    return checked;
}

CLaunchFolder::Result CLaunchFolder::Adopt(const File& file, int sourceFd)
{
    // The very file behind the descriptor, whatever its name points to by now.
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(sourceFd);
    if (m_folder.fd < 0)
        return Refuse(Result::NotLinked, file.name, "no private folder");
    if (::linkat(AT_FDCWD, byDescriptor.c_str(), m_folder.fd, file.name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return Refuse(Result::NotLinked, file.name, SystemError());
    // The link itself changes the file's status time: taken after it.
    if (::fstat(sourceFd, &m_linked[file.name]) != 0)
        return Refuse(Result::Unreadable, file.name, SystemError());
    return Result::Ok;
}

bool CLaunchFolder::StillAsChecked(int versionFolderFd, const std::string& name)
{
    // A write or a change of mode moves the status time, which no program can set back.
    const auto same = [](const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
               a.st_mode == b.st_mode && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
               a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
               a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    };
    const auto linked = m_linked.find(name);
    if (linked == m_linked.end())
        return false;
    struct stat shared {
    }, own{};
    if (::fstatat(versionFolderFd, name.c_str(), &shared, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstatat(m_folder.fd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
        same(shared, linked->second) && same(own, linked->second))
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

CLaunchFolder::Result CLaunchFolder::Refuse(Result result, const std::string& file, const std::string& error)
{
    m_strFailedFile = file;
    m_strError = error;
    Remove();
    return result;
}
