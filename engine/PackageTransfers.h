#pragma once
// The files of a package in transfer, several at once, each over its own
// connection, from one or more hosts.
//
// libcurl's multi interface drives every transfer from the one worker thread:
// a single event loop waits on all connections at once, so there are no
// further threads, no locks around the files, the hashes or the progress, and
// a stop request reaches every transfer at the same point of the loop.
//
// When fewer files are left than connections, the rest of the file with the most time left is
// split: the new piece goes to a side file named after its offset and is appended once the file
// has reached that offset, so the file on disk always holds its bytes from the start.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "ConnectionCount.h"
#include "DiskWriter.h"
#include "FileTransfer.h"
#include "PackageFile.h"
#include "ProgressReport.h"
#include "RateBudget.h"
#include "RetryPolicy.h"
#include "StatusSurface.h"
#include "TimeLeft.h"
#include "TransferLimits.h"

class CHttpSession;
class CRunControl;
class CStatusSurface;

class CPackageTransfers {
public:
    // `session`: connections the transfers take over from earlier requests, closed for a pause.
    CPackageTransfers(CStatusSurface& surface, int dirFd, std::size_t hostCount, const TransferLimits& limits,
                      const RetryPolicy& retry, std::mt19937& random, CHttpSession& session);
    ~CPackageTransfers();
    CPackageTransfers(const CPackageTransfers&) = delete;
    CPackageTransfers& operator=(const CPackageTransfers&) = delete;

    // The host that served the description: a file missing there is missing everywhere
    // unless another host has it; a file missing on another host marks that host as lagging.
    void SetDescriptionHost(std::size_t host) { m_nDescriptionHost = host; }
    // A host that already failed in this run gets one connection until it answers again.
    void MarkHostFailed(std::size_t host);
    // Told of each file once it is whole and verified.
    void SetFileDone(std::function<void(const PackageFile&)> done) { m_fileDone = std::move(done); }
    // The file line names the files in flight; the archive parts are counted.
    void ShowFileLine(int partCount) { m_nPartCount = partCount; }

    // Transfers every file; returns no failure when all are whole and
    // verified. On a failure or a stop every transfer has ended and written
    // and committed what it received.
    TransferFailure Run(const std::vector<PackageFile>& files, bool resume);

    // Figures of the last run, for tests and the report.
    int MostConnections() const { return m_nMostRunning; }
    // The files at once the run settled at (after additions that did not pay were taken back).
    int SettledConnections() const { return std::min(Target(), m_nMostRunning); }
    int Refusals() const { return m_nRefusals; }

private:
    using Clock = std::chrono::steady_clock;
    struct Host;
    struct Slot;

    // Files whose bytes are all committed are told as done; a commit that failed fails the run.
    TransferFailure ReportKept();
    TransferFailure StartWhatFits(Clock::time_point now);
    // The file is whole: done when its hash matches; otherwise fetched once more from another host.
    TransferFailure FileWhole(Slot& slot, bool served);
    // The slot's piece arrived up to its end.
    TransferFailure PieceDone(Slot& slot);
    // Appends the side pieces that follow the file's bytes on disk, in order, as far as they can be.
    TransferFailure Join(Slot& file);
    // A side piece the host cannot serve by range: the piece before it takes over its bytes.
    void Abandon(Slot& side);
    // Idle connections take over the rest of the running file with the most time left.
    void SplitTail(Clock::time_point now);
    void AdoptSidePieces(Slot& file, std::vector<std::int64_t> origins, bool resume);
    void HeardFrom(std::size_t host, Clock::time_point now);
    void WatchHosts(Clock::time_point now);
    TransferFailure EndStalled(Clock::time_point now);
    TransferFailure HandleEnd(Slot& slot, int result, Clock::time_point now);
    TransferFailure AttemptFailed(Slot& slot, bool progress, Clock::time_point now);
    TransferFailure GiveUp(const Slot& slot, TransferFailure::Kind kind, std::string detail);
    // The slot's local file failed: a full disk and an entry in the way are told as such.
    TransferFailure LocalFailure(const Slot& slot, TransferFailure::Kind otherwise);
    std::size_t PickHost(const Slot& slot, Clock::time_point now) const;
    bool IsUsable(const Slot& slot, std::size_t host) const;
    int HostLimit(const Host& host) const;
    int Capacity() const;
    // Ends a running transfer as it is (written and committed) and puts its file back in the queue.
    void Requeue(Slot& slot);
    void StopAll();
    // Every transfer ends as at a stop and every connection closes until the run resumes; the
    // connection count then starts again as at the start. Stopped when the run was stopped.
    TransferFailure Pause(CRunControl& control);
    // Ends every transfer and closes every connection; the loop's waker is then unset.
    TransferFailure CloseConnections(CRunControl& control);
    // The run control (when there is one) and the disk writer wake the loop's current multi handle.
    void SetWakers(CRunControl* control);
    // Every transfer starts again under the run control's new cap, on new connections.
    TransferFailure Recap(CRunControl& control, std::int64_t bytesPerSecond);
    // The figures of a run that begins (or goes on after a pause) now.
    void BeginRun(Clock::time_point now);
    void Scale(Clock::time_point now);
    int Target() const { return m_count.Target(Capacity()); }
    // A file waits for a connection, or a running piece can give up its end to another.
    bool HasMoreWork(Clock::time_point now) const;
    // The running piece with the most time left that may be split, its rate and its time left;
    // `pieceLeft`: only one that can give up a piece of the least size to split off, and keep one.
    Slot* SplitCandidate(Clock::time_point now, double& rate, double& seconds, bool pieceLeft) const;
    // The bytes a request of the slot asks for at most, so that a split later never lets bytes
    // arrive twice.
    std::int64_t Window(const Slot& slot) const;
    TransferFailure RunLoop(const std::vector<PackageFile>& files, bool resume);
    // The figures to the surface: at most every kBarInterval when they changed, each second with the
    // rate; at once with `forced` as the run's phase.
    void Report(Clock::time_point now, std::optional<RunPhase> forced);
    TransferSnapshot Snapshot(Clock::time_point now, RunPhase phase) const;

    CStatusSurface& m_surface;
    int m_nDirFd;
    TransferLimits m_limits;
    RetryPolicy m_retry;
    std::mt19937& m_random;
    std::size_t m_nDescriptionHost = 0;
    int m_nPartCount = -1;
    std::function<void(const PackageFile&)> m_fileDone;

    CHttpSession& m_session;
    void* m_multi = nullptr;  // CURLM*
    std::vector<Host> m_hosts;
    CDiskWriter m_disk;  // before the slots: their writers use it until they go
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::size_t m_nBufferShare = 0;
    CRateBudget m_budget;
    std::size_t m_nResumeFrom = 0;
    int m_nRunning = 0;
    int m_nMostRunning = 0;
    int m_nRefusals = 0;
    int m_nSplits = 0;  // pieces split off or moved to a faster host

    CConnectionCount m_count;
    std::uint64_t m_nRunIds = 0;

    // Progress.
    Clock::time_point m_start;
    int m_nRunningInSecond = 0;     // the most transfers at once since the last speed figure
    Clock::time_point m_lastHeard;  // the latest byte of any transfer (or the run's start)
    Clock::time_point m_lastBar;
    Clock::time_point m_lastSpeed;
    std::int64_t m_llBaseBytes = 0;  // on disk before the run
    TransferSnapshot m_lastShown;
    std::optional<double> m_rate;  // of this run's bytes, measured each second
    std::optional<std::int64_t> m_secondsLeft;
    CSpeedMeter m_meter;
    CTimeLeft m_timeLeft;
    // Bytes that arrived from hosts in this run; bytes the files hold now.
    std::int64_t Arrived() const;
    std::int64_t TotalReceived() const;
    std::int64_t TotalSize() const;
};
