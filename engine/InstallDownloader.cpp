#include "InstallDownloader.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

#include <curl/curl.h>

#include "FileSystem.h"
#include "LaunchFolder.h"
#include "PackageHosts.h"
#include "Sha256.h"
#include "SigningTimeStore.h"
#include "StringTable.h"

const char* const g_pszLanguageNames[5] = {"English", "Korean", "Chinese", "Thailand", "Turkey"};
const char kInstallInfoName[] = "InstallDownInfo.ini";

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

}  // namespace

std::string PartName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "Data.7z.%03d", i);
    return name;
}

const char* DefaultPackageHost()
{
    return PACKAGE_HOST;
}

const char* DefaultPackagePublicKey()
{
    return PACKAGE_PUBLIC_KEY;
}

CInstallDownloader::CInstallDownloader(const std::string& downloadFolder, int installType, int language,
                                       CStatusSurface& surface, const std::string& hosts,
                                       const std::string& publicKey)
    : m_nLanguage(language),
      m_nInstallType(installType),
      m_strDownloadFolder(downloadFolder),
      m_baseUrls(PackageBaseUrls(hosts, installType)),
      m_surface(surface),
      m_strPublicKey(publicKey),
      m_bSigned(!publicKey.empty()),
      m_strSigningTimeFile(CSigningTimeStore::DefaultPath()),
      m_nMaxAgeDays(PACKAGE_MAX_AGE_DAYS)
{}

bool CInstallDownloader::Run()
{
    const bool complete = RunSteps();
    if (!complete && m_surface.IsStopRequested())
        m_surface.SetStatusLine(StatusLine::Speed, "Download stopped");
    return complete;
}

bool CInstallDownloader::RunSteps()
{
    if (!LockFolder() || !FetchDescription())
        return false;

    const bool knownLanguage = m_nLanguage >= 0 && m_nLanguage < 5;
    char line[256];
    std::snprintf(line, sizeof line, "Language : %s ( %d )",
                  knownLanguage ? g_pszLanguageNames[m_nLanguage] : "", m_nVersion);
    m_surface.SetStatusLine(StatusLine::Info, line);
    m_strVersion = std::to_string(m_nVersion);

    if (!PrepareVersionFolder())
        return false;
    if (!FetchPackageFile(m_strInstallFileName, IDS_INSTALL_INFO_DOWNLOAD_FAILED))
        return false;
    for (int i = 1; i <= m_nDataZipNum; ++i) {
        const std::string name = PartName(i);
        std::snprintf(line, sizeof line, "File download : %s ( %d/%d )", name.c_str(), i, m_nDataZipNum);
        m_surface.SetStatusLine(StatusLine::File, line);
        if (!FetchPackageFile(name, IDS_DATA_DOWNLOAD_FAILED))
            return false;
    }
    m_surface.SetStatusLine(StatusLine::File, "");
    m_surface.SetStatusLine(StatusLine::Speed, "Download success!! Please Wait");
    return true;
}

// Two copies of the program never write into the same folder: the second
// says so and leaves every file as it is.
bool CInstallDownloader::LockFolder()
{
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
    const std::string versionFolder = LocalPath(m_strVersion);
    // Files are never written through a link, and a folder that is one is not entered.
    if (platform::IsSymlink(versionFolder)) {
        m_surface.ShowMessage(std::string(LoadResString(IDS_VERSION_FOLDER_LINK)) + "\n" + versionFolder,
                              LoadResString(IDS_VERIFICATION_ERROR), MessageButtons::Ok);
        return false;
    }
    if (platform::PathExists(LocalPath(m_strVersion + "/" + m_strInstallFileName))) {
        // Only the Cancel button deletes: Escape or closing the box continues,
        // and every file is checked against its hash anyway.
        const MessageAnswer answer = m_surface.ShowMessage(LoadResString(IDS_CONTINUE_DOWNLOAD), "Confirm",
                                                           MessageButtons::ContinueOrStartOver);
        if (m_surface.IsStopRequested())
            return false;  // a box closed by the stop request is no answer
        m_bResume = answer != MessageAnswer::Cancel;
        if (!m_bResume)
            EmptyFolderTree(versionFolder);
    }
    if (!platform::PathExists(versionFolder))
        platform::CreateDirectory(versionFolder);
    return true;
}

bool CInstallDownloader::FetchPackageFile(const std::string& name, int failureTextId)
{
    PackageFile file;
    file.name = name;
    file.localName = m_strVersion + "/" + name;
    for (const std::string& base : m_baseUrls)
        file.urls.push_back(base + "/" + m_strVersion + "/" + UrlSegment(name));
    if (m_bSigned) {
        file.sha256 = m_description.hashes.at(name);
        file.size = m_description.sizes.at(name);
    }
    const Fetched fetched = FetchFile(file);
    if (fetched == Fetched::Ok)
        return true;
    if (name == m_strInstallFileName)
        m_surface.SetStatusLine(StatusLine::File, "File download : " + m_strInstallFileName);
    if (fetched == Fetched::Failed && !m_surface.IsStopRequested())
        m_surface.ShowMessage(LoadResString(failureTextId), LoadResString(IDS_FILE_DOWNLOAD_ERROR),
                              MessageButtons::Ok);
    return false;
}

int CInstallDownloader::LaunchSourceFolder() const
{
    return OpenVersionFolder(m_strDownloadFolder, m_strVersion);
}

std::optional<std::string> CInstallDownloader::PrepareLaunch()
{
    // Private folders of runs a day old have long handed over their installer.
    constexpr std::int64_t kStaleSeconds = 24 * 60 * 60;
    CLaunchFolder::RemoveStale(m_strDownloadFolder, std::time(nullptr), kStaleSeconds);

    std::vector<CLaunchFolder::File> files;
    files.push_back({m_strInstallFileName, {}});
    for (int i = 1; i <= m_nDataZipNum; ++i)
        files.push_back({PartName(i), {}});
    if (m_bSigned) {
        for (CLaunchFolder::File& file : files)
            file.sha256 = m_description.hashes.at(file.name);
    }

    const int versionFolder = LaunchSourceFolder();
    CLaunchFolder launch;
    CLaunchFolder::Result result = CLaunchFolder::Result::Unreadable;
    if (versionFolder >= 0) {
        std::string shown;
        result = launch.Prepare(m_strDownloadFolder, versionFolder, files, [&](const std::string& name) {
            if (name != shown)
                m_surface.SetStatusLine(StatusLine::File, "Checking : " + (shown = name));
            return !m_surface.IsStopRequested();
        });
        ::close(versionFolder);
    }
    m_surface.SetStatusLine(StatusLine::File, "");
    if (result == CLaunchFolder::Result::Ok)
        return launch.Folder() + "/" + m_strInstallFileName;
    if (result == CLaunchFolder::Result::Stopped)
        return std::nullopt;  // the user closed the window; no box

    const std::string path = LocalPath(
        m_strVersion + "/" + (launch.FailedFile().empty() ? m_strInstallFileName : launch.FailedFile()));
    if (result == CLaunchFolder::Result::NotLinked) {
        m_surface.ShowMessage(std::string(LoadResString(IDS_LAUNCH_FOLDER_FAILED)) + "\n" + path + "\n(" +
                                  launch.ErrorText() + ")",
                              LoadResString(IDS_VERIFICATION_ERROR), MessageButtons::Ok);
    } else if (m_bSigned) {
        ShowRejected(path, m_description.sizes.at(launch.FailedFile().empty() ? m_strInstallFileName
                                                                              : launch.FailedFile()));
    } else {
        m_surface.ShowMessage(std::string(LoadResString(IDS_FILE_OPEN_FAILED)) + "\n" + path,
                              LoadResString(IDS_VERIFICATION_ERROR), MessageButtons::Ok);
    }
    return std::nullopt;
}
