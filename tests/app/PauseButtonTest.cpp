// The pause button: the real job paused from the window holds no connection and moves no byte,
// and completes when resumed; the keys and the name follow the state; a close while paused stops.
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <thread>

#include "FaultResponses.h"
#include "FaultServer.h"
#include "HoverButtonCtl.h"
#include "Latch.h"
#include "MacProgressCtrl.h"
#include "MainWindowFixture.h"
#include "PackageServer.h"
#include "StringTable.h"

namespace {

namespace fs = std::filesystem;

QString Name(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString PauseName()
{
    return QString::fromUtf8(LoadResString(IDS_PAUSE));
}

QString ResumeName()
{
    return QString::fromUtf8(LoadResString(IDS_RESUME));
}

class PauseButtonTest : public MainWindowFixture {};

TEST_F(PauseButtonTest, SpaceAndPToggleAndTheNameFollows)
{
    CreateWindow(Accepted(), RunUntilStopped);
    CHoverButtonCtl* pause = window->PauseButton();
    ASSERT_NE(pause, nullptr);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(pause->isEnabled());
    EXPECT_EQ(Name(pause), PauseName());

    // Space with the focus on the close button too: the close button no longer takes it.
    struct Step {
        Qt::Key key;
        bool focusOnClose;
        RunState state;
    };
    const Step steps[] = {
        {Qt::Key_Space, false, RunState::Paused}, {Qt::Key_P, false, RunState::Running},
        {Qt::Key_P, false, RunState::Paused},     {Qt::Key_Space, false, RunState::Running},
        {Qt::Key_Space, true, RunState::Paused},  {Qt::Key_Space, true, RunState::Running},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.key << (step.focusOnClose ? " on close" : ""));
        if (step.focusOnClose)
            window->CloseButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), step.key);
        ASSERT_NE(window->RunControl(), nullptr);
        EXPECT_EQ(window->RunControl()->State(), step.state);
        EXPECT_EQ(Name(pause), step.state == RunState::Paused ? ResumeName() : PauseName());
    }
    EXPECT_TRUE(window->IsWorkerRunning());
    EXPECT_FALSE(window->IsStopRequested());
    EXPECT_EQ(quitPosts, 0);

    // Enter presses the focused close button: the stop, and the pause no longer offered.
    ASSERT_EQ(QApplication::focusWidget(), window->CloseButton());
    QTest::keyClick(window->CloseButton(), Qt::Key_Return);
    EXPECT_TRUE(window->IsStopRequested());
    ASSERT_TRUE(AwaitWorkerEnd());
    EXPECT_FALSE(pause->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_P);
    EXPECT_EQ(window->RunControl()->State(), RunState::Stopped);
    EXPECT_EQ(window->ExitCode(), kExitCancelled);
}

// A pause pressed just after the job's last look at it was never held: the final check and the
// hand-over go on, and the button is no longer offered.
TEST_F(PauseButtonTest, NotOfferedWithoutARunNorAfterItsTransfers)
{
    CLatch pressed;
    CreateWindow(Accepted(), [&](CStatusSurface&) { return pressed.WaitFor(std::chrono::seconds(10)); });
    window->PauseButton()->click();
    ASSERT_EQ(window->RunControl()->State(), RunState::Paused);
    pressed.Open();
    ASSERT_TRUE(AwaitWorkerEnd());
    ASSERT_EQ(openedFiles.size(), 1u);
    EXPECT_FALSE(window->PauseButton()->isEnabled());
    EXPECT_EQ(window->RunControl()->State(), RunState::Running);
    EXPECT_EQ(Name(window->PauseButton()), PauseName());

    window.reset();
    CZQ3InstallDownloaderDlg::SetupChoice idle;
    idle.nResult = 0;
    CreateWindow(idle);
    EXPECT_FALSE(window->PauseButton()->isEnabled());
    window->PauseButton()->click();
    EXPECT_EQ(window->RunControl()->State(), RunState::Running);
}

// The engine's own job against a slow server that serves a signed package.
class PausedDownloadTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        folder = MakeTempFolder("app-pause");
        ASSERT_FALSE(folder.empty());
        package = MakePackage(4, 100000, 600000);
        const fs::path site = folder / "www";
        fs::create_directories(site);
        PublishPackage(package, site.string(), "/ZQ3InstallDownload");
        ServePackage(server, package, site.string(), 20);
        ASSERT_TRUE(server.Start());
    }

    void TearDown() override
    {
        MainWindowFixture::TearDown();
        server.Stop();
        fs::remove_all(folder);
    }

    // Starts a run into an empty folder and pauses it with the key once the bar shows the package's
    // first bytes received; true when the transfer loop holds.
    bool StartAndPause()
    {
        fs::remove_all(folder / "downloads");
        fs::create_directories(folder / "downloads");
        CreateWindowFrom(
            PackageSource{"127.0.0.1:" + std::to_string(server.Port()), PublisherKeys().publicKeyLine},
            Accepted((folder / "downloads").string()));
        if (!PumpUntil([&] { return window->ProgressBar()->GetPos() > 0; }))
            return false;
        QTest::keyClick(window.get(), Qt::Key_P);
        return window->RunControl()->WaitUntilHeld(std::chrono::seconds(30));
    }

    // The server counts its open connections without notice: a bounded look every 10 ms.
    bool AllConnectionsClosed() const
    {
        for (int i = 0; i < 300 && server.OpenConnections() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return server.OpenConnections() == 0;
    }

    fs::path folder;
    FaultServer server;
    PackageFiles package;
};

TEST_F(PausedDownloadTest, PausedHoldsNoConnectionMovesNothingAndResumedCompletes)
{
    ASSERT_TRUE(StartAndPause());
    EXPECT_TRUE(AllConnectionsClosed());
    const long long sent = server.BodyBytesSent();
    ASSERT_TRUE(PumpUntil([&] { return window->StatusText(StatusLine::Speed).starts_with("Paused : "); }))
        << window->StatusText(StatusLine::Speed);
    EXPECT_EQ(window->StatusText(StatusLine::Speed).find("left"), std::string::npos);
    EXPECT_EQ(Name(window->PauseButton()), ResumeName());
    // Events of the held run, whatever they are, move no byte.
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(server.BodyBytesSent(), sent);
    EXPECT_EQ(server.OpenConnections(), 0);

    window->PauseButton()->click();
    EXPECT_EQ(window->RunControl()->State(), RunState::Running);
    ASSERT_TRUE(PumpUntil([&] { return !window->IsWorkerRunning(); }, 60000));
    ASSERT_TRUE(AwaitWorkerEnd());
    EXPECT_EQ(window->WorkerBox(), nullptr);
    ASSERT_EQ(openedFiles.size(), 1u);
    EXPECT_EQ(window->ExitCode(), kExitInstallerStarted);
    for (const auto& [name, bytes] : package.files)
        EXPECT_TRUE(ReadFile((folder / "downloads" / std::to_string(package.version) / name).string()) ==
                    bytes)
            << name;
    // What arrived before the pause was kept: less than the whole package again after it.
    long long packageBytes = 0;
    for (const auto& [name, bytes] : package.files)
        packageBytes += static_cast<long long>(bytes.size());
    EXPECT_LT(server.BodyBytesSent() - sent, packageBytes);
}

// Paused, nothing is left to watch: one close ends the program, as a stopped run's second does.
TEST_F(PausedDownloadTest, ACloseWhilePausedEndsTheProgramAsAStop)
{
    for (const bool windowManager : {false, true}) {
        SCOPED_TRACE(windowManager ? "window manager" : "close button");
        quitPosts = 0;
        openedFiles.clear();
        ASSERT_TRUE(StartAndPause());
        if (windowManager)
            window->close();
        else
            window->CloseButton()->click();
        ASSERT_TRUE(AwaitWorkerEnd());
        EXPECT_TRUE(window->IsStopRequested());
        EXPECT_EQ(window->WorkerBox(), nullptr);
        EXPECT_TRUE(openedFiles.empty());
        EXPECT_EQ(window->StatusText(StatusLine::Speed), "Download stopped");
        EXPECT_FALSE(window->PauseButton()->isEnabled());
        EXPECT_EQ(window->ExitCode(), kExitCancelled);
        EXPECT_EQ(quitPosts, 1);
        window.reset();
    }
}

}  // namespace
