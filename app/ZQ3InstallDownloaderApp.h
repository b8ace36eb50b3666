#pragma once
// The application object: creates and shows the main window, ends the program once the
// download has finished, and tears the window down after the event loop.
#include <memory>
#include <string>

#include <QApplication>

#include "UserLanguage.h"
#include "ZQ3InstallDownloaderDlg.h"

class CZQ3InstallDownloaderApp : public QApplication {
public:
    // main reads the arguments; only argv[0] reaches Qt.
    CZQ3InstallDownloaderApp(char* argv0, PackageSource source);
    ~CZQ3InstallDownloaderApp() override;

    // InitInstance, the event loop and ExitInstance; returns the process exit code.
    int Run();

    bool InitInstance();
    // Called whenever the event loop is about to wait; never spins.
    bool OnIdle(long lCount);
    int ExitInstance(int exitCode);

    CZQ3InstallDownloaderDlg* GetMainWnd() const { return m_pMainWnd; }
    // Tests: make a window of their own the one the idle handler watches.
    void SetMainWnd(CZQ3InstallDownloaderDlg* window) { m_pMainWnd = window; }

    UiLanguage Language() const { return m_pUserLanguage->Language(); }

private:
    PackageSource m_packageSource;
    std::unique_ptr<CUserLanguage> m_pUserLanguage;
    CZQ3InstallDownloaderDlg* m_pMainWnd = nullptr;
    long m_nIdleCount = 0;
    bool m_bQuitPosted = false;
};
