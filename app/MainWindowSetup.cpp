// Assembling the program inside the main window's creation: controls, status lines, the
// proposed folder, the options dialog, and on confirmation the job and the worker.
#include "ZQ3InstallDownloaderDlg.h"

#include <algorithm>
#include <cstdlib>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QRegion>
#include <QShortcut>
#include <QStandardPaths>

#include "DesktopNotice.h"
#include "DownloadPaths.h"
#include "FileSystem.h"
#include "HoverButtonCtl.h"
#include "KoreanFont.h"
#include "LastChoices.h"
#include "MacProgressCtrl.h"
#include "PackageLookUp.h"
#include "RateLimitBox.h"
#include "SelectLangDlg.h"
#include "StatusLineLabel.h"
#include "StringTable.h"

namespace {

// Windows-style rectangle: right and bottom are exclusive.
QRect RectFromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

constexpr int kStatusLineRight = 452;

}  // namespace

// The dialog proposes the last run's choices (a remembered folder that is gone gives way to
// today's proposal) and the command line's speed limit over the remembered one; OK keeps them.
CZQ3InstallDownloaderDlg::SetupChoice
CZQ3InstallDownloaderDlg::RunSetupDialog(const std::string& proposedFolder, const PackageSource& source,
                                         const std::string& statePath, PackageProbe probe)
{
    const LastChoices last = LastChoices::Read(statePath);
    CSelectLangDlg dialog(nullptr);
    const bool folderThere = last.strFolder && QFileInfo(QString::fromStdString(*last.strFolder)).isDir();
    dialog.SetFolder(folderThere ? *last.strFolder : proposedFolder);
    dialog.ProposeInstallType(last.installType.value_or(InstallType::Lite));
    if (last.language)
        dialog.ProposeLanguage(*last.language);
    dialog.SetShareWithNetwork(last.bShareWithNetwork.value_or(false));
    dialog.SetRateLimit(source.limits.llMaxBytesPerSecond > 0 ? source.limits.llMaxBytesPerSecond
                                                              : last.llRateLimit.value_or(0));
    dialog.SetPackageProbe(std::move(probe));
    SetupChoice choice;
    choice.nResult = dialog.DoModal();
    if (choice.nResult == kIdOk) {
        choice.installType = dialog.GetInstallType();
        choice.language = dialog.GetLanguage();
        choice.strFolder = dialog.GetFolder();
        choice.llRateLimit = dialog.GetRateLimit();
        choice.bShareWithNetwork = dialog.ShareWithNetwork();
        LastChoices kept;
        kept.language = choice.language;
        kept.installType = choice.installType;
        kept.strFolder = choice.strFolder;
        kept.llRateLimit = choice.llRateLimit;
        kept.bShareWithNetwork = choice.bShareWithNetwork;
        kept.Write(statePath);  // a choice not kept is proposed afresh next time, nothing worse
    }
    return choice;
}

CZQ3InstallDownloaderDlg::Hooks CZQ3InstallDownloaderDlg::DefaultHooks() const
{
    Hooks hooks;
    hooks.runSetupDialog = [source = m_packageSource](const std::string& proposedFolder) {
        return RunSetupDialog(proposedFolder, source, LastChoices::DefaultPath(),
                              MakePackageProbe(source, PackageLanguage::Korean));
    };
    hooks.rememberRateLimit = [](std::int64_t bytesPerSecond) {
        const std::string path = LastChoices::DefaultPath();
        LastChoices kept = LastChoices::Read(path);
        kept.llRateLimit = bytesPerSecond;
        kept.Write(path);
    };
    hooks.notify = [](const QString& summary, const QString& body) {
        SendDesktopNotice(QDBusConnection::sessionBus(), summary, body);
    };
    hooks.makeJob = [source = m_packageSource](const JobChoice& choice, CStatusSurface& surface) {
        return std::unique_ptr<CDownloadJob>(
            new CInstallDownloadJob(choice, surface, source.host, source.publicKey, source.limits));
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
    m_pProgress->setAccessibleName(QString::fromUtf8(LoadResString(IDS_PROGRESS_NAME)));
    m_pProgress->show();
    UpdateProgress(0, "");

    // Before the close button, so that Tab reaches it first.
    m_pPauseButton = new CHoverButtonCtl(this);
    m_pPauseButton->setGeometry(RectFromEdges(489, 11, 510, 33));
    m_pPauseButton->SetFramedFromTheStart(true);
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
    m_pCloseButton->SetFramedFromTheStart(true);
    m_pCloseButton->LoadStateBitmaps(QStringLiteral(":/res/142.png"), QStringLiteral(":/res/141.png"),
                                     QStringLiteral(":/res/144.png"), QStringLiteral(":/res/143.png"));
    m_pCloseButton->setAccessibleName(QString::fromUtf8(LoadResString(IDS_CLOSE)));
    m_pCloseButton->show();
    QObject::connect(m_pCloseButton, &CHoverButtonCtl::clicked, this, [this] { OnCloseButton(); });

    // As wide as the plain panel left of the emblem: the longest lines of both languages fit.
    m_rcInfoLine = RectFromEdges(12, 259, kStatusLineRight, 381);
    m_rcFileLine = RectFromEdges(12, 275, kStatusLineRight, 387);
    m_rcSpeedLine = RectFromEdges(12, 291, kStatusLineRight, 393);
    // The painted rectangles reach far below their text; the stand-ins cover one line each.
    const int lineHeight = QFontMetrics(m_fontStatus).height();
    for (StatusLine line : {StatusLine::Info, StatusLine::File, StatusLine::Speed}) {
        CStatusLineLabel*& label = LineLabel(line);
        label = new CStatusLineLabel(this);
        label->setGeometry(LineRect(line).left(), LineRect(line).top(), LineRect(line).width(), lineHeight);
        label->show();
    }

    // Escape closes the window once there is nothing left to stop.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, this, [this] {
        if (!IsWorkerRunning() && !m_bHandingOver)
            OnCloseButton();
    });

    SetDefaultDownloadFolder();

    const SetupChoice choice = m_hooks.runSetupDialog(m_strDownloadFolder);
    CreateRateLimitBox(choice.llRateLimit.value_or(m_packageSource.limits.llMaxBytesPerSecond));
    if (choice.nResult == kIdOk) {
        m_strDownloadFolder = choice.strFolder;
        if (choice.llRateLimit)
            m_runControl.SetRateLimit(*choice.llRateLimit);
        if (!m_pDownloader)
            m_pDownloader = m_hooks.makeJob(choice, *this);
        StartDownloadThread();
    } else if (choice.nResult == kIdCancel) {
        m_nExitCode = kExitCancelled;
        PostQuitMessage();
    }
    return 0;
}

void CZQ3InstallDownloaderDlg::CreateRateLimitBox(std::int64_t bytesPerSecond)
{
    // Below the bar, where the picture is plain: the limit the run keeps, changeable while it runs.
    m_pLimitLabel = new QLabel(QString::fromUtf8(LoadResString(IDS_SPEED_LIMIT)), this);
    QPalette white = m_pLimitLabel->palette();
    white.setColor(QPalette::WindowText, QColor(255, 255, 255));
    m_pLimitLabel->setPalette(white);
    m_pLimitLabel->setFont(m_fontStatus);
    m_pLimitBox = new QDoubleSpinBox(this);
    SetUpRateLimitBox(*m_pLimitBox, QString::fromUtf8(LoadResString(IDS_LIMIT_OFF)));
    m_pLimitBox->setAccessibleName(QString::fromUtf8(LoadResString(IDS_SPEED_LIMIT)));
    // A figure being typed is not a limit yet: only Enter, leaving the box or a step applies it.
    m_pLimitBox->setKeyboardTracking(false);
    ShowRateLimit(*m_pLimitBox, bytesPerSecond);
    m_pLimitLabel->setBuddy(m_pLimitBox);
    const int boxHeight = m_pLimitBox->sizeHint().height();
    const int labelWidth = m_pLimitLabel->sizeHint().width();
    const int top = 318 + std::max(0, (28 - boxHeight) / 2);
    m_pLimitLabel->setGeometry(12, top, labelWidth, boxHeight);
    m_pLimitBox->setGeometry(12 + labelWidth + 6, top, std::max(96, m_pLimitBox->sizeHint().width()),
                             boxHeight);
    QObject::connect(m_pLimitBox, &QDoubleSpinBox::valueChanged, this, [this] { OnRateLimitEdited(); });
    m_pLimitLabel->show();
    m_pLimitBox->show();

    // Two lines right of the box, as far as the other lines reach: clear of the logo below them.
    const int lineHeight = QFontMetrics(m_fontStatus).height();
    const int left = m_pLimitBox->geometry().right() + 9;
    for (std::size_t i = 0; i < m_rcBesideLimit.size(); ++i) {
        m_rcBesideLimit[i] =
            QRect(left, 318 + static_cast<int>(i) * lineHeight, kStatusLineRight - left, lineHeight);
        m_pBesideLimitLabels[i] = new CStatusLineLabel(this);
        m_pBesideLimitLabels[i]->setGeometry(m_rcBesideLimit[i]);
        m_pBesideLimitLabels[i]->show();
    }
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
