#include "InstallDownloader.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>

#include <curl/curl.h>

#include "EarlierVersionSource.h"
#include "FileSystem.h"
#include "FileTransfer.h"
#include "HttpSession.h"
#include "LaunchCheck.h"
#include "NetworkFiguresSurface.h"
#include "NetworkSource.h"
#include "PackageHosts.h"
#include "PackageRoom.h"
#include "PackageTransfers.h"
#include "RunControl.h"
#include "Sha256.h"
#include "SigningTimeStore.h"
#include "StringTable.h"
#include "VerifiedRuns.h"

namespace {
// A file name as one path segment of a URL (spaces and the like escaped).
std::string UrlSegment(const std::string& name)
{
    char* escaped = curl_easy_escape(nullptr, name.c_str(), static_cast<int>(name.size()));
    if (!escaped)
        return name;
    std::string segment = escaped;
    curl_free(escaped);
    return segment;
}

std::string Gigabytes(std::int64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f GB", static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0));
    return text;
}
}  // namespace

const char* DefaultPackageHost()
{
    return PACKAGE_HOST;
}

const char* DefaultPackagePublicKey()
{
    return PACKAGE_PUBLIC_KEY;
}

CInstallDownloader::CInstallDownloader(const std::string& downloadFolder, InstallType installType,
                                       PackageLanguage language, CStatusSurface& surface,
                                       const std::string& hosts, const std::string& publicKey)
    : m_language(language),
      m_strDownloadFolder(downloadFolder),
      m_baseUrls(PackageBaseUrls(hosts, installType)),
      m_surface(surface),
      m_strPublicKey(publicKey),
      m_bSigned(!publicKey.empty()),
      m_pSession(std::make_unique<CHttpSession>()),
      m_session(*m_pSession),
      m_strSigningTimeFile(CSigningTimeStore::DefaultPath()),
      m_nMaxAgeDays(PACKAGE_MAX_AGE_DAYS)
{}

CInstallDownloader::~CInstallDownloader() = default;

bool CInstallDownloader::Run()
{
    const bool complete = RunSteps();
    if (!complete)
        m_pLaunchCheck.reset();  // nothing is handed over: the private folder goes
    if (!complete && m_surface.IsStopRequested())
        m_surface.SetStatusLine(StatusLine::Speed, LoadResString(IDS_ST_STOPPED));
    return complete;
}

bool CInstallDownloader::RunSteps()
{
    if (!LockFolder() || !FetchDescription())
        return false;

    // The package's language, in the user's language where it is the one offered.
    const char* const languageName = m_language == PackageLanguage::Korean
                                         ? LoadResString(IDS_LANGUAGE_KOREAN)
                                         : PackageLanguageName(m_language);
    char line[256];
    std::snprintf(line, sizeof line, LoadResString(IDS_PACKAGE_LINE), languageName, m_nVersion);
    m_surface.SetStatusLine(StatusLine::Info, line);
    m_strVersion = std::to_string(m_nVersion);

    if (!PrepareVersionFolder())
        return false;
    std::vector<PackageFile> files = {
        MakePackageFile(m_strInstallFileName, IDS_INSTALL_INFO_DOWNLOAD_FAILED)};
    for (int i = 1; i <= m_nDataZipNum; ++i)
        files.push_back(MakePackageFile(PartName(i), IDS_DATA_DOWNLOAD_FAILED));
    // Before the room is measured: an earlier run's private links keep their files' blocks.
    CLaunchFolder::RemoveStale(m_strDownloadFolder);
    if (!CheckFreeSpace(files) || !AskSizes(files))
        return false;
    // Files an earlier version left in the download folder are not fetched again.
    CEarlierVersionSource earlier(m_folderLock.Fd(), m_strVersion);
    earlier.Provide(files, m_versionFolder.Fd(), [this] { return m_surface.IsStopRequested(); });
    if (m_surface.IsStopRequested())
        return false;
    const std::int64_t filled = FillFromNetwork(files);
    if (m_surface.IsStopRequested())
        return false;
    // What was taken is continued (checked) even where the user chose to start over: the folder was
    // emptied before.
    m_bResume = m_bResume || earlier.Taken() > 0 || filled > 0;
    m_pLaunchCheck = NewLaunchCheck();
    if (const TransferFailure failure = TransferFiles(files, m_versionFolder.Fd())) {
        ShowFailure(failure);
        return false;
    }
    // The files went into the folder the run opened; the launch must find them under its name.
    if (!IsFolderStillThere()) {
        ShowFolderChanged();
        return false;
    }
    // Whatever a source staged for this version is of no use any more.
    RemoveNetworkStaging(m_folderLock.Fd(), m_strVersion);
    if (m_bNetworkUsed)
        m_pNetwork->ShareComplete(m_strDownloadFolder);
    m_surface.SetStatusLine(StatusLine::File, "");
    m_surface.SetStatusLine(StatusLine::Speed, LoadResString(IDS_ST_SUCCESS));
    return true;
}

// Two copies of the program never write into the same folder: the second
// says so and leaves every file as it is.
bool CInstallDownloader::LockFolder()
{
    // The chosen folder may be reached through a link (a desktop folder kept elsewhere): it is
    // resolved once here, and from then on only the descriptor the lock holds is used.
    if (char* resolved = ::realpath(m_strDownloadFolder.c_str(), nullptr)) {
        m_strDownloadFolder = resolved;
        std::free(resolved);
    }
    switch (m_folderLock.Lock(m_strDownloadFolder)) {
    case platform::CFolderLock::Result::Locked:
        return true;
    case platform::CFolderLock::Result::Busy:
        m_surface.ShowMessage(std::string(LoadResString(IDS_FOLDER_BUSY)) + "\n" + m_strDownloadFolder,
                              LoadResString(IDS_FILE_DOWNLOAD_ERROR), MessageButtons::Ok);
        return false;
    case platform::CFolderLock::Result::Failed:
        break;
    }
    m_surface.ShowMessage(std::string(LoadResString(IDS_FILE_CREATE_FAILED)) + "\n" + m_strDownloadFolder +
                              "\n" + m_folderLock.ErrorText(),
                          LoadResString(IDS_FILE_OPEN_FAILED), MessageButtons::Ok);
    return false;
}

bool CInstallDownloader::PrepareVersionFolder()
{
    const int downloadFd = m_folderLock.Fd();
    const std::string versionFolder = LocalPath(m_strVersion);
    // Files are never written through a link, and a folder that is one is not entered.
    if (platform::IsSymlinkAt(downloadFd, m_strVersion)) {
        m_surface.ShowMessage(std::string(LoadResString(IDS_VERSION_FOLDER_LINK)) + "\n" + versionFolder,
                              LoadResString(IDS_VERIFICATION_ERROR), MessageButtons::Ok);
        return false;
    }
    platform::CFolderHandle existing;
    if (existing.OpenAt(downloadFd, m_strVersion) && IsPackageComplete(existing.Fd())) {
        // Nothing is left to fetch: the question is whether to check it and go on, and no answer
        // deletes anything.
        const MessageAnswer answer = m_surface.ShowMessage(
            LoadResString(IDS_PACKAGE_COMPLETE), LoadResString(IDS_CONFIRM), MessageButtons::OkCancel);
        if (m_surface.IsStopRequested() || answer == MessageAnswer::Cancel) {
            m_surface.SetStatusLine(StatusLine::Speed, LoadResString(IDS_ST_STOPPED));
            return false;
        }
        m_bResume = true;
    } else if (existing.IsOpen() && platform::PathExistsAt(existing.Fd(), m_strInstallFileName)) {
        // Only the Cancel button deletes: Escape or closing the box continues,
        // and every file is checked against its hash anyway.
        const MessageAnswer answer =
            m_surface.ShowMessage(LoadResString(IDS_CONTINUE_DOWNLOAD), LoadResString(IDS_CONFIRM),
                                  MessageButtons::ContinueOrStartOver);
        if (m_surface.IsStopRequested())
            return false;  // a box closed by the stop request is no answer
        m_bResume = answer != MessageAnswer::Cancel;
        if (!m_bResume) {
            EmptyFolderTree(existing.Fd());
            RemoveNetworkStaging(downloadFd, m_strVersion);
        }
    }
    if (!m_versionFolder.CreateAt(downloadFd, m_strVersion)) {
        const int textId =
            m_versionFolder.Error() == ELOOP ? IDS_VERSION_FOLDER_LINK : IDS_FILE_CREATE_FAILED;
        const int captionId =
            textId == IDS_VERSION_FOLDER_LINK ? IDS_VERIFICATION_ERROR : IDS_FILE_OPEN_FAILED;
        m_surface.ShowMessage(std::string(LoadResString(textId)) + "\n" + versionFolder + "\n" +
                                  m_versionFolder.ErrorText(),
                              LoadResString(captionId), MessageButtons::Ok);
        return false;
    }
    if (existing.IsOpen() && !m_versionFolder.IsStillAt(existing.Fd(), ".")) {
        ShowFolderChanged();  // swapped between the question and now
        return false;
    }
    return true;
}

bool CInstallDownloader::IsPackageComplete(int versionFd) const
{
    // Only signed sizes can say so; side pieces mean a piece is still to be joined.
    if (!m_bSigned || !SidePiecesIn(versionFd).empty())
        return false;
    for (const std::string& name : m_description.FileNames()) {
        const auto size = m_description.sizes.find(name);
        if (size == m_description.sizes.end() || platform::FileSizeAt(versionFd, name) != size->second)
            return false;
    }
    return true;
}

PackageFile CInstallDownloader::MakePackageFile(const std::string& name, int failureTextId) const
{
    PackageFile file;
    file.name = name;
    file.localName = name;
    file.path = LocalPath(m_strVersion + "/" + name);
    file.failureTextId = failureTextId;
    for (const std::string& base : m_baseUrls)
        file.urls.push_back(base + "/" + m_strVersion + "/" + UrlSegment(name));
    if (m_bSigned) {
        file.sha256 = m_description.hashes.at(name);
        file.size = m_description.sizes.at(name);
    }
    return file;
}

// A package that cannot fit is refused before its first byte is written.
bool CInstallDownloader::CheckFreeSpace(const std::vector<PackageFile>& files)
{
    // Where the launch gets copies instead of links, the package needs its room twice.
    const bool copies = !platform::CanHardLinkAt(m_folderLock.Fd());
    const std::int64_t needed = BytesStillNeeded(m_versionFolder.Fd(), files, m_bResume, copies);
    if (needed <= 0)
        return true;
    const std::optional<std::int64_t> free = m_versionFolder.FreeBytes();
    if (!free || *free >= needed + kFreeSpaceMargin)
        return true;
    m_surface.ShowMessage(std::string(LoadResString(IDS_PACKAGE_NEEDS_SPACE)) + "\n" +
                              LocalPath(m_strVersion) + "\n" + Gigabytes(needed + kFreeSpaceMargin) + " > " +
                              Gigabytes(*free),
                          LoadResString(IDS_FILE_DOWNLOAD_ERROR), MessageButtons::Ok);
    return false;
}

// Without signed sizes the package's total is asked of the host first, so
// the bar measures the whole package from the start.
bool CInstallDownloader::AskSizes(std::vector<PackageFile>& files)
{
    for (PackageFile& file : files) {
        if (file.size >= 0 || file.urls.empty())
            continue;
        HttpOutcome outcome;
        if (!QuerySize(file.urls[m_nHost % file.urls.size()], file.sizeHint, outcome))
            file.sizeHint = -1;  // the transfer learns it from its own response
        if (m_surface.IsStopRequested())
            return false;
    }
    return true;
}

bool CInstallDownloader::IsFolderStillThere()
{
    return platform::IsSameFolderAt(m_folderLock.Fd(), AT_FDCWD, m_strDownloadFolder) &&
           m_versionFolder.IsStillAt(m_folderLock.Fd(), m_strVersion);
}

void CInstallDownloader::ShowFolderChanged()
{
    m_surface.ShowMessage(std::string(LoadResString(IDS_DOWNLOAD_FOLDER_CHANGED)) + "\n" +
                              LocalPath(m_strVersion),
                          LoadResString(IDS_FILE_DOWNLOAD_ERROR), MessageButtons::Ok);
}

std::int64_t CInstallDownloader::FillFromNetwork(const std::vector<PackageFile>& files)
{
    if (!m_pNetwork || !m_bSigned || m_description.strPeersInfoHash.empty())
        return 0;
    // Without its peer description the package is fetched from the hosts alone, as by a client
    // that knows no peers: no box, one round over the hosts.
    std::string bytes, reason;
    if (!FetchBeside(m_pNetwork->DescriptionName(), m_pNetwork->MaxDescriptionSize(), 0, bytes, reason) ||
        !m_pNetwork->Accept(bytes, m_description, reason))
        return 0;
    m_bNetworkUsed = true;

    std::int64_t total = 0, before = 0;
    for (const PackageFile& file : files) {
        total += file.size;
        for (const auto& [origin, length] : HeldRuns(m_versionFolder.Fd(), file.localName, file.size))
            before += length;
    }
    NetworkFill fill;
    fill.nDownloadFd = m_folderLock.Fd();
    fill.strDownloadPath = m_strDownloadFolder;
    fill.strVersion = m_strVersion;
    fill.nVersionFd = m_versionFolder.Fd();
    fill.files = files;
    fill.hostUrls = m_baseUrls;
    const CRunControl* control = m_surface.RunControl();
    fill.llHostBytesPerSecond =
        control ? control->RateLimit().value_or(m_limits.llMaxBytesPerSecond) : m_limits.llMaxBytesPerSecond;
    fill.stopped = [this] { return m_surface.IsStopRequested(); };
    fill.paused = [control] { return control && control->State() == RunState::Paused; };
    fill.progress = [&](const NetworkFigures& figures) {
        TransferSnapshot snapshot;
        snapshot.llReceived = figures.llReceived;
        snapshot.llBefore = before;
        snapshot.llHeld = std::min(total, before + figures.llReceived);
        snapshot.llTotal = total;
        snapshot.bFiles = !m_strVersion.empty();
        snapshot.nPartCount = m_nDataZipNum;
        snapshot.nInFlight = figures.nPeers > 0 ? 1 : 0;
        m_surface.ReportTransfers(WithNetworkFigures(snapshot, figures));
    };
    return m_pNetwork->Fill(fill);
}

TransferFailure CInstallDownloader::TransferFiles(const std::vector<PackageFile>& files, int dirFd)
{
    std::optional<CNetworkFiguresSurface> withFigures;
    if (m_bNetworkUsed)
        withFigures.emplace(m_surface, *m_pNetwork);
    CStatusSurface& surface = withFigures ? static_cast<CStatusSurface&>(*withFigures) : m_surface;
    CPackageTransfers transfers(surface, dirFd, m_baseUrls.size(), m_limits, m_retry, m_random, m_session);
    transfers.SetDescriptionHost(m_nHost);
    for (std::size_t h = 0; h < m_hostFailed.size(); ++h)
        if (m_hostFailed[h])
            transfers.MarkHostFailed(h);
    if (!m_strVersion.empty())
        transfers.ShowFileLine(m_nDataZipNum);
    if (m_pLaunchCheck)
        transfers.SetFileDone([this](const PackageFile& file) { m_pLaunchCheck->FileDone(file.name); });
    return transfers.Run(files, m_bResume);
}

// One failure, one explanation, after every transfer has stopped.
void CInstallDownloader::ShowFailure(const TransferFailure& failure)
{
    using Kind = TransferFailure::Kind;
    if (failure.kind == Kind::Stopped || m_surface.IsStopRequested())
        return;
    m_surface.SetStatusLine(StatusLine::Speed, LoadResString(IDS_ST_FAILED));
    if (failure.strFile == m_strInstallFileName && !m_strVersion.empty())
        m_surface.SetStatusLine(StatusLine::File, LoadResString(IDS_ST_FILE_LABEL) + m_strInstallFileName);
    // A file that could not be made may be the sign of a folder that went away.
    if (m_versionFolder.IsOpen() && !IsFolderStillThere()) {
        ShowFolderChanged();
        return;
    }
    switch (failure.kind) {
    case Kind::None:
    case Kind::Stopped:
        return;
    case Kind::Rejected:
        // Measured in the held folder; a single file outside a package by its path.
        ShowRejected(failure.strPath, failure.llExpectedSize,
                     (m_versionFolder.IsOpen() ? platform::FileSizeAt(m_versionFolder.Fd(), failure.strFile)
                                               : platform::FileSize(failure.strPath))
                         .value_or(-1));
        return;
    case Kind::Missing:
        ShowDownloadError(LoadResString(IDS_PACKAGE_INCOMPLETE), IDS_FILE_DOWNLOAD_ERROR, failure.strDetail);
        return;
    case Kind::CreateFailed:
        m_surface.ShowMessage(std::string(LoadResString(IDS_FILE_CREATE_FAILED)) + "\n" + failure.strPath +
                                  "\n" + failure.strDetail,
                              LoadResString(IDS_FILE_OPEN_FAILED), MessageButtons::Ok);
        return;
    case Kind::DiskFull:
        ShowDiskFull(failure.strDetail);
        return;
    case Kind::NotAFile:
        ShowDownloadError(std::string(LoadResString(IDS_NOT_A_FILE)) + "\n" + failure.strPath,
                          IDS_FILE_OPEN_FAILED, failure.strDetail);
        return;
    case Kind::FolderChanged:
        ShowFolderChanged();
        return;
    case Kind::Download:
        ShowDownloadError(failure.nTextId != 0 ? LoadResString(failure.nTextId) : "", IDS_FILE_DOWNLOAD_ERROR,
                          failure.strDetail);
        return;
    }
}

bool CInstallDownloader::VerifyInstaller()
{
    const std::optional<std::string> installer = PrepareLaunch();
    if (!installer)
        return false;
    // Only the check was wanted: the private links go again, the package stays as it is.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(*installer).parent_path(), ignored);
    return true;
}

std::unique_ptr<CLaunchCheck> CInstallDownloader::NewLaunchCheck() const
{
    std::vector<CLaunchFolder::File> files;
    files.push_back({m_strInstallFileName, {}});
    for (int i = 1; i <= m_nDataZipNum; ++i)
        files.push_back({PartName(i), {}});
    if (m_bSigned) {
        for (CLaunchFolder::File& file : files)
            file.sha256 = m_description.hashes.at(file.name);
    }
    // The folder the run held, never the name again: a folder swapped in since is not read.
    return std::make_unique<CLaunchCheck>(m_strDownloadFolder, m_versionFolder.Fd(), std::move(files));
}

std::optional<std::string> CInstallDownloader::PrepareLaunch()
{
    // The run's own check, which took each file as it was verified; a later call checks anew.
    std::unique_ptr<CLaunchCheck> check = std::move(m_pLaunchCheck);
    if (!m_versionFolder.IsOpen() || !IsFolderStillThere()) {
        ShowFolderChanged();
        return std::nullopt;
    }
    if (!check)
        check = NewLaunchCheck();
    std::string shown;
    const CLaunchFolder::Result result = check->Finish([&](const std::string& name) {
        if (!name.empty() && name != shown)
            m_surface.SetStatusLine(StatusLine::File, LoadResString(IDS_ST_CHECKING) + (shown = name));
        return !m_surface.IsStopRequested();
    });
    const CLaunchFolder& launch = check->Folder();
    m_surface.SetStatusLine(StatusLine::File, "");
    if (result == CLaunchFolder::Result::Ok)
        return launch.Folder() + "/" + m_strInstallFileName;
    if (result == CLaunchFolder::Result::Stopped)
        return std::nullopt;  // the user closed the window; no box

    const std::string path = LocalPath(
        m_strVersion + "/" + (launch.FailedFile().empty() ? m_strInstallFileName : launch.FailedFile()));
    if (result == CLaunchFolder::Result::NotLinked && platform::IsNoRoom(launch.SystemError())) {
        ShowDiskFull(path + "\n" + launch.ErrorText());
    } else if (result == CLaunchFolder::Result::NotLinked) {
        m_surface.ShowMessage(std::string(LoadResString(IDS_LAUNCH_FOLDER_FAILED)) + "\n" + path + "\n(" +
                                  launch.ErrorText() + ")",
                              LoadResString(IDS_VERIFICATION_ERROR), MessageButtons::Ok);
    } else if (m_bSigned) {
        const std::string& name = launch.FailedFile().empty() ? m_strInstallFileName : launch.FailedFile();
        ShowRejected(path, m_description.sizes.at(name),
                     platform::FileSizeAt(m_versionFolder.Fd(), name).value_or(-1));
    } else {
        m_surface.ShowMessage(std::string(LoadResString(IDS_FILE_OPEN_FAILED)) + "\n" + path,
                              LoadResString(IDS_VERIFICATION_ERROR), MessageButtons::Ok);
    }
    return std::nullopt;
}
