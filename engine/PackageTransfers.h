#pragma once
// The files of a package in transfer, several at once, each piece over its own connection, from
// one or more hosts: the driver between the scheduler's decisions (TransferScheduler.h), libcurl
// (CurlLoop.h), the pieces' transfers (FileTransfer.h) and their disk writer (DiskWriter.h).
//
// Everything runs on the one worker thread: a single event loop waits on all connections at once,
// so a stop request reaches every transfer at the same point of the loop; the writes, hashes and
// commits are the disk writer's threads'.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "CurlLoop.h"
#include "DiskWriter.h"
#include "FileTransfer.h"
#include "PackageFile.h"
#include "RateBudget.h"
#include "RetryPolicy.h"
#include "TransferLimits.h"
#include "TransferScheduler.h"

class CHttpSession;
class CRunControl;
class CStatusSurface;

class CPackageTransfers : private CTransferActions {
public:
    // `session`: connections the transfers take over from earlier requests, closed for a pause.
    CPackageTransfers(CStatusSurface& surface, int dirFd, std::size_t hostCount, const TransferLimits& limits,
                      const RetryPolicy& retry, std::mt19937& random, CHttpSession& session);
    ~CPackageTransfers() override;
    CPackageTransfers(const CPackageTransfers&) = delete;
    CPackageTransfers& operator=(const CPackageTransfers&) = delete;

    // The host that served the description: a file missing there is missing everywhere
    // unless another host has it; a file missing on another host marks that host as lagging.
    void SetDescriptionHost(std::size_t host) { m_settings.nDescriptionHost = host; }
    // A host that already failed in this run gets one connection until it answers again.
    void MarkHostFailed(std::size_t host) { m_failedHosts.push_back(host); }
    // Told of each file once it is whole and verified.
    void SetFileDone(std::function<void(const PackageFile&)> done) { m_fileDone = std::move(done); }
    // The file line names the files in flight; the archive parts are counted.
    void ShowFileLine(int partCount) { m_settings.nPartCount = partCount; }

    // Transfers every file; returns no failure when all are whole and
    // verified. On a failure or a stop every transfer has ended and written
    // and committed what it received.
    TransferFailure Run(const std::vector<PackageFile>& files, bool resume);

private:
    using Clock = std::chrono::steady_clock;

    // The scheduler's commands, carried out on the pieces' transfers.
    Started Start(PieceId piece, std::size_t host, std::int64_t window) override;
    Standing End(PieceId piece) override;
    void Split(PieceId piece, PieceId side, std::int64_t at) override;
    void GiveBack(PieceId side, PieceId before, std::int64_t end) override;
    bool Join(PieceId file, PieceId side) override;
    bool HashMatches(PieceId file) override;
    void Discard(PieceId file) override;
    void Release(PieceId piece) override;

    Standing StandingOf(const CFileTransfer& transfer) const;
    void AddFile(const PackageFile& file, bool resume, const std::vector<std::int64_t>* sides);
    std::unique_ptr<CFileTransfer> NewPiece(const PackageFile& file, std::int64_t origin, std::size_t lane);
    // The user's failure of the scheduler's: a full disk and an entry in the way told as such.
    TransferFailure Failure(const PieceFailure& failure) const;
    TransferFailure LocalFailure(PieceId piece, TransferFailure::Kind otherwise) const;
    // Files whose bytes are all committed are told as done; a commit that failed fails the run.
    TransferFailure ReportKept();
    TransferFailure HandleEnded(const std::vector<CCurlLoop::Ended>& ended);
    void StopAll();
    // Ends every transfer and closes every connection; the loop's waker is then unset.
    TransferFailure CloseConnections(CRunControl& control);
    // The run control (when there is one) and the disk writer wake the loop.
    void SetWakers(CRunControl* control);
    // Every transfer ends as at a stop and every connection closes until the run resumes; the
    // connection count then starts again as at the start. Stopped when the run was stopped.
    TransferFailure Pause(CRunControl& control);
    // Every transfer starts again under the run control's new cap, on new connections.
    TransferFailure Recap(CRunControl& control, std::int64_t bytesPerSecond);
    // Paused transfers go on while the cap and the write memory allow, each in turn first.
    void ResumePaused(Clock::time_point now);
    void Report(Clock::time_point now, std::optional<RunPhase> forced);
    TransferFailure RunLoop(const std::vector<PackageFile>& files, bool resume);

    CStatusSurface& m_surface;
    int m_nDirFd;
    SchedulerSettings m_settings;
    std::vector<std::size_t> m_failedHosts;
    std::mt19937& m_random;
    std::function<void(const PackageFile&)> m_fileDone;

    CHttpSession& m_session;
    CCurlLoop m_loop;
    CDiskWriter m_disk;  // before the transfers: their writers use it until they go
    std::vector<std::unique_ptr<CFileTransfer>> m_transfers;  // by piece
    std::vector<bool> m_toldDone;                             // by piece
    std::unique_ptr<CTransferScheduler> m_scheduler;
    std::size_t m_nBufferShare = 0;
    CRateBudget m_budget;
    std::size_t m_nResumeFrom = 0;
};
