// Signed description files and per-file hashes: nothing unverified is kept
// as part of a complete package, and each refusal says what happened.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <unistd.h>

#include "ConnectionCounts.h"
#include "InstallDownloader.h"
#include "PackageServer.h"
#include "RecordingSurface.h"
#include "StringTable.h"

namespace fs = std::filesystem;

namespace {

// One server for the whole suite; each test publishes its own package into the folder it serves.
class VerifiedPackageTest : public PackageFolderTest, public WithConnectionCount {
protected:
    static void SetUpTestSuite()
    {
        // The folder comes first because the server is built on its path; teardown goes the other
        // way round, the server before the folder it serves.
        s_site = MakeTempFolder("verified-site");
        s_server = std::make_unique<NginxServer>(s_site);
        s_server->Start();  // each test asserts that it runs
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        // With an error code given, remove_all reports a failure there instead of throwing out of
        // the teardown.
        std::error_code ignored;
        fs::remove_all(s_site, ignored);
    }

    // Leaves a freshly published good package and a job that has not run yet, so a test can spoil
    // the served or local files before it calls Run().
    void SetUp() override
    {
        PackageFolderTest::SetUp();
        ASSERT_GT(s_server->Port(), 0) << "the suite's server did not start";
        // From here the root is the folder the shared server serves, so Served() and
        // PublishPackage work on what the job will fetch.
        m_strRoot = s_site;
        // Removes what the test before published, spoiled files included. The folder itself stays,
        // since the running server still serves it.
        for (const auto& entry : fs::directory_iterator(m_strRoot))
            fs::remove_all(entry.path());
        // GetsOf() counts from this log, so requests of earlier tests would spoil the exact
        // counts.
        s_server->ClearAccessLog();
        m_package = MakePackage(3);
        PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
        m_job = std::make_unique<CInstallDownloader>(m_strTarget, InstallType::Lite, PackageLanguage::Korean,
                                                     m_surface, s_server->HostPort(),
                                                     PublisherKeys().publicKeyLine);
        m_job->SetTransferLimits(ConnectionLimit(Connections()));
    }

    std::string Served(const std::string& name) const { return m_strRoot + "/ZQ3InstallDownload/" + name; }
    // Adds the package's folder 1234 itself and takes a bare file name, while Served() and
    // GetsOf() need "1234/" in the name for everything but the description.
    std::string Local(const std::string& name) const { return m_strTarget + "/1234/" + name; }
    // Counts log entries by their whole path alone, so a file asked for in two requests counts
    // twice, whatever each request brought.
    int GetsOf(const std::string& name) const
    {
        int count = 0;
        for (const AccessLogEntry& entry : s_server->AccessLog())
            count += entry.uri == "/ZQ3InstallDownload/" + name;
        return count;
    }
    // Wants exactly one box, so a test that provokes several clears the messages in between. A
    // failed ASSERT here leaves this helper, not the test that called it.
    void ExpectOneBox(int textId, const std::string& detail = "")
    {
        ASSERT_EQ(m_surface.m_messages.size(), 1u);
        const RecordedMessage& box = m_surface.m_messages[0];
        // rfind from position 0 can match just at the start: the box must begin with the text, and
        // the detail may follow anywhere. An empty detail matches any box.
        EXPECT_EQ(box.text.rfind(LoadResString(textId), 0), 0u) << box.text;
        EXPECT_EQ(box.caption, LoadResString(IDS_VERIFICATION_ERROR));
        EXPECT_NE(box.text.find(detail), std::string::npos) << box.text;
    }

    static inline std::string s_site;
    static inline std::unique_ptr<NginxServer> s_server;
    PackageFiles m_package;
    RecordingSurface m_surface;
    // Declared after the surface it is given, so it is destroyed before it.
    std::unique_ptr<CInstallDownloader> m_job;
};

TEST_P(VerifiedPackageTest, AGoodPackagePassesEveryCheckAndTheInstallerStillMatchesBeforeTheLaunch)
{
    ASSERT_TRUE(m_job->Run());
    EXPECT_TRUE(m_surface.m_messages.empty());
    EXPECT_TRUE(m_job->VerifyInstaller());
}

// A download folder reached through a link (a desktop kept on another disk) is the folder the
// user chose: the package lands in its target, and the check leaves no private folder behind.
TEST_P(VerifiedPackageTest, ADownloadFolderReachedThroughALinkIsFollowedOnce)
{
    const std::string link = m_strTarget + "-link";
    ASSERT_EQ(::symlink(m_strTarget.c_str(), link.c_str()), 0);
    // The fixture's job was built on the real path, so the link needs a job of its own.
    CInstallDownloader job(link, InstallType::Lite, PackageLanguage::Korean, m_surface, s_server->HostPort(),
                           PublisherKeys().publicKeyLine);
    job.SetTransferLimits(ConnectionLimit(Connections()));
    ASSERT_TRUE(job.Run());
    EXPECT_TRUE(m_surface.m_messages.empty());
    EXPECT_TRUE(job.VerifyInstaller());
    // Local() names the real folder, not the link, so this shows that the files arrived in the
    // link's target.
    for (const auto& [name, bytes] : m_package.files)
        EXPECT_EQ(ReadFile(Local(name)), bytes) << name;
    for (const auto& entry : fs::directory_iterator(m_strTarget))
        EXPECT_EQ(entry.path().filename().string().rfind(".zq3-", 0), std::string::npos) << entry.path();
    ::unlink(link.c_str());
}

struct SignatureCase {
    const char* name;
    // Gets the path of the served description, after publishing and before the run.
    std::function<void(const std::string& ini)> spoil;
    int textId;
};

TEST_P(VerifiedPackageTest, WithoutAGoodSignatureNothingButTheDescriptionIsFetchedAndItIsRemoved)
{
    // A signature that cannot be read counts as missing. The last two can be read but do not fit:
    // one description grew by a line after it was signed, the other was signed with a key the job
    // does not hold.
    const SignatureCase cases[] = {
        {"missing", [](const std::string& ini) { fs::remove(ini + ".minisig"); }, IDS_SIGNATURE_MISSING},
        {"malformed", [](const std::string& ini) { WriteFile(ini + ".minisig", "not a signature\n"); },
         IDS_SIGNATURE_MISSING},
        {"altered description",
         [](const std::string& ini) { WriteFile(ini, ReadFile(ini) + "DATA_ZIP_NUM=9\n"); },
         IDS_SIGNATURE_BAD},
        {"other key", [](const std::string& ini) { ASSERT_TRUE(SignFile(ini, OtherKeys())); },
         IDS_SIGNATURE_BAD},
    };
    for (const SignatureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the case before spoiled, so each case has a single defect.
        PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
        c.spoil(Served("InstallDownInfo.ini"));
        m_surface.m_messages.clear();

        EXPECT_FALSE(m_job->Run());
        ExpectOneBox(c.textId);
        EXPECT_TRUE(fs::is_empty(m_strTarget));
        // The log is not cleared between the cases, so zero here covers the cases before as well.
        EXPECT_EQ(GetsOf("1234/Setup.exe"), 0);
    }
}

TEST_P(VerifiedPackageTest, AFileWithoutAPublishedHashEndsTheRunBeforeAnythingIsFetched)
{
    // Both names are 12 characters long, so the hash stays in the description but under a name no
    // file has. Publishing again after the change keeps the signature good, so the run gets as far
    // as the hashes.
    m_package.info.replace(m_package.info.find("Data.7z.002="), 12, "Data.7z.222=");
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");

    EXPECT_FALSE(m_job->Run());
    ExpectOneBox(IDS_FILE_HASH_MISSING, "Data.7z.002");
    EXPECT_EQ(GetsOf("1234/Setup.exe"), 0);
}

TEST_P(VerifiedPackageTest, AnAlteredPartIsFetchedOnceMoreThenTheRunEndsNamingIt)
{
    std::string altered = m_package.files.at("Data.7z.002");
    // One flipped bit leaves the size as it was, so the hash alone can tell the copies apart.
    altered[1000] ^= 0x20;
    // Written after publishing: the signed description still holds the hash of the good part.
    WriteFile(Served("1234/Data.7z.002"), altered);

    EXPECT_FALSE(m_job->Run());
    ExpectOneBox(IDS_FILE_ALTERED, Local("Data.7z.002"));
    // The first copy and one more try; the server sends the same altered bytes both times.
    EXPECT_EQ(GetsOf("1234/Data.7z.002"), 2);
    // With one connection the parts come in order, so the run ends at 002 before 003 is asked for.
    // With more, 003 may already be under way.
    if (OneAtATime()) {
        EXPECT_EQ(GetsOf("1234/Data.7z.003"), 0);
    }
    // The other files keep what they received, for the next run to continue.
    for (const std::string name : {"Setup.exe", "Data.7z.001", "Data.7z.003"}) {
        // Compared as a prefix of the good file, since the run may have stopped at any byte; an
        // empty copy passes too.
        const std::string kept = ReadFile(Local(name));
        EXPECT_TRUE(kept == m_package.files.at(name).substr(0, kept.size())) << name;
    }
}

TEST_P(VerifiedPackageTest, ADamagedLocalFileOfTheRightSizeIsReplacedWhenContinuing)
{
    std::string damaged = m_package.files.at("Data.7z.001");
    damaged[5] ^= 0x01;
    // An installer cut at 5000 bytes is the unfinished download that makes the job ask whether to
    // continue.
    WriteFile(Local("Setup.exe"), m_package.files.at("Setup.exe").substr(0, 5000));
    WriteFile(Local("Data.7z.001"), damaged);  // complete by size, wrong by content

    ASSERT_TRUE(m_job->Run());
    ASSERT_EQ(m_surface.m_messages.size(), 1u);  // only the question whether to continue
    for (const auto& [name, bytes] : m_package.files)
        EXPECT_TRUE(ReadFile(Local(name)) == bytes) << name;
    EXPECT_EQ(GetsOf("1234/Data.7z.001"), 1);  // its signed size says it is complete: only the whole file
}

TEST_P(VerifiedPackageTest, AnInstallerChangedOnDiskAfterItsCheckIsRefused)
{
    ASSERT_TRUE(m_job->Run());
    const std::string installer = m_package.files.at("Setup.exe");

    std::string replaced = installer;
    replaced[0] = 'X';
    // Same size with another first byte: refused by content. The half file below is refused by its
    // size and gets a different text.
    WriteFile(Local("Setup.exe"), replaced);
    EXPECT_FALSE(m_job->VerifyInstaller());
    ExpectOneBox(IDS_FILE_ALTERED, Local("Setup.exe"));

    m_surface.m_messages.clear();
    WriteFile(Local("Setup.exe"), installer.substr(0, installer.size() / 2));
    EXPECT_FALSE(m_job->VerifyInstaller());
    ExpectOneBox(IDS_FILE_INCOMPLETE, Local("Setup.exe"));

    m_surface.m_messages.clear();
    fs::remove(Local("Setup.exe"));
    // For a missing installer just the refusal is checked, not what the box says.
    EXPECT_FALSE(m_job->VerifyInstaller());
}

TEST_P(VerifiedPackageTest, ABuildWithoutAKeyTakesPackagesUnchecked)
{
    // Three parts of 2 MiB make the 6 MiB expected in the caption below; the 300000 bytes add
    // about 0.29 MiB, which the whole number does not show.
    m_package = MakePackage(3, 300000, 2 * 1048576);
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    fs::remove(Served("InstallDownInfo.ini.minisig"));
    CInstallDownloader unchecked(m_strTarget, InstallType::Lite, PackageLanguage::Korean, m_surface,
                                 s_server->HostPort(), "");
    unchecked.SetTransferLimits(ConnectionLimit(Connections()));
    ASSERT_TRUE(unchecked.Run());
    EXPECT_TRUE(unchecked.VerifyInstaller());
    EXPECT_TRUE(m_surface.m_messages.empty());
    // The sizes were asked first: the bar measured the whole package from its first report.
    ASSERT_NE(m_surface.m_strFirstCaption.find('/'), std::string::npos);
    // Compared from the slash on, because the amount before it depends on when the first report
    // came.
    EXPECT_EQ(m_surface.m_strFirstCaption.substr(m_surface.m_strFirstCaption.find('/')), "/ 6 MiB");
    EXPECT_EQ(GetsOf("InstallDownInfo.ini.minisig"), 0);
}

// Runs each test above once per connection count, which is why some expectations ask OneAtATime().
INSTANTIATE_TEST_SUITE_P(Connections, VerifiedPackageTest, ConnectionCounts(), ConnectionCountName);

}  // namespace
