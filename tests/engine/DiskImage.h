#pragma once
// A small file system of its own for one test: an image file made with mkfs and mounted with a
// loop device where this machine allows it, else with the file system's FUSE driver (exfat-fuse,
// fuse2fs); or a tmpfs of that size (root only). Without either, Mounted() is false and WhyNot()
// says what was missing. FAT32 has no FUSE fallback: fusefat loses the contents of a renamed
// folder.
#include <sys/types.h>

#include <string>
#include <vector>

class DiskImage {
public:
    enum class Kind { Fat32, ExFat, Ext4, Tmpfs };
    // The image and its mount point go into `folder`.
    DiskImage(const std::string& folder, Kind kind, int megabytes);
    ~DiskImage();  // unmounts, and stops the FUSE driver it started by its PID
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;

    bool Mounted() const { return m_strWhyNot.empty(); }
    const std::string& WhyNot() const { return m_strWhyNot; }
    const std::string& MountPoint() const { return m_strMountPoint; }
    // "kernel" or the FUSE driver's name, for the test's messages.
    const std::string& Driver() const { return m_strDriver; }

private:
    bool IsMountPoint() const;
    bool MountWithFuse(const std::string& program, const std::vector<std::string>& options);
    bool MountExFatWithFuse();

    std::string m_strFolder;
    std::string m_strImage;
    std::string m_strMountPoint;
    std::string m_strWhyNot;
    std::string m_strDriver = "kernel";
    std::string m_strLoopDevice;  // attached by the test, for a FUSE driver that needs one
    pid_t m_driver = -1;          // a FUSE driver kept in the foreground
};
