#include "InstallDownloader.h"

#include <csignal>
#include <cstdio>

#include <curl/curl.h>

#include "FileSystem.h"
#include "Ini.h"
#include "MinisignVerifier.h"
#include "Sha256.h"
#include "StringTable.h"

const char* const g_pszLanguageNames[5] = {"English", "Korean", "Chinese", "Thailand", "Turkey"};

namespace {
constexpr char kInstallInfoName[] = "InstallDownInfo.ini";
constexpr char kSignatureSuffix[] = ".minisig";
constexpr char kDefaultInstallFileName[] = "ZQ3Setup_Download.exe";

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
                                       CStatusSurface& surface, const std::string& host,
                                       const std::string& publicKey)
    : m_nLanguage(language),
      m_nInstallType(installType),
      m_strDownloadFolder(downloadFolder),
      m_strBaseUrl("http://" + host + (installType == 1 ? "/ZQ3InstallDownload" : "")),
      m_surface(surface),
      m_strPublicKey(publicKey),
      m_bHashFiles(!publicKey.empty())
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
    if (m_bHashFiles) {
        m_fileHashes.clear();
        m_fileHashes[m_strInstallFileName] = ini.GetString("SHA256", m_strInstallFileName.c_str(), "");
        for (int i = 1; i <= m_nDataZipNum; ++i)
            m_fileHashes[PartName(i)] = ini.GetString("SHA256", PartName(i).c_str(), "");
    }
    platform::DeleteFile(path);
    // The name comes from the server and becomes a path: it must stay inside the version folder.
    return IsPlainFileName(m_strInstallFileName);
}

// The description file is only read once the publisher's signature over it
// has been checked; without one nothing more is fetched.
bool CInstallDownloader::VerifyInstallInfo()
{
    const std::string path = LocalPath(kInstallInfoName);
    std::string signature;
    long status = 0;
    int textId = IDS_SIGNATURE_BAD;
    std::string detail;
    if (!FetchText(m_strBaseUrl + "/" + kInstallInfoName + kSignatureSuffix, CMinisignVerifier::kMaxSignatureTextSize,
                   signature, status)) {
        if (m_surface.IsStopRequested())
            return false;
        const bool missing = status == 404 || status == 410;
        textId = missing ? IDS_SIGNATURE_MISSING : IDS_INSTALL_INFO_DOWNLOAD_FAILED;
        detail = "HTTP " + std::to_string(status);
    } else {
        const SignatureCheck check = VerifyDetachedSignatureFile(m_strPublicKey, path, signature);
        if (check == SignatureCheck::Ok)
            return true;
        if (check == SignatureCheck::Malformed)
            textId = IDS_SIGNATURE_MISSING;
        detail = SignatureCheckText(check);
    }
    platform::DeleteFile(path);
    m_surface.ShowMessage(std::string(LoadResString(textId)) + "\n(" + detail + ")",
                          LoadResString(IDS_VERIFICATION_ERROR), MessageButtons::Ok);
    return false;
}

bool CInstallDownloader::MatchesPublishedHash(const std::string& localName) const
{
    const std::string name = localName.substr(localName.rfind('/') + 1);
    const auto published = m_fileHashes.find(name);
    return published != m_fileHashes.end() && Sha256Equal(published->second, m_strLastSha256);
}

// Tells a file cut short apart from one whose bytes differ.
void CInstallDownloader::ShowRejected(const std::string& localName, std::int64_t expectedSize)
{
    const std::string path = LocalPath(localName);
    const int textId = platform::FileSize(path).value_or(0) < expectedSize ? IDS_FILE_INCOMPLETE : IDS_FILE_ALTERED;
    m_surface.ShowMessage(std::string(LoadResString(textId)) + "\n" + path, LoadResString(IDS_VERIFICATION_ERROR),
                          MessageButtons::Ok);
}

// A file that does not match its published hash is fetched once more whole;
// the second mismatch ends the run.
CInstallDownloader::Fetched CInstallDownloader::DownloadVerifiedFile(const std::string& url,
                                                                     const std::string& localName)
{
    if (!DownloadFile(url, localName))
        return Fetched::Failed;
    if (!m_bHashFiles || MatchesPublishedHash(localName))
        return Fetched::Ok;
    const bool resume = m_bResume;
    m_bResume = false;
    const bool fetched = DownloadFile(url, localName);
    m_bResume = resume;
    if (!fetched)
        return Fetched::Failed;
    if (MatchesPublishedHash(localName))
        return Fetched::Ok;
    ShowRejected(localName, m_llLastExpectedSize);
    return Fetched::Rejected;
}

bool CInstallDownloader::VerifyInstaller()
{
    if (!m_bHashFiles)
        return true;
    const std::string installerName = m_strVersion + "/" + m_strInstallFileName;
    std::string error;
    if (!Sha256File(LocalPath(installerName), m_strLastSha256, error))
        m_strLastSha256.clear();
    if (MatchesPublishedHash(installerName))
        return true;
    ShowRejected(installerName, m_llInstallerSize);
    return false;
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
    if (m_bHashFiles && !VerifyInstallInfo()) {
        CleanupCurl();
        return false;
    }
    if (!ReadInstallInfo()) {
        m_surface.ShowMessage(LoadResString(IDS_INSTALL_INFO_READ_FAILED), "INI file open Error",
                              MessageButtons::Ok);
        CleanupCurl();
        return false;
    }
    for (const auto& [name, hash] : m_fileHashes) {
        if (!IsSha256Hex(hash)) {
            m_surface.ShowMessage(std::string(LoadResString(IDS_FILE_HASH_MISSING)) + "\n" + name,
                                  LoadResString(IDS_VERIFICATION_ERROR), MessageButtons::Ok);
            CleanupCurl();
            return false;
        }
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
        // Only the Cancel button deletes: Escape or closing the box continues.
        const MessageAnswer answer =
            m_surface.ShowMessage(LoadResString(IDS_CONTINUE_DOWNLOAD), "Confirm", MessageButtons::OkCancel);
        m_bResume = answer != MessageAnswer::Cancel;
        // A box closed by the stop request is no answer: the earlier download stays.
        if (m_surface.IsStopRequested()) {
            CleanupCurl();
            return false;
        }
        if (!m_bResume)
            EmptyFolderTree(versionFolder);
    }
    if (!platform::PathExists(versionFolder))
        platform::CreateDirectory(versionFolder);

    const Fetched installer = DownloadVerifiedFile(
        m_strBaseUrl + "/" + m_strVersion + "/" + UrlSegment(m_strInstallFileName), installerName);
    m_llInstallerSize = m_llLastExpectedSize;
    if (installer != Fetched::Ok) {
        m_surface.SetStatusLine(StatusLine::File, "File download : " + m_strInstallFileName);
        if (installer == Fetched::Failed && !m_surface.IsStopRequested())
            m_surface.ShowMessage(LoadResString(IDS_INSTALL_INFO_DOWNLOAD_FAILED),
                                  LoadResString(IDS_FILE_DOWNLOAD_ERROR), MessageButtons::Ok);
        CleanupCurl();
        return false;
    }

    for (int i = 1; i <= m_nDataZipNum; ++i) {
        const std::string name = PartName(i);
        std::snprintf(line, sizeof line, "File download : %s ( %d/%d )", name.c_str(), i, m_nDataZipNum);
        m_surface.SetStatusLine(StatusLine::File, line);
        const Fetched part = DownloadVerifiedFile(m_strBaseUrl + "/" + m_strVersion + "/" + name,
                                                  m_strVersion + "/" + name);
        if (part != Fetched::Ok) {
            if (part == Fetched::Failed && !m_surface.IsStopRequested())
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
