// A package over several connections at once, against hosts that cap, refuse,
// lag behind, trickle or die, and a folder that is swapped under the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "ConnectionCount.h"
#include "ConnectionCounts.h"
#include "FaultResponses.h"
#include "FaultServerJob.h"
#include "InstallDownloader.h"
#include "PackageServer.h"
#include "PortProbe.h"
#include "RecordingSurface.h"
#include "StatusText.h"
#include "StringTable.h"

namespace fs = std::filesystem;

namespace {

class ParallelTransferTest : public PackageFolderTest {
protected:
    std::string Local(const std::string& name) const { return m_strTarget + "/1234/" + name; }
    std::string Served(const std::string& name) const { return m_strRoot + "/ZQ3InstallDownload/" + name; }

    std::unique_ptr<CInstallDownloader> Job(const std::string& hosts, RetryPolicy retry = FastRetries())
    {
        auto job =
            std::make_unique<CInstallDownloader>(m_strTarget, InstallType::Lite, PackageLanguage::Korean,
                                                 m_surface, hosts, PublisherKeys().publicKeyLine);
        job->SetRetryPolicy(retry);
        return job;
    }

    void ExpectPackageOnDisk()
    {
        for (const auto& [name, bytes] : m_package.files)
            EXPECT_TRUE(ReadFile(Local(name)) == bytes) << name;
    }

    // Every file of the package on disk is a prefix of the published one.
    void ExpectOnlyPrefixesOnDisk(const std::string& folder)
    {
        for (const auto& [name, bytes] : m_package.files) {
            const std::string kept = ReadFile(folder + "/" + name);
            EXPECT_TRUE(kept == bytes.substr(0, kept.size())) << name;
        }
    }

    std::string FirstMessage() const
    {
        return m_surface.m_messages.empty() ? "" : m_surface.m_messages[0].text;
    }

    static int Count(const std::vector<AccessLogEntry>& log, int status)
    {
        return static_cast<int>(std::count_if(log.begin(), log.end(),
                                              [&](const AccessLogEntry& e) { return e.status == status; }));
    }

    static std::string DeadHosts(int count)
    {
        std::string hosts;
        for (int i = 0; i < count; ++i)
            hosts += "127.0.0.1:" + std::to_string(PortProbe::FreePort()) + ",";
        return hosts;
    }

    PackageFiles m_package;
    RecordingSurface m_surface;
};

// Hosts that cap each connection's rate or the connections per client, and a run whose own cap
// already holds the combined rate down. The counts a run reaches depend on timing, so only their
// bounds are checked here.
struct CapCase {
    const char* name;
    const char* rate;     // nginx limit_rate per connection; empty: none
    int connectionLimit;  // nginx limit_conn per client; 0: none
    std::int64_t runCap;  // the run's --limit-rate; 0: none
    int parts;
    std::size_t partSize;
    int mostAllowed;  // the most files at once the run may reach
    int maxRefusals;  // 503 answers for a connection too many
};

TEST_F(ParallelTransferTest, CappedHostsAreFilledByteExactWithAHandfulOfRefusals)
{
    const int cap = TransferLimits::DefaultMaxConnections();
    const CapCase cases[] = {
        // Every connection pays: the count may grow up to the maximum.
        {"rate per connection", "1m", 0, 0, 8, 3000000, cap, 0},
        // Six at the start, four too many; each of the four files that follow a finished one may
        // meet the host's count of the closing connection too (five seen idle, seven on a busy
        // machine), and on a machine whose CPUs are all busy nginx may count a closing connection
        // a while longer (ten seen beside stress-ng). The refusal rules themselves are the
        // scheduler's tables'.
        {"two connections per client", "256k", 2, 0, 6, 400000, cap, 12},
        // The run's own cap holds the rate already: no connection is added to the first ones.
        {"the run's own cap", "", 0, 4 * 1048576, 12, 1000000, CConnectionCount::kStart, 0},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_strTarget);
        fs::create_directories(m_strTarget);
        m_surface.m_lines.clear();
        m_package = MakePackage(c.parts, 200000, c.partSize);
        PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
        // Sent in small pieces, as a CDN paces; nginx otherwise sends each second's worth at once.
        NginxServer server(m_strRoot, "sendfile_max_chunk 64k;");
        if (*c.rate)
            server.SetRateLimit(c.rate);
        server.SetConnectionLimit(c.connectionLimit);
        ASSERT_TRUE(server.Start());

        auto job = Job(server.HostPort());
        TransferLimits limits;
        limits.llMaxBytesPerSecond = c.runCap;
        job->SetTransferLimits(limits);
        ASSERT_TRUE(job->Run()) << FirstMessage();
        ExpectPackageOnDisk();
        EXPECT_TRUE(m_surface.m_messages.empty());
        // The connections as the server saw them; how the count settles is the scheduler's tables'.
        // (A host that sends at once fills the socket buffers and logs each answer as done at once.)
        const std::vector<AccessLogEntry> log = server.AccessLog();
        if (*c.rate) {
            EXPECT_GT(MostConnectionsAtOnce(log), 1);
        }
        EXPECT_LE(MostConnectionsAtOnce(log), c.mostAllowed);
        EXPECT_LE(Count(log, 503), c.maxRefusals);
        if (c.connectionLimit > 0) {
            EXPECT_GE(Count(log, 503), 1);
        }
        for (const std::string& line : m_surface.Lines(StatusLine::Speed))
            EXPECT_FALSE(line.starts_with("Download Speed : 0.000")) << line;
    }
}

TEST_F(ParallelTransferTest, TheRunsRateCapHoldsForAllTransfersTogether)
{
    // About five seconds at the cap; without it the run ends long before any speed is shown.
    m_package = MakePackage(4, 100000, 1200000);
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    NginxServer server(m_strRoot);
    ASSERT_TRUE(server.Start());
    auto job = Job(server.HostPort());
    TransferLimits limits;
    limits.llMaxBytesPerSecond = 1048576;
    job->SetTransferLimits(limits);

    ASSERT_TRUE(job->Run()) << FirstMessage();
    ExpectPackageOnDisk();
    int shown = 0, withTimeLeft = 0;
    for (const std::string& line : m_surface.Lines(StatusLine::Speed)) {
        float speed = -1;
        if (std::sscanf(line.c_str(), "Download Speed : %f MiB/s", &speed) != 1)
            continue;
        ++shown;
        EXPECT_LE(speed, 1.25f) << line;
        // The speed shows from the first second; the time left once it can be told.
        withTimeLeft += line.find(" left") != std::string::npos;
    }
    EXPECT_GE(shown, 1);
    EXPECT_GE(withTimeLeft, 1);
}

TEST_F(ParallelTransferTest, AHostThatRefusesExtraConnectionsSettlesAtWhatItAllows)
{
    // Every part arrives slowly, so four requests meet at the server at once.
    m_package = MakePackage(5, 100000, 200000);
    FaultServer server;
    ASSERT_TRUE(server.Start());
    server.SetConnectionLimit(2);
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    ServePackage(server, m_package, m_strRoot, 20);
    // The calm after which the host gets its count back outlasts the gaps between its chunks, as
    // seconds do on a real link: when the count is tried again, the transfers it serves show bytes.
    RetryPolicy retry;
    retry.unit = std::chrono::milliseconds(100);
    auto job = Job("127.0.0.1:" + std::to_string(server.Port()), retry);
    ASSERT_TRUE(job->Run()) << FirstMessage();
    ExpectPackageOnDisk();
    EXPECT_TRUE(m_surface.m_messages.empty());
    // Refusals come only from the connections the run opens beyond the two, at its start and when
    // it tries its count again after a calm: a few, never a loop of them.
    EXPECT_LE(server.LimitRefusals(), 2 * static_cast<int>(m_package.files.size()));
    EXPECT_GE(server.LimitRefusals(), 1);
    EXPECT_GT(server.MostBodiesAtOnce(), 1);
}

TEST_F(ParallelTransferTest, ConnectionsThatBringNothingOnAFullLinkAreTakenBack)
{
    // Enough parts, each long enough to be measured, that some still wait when the added
    // connections are found useless.
    m_package = MakePackage(20, 100000, 1000000);
    FaultServer server;
    ASSERT_TRUE(server.Start());
    server.SetSharedRate(2 * 1048576);
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    ServePackage(server, m_package, m_strRoot, 0);
    auto job = Job("127.0.0.1:" + std::to_string(server.Port()));
    ASSERT_TRUE(job->Run()) << FirstMessage();
    ExpectPackageOnDisk();
    // Taking the useless ones back is the scheduler's tables' (a shared cap); here the bytes and
    // the bound on the wire.
    const int cap = TransferLimits::DefaultMaxConnections();
    EXPECT_GT(server.MostAtOnce(), 1);
    EXPECT_LE(server.MostAtOnce(), cap);
}

TEST_F(ParallelTransferTest, APartNoHostHasStopsTheOthersKeepsTheirBytesAndShowsOneFailure)
{
    m_package = MakePackage(4, 100000, 600000);
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    fs::remove(Served("1234/Data.7z.003"));
    NginxServer server(m_strRoot);
    server.SetRateLimit("1m");
    ASSERT_TRUE(server.Start());

    auto job = Job(server.HostPort());
    EXPECT_FALSE(job->Run());
    ExpectOnlyPrefixesOnDisk(m_strTarget + "/1234");
    // The host of the description lacks a file it lists: asked once more, then one box that says
    // the package there is incomplete, with the web address and the host's answer below it.
    int asked = 0;
    for (const AccessLogEntry& entry : server.AccessLog())
        asked += entry.uri.ends_with("/1234/Data.7z.003");
    EXPECT_EQ(asked, 2);
    ASSERT_EQ(m_surface.m_messages.size(), 1u);
    EXPECT_EQ(m_surface.m_messages[0].caption, LoadResString(IDS_FILE_DOWNLOAD_ERROR));
    EXPECT_EQ(m_surface.m_messages[0].text, std::string(LoadResString(IDS_PACKAGE_INCOMPLETE)) + "\nhttp://" +
                                                server.HostPort() + "/ZQ3InstallDownload/1234/Data.7z.003\n" +
                                                "The requested URL returned error: 404");
    const std::vector<std::string> speed = m_surface.Lines(StatusLine::Speed);
    ASSERT_FALSE(speed.empty());
    EXPECT_EQ(speed.back(), "Download failed");
}

TEST_F(ParallelTransferTest, SevenDeadHostsAheadOfALiveOneCostOneRoundAndNoWait)
{
    m_package = MakePackage(3);
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    NginxServer server(m_strRoot);
    ASSERT_TRUE(server.Start());

    auto job = Job(DeadHosts(7) + server.HostPort(), RetryPolicy{});  // waits of real seconds
    ASSERT_TRUE(job->Run()) << FirstMessage();
    ExpectPackageOnDisk();
    for (const std::string& line : m_surface.Lines(StatusLine::Speed))
        EXPECT_FALSE(IsWaitLine(line)) << line;
}

// A file missing on one of two hosts: the run completes from the other, whichever lacks it.
TEST_F(ParallelTransferTest, AFileOneOfTwoHostsLacksComesFromTheOther)
{
    struct Case {
        const char* name;
        bool mirrorLacksAll;  // else the description's host lacks one part
        void (*check)(const std::vector<AccessLogEntry>& mirrorLog);
    };
    const Case cases[] = {
        {"a mirror that lacks the new files", true,
         [](const std::vector<AccessLogEntry>& mirrorLog) {
             // Once the mirror said it lacks a file, it was asked for no other: only the requests
             // that started together with the first went there.
             EXPECT_EQ(Count(mirrorLog, 404), static_cast<int>(mirrorLog.size()));
             EXPECT_LE(mirrorLog.size(), 2u);
         }},
        {"a part the description's host lacks", false,
         [](const std::vector<AccessLogEntry>& mirrorLog) {
             int fromMirror = 0;
             for (const AccessLogEntry& entry : mirrorLog)
                 fromMirror += entry.uri.ends_with("/1234/Data.7z.002") && entry.status / 100 == 2;
             EXPECT_EQ(fromMirror, 1);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_surface.m_messages.clear();
        fs::remove_all(m_strTarget);
        fs::create_directories(m_strTarget);
        ++n;
        const std::string root = m_strFolder + "/origin" + std::to_string(n);
        const std::string mirrorRoot = m_strFolder + "/mirror" + std::to_string(n);
        m_package = MakePackage(4, 100000, 300000);
        PublishPackage(m_package, root, "/ZQ3InstallDownload");
        PublishPackage(m_package, mirrorRoot, "/ZQ3InstallDownload");
        if (c.mirrorLacksAll)
            fs::remove_all(mirrorRoot + "/ZQ3InstallDownload/1234");  // the files are not there yet
        else
            fs::remove(root + "/ZQ3InstallDownload/1234/Data.7z.002");
        NginxServer origin(root), mirror(mirrorRoot);
        origin.SetRateLimit("1m");
        ASSERT_TRUE(origin.Start());
        ASSERT_TRUE(mirror.Start());

        auto job = Job(origin.HostPort() + "," + mirror.HostPort());
        ASSERT_TRUE(job->Run()) << FirstMessage();
        ExpectPackageOnDisk();
        EXPECT_TRUE(m_surface.m_messages.empty());
        c.check(mirror.AccessLog());
    }
}

TEST(TrickleTest, AHostThatSendsAKibibytePerResponseEndsAfterTheRetries)
{
    const std::string folder = MakeTempFolder("trickle");
    ASSERT_FALSE(folder.empty());
    FaultServer server;
    ASSERT_TRUE(server.Start());
    const std::string body = RandomBytes(300000, 5);
    server.Set("/file.bin", CutAfter(body, 1024));
    RecordingSurface surface;
    CInstallDownloader job(folder, InstallType::Lite, PackageLanguage::Korean, surface);
    job.SetRetryPolicy(FastRetries());

    EXPECT_FALSE(job.DownloadFile(server.Url("/file.bin"), "file.bin"));
    EXPECT_EQ(server.Requests().size(), 7u);  // the first and six retries, none of which counted as progress
    const std::string kept = ReadFile(folder + "/file.bin");
    EXPECT_EQ(kept.size(), 7u * 1024);
    EXPECT_TRUE(kept == body.substr(0, kept.size()));
    ASSERT_EQ(surface.m_messages.size(), 1u);
    EXPECT_EQ(surface.m_messages[0].caption, LoadResString(IDS_FILE_DOWNLOAD_ERROR));
    fs::remove_all(folder);
}

// What happens to the version folder while the parts move.
struct FolderCase {
    const char* name;
    bool replaceWithLink;  // a link to another folder takes its name; otherwise it is removed
};

TEST_F(ParallelTransferTest, AVersionFolderSwappedOrRemovedMidRunIsNeverEnteredAgain)
{
    const FolderCase cases[] = {{"swapped for a link", true}, {"removed", false}};
    m_package = MakePackage(3, 100000, 800000);
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    NginxServer server(m_strRoot);
    server.SetRateLimit("1m");
    ASSERT_TRUE(server.Start());
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_strTarget);
        fs::create_directories(m_strTarget);
        const std::string elsewhere = m_strFolder + "/elsewhere";
        const std::string moved = m_strFolder + "/moved";
        fs::remove_all(elsewhere);
        fs::remove_all(moved);
        fs::create_directories(elsewhere);
        m_surface.m_messages.clear();
        m_surface.m_onProgress = [&, done = false](RecordingSurface& surface) mutable {
            if (done || surface.m_nLastPos < 10)
                return;
            done = true;
            if (c.replaceWithLink) {
                fs::rename(m_strTarget + "/1234", moved);
                fs::create_directory_symlink(elsewhere, m_strTarget + "/1234");
            } else {
                fs::remove_all(m_strTarget + "/1234");
            }
        };

        auto job = Job(server.HostPort());
        EXPECT_FALSE(job->Run());
        EXPECT_TRUE(fs::is_empty(elsewhere));  // not a byte through the link
        if (c.replaceWithLink) {
            ExpectOnlyPrefixesOnDisk(moved);
        }
        ASSERT_FALSE(m_surface.m_messages.empty());
        const RecordedMessage& box = m_surface.m_messages.back();
        EXPECT_EQ(box.text,
                  std::string(LoadResString(IDS_DOWNLOAD_FOLDER_CHANGED)) + "\n" + m_strTarget + "/1234");
        m_surface.m_onProgress = nullptr;
    }
}

TEST_F(ParallelTransferTest, AVersionFolderThatCannotBeMadeEndsTheRunBeforeAnyFileIsAsked)
{
    m_package = MakePackage(2);
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    WriteFile(m_strTarget + "/1234", "a file where the folder belongs");
    NginxServer server(m_strRoot);
    ASSERT_TRUE(server.Start());

    EXPECT_FALSE(Job(server.HostPort())->Run());
    ASSERT_EQ(m_surface.m_messages.size(), 1u);
    const RecordedMessage& box = m_surface.m_messages[0];
    EXPECT_EQ(box.text.rfind(
                  std::string(LoadResString(IDS_FILE_CREATE_FAILED)) + "\n" + m_strTarget + "/1234\n", 0),
              0u)
        << box.text;
    EXPECT_NE(box.text.find("Not a directory"), std::string::npos) << box.text;
    EXPECT_EQ(box.caption, LoadResString(IDS_FILE_OPEN_FAILED));
    for (const AccessLogEntry& entry : server.AccessLog())
        EXPECT_EQ(entry.uri.find("/1234/"), std::string::npos) << entry.uri;
}

TEST_F(ParallelTransferTest, APackageLargerThanTheFreeSpaceIsRefusedBeforeAByteIsWritten)
{
    m_package = MakePackage(2);
    // Signed sizes far beyond any disk: the check comes before the servers' files are looked at.
    const std::string huge = "Data.7z.002=" + std::to_string(1LL << 52);
    m_package.info.replace(m_package.info.find("Data.7z.002=200000"), 18, huge);
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    NginxServer server(m_strRoot);
    ASSERT_TRUE(server.Start());

    EXPECT_FALSE(Job(server.HostPort())->Run());
    ASSERT_EQ(m_surface.m_messages.size(), 1u);
    const std::string& text = m_surface.m_messages[0].text;
    EXPECT_EQ(
        text.rfind(std::string(LoadResString(IDS_PACKAGE_NEEDS_SPACE)) + "\n" + m_strTarget + "/1234\n", 0),
        0u)
        << text;
    EXPECT_NE(text.find(" GB > "), std::string::npos) << text;
    EXPECT_TRUE(fs::is_empty(m_strTarget + "/1234"));
    for (const AccessLogEntry& entry : server.AccessLog())
        EXPECT_EQ(entry.uri.find("/1234/"), std::string::npos) << entry.uri;
}

}  // namespace
