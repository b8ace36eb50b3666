#include "InstallDownloader.h"

#include <csignal>
#include <cstdio>

#include <curl/curl.h>

#include "FileSystem.h"
#include "Ini.h"
#include "StringTable.h"

const char* const g_pszLanguageNames[5] = {"English", "Korean", "Chinese", "Thailand", "Turkey"};

namespace {
constexpr char kInstallInfoName[] = "InstallDownInfo.ini";
constexpr char kDefaultInstallFileName[] = "ZQ3Setup_Download.exe";

std::string PartName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "Data.7z.%03d", i);
    return name;
}
}  // namespace

const char* DefaultPackageHost()
{
    return PACKAGE_HOST;
}

CInstallDownloader::CInstallDownloader(const std::string& downloadFolder, int installType, int language,
                                       CStatusSurface& surface, const std::string& host)
    : m_nLanguage(language),
      m_nInstallType(installType),
      m_strDownloadFolder(downloadFolder),
      m_strBaseUrl("http://" + host + (installType == 1 ? "/ZQ3InstallDownload" : "")),
      m_surface(surface)
{
}

std::string CInstallDownloader::LocalPath(const std::string& localName) const
{
    return m_strDownloadFolder + "/" + localName;
}

bool CInstallDownloader::InitCurl()
{
    // A file-size limit must fail the write with EFBIG, not kill the process.
    std::signal(SIGXFSZ, SIG_IGN);
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK)
        return false;
    m_bCurlReady = true;
    return true;
}

void CInstallDownloader::CleanupCurl()
{
    if (!m_bCurlReady)
        return;
    curl_global_cleanup();
    m_bCurlReady = false;
}

bool CInstallDownloader::ReadInstallInfo()
{
    const std::string path = LocalPath(kInstallInfoName);
    if (!platform::PathExists(path))
        return false;
    CIni ini;
    ini.SetFile(path, false);
    m_nVersion = ini.GetInt("INFO", "VERSION", 0);
    m_nDataZipNum = ini.GetInt("INFO", "DATA_ZIP_NUM", 0);
    m_strInstallFileName = ini.GetString("INFO", "INSTALL_FILE_NAME", kDefaultInstallFileName);
    platform::DeleteFile(path);
    // The name comes from the server and becomes a path: it must stay inside the version folder.
    return IsPlainFileName(m_strInstallFileName);
}

bool CInstallDownloader::Run()
{
    if (!InitCurl())
        return false;

    if (!DownloadFile(m_strBaseUrl + "/" + kInstallInfoName, kInstallInfoName)) {
        if (!m_surface.IsStopRequested())
            m_surface.ShowMessage(LoadResString(IDS_INSTALL_INFO_DOWNLOAD_FAILED),
                                  LoadResString(IDS_FILE_DOWNLOAD_ERROR), MessageButtons::Ok);
        CleanupCurl();
        return false;
    }
    if (!ReadInstallInfo()) {
        m_surface.ShowMessage(LoadResString(IDS_INSTALL_INFO_READ_FAILED), "INI file open Error",
                              MessageButtons::Ok);
        CleanupCurl();
        return false;
    }

    const bool knownLanguage = m_nLanguage >= 0 && m_nLanguage < 5;
    char line[256];
    std::snprintf(line, sizeof line, "Language : %s ( %d )",
                  knownLanguage ? g_pszLanguageNames[m_nLanguage] : "", m_nVersion);
    m_surface.SetStatusLine(StatusLine::Info, line);
    m_strVersion = std::to_string(m_nVersion);

    const std::string versionFolder = LocalPath(m_strVersion);
    const std::string installerName = m_strVersion + "/" + m_strInstallFileName;
    if (platform::PathExists(LocalPath(installerName))) {
        m_bResume = m_surface.ShowMessage(LoadResString(IDS_CONTINUE_DOWNLOAD), "Confirm",
                                          MessageButtons::OkCancel) == MessageAnswer::Ok;
        if (!m_bResume)
            EmptyFolderTree(versionFolder);
    }
    if (!platform::PathExists(versionFolder))
        platform::CreateDirectory(versionFolder);

    if (!DownloadFile(m_strBaseUrl + "/" + installerName, installerName)) {
        m_surface.SetStatusLine(StatusLine::File, "File download : " + m_strInstallFileName);
        if (!m_surface.IsStopRequested())
            m_surface.ShowMessage(LoadResString(IDS_INSTALL_INFO_DOWNLOAD_FAILED),
                                  LoadResString(IDS_FILE_DOWNLOAD_ERROR), MessageButtons::Ok);
        CleanupCurl();
        return false;
    }

    for (int i = 1; i <= m_nDataZipNum; ++i) {
        const std::string name = PartName(i);
        std::snprintf(line, sizeof line, "File download : %s ( %d/%d )", name.c_str(), i, m_nDataZipNum);
        m_surface.SetStatusLine(StatusLine::File, line);
        if (!DownloadFile(m_strBaseUrl + "/" + m_strVersion + "/" + name, m_strVersion + "/" + name)) {
            if (!m_surface.IsStopRequested())
                m_surface.ShowMessage(LoadResString(IDS_DATA_DOWNLOAD_FAILED),
                                      LoadResString(IDS_FILE_DOWNLOAD_ERROR), MessageButtons::Ok);
            CleanupCurl();
            return false;
        }
    }

    CleanupCurl();
    m_surface.SetStatusLine(StatusLine::File, "");
    m_surface.SetStatusLine(StatusLine::Speed, "Download success!! Please Wait");
    return true;
}
