#pragma once
// The download as the worker thread sees it. The program runs the engine's job;
// tests hand the window a scripted one.
#include <memory>
#include <optional>
#include <string>

#include "InstallDownloader.h"
#include "PeerSource.h"

class CDownloadJob {
public:
    virtual ~CDownloadJob() = default;
    virtual bool Run() = 0;
    // After a successful Run, right before the launch: the path of the installer to hand over,
    // which is the one that was checked. Tells the user why there is none.
    virtual std::optional<std::string> PrepareLaunch() = 0;
    virtual std::string GetVersionString() const = 0;
    virtual std::string GetInstallFileName() const = 0;
};

// What the options dialog chose for the job.
struct JobChoice {
    std::string strFolder;
    InstallType installType = InstallType::Full;
    PackageLanguage language = PackageLanguage::English;
    bool bShareWithNetwork = false;
};

// The engine's download job behind that interface. PCs on this network are asked first for a
// package whose signed description names its peer description; they are given pieces only with
// the choice to share, then also once the package is complete, for as long as the job lives (the
// window keeps it until it closes, the hand-over's minute included).
class CInstallDownloadJob : public CDownloadJob {
public:
    CInstallDownloadJob(const JobChoice& choice, CStatusSurface& surface, const std::string& host,
                        const std::string& publicKey, const TransferLimits& limits = TransferLimits())
        : m_peers(PeerSettings{choice.bShareWithNetwork, 0}),
          m_downloader(choice.strFolder, choice.installType, choice.language, surface, host, publicKey)
    {
        m_downloader.SetTransferLimits(limits);
        m_downloader.SetNetworkSource(&m_peers);
    }

    bool Run() override { return m_downloader.Run(); }
    std::optional<std::string> PrepareLaunch() override { return m_downloader.PrepareLaunch(); }
    std::string GetVersionString() const override { return m_downloader.GetVersionString(); }
    std::string GetInstallFileName() const override { return m_downloader.GetInstallFileName(); }

private:
    CPeerSource m_peers;  // outlives the job that borrows it
    CInstallDownloader m_downloader;
};
