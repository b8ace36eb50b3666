// The job on the drives users really pick: a FAT32 stick, where no hard link can be made, and a
// disk with just enough room for the package, where a stopped run must be able to go on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "DiskImage.h"
#include "FileDescriptor.h"
#include "FileSystem.h"
#include "InstallDownloader.h"
#include "LaunchFolder.h"
#include "NginxServer.h"
#include "PackageServer.h"
#include "RecordingSurface.h"
#include "StringTable.h"

namespace fs = std::filesystem;

namespace {

class SmallDriveTest : public PackageFolderTest {
protected:
    // The package's description signed a minute ago, served from loopback.
    void Serve(const PackageFiles& package, const std::string& rate = "")
    {
        PublishPackage(package, m_strRoot, "/ZQ3InstallDownload");
        ASSERT_TRUE(
            SignFileAt(m_strRoot + "/ZQ3InstallDownload/InstallDownInfo.ini", std::time(nullptr) - 60));
        m_server = std::make_unique<NginxServer>(m_strRoot);
        if (!rate.empty())
            m_server->SetRateLimit(rate);
        ASSERT_TRUE(m_server->Start());
    }
    std::unique_ptr<CInstallDownloader> Job(const std::string& folder, RecordingSurface& surface)
    {
        auto job = std::make_unique<CInstallDownloader>(folder, 1, 1, surface, m_server->HostPort(),
                                                        PublisherKeys().publicKeyLine);
        job->SetSigningTimeFile(Path("state/signing-times"));
        return job;
    }
    static bool NamesTheSpace(const RecordingSurface& surface)
    {
        for (const RecordedMessage& message : surface.m_messages)
            if (message.text.rfind(LoadResString(IDS_PACKAGE_NEEDS_SPACE), 0) == 0)
                return true;
        return false;
    }

    std::unique_ptr<NginxServer> m_server;
};

// The drives of a USB stick: FAT32 where the kernel can mount it here, exFAT (with its FUSE
// driver if need be). Runs `check` on each that mounts; skips when none does.
template <typename Check>
void OnEachStick(const std::string& folder, Check check)
{
    std::string missing;
    for (const DiskImage::Kind kind : {DiskImage::Kind::Fat32, DiskImage::Kind::ExFat}) {
        const std::string name = kind == DiskImage::Kind::Fat32 ? "FAT32" : "exFAT";
        DiskImage stick(folder + "/" + name, kind, 100);
        if (!stick.Mounted()) {
            missing += "\n" + name + ": " + stick.WhyNot();
            continue;
        }
        SCOPED_TRACE(name + " mounted by " + stick.Driver());
        check(stick.MountPoint() + "/downloads");
    }
    if (!missing.empty())
        std::cout << "not tested here:" << missing << std::endl;
    if (missing.find("exFAT") != std::string::npos && missing.find("FAT32") != std::string::npos)
        GTEST_SKIP() << "no stick image could be mounted:" << missing;
}

// FAT and exFAT have no hard links: the launch gets private copies, hashed as they were written.
TEST_F(SmallDriveTest, AStickWithoutHardLinksLaunchesFromCopies)
{
    const PackageFiles package = MakePackage(2);
    Serve(package);
    OnEachStick(Path("sticks"), [&](const std::string& target) {
        fs::create_directories(target);
        RecordingSurface surface;
        auto job = Job(target, surface);
        ASSERT_TRUE(job->Run()) << (surface.m_messages.empty() ? "" : surface.m_messages.back().text);
        const std::optional<std::string> launch = job->PrepareLaunch();
        ASSERT_TRUE(launch) << (surface.m_messages.empty() ? "" : surface.m_messages.back().text);
        const std::string launchFolder = fs::path(*launch).parent_path().string();
        EXPECT_EQ(fs::path(launchFolder).parent_path(), fs::path(target));
        // A copy of its own: what the shared folder holds later never reaches the runner.
        const std::string shared = target + "/1234/Setup.exe";
        ASSERT_TRUE(fs::exists(shared));
        fs::remove(shared);
        WriteFile(shared, "MZ swapped");
        EXPECT_TRUE(ReadFile(*launch) == package.files.at("Setup.exe"));
        for (int i = 1; i <= 2; ++i)
            EXPECT_TRUE(ReadFile(launchFolder + "/" + PartName(i)) == package.files.at(PartName(i))) << i;
        EXPECT_TRUE(surface.m_messages.empty());
        // Once nothing uses it, the next run's clean-up takes it.
        job.reset();
        CLaunchFolder::RemoveStale(target);
        EXPECT_FALSE(fs::exists(launchFolder));
    });
}

// The copies need the package's room once more, asked for before the first byte.
TEST_F(SmallDriveTest, AStickWithoutRoomForTheCopiesIsRefusedBeforeTheDownload)
{
    // 24 MiB: with the margin it fits once in 100 MiB, with the copies it does not.
    Serve(MakePackage(1, 1 << 20, 23 << 20));
    OnEachStick(Path("sticks"), [&](const std::string& target) {
        fs::create_directories(target);
        RecordingSurface surface;
        EXPECT_FALSE(Job(target, surface)->Run());
        EXPECT_TRUE(NamesTheSpace(surface));
        EXPECT_FALSE(fs::exists(target + "/1234/Data.7z.001"));
    });
}

// A stopped or killed run leaves its files with blocks set aside; the next run on a disk with
// just enough room for the package goes on where it stopped.
TEST_F(SmallDriveTest, AStoppedRunContinuesOnADiskWithJustEnoughRoom)
{
    // 81 MiB of package on about 190 MiB of room: the margin and the package fit once, with
    // the package's blocks counted twice they would not.
    const PackageFiles package = MakePackage(2, 1 << 20, 40 << 20);
    Serve(package, "16m");
    enum class End { Stopped, Killed };
    for (const End end : {End::Stopped, End::Killed}) {
        SCOPED_TRACE(end == End::Stopped ? "stopped from the window" : "killed, blocks still set aside");
        DiskImage disk(Path(end == End::Stopped ? "stopped" : "killed"), DiskImage::Kind::Ext4, 208);
        if (!disk.Mounted())
            GTEST_SKIP() << "no ext4 image on this machine: " << disk.WhyNot();
        const std::string target = disk.MountPoint() + "/downloads";
        fs::create_directories(target);
        const std::string version = target + "/1234";
        if (end == End::Stopped) {
            RecordingSurface surface;
            surface.m_onProgress = [](RecordingSurface& s) {
                if (s.m_nLastPos >= 10)
                    s.RequestStop();
            };
            ASSERT_FALSE(Job(target, surface)->Run());
            ASSERT_TRUE(surface.m_bStop);
        } else {
            for (const auto& [name, bytes] : package.files) {
                const std::size_t arrived = name == package.installerName ? bytes.size() : 4 << 20;
                WriteFile(version + "/" + name, bytes.substr(0, arrived));
                const platform::CFileDescriptor file(::open((version + "/" + name).c_str(), O_WRONLY));
                ASSERT_GE(file.fd, 0);
                if (arrived < bytes.size()) {
                    ASSERT_EQ(::fallocate(file.fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(arrived),
                                          static_cast<off_t>(bytes.size() - arrived)),
                              0)
                        << std::strerror(errno);
                }
            }
        }
        for (const auto& [name, bytes] : package.files) {
            SCOPED_TRACE(name);
            if (name == package.installerName)
                continue;  // small enough to be complete by now
            const std::int64_t length = platform::FileSizeAt(AT_FDCWD, version + "/" + name).value_or(-1);
            const std::int64_t blocks =
                platform::AllocatedBytesAt(AT_FDCWD, version + "/" + name).value_or(-1);
            ASSERT_GE(length, 0);
            ASSERT_LT(length, static_cast<std::int64_t>(bytes.size()));
            if (end == End::Stopped)  // a clean stop gives back what it set aside
                EXPECT_LT(blocks, length + (1 << 20));
            else
                EXPECT_GE(blocks, static_cast<std::int64_t>(bytes.size()));
        }

        RecordingSurface surface;
        auto job = Job(target, surface);
        job->SetResume(true);
        ASSERT_TRUE(job->Run()) << (surface.m_messages.empty() ? "" : surface.m_messages.back().text);
        EXPECT_FALSE(NamesTheSpace(surface));
        for (const auto& [name, bytes] : package.files)
            EXPECT_TRUE(ReadFile(version + "/" + name) == bytes) << name;
    }
}

}  // namespace
