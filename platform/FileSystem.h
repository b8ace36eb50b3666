#pragma once
// File-system queries and changes the engine needs; symbolic links are
// reported as links and never followed.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class EntryType { File, Directory, Symlink, Other };

struct DirEntry {
    std::string name;  // never "." or ".."
    EntryType type;
};

// Something (file, folder, link, even a dangling one) exists at the path.
bool PathExists(const std::string& path);
// A real folder (not a link to one) exists at the path.
bool IsDirectory(const std::string& path);
// A symbolic link (dangling or not) is at the path.
bool IsSymlink(const std::string& path);
// Size of the regular file at the path; nullopt for a link, anything other
// than a regular file, or when it cannot be read.
std::optional<std::int64_t> FileSize(const std::string& path);
// Creates one folder (mode 0777 before umask); the parent must exist.
bool CreateDirectory(const std::string& path);
// Removes a file or a link (never a folder).
bool DeleteFile(const std::string& path);
// The user's home folder: $HOME when set to an absolute path, else, when HOME is unset, the user
// database's entry (as other desktop programs do); "" when neither gives one.
std::string UserHomeFolder();
// Entries of a folder without following links; empty when it cannot be read.
std::vector<DirEntry> ListDirectory(const std::string& path);

// The same, for the entry `name` of the folder held open by `dirFd`: the
// folder is never looked up by its name again.
std::optional<std::int64_t> FileSizeAt(int dirFd, const std::string& name);
// Bytes the file system has set aside for the regular file `name` (its blocks, which may reach
// beyond its length); nullopt as for FileSizeAt.
std::optional<std::int64_t> AllocatedBytesAt(int dirFd, const std::string& name);
// Whether a file in the folder can get a second name there (FAT and exFAT cannot): tried with a
// file of its own, which goes again. True when even that file cannot be made.
bool CanHardLinkAt(int dirFd);
bool IsSymlinkAt(int dirFd, const std::string& name);
bool PathExistsAt(int dirFd, const std::string& name);
bool DeleteFileAt(int dirFd, const std::string& name);
// Opens `name` in the folder held by `dirFd` with the open(2) `flags` (`mode` for O_CREAT) only
// when it is a regular file: never through a symbolic link, never waiting for the other end of a
// pipe, never opening a device. Anything else at the name fails at once: -1 with errno ELOOP (a
// link), EISDIR (a folder) or ENXIO (a pipe, a socket, a device); other failures keep open's errno.
int OpenRegularFileAt(int dirFd, const std::string& name, int flags, unsigned mode = 0666);
// The errno OpenRegularFileAt fails with for what is at `name` when that is no regular file;
// 0 when nothing or a regular file is there.
int NotRegularFileAt(int dirFd, const std::string& name);
// The errno is one of those: something that is not a regular file is at the name.
bool IsNotRegularFile(int error);
// Cuts the regular file `name` to `length` bytes; false with errno otherwise.
bool CutFileAt(int dirFd, const std::string& name, std::int64_t length);
// Gives the blocks of bytes [offset, offset + length) of the open file back to the file system,
// its length unchanged (the bytes then read as zeros); quietly nothing where it cannot.
void ReleaseBlocks(int fd, std::int64_t offset, std::int64_t length);
// The errno says the file system has no room left for the user (full, or over a quota).
bool IsNoRoom(int error);
std::vector<DirEntry> ListDirectoryAt(int dirFd);
// Gives the empty file `toFd` the `length` bytes of `fromFd` from its start: as a clone that shares
// the blocks where the file system can (no bytes move, no room is taken), by the kernel's copy
// otherwise, by reads and writes where even that is refused, asking `stopped` between pieces.
// False with errno on a failure (ECANCELED for a stop).
bool CloneOrCopyFile(int fromFd, int toFd, std::int64_t length, const std::function<bool()>& stopped);
// Copies bytes [from, from + length) of `fromFd` to offset `to` of `toFd`, by the kernel's copy
// (which shares blocks where the file system can), by reads and writes where that is refused.
// False with errno on a failure (ECANCELED for a stop).
bool CopyFileRange(int fromFd, std::int64_t from, int toFd, std::int64_t to, std::int64_t length,
                   const std::function<bool()>& stopped);

}  // namespace platform
