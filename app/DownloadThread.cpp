// The worker thread that runs the download, and the launch of the installer it leaves.
#include "ZQ3InstallDownloaderDlg.h"

#include <system_error>

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "MessageBox.h"
#include "StringTable.h"

void CZQ3InstallDownloaderDlg::StartDownloadThread()
{
    {
        std::lock_guard<std::mutex> lock(m_workerMutex);
        if (m_bWorkerRunning || m_downloadThread.joinable() || IsStopRequested())
            return;
        // Marked before the thread exists, so its end can never come first.
        m_bWorkerRunning = true;
    }
    m_bPauseOffered = true;
    ShowPauseState();
    try {
        m_downloadThread = std::thread(&CZQ3InstallDownloaderDlg::DownloadThreadProc, this);
    } catch (const std::system_error&) {
        {
            std::lock_guard<std::mutex> lock(m_workerMutex);
            m_bWorkerRunning = false;
        }
        m_bPauseOffered = false;
        ShowPauseState();
        PostQuitMessage();  // no thread, no download: end without a word
    }
}

void CZQ3InstallDownloaderDlg::DownloadThreadProc()
{
    std::optional<std::string> installerPath;
    const bool complete = m_pDownloader && m_pDownloader->Run();
    QMetaObject::invokeMethod(
        this, [this] { OnTransfersEnded(); }, Qt::QueuedConnection);
    if (complete)
        installerPath = m_pDownloader->PrepareLaunch();
    if (!installerPath && IsStopRequested())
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

void CZQ3InstallDownloaderDlg::OnTransfersEnded()
{
    // A pause asked for after the loop's last look was never held: the run went on.
    m_runControl.Resume();
    m_bPauseOffered = false;
    ShowPauseState();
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
    if (TakeWorkerEnd(installerPath)) {
        // A failure has said so in its box, which told the user already.
        TellTheUser(QStringLiteral("ZQ3InstallDownloader"),
                    QString::fromUtf8(LoadResString(IDS_NOTICE_COMPLETE)));
        LaunchInstaller(installerPath);
    } else if (m_bQuitWithWorker)
        PostQuitMessage();
}

bool CZQ3InstallDownloaderDlg::LaunchInstaller(const std::string& installerPath)
{
    const QString path = QString::fromStdString(installerPath);
    switch (m_hooks.chooseRunner(path)) {
    case InstallerRunner::DesktopHandler:
        StartHandOver(HandOverStep::Desktop, path);
        break;
    case InstallerRunner::Wine:
        StartHandOver(HandOverStep::Wine, path);
        break;
    case InstallerRunner::Nobody:
        ShowNeedsWine(path);
        break;
    }
    return m_bFinished || m_bHandingOver;
}

// The program given the installer is watched, the window up, so that a failure right at the
// start is reported instead of ending the program as if all were well.
void CZQ3InstallDownloaderDlg::StartHandOver(HandOverStep step, const QString& installerPath)
{
    m_bHandingOver = true;
    m_nExitCode = kExitInstallerStarted;  // a close while it is watched leaves it running
    SetStatusLine(StatusLine::Speed, LoadResString(IDS_ST_STARTING));
    QPointer<CZQ3InstallDownloaderDlg> self(this);
    HandOverDone done = [self, step, installerPath](const HandOverResult& result) {
        if (self)
            self->OnHandOver(step, installerPath, result);
    };
    if (step == HandOverStep::Desktop)
        m_hooks.openFile(installerPath, std::move(done));
    else
        m_hooks.startWine(installerPath, std::move(done));
}

void CZQ3InstallDownloaderDlg::OnHandOver(HandOverStep step, const QString& installerPath,
                                          const HandOverResult& result)
{
    m_bHandingOver = false;
    if (result.Succeeded()) {
        m_nExitCode = kExitInstallerStarted;
        SetStatusLine(StatusLine::Speed, LoadResString(IDS_ST_STARTED));
        m_bFinished = true;  // the application's idle handler ends the program
        return;
    }
    m_nExitCode = kExitFailed;
    SetStatusLine(StatusLine::Speed, LoadResString(IDS_ST_NOT_STARTED));
    switch (step) {
    case HandOverStep::Desktop:
        // A handler that fails counts as none.
        StartHandOver(HandOverStep::WineAfterDesktop, installerPath);
        return;
    case HandOverStep::WineAfterDesktop:
        if (result.state == HandOverResult::State::NotStarted)
            ShowNeedsWine(installerPath);
        else
            ShowWineFailure(installerPath, result);
        return;
    case HandOverStep::Wine:
        if (result.state == HandOverResult::State::NotStarted)
            ShowLaunchBox(QString::fromUtf8(LoadResString(IDS_INSTALLER_OPEN_FAILED)), installerPath, false);
        else
            ShowWineFailure(installerPath, result);
        return;
    }
}

// Nothing can run the installer: the box and the status line say where it is and what it needs.
void CZQ3InstallDownloaderDlg::ShowNeedsWine(const QString& installerPath)
{
    SetStatusLine(StatusLine::Speed,
                  LoadResString(IDS_ST_INSTALL_WINE) + QFileInfo(installerPath).absolutePath().toStdString());
    ShowLaunchBox(QString::fromUtf8(LoadResString(IDS_INSTALLER_NEEDS_WINE)), installerPath, true);
}

void CZQ3InstallDownloaderDlg::ShowWineFailure(const QString& installerPath, const HandOverResult& result)
{
    QString text = QString::fromUtf8(LoadResString(IDS_WINE_FAILED)) + QStringLiteral("\n") +
                   QFileInfo(installerPath).fileName();
    if (!result.strOutput.isEmpty())
        text += QStringLiteral("\n\n") + QString::fromUtf8(LoadResString(IDS_WINE_OUTPUT)) +
                QStringLiteral("\n") + result.strOutput;
    text += QStringLiteral("\n\n");
    if (IsWine32Missing(result.strOutput))
        text += QString::fromUtf8(LoadResString(IDS_WINE32_MISSING)) +
                QStringLiteral(
                    "\nsudo dpkg --add-architecture i386 && sudo apt update && sudo apt install wine32");
    else
        text += QString::fromUtf8(LoadResString(IDS_WINE_FAILED_HINT));
    ShowLaunchBox(text, installerPath, true);
}

void CZQ3InstallDownloaderDlg::ShowLaunchBox(const QString& text, const QString& installerPath,
                                             bool offerFolder)
{
    // Ends with the installer's path, so the user can start it by hand.
    QMessageBox* box =
        CreateMessageBox(this, QStringLiteral("ZQ3InstallDownloader"),
                         text + QStringLiteral("\n\n") + installerPath, QMessageBox::Ok, Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (offerFolder) {
        QAbstractButton* openFolder =
            box->addButton(QString::fromUtf8(LoadResString(IDS_OPEN_FOLDER)), QMessageBox::ActionRole);
        const QString folder = QFileInfo(installerPath).absolutePath();
        QObject::connect(openFolder, &QAbstractButton::clicked, this, [this, folder, installerPath] {
            QPointer<CZQ3InstallDownloaderDlg> self(this);
            m_hooks.openFolder(folder, [self, folder, installerPath](const HandOverResult& result) {
                // Nothing opened: say so, and keep the path in view.
                if (self && !result.Succeeded())
                    self->ShowLaunchBox(QString::fromUtf8(LoadResString(IDS_OPEN_FOLDER_FAILED)) +
                                            QStringLiteral("\n") + folder,
                                        installerPath, false);
            });
        });
    }
    m_pLaunchFailureBox = box;
    box->show();
}
