#pragma once
// The download as the worker thread sees it. The program runs the engine's job;
// tests hand the window a scripted one.
#include <memory>
#include <string>

#include "InstallDownloader.h"

class CDownloadJob {
public:
    virtual ~CDownloadJob() = default;
    virtual bool Run() = 0;
    // After a successful Run, right before the launch: the installer on disk is still the
    // published one. Tells the user why not.
    virtual bool VerifyInstaller() = 0;
    virtual std::string GetVersionString() const = 0;
    virtual std::string GetInstallFileName() const = 0;
};

// The engine's download job behind that interface.
class CInstallDownloadJob : public CDownloadJob {
public:
    CInstallDownloadJob(const std::string& folder, int installType, int language, CStatusSurface& surface,
                        const std::string& host, const std::string& publicKey,
                        const TransferLimits& limits = TransferLimits())
        : m_downloader(folder, installType, language, surface, host, publicKey)
    {
        m_downloader.SetTransferLimits(limits);
    }

    bool Run() override { return m_downloader.Run(); }
    bool VerifyInstaller() override { return m_downloader.VerifyInstaller(); }
    std::string GetVersionString() const override { return m_downloader.GetVersionString(); }
    std::string GetInstallFileName() const override { return m_downloader.GetInstallFileName(); }

private:
    CInstallDownloader m_downloader;
};
