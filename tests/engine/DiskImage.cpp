#include "DiskImage.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TestFiles.h"
#include "ToolRun.h"

extern char** environ;

namespace {

// Waits (bounded) until `done` holds; false when it never did.
template <typename Done>
bool WaitFor(Done done, int seconds)
{
    for (int i = 0; i < seconds * 100; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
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
    std::ofstream(m_strImage, std::ios::binary).close();
    fs::resize_file(m_strImage, static_cast<std::uintmax_t>(megabytes) * 1048576, error);
    const std::string log = folder + "/image.log";
    const bool fat = kind == Kind::Fat32;
    const int made = fat ? RunTool({"mkfs.vfat", "-F", "32", m_strImage}, log)
                         : RunTool({"mkfs.ext4", "-q", "-F", m_strImage}, log);
    if (error || made != 0) {
        m_strWhyNot = std::string(fat ? "mkfs.vfat" : "mkfs.ext4") + " could not make an image (package " +
                      (fat ? "dosfstools" : "e2fsprogs") + " missing?): " + ReadFile(log);
        return;
    }
    if (::geteuid() == 0 && RunTool({"mount", "-o", "loop", m_strImage, m_strMountPoint}, log) == 0)
        return;
    const std::string program = fat ? "fusefat" : "fuse2fs";
    if (fat ? MountWithFuse(program, {"-o", "rw+"}) : MountWithFuse(program, {"-o", "fakeroot"}))
        return;
    m_strWhyNot = "neither a loop mount nor " + program + " (FUSE) could mount the image: " + ReadFile(log);
}

bool DiskImage::IsMountPoint() const
{
    std::ifstream mounts("/proc/self/mountinfo");
    const std::string canonical = std::filesystem::weakly_canonical(m_strMountPoint).string();
    for (std::string line; std::getline(mounts, line);)
        if (line.find(" " + canonical + " ") != std::string::npos)
            return true;
    return false;
}

bool DiskImage::MountWithFuse(const std::string& program, const std::vector<std::string>& options)
{
    // In the foreground, so that the driver is ours to stop by its PID.
    std::vector<std::string> command = {program, m_strImage, m_strMountPoint, "-f"};
    command.insert(command.end(), options.begin(), options.end());
    std::vector<char*> args;
    for (std::string& arg : command)
        args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (m_strFolder + "/image.log").c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawnp(&m_driver, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        m_driver = -1;
        return false;
    }
    bool ended = false;
    WaitFor([&] { return IsMountPoint() || (ended = ::waitpid(m_driver, nullptr, WNOHANG) == m_driver); }, 10);
    if (!ended && IsMountPoint())
        return true;
    if (!ended) {
        ::kill(m_driver, SIGKILL);
        ::waitpid(m_driver, nullptr, 0);
    }
    m_driver = -1;
    return false;
}

DiskImage::~DiskImage()
{
    if (Mounted())
        RunTool({"umount", m_strMountPoint}, m_strFolder + "/image.log");
    if (m_driver > 0) {
        // The driver ends once it is unmounted; a stuck one is killed.
        if (!WaitFor([&] { return ::waitpid(m_driver, nullptr, WNOHANG) == m_driver; }, 10)) {
            ::kill(m_driver, SIGKILL);
            ::waitpid(m_driver, nullptr, 0);
        }
    }
    std::error_code ignored;
    std::filesystem::remove(m_strImage, ignored);
}
