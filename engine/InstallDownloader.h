#pragma once
// The download job: fetches the description file, then the installer and the
// archive parts of one package version into the chosen folder.
#include <cstdint>
#include <string>

#include "StatusSurface.h"

extern const char* const g_pszLanguageNames[5];

enum ResumeDecision { RESUME_NONE = 0, RESUME_RANGE = 1, RESUME_COMPLETE = 2 };

// The package server configured at build time (host or host:port).
const char* DefaultPackageHost();

class CInstallDownloader {
public:
    // installType 1 is Lite Install, anything else Full Install; language is 0..4.
    CInstallDownloader(const std::string& downloadFolder, int installType, int language,
                       CStatusSurface& surface, const std::string& host = DefaultPackageHost());

    // The whole download; true when the installer and every part are complete on disk.
    bool Run();

    const std::string& GetVersionString() const { return m_strVersion; }
    const std::string& GetInstallFileName() const { return m_strInstallFileName; }
    const std::string& GetBaseUrl() const { return m_strBaseUrl; }

    // One file from `url` into the download folder + "/" + localName.
    bool DownloadFile(const std::string& url, const std::string& localName);
    ResumeDecision CheckResume(const std::string& url, const std::string& localName,
                               std::string& range);
    bool GetRemoteFileSize(const std::string& url, std::int64_t& size);
    void SetResume(bool bResume) { m_bResume = bResume; }

    // libcurl's global set-up around transfers made outside Run.
    bool InitCurl();
    void CleanupCurl();

private:
    bool ReadInstallInfo();
    std::string LocalPath(const std::string& localName) const;

    int m_nVersion = 0;
    int m_nDataZipNum = 0;
    int m_nLanguage;
    int m_nInstallType;
    bool m_bResume = false;
    bool m_bCurlReady = false;
    std::string m_strInstallFileName;
    std::string m_strDownloadFolder;
    std::string m_strBaseUrl;
    std::string m_strVersion;
    CStatusSurface& m_surface;
};

// Deletes every file and link in the tree below `path`; folders remain and
// links are never followed.
void EmptyFolderTree(const std::string& path);

// A name that can only ever denote a file directly inside one folder.
bool IsPlainFileName(const std::string& name);
