// Files of an earlier version in the download folder, taken instead of fetched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "ConnectionCounts.h"
#include "FileSystem.h"
#include "InstallDownloader.h"
#include "PackageServer.h"
#include "RecordingSurface.h"

namespace fs = std::filesystem;

namespace {

// Runs the downloader against a folder that already holds files of lower versions and reads from
// the server's access log which files were still fetched. It runs once for each connection count
// the suite is instantiated with.
class EarlierVersionTest : public PackageFolderTest, public WithConnectionCount {
protected:
    int GetsOf(const NginxServer& server, const std::string& name) const
    {
        // The match takes in the version folder and the slash before the name, so it counts
        // requests such as ".../1234/Setup.exe" and not a name that merely ends the same way. Each
        // comparison adds 0 or 1.
        int count = 0;
        for (const AccessLogEntry& entry : server.AccessLog())
            count += entry.uri.ends_with("/" + std::to_string(m_package.version) + "/" + name);
        return count;
    }

    PackageFiles m_package = MakePackage(5);
    RecordingSurface m_surface;
};

TEST_P(EarlierVersionTest, FilesOfTheSameSizeAreTakenFromAnEarlierVersionAndCheckedLikeAnyOther)
{
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    NginxServer server(m_strRoot);
    ASSERT_TRUE(server.Start());
    // Both are below the published 1234. As a number 999 is the lowest, though as text it would
    // sort after 1233.
    const std::string older = m_strTarget + "/1233", oldest = m_strTarget + "/999";
    fs::create_directories(older);
    fs::create_directories(oldest);
    fs::create_directories(m_strTarget + "/backup");
    const auto& files = m_package.files;
    std::string altered = files.at("Data.7z.002");
    // Flipping one bit keeps the length, so a comparison of sizes passes and only the hash can
    // reject this copy.
    altered[7] ^= 0x40;
    struct Planted {
        std::string path;
        std::string bytes;
    };
    const Planted planted[] = {
        {older + "/Setup.exe", files.at("Setup.exe")},                   // the same: taken
        {older + "/Data.7z.001", files.at("Data.7z.001")},               // the same: taken
        {older + "/Data.7z.002", altered},                               // the same size, other bytes
        {older + "/Data.7z.003", files.at("Data.7z.003").substr(1)},     // another size
        {oldest + "/Data.7z.003", files.at("Data.7z.003")},              // an older version has it
        {m_strTarget + "/backup/Data.7z.005", files.at("Data.7z.005")},  // no version folder
        {m_strFolder + "/elsewhere", files.at("Data.7z.004")},
    };
    for (const Planted& p : planted)
        ASSERT_TRUE(WriteFile(p.path, p.bytes));
    // The link leads to the right bytes under the right name, so the one request expected for this
    // file shows that the link itself rules it out.
    fs::create_symlink(m_strFolder + "/elsewhere", older + "/Data.7z.004");  // never followed

    CInstallDownloader job(m_strTarget, InstallType::Lite, PackageLanguage::Korean, m_surface,
                           server.HostPort(), PublisherKeys().publicKeyLine);
    job.SetTransferLimits(ConnectionLimit(Connections()));
    ASSERT_TRUE(job.Run());
    EXPECT_TRUE(m_surface.m_messages.empty());
    for (const auto& [name, bytes] : files)
        EXPECT_TRUE(ReadFile(m_strTarget + "/1234/" + name) == bytes) << name;
    server.AccessLog(6);
    EXPECT_EQ(GetsOf(server, "Setup.exe"), 0);
    EXPECT_EQ(GetsOf(server, "Data.7z.001"), 0);
    EXPECT_EQ(GetsOf(server, "Data.7z.002"), 1);  // the copy failed its hash
    // The copy in 1233 is one byte short, but that does not end the search: the full copy in 999
    // is used and nothing is fetched.
    EXPECT_EQ(GetsOf(server, "Data.7z.003"), 0);
    EXPECT_EQ(GetsOf(server, "Data.7z.004"), 1);
    // The copy in "backup" has the right bytes but is not looked at, because the folder's name is
    // no version.
    EXPECT_EQ(GetsOf(server, "Data.7z.005"), 1);
    // The earlier versions stay as they were.
    for (const Planted& p : planted)
        EXPECT_TRUE(ReadFile(p.path) == p.bytes) << p.path;
}

INSTANTIATE_TEST_SUITE_P(Connections, EarlierVersionTest, ConnectionCounts(), ConnectionCountName);

TEST(CloneOrCopyFileTest, CopiesExactlyTheLengthAndStopsWhenAsked)
{
    const std::string folder = ::testing::TempDir() + "/clone-or-copy-" + std::to_string(::getpid());
    fs::create_directories(folder);
    // 3 MiB and 17 bytes, 3145745 in all, so a copy that moved only whole blocks would lose the
    // end.
    const std::string bytes = RandomBytes((3 << 20) + 17, 5);
    // The source is 15 bytes longer than the length asked for, so copying to the end of the file
    // would show in the comparison.
    ASSERT_TRUE(WriteFile(folder + "/from", bytes + "tail not copied"));
    struct Case {
        const char* name;
        std::int64_t length;
        bool stop;
        bool ok;
    };
    // The last case asks for 100 bytes beyond the wanted length, 85 more than the source holds
    // with its tail, and must fail instead of reporting a short copy as done.
    const Case cases[] = {
        {"all asked", static_cast<std::int64_t>(bytes.size()), false, true},
        {"stopped", static_cast<std::int64_t>(bytes.size()), true, false},
        {"longer than the file", static_cast<std::int64_t>(bytes.size()) + 100, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int from = ::open((folder + "/from").c_str(), O_RDONLY | O_CLOEXEC);
        // O_TRUNC empties what the case before left, so bytes of an earlier copy cannot make this
        // one look right.
        const int to = ::open((folder + "/to").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(from, 0);
        ASSERT_GE(to, 0);
        EXPECT_EQ(platform::CloneOrCopyFile(from, to, c.length, [&] { return c.stop; }), c.ok);
        ::close(from);
        ::close(to);
        // What a failed or stopped copy leaves in the target is not specified here.
        if (c.ok) {
            EXPECT_TRUE(ReadFile(folder + "/to") == bytes);
        }
    }
    fs::remove_all(folder);
}

}  // namespace
