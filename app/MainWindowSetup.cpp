// Assembling the program inside the main window's creation: controls, status lines, the
// proposed folder, the options dialog, and on confirmation the job and the worker.
#include "ZQ3InstallDownloaderDlg.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QRegion>
#include <QShortcut>
#include <QStandardPaths>

#include "DownloadPaths.h"
#include "FileSystem.h"
#include "HoverButtonCtl.h"
#include "KoreanFont.h"
#include "MacProgressCtrl.h"
#include "SelectLangDlg.h"
#include "StatusLineLabel.h"

namespace {

// Windows-style rectangle: right and bottom are exclusive.
QRect RectFromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

CZQ3InstallDownloaderDlg::SetupChoice RunSelectLangDlg(const std::string& proposedFolder)
{
    CSelectLangDlg dialog(nullptr);
    dialog.SetFolder(proposedFolder);
    CZQ3InstallDownloaderDlg::SetupChoice choice;
    choice.nResult = dialog.DoModal();
    if (choice.nResult == CZQ3InstallDownloaderDlg::kIdOk) {
        choice.nInstallType = dialog.IsLiteInstall();
        choice.nLanguage = dialog.GetLanguage();
        choice.strFolder = dialog.GetFolder();
    }
    return choice;
}

}  // namespace

CZQ3InstallDownloaderDlg::Hooks CZQ3InstallDownloaderDlg::DefaultHooks() const
{
    Hooks hooks;
    hooks.runSetupDialog = RunSelectLangDlg;
    hooks.makeJob = [source = m_packageSource](const std::string& folder, int installType, int language,
                                               CStatusSurface& surface) {
        return std::unique_ptr<CDownloadJob>(new CInstallDownloadJob(
            folder, installType, language, surface, source.host, source.publicKey, source.limits));
    };
    hooks.chooseRunner = [](const QString& installerPath) { return ChooseInstallerRunner(installerPath); };
    hooks.openFile = [](const QString& path, HandOverDone done) {
        OpenWithDesktop(path, kHandOverWatchMs, std::move(done));
    };
    hooks.startWine = [](const QString& path, HandOverDone done) {
        StartWithWine(path, kHandOverWatchMs, std::move(done));
    };
    // A file manager that opens the folder returns at once or stays; an opener that fails does so
    // within moments.
    hooks.openFolder = [](const QString& folder, HandOverDone done) {
        OpenWithDesktop(folder, 10000, std::move(done));
    };
    // Queued, so that a quit asked for before the event loop runs still ends it once it starts.
    hooks.postQuit = [] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    };
    return hooks;
}

int CZQ3InstallDownloaderDlg::OnCreate()
{
    m_pProgress = new CMacProgressCtrl(this);
    m_pProgress->setGeometry(RectFromEdges(0, 306, 545, 316));
    m_pProgress->SetCaptionFont(9, kGulimFace);
    m_pProgress->SetFillBitmap(QStringLiteral(":/res/140.png"));
    m_pProgress->SetRange(0, 100);
    // Only the bar's strip shows and takes the mouse; a press there never drags the window.
    m_pProgress->setMask(QRegion(RectFromEdges(8, 1, 536, 9)));
    m_pProgress->setAttribute(Qt::WA_NoMousePropagation);
    m_pProgress->setAccessibleName(QStringLiteral("Download progress"));
    m_pProgress->show();
    UpdateProgress(0, "");

    // Before the close button, so that Tab reaches it first.
    m_pPauseButton = new CHoverButtonCtl(this);
    m_pPauseButton->setGeometry(RectFromEdges(489, 11, 510, 33));
    ShowPauseState();
    m_pPauseButton->show();
    QObject::connect(m_pPauseButton, &CHoverButtonCtl::clicked, this, [this] { OnPauseButton(); });
    // Space and P anywhere in the window (the focused close button no longer takes Space); a
    // disabled button ignores them. Boxes are windows of their own and keep their Space.
    auto* pauseKeys = new QShortcut(this);
    pauseKeys->setKeys({QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_P)});
    pauseKeys->setContext(Qt::WindowShortcut);
    QObject::connect(pauseKeys, &QShortcut::activated, m_pPauseButton, &QAbstractButton::click);

    m_pCloseButton = new CHoverButtonCtl(this);
    m_pCloseButton->setGeometry(RectFromEdges(512, 11, 533, 33));
    m_pCloseButton->LoadStateBitmaps(QStringLiteral(":/res/142.png"), QStringLiteral(":/res/141.png"),
                                     QStringLiteral(":/res/144.png"), QStringLiteral(":/res/143.png"));
    m_pCloseButton->setAccessibleName(QStringLiteral("Close"));
    m_pCloseButton->show();
    QObject::connect(m_pCloseButton, &CHoverButtonCtl::clicked, this, [this] { OnCloseButton(); });

    m_rcInfoLine = RectFromEdges(12, 259, 320, 381);
    m_rcFileLine = RectFromEdges(12, 275, 320, 387);
    m_rcSpeedLine = RectFromEdges(12, 291, 320, 393);
    // The painted rectangles reach far below their text; the stand-ins cover one line each.
    const int lineHeight = QFontMetrics(m_fontStatus).height();
    for (StatusLine line : {StatusLine::Info, StatusLine::File, StatusLine::Speed}) {
        CStatusLineLabel*& label = LineLabel(line);
        label = new CStatusLineLabel(this);
        label->setGeometry(LineRect(line).left(), LineRect(line).top(), LineRect(line).width(), lineHeight);
        label->show();
    }

    SetDefaultDownloadFolder();

    const SetupChoice choice = m_hooks.runSetupDialog(m_strDownloadFolder);
    if (choice.nResult == kIdOk) {
        m_strDownloadFolder = choice.strFolder;
        if (!m_pDownloader)
            m_pDownloader =
                m_hooks.makeJob(m_strDownloadFolder, choice.nInstallType, choice.nLanguage, *this);
        StartDownloadThread();
    } else if (choice.nResult == kIdCancel) {
        m_nExitCode = kExitCancelled;
        PostQuitMessage();
    }
    return 0;
}

void CZQ3InstallDownloaderDlg::SetDefaultDownloadFolder()
{
    const auto location = [](QStandardPaths::StandardLocation which) {
        return QStandardPaths::writableLocation(which).toStdString();
    };
    std::string folder;
    if (std::getenv("HOME")) {
        folder = ChooseDownloadFolder(location(QStandardPaths::DesktopLocation),
                                      location(QStandardPaths::DownloadLocation),
                                      location(QStandardPaths::HomeLocation));
    } else if (const std::string home = platform::UserHomeFolder(); !home.empty()) {
        // Without HOME the standard locations all come down to "/"; the user database knows better.
        folder = ChooseDownloadFolder(home + "/Desktop", home + "/Downloads", home);
    }
    if (!folder.empty())
        m_strDownloadFolder = folder;
}
