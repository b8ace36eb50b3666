/*
 * Builds a real main window whose hooks feed it scripted answers and record what it asks for, so a
 * test can follow a run from the options dialog to the quit request. CreateWindow wraps a script
 * in a CScriptedJob and passes it to CreateWindowFrom, which wires the hooks and shows the window.
 * The hooks capture the fixture and read its outcome fields when called, so a test may still set
 * those after the window exists. AwaitWorkerEnd then brings the worker's results back to the
 * test's thread.
 */
#include "MainWindowFixture.h"

#include <chrono>
#include <thread>

#include "DownloadPaths.h"

// The window is the fixture's first member and would be destroyed last, after the recorders its
// hooks write to, so it goes here.
void MainWindowFixture::TearDown()
{
    window.reset();  // joins a worker that is still running
}

void MainWindowFixture::CreateWindow(CZQ3InstallDownloaderDlg::SetupChoice choice,
                                     CScriptedJob::Script script, std::string version,
                                     std::string installFileName)
{
    CreateWindowFrom(
        PackageSource{"127.0.0.1:9", ""}, choice,
        [this, script, version, installFileName](const JobChoice& made, CStatusSurface& surface) {
            madeJobs.push_back(made);
            const std::string& folder = made.strFolder;
            auto job = std::make_unique<CScriptedJob>(
                script ? script : [](CStatusSurface&) { return false; }, surface, version, installFileName);
            // Copied when the job is made: a later change of the fixture's flag doesn't reach this
            // job.
            job->installerStillValid = installerStillValid;
            job->launchPath = InstallerPath(folder, version, installFileName);
            return std::unique_ptr<CDownloadJob>(std::move(job));
        });
}

void MainWindowFixture::CreateWindowFrom(PackageSource source, CZQ3InstallDownloaderDlg::SetupChoice choice,
                                         JobMaker makeJob)
{
    // The new window is constructed before the assignment destroys an old one, so a test that
    // wants only one alive resets `window` first.
    window = std::make_unique<CZQ3InstallDownloaderDlg>(std::move(source));
    CZQ3InstallDownloaderDlg::Hooks hooks;
    hooks.runSetupDialog = [this, choice](const std::string& proposed) {
        proposedFolder = proposed;
        return choice;
    };
    hooks.makeJob = std::move(makeJob);
    hooks.chooseRunner = [this](const QString&) { return runner; };
    // Outcomes arrive from the event loop, as from a watched program.
    auto report = [](HandOverDone done, HandOverResult result) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, result] { done(result); }, Qt::QueuedConnection);
    };
    auto plain = [this] {
        HandOverResult result;
        result.state = HandOverResult::State::Ended;
        result.nExitCode = openResult ? 0 : 1;
        return result;
    };
    // With holdOpenReport set nothing is reported until the test calls heldOpenReport itself, and
    // openOutcome is not consulted.
    hooks.openFile = [this, report, plain](const QString& path, HandOverDone done) {
        openedFiles.push_back(path);
        if (holdOpenReport)
            heldOpenReport = std::move(done);
        else
            report(std::move(done), openOutcome.value_or(plain()));
    };
    hooks.startWine = [this, report, plain](const QString& path, HandOverDone done) {
        wineStarts.push_back(path);
        report(std::move(done), wineOutcome.value_or(plain()));
    };
    hooks.openFolder = [this, report](const QString& folder, HandOverDone done) {
        openedFolders.push_back(folder);
        HandOverResult result;
        result.state = folderOpens ? HandOverResult::State::StillRunning : HandOverResult::State::Ended;
        result.nExitCode = folderOpens ? -1 : 3;
        report(std::move(done), result);
    };
    hooks.postQuit = [this] { ++quitPosts; };
    // Nothing of a test reaches the user's state folder or desktop.
    hooks.rememberRateLimit = [this](std::int64_t bytesPerSecond) {
        rememberedLimits.push_back(bytesPerSecond);
    };
    hooks.notify = [this](const QString& summary, const QString& body) {
        notices.push_back({summary, body});
    };
    window->SetHooks(std::move(hooks));
    // A failed assertion leaves only this function: the calling test goes on with a window that
    // was never shown.
    ASSERT_TRUE(window->CreateCentered());
    window->show();
}

// False when the worker outlasts the bounded wait; the join is then skipped, as it could block.
bool MainWindowFixture::AwaitWorkerEnd()
{
    if (!PumpUntil([&] { return !window->IsWorkerRunning(); }))
        return false;
    window->JoinWorker();  // its end notice is posted by now
    return PumpPosted();
}

CZQ3InstallDownloaderDlg::SetupChoice
MainWindowFixture::Accepted(const std::string& folder, InstallType installType, PackageLanguage language)
{
    CZQ3InstallDownloaderDlg::SetupChoice choice;
    choice.nResult = CZQ3InstallDownloaderDlg::kIdOk;
    choice.installType = installType;
    choice.language = language;
    choice.strFolder = folder;
    return choice;
}

bool MainWindowFixture::RunUntilStopped(CStatusSurface& surface)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; !surface.IsStopRequested() && std::chrono::steady_clock::now() < deadline; ++i) {
        TransferSnapshot progress;
        // Climbs by 1 MiB a step and wraps: i = 100 gives the full 100 MiB, i = 101 gives 0 again.
        progress.llHeld = std::int64_t{i % 101} * 1048576;
        progress.llTotal = std::int64_t{100} * 1048576;
        surface.ReportTransfers(progress);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}
