/*
 * Looks up, opens, cuts, copies, lists and deletes directory entries on Linux. Several path forms
 * hand over to their At form with AT_FDCWD; the At forms resolve a name against an open folder
 * descriptor. Lookups do not follow a link in the last position, so a link is seen as a link and
 * not as its target. Opening for data goes through OpenRegularFileAt, which turns away whatever is
 * not a regular file with an errno that IsNotRegularFile recognises.
 */
#include "FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {
namespace {

EntryType TypeOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryType::File;
    if (S_ISDIR(mode))
        return EntryType::Directory;
    if (S_ISLNK(mode))
        return EntryType::Symlink;
    return EntryType::Other;
}

// The entry's type as readdir tells it, asking lstat only when the file
// system does not say.
EntryType TypeOfEntry(int dirFd, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_REG:
        return EntryType::File;
    case DT_DIR:
        return EntryType::Directory;
    case DT_LNK:
        return EntryType::Symlink;
    case DT_UNKNOWN:
        break;
    default:
        return EntryType::Other;
    }
    struct stat st {};
    // An entry that vanished since readdir returned it fails here and is still listed, as Other.
    if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryType::Other;
    return TypeOfMode(st.st_mode);
}

}  // namespace

bool PathExists(const std::string& path)
{
    return PathExistsAt(AT_FDCWD, path);
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSymlink(const std::string& path)
{
    return IsSymlinkAt(AT_FDCWD, path);
}

std::optional<std::int64_t> FileSize(const std::string& path)
{
    return FileSizeAt(AT_FDCWD, path);
}

bool CreateDirectory(const std::string& path)
{
    // The umask narrows 0777. Parents are not created, and an existing entry gives false with
    // EEXIST.
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool DeleteFile(const std::string& path)
{
    return DeleteFileAt(AT_FDCWD, path);
}

std::optional<std::int64_t> FileSizeAt(int dirFd, const std::string& name)
{
    // Only a regular file has a size worth resuming from; a link's target is no file of ours.
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

// Counts the space in use, which is less than the size for a file with holes: 8 blocks give 8 *
// 512 = 4096 bytes, whatever FileSizeAt reports.
std::optional<std::int64_t> AllocatedBytesAt(int dirFd, const std::string& name)
{
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_blocks) * 512;  // st_blocks counts 512-byte units
}

// Finds out by trying: creates an empty probe file, links it to a second name and removes both.
// Just EPERM, EOPNOTSUPP and ENOSYS count as a no; another failure, such as a folder that cannot
// be written, says nothing about links and yields true.
bool CanHardLinkAt(int dirFd)
{
    static std::atomic<unsigned> s_nProbe{0};
    // The process id keeps processes apart, the counter keeps threads and repeated calls apart.
    const std::string name = ".link-probe-" + std::to_string(::getpid()) + "-" + std::to_string(s_nProbe++);
    const std::string second = name + "-2";
    const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    ::close(fd);
    const bool linked = ::linkat(dirFd, name.c_str(), dirFd, second.c_str(), 0) == 0;
    // Read errno before the unlinkat calls below can overwrite it.
    const bool refused = !linked && (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS);
    if (linked)
        ::unlinkat(dirFd, second.c_str(), 0);
    ::unlinkat(dirFd, name.c_str(), 0);
    return !refused;
}

bool IsSymlinkAt(int dirFd, const std::string& name)
{
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// A link whose target is gone still counts as existing, since the link itself is examined.
bool PathExistsAt(int dirFd, const std::string& name)
{
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool DeleteFileAt(int dirFd, const std::string& name)
{
    return ::unlinkat(dirFd, name.c_str(), 0) == 0;  // a folder fails with EISDIR
}

namespace {
// Pipes, sockets and devices share ENXIO. IsNotRegularFile tests for these same three values, so
// the two must change together.
int NotRegularError(mode_t mode)
{
    return S_ISLNK(mode) ? ELOOP : S_ISDIR(mode) ? EISDIR : ENXIO;
}
}  // namespace

// Returns 0 for a missing entry as well, which lets OpenRegularFileAt go on to create it with
// O_CREAT, or leave the error to openat.
int NotRegularFileAt(int dirFd, const std::string& name)
{
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode))
        return 0;
    return NotRegularError(st.st_mode);
}

bool IsNotRegularFile(int error)
{
    return error == ELOOP || error == EISDIR || error == ENXIO;
}

int OpenRegularFileAt(int dirFd, const std::string& name, int flags, unsigned mode)
{
    // Looked at first, so that a device node is never opened (an open may act on one); checked
    // again on the descriptor, since the entry may be swapped between the two.
    if (const int error = NotRegularFileAt(dirFd, name); error != 0) {
        errno = error;
        return -1;
    }
    struct stat st {};
    // O_NOFOLLOW makes a link swapped in after the first look fail with ELOOP. The mode matters
    // just when flags hold O_CREAT.
    const int fd = ::openat(dirFd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    const bool examined = ::fstat(fd, &st) == 0;
    if (!examined || !S_ISREG(st.st_mode)) {
        // Choose the error before close, which may change errno.
        const int error = examined ? NotRegularError(st.st_mode) : errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    // Non-blocking only kept a pipe from holding up the open; a regular file's reads and writes
    // ignore it, and the descriptor is handed on as an ordinary one.
    const int status = ::fcntl(fd, F_GETFL);
    // F_SETFL replaces the status flags as a set, so the current ones are passed back without
    // O_NONBLOCK; otherwise a caller's O_APPEND would be lost.
    if (status >= 0)
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

// A length beyond the current end extends the file with zeros, as ftruncate does.
bool CutFileAt(int dirFd, const std::string& name, std::int64_t length)
{
    const int fd = OpenRegularFileAt(dirFd, name, O_WRONLY);
    if (fd < 0)
        return false;
    const bool cut = ::ftruncate(fd, static_cast<off_t>(length)) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return cut;
}

// Gives the range's disk space back while the file keeps its size; the range then reads as zeros.
// The result is ignored, so where holes are not supported the blocks simply stay. fallocate
// rejects a length of zero or less, hence the test.
void ReleaseBlocks(int fd, std::int64_t offset, std::int64_t length)
{
    if (length > 0)
        ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(length));
}

bool IsNoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

// An empty result means either an empty folder or one that could not be opened.
std::vector<DirEntry> ListDirectory(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::vector<DirEntry> entries = ListDirectoryAt(fd);
    ::close(fd);
    return entries;
}

std::vector<DirEntry> ListDirectoryAt(int dirFd)
{
    std::vector<DirEntry> entries;
    // A descriptor of its own: the listing must not move the caller's position.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return entries;
    // On success the stream owns fd and closedir closes it; after a failure it must be closed
    // here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return entries;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        entries.push_back({entry->d_name, TypeOfEntry(fd, *entry)});
    }
    ::closedir(dir);
    // Sorted by name so callers see the same order on every run.
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

// A HOME that is set but not absolute gives an empty string, without asking the password database.
std::string UserHomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home)
        return home[0] == '/' ? home : "";
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir || found->pw_dir[0] != '/')
        return "";
    // pw_dir points into buffer, so the path is copied into the returned string before buffer
    // goes.
    return found->pw_dir;
}

// The clone takes the whole source at once; length and stopped apply to the copy it falls back to.
bool CloneOrCopyFile(int fromFd, int toFd, std::int64_t length, const std::function<bool()>& stopped)
{
    if (::ioctl(toFd, FICLONE, fromFd) == 0)
        return true;
    return CopyFileRange(fromFd, 0, toFd, 0, length, stopped);
}

// Works with explicit offsets, so neither descriptor's position moves. On false, errno is
// ECANCELED after a stop and EIO when the source ends early. A length of zero copies nothing and
// succeeds.
bool CopyFileRange(int fromFd, std::int64_t from, int toFd, std::int64_t to, std::int64_t length,
                   const std::function<bool()>& stopped)
{
    off_t in = from, out = to;
    const off_t end = from + length;
    bool kernelCopies = true;
    static constexpr std::size_t kChunk = 1 << 20;
    std::vector<char> buffer;
    while (in < end) {
        if (stopped()) {
            errno = ECANCELED;
            return false;
        }
        // Steps of at most 64 MiB let stopped be asked in between: 150 MiB takes at least three
        // steps, 64 + 64 + 22.
        const auto left = static_cast<std::size_t>(std::min<std::int64_t>(end - in, 64 << 20));
        if (kernelCopies) {
            // The call advances in and out itself, so a short copy just goes round again.
            const ssize_t copied = ::copy_file_range(fromFd, &in, toFd, &out, left, 0);
            if (copied > 0)
                continue;
            if (copied == 0) {
                errno = EIO;  // the file is shorter than it was
                return false;
            }
            // These errors mean the kernel cannot copy between these two files. The offsets have
            // not moved, so the read and write loop carries on from the same place.
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
                return false;
            kernelCopies = false;
        }
        buffer.resize(kChunk);
        const ssize_t got = ::pread(fromFd, buffer.data(), std::min(left, kChunk), in);
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        // pwrite may take less than it was given; in moves on once the whole piece is written.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::pwrite(toFd, buffer.data() + done, static_cast<std::size_t>(got - done), out);
            if (put < 0)
                return false;
            done += put;
            out += put;
        }
        in += got;
    }
    return true;
}

}  // namespace platform
