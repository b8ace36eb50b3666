#pragma once
// Drive classification and free space of the filesystem that holds a path.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum DriveType : unsigned {
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// Type of the filesystem that holds `path`; DRIVE_NO_ROOT_DIR when the path
// is not absolute or nothing on it can be found.
unsigned GetDriveType(const std::string& path);

// Total free bytes (not only those available to the user) of the filesystem
// that holds the existing folder `path`; false when it cannot be queried.
bool GetDiskFreeBytes(const std::string& path, std::uint64_t& totalFreeBytes);

// The pieces below are what GetDriveType is made of; they take plain data so
// they can be checked without the machine's real mounts.

// Drive type of a mounted filesystem from its type name as the kernel reports
// it ("ext4", "nfs4", "fuse.sshfs", ...) and whether its block device says it
// is removable.
unsigned DriveTypeForFilesystem(const std::string& fsType, bool removableDevice);

// One line of /proc/self/mountinfo.
struct MountEntry {
    unsigned devMajor = 0;
    unsigned devMinor = 0;
    std::string mountPoint;  // octal escapes (\040 ...) decoded
    std::string fsType;
    std::string source;
};

// Every well-formed line of a mountinfo text, in file order.
std::vector<MountEntry> ParseMountInfo(const std::string& text);

// Index of the mount that holds the absolute, resolved `path`: the longest
// mount point that is a whole-component prefix of it, the later entry
// winning between equal ones (it is mounted on top). When the path's device
// is known (devMajor >= 0), mounts of that device are preferred, which skips
// mounts hidden under a later one. -1 when none holds it.
int FindMountIndex(const std::vector<MountEntry>& mounts, const std::string& path, int devMajor = -1,
                   int devMinor = -1);

}  // namespace platform
