#include "LaunchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "FileDescriptor.h"
#include "Sha256.h"

const char kLaunchFolderPrefix[] = ".zq3-launch-";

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
        if (name.rfind(kLaunchFolderPrefix, 0) != 0 || ::lstat(it->path().c_str(), &status) != 0 ||
            !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
            now - status.st_mtime <= maxAgeSeconds)
            continue;
        std::error_code ignored;  // what cannot be removed now is tried again next time
        fs::remove_all(it->path(), ignored);
    }
}

CLaunchFolder::Result CLaunchFolder::Prepare(const std::string& downloadFolder, int versionFolderFd,
                                             const std::vector<File>& files, const GoOn& goOn)
{
    m_strFolder.clear();
    m_strFailedFile.clear();
    m_strError.clear();
    std::string folder = downloadFolder + "/" + kLaunchFolderPrefix + "XXXXXX";
    if (!::mkdtemp(folder.data()))  // 0700, a name no other program chose
        return Fail(Result::NotLinked, "", folder + ": " + SystemError());
    m_strFolder = folder;
    const platform::CFileDescriptor launch(
        ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (launch.fd < 0)
        return Fail(Result::NotLinked, "", folder + ": " + SystemError());
    for (const File& file : files) {
        const Result result = LinkFile(launch.fd, versionFolderFd, file, goOn);
        if (result != Result::Ok)
            return result;
    }
    return Result::Ok;
}

CLaunchFolder::Result CLaunchFolder::LinkFile(int launchFd, int versionFolderFd, const File& file,
                                              const GoOn& goOn)
{
    const std::function<bool()> goOnWithFile = [&] { return !goOn || goOn(file.name); };
    if (!goOnWithFile())
        return Fail(Result::Stopped, file.name, "stopped");
    // Non-blocking, so that a pipe planted under the name cannot hold the program up.
    const platform::CFileDescriptor source(
        ::openat(versionFolderFd, file.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (source.fd < 0)
        return Fail(Result::Unreadable, file.name, SystemError());
    struct stat status {};
    if (::fstat(source.fd, &status) != 0)
        return Fail(Result::Unreadable, file.name, SystemError());
    if (!S_ISREG(status.st_mode))
        return Fail(Result::Unreadable, file.name, "not a regular file");
    // Read-only before the check, so that a later writer has to change the mode first; a file
    // that is not ours keeps its mode (the check below still holds for what is linked).
    ::fchmod(source.fd, 0444);
    if (!file.sha256.empty()) {
        std::string hex;
        if (!HashDescriptor(source.fd, hex, goOnWithFile))
            return errno == 0 ? Fail(Result::Stopped, file.name, "stopped")
                              : Fail(Result::Unreadable, file.name, SystemError());
        if (!Sha256Equal(hex, file.sha256))
            return Fail(Result::Altered, file.name, "SHA-256 " + hex);
    }
    // The very file behind the descriptor, whatever its name points to by now.
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(source.fd);
    if (::linkat(AT_FDCWD, byDescriptor.c_str(), launchFd, file.name.c_str(), AT_SYMLINK_FOLLOW) != 0)
        return Fail(Result::NotLinked, file.name, SystemError());
    return Result::Ok;
}

CLaunchFolder::Result CLaunchFolder::Fail(Result result, const std::string& file, const std::string& error)
{
    m_strFailedFile = file;
    m_strError = error;
    if (!m_strFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_strFolder, ignored);
        m_strFolder.clear();
    }
    return result;
}
