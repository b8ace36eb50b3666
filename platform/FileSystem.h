#pragma once
// File-system queries and changes the engine needs; symbolic links are
// reported as links and never followed.
#include <cstdint>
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
std::vector<DirEntry> ListDirectoryAt(int dirFd);

}  // namespace platform
