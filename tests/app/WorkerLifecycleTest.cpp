#include <atomic>
#include <chrono>

#include <QMessageBox>
#include <QTimer>

#include "HoverButtonCtl.h"
#include "Latch.h"
#include "MacProgressCtrl.h"
#include "MainWindowFixture.h"
#include "ZQ3InstallDownloaderApp.h"

namespace {

using namespace std::chrono_literals;

class WorkerLifecycleTest : public MainWindowFixture {
protected:
    void TearDown() override
    {
        release.Open();  // a script still waiting after a failed check ends at once
        MainWindowFixture::TearDown();
    }

    // Shared with the worker's scripts: members, so they outlive the worker even when a check
    // ends the test early.
    CLatch loopRunning;
    CLatch reported;
    CLatch release;
    std::atomic<bool> sawStop{false};
    std::atomic<int> answer{-1};
};

// Destroys the window and returns how long that took: the stop must reach the worker at once,
// long before a script's own ten-second bound.
std::chrono::steady_clock::duration DestroyTimed(std::unique_ptr<CZQ3InstallDownloaderDlg>& window)
{
    const auto start = std::chrono::steady_clock::now();
    window.reset();
    return std::chrono::steady_clock::now() - start;
}

TEST_F(WorkerLifecycleTest, CloseDuringADownloadStopsItAndKeepsTheWindow)
{
    enum class Close { Button, WindowManager };
    for (Close how : {Close::Button, Close::WindowManager}) {
        SCOPED_TRACE(static_cast<int>(how));
        quitPosts = 0;
        CreateWindow(Accepted(), RunUntilStopped);
        ASSERT_TRUE(window->IsWorkerRunning());
        ASSERT_TRUE(PumpUntil([&] { return !window->ProgressBar()->Caption().isEmpty(); }));

        if (how == Close::Button)
            window->CloseButton()->click();
        else
            window->close();  // Alt+F4 and the taskbar's Close arrive as this
        EXPECT_TRUE(window->IsStopRequested());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(quitPosts, 0);

        ASSERT_TRUE(AwaitWorkerEnd());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->WorkerBox(), nullptr);  // a stopped download says nothing
        EXPECT_TRUE(openedFiles.empty());
        EXPECT_FALSE(window->IsFinished());
        EXPECT_EQ(quitPosts, 0);

        // With no worker left, the next close ends the program.
        if (how == Close::Button)
            window->CloseButton()->click();
        else
            window->close();
        EXPECT_EQ(quitPosts, 1);
        EXPECT_TRUE(window->IsStopRequested());  // stays raised
    }
}

TEST_F(WorkerLifecycleTest, DestroyingTheWindowStopsAndJoinsTheWorkerFirst)
{
    enum class Stage { Transferring, WaitingForABox };
    for (Stage stage : {Stage::Transferring, Stage::WaitingForABox}) {
        SCOPED_TRACE(static_cast<int>(stage));
        sawStop = false;
        answer = -1;
        CreateWindow(Accepted(), [this, stage](CStatusSurface& surface) {
            if (stage == Stage::WaitingForABox)
                answer =
                    static_cast<int>(surface.ShowMessage("question", "Confirm", MessageButtons::OkCancel));
            else
                RunUntilStopped(surface);
            // Still using the surface after the stop: the window must be alive here.
            surface.SetStatusLine(StatusLine::Speed, "after stop");
            TransferSnapshot done;
            done.llHeld = done.llTotal = 1048576;
            surface.ReportTransfers(done);
            sawStop = surface.IsStopRequested();
            return false;
        });
        if (stage == Stage::WaitingForABox) {
            ASSERT_TRUE(PumpUntil([&] { return window->WorkerBox() != nullptr; }));
        }
        EXPECT_LT(DestroyTimed(window), 5s);
        EXPECT_TRUE(sawStop);
        if (stage == Stage::WaitingForABox) {
            EXPECT_EQ(answer, static_cast<int>(MessageAnswer::Dismissed));
        }
    }
}

TEST_F(WorkerLifecycleTest, SuccessfulRunOpensTheInstallerAndRaisesTheFinishFlag)
{
    CreateWindow(
        Accepted("/home/u/My Games"), [](CStatusSurface&) { return true; }, "12", "Game Setup.exe");
    ASSERT_TRUE(PumpUntil([&] { return window->IsFinished(); }));
    ASSERT_EQ(openedFiles.size(), 1u);
    EXPECT_EQ(openedFiles[0], "/home/u/My Games/12/Game Setup.exe");
    EXPECT_FALSE(window->IsWorkerRunning());
    EXPECT_EQ(quitPosts, 0);  // the idle handler ends the program, see below
}

TEST_F(WorkerLifecycleTest, IdleHandlerEndsTheEventLoopOnceTheRunHasFinished)
{
    // The run ends while the event loop is running, as in the program.
    CreateWindow(Accepted(), [this](CStatusSurface&) { return loopRunning.WaitFor(10s); });
    auto* app = static_cast<CZQ3InstallDownloaderApp*>(QCoreApplication::instance());
    app->SetMainWnd(window.get());
    QTimer::singleShot(0, app, [this] { loopRunning.Open(); });
    // Nothing but the idle handler quits this loop with 0; the timer only bounds the test.
    QTimer::singleShot(10000, app, [] { QCoreApplication::exit(1); });
    const int exitCode = app->exec();
    app->SetMainWnd(nullptr);
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(window->IsFinished());
    EXPECT_EQ(openedFiles.size(), 1u);
}

TEST_F(WorkerLifecycleTest, InstallerThatCannotBeOpenedIsReportedAndTheWindowStays)
{
    openResult = false;
    CreateWindow(
        Accepted("/data"), [](CStatusSurface&) { return true; }, "5", "Setup.exe");
    ASSERT_TRUE(PumpUntil([&] { return window->LaunchFailureBox() != nullptr; }));
    EXPECT_TRUE(window->LaunchFailureBox()->text().contains("/data/5/Setup.exe"));
    EXPECT_FALSE(window->IsFinished());
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(quitPosts, 0);
    EXPECT_TRUE(window->isVisible());

    window->LaunchFailureBox()->button(QMessageBox::Ok)->click();
    window->CloseButton()->click();
    EXPECT_EQ(quitPosts, 1);
    EXPECT_EQ(openedFiles.size(), 1u);  // not tried again
}

TEST_F(WorkerLifecycleTest, InstallerChangedOnDiskAfterTheRunIsNotOpened)
{
    installerStillValid = false;
    CreateWindow(Accepted("/d"), [](CStatusSurface&) { return true; });
    ASSERT_TRUE(AwaitWorkerEnd());
    EXPECT_TRUE(openedFiles.empty());
    EXPECT_FALSE(window->IsFinished());
    EXPECT_EQ(quitPosts, 0);
    window->CloseButton()->click();
    EXPECT_TRUE(openedFiles.empty());
    EXPECT_EQ(quitPosts, 1);
}

TEST_F(WorkerLifecycleTest, CloseAfterTheLastFileStillLaunchesTheInstaller)
{
    CreateWindow(
        Accepted("/d"), [](CStatusSurface&) { return true; }, "1", "S.exe");
    // The run is over, but the UI thread has not yet heard of it: no events run meanwhile.
    window->JoinWorker();
    ASSERT_FALSE(window->IsWorkerRunning());
    EXPECT_TRUE(openedFiles.empty());

    window->CloseButton()->click();
    ASSERT_EQ(openedFiles.size(), 1u);
    EXPECT_EQ(openedFiles[0], "/d/1/S.exe");
    EXPECT_EQ(quitPosts, 1);
    ASSERT_TRUE(PumpPosted());
    EXPECT_EQ(openedFiles.size(), 1u);  // the queued notice finds nothing left to launch
}

TEST_F(WorkerLifecycleTest, WorkerReportsReachTheWindowLatestFirstWithoutWaiting)
{
    CreateWindow(Accepted(), [this](CStatusSurface& surface) {
        for (int i = 0; i < 20000; ++i) {
            TransferSnapshot progress;
            progress.llHeld = std::int64_t{i} * 1048576;
            progress.llTotal = std::int64_t{20000} * 1048576;
            surface.ReportTransfers(progress);
            surface.SetStatusLine(StatusLine::File, "File download : Data.7z." + std::to_string(i));
        }
        surface.SetStatusLine(StatusLine::Info, "Language : Korean ( 7 )");
        reported.Open();
        // Still running while the window shows the reports.
        release.WaitFor(10s);
        return false;
    });
    // The UI thread runs no events meanwhile: the worker must get through on its own.
    ASSERT_TRUE(reported.WaitFor(10s));

    ASSERT_TRUE(PumpUntil([&] { return window->ProgressBar()->Caption() == "19999 / 20000 MiB"; }));
    EXPECT_EQ(window->ProgressBar()->GetPos(), 99);
    EXPECT_EQ(window->StatusText(StatusLine::File), "File download : Data.7z.19999");
    EXPECT_EQ(window->StatusText(StatusLine::Info), "Language : Korean ( 7 )");
    release.Open();
}

}  // namespace
