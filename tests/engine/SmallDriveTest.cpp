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
#include <functional>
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
        auto job =
            std::make_unique<CInstallDownloader>(folder, InstallType::Lite, PackageLanguage::Korean, surface,
                                                 m_server->HostPort(), PublisherKeys().publicKeyLine);
        job->SetSigningTimeFile(Path("state/signing-times"));
        return job;
    }
    static std::string LastBox(const RecordingSurface& surface)
    {
        return surface.m_messages.empty() ? "" : surface.m_messages.back().text;
    }
    // A run that continues what `target` holds goes to the end, and the files are the package's.
    void ExpectTheNextRunToComplete(const std::string& target, const PackageFiles& package)
    {
        RecordingSurface surface;
        auto job = Job(target, surface);
        job->SetResume(true);
        ASSERT_TRUE(job->Run()) << LastBox(surface);
        EXPECT_FALSE(NamesTheSpace(surface));
        for (const auto& [name, bytes] : package.files)
            EXPECT_TRUE(ReadFile(target + "/1234/" + name) == bytes) << name;
    }
    // The box of a disk that filled: the folder, the system's reason, nothing of the internet.
    static void ExpectTheDiskFullBox(const RecordingSurface& surface, const std::string& folder)
    {
        ASSERT_EQ(surface.m_messages.size(), 1u);
        const RecordedMessage& box = surface.m_messages.front();
        EXPECT_EQ(box.caption, LoadResString(IDS_FILE_DOWNLOAD_ERROR));
        EXPECT_TRUE(box.text.starts_with(std::string(LoadResString(IDS_DISK_FULL)) + "\n" + folder + "\n"))
            << box.text;
        EXPECT_NE(box.text.find(std::strerror(ENOSPC)), std::string::npos) << box.text;
        for (const int internet : {IDS_DATA_DOWNLOAD_FAILED, IDS_INSTALL_INFO_DOWNLOAD_FAILED})
            EXPECT_EQ(box.text.find(LoadResString(internet)), std::string::npos) << box.text;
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

// Another program takes the disk's room while the run goes on: the disk is filled with a file of
// its own until the system says it is full, then `leave` bytes of it are given back.
void FillDisk(const std::string& folder, std::int64_t leave)
{
    const platform::CFileDescriptor filler(
        ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    ASSERT_GE(filler.fd, 0) << std::strerror(errno);
    const std::string block(1 << 20, 'f');
    std::size_t size = block.size();
    off_t written = 0;
    for (int i = 0; i < 100000 && size >= 512; ++i) {  // a few hundred blocks, then halves
        const ssize_t put = ::write(filler.fd, block.data(), size);
        if (put > 0)
            written += put;
        else if (errno == ENOSPC || errno == EDQUOT)
            size /= 2;
        else
            FAIL() << std::strerror(errno);
    }
    ASSERT_EQ(::fsync(filler.fd), 0) << std::strerror(errno);
    ASSERT_EQ(::ftruncate(filler.fd, std::max<off_t>(written - static_cast<off_t>(leave), 0)), 0);
    ASSERT_EQ(::fsync(filler.fd), 0);
}

std::int64_t LengthOf(const std::string& path)
{
    return platform::FileSizeAt(AT_FDCWD, path).value_or(-1);
}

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

// A disk with just the room the check asks for (the package and its margin): the pieces split off
// a file take over the room their file had set aside for their range, so the run completes.
TEST_F(SmallDriveTest, ADiskWithJustTheRoomTheCheckAsksForCompletesWithSplitPieces)
{
    constexpr std::size_t MiB = 1 << 20;
    // 96 MiB, with the margin 160 MiB: split three ways, twice the room of a range that was set
    // aside twice would be more than the margin.
    const PackageFiles package = MakePackage(1, 100000, 96 * MiB);
    Serve(package, "8m");
    DiskImage disk(Path("tight"), DiskImage::Kind::Tmpfs, 162);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.WhyNot();
    const std::string target = disk.MountPoint() + "/downloads";
    fs::create_directories(target);
    std::size_t mostPieces = 0;
    RecordingSurface surface;
    surface.m_onProgress = [&](RecordingSurface&) {
        std::size_t pieces = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(target + "/1234", error))
            pieces += entry.path().extension() == ".part";
        mostPieces = std::max(mostPieces, pieces);
    };
    ASSERT_TRUE(Job(target, surface)->Run()) << LastBox(surface);
    EXPECT_GE(mostPieces, 1u);
    for (const auto& [name, bytes] : package.files)
        EXPECT_TRUE(ReadFile(target + "/1234/" + name) == bytes) << name;
}

// A run stopped on such a disk left a file and its side piece each holding the room of the same
// range; the next run counts that room as the package's, goes on, and gives the double back.
TEST_F(SmallDriveTest, ALaterRunCountsTheRoomItsPiecesHoldTwiceAndGoesOn)
{
    constexpr std::size_t MiB = 1 << 20;
    const PackageFiles package = MakePackage(2, MiB, 48 * MiB);
    Serve(package);
    // 168 MiB: the installer, the part's 48 MiB and its side piece's 24 MiB held leave 95 MiB;
    // the second part and the margin need 112, less the 24 held twice 88.
    DiskImage disk(Path("tight"), DiskImage::Kind::Tmpfs, 168);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.WhyNot();
    const std::string target = disk.MountPoint() + "/downloads";
    const std::string version = target + "/1234";
    fs::create_directories(version);
    const std::string& part = package.files.at("Data.7z.001");
    WriteFile(version + "/Setup.exe", package.files.at("Setup.exe"));
    const auto held = [&](const std::string& name, std::size_t from, std::size_t bytes, std::size_t room) {
        WriteFile(version + "/" + name, part.substr(from, bytes));
        const platform::CFileDescriptor file(::open((version + "/" + name).c_str(), O_WRONLY));
        ASSERT_GE(file.fd, 0);
        ASSERT_EQ(::fallocate(file.fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(room)), 0)
            << std::strerror(errno);
    };
    held("Data.7z.001", 0, 8 * MiB, 48 * MiB);
    held("Data.7z.001." + std::to_string(24 * MiB) + ".part", 24 * MiB, 4 * MiB, 24 * MiB);
    ExpectTheNextRunToComplete(target, package);
}

// A side piece far larger than the margin, whole on disk, joined to its file on a disk with less
// room than the piece: the side file gives back its room as the file takes its bytes.
TEST_F(SmallDriveTest, JoiningALargeSidePieceNeedsItsRoomOnlyOnce)
{
    constexpr std::size_t MiB = 1 << 20;
    const PackageFiles package = MakePackage(1, MiB, 96 * MiB);
    Serve(package);
    DiskImage disk(Path("tight"), DiskImage::Kind::Tmpfs, 160);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.WhyNot();
    const std::string target = disk.MountPoint() + "/downloads";
    const std::string version = target + "/1234";
    fs::create_directories(version);
    const std::string& part = package.files.at("Data.7z.001");
    WriteFile(version + "/Setup.exe", package.files.at("Setup.exe"));
    WriteFile(version + "/Data.7z.001", part.substr(0, 16 * MiB));
    WriteFile(version + "/Data.7z.001." + std::to_string(16 * MiB) + ".part", part.substr(16 * MiB));
    FillDisk(disk.MountPoint(), 40 * MiB);  // half the side piece
    ExpectTheNextRunToComplete(target, package);
    EXPECT_FALSE(fs::exists(version + "/Data.7z.001." + std::to_string(16 * MiB) + ".part"));
}

// The disk fills while the files arrive, at each moment a write can meet it: a file that opens
// when there is no room to set aside, the last bytes of a file written when its transfer ends, a
// side piece joined to its file. Each time the one box that says the disk is full, names the
// folder and gives the system's reason; and once there is room again, the next run continues.
TEST_F(SmallDriveTest, ADiskThatFillsDuringTheRunShowsTheDiskFullBoxWhateverTheMoment)
{
    constexpr std::size_t MiB = 1 << 20;
    struct Moment {
        const char* name;
        PackageFiles package;
        int connections;
        const char* rate;  // per connection
        // Looked at on every report of the run; fills the disk once it returns true.
        std::function<bool(const std::string& version)> due;
        std::int64_t leave;  // bytes left free
    };
    const Moment moments[] = {
        // Two files at a time: the second part finds no room to set aside, and the room the first
        // set aside comes back when the run stops.
        {"a file that opens on a full disk", MakePackage(2, 8 * MiB, 24 * MiB), 2, "8m",
         [](const std::string& version) {
             return LengthOf(version + "/Setup.exe") > 0 && LengthOf(version + "/Data.7z.001") > 0 &&
                    LengthOf(version + "/Data.7z.002") < 0;
         },
         0},
        // Room for all but the part's last page, which only the write at its end brings.
        {"the last flush", MakePackage(1, 4 * MiB, 16 * MiB + 1000), 1, "8m",
         [](const std::string& version) {
             return LengthOf(version + "/Setup.exe") > 0 && LengthOf(version + "/Data.7z.001") < 0;
         },
         16 * MiB},
        // Every piece holds the room of its range; joining a side piece needs more.
        {"a side piece joined to its file", MakePackage(1, 100000, 24 * MiB), 8, "4m",
         [](const std::string& version) {
             std::error_code error;
             for (const auto& entry : fs::directory_iterator(version, error))
                 if (entry.path().extension() == ".part" && entry.file_size(error) >= 256 * 1024)
                     return true;
             return false;
         },
         0},
    };
    std::string missing;
    for (const DiskImage::Kind kind : {DiskImage::Kind::Tmpfs, DiskImage::Kind::Ext4}) {
        const std::string disk = kind == DiskImage::Kind::Tmpfs ? "tmpfs" : "ext4";
        for (const Moment& moment : moments) {
            SCOPED_TRACE(disk + ": " + moment.name);
            Serve(moment.package, moment.rate);
            DiskImage image(Path(disk + "-" + std::to_string(&moment - moments)), kind, 208);
            if (!image.Mounted()) {
                missing += "\n" + disk + ": " + image.WhyNot();
                break;
            }
            const std::string target = image.MountPoint() + "/downloads";
            fs::create_directories(target);
            const std::string version = target + "/1234";
            bool filled = false;
            RecordingSurface surface;
            surface.m_onProgress = [&](RecordingSurface&) {
                if (!filled && moment.due(version)) {
                    filled = true;
                    FillDisk(image.MountPoint(), moment.leave);
                }
            };
            auto job = Job(target, surface);
            TransferLimits limits;
            limits.nMaxConnectionsPerHost = moment.connections;
            job->SetTransferLimits(limits);
            EXPECT_FALSE(job->Run());
            ASSERT_TRUE(filled);
            ExpectTheDiskFullBox(surface, target);
            job.reset();  // its folder lock goes with it

            fs::remove(image.MountPoint() + "/filler");
            ExpectTheNextRunToComplete(target, moment.package);
        }
    }
    if (missing.find("tmpfs") != std::string::npos && missing.find("ext4") != std::string::npos)
        GTEST_SKIP() << "no disk of its own could be mounted:" << missing;
    if (!missing.empty())
        std::cout << "not tested here:" << missing << std::endl;
}

// On a stick the launch gets copies: a disk that fills before the last copy is written shows the
// same box, and nothing unchecked is handed over.
TEST_F(SmallDriveTest, AStickThatFillsBeforeTheLaunchCopyShowsTheDiskFullBox)
{
    constexpr std::size_t MiB = 1 << 20;
    const PackageFiles package = MakePackage(1, MiB, 8 * MiB);
    Serve(package, "8m");
    OnEachStick(Path("sticks"), [&](const std::string& target) {
        fs::create_directories(target);
        const std::string part = target + "/1234/Data.7z.001";
        bool filled = false;
        RecordingSurface surface;
        // The transfer's rest fits; the part's copy does not.
        surface.m_onProgress = [&](RecordingSurface&) {
            if (!filled && LengthOf(part) >= static_cast<std::int64_t>(2 * MiB)) {
                filled = true;
                FillDisk(fs::path(target).parent_path().string(),
                         static_cast<std::int64_t>(package.files.at("Data.7z.001").size()) - LengthOf(part) +
                             2 * static_cast<std::int64_t>(MiB));
            }
        };
        auto job = Job(target, surface);
        TransferLimits limits;
        limits.nMaxConnectionsPerHost = 1;
        job->SetTransferLimits(limits);
        ASSERT_TRUE(job->Run()) << LastBox(surface);
        ASSERT_TRUE(filled);
        EXPECT_FALSE(job->PrepareLaunch());
        ExpectTheDiskFullBox(surface, target);
        fs::remove(fs::path(target).parent_path() / "filler");
    });
}

}  // namespace
