#pragma once
// The download job: fetches the description file, then the installer and the
// archive parts of one package version into the chosen folder, several at
// once, from one or more package hosts, riding out the failures that pass by
// themselves. The folders are opened once and held for the whole run.
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "FolderHandle.h"
#include "FolderLock.h"
#include "PackageChoice.h"
#include "PackageDescription.h"
#include "PackageFile.h"
#include "PackageNames.h"
#include "RetryPolicy.h"
#include "StatusSurface.h"
#include "TransferLimits.h"

class CHttpSession;
class CLaunchCheck;
class CNetworkSource;
struct HttpOutcome;

// The package hosts configured at build time (see PackageHosts.h).
const char* DefaultPackageHost();
// The publishers' public keys configured at build time (minisign key lines,
// separated by commas); empty only in a build that allows unsigned packages.
const char* DefaultPackagePublicKey();

class CInstallDownloader {
public:
    // `hosts` is a list of package hosts. With an empty publicKey packages are taken unchecked.
    CInstallDownloader(const std::string& downloadFolder, InstallType installType, PackageLanguage language,
                       CStatusSurface& surface, const std::string& hosts = DefaultPackageHost(),
                       const std::string& publicKey = DefaultPackagePublicKey());
    ~CInstallDownloader();
    CInstallDownloader(const CInstallDownloader&) = delete;
    CInstallDownloader& operator=(const CInstallDownloader&) = delete;

    // The whole download; true when the installer and every part are complete on disk.
    bool Run();
    // The signed description alone, before a run, for the sizes the options dialog shows: no
    // folder is locked or written, the signing time accepted is recorded as a run records it.
    // False when none could be had; the surface is told what a run's is.
    bool LookUpDescription() { return FetchDescription(); }
    // Only the first steps, for sharing a package already in the folder: locks the folder and
    // takes the signed description (its signing time recorded as for a download). Shows why not.
    bool TakeDescription();
    const PackageDescription& Description() const { return m_description; }
    // The file `name` beside the description, whole and at most `maxSize` bytes, from the first
    // host that serves it; hosts that fail for a while are asked again after the policy's waits.
    // Shows why not.
    bool FetchBesideDescription(const std::string& name, std::size_t maxSize, std::string& bytes);

    const std::string& GetVersionString() const { return m_strVersion; }
    const std::string& GetInstallFileName() const { return m_strInstallFileName; }
    // The package's base URL on each host, in order.
    const std::vector<std::string>& GetBaseUrls() const { return m_baseUrls; }
    // The version folder as the run opened it, held until the job is destroyed;
    // -1 before Run reached it. Files for the launch are taken relative to it.
    int VersionFolderFd() const { return m_versionFolder.Fd(); }
    // After a successful Run, right before the launch: links the installer and every part into a
    // private folder, each checked from the very descriptor that is linked (against its published
    // hash in a signed build), and returns the installer's path there (see LaunchFolder.h).
    // Shows why not and returns nullopt otherwise.
    std::optional<std::string> PrepareLaunch();
    // The same check for callers that start nothing (the command-line fetcher): no private
    // folder is left behind.
    bool VerifyInstaller();

    // One file from `url` into the download folder + "/" + localName, with retries.
    bool DownloadFile(const std::string& url, const std::string& localName);
    bool GetRemoteFileSize(const std::string& url, std::int64_t& size);
    void SetResume(bool bResume) { m_bResume = bResume; }
    void SetRetryPolicy(const RetryPolicy& policy) { m_retry = policy; }
    void SetTransferLimits(const TransferLimits& limits) { m_limits = limits; }
    // PCs nearby as a source before the hosts (borrowed, outlives the job; null: none). Used only
    // for a signed package whose description names its peer description.
    void SetNetworkSource(CNetworkSource* source) { m_pNetwork = source; }
    // Where the newest accepted signing times are kept (tests keep their own).
    void SetSigningTimeFile(const std::string& path) { m_strSigningTimeFile = path; }
    // Refuse descriptions signed longer ago than this (0: no limit); the build setting by default.
    void SetMaxSignatureAgeDays(int days) { m_nMaxAgeDays = days; }

    // Room kept free beyond the package's remaining bytes.
    static constexpr std::int64_t kFreeSpaceMargin = 64LL * 1024 * 1024;

private:
    bool RunSteps();
    bool LockFolder();
    bool FetchDescription();
    bool PrepareVersionFolder();
    // Every file of the signed package lies whole in the version folder.
    bool IsPackageComplete(int versionFd) const;
    bool CheckFreeSpace(const std::vector<PackageFile>& files);
    bool AskSizes(std::vector<PackageFile>& files);
    bool IsFolderStillThere();
    PackageFile MakePackageFile(const std::string& name, int failureTextId) const;
    TransferFailure TransferFiles(const std::vector<PackageFile>& files, int dirFd);
    // What PCs nearby have of `files`, before the hosts; the bytes placed.
    std::int64_t FillFromNetwork(const std::vector<PackageFile>& files);
    // The file `name` beside the description from the first host that serves it, over at most
    // `rounds` + 1 rounds; `reason` says why not.
    bool FetchBeside(const std::string& name, std::size_t maxSize, int rounds, std::string& bytes,
                     std::string& reason);
    void ShowFailure(const TransferFailure& failure);
    void ShowFolderChanged();

    // One box in the user's language: `text`, then what libcurl or the system said on the last
    // line(s).
    void ShowDownloadError(const std::string& text, int captionId, const std::string& detail);
    // The disk of the download folder has no room left: `detail` holds the system's reason.
    void ShowDiskFull(const std::string& detail);
    void ShowRejected(const std::string& path, std::int64_t expectedSize);
    // The same for a file whose `length` was measured in the held folder.
    void ShowRejected(const std::string& path, std::int64_t expectedSize, std::int64_t length);
    // Waits before retry round `n`, saying so on the speed line; false when a stop ends the wait.
    bool WaitBeforeRetry(int n, std::int64_t retryAfterSeconds, const std::string& reason);
    bool QuerySize(const std::string& url, std::int64_t& size, HttpOutcome& outcome);
    enum class TextFetch { Ok, Failed, TooLarge };
    TextFetch FetchText(const std::string& url, std::size_t maxSize, std::string& text, HttpOutcome& outcome);
    enum class HostAnswer { Accepted, Transient, Refused, Stopped };
    HostAnswer TakeDescriptionFrom(const std::string& baseUrl, std::optional<std::int64_t> newestAccepted,
                                   struct HostRefusal& refusal, std::string& text, std::int64_t& signingTime);
    bool ReadAcceptedDescription(const std::string& text);
    std::string LocalPath(const std::string& localName) const;
    // Checks every file for the launch, each once it is handed in (see LaunchCheck.h).
    std::unique_ptr<CLaunchCheck> NewLaunchCheck() const;

    int m_nVersion = 0;
    int m_nDataZipNum = 0;
    PackageLanguage m_language;
    bool m_bResume = false;
    std::string m_strInstallFileName;
    std::string m_strDownloadFolder;
    std::vector<std::string> m_baseUrls;
    std::string m_strVersion;
    CStatusSurface& m_surface;

    std::string m_strPublicKey;
    bool m_bSigned;  // packages are checked against the publisher's signature
    PackageDescription m_description;
    std::size_t m_nHost = 0;         // the host the next description request goes to
    std::vector<bool> m_hostFailed;  // hosts that failed while the description was fetched
    std::unique_ptr<CHttpSession> m_pSession;
    CHttpSession& m_session;
    platform::CFolderLock m_folderLock;
    platform::CFolderHandle m_versionFolder;
    RetryPolicy m_retry;
    TransferLimits m_limits;
    std::mt19937 m_random{std::random_device{}()};
    std::string m_strSigningTimeFile;
    int m_nMaxAgeDays;
    std::unique_ptr<CLaunchCheck> m_pLaunchCheck;  // of the run in progress
    CNetworkSource* m_pNetwork = nullptr;
    bool m_bNetworkUsed = false;  // the source took the peer description: its figures are shown
};

// Deletes every file and link in the tree below the folder held by `dirFd`;
// folders remain and links are never followed.
void EmptyFolderTree(int dirFd);
