// A run paused and resumed in the same job: every transfer ends as at a stop, every connection
// closes, nothing moves until the resume, and the run then completes from what it kept.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "FaultResponses.h"
#include "FaultServerJob.h"
#include "InstallDownloader.h"
#include "PackageServer.h"
#include "RecordingSurface.h"
#include "RunControl.h"

namespace {

TEST(RunControlTest, EveryChangeWakesTheLoopAndEndsAWaitForIt)
{
    CRunControl control;
    int wakes = 0;
    control.SetWaker([&wakes] { ++wakes; });
    control.Resume();  // not paused: nothing changes
    EXPECT_EQ(wakes, 0);
    control.Pause();
    EXPECT_EQ(control.State(), RunState::Paused);
    EXPECT_EQ(wakes, 1);

    std::future<RunState> waited =
        std::async(std::launch::async, [&control] { return control.WaitWhilePaused(); });
    control.Resume();
    EXPECT_EQ(waited.get(), RunState::Running);
    EXPECT_EQ(wakes, 2);

    control.Pause();
    waited = std::async(std::launch::async, [&control] { return control.WaitWhilePaused(); });
    control.Stop();
    EXPECT_EQ(waited.get(), RunState::Stopped);
    control.Resume();  // a stop is final
    EXPECT_EQ(control.State(), RunState::Stopped);
    EXPECT_EQ(wakes, 4);
}

TEST(RunControlTest, AWaitForTheHoldEndsWhenTheLoopHoldsOrTheRunGoesOn)
{
    CRunControl control;
    control.Pause();
    std::future<bool> held = std::async(
        std::launch::async, [&control] { return control.WaitUntilHeld(std::chrono::seconds(30)); });
    control.SetHeld(true);
    EXPECT_TRUE(held.get());
    control.SetHeld(false);
    control.Resume();
    EXPECT_FALSE(control.WaitUntilHeld(std::chrono::seconds(30)));  // running: nothing to wait for
}

TEST(RunControlTest, ANewRateLimitWakesTheLoopAndNoLimitIsNotZero)
{
    CRunControl control;
    int wakes = 0;
    control.SetWaker([&wakes] { ++wakes; });
    EXPECT_FALSE(control.RateLimit().has_value());  // the run keeps the cap it was made with
    const struct {
        std::int64_t set;
        std::int64_t read;
    } cases[] = {{4194304, 4194304}, {0, 0}, {-5, 0}, {1, 1}};
    for (const auto& c : cases) {
        control.SetRateLimit(c.set);
        EXPECT_EQ(control.RateLimit(), std::optional<std::int64_t>(c.read)) << c.set;
    }
    EXPECT_EQ(wakes, 4);
}

class PauseTest : public PackageFolderTest {};

// A job run on a thread of its own, paused from here once its first bytes are reported. However
// the test ends, the run is stopped and waited for.
class PausedRun {
public:
    PausedRun(RecordingSurface& surface, std::function<bool()> run)
        : m_surface(surface)
    {
        surface.m_onProgress = [this](RecordingSurface& recording) {
            if (recording.m_nLastPos > 0 && !m_bReported.exchange(true))
                m_firstBytes.set_value();
        };
        m_run = std::async(std::launch::async, std::move(run));
        m_bHeld = m_firstBytes.get_future().wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        surface.m_control.Pause();
        m_bHeld = m_bHeld && surface.m_control.WaitUntilHeld(std::chrono::seconds(30));
    }
    ~PausedRun()
    {
        m_surface.RequestStop();
        if (m_run.valid())
            m_run.wait();
    }
    PausedRun(const PausedRun&) = delete;
    PausedRun& operator=(const PausedRun&) = delete;

    bool Held() const { return m_bHeld; }
    bool Result() const { return m_run.get(); }

private:
    RecordingSurface& m_surface;
    std::atomic<bool> m_bReported{false};
    std::promise<void> m_firstBytes;
    mutable std::future<bool> m_run;
    bool m_bHeld = false;
};

TEST_F(PauseTest, APausedRunHoldsNoConnectionAndCompletesWhenResumed)
{
    const PackageFiles package = MakePackage(4, 100000, 600000);
    PublishPackage(package, m_strRoot, "/ZQ3InstallDownload");
    FaultServer server;
    ASSERT_TRUE(server.Start());
    ServePackage(server, package, m_strRoot, 20);

    RecordingSurface surface;
    CInstallDownloader job(m_strTarget, InstallType::Lite, PackageLanguage::Korean, surface,
                           "127.0.0.1:" + std::to_string(server.Port()), PublisherKeys().publicKeyLine);
    job.SetRetryPolicy(FastRetries());
    const PausedRun paused(surface, [&job] { return job.Run(); });
    ASSERT_TRUE(paused.Held());
    // The server sees every connection closed; with none open, no byte can move.
    for (int i = 0; i < 500 && server.OpenConnections() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server.OpenConnections(), 0);
    const long long sent = server.BodyBytesSent();
    std::vector<std::string> lines = surface.Lines(StatusLine::Speed);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("Paused : ")) << lines.back();
    // One figure on the bar and the line, and nothing is said to be downloading while it holds.
    EXPECT_EQ(lines.back(), "Paused : " + surface.m_strLastCaption);
    const std::vector<std::string> fileLines = surface.Lines(StatusLine::File);
    ASSERT_FALSE(fileLines.empty());
    EXPECT_EQ(fileLines.back().find("downloading"), std::string::npos) << fileLines.back();
    ASSERT_FALSE(surface.m_snapshots.empty());
    EXPECT_EQ(surface.m_snapshots.back().phase, RunPhase::Paused);
    EXPECT_EQ(surface.m_snapshots.back().nInFlight, 0);

    surface.m_control.Resume();
    ASSERT_TRUE(paused.Result());
    for (const auto& [name, bytes] : package.files)
        EXPECT_TRUE(ReadFile(m_strTarget + "/1234/" + name) == bytes) << name;
    EXPECT_TRUE(surface.m_messages.empty());
    // What arrived before the pause was kept: the rest came after it, not the whole package again.
    long long packageBytes = 0;
    for (const auto& [name, bytes] : package.files)
        packageBytes += static_cast<long long>(bytes.size());
    EXPECT_LT(server.BodyBytesSent() - sent, packageBytes);
}

TEST_F(PauseTest, AStopWhilePausedEndsTheRunAsAStopDoes)
{
    const PackageFiles package = MakePackage(2, 100000, 2000000);
    PublishPackage(package, m_strRoot, "/ZQ3InstallDownload");
    NginxServer server(m_strRoot);
    server.SetRateLimit("256k");
    ASSERT_TRUE(server.Start());
    RecordingSurface surface;
    CInstallDownloader job(m_strTarget, InstallType::Lite, PackageLanguage::Korean, surface,
                           server.HostPort(), PublisherKeys().publicKeyLine);
    const PausedRun paused(surface, [&job] { return job.Run(); });
    ASSERT_TRUE(paused.Held());
    surface.RequestStop();
    EXPECT_FALSE(paused.Result());
    EXPECT_TRUE(surface.m_messages.empty());
    const std::vector<std::string> lines = surface.Lines(StatusLine::Speed);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Download stopped");
    const std::vector<std::string> fileLines = surface.Lines(StatusLine::File);
    ASSERT_FALSE(fileLines.empty());
    EXPECT_EQ(fileLines.back().find("downloading"), std::string::npos) << fileLines.back();
}

// The cap changed while the run goes on, as the window's speed limit does: measured at the server,
// the rate keeps under a cap set during the run and rises once it is lifted, each time from two
// seconds after the change on; the run then completes from what it kept.
TEST_F(PauseTest, ACapChangedWhileRunningIsFollowedAtTheServer)
{
    constexpr long long kCap = 256 * 1024;
    constexpr long long kLine = 2 * 1024 * 1024;
    const PackageFiles package = MakePackage(3, 100000, 4000000);
    PublishPackage(package, m_strRoot, "/ZQ3InstallDownload");
    FaultServer server;
    ASSERT_TRUE(server.Start());
    server.SetSharedRate(kLine);
    server.SetSendBuffer(16 * 1024);
    ServePackage(server, package, m_strRoot, 0);

    RecordingSurface surface;
    surface.m_control.SetRateLimit(kCap);
    CInstallDownloader job(m_strTarget, InstallType::Lite, PackageLanguage::Korean, surface,
                           "127.0.0.1:" + std::to_string(server.Port()), PublisherKeys().publicKeyLine);
    job.SetRetryPolicy(FastRetries());
    std::promise<void> firstBytes;
    std::atomic<bool> reported{false};
    surface.m_onProgress = [&](RecordingSurface& recording) {
        if (recording.m_nLastPos > 0 && !reported.exchange(true))
            firstBytes.set_value();
    };
    std::future<bool> run = std::async(std::launch::async, [&job] { return job.Run(); });
    struct StopAtEnd {
        RecordingSurface& surface;
        std::future<bool>& run;
        ~StopAtEnd()
        {
            if (run.valid()) {
                surface.RequestStop();
                run.wait();
            }
        }
    } stopAtEnd{surface, run};
    ASSERT_EQ(firstBytes.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    // The bytes a second the server sent from two seconds after now on, over two seconds. The
    // time passing is what is measured; a busy machine can only make the figure smaller.
    const auto rateAfterSettling = [&server] {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto from = std::chrono::steady_clock::now();
        const long long before = server.BodyBytesSent();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        return static_cast<double>(server.BodyBytesSent() - before) / seconds;
    };
    // Under the cap: what the socket buffers of a few connections hold may come on top.
    const double capped = rateAfterSettling();
    EXPECT_LT(capped, 1.25 * kCap + 128 * 1024);
    surface.m_control.SetRateLimit(0);
    const double lifted = rateAfterSettling();
    EXPECT_GT(lifted, 3.0 * kCap);
    surface.m_control.SetRateLimit(kCap);
    const double cappedAgain = rateAfterSettling();
    EXPECT_LT(cappedAgain, 1.25 * kCap + 128 * 1024);
    surface.m_control.SetRateLimit(0);

    ASSERT_EQ(run.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_TRUE(run.get());
    for (const auto& [name, bytes] : package.files)
        EXPECT_TRUE(ReadFile(m_strTarget + "/1234/" + name) == bytes) << name;
    EXPECT_TRUE(surface.m_messages.empty());
}

}  // namespace
