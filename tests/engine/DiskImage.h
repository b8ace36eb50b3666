#pragma once
// A small file system of its own for one test: an image file made with mkfs and mounted with a
// loop device where this machine allows it, else with the file system's FUSE driver (fusefat,
// fuse2fs). Without either, Mounted() is false and WhyNot() says what was missing.
#include <sys/types.h>

#include <string>
#include <vector>

class DiskImage {
public:
    enum class Kind { Fat32, Ext4 };
    // The image and its mount point go into `folder`.
    DiskImage(const std::string& folder, Kind kind, int megabytes);
    ~DiskImage();  // unmounts, and stops the FUSE driver it started by its PID
    DiskImage(const DiskImage&) = delete;
    DiskImage& operator=(const DiskImage&) = delete;

    bool Mounted() const { return m_strWhyNot.empty(); }
    const std::string& WhyNot() const { return m_strWhyNot; }
    const std::string& MountPoint() const { return m_strMountPoint; }
    std::string Driver() const { return m_driver < 0 ? "loop" : "fuse"; }

private:
    bool IsMountPoint() const;
    bool MountWithFuse(const std::string& program, const std::vector<std::string>& options);

    std::string m_strFolder;
    std::string m_strImage;
    std::string m_strMountPoint;
    std::string m_strWhyNot;
    pid_t m_driver = -1;
};
