#include "ZQ3InstallDownloaderApp.h"

#include <QAbstractEventDispatcher>
#include <QIcon>

#include "KoreanFont.h"
#include "ZQ3InstallDownloaderDlg.h"

namespace {

int s_argc = 1;
char* s_argv[2] = {nullptr, nullptr};

char** OnlyProgramName(char* argv0)
{
    static char s_defaultName[] = "ZQ3InstallDownloader";
    s_argv[0] = argv0 ? argv0 : s_defaultName;
    return s_argv;
}

}  // namespace

CZQ3InstallDownloaderApp::CZQ3InstallDownloaderApp(char* argv0, PackageSource source)
    : QApplication(s_argc, OnlyProgramName(argv0)),
      m_packageSource(std::move(source))
{
    // Other programs know the window by this class name (X11 WM_CLASS).
    setApplicationName(QStringLiteral("ZQ3_InstallDownloader"));
    setDesktopFileName(QStringLiteral(APP_ID));
    // Before any window or text exists: everything the user reads comes from the translators.
    m_pUserLanguage = std::make_unique<CUserLanguage>(CUserLanguage::Displayable(CUserLanguage::OfSystem()));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    // The program ends itself: by the finish flag or the close command, never because a box
    // or the options dialog was the last window to close.
    setQuitOnLastWindowClosed(false);
    RegisterKoreanFontSubstitutes();
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                         [this] { OnIdle(m_nIdleCount++); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { m_nIdleCount = 0; });
    }
}

CZQ3InstallDownloaderApp::~CZQ3InstallDownloaderApp()
{
    ExitInstance(0);
}

int CZQ3InstallDownloaderApp::Run()
{
    if (!InitInstance())
        return ExitInstance(kExitFailed);
    const int loopResult = exec();
    return ExitInstance(m_pMainWnd ? m_pMainWnd->ExitCode() : loopResult);
}

bool CZQ3InstallDownloaderApp::InitInstance()
{
    m_pMainWnd = new CZQ3InstallDownloaderDlg(m_packageSource);
    if (!m_pMainWnd->CreateCentered())
        return false;  // no window, nothing to show: end rather than loop without one
    m_pMainWnd->show();
    m_pMainWnd->setCursor(Qt::ArrowCursor);
    return true;
}

bool CZQ3InstallDownloaderApp::OnIdle(long)
{
    if (!m_bQuitPosted && m_pMainWnd && m_pMainWnd->IsFinished()) {
        m_bQuitPosted = true;
        QMetaObject::invokeMethod(
            this, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    return true;
}

int CZQ3InstallDownloaderApp::ExitInstance(int exitCode)
{
    // The window's destructor stops the worker and waits for it before the job goes.
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
    return exitCode;
}
