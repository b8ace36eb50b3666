#pragma once
// The download job: fetches the description file, then the installer and the
// archive parts of one package version into the chosen folder, from one or
// more package hosts, riding out the failures that pass by themselves.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FileTransfer.h"
#include "FolderLock.h"
#include "HttpSession.h"
#include "PackageDescription.h"
#include "RetryPolicy.h"
#include "StatusSurface.h"
#include "TransferLimits.h"

extern const char* const g_pszLanguageNames[5];
extern const char kInstallInfoName[];  // "InstallDownInfo.ini"

enum ResumeDecision { RESUME_NONE = 0, RESUME_RANGE = 1, RESUME_COMPLETE = 2 };
// What to do with a local file of `local` bytes (-1: none) when the whole file
// has `remote` bytes (-1: not known): nothing can be continued without both.
ResumeDecision CheckResume(std::int64_t local, std::int64_t remote);

// The package hosts configured at build time (see PackageHosts.h).
const char* DefaultPackageHost();
// The publishers' public keys configured at build time (minisign key lines,
// separated by commas); empty only in a build that allows unsigned packages.
const char* DefaultPackagePublicKey();

class CInstallDownloader {
public:
    // installType 1 is Lite Install, anything else Full Install; language is 0..4.
    // `hosts` is a list of package hosts. With an empty publicKey packages are
    // taken unchecked.
    CInstallDownloader(const std::string& downloadFolder, int installType, int language,
                       CStatusSurface& surface, const std::string& hosts = DefaultPackageHost(),
                       const std::string& publicKey = DefaultPackagePublicKey());

    // The whole download; true when the installer and every part are complete on disk.
    bool Run();

    const std::string& GetVersionString() const { return m_strVersion; }
    const std::string& GetInstallFileName() const { return m_strInstallFileName; }
    // The package's base URL on each host, in order.
    const std::vector<std::string>& GetBaseUrls() const { return m_baseUrls; }
    // After a successful Run, right before the launch: links the installer and every part into a
    // private folder, each checked from the very descriptor that is linked (against its published
    // hash in a signed build), and returns the installer's path there (see LaunchFolder.h).
    // Shows why not and returns nullopt otherwise.
    std::optional<std::string> PrepareLaunch();
    // PrepareLaunch for callers that only want the check.
    bool VerifyInstaller() { return PrepareLaunch().has_value(); }

    // One file from `url` into the download folder + "/" + localName, with retries.
    bool DownloadFile(const std::string& url, const std::string& localName);
    bool GetRemoteFileSize(const std::string& url, std::int64_t& size);
    void SetResume(bool bResume) { m_bResume = bResume; }
    void SetRetryPolicy(const RetryPolicy& policy) { m_retry = policy; }
    void SetTransferLimits(const TransferLimits& limits) { m_limits = limits; }
    // Where the newest accepted signing times are kept (tests keep their own).
    void SetSigningTimeFile(const std::string& path) { m_strSigningTimeFile = path; }
    // Refuse descriptions signed longer ago than this (0: no limit); the build setting by default.
    void SetMaxSignatureAgeDays(int days) { m_nMaxAgeDays = days; }

    // One file of the package as the job fetches it.
    struct PackageFile {
        std::string name;               // on the server, for hashes and messages
        std::string localName;          // below the download folder
        std::vector<std::string> urls;  // the file on each host, in host order
        std::string sha256;             // published hash; empty: not checked
        std::int64_t size = -1;         // published length; -1: not published
    };
    enum class Fetched { Ok, Failed, Rejected, Stopped };

private:
    bool RunSteps();
    bool LockFolder();
    bool FetchDescription();
    bool PrepareVersionFolder();
    bool FetchPackageFile(const std::string& name, int failureTextId);

    Fetched FetchFile(const PackageFile& file);
    AttemptEnd AttemptFile(const PackageFile& file, const std::string& url, struct FileState& state);
    // Waits before retry `n` of `max`, saying so on the speed line; false when a stop ends the wait.
    bool WaitBeforeRetry(int n, std::int64_t retryAfterSeconds);
    void ShowDownloadError(const std::string& error);
    void ShowRejected(const std::string& path, std::int64_t expectedSize);
    bool QuerySize(const std::string& url, std::int64_t& size, HttpOutcome& outcome);
    enum class TextFetch { Ok, Failed, TooLarge };
    TextFetch FetchText(const std::string& url, std::size_t maxSize, std::string& text, HttpOutcome& outcome);
    enum class HostAnswer { Accepted, Transient, Refused, Stopped };
    HostAnswer TakeDescriptionFrom(const std::string& baseUrl, std::optional<std::int64_t> newestAccepted,
                                   struct HostRefusal& refusal, std::string& text, std::int64_t& signingTime);
    bool ReadAcceptedDescription(const std::string& text);
    std::string LocalPath(const std::string& localName) const;
    // A descriptor of the version folder for the launch step, which the caller closes.
    int LaunchSourceFolder() const;
    void NextHost();

    int m_nVersion = 0;
    int m_nDataZipNum = 0;
    int m_nLanguage;
    int m_nInstallType;
    bool m_bResume = false;
    std::string m_strInstallFileName;
    std::string m_strDownloadFolder;
    std::vector<std::string> m_baseUrls;
    std::string m_strVersion;
    CStatusSurface& m_surface;

    std::string m_strPublicKey;
    bool m_bSigned;  // packages are checked against the publisher's signature
    PackageDescription m_description;
    std::size_t m_nHost = 0;  // the host the next request goes to
    CHttpSession m_session;
    platform::CFolderLock m_folderLock;
    RetryPolicy m_retry;
    TransferLimits m_limits;
    std::mt19937 m_random{std::random_device{}()};
    std::string m_strSigningTimeFile;
    int m_nMaxAgeDays;
};

// Deletes every file and link in the tree below `path`; folders remain and
// links are never followed.
void EmptyFolderTree(const std::string& path);

// The name of archive part i (1-based): Data.7z.001, ..., Data.7z.1000.
std::string PartName(int i);

// A name that can only ever denote a file directly inside one folder.
bool IsPlainFileName(const std::string& name);
