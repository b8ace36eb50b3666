#pragma once
// The main window: a borderless picture the size of its background with three white status
// lines, the progress bar, the pause and close buttons. It runs the set-up, owns the download
// job, the worker thread and the run control, and is the status surface through which the
// worker reports.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include <QFont>
#include <QMessageBox>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "DownloadJob.h"
#include "ExitCode.h"
#include "InstallerRunner.h"
#include "KnownPackage.h"
#include "RunControl.h"
#include "StatusSurface.h"
#include "StatusUpdateQueue.h"
#include "WorkerMessageBox.h"

class CHoverButtonCtl;
class QDoubleSpinBox;
class QLabel;
class CMacProgressCtrl;
class CStatusLineLabel;

// Where packages come from and the key their description must be signed with.
struct PackageSource {
    // Spelled out so that {host, key} still leaves the limits at their defaults without a warning.
    PackageSource(std::string hostList = DefaultPackageHost(), std::string key = DefaultPackagePublicKey(),
                  TransferLimits runLimits = TransferLimits())
        : host(std::move(hostList)),
          publicKey(std::move(key)),
          limits(runLimits)
    {}

    std::string host;
    std::string publicKey;
    TransferLimits limits;  // of this run: the command line's, else the build's defaults
};

class CZQ3InstallDownloaderDlg : public QWidget, public CStatusSurface {
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    // What the set-up takes from the options dialog.
    struct SetupChoice : JobChoice {
        int nResult = kIdCancel;
        std::optional<std::int64_t> llRateLimit;  // bytes a second, 0: none; unset: the job's own
    };

    // The window's ways out into the rest of the system. Each has a default that does the real
    // thing; tests replace some of them.
    struct Hooks {
        std::function<SetupChoice(const std::string& proposedFolder)> runSetupDialog;
        std::function<std::unique_ptr<CDownloadJob>(const JobChoice& choice, CStatusSurface& surface)>
            makeJob;
        std::function<InstallerRunner(const QString& installerPath)> chooseRunner;
        // The desktop's own "open" of the installer, and wine; each reports once how it went.
        std::function<void(const QString& installerPath, HandOverDone done)> openFile;
        std::function<void(const QString& installerPath, HandOverDone done)> startWine;
        // The desktop's own "open" of a folder, with the same report.
        std::function<void(const QString& folder, HandOverDone done)> openFolder;
        std::function<void()> postQuit;
        // Keeps a speed limit changed while the run goes on for the next run's dialog.
        std::function<void(std::int64_t bytesPerSecond)> rememberRateLimit;
        // A word on the desktop (the window is not in front when it is used).
        std::function<void(const QString& summary, const QString& body)> notify;
    };

    explicit CZQ3InstallDownloaderDlg(PackageSource source = PackageSource());
    ~CZQ3InstallDownloaderDlg() override;

    // The options dialog as the program runs it: it proposes the choices kept at `statePath` (a
    // kept folder that is gone gives way to `proposedFolder`) and the command line's speed limit
    // over the kept one, looks the packages up with `probe`, and OK keeps the new choices there.
    static SetupChoice RunSetupDialog(const std::string& proposedFolder, const PackageSource& source,
                                      const std::string& statePath, PackageProbe probe);

    // Replaces the hooks that are set in `hooks`; call before CreateCentered.
    void SetHooks(Hooks hooks);

    // Loads the background, centres the window on the primary screen and runs the set-up.
    // The window stays hidden; false when the background is missing.
    bool CreateCentered();

    // CStatusSurface; any thread.
    bool IsStopRequested() const override { return m_runControl.State() == RunState::Stopped; }
    CRunControl* RunControl() override { return &m_runControl; }
    void ReportTransfers(const TransferSnapshot& snapshot) override;
    void SetStatusLine(StatusLine line, const std::string& text) override;
    MessageAnswer ShowMessage(const std::string& text, const std::string& caption, MessageButtons buttons,
                              bool owned = true) override;

    // The bar: caption first, then the position (a percentage for the bar's range 0..100); any thread.
    void UpdateProgress(int nPos, const std::string& caption);

    bool IsFinished() const { return m_bFinished; }
    // How the program ends as things stand: failed until the user cancels or stops, or the
    // installer has been handed over.
    int ExitCode() const { return m_nExitCode; }
    bool IsWorkerRunning() const;
    // Waits for the worker thread to return, running no events meantime; the UI thread only.
    void JoinWorker();

    // The close command: stop the download, or end the program when none runs. A paused
    // download ends with the program: nothing is left to watch.
    void OnCloseButton();
    // The pause command (the button, Space, P): pause the transfers or resume them.
    void OnPauseButton();

    // Read-only views for the tests.
    const std::string& StatusText(StatusLine line) const;
    QRect StatusRect(StatusLine line) const;
    // The info line as drawn: the network's share of the package once there is one.
    std::string InfoLineShown() const;
    // The two lines right of the speed limit: the package line the network's share moved there,
    // then what was sent to the network; "" where there is nothing.
    std::array<std::string, 2> BesideLimitTexts() const;
    QRect BesideLimitRect(std::size_t line) const { return m_rcBesideLimit.at(line); }
    const QFont& StatusFont() const { return m_fontStatus; }
    const QPixmap& Background() const { return m_bmpBackground; }
    CMacProgressCtrl* ProgressBar() const { return m_pProgress; }
    CHoverButtonCtl* CloseButton() const { return m_pCloseButton; }
    CHoverButtonCtl* PauseButton() const { return m_pPauseButton; }
    const std::string& DownloadFolder() const { return m_strDownloadFolder; }
    QDoubleSpinBox* RateLimitBox() const { return m_pLimitBox; }
    bool HasDownloadJob() const { return m_pDownloader != nullptr; }
    QMessageBox* WorkerBox() const { return m_messageBox.OpenBox(); }
    QMessageBox* LaunchFailureBox() const { return m_pLaunchFailureBox.data(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Set-up (MainWindowSetup.cpp).
    int OnCreate();
    void SetDefaultDownloadFolder();
    Hooks DefaultHooks() const;

    // Worker and installer launch (DownloadThread.cpp).
    void StartDownloadThread();
    void DownloadThreadProc();
    bool TakeWorkerEnd(std::string& installerPath);
    void OnWorkerEnded();
    // False when a box already says why the installer did not start.
    bool LaunchInstaller(const std::string& installerPath);
    enum class HandOverStep { Desktop, Wine, WineAfterDesktop };
    void StartHandOver(HandOverStep step, const QString& installerPath);
    void OnHandOver(HandOverStep step, const QString& installerPath, const HandOverResult& result);
    void ShowWineFailure(const QString& installerPath, const HandOverResult& result);
    void ShowNeedsWine(const QString& installerPath);
    // The box that tells why the installer did not start, ending with its path; the window
    // stays behind it.
    void ShowLaunchBox(const QString& text, const QString& installerPath, bool offerFolder);

    void RequestStop();
    // The speed limit box below the bar: applied at once through the run control.
    void CreateRateLimitBox(std::int64_t bytesPerSecond);
    void OnRateLimitEdited();
    // The download ended or waits for an answer: a notice and the urgency hint unless the window is
    // in front, where the user sees it anyway.
    void TellTheUser(const QString& summary, const QString& body);
    // The worker left the transfers: what follows (the last checks, the hand-over) is not paused.
    void OnTransfersEnded();
    // The pause button's picture, name and whether it is offered, as the run stands.
    void ShowPauseState();
    void ApplyStatusUpdates();
    void PostQuitMessage();
    QRect& LineRect(StatusLine line);
    std::string& LineText(StatusLine line);
    CStatusLineLabel*& LineLabel(StatusLine line);
    // Shows the network's texts where they go, with what they moved.
    void PlaceNetworkTexts();

    std::string m_strInfoLine;
    std::string m_strFileLine;
    std::string m_strSpeedLine;
    QRect m_rcInfoLine;
    QRect m_rcFileLine;
    QRect m_rcSpeedLine;
    // Child widgets, deleted with the window: each line's text for assistive technology.
    CStatusLineLabel* m_pInfoLabel = nullptr;
    CStatusLineLabel* m_pFileLabel = nullptr;
    CStatusLineLabel* m_pSpeedLabel = nullptr;
    std::string m_strFromNetwork;
    std::string m_strSentToNetwork;
    std::array<QRect, 2> m_rcBesideLimit;
    std::array<CStatusLineLabel*, 2> m_pBesideLimitLabels{};
    QFont m_fontStatus;
    std::atomic<bool> m_bFinished{false};
    QPixmap m_bmpBackground;
    CMacProgressCtrl* m_pProgress = nullptr;    // child widget, deleted with the window
    CHoverButtonCtl* m_pCloseButton = nullptr;  // child widget, deleted with the window
    CHoverButtonCtl* m_pPauseButton = nullptr;  // child widget, deleted with the window
    QDoubleSpinBox* m_pLimitBox = nullptr;      // child widget, deleted with the window
    QLabel* m_pLimitLabel = nullptr;            // child widget, deleted with the window
    bool m_bPauseOffered = false;               // from the worker's start until its transfers end
    std::string m_strDownloadFolder;
    std::unique_ptr<CDownloadJob> m_pDownloader;
    // The stop is the control's: a close ends a paused run too.
    CRunControl m_runControl;
    std::atomic<int> m_nExitCode{kExitFailed};

    PackageSource m_packageSource;
    Hooks m_hooks;
    CStatusUpdateQueue m_updates;
    std::atomic<RunPhase> m_lastPhase{RunPhase::Running};  // of the transfers' latest report
    CWorkerMessageBox m_messageBox;
    QPointer<QMessageBox> m_pLaunchFailureBox;
    bool m_bHandingOver = false;     // a program given the installer is being watched
    bool m_bQuitWithWorker = false;  // closed while paused: the worker's end ends the program

    // The worker's run: running until it ends, then the installer it leaves to launch. The
    // thread is started and joined on the UI thread only.
    std::thread m_downloadThread;
    mutable std::mutex m_workerMutex;
    bool m_bWorkerRunning = false;
    bool m_bWorkerEndPending = false;
    std::optional<std::string> m_strInstallerToLaunch;

    // Manual dragging where the window system cannot move the window itself.
    bool m_bDragging = false;
    QPoint m_ptDragOffset;
};
