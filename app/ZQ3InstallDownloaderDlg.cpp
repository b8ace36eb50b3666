/*
 * Runs the frameless status window: it paints the lines, takes pause, close, speed limit and drag
 * input, and brings the worker's reports to the UI thread. Reports gather in m_updates, and a
 * queued ApplyStatusUpdates moves them into the members that paintEvent draws and into the labels.
 * CreateCentered has to succeed before the window is shown, as it loads the picture and fixes the
 * size. Stopping goes through RequestStop, which also frees a worker waiting on a message box; the
 * destructor then joins the thread.
 */
#include "ZQ3InstallDownloaderDlg.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <array>

#include "DensityPicture.h"
#include "HoverButtonCtl.h"
#include "KoreanFont.h"
#include "MacProgressCtrl.h"
#include "RateLimitBox.h"
#include "StatusLineLabel.h"
#include "StatusText.h"
#include "StringTable.h"
#include "WindowPlacement.h"

namespace {

const QString kBackgroundPicture = QStringLiteral(":/res/146.png");
constexpr int kStatusFontPoints = 10;

// Frameless and without a meta-object of its own, the window would read as a plain client area;
// assistive technology is told it is the program's window.
QAccessibleInterface* MakeWindowInterface(const QString&, QObject* object)
{
    if (auto* window = dynamic_cast<CZQ3InstallDownloaderDlg*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    // Null lets Qt go on to its other factories, so other widgets keep their usual interfaces.
    return nullptr;
}

}  // namespace

CZQ3InstallDownloaderDlg::CZQ3InstallDownloaderDlg(PackageSource source)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      m_fontStatus(MakeGulimFont(kStatusFontPoints)),
      m_packageSource(std::move(source)),
      m_hooks(DefaultHooks())
{
    // At 96 dpi the 10 points become 13 pixels: (960 + 36) / 72 is 13.8, cut to 13.
    m_fontStatus.setPixelSize(PointsToPixels(kStatusFontPoints, logicalDpiY()));
    setWindowTitle(QStringLiteral("ZQ3InstallDownloader"));
    // The initialiser of a static runs once per process, so a second window does not install the
    // factory again.
    static const bool accessibleAsWindow = [] {
        QAccessible::installFactory(MakeWindowInterface);
        return true;
    }();
    (void)accessibleAsWindow;
    // Every paint covers the whole picture, so nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

CZQ3InstallDownloaderDlg::~CZQ3InstallDownloaderDlg()
{
    // The worker uses the job and this window until it returns: stop it and wait for it
    // before either goes. The engine ends even a stalled transfer soon after a stop.
    RequestStop();
    JoinWorker();
    m_pDownloader.reset();
}

// Replaces only the hooks that are given; an empty one leaves the current hook in place, so a
// caller can override a single step.
void CZQ3InstallDownloaderDlg::SetHooks(Hooks hooks)
{
    if (hooks.runSetupDialog)
        m_hooks.runSetupDialog = std::move(hooks.runSetupDialog);
    if (hooks.makeJob)
        m_hooks.makeJob = std::move(hooks.makeJob);
    if (hooks.chooseRunner)
        m_hooks.chooseRunner = std::move(hooks.chooseRunner);
    if (hooks.openFile)
        m_hooks.openFile = std::move(hooks.openFile);
    if (hooks.startWine)
        m_hooks.startWine = std::move(hooks.startWine);
    if (hooks.openFolder)
        m_hooks.openFolder = std::move(hooks.openFolder);
    if (hooks.postQuit)
        m_hooks.postQuit = std::move(hooks.postQuit);
    if (hooks.rememberRateLimit)
        m_hooks.rememberRateLimit = std::move(hooks.rememberRateLimit);
    if (hooks.notify)
        m_hooks.notify = std::move(hooks.notify);
}

bool CZQ3InstallDownloaderDlg::CreateCentered()
{
    if (!LoadDensityPicture(kBackgroundPicture, m_bmpBackground))
        return false;
    const QSize size = m_bmpBackground.deviceIndependentSize().toSize();
    // With no primary screen the picture's own size stands in, which makes the computed origin 0,
    // 0.
    QRect screen(0, 0, size.width(), size.height());
    if (const QScreen* primary = QGuiApplication::primaryScreen())
        screen = primary->geometry();
    const WindowOrigin origin =
        CenteredWindowOrigin(screen.width(), screen.height(), size.width(), size.height());
    setFixedSize(size);
    // The origin is relative to the screen, so the screen's own corner is added. On a screen 1920
    // wide that starts at x = 100, a window 500 wide lands at 100 + 710 = 810.
    move(screen.x() + origin.x, screen.y() + origin.y);
    return OnCreate() == 0;
}

bool CZQ3InstallDownloaderDlg::IsWorkerRunning() const
{
    std::lock_guard<std::mutex> lock(m_workerMutex);
    return m_bWorkerRunning;
}

// Blocks until the worker returns. A thread that was never started or is already joined is not
// joinable, so a repeated call does nothing where a bare join would throw.
void CZQ3InstallDownloaderDlg::JoinWorker()
{
    if (m_downloadThread.joinable())
        m_downloadThread.join();
}

// Posts only when the queue asks for it; otherwise the delivery already under way carries this
// value too. The window is the context of the queued call, so Qt drops the call if the window is
// destroyed first.
void CZQ3InstallDownloaderDlg::UpdateProgress(int nPos, const std::string& caption)
{
    if (m_updates.SetProgress(nPos, caption))
        QMetaObject::invokeMethod(
            this, [this] { ApplyStatusUpdates(); }, Qt::QueuedConnection);
}

void CZQ3InstallDownloaderDlg::ReportTransfers(const TransferSnapshot& snapshot)
{
    // The cap the run keeps: the one set in the window, else the command line's.
    const std::int64_t cap = m_runControl.RateLimit().value_or(m_packageSource.limits.llMaxBytesPerSecond);
    // The exchange stores this snapshot's phase and yields the one before it in a single atomic
    // step, so WindowTexts gets both.
    const SnapshotTexts texts = WindowTexts(snapshot, m_lastPhase.exchange(snapshot.phase), cap);
    if (texts.bar)
        UpdateProgress(texts.bar->nPosition, texts.bar->caption);
    if (texts.fileLine)
        SetStatusLine(StatusLine::File, *texts.fileLine);
    if (texts.speedLine)
        SetStatusLine(StatusLine::Speed, *texts.speedLine);
    // The queue is asked only when at least one text is present, since SetNetworkTexts would
    // otherwise request a delivery with nothing new in it.
    if ((texts.fromNetwork || texts.sentToNetwork) &&
        m_updates.SetNetworkTexts(texts.fromNetwork, texts.sentToNetwork))
        QMetaObject::invokeMethod(
            this, [this] { ApplyStatusUpdates(); }, Qt::QueuedConnection);
}

void CZQ3InstallDownloaderDlg::SetStatusLine(StatusLine line, const std::string& text)
{
    if (m_updates.SetLine(line, text))
        QMetaObject::invokeMethod(
            this, [this] { ApplyStatusUpdates(); }, Qt::QueuedConnection);
}

MessageAnswer CZQ3InstallDownloaderDlg::ShowMessage(const std::string& text, const std::string& caption,
                                                    MessageButtons buttons, bool owned)
{
    // Waiting in Ask on this thread would block the very thread that has to show the box.
    if (QThread::currentThread() == thread()) {
        // Asked on the UI thread itself: nothing to hand over, show it here.
        std::unique_ptr<QMessageBox> box(CWorkerMessageBox::CreateBox(owned ? this : nullptr, text, caption,
                                                                      buttons, Qt::ApplicationModal));
        box->exec();
        return CWorkerMessageBox::AnswerOf(*box, buttons);
    }
    // The texts are copied into the queued call, because an abort can let Ask return, and the
    // caller's strings end, before that call runs.
    return m_messageBox.Ask(text, caption, buttons, owned, [this, text, caption] {
        QMetaObject::invokeMethod(
            this,
            [this, text, caption] {
                m_messageBox.ShowPending(this);
                // A question that no longer waits opens no box, and then there is nothing to
                // notify about.
                if (m_messageBox.OpenBox())
                    TellTheUser(QString::fromStdString(caption), QString::fromStdString(text));
            },
            Qt::QueuedConnection);
    });
}

// With a worker running, this only requests the stop and returns. Without one, it first deals with
// a finished download's installer and then quits.
void CZQ3InstallDownloaderDlg::OnCloseButton()
{
    const bool paused = m_runControl.State() == RunState::Paused;
    // Asked before the stop: a worker that ends at once still ends as a stopped download.
    const bool running = IsWorkerRunning();
    RequestStop();
    if (running) {
        // The download ends by itself; the window stays with its last texts unless it was paused.
        m_bQuitWithWorker = m_bQuitWithWorker || paused;
        return;
    }

    std::string installerPath;
    // The installer is launched only when TakeWorkerEnd returns true, and only a failed launch
    // keeps the window open. In the other cases control falls through to the quit.
    if (TakeWorkerEnd(installerPath) && !LaunchInstaller(installerPath))
        return;  // the box about the installer stays up until the next close
    PostQuitMessage();
}

void CZQ3InstallDownloaderDlg::OnPauseButton()
{
    if (!m_bPauseOffered)
        return;
    if (m_runControl.State() == RunState::Paused)
        m_runControl.Resume();
    else
        m_runControl.Pause();
    ShowPauseState();
}

// The new limit goes to the current run, where ReportTransfers also picks it up for its texts, and
// to the hook that remembers it.
void CZQ3InstallDownloaderDlg::OnRateLimitEdited()
{
    const std::int64_t bytesPerSecond = RateLimitOf(*m_pLimitBox);
    m_runControl.SetRateLimit(bytesPerSecond);
    m_hooks.rememberRateLimit(bytesPerSecond);
}

void CZQ3InstallDownloaderDlg::TellTheUser(const QString& summary, const QString& body)
{
    // An active window already has the user's attention, so neither the notification nor the alert
    // is raised.
    if (isActiveWindow())
        return;
    m_hooks.notify(summary, body);
    // Without a duration the alert lasts until the window becomes active.
    QApplication::alert(this);
}

// The stop is set before the box is aborted, so a worker woken from its question finds the stop
// already in place.
void CZQ3InstallDownloaderDlg::RequestStop()
{
    m_runControl.Stop();
    m_messageBox.Abort();
    ShowPauseState();
}

void CZQ3InstallDownloaderDlg::ShowPauseState()
{
    // The button can be missing: when CreateCentered fails to load the picture, OnCreate does not
    // run, yet the destructor still comes here through RequestStop.
    if (!m_pPauseButton)
        return;
    const bool paused = m_runControl.State() == RunState::Paused;
    if (paused)
        m_pPauseButton->LoadStateBitmaps(QStringLiteral(":/res/158.png"), QStringLiteral(":/res/159.png"),
                                         QStringLiteral(":/res/160.png"), QString());
    else
        m_pPauseButton->LoadStateBitmaps(QStringLiteral(":/res/154.png"), QStringLiteral(":/res/155.png"),
                                         QStringLiteral(":/res/156.png"), QStringLiteral(":/res/157.png"));
    m_pPauseButton->setAccessibleName(QString::fromUtf8(LoadResString(paused ? IDS_RESUME : IDS_PAUSE)));
    const bool offered = m_bPauseOffered && !IsStopRequested();
    // The normal state is set only on a button that was disabled, so a refresh does not wipe the
    // look of one that is hovered or pressed.
    if (!offered)
        m_pPauseButton->SetButtonState(CHoverButtonCtl::kDisabled);
    else if (!m_pPauseButton->isEnabled())
        m_pPauseButton->SetButtonState(CHoverButtonCtl::kNormal);
}

void CZQ3InstallDownloaderDlg::ApplyStatusUpdates()
{
    // Taken first, so a report that arrives while the rest runs asks for a delivery of its own and
    // is not missed.
    CStatusUpdateQueue::Updates updates = m_updates.Take();
    for (StatusLine line : {StatusLine::Info, StatusLine::File, StatusLine::Speed}) {
        std::optional<std::string>& text = updates.lines[static_cast<int>(line)];
        if (!text)
            continue;
        LineText(line) = std::move(*text);
        update(LineRect(line));  // even for an unchanged text
        if (CStatusLineLabel* label = LineLabel(line))
            label->setText(QString::fromStdString(LineText(line)));
    }
    // An absent text leaves the kept one alone, while an empty string clears it; InfoLineShown
    // then goes back to the package line.
    for (auto [text, kept] : {std::pair{&updates.fromNetwork, &m_strFromNetwork},
                              std::pair{&updates.sentToNetwork, &m_strSentToNetwork}})
        if (*text)
            *kept = std::move(**text);
    // Moving a text out leaves its optional filled, so these tests still tell what arrived. The
    // info line counts as well: the loop above gave its label the package line, which is wrong
    // while a network text holds that place, and PlaceNetworkTexts puts it right.
    if (updates.lines[static_cast<int>(StatusLine::Info)] || updates.fromNetwork || updates.sentToNetwork)
        PlaceNetworkTexts();
    // Take has already emptied the queue, so progress that arrives before the bar exists is
    // dropped.
    if (updates.progress && m_pProgress) {
        m_pProgress->SetCaption(QString::fromStdString(updates.progress->caption));
        m_pProgress->SetPos(updates.progress->nPos);
    }
}

void CZQ3InstallDownloaderDlg::PostQuitMessage()
{
    m_hooks.postQuit();
}

void CZQ3InstallDownloaderDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_bmpBackground);
    painter.setFont(m_fontStatus);
    painter.setPen(QColor(255, 255, 255));
    const auto draw = [&painter](const QRect& rect, const std::string& line) {
        // Each call replaces the clip of the one before. The background has to be painted ahead of
        // the first call, or it would be cut to a single line.
        painter.setClipRect(rect);
        // Only a path or a server's reason can be longer than the line: its middle gives way, the
        // start and the end stay, and the whole text is the line's accessible name.
        const QString text =
            painter.fontMetrics().elidedText(QString::fromStdString(line), Qt::ElideMiddle, rect.width());
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic,
                         text);
    };
    draw(m_rcInfoLine, InfoLineShown());
    draw(m_rcFileLine, m_strFileLine);
    draw(m_rcSpeedLine, m_strSpeedLine);
    const std::array<std::string, 2> beside = BesideLimitTexts();
    for (std::size_t i = 0; i < beside.size(); ++i)
        draw(m_rcBesideLimit[i], beside[i]);
}

std::string CZQ3InstallDownloaderDlg::InfoLineShown() const
{
    return m_strFromNetwork.empty() ? m_strInfoLine : m_strFromNetwork;
}

// Fills the places from index 0 without gaps. With all three texts present, the package line is at
// 0 and the sent text at 1; with only a sent text, that one is at 0 and index 1 stays empty.
std::array<std::string, 2> CZQ3InstallDownloaderDlg::BesideLimitTexts() const
{
    // The network's share of the package takes the info line, the longest free one; the package
    // line it replaces and what was sent go beside the speed limit, so none is cut short.
    std::array<std::string, 2> texts;
    std::size_t n = 0;
    if (!m_strFromNetwork.empty() && !m_strInfoLine.empty())
        texts[n++] = m_strInfoLine;
    if (!m_strSentToNetwork.empty())
        texts[n++] = m_strSentToNetwork;
    return texts;
}

// Refreshes all three places together, because one text that comes or goes can move the others.
// Empty texts are written to the labels too, so none keeps a text that has moved elsewhere.
void CZQ3InstallDownloaderDlg::PlaceNetworkTexts()
{
    update(m_rcInfoLine);
    if (m_pInfoLabel)
        m_pInfoLabel->setText(QString::fromStdString(InfoLineShown()));
    const std::array<std::string, 2> beside = BesideLimitTexts();
    for (std::size_t i = 0; i < beside.size(); ++i) {
        update(m_rcBesideLimit[i]);
        if (m_pBesideLimitLabels[i])
            m_pBesideLimitLabels[i]->setText(QString::fromStdString(beside[i]));
    }
}

void CZQ3InstallDownloaderDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The window system carries out the drag when it can. Only if there is no window handle or the
    // request is refused does the window follow the pointer itself.
    if (QWindow* window = windowHandle(); window && window->startSystemMove())
        return;
    m_bDragging = true;
    // The distance from the window's corner to the pointer stays fixed during the drag. A press at
    // 300, 200 on a window at 250, 150 gives 50, 50, and a move to 310, 220 puts the corner at
    // 260, 170.
    m_ptDragOffset = event->globalPosition().toPoint() - pos();
}

void CZQ3InstallDownloaderDlg::mouseMoveEvent(QMouseEvent* event)
{
    // The held button is checked as well as the flag, so a release that never reached the window
    // does not leave it stuck to the pointer.
    if (m_bDragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_ptDragOffset);
    else
        QWidget::mouseMoveEvent(event);
}

void CZQ3InstallDownloaderDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_bDragging = false;
    QWidget::mouseReleaseEvent(event);
}

void CZQ3InstallDownloaderDlg::closeEvent(QCloseEvent* event)
{
    // Closing from outside the window's own button is the close command too: it never
    // destroys the window under a running worker.
    event->ignore();
    OnCloseButton();
}

const std::string& CZQ3InstallDownloaderDlg::StatusText(StatusLine line) const
{
    // The cast lets const callers share the one switch; LineText only picks a member and changes
    // nothing.
    return const_cast<CZQ3InstallDownloaderDlg*>(this)->LineText(line);
}

QRect CZQ3InstallDownloaderDlg::StatusRect(StatusLine line) const
{
    return const_cast<CZQ3InstallDownloaderDlg*>(this)->LineRect(line);
}

// This switch, LineLabel and LineText have to agree on each line, or ApplyStatusUpdates would
// store one line's text and repaint or label another. Speed leaves the switch for the final
// return, which also gives any value outside the enum a valid reference.
QRect& CZQ3InstallDownloaderDlg::LineRect(StatusLine line)
{
    switch (line) {
    case StatusLine::Info:
        return m_rcInfoLine;
    case StatusLine::File:
        return m_rcFileLine;
    case StatusLine::Speed:
        break;
    }
    return m_rcSpeedLine;
}

// Returns a reference to the pointer member itself, so a caller can also set it. The pointer may
// be null, which ApplyStatusUpdates checks before use.
CStatusLineLabel*& CZQ3InstallDownloaderDlg::LineLabel(StatusLine line)
{
    switch (line) {
    case StatusLine::Info:
        return m_pInfoLabel;
    case StatusLine::File:
        return m_pFileLabel;
    case StatusLine::Speed:
        break;
    }
    return m_pSpeedLabel;
}

// The reference is to the stored text, which paintEvent reads directly, so whoever writes through
// it must also call update for the line's rectangle.
std::string& CZQ3InstallDownloaderDlg::LineText(StatusLine line)
{
    switch (line) {
    case StatusLine::Info:
        return m_strInfoLine;
    case StatusLine::File:
        return m_strFileLine;
    case StatusLine::Speed:
        break;
    }
    return m_strSpeedLine;
}
