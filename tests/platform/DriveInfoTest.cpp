/*
 * Tests how a folder is mapped to a drive type and how its free space is read. The first tests use
 * fixed data: a table of filesystem types, and a sample mount list that ParseMountInfo turns into
 * entries and FindMountIndex then searches. The later ones query the running system and compare
 * the answers with direct readings from /sys, statfs and statvfs, so their expected values depend
 * on the machine. PROJECT_SOURCE_FOLDER must come from the build and name an existing folder that
 * holds CMakeLists.txt.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "DriveInfo.h"

using namespace platform;

namespace {

struct FilesystemCase {
    const char* fsType;
    bool removable;
    unsigned expected;
};

TEST(DriveInfoTest, MapsFilesystemTypesToDriveTypes)
{
    // The removable flag decides between fixed and removable for disk types such as ext4 and
    // fuseblk; nfs4, iso9660 and tmpfs keep their type with either flag. A type gives the same
    // answer with or without the "fuse." prefix, as sshfs and glusterfs show, but the bare prefix
    // is unknown.
    const FilesystemCase cases[] = {
        {"nfs", false, DRIVE_REMOTE},        {"nfs4", false, DRIVE_REMOTE},
        {"nfs4", true, DRIVE_REMOTE},        {"cifs", false, DRIVE_REMOTE},
        {"smb3", false, DRIVE_REMOTE},       {"smbfs", false, DRIVE_REMOTE},
        {"fuse.sshfs", false, DRIVE_REMOTE}, {"sshfs", false, DRIVE_REMOTE},
        {"9p", false, DRIVE_REMOTE},         {"ceph", false, DRIVE_REMOTE},
        {"glusterfs", false, DRIVE_REMOTE},  {"fuse.glusterfs", false, DRIVE_REMOTE},
        {"afs", false, DRIVE_REMOTE},        {"fuse.gvfsd-fuse", false, DRIVE_REMOTE},
        {"iso9660", false, DRIVE_CDROM},     {"iso9660", true, DRIVE_CDROM},
        {"udf", true, DRIVE_CDROM},          {"squashfs", false, DRIVE_CDROM},
        {"tmpfs", false, DRIVE_RAMDISK},     {"ramfs", false, DRIVE_RAMDISK},
        {"tmpfs", true, DRIVE_RAMDISK},      {"ext4", false, DRIVE_FIXED},
        {"ext4", true, DRIVE_REMOVABLE},     {"vfat", true, DRIVE_REMOVABLE},
        {"exfat", true, DRIVE_REMOVABLE},    {"btrfs", false, DRIVE_FIXED},
        {"xfs", false, DRIVE_FIXED},         {"fuseblk", false, DRIVE_FIXED},
        {"fuseblk", true, DRIVE_REMOVABLE},  {"overlay", false, DRIVE_FIXED},
        {"proc", false, DRIVE_UNKNOWN},      {"sysfs", false, DRIVE_UNKNOWN},
        {"cgroup2", false, DRIVE_UNKNOWN},   {"", false, DRIVE_UNKNOWN},
        {"fuse.", false, DRIVE_UNKNOWN},
    };
    for (const FilesystemCase& c : cases)
        EXPECT_EQ(DriveTypeForFilesystem(c.fsType, c.removable), c.expected)
            << c.fsType << (c.removable ? " removable" : "");
}

// The layout is that of /proc/self/mountinfo: two ids, major:minor, root, mount point, options,
// optional fields, a lone dash, then type, source and further options. The last three lines are
// malformed on purpose: one has no such fields, one has "nodev" where the device numbers belong,
// and one lacks the dash and what follows it.
const char* const kMountInfo = "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                               "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                               "40 28 8:2 / /home rw,relatime shared:7 master:3 - ext4 /dev/sda2 rw\n"
                               "41 40 0:50 / /home/user/My\\040Files rw - nfs4 server:/export rw\n"
                               "26 24 0:24 / /dev/shm rw - tmpfs tmpfs rw\n"
                               "31 24 0:28 / /dev/shm rw - tmpfs shm rw\n"
                               "50 28 8:3 / /mnt/a/b rw - ext4 /dev/sdb1 rw\n"
                               "51 28 8:4 / /mnt/a rw - vfat /dev/sdc1 rw\n"
                               "garbage line without fields\n"
                               "52 28 nodev / /broken rw - ext4 /dev/x rw\n"
                               "53 28 8:5 / /nofstype rw\n";

TEST(DriveInfoTest, ParsesMountInfoLines)
{
    const std::vector<MountEntry> mounts = ParseMountInfo(kMountInfo);
    // Eleven lines less the three malformed ones. The check must stop the test on a mismatch,
    // because the lines below index into the list.
    ASSERT_EQ(mounts.size(), 8u);
    EXPECT_EQ(mounts[0].mountPoint, "/proc");
    EXPECT_EQ(mounts[0].fsType, "proc");
    EXPECT_EQ(mounts[1].devMajor, 254u);
    EXPECT_EQ(mounts[1].devMinor, 0u);
    EXPECT_EQ(mounts[1].source, "/dev/vda");
    // Optional fields before the separator are skipped.
    EXPECT_EQ(mounts[2].fsType, "ext4");
    EXPECT_EQ(mounts[2].source, "/dev/sda2");
    // Fields are separated by spaces, so a space inside a path is written as the octal escape \040
    // and has to be decoded.
    EXPECT_EQ(mounts[3].mountPoint, "/home/user/My Files");
    EXPECT_EQ(mounts[3].fsType, "nfs4");
    EXPECT_EQ(mounts[3].source, "server:/export");
}

struct HolderCase {
    const char* path;
    // Both are -1 when the device is not known, which leaves the choice to the path alone.
    int devMajor, devMinor;
    const char* expectedMountPoint;
    const char* expectedSource;
};

TEST(DriveInfoTest, FindsTheMountThatHoldsAPath)
{
    const std::vector<MountEntry> mounts = ParseMountInfo(kMountInfo);
    // A mount point matches whole path components: "/homework" begins with "/home" but belongs to
    // "/". For "/mnt/a/b/c" the longest match is "/mnt/a/b", yet device 8:4 selects "/mnt/a",
    // because that mount was made later and covers the longer one.
    const HolderCase cases[] = {
        {"/", -1, -1, "/", "/dev/vda"},
        {"/home", -1, -1, "/home", "/dev/sda2"},
        {"/home/userx", -1, -1, "/home", "/dev/sda2"},
        {"/homework", -1, -1, "/", "/dev/vda"},
        {"/home/user/My Files/x", -1, -1, "/home/user/My Files", "server:/export"},
        {"/home/user/My Filesx", -1, -1, "/home", "/dev/sda2"},
        // Of two mounts on one point the later lies on top.
        {"/dev/shm/q", -1, -1, "/dev/shm", "shm"},
        // A mount hidden below a later, shorter one is skipped when the device is known.
        {"/mnt/a/b/c", 8, 4, "/mnt/a", "/dev/sdc1"},
        {"/mnt/a/b/c", -1, -1, "/mnt/a/b", "/dev/sdb1"},
        {"/mnt/a/b/c", 8, 3, "/mnt/a/b", "/dev/sdb1"},
        // An unknown device (btrfs subvolume) falls back to the longest prefix.
        {"/mnt/a/b/c", 0, 99, "/mnt/a/b", "/dev/sdb1"},
    };
    for (const HolderCase& c : cases) {
        const int index = FindMountIndex(mounts, c.path, c.devMajor, c.devMinor);
        // A negative index would turn into a huge one in the cast below, so the test stops here.
        ASSERT_GE(index, 0) << c.path;
        const auto& mount = mounts[static_cast<std::size_t>(index)];
        EXPECT_EQ(mount.mountPoint, c.expectedMountPoint) << c.path;
        EXPECT_EQ(mount.source, c.expectedSource) << c.path;
    }
    // With no mounts there is nothing to fall back on, not even for the root.
    EXPECT_EQ(FindMountIndex({}, "/"), -1);
}

// What /sys says about the block device behind `path`.
bool SysSaysRemovable(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return false;
    // For device 8:2 this gives /sys/dev/block/8:2, a link to the device's own folder in /sys.
    const std::string base =
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    // A partition's folder has no such flag; it lies inside the folder of its disk, which does.
    // The link is followed before ".." is applied, so the second try reaches the disk.
    for (const char* flag : {"/removable", "/../removable"}) {
        std::ifstream in(base + flag);
        char c = 0;
        if (in >> c)
            return c == '1';
    }
    // Without a flag to read, as for a filesystem on a virtual device number, the answer is not
    // removable.
    return false;
}

TEST(DriveInfoTest, RealProbesClassifyThisMachinesFolders)
{
    struct statfs shm {};
    // Some systems mount something else here or nothing at all, so the check is made only where
    // statfs confirms the type.
    if (statfs("/dev/shm", &shm) == 0 && shm.f_type == 0x01021994 /* TMPFS_MAGIC */) {
        EXPECT_EQ(GetDriveType("/dev/shm"), DRIVE_RAMDISK);
    }

    const std::string project = PROJECT_SOURCE_FOLDER;
    // The expectation comes from /sys and not from the tested code. It knows two outcomes, so the
    // source folder has to lie on a local disk and not on a network share or in memory.
    const unsigned expected = SysSaysRemovable(project) ? DRIVE_REMOVABLE : DRIVE_FIXED;
    EXPECT_EQ(GetDriveType(project), expected);
    // A folder still to be made lies on the drive of its nearest existing parent.
    EXPECT_EQ(GetDriveType(project + "/no-such-folder/deeper"), expected);

    // Relative and empty paths get a result of their own, distinct from the unknown type reported
    // for a folder on proc.
    EXPECT_EQ(GetDriveType("relative/path"), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveType(""), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveType("/proc/self"), DRIVE_UNKNOWN);
}

TEST(DriveInfoTest, FreeBytesAreTheDisksTotalFreeBlocks)
{
    // Others may write to the disk meanwhile: the answer must lie between two
    // direct readings taken around it, which are equal on a quiet disk.
    std::uint64_t before = 0, after = 0, got = 0;
    // Tries again until both readings agree, which makes the final check exact. If the disk stays
    // busy for 20 rounds, the last pair of readings still bounds the answer.
    for (int attempt = 0; attempt < 20; ++attempt) {
        struct statvfs vfs {};
        ASSERT_EQ(statvfs("/", &vfs), 0);
        // f_bfree includes the blocks reserved for root, which f_bavail leaves out, and f_frsize
        // is the unit it is counted in. The product is formed in 64 bits so that it cannot
        // overflow a narrower type.
        before = std::uint64_t(vfs.f_bfree) * vfs.f_frsize;
        ASSERT_TRUE(GetDiskFreeBytes("/", got));
        ASSERT_EQ(statvfs("/", &vfs), 0);
        after = std::uint64_t(vfs.f_bfree) * vfs.f_frsize;
        if (before == after)
            break;
    }
    // Space may be freed as well as used between the readings, so either one can be the larger.
    EXPECT_GE(got, std::min(before, after));
    EXPECT_LE(got, std::max(before, after));
}

TEST(DriveInfoTest, FreeBytesFailForMissingFoldersAndFiles)
{
    // A marker value: the three failing calls must leave it as it is, which the comparison after
    // them checks.
    std::uint64_t bytes = 12345;
    const std::string project = PROJECT_SOURCE_FOLDER;
    EXPECT_FALSE(GetDiskFreeBytes(project + "/no-such-folder", bytes));
    // This path exists but is a file, and a folder is required.
    EXPECT_FALSE(GetDiskFreeBytes(project + "/CMakeLists.txt", bytes));
    EXPECT_FALSE(GetDiskFreeBytes("", bytes));
    EXPECT_EQ(bytes, 12345u);
    // The same folder succeeds without the added names, so the failures above come from the paths
    // and not from the disk.
    EXPECT_TRUE(GetDiskFreeBytes(project, bytes));
}

}  // namespace
