// Hosts that refuse for a while, reset connections or drop every answer at the same byte: the
// run regains its connections after a passing refusal and gives up on a host that never gets on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>

#include "FaultResponses.h"
#include "FaultServerJob.h"
#include "InstallDownloader.h"
#include "PackageServer.h"
#include "RecordingSurface.h"
#include "RequestClass.h"
#include "StringTable.h"

namespace fs = std::filesystem;

namespace {

class HostRecoveryTest : public PackageFolderTest {
protected:
    // Every part answered first with `first`, then with its body in slow pieces.
    void Serve(const FaultResponse& first)
    {
        ASSERT_TRUE(m_server.Start());
        PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
        ServePackage(m_server, m_package, m_strRoot, 5);
        for (const auto& [name, bytes] : m_package.files) {
            FaultResponse slow = Whole(bytes);
            slow.chunkPauseMs = 5;
            FaultResponse opening = first;
            if (opening.dropAfter >= 0)
                opening.body = bytes;
            m_server.SetSequence("/ZQ3InstallDownload/1234/" + name, {opening, slow});
        }
    }

    std::unique_ptr<CInstallDownloader> Job()
    {
        auto job = std::make_unique<CInstallDownloader>(
            m_strTarget, InstallType::Lite, PackageLanguage::Korean, m_surface,
            "127.0.0.1:" + std::to_string(m_server.Port()), PublisherKeys().publicKeyLine);
        job->SetRetryPolicy(FastRetries());
        return job;
    }

    void ExpectPackageOnDisk()
    {
        for (const auto& [name, bytes] : m_package.files)
            EXPECT_TRUE(ReadFile(m_strTarget + "/1234/" + name) == bytes) << name;
        EXPECT_TRUE(m_surface.m_messages.empty());
    }

    void ExpectNoSidePiece() const
    {
        for (const auto& entry : fs::directory_iterator(m_strTarget + "/1234"))
            EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }

    PackageFiles m_package = MakePackage(8, 100000, 400000);
    FaultServer m_server;
    RecordingSurface m_surface;
};

TEST_F(HostRecoveryTest, ABurstOfBusyAnswersLowersTheCountOnlyForAWhile)
{
    Serve(Status(429, {{"Retry-After", "1"}}));
    auto job = Job();
    ASSERT_TRUE(job->Run());
    ExpectPackageOnDisk();
    // After the burst the parts went side by side again, not one after another to the end.
    EXPECT_GT(m_server.MostBodiesAtOnce(), 1);
}

TEST_F(HostRecoveryTest, AConnectionResetInABodyIsAFailedTransferNotARefusal)
{
    FaultResponse reset;
    reset.dropAfter = 64 * 1024;
    reset.resetAtDrop = true;
    reset.honourRange = true;
    Serve(reset);
    auto job = Job();
    ASSERT_TRUE(job->Run());
    ExpectPackageOnDisk();
    // Taken as a refusal, the resets would have left one body at a time (ClassifyRequestTest).
    EXPECT_GT(m_server.MostBodiesAtOnce(), 1);
}

// A transfer that stalls after some bytes while the others go on is noticed in seconds, far
// within the stall time of a run where nothing moves, asked again from its last byte, and never
// split; a host where nothing arrives is named on the speed line.
TEST_F(HostRecoveryTest, AStallIsNoticedWhileTheOthersReceiveAndTheLineNamesAHostThatIsSilent)
{
    m_package = MakePackage(6, 100000, 2000000);
    ASSERT_TRUE(m_server.Start());
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    ServePackage(m_server, m_package, m_strRoot, 40);  // each part for about 5 s
    const std::string stalled = "/ZQ3InstallDownload/1234/Data.7z.003";
    FaultResponse first = Whole(m_package.files.at("Data.7z.003"));
    first.stallAfter = 100000;
    FaultResponse rest = Whole(m_package.files.at("Data.7z.003"));
    rest.honourRange = true;
    m_server.SetSequence(stalled, {first, rest});
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Job()->Run());
    // The libcurl stall time alone would take 60 s.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
    ExpectPackageOnDisk();
    std::vector<std::string> ranges;
    for (const RecordedRequest& request : m_server.Requests())
        if (request.path == stalled)
            ranges.push_back(request.range);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "");
    EXPECT_EQ(ranges[1], "bytes=100000-1999999");

    // Every part stalls at its first byte: the line says what is waited for.
    m_surface.m_lines.clear();
    fs::remove_all(m_strTarget);
    fs::create_directories(m_strTarget);
    for (const auto& [name, bytes] : m_package.files) {
        FaultResponse silent = Whole(bytes);
        silent.stallAfter = 0;
        m_server.Set("/ZQ3InstallDownload/1234/" + name, silent);
    }
    const std::string line = "waiting for http://127.0.0.1:" + std::to_string(m_server.Port()) + " to answer";
    m_surface.m_onLine = [&line](RecordingSurface& surface, StatusLine, const std::string& text) {
        if (text == line)
            surface.RequestStop();
    };
    EXPECT_FALSE(Job()->Run());
    const std::vector<std::string> shown = m_surface.Lines(StatusLine::Speed);
    EXPECT_NE(std::find(shown.begin(), shown.end(), line), shown.end());
}

// A host that serves whole files but answers ranges with 416, every range or only those that do not
// start at the first byte (a side piece's, a continuation's): the part is asked again without a
// range, whole, and not split; no box, nothing left beside it.
TEST_F(HostRecoveryTest, AHostThatRefusesRangesIsAskedForWholeFiles)
{
    m_package = MakePackage(2, 100000, 12 * 1024 * 1024);
    ASSERT_TRUE(m_server.Start());
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    ServePackage(m_server, m_package, m_strRoot, 0);
    struct Case {
        const char* name;
        bool every;  // false: a range from the first byte is served
    };
    for (const Case& c : {Case{"every range", true}, Case{"ranges past the start", false}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_strTarget);
        fs::create_directories(m_strTarget);
        m_server.ClearRequests();
        for (const std::string name : {"Data.7z.001", "Data.7z.002"}) {
            FaultResponse whole = Whole(m_package.files.at(name));
            whole.refuseRanges = c.every;
            whole.refuseLaterRanges = !c.every;
            whole.chunkPauseMs = 1;  // long enough for idle connections to look for a piece to split
            m_server.Set("/ZQ3InstallDownload/1234/" + name, whole);
        }
        ASSERT_TRUE(Job()->Run()) << (m_surface.m_messages.empty() ? "" : m_surface.m_messages[0].text);
        ExpectPackageOnDisk();
        ExpectNoSidePiece();
        for (const std::string name : {"Data.7z.001", "Data.7z.002"}) {
            SCOPED_TRACE(name);
            std::vector<std::string> ranges;
            for (const RecordedRequest& request : m_server.Requests())
                if (request.path == "/ZQ3InstallDownload/1234/" + name)
                    ranges.push_back(request.range);
            ASSERT_GE(ranges.size(), 2u);
            EXPECT_EQ(ranges.front(), "bytes=0-4194303");
            EXPECT_EQ(ranges.back(), "");  // the whole file came from one answer
            if (c.every) {
                EXPECT_EQ(ranges.size(), 2u);
            } else {
                // At most a side piece's and the continuation's were refused before the whole file.
                EXPECT_LE(ranges.size(), 4u);
                for (std::size_t i = 1; i + 1 < ranges.size(); ++i)
                    EXPECT_FALSE(ranges[i].starts_with("bytes=0-")) << ranges[i];
            }
        }
    }
}

// A host where every part stalls after its headers: the run gives up within the rounds of the retry
// policy, each bounded by the stall time, and says so; a piece that brings nothing is never split.
// With short units the host counts as silent after the first stall; with long ones the rounds end it.
TEST_F(HostRecoveryTest, AHostWhereEveryPartStallsEndsTheRunWithinItsRoundsAndSplitsNothing)
{
    m_package = MakePackage(3, 100000, 12 * 1024 * 1024);
    ASSERT_TRUE(m_server.Start());
    PublishPackage(m_package, m_strRoot, "/ZQ3InstallDownload");
    ServePackage(m_server, m_package, m_strRoot, 0);
    for (const auto& [name, bytes] : m_package.files) {
        FaultResponse silent = Whole(bytes);
        silent.stallAfter = 0;
        m_server.Set("/ZQ3InstallDownload/1234/" + name, silent);
    }
    struct Case {
        const char* name;
        std::chrono::milliseconds unit;
        int rounds;
        int leastAsked;  // requests for each part at least
    };
    // Silent after 120 units: 120 ms, or 24 s, far beyond three rounds of 1 s stalls and waits.
    const Case cases[] = {{"silent host", std::chrono::milliseconds(1), 6, 1},
                          {"rounds", std::chrono::milliseconds(200), 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_strTarget);
        fs::create_directories(m_strTarget);
        m_server.ClearRequests();
        m_surface.m_messages.clear();
        RetryPolicy policy = FastRetries();
        policy.unit = c.unit;
        policy.nMaxRetries = c.rounds;
        policy.stallTime = std::chrono::seconds(1);
        auto job = Job();
        job->SetRetryPolicy(policy);

        EXPECT_FALSE(job->Run());
        ASSERT_EQ(m_surface.m_messages.size(), 1u);
        EXPECT_EQ(m_surface.m_messages[0].caption, LoadResString(IDS_FILE_DOWNLOAD_ERROR));
        std::map<std::string, int> asked;
        for (const RecordedRequest& request : m_server.Requests())
            if (request.path.starts_with("/ZQ3InstallDownload/1234/")) {
                ++asked[request.path];
                // Nothing arrived, so every request starts at the first byte: none is a side piece's.
                EXPECT_TRUE(request.range.empty() || request.range.starts_with("bytes=0-")) << request.range;
            }
        // The first request and at most one per retry round; the part that failed first ended the run.
        int most = 0;
        for (const auto& [path, count] : asked) {
            EXPECT_LE(count, 1 + c.rounds) << path;
            most = std::max(most, count);
        }
        EXPECT_GE(most, c.leastAsked);
        ExpectNoSidePiece();
    }
}

TEST(ClassifyRequestTest, OnlyARefusedConnectionIsARefusal)
{
    struct Case {
        CURLcode result;
        long systemError;
        AttemptEnd expected;
    };
    const Case cases[] = {
        {CURLE_COULDNT_CONNECT, ECONNREFUSED, AttemptEnd::Refused},
        {CURLE_RECV_ERROR, ECONNREFUSED, AttemptEnd::Refused},
        {CURLE_RECV_ERROR, ECONNRESET, AttemptEnd::Transient},
        {CURLE_SEND_ERROR, EPIPE, AttemptEnd::Transient},
        {CURLE_PARTIAL_FILE, 0, AttemptEnd::Transient},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(curl_easy_strerror(c.result));
        EXPECT_EQ(ClassifyRequest(c.result, 0, false, c.systemError), c.expected) << c.systemError;
    }
}

TEST(DroppingHostTest, AHostThatIgnoresRangesAndDropsAtTheSameByteIsGivenUpOn)
{
    const std::string folder = MakeTempFolder("dropping");
    ASSERT_FALSE(folder.empty());
    FaultServer server;
    ASSERT_TRUE(server.Start());
    const std::string body = RandomBytes(3 * 1024 * 1024, 9);
    FaultResponse half = Body(body);  // no ranges: every answer starts at the first byte
    half.dropAfter = static_cast<long long>(body.size() / 2);
    server.Set("/file.bin", half);
    RecordingSurface surface;
    CInstallDownloader job(folder, InstallType::Lite, PackageLanguage::Korean, surface);
    job.SetRetryPolicy(FastRetries());

    EXPECT_FALSE(job.DownloadFile(server.Url("/file.bin"), "file.bin"));
    // The first answer was progress; the same half again never is: the first and six retries.
    EXPECT_EQ(server.Requests().size(), 7u);
    const std::string kept = ReadFile(folder + "/file.bin");
    EXPECT_TRUE(kept == body.substr(0, kept.size()));
    ASSERT_EQ(surface.m_messages.size(), 1u);
    EXPECT_EQ(surface.m_messages[0].caption, LoadResString(IDS_FILE_DOWNLOAD_ERROR));
    std::filesystem::remove_all(folder);
}

}  // namespace
