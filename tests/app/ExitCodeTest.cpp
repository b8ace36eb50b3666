/*
 * Takes the main window through a table of outcomes, from a refused options dialog to an installer
 * handed over, and checks the exit code each one leaves. A row sets the fixture's answers before
 * the window is created, plays a scripted job, waits for the worker to end and only then reads the
 * code. The window is destroyed after each row, so the next one starts fresh.
 */
#include "ExitCode.h"
#include "HoverButtonCtl.h"
#include "MainWindowFixture.h"

namespace {

class ExitCodeTest : public MainWindowFixture {};

TEST_F(ExitCodeTest, OnlyAnInstallerHandedOverIsSuccessAndOnlyTheUserCancels)
{
    enum class Run { None, Fails, StoppedByClose, Succeeds };
    struct Case {
        const char* name;
        int dialogResult;
        Run run;
        InstallerRunner runner;
        bool startWorks;
        bool installerStillValid;
        int expected;
    };
    const int ok = CZQ3InstallDownloaderDlg::kIdOk;
    const InstallerRunner desktop = InstallerRunner::DesktopHandler;
    const Case cases[] = {
        {"options dialog cancelled", CZQ3InstallDownloaderDlg::kIdCancel, Run::None, desktop, true, true,
         kExitCancelled},
        {"options dialog could not run", -1, Run::None, desktop, true, true, kExitFailed},
        {"run failed", ok, Run::Fails, desktop, true, true, kExitFailed},
        {"download stopped", ok, Run::StoppedByClose, desktop, true, true, kExitCancelled},
        {"installer changed on disk", ok, Run::Succeeds, desktop, true, false, kExitFailed},
        // Every way the launch itself can go is in the launch table (InstallerLaunchTest).
        {"handed over", ok, Run::Succeeds, desktop, true, true, kExitInstallerStarted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner = c.runner;
        openResult = c.startWorks;
        installerStillValid = c.installerStillValid;
        CZQ3InstallDownloaderDlg::SetupChoice choice = Accepted();
        choice.nResult = c.dialogResult;
        CScriptedJob::Script script;
        switch (c.run) {
        // With None the script fails if it runs at all, which would turn the cancelled row's
        // kExitCancelled into kExitFailed.
        case Run::None:
        case Run::Fails:
            script = [](CStatusSurface&) { return false; };
            break;
        case Run::StoppedByClose:
            script = RunUntilStopped;
            break;
        case Run::Succeeds:
            script = [](CStatusSurface&) { return true; };
            break;
        }
        CreateWindow(choice, script);
        // This script does not end by itself, so the click has to come before the wait for the
        // worker.
        if (c.run == Run::StoppedByClose)
            window->CloseButton()->click();
        ASSERT_TRUE(AwaitWorkerEnd());
        EXPECT_EQ(window->ExitCode(), c.expected);
        // The close that ends the program afterwards changes nothing.
        window->CloseButton()->click();
        EXPECT_EQ(window->ExitCode(), c.expected);
        window.reset();
    }
}

}  // namespace
