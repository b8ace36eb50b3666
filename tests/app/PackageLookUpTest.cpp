// The dialog's look at a package before OK, through the engine's description fetch against a
// server on loopback: the signed size, and the room still needed in a folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <numeric>

#include "FaultServer.h"
#include "FileSystem.h"
#include "FolderHandle.h"
#include "InstallDownloader.h"
#include "PackageLookUp.h"
#include "PackageServer.h"

namespace fs = std::filesystem;

namespace {

class PackageLookUpTest : public PackageFolderTest {
protected:
    void SetUp() override
    {
        PackageFolderTest::SetUp();
        m_package = MakePackage(2, 100000, 300000);
        PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
        ServePackage(m_server, m_package, m_strRoot, 0);
        ASSERT_TRUE(m_server.Start());
        m_source =
            PackageSource{"127.0.0.1:" + std::to_string(m_server.Port()), PublisherKeys().publicKeyLine};
    }
    void TearDown() override
    {
        m_server.Stop();
        PackageFolderTest::TearDown();
    }
    std::int64_t PackageSize() const
    {
        std::int64_t total = 0;
        for (const auto& [name, bytes] : m_package.files)
            total += static_cast<std::int64_t>(bytes.size());
        return total;
    }

    PackageFiles m_package;
    FaultServer m_server;
    PackageSource m_source;
};

TEST_F(PackageLookUpTest, TheSignedSizeAndTheRoomStillNeededInAFolder)
{
    const std::atomic<bool> stop{false};
    const std::optional<KnownPackage> known = MakePackageProbe(m_source, PackageLanguage::Korean)(true, stop);
    ASSERT_TRUE(known);
    EXPECT_EQ(known->llSize, PackageSize());
    ASSERT_TRUE(known->neededIn);
    // A drive without hard links needs the package twice: the launch copies it.
    platform::CFolderHandle target;
    ASSERT_TRUE(target.Open(m_strTarget));
    const std::int64_t margin =
        CInstallDownloader::kFreeSpaceMargin + (platform::CanHardLinkAt(target.Fd()) ? 0 : PackageSize());

    const std::string& installer = m_package.files.at(m_package.installerName);
    WriteFile(m_strTarget + "/held/1234/" + m_package.installerName, installer);
    platform::CFolderHandle held;
    ASSERT_TRUE(held.Open(m_strTarget + "/held/1234"));
    const std::int64_t installerHeld =
        std::max<std::int64_t>(static_cast<std::int64_t>(installer.size()),
                               platform::AllocatedBytesAt(held.Fd(), m_package.installerName).value_or(0));
    WriteFile(m_strTarget + "/half/1234/Data.7z.001", m_package.files.at("Data.7z.001").substr(0, 8192));
    // The blocks a stopped run set aside count as held, as the run's own check counts them.
    platform::CFolderHandle half;
    ASSERT_TRUE(half.Open(m_strTarget + "/half/1234"));
    const std::int64_t halfHeld =
        std::max<std::int64_t>(8192, platform::AllocatedBytesAt(half.Fd(), "Data.7z.001").value_or(0));
    struct Case {
        const char* folder;
        std::int64_t needed;
    };
    const Case cases[] = {
        {"empty", PackageSize() + margin},
        {"missing/below", PackageSize() + margin},
        {"held", PackageSize() - installerHeld + margin},
        {"half", PackageSize() - halfHeld + margin},
    };
    fs::create_directories(m_strTarget + "/empty");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(known->neededIn(m_strTarget + "/" + c.folder), c.needed);
    }
    // Nothing was written or locked by the look: the folders hold what they held.
    EXPECT_FALSE(fs::exists(m_strTarget + "/missing"));
    EXPECT_TRUE(fs::is_empty(m_strTarget + "/empty"));
}

// Unsigned packages publish no size, a host without the type's description has none, and a stop
// ends the look: each gives nothing, and the dialog keeps the fixed minimums.
TEST_F(PackageLookUpTest, NothingWhenThePackageCannotBeHad)
{
    std::atomic<bool> stop{false};
    EXPECT_FALSE(
        MakePackageProbe(m_source, PackageLanguage::Korean)(false, stop));  // no Full package on this host
    m_server.ClearRequests();
    EXPECT_FALSE(MakePackageProbe(PackageSource{m_source.host, ""}, PackageLanguage::Korean)(true, stop));
    EXPECT_TRUE(m_server.Requests().empty());
    stop = true;
    EXPECT_FALSE(MakePackageProbe(m_source, PackageLanguage::Korean)(true, stop));
}

}  // namespace
