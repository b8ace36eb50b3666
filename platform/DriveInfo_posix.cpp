/*
 * Finds which mount holds a path and turns that mount's filesystem type into a drive type.
 * GetDriveType runs the chain: it resolves the path, takes the device number from stat, parses the
 * kernel's mount table, picks one entry, then asks sysfs whether that entry's device is removable.
 * The parsing, picking and classifying steps work on their arguments alone. Free space takes a
 * separate route through statvfs and does not consult the mount table.
 */
#include "DriveInfo.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

namespace platform {

namespace {

bool Contains(const std::set<std::string>& names, const std::string& name)
{
    return names.count(name) != 0;
}

// Network and cluster filesystems, also as the subtype of a FUSE mount
// ("fuse.sshfs" is checked as "sshfs").
const std::set<std::string> kRemoteFilesystems = {
    "nfs",   "nfs4",  "cifs",      "smb3",      "smbfs",   "ncpfs",     "ncp",        "afs",    "coda",
    "9p",    "ceph",  "ceph-fuse", "glusterfs", "lustre",  "orangefs",  "pvfs2",      "beegfs", "gpfs",
    "davfs", "sshfs", "rclone",    "s3fs",      "gcsfuse", "curlftpfs", "gvfsd-fuse",
};

const std::set<std::string> kOpticalFilesystems = {"iso9660", "udf"};

// Read-only image filesystems: nothing can be downloaded onto them, like a disc.
const std::set<std::string> kReadOnlyImageFilesystems = {"squashfs", "erofs", "cramfs"};

const std::set<std::string> kMemoryFilesystems = {"tmpfs", "ramfs", "devtmpfs"};

// Kernel interfaces that hold no files of their own.
const std::set<std::string> kPseudoFilesystems = {
    "proc",        "sysfs",  "devpts",   "cgroup",   "cgroup2",    "debugfs", "tracefs",
    "securityfs",  "pstore", "bpf",      "configfs", "fusectl",    "mqueue",  "hugetlbfs",
    "binfmt_misc", "autofs", "efivarfs", "nsfs",     "rpc_pipefs", "nfsd",    "selinuxfs",
};

// Undoes the octal escapes the kernel writes for characters, such as a space, that would otherwise
// split a field. `\040` gives 0*64 + 4*8 + 0 = 32, a space. The first digit stops at 3 because
// `\377` is 255, the largest byte; a backslash without three such digits after it is copied as it
// stands.
std::string DecodeMountField(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out += static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Splits "8:1" into 8 and 1. Each number must run right up to the colon or the end of the text, so
// "8x:1", "8:1x" and "8:" are refused. The outputs are written only once both numbers have passed.
bool ParseDevice(const std::string& field, unsigned& major, unsigned& minor)
{
    const std::size_t colon = field.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= field.size())
        return false;
    char* end = nullptr;
    const unsigned long ma = std::strtoul(field.c_str(), &end, 10);
    if (end != field.c_str() + colon)
        return false;
    const unsigned long mi = std::strtoul(field.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || ma > UINT_MAX || mi > UINT_MAX)
        return false;
    major = static_cast<unsigned>(ma);
    minor = static_cast<unsigned>(mi);
    return true;
}

// Reads to the end of the stream without asking for a size first, since files under /proc report a
// size of zero. An empty file is a success with empty text.
bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

// The device's own "removable" flag, or its disk's when it is a partition.
bool IsRemovableBlockDevice(unsigned major, unsigned minor)
{
    if (major == 0)
        return false;  // anonymous device: no block device behind it
    const std::string link = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    char resolved[PATH_MAX];
    if (!realpath(link.c_str(), resolved))
        return false;
    // A partition's sysfs folder lies inside its disk's folder and has no `removable` file of its
    // own, so `..` reaches the disk's flag. The first file that can be read decides.
    for (const char* candidate : {"/removable", "/../removable"}) {
        std::string flag;
        if (ReadWholeFile(std::string(resolved) + candidate, flag))
            return !flag.empty() && flag[0] == '1';
    }
    return false;
}

// The canonical form of the path, or of its nearest existing parent: a folder
// that does not exist yet lies on the filesystem of the parent it will join.
std::string ResolveExistingPrefix(std::string path)
{
    char resolved[PATH_MAX];
    // With only /data present, "/data/new/sub" is cut to "/data/new" and then to "/data", which
    // resolves. The check for "/" ends the loop if even the root fails.
    while (!path.empty()) {
        if (realpath(path.c_str(), resolved))
            return resolved;
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || path == "/")
            break;
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return "/";
}

}  // namespace

// The type name decides first; the removable flag counts only for names in none of the lists. A
// UDF stick is thus DRIVE_CDROM even when its device is removable.
unsigned DriveTypeForFilesystem(const std::string& fsType, bool removableDevice)
{
    static const std::string kFusePrefix = "fuse.";
    const std::string name = fsType.rfind(kFusePrefix, 0) == 0 ? fsType.substr(kFusePrefix.size()) : fsType;
    if (name.empty())
        return DRIVE_UNKNOWN;
    if (Contains(kRemoteFilesystems, name))
        return DRIVE_REMOTE;
    if (Contains(kOpticalFilesystems, name) || Contains(kReadOnlyImageFilesystems, name))
        return DRIVE_CDROM;
    if (Contains(kMemoryFilesystems, name))
        return DRIVE_RAMDISK;
    if (Contains(kPseudoFilesystems, name))
        return DRIVE_UNKNOWN;
    return removableDevice ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

std::vector<MountEntry> ParseMountInfo(const std::string& text)
{
    std::vector<MountEntry> mounts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        std::string field;
        while (fields >> field)
            parts.push_back(field);
        // id parent maj:min root mountpoint options [optional...] - fstype source superopts
        std::size_t separator = 6;
        // Optional fields may follow the six fixed ones, so the search for "-" starts at index 6.
        // In `25 1 8:2 / /home rw shared:1 - ext4 /dev/sda2 rw` it stops at 7, and the type is at
        // index 8.
        while (separator < parts.size() && parts[separator] != "-")
            ++separator;
        if (parts.size() < 6 || separator + 1 >= parts.size())
            continue;
        MountEntry entry;
        if (!ParseDevice(parts[2], entry.devMajor, entry.devMinor))
            continue;
        // Decoded only after the line was split at blanks, so a restored space cannot break the
        // field apart.
        entry.mountPoint = DecodeMountField(parts[4]);
        entry.fsType = parts[separator + 1];
        if (separator + 2 < parts.size())
            entry.source = DecodeMountField(parts[separator + 2]);
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/')
            continue;
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

// Tracks two winners in one pass, the longest holding mount overall and the longest on the path's
// device. The first is the fallback when no holding mount has that device.
int FindMountIndex(const std::vector<MountEntry>& mounts, const std::string& path, int devMajor, int devMinor)
{
    int best = -1, bestOnDevice = -1;
    std::size_t bestLength = 0, bestOnDeviceLength = 0;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const std::string& mp = mounts[i].mountPoint;
        // The character after the prefix must be a slash: "/home/user" does not hold
        // "/home/userdata", whose character at index 10 is 'd'. The root is tested apart because
        // its own slash is already part of the prefix.
        const bool holds =
            mp == "/" || path == mp ||
            (path.size() > mp.size() && path.compare(0, mp.size(), mp) == 0 && path[mp.size()] == '/');
        if (!holds)
            continue;
        if (best < 0 || mp.size() >= bestLength) {
            best = static_cast<int>(i);
            bestLength = mp.size();
        }
        const bool sameDevice = devMajor >= 0 && mounts[i].devMajor == static_cast<unsigned>(devMajor) &&
                                mounts[i].devMinor == static_cast<unsigned>(devMinor);
        if (sameDevice && (bestOnDevice < 0 || mp.size() >= bestOnDeviceLength)) {
            bestOnDevice = static_cast<int>(i);
            bestOnDeviceLength = mp.size();
        }
    }
    return bestOnDevice >= 0 ? bestOnDevice : best;
}

unsigned GetDriveType(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return DRIVE_NO_ROOT_DIR;
    const std::string resolved = ResolveExistingPrefix(path);

    // These stay -1 when stat fails, and the mount is then chosen by path alone.
    int devMajor = -1, devMinor = -1;
    struct stat st {};
    if (stat(resolved.c_str(), &st) == 0) {
        devMajor = static_cast<int>(major(st.st_dev));
        devMinor = static_cast<int>(minor(st.st_dev));
    }

    std::string mountInfo;
    if (!ReadWholeFile("/proc/self/mountinfo", mountInfo))
        return DRIVE_NO_ROOT_DIR;
    const std::vector<MountEntry> mounts = ParseMountInfo(mountInfo);
    const int index = FindMountIndex(mounts, resolved, devMajor, devMinor);
    if (index < 0)
        return DRIVE_NO_ROOT_DIR;
    const MountEntry& mount = mounts[static_cast<std::size_t>(index)];
    return DriveTypeForFilesystem(mount.fsType, IsRemovableBlockDevice(mount.devMajor, mount.devMinor));
}

bool GetDiskFreeBytes(const std::string& path, std::uint64_t& totalFreeBytes)
{
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    struct statvfs vfs {};
    if (statvfs(path.c_str(), &vfs) != 0)
        return false;
    const std::uint64_t blockSize = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    const std::uint64_t freeBlocks = vfs.f_bfree;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Clamps instead of wrapping around: with 4096-byte blocks, more than 2^52 - 1 free blocks
    // give the largest 64-bit value. The test for zero comes first because it guards the division.
    totalFreeBytes = blockSize != 0 && freeBlocks > max / blockSize ? max : freeBlocks * blockSize;
    return true;
}

}  // namespace platform
