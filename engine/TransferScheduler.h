#pragma once
// What the package's transfers do next, decided from events with the time passed in: which piece
// starts on which host with how large a request, what a request's end means, when a host is left
// or gets its connections back, how many transfers run at once, where the tail splits and when a
// file is whole. Every decision is a command to the driver (CTransferActions), which talks to the
// hosts and the disk; nothing here calls libcurl, touches a file or reads a clock.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "AttemptEnd.h"
#include "ConnectionCount.h"
#include "HostRounds.h"
#include "HostTable.h"
#include "PackageFile.h"
#include "PieceMap.h"
#include "ProgressReport.h"
#include "RetryPolicy.h"
#include "StatusSurface.h"
#include "TimeLeft.h"

using PieceId = CPieceMap::Id;

// The driver's side: each call carries out one decision on the pieces' files and transfers.
class CTransferActions {
public:
    virtual ~CTransferActions() = default;
    // Where a piece stands after the driver acted on it.
    struct Standing {
        std::int64_t llPosition = 0;    // the offset its bytes reached
        std::int64_t llArrived = 0;     // bytes that arrived for it from its sources, in this run
        std::int64_t llKnownSize = -1;  // its file's length as far as known
    };
    enum class Begin { Started, Complete, Failed };
    struct Started {
        Begin begin = Begin::Started;
        Standing standing;
        std::int64_t llRequestEnd = -1;  // the first byte the request does not bring (-1: the end)
    };
    // A request of the piece from `host`, for at most `window` bytes (0: the rest of it).
    virtual Started Start(PieceId piece, std::size_t host, std::int64_t window) = 0;
    // Ends the piece's running request; what arrived is kept.
    virtual Standing End(PieceId piece) = 0;
    // `piece` ends at `at` from now on; the new piece `side` takes the bytes from there.
    virtual void Split(PieceId piece, PieceId side, std::int64_t at) = 0;
    // The side piece's file goes; `before` fetches its range up to `end` instead.
    virtual void GiveBack(PieceId side, PieceId before, std::int64_t end) = 0;
    // Appends the side piece to its file; false when the disk failed (see the file's failure).
    virtual bool Join(PieceId file, PieceId side) = 0;
    // The file is whole on disk: whether its hash matches the published one.
    virtual bool HashMatches(PieceId file) = 0;
    // The file's bytes go: the next request starts it from nothing.
    virtual void Discard(PieceId file) = 0;
    // The piece is done with: its connection goes, its file closes.
    virtual void Release(PieceId piece) = 0;
};

// A request's end as the driver saw it.
struct RequestEnded {
    AttemptEnd end = AttemptEnd::Transient;
    CTransferActions::Standing standing;
    std::int64_t llAdded = 0;        // bytes the request brought
    std::int64_t llRetryAfter = -1;  // seconds the host asked to wait
    std::string strError;            // the host's or the disk's answer, for the user
};

// Why the run ends early; the driver makes the user's failure of it.
struct PieceFailure {
    enum class Cause {
        None,     // no detail (a stop, a rejected file)
        Answer,   // the request's error text
        Local,    // the local file's own failure (`kind` when it is none of the disk's)
        Missing,  // the description's host lacks the file: its web address and answer
    };
    PieceId piece = 0;
    TransferFailure::Kind kind = TransferFailure::Kind::None;
    Cause cause = Cause::None;
    std::size_t nHost = 0;  // Missing: the description's host
    explicit operator bool() const { return kind != TransferFailure::Kind::None; }
};

struct SchedulerSettings {
    std::size_t nHostCount = 1;
    std::size_t nDescriptionHost =
        0;  // a file missing there is missing everywhere unless another host has it
    int nMaxConnectionsPerHost = 8;
    std::int64_t llMaxBytesPerSecond = 0;
    RetryPolicy retry;
    int nPartCount = -1;  // the archive parts counted on the file line; -1: no file line
};

class CTransferScheduler {
public:
    using Clock = std::chrono::steady_clock;
    using State = CPieceMap::State;

    // A piece that brought this much beyond the farthest it got (or its end) restarts the retry count.
    static constexpr std::int64_t kMeaningfulProgress = 1024 * 1024;
    // A split leaves the new piece at least this much; smaller rests end sooner than a new request.
    static constexpr std::int64_t kMinSplitPiece = 4 * 1024 * 1024;
    // A request asks for this many seconds of the piece at its last rate, within these bounds.
    static constexpr double kWindowSeconds = 1.0;
    static constexpr std::int64_t kMinWindow = 4 * 1024 * 1024;
    static constexpr std::int64_t kMaxWindow = 64 * 1024 * 1024;
    static constexpr std::int64_t kAlignment = 64 * 1024;
    // A piece's rate is known once it has run this long.
    static constexpr auto kRateKnownAfter = std::chrono::milliseconds(250);
    // A piece that brought nothing for this long is not split; after kStallNoticed, while the
    // others received for half of that after its last byte, it is ended and asked again.
    static constexpr auto kStalledAfter = std::chrono::seconds(1);
    static constexpr auto kStallNoticed = std::chrono::seconds(6);
    // Retry units a host that refused must serve without a refusal before it gets its count back,
    // and of silence after which a host is asked no more.
    static constexpr int kCalmUnits = 2;
    static constexpr int kSilentHostUnits = 120;
    // The loop looks at least this often; the figures go out at most this often.
    static constexpr auto kPollInterval = std::chrono::milliseconds(100);
    static constexpr auto kBarInterval = std::chrono::milliseconds(100);
    static constexpr auto kSpeedInterval = std::chrono::seconds(1);
    // Transfers run and nothing arrived for this long: the line names the host they wait for.
    static constexpr auto kQuietShown = std::chrono::seconds(2);

    CTransferScheduler(const SchedulerSettings& settings, CTransferActions& actions, std::mt19937& random);
    ~CTransferScheduler();
    CTransferScheduler(const CTransferScheduler&) = delete;
    CTransferScheduler& operator=(const CTransferScheduler&) = delete;

    // The package's files; `position`: the bytes each holds from its start; `knownSize`: its
    // length as far as known (-1: not at all).
    PieceId AddFile(const PackageFile& file, std::int64_t position, std::int64_t knownSize);
    // A side piece an earlier run left (the driver checked it on disk), in offset order.
    PieceId AddSide(PieceId file, std::int64_t origin, std::int64_t held);
    // A host that already failed in this run gets one connection until it answers again.
    void MarkHostFailed(std::size_t host);

    // The run begins, or goes on after a pause or under a new cap: the count starts again.
    void BeginRun(Clock::time_point now);
    void SetRateCap(std::int64_t bytesPerSecond) { m_settings.llMaxBytesPerSecond = bytesPerSecond; }
    // Starts pieces on free connections as far as the count allows.
    PieceFailure StartWhatFits(Clock::time_point now);
    // A running piece's bytes as the driver sees them now.
    void Progress(PieceId piece, const CTransferActions::Standing& standing, bool paused,
                  Clock::time_point now);
    // The piece's request ended.
    PieceFailure Ended(PieceId piece, const RequestEnded& ended, Clock::time_point now);
    // Watches the hosts and the stalls, lets the count decide and splits the tail.
    PieceFailure Tick(Clock::time_point now);
    // Ends every running request (bytes kept): at a stop, a pause, a new cap.
    void EndAll();
    // How long the loop may sleep at most; `ended`: a request ended in this pass.
    std::chrono::milliseconds WakeAfter(Clock::time_point now, bool ended) const;

    bool AllDone() const;
    bool IsDone(PieceId piece) const { return m_map[piece].state == State::Done; }
    const PackageFile& File(PieceId piece) const { return m_files[m_map[piece].nFile]; }
    const CPieceMap& Map() const { return m_map; }
    const CHostTable& Hosts() const { return m_hosts; }
    int Running() const { return m_nRunning; }
    int Target() const { return m_count.Target(m_hosts.Capacity()); }
    int Refusals() const { return m_nRefusals; }

    // The figures when they are due (at most every kBarInterval while they change, each second
    // with the rate); at once with `forced` as the run's phase.
    std::optional<TransferSnapshot> Report(Clock::time_point now, std::optional<RunPhase> forced);
    TransferSnapshot Snapshot(Clock::time_point now, RunPhase phase) const;
    // Bytes that arrived from the sources in this run.
    std::int64_t Arrived() const;

private:
    struct Slot;
    bool IsUsable(PieceId piece, std::size_t host) const;
    std::size_t PickHost(PieceId piece, Clock::time_point now) const;
    PieceFailure Fail(PieceId piece, TransferFailure::Kind kind, PieceFailure::Cause cause) const;
    PieceFailure Start(PieceId piece, Clock::time_point now);
    PieceFailure AttemptFailed(PieceId piece, bool progress, Clock::time_point now);
    PieceFailure Refused(PieceId piece, int openToHost, bool progress, Clock::time_point now);
    PieceFailure MissingAt(PieceId piece, Clock::time_point now);
    PieceFailure FileWhole(PieceId file, bool served);
    PieceFailure PieceDone(PieceId piece);
    PieceFailure Join(PieceId file);
    void GiveBack(PieceId side);
    void Requeue(PieceId piece);
    void HeardFrom(std::size_t host, Clock::time_point now);
    void WatchHosts(Clock::time_point now);
    PieceFailure EndStalled(Clock::time_point now);
    void Scale(Clock::time_point now);
    bool HasMoreWork(Clock::time_point now) const;
    std::int64_t Window(PieceId piece) const;
    struct Candidate {
        PieceId piece = 0;
        double dRate = 0.0;
        double dSeconds = 0.0;
        int nCount = 0;  // pieces that may be split
    };
    std::optional<Candidate> SplitCandidate(Clock::time_point now, bool pieceLeft) const;
    void SplitTail(Clock::time_point now);
    void Measure(Clock::time_point now);

    SchedulerSettings m_settings;
    CTransferActions& m_actions;
    std::mt19937& m_random;
    std::vector<PackageFile> m_files;
    CPieceMap m_map;
    std::vector<Slot> m_slots;  // by piece
    CHostTable m_hosts;
    CConnectionCount m_count;
    int m_nRunning = 0;
    int m_nRefusals = 0;
    int m_nSplits = 0;  // pieces split off or moved to a faster host
    bool m_bSplitInPass = false;
    std::uint64_t m_nRunIds = 0;

    // Figures.
    Clock::time_point m_start;
    Clock::time_point m_lastHeard;  // the latest byte of any transfer (or the run's start)
    Clock::time_point m_lastBar;
    Clock::time_point m_lastSpeed;
    int m_nRunningInSecond = 0;       // the most transfers at once since the last speed figure
    bool m_bMeasured = false;         // a speed figure since the last report
    std::int64_t m_llBaseBytes = -1;  // on disk before the run
    TransferSnapshot m_lastShown;
    std::optional<double> m_rate;
    std::optional<std::int64_t> m_secondsLeft;
    CSpeedMeter m_meter;
    CTimeLeft m_timeLeft;
};
