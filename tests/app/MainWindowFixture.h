#pragma once
// A main window wired to scripted stand-ins: the options dialog's result, a download job
// that runs a given script on the worker thread, and recorders for the installer launch
// and the quit request.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <gtest/gtest.h>

#include "EventPump.h"
#include "ZQ3InstallDownloaderDlg.h"

// Runs `script` as the job's Run on the worker thread.
class CScriptedJob : public CDownloadJob {
public:
    using Script = std::function<bool(CStatusSurface&)>;
    CScriptedJob(Script script, CStatusSurface& surface, std::string version, std::string installFileName)
        : m_script(std::move(script)),
          m_surface(surface),
          m_version(std::move(version)),
          m_installFileName(std::move(installFileName))
    {}
    bool Run() override { return m_script(m_surface); }
    std::optional<std::string> PrepareLaunch() override
    {
        return installerStillValid ? std::optional<std::string>(launchPath) : std::nullopt;
    }
    std::string GetVersionString() const override { return m_version; }
    std::string GetInstallFileName() const override { return m_installFileName; }

    bool installerStillValid = true;
    std::string launchPath;  // the installer as PrepareLaunch hands it over

private:
    Script m_script;
    CStatusSurface& m_surface;
    std::string m_version;
    std::string m_installFileName;
};

class MainWindowFixture : public ::testing::Test {
protected:
    void TearDown() override;

    // Creates the window with the given dialog result and job script; shows it.
    void CreateWindow(CZQ3InstallDownloaderDlg::SetupChoice choice, CScriptedJob::Script script = {},
                      std::string version = "7", std::string installFileName = "ZQ3Setup_Download.exe");

    // As CreateWindow, for packages from `source`; without `makeJob` the engine's own job runs.
    using JobMaker = decltype(CZQ3InstallDownloaderDlg::Hooks::makeJob);
    void CreateWindowFrom(PackageSource source, CZQ3InstallDownloaderDlg::SetupChoice choice,
                          JobMaker makeJob = {});

    static CZQ3InstallDownloaderDlg::SetupChoice Accepted(const std::string& folder = "/tmp",
                                                          InstallType installType = InstallType::Lite,
                                                          PackageLanguage language = PackageLanguage::Korean);

    // Waits (bounded) for the worker's end, then runs what its end notice sets off.
    bool AwaitWorkerEnd();

    // A job script that reports progress until the stop request, bounded to ten seconds.
    static bool RunUntilStopped(CStatusSurface& surface);

    std::unique_ptr<CZQ3InstallDownloaderDlg> window;
    std::string proposedFolder;
    std::vector<JobChoice> madeJobs;
    InstallerRunner runner = InstallerRunner::DesktopHandler;
    std::vector<QString> openedFiles;
    std::vector<QString> wineStarts;
    std::vector<QString> openedFolders;
    bool openResult = true;  // of the desktop's open and of wine alike, unless set below
    std::optional<HandOverResult> openOutcome;
    std::optional<HandOverResult> wineOutcome;
    bool folderOpens = true;
    bool holdOpenReport = false;  // keep the desktop's report in heldOpenReport instead
    HandOverDone heldOpenReport;
    bool installerStillValid = true;
    int quitPosts = 0;
    std::vector<std::int64_t> rememberedLimits;
    std::vector<std::pair<QString, QString>> notices;  // summary, body
};
