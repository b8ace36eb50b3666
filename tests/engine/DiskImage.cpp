/*
 * Turns a folder into a mounted file system of a chosen kind and size, and takes it down again.
 * The constructor runs straight through: a tmpfs is mounted directly, while the other kinds get a
 * sized image file, then mkfs, then a loop mount as root, then a FUSE driver where there is one. A
 * path that ends without a mount leaves its reason in m_strWhyNot, and the rest of the class takes
 * an empty reason to mean mounted. The destructor relies on what the constructor recorded: the
 * reason, the driver's PID and the loop device.
 */
#include "DiskImage.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TestFiles.h"
#include "ToolRun.h"

namespace {

// Waits (bounded) until `done` holds; false when it never did.
template <typename Done>
bool WaitFor(Done done, int seconds)
{
    // 100 looks a second, 10 ms apart: 10 seconds make 1000 looks. The time spent in done() comes
    // on top.
    for (int i = 0; i < seconds * 100; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look after the final sleep.
    return done();
}

}  // namespace

DiskImage::DiskImage(const std::string& folder, Kind kind, int megabytes)
    : m_strFolder(folder),
      m_strImage(folder + "/image"),
      m_strMountPoint(folder + "/mnt")
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(m_strMountPoint, error);
    const std::string log = folder + "/image.log";
    if (kind == Kind::Tmpfs) {
        if (::geteuid() != 0 || RunTool({"mount", "-t", "tmpfs", "-o",
                                         "size=" + std::to_string(megabytes) + "m", "tmpfs", m_strMountPoint},
                                        log) != 0)
            m_strWhyNot = "a tmpfs cannot be mounted here (not root?): " + ReadFile(log);
        return;
    }
    std::ofstream(m_strImage, std::ios::binary).close();
    // Grows the empty file to its full size: 16 megabytes become 16777216 bytes.
    fs::resize_file(m_strImage, static_cast<std::uintmax_t>(megabytes) * 1048576, error);
    struct Maker {
        const char* program;
        const char* package;
        std::vector<std::string> options;
    };
    // The two -F differ: mkfs.vfat takes the FAT width from it, mkfs.ext4 is forced to accept a
    // plain file instead of a block device.
    const Maker maker = kind == Kind::Fat32   ? Maker{"mkfs.vfat", "dosfstools", {"-F", "32"}}
                        : kind == Kind::ExFat ? Maker{"mkfs.exfat", "exfatprogs", {}}
                                              : Maker{"mkfs.ext4", "e2fsprogs", {"-q", "-F"}};
    std::vector<std::string> make = {maker.program};
    make.insert(make.end(), maker.options.begin(), maker.options.end());
    make.push_back(m_strImage);
    // A failed resize is caught here too, before mkfs runs.
    if (error || RunTool(make, log) != 0) {
        m_strWhyNot = std::string(maker.program) + " could not make an image (package " + maker.package +
                      " missing?): " + ReadFile(log);
        return;
    }
    if (::geteuid() == 0 && RunTool({"mount", "-o", "loop", m_strImage, m_strMountPoint}, log) == 0)
        return;
    switch (kind) {
    case Kind::Fat32:
        m_strWhyNot = "the kernel cannot mount FAT32 here (no vfat module, or not root)";
        return;
    case Kind::ExFat:
        if (MountExFatWithFuse())
            return;
        m_strWhyNot = "neither the kernel nor exfat-fuse could mount exFAT: " + ReadFile(log);
        return;
    // Tmpfs returned long before; the label only completes the switch.
    case Kind::Tmpfs:
        return;
    case Kind::Ext4:
        if (MountWithFuse("fuse2fs", {"-f", "-o", "fakeroot"}))
            return;
        m_strWhyNot = "neither a loop mount nor fuse2fs could mount ext4: " + ReadFile(log);
        return;
    }
}

bool DiskImage::MountExFatWithFuse()
{
    // As root the driver takes only a block device; it goes to the background once mounted.
    const std::string log = m_strFolder + "/image.log";
    std::string device = m_strImage;
    if (::geteuid() == 0) {
        const std::string found = m_strFolder + "/loop-device";
        if (RunTool({"losetup", "--find", "--show", m_strImage}, found) != 0)
            return false;
        // Kept in the member before the mount is tried, so the destructor detaches the device even
        // when the mount fails.
        m_strLoopDevice = ReadFile(found);
        while (!m_strLoopDevice.empty() && m_strLoopDevice.back() == '\n')
            m_strLoopDevice.pop_back();
        device = m_strLoopDevice;
    }
    m_strDriver = "exfat-fuse";
    return RunTool({"mount.exfat-fuse", device, m_strMountPoint}, log) == 0 && IsMountPoint();
}

bool DiskImage::IsMountPoint() const
{
    std::ifstream mounts("/proc/self/mountinfo");
    // The kernel lists resolved paths, so a symbolic link in the folder's path has to be resolved
    // before comparing.
    const std::string canonical = std::filesystem::weakly_canonical(m_strMountPoint).string();
    for (std::string line; std::getline(mounts, line);)
        if (line.find(" " + canonical + " ") != std::string::npos)
            return true;
    return false;
}

bool DiskImage::MountWithFuse(const std::string& program, const std::vector<std::string>& options)
{
    // In the foreground, so that the driver is ours to stop by its PID.
    m_strDriver = program;
    std::vector<std::string> command = {program, m_strImage, m_strMountPoint};
    command.insert(command.end(), options.begin(), options.end());
    m_driver = SpawnTool(command, m_strFolder + "/image.log");
    if (m_driver < 0)
        return false;
    bool ended = false;
    // Stops early when the driver exits. `ended` remembers that waitpid has already reaped it: its
    // PID may then belong to another process and must not be killed.
    WaitFor([&] { return IsMountPoint() || (ended = ::waitpid(m_driver, nullptr, WNOHANG) == m_driver); },
            10);
    if (!ended && IsMountPoint())
        return true;
    if (!ended) {
        ::kill(m_driver, SIGKILL);
        ::waitpid(m_driver, nullptr, 0);
    }
    // Tells the destructor that no driver is left to wait for.
    m_driver = -1;
    return false;
}

DiskImage::~DiskImage()
{
    // Lazily when busy: a failed test may still hold a file open there.
    if (Mounted() && RunTool({"umount", m_strMountPoint}, m_strFolder + "/image.log") != 0)
        RunTool({"umount", "-l", m_strMountPoint}, m_strFolder + "/image.log");
    if (m_driver > 0) {
        // The driver ends once it is unmounted; a stuck one is killed.
        if (!WaitFor([&] { return ::waitpid(m_driver, nullptr, WNOHANG) == m_driver; }, 10)) {
            ::kill(m_driver, SIGKILL);
            ::waitpid(m_driver, nullptr, 0);
        }
    }
    // Comes after the unmount and the driver's end, since both still use the device.
    if (!m_strLoopDevice.empty())
        RunTool({"losetup", "--detach", m_strLoopDevice}, m_strFolder + "/image.log");
    std::error_code ignored;
    std::filesystem::remove(m_strImage, ignored);
}
