#pragma once
// The download job: fetches the description file, then the installer and the
// archive parts of one package version into the chosen folder.
#include <cstdint>
#include <map>
#include <string>

#include "StatusSurface.h"

extern const char* const g_pszLanguageNames[5];

enum ResumeDecision { RESUME_NONE = 0, RESUME_RANGE = 1, RESUME_COMPLETE = 2 };

// The package server configured at build time (host or host:port).
const char* DefaultPackageHost();
// The publisher's public key configured at build time (the base64 key line of
// a minisign public key); empty only in a build that allows unsigned packages.
const char* DefaultPackagePublicKey();

class CInstallDownloader {
public:
    // installType 1 is Lite Install, anything else Full Install; language is 0..4.
    // With an empty publicKey packages are taken unchecked.
    CInstallDownloader(const std::string& downloadFolder, int installType, int language,
                       CStatusSurface& surface, const std::string& host = DefaultPackageHost(),
                       const std::string& publicKey = DefaultPackagePublicKey());

    // The whole download; true when the installer and every part are complete on disk.
    bool Run();

    const std::string& GetVersionString() const { return m_strVersion; }
    const std::string& GetInstallFileName() const { return m_strInstallFileName; }
    const std::string& GetBaseUrl() const { return m_strBaseUrl; }
    // After a successful Run: the installer as it is on disk now still has its
    // published hash. Shows why not and returns false otherwise.
    bool VerifyInstaller();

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
    bool VerifyInstallInfo();
    bool FetchText(const std::string& url, std::size_t maxSize, std::string& text, long& status);
    enum class Fetched { Ok, Failed, Rejected };
    Fetched DownloadVerifiedFile(const std::string& url, const std::string& localName);
    bool MatchesPublishedHash(const std::string& localName) const;
    void ShowRejected(const std::string& localName, std::int64_t expectedSize);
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

    std::string m_strPublicKey;
    std::map<std::string, std::string> m_fileHashes;  // name on the server -> SHA-256 hex
    // Of the last DownloadFile: SHA-256 of the file on disk (only while
    // hashing) and its length as the server announced it (-1 when unknown).
    bool m_bHashFiles = false;
    std::string m_strLastSha256;
    std::int64_t m_llLastExpectedSize = -1;
    std::int64_t m_llInstallerSize = -1;
};

// Deletes every file and link in the tree below `path`; folders remain and
// links are never followed.
void EmptyFolderTree(const std::string& path);

// The name of archive part i (1-based): Data.7z.001, ..., Data.7z.1000.
std::string PartName(int i);

// A name that can only ever denote a file directly inside one folder.
bool IsPlainFileName(const std::string& name);
