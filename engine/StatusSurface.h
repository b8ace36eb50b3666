#pragma once
// What the download reports to the user, and the stop request it obeys.
// The main window implements it; it may be called from the worker thread, so
// an implementation hands texts and progress to its own thread (latest value
// wins) and never lets the caller wait for painting. Only message boxes wait,
// for the user's answer.
#include <cstdint>
#include <optional>
#include <string>

class CRunControl;

enum class StatusLine { Info, File, Speed };

// Where a run of transfers stands. Running: bytes may move; the others are reported once, when
// the run holds (Paused) or ends (Stopped, Failed), after every transfer has ended.
enum class RunPhase { Running, Paused, Stopped, Failed };

// The figures of a run as the engine measures them; each surface makes its own texts of them, so
// the bar, the lines and a summary show one figure.
struct TransferSnapshot {
    // Nothing moves: the next attempt waits, and why.
    struct Wait {
        long long llSeconds = 0;  // whole retry units still to wait
        int nRetry = 0;
        int nMaxRetries = 0;
        std::string strReason;  // what the attempt before ended with
        bool operator==(const Wait&) const = default;
    };

    RunPhase phase = RunPhase::Running;
    std::int64_t llReceived = 0;  // bytes that arrived in this run (before a pause too)
    std::int64_t llBefore = 0;    // bytes the files held on disk before the run
    std::int64_t llHeld = 0;      // bytes the files hold now: the bar's figure
    std::int64_t llTotal = 0;     // the package's size as far as known; 0: no bar
    // Bytes/s of this run over its last seconds and the seconds still needed; none until a few
    // seconds of this run are in, nor while it is not running.
    std::optional<double> rate;
    std::optional<std::int64_t> secondsLeft;
    bool bFiles = false;  // the package's parts are counted (a file line is shown)
    int nPartsDone = 0;
    int nPartCount = 0;
    int nInFlight = 0;         // files with bytes moving now
    std::string strFileAlone;  // the installer, named when nothing else moves
    std::optional<Wait> wait;  // only while nothing runs
    // Transfers run and nothing arrived for a few seconds: the host they wait for.
    std::string strAwaitedHost;
    // The PCs of this network: bytes of the package's files that came from them, bytes this PC
    // sent them and to how many PCs.
    std::int64_t llFromNetwork = 0;
    std::int64_t llSentToNetwork = 0;
    int nPcsSentTo = 0;
};

// ContinueOrStartOver asks whether to continue an earlier download: Ok continues,
// Cancel starts over (deletes what is there), Dismissed continues.
enum class MessageButtons { Ok, OkCancel, ContinueOrStartOver };
// Dismissed: the box was closed without a button (Escape, the window's close,
// or a stop request), which is no answer to act on.
enum class MessageAnswer { Ok, Cancel, Dismissed };

class CStatusSurface {
public:
    virtual ~CStatusSurface() = default;

    // True once the user asked to stop; never goes back to false.
    virtual bool IsStopRequested() const = 0;
    // The run's Running, Paused and Stopped where the surface offers a pause (its stop is then
    // the control's too); nullptr: only IsStopRequested.
    virtual CRunControl* RunControl() { return nullptr; }
    // The transfers' figures, several times a second while they run and once when they hold or end.
    virtual void ReportTransfers(const TransferSnapshot& snapshot) = 0;
    // Replaces one status line and repaints its rectangle, even for an equal text.
    virtual void SetStatusLine(StatusLine line, const std::string& text) = 0;
    // Shows a message box and returns the user's answer. `owned` is false for
    // boxes that have no owner window.
    virtual MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                      MessageButtons buttons, bool owned = true) = 0;
};
