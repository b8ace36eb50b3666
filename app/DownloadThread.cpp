// The worker thread that runs the download, and the launch of the installer it leaves.
#include "ZQ3InstallDownloaderDlg.h"

#include <system_error>

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "DownloadPaths.h"
#include "MessageBox.h"
#include "StringTable.h"

void CZQ3InstallDownloaderDlg::StartDownloadThread()
{
    {
        std::lock_guard<std::mutex> lock(m_workerMutex);
        if (m_bWorkerRunning || g_hDownloadThread.joinable() || m_bStopRequested)
            return;
        // Marked before the thread exists, so its end can never come first.
        m_bWorkerRunning = true;
    }
    try {
        g_hDownloadThread = std::thread(&CZQ3InstallDownloaderDlg::DownloadThreadProc, this);
    } catch (const std::system_error&) {
        {
            std::lock_guard<std::mutex> lock(m_workerMutex);
            m_bWorkerRunning = false;
        }
        PostQuitMessage();  // no thread, no download: end without a word
    }
}

void CZQ3InstallDownloaderDlg::DownloadThreadProc()
{
    std::optional<std::string> installerPath;
    if (m_pDownloader && m_pDownloader->Run() && m_pDownloader->VerifyInstaller())
        installerPath = InstallerPath(m_strDownloadFolder, m_pDownloader->GetVersionString(),
                                      m_pDownloader->GetInstallFileName());
    else if (IsStopRequested())
        m_nExitCode = kExitCancelled;  // the user stopped it; an error ends it failed
    {
        std::lock_guard<std::mutex> lock(m_workerMutex);
        m_bWorkerRunning = false;
        m_bWorkerEndPending = true;
        m_strInstallerToLaunch = std::move(installerPath);
    }
    // Wakes the UI thread, which launches the installer and so ends the program.
    QMetaObject::invokeMethod(
        this, [this] { OnWorkerEnded(); }, Qt::QueuedConnection);
}

bool CZQ3InstallDownloaderDlg::TakeWorkerEnd(std::string& installerPath)
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    if (!m_bWorkerEndPending)
        return false;
    m_bWorkerEndPending = false;
    if (!m_strInstallerToLaunch)
        return false;
    installerPath = std::move(*m_strInstallerToLaunch);
    m_strInstallerToLaunch.reset();
    return true;
}

void CZQ3InstallDownloaderDlg::OnWorkerEnded()
{
    // A failed or stopped run leaves the window up until the close button.
    std::string installerPath;
    if (TakeWorkerEnd(installerPath))
        LaunchInstaller(installerPath);
}

bool CZQ3InstallDownloaderDlg::LaunchInstaller(const std::string& installerPath)
{
    const QString path = QString::fromStdString(installerPath);
    bool started = false;
    switch (m_hooks.chooseRunner(path)) {
    case InstallerRunner::DesktopHandler:
        // The desktop's own "open" for the file: the path is never part of a command line.
        started = m_hooks.openFile(path);
        break;
    case InstallerRunner::Wine:
        started = m_hooks.startWine(path);
        break;
    case InstallerRunner::Nobody:
        ShowLaunchBox(IDS_INSTALLER_NEEDS_WINE, path, true);
        return false;
    }
    if (started) {
        m_nExitCode = kExitInstallerStarted;
        m_bFinished = true;  // the application's idle handler ends the program
        return true;
    }
    ShowLaunchBox(IDS_INSTALLER_OPEN_FAILED, path, false);
    return false;
}

void CZQ3InstallDownloaderDlg::ShowLaunchBox(int textId, const QString& installerPath, bool offerFolder)
{
    // Ends with the installer's path, so the user can start it by hand.
    QMessageBox* box =
        CreateMessageBox(this, QStringLiteral("ZQ3InstallDownloader"),
                         QString::fromUtf8(LoadResString(textId)) + QStringLiteral("\n\n") + installerPath,
                         QMessageBox::Ok, Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (offerFolder) {
        QAbstractButton* openFolder =
            box->addButton(QString::fromUtf8(LoadResString(IDS_OPEN_FOLDER)), QMessageBox::ActionRole);
        const QString folder = QFileInfo(installerPath).absolutePath();
        QObject::connect(openFolder, &QAbstractButton::clicked, this,
                         [this, folder] { m_hooks.openFile(folder); });
    }
    m_pLaunchFailureBox = box;
    box->show();
}
