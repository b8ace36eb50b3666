#include "PackageTransfers.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include <curl/curl.h>

#include "CommitFile.h"
#include "FileSystem.h"
#include "HostRounds.h"
#include "HttpSession.h"
#include "RunControl.h"
#include "StatusSurface.h"

namespace {
// An attempt that took the file this far beyond the longest it ever was in the run (or to its
// end) restarts the retry count.
constexpr std::int64_t kMeaningfulProgress = 1024 * 1024;
// The loop wakes at least this often for the bar, the writes and the waits.
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr auto kBarInterval = std::chrono::milliseconds(100);
constexpr auto kSpeedInterval = std::chrono::seconds(1);
// Retry units a host that refused must serve without a refusal before it gets its count back.
constexpr int kCalmUnits = 2;
// Retry units of silence (connections accepted or not, no byte) after which a host is asked no more.
constexpr int kSilentHostUnits = 120;
// A split leaves the new piece at least this much; smaller rests end sooner than a new request starts.
constexpr std::int64_t kMinSplitPiece = 4 * 1024 * 1024;
// A transfer's rate is known once it has run this long.
constexpr auto kRateKnownAfter = std::chrono::milliseconds(250);
// A piece that brought nothing for this long is stalled: it is not split; after kStallNoticed, when
// the others received for half of that after its last byte, it is ended and asked again (the
// libcurl stall time is for runs where nothing moves).
constexpr auto kStalledAfter = std::chrono::seconds(1);
constexpr auto kStallNoticed = std::chrono::seconds(6);
// Transfers run and nothing arrived for this long: the line names the host they wait for.
constexpr auto kQuietShown = std::chrono::seconds(2);
// A request asks for this many seconds of the piece at its last rate, within these bounds: a split
// then waits for the end of what the request brings rather than letting bytes arrive twice.
constexpr double kWindowSeconds = 1.0;
constexpr std::int64_t kMinWindow = 4 * 1024 * 1024;
constexpr std::int64_t kMaxWindow = 64 * 1024 * 1024;
constexpr std::int64_t kAlignment = 64 * 1024;

CURLM* Multi(void* multi)
{
    return static_cast<CURLM*>(multi);
}

// A multi handle that gives each file a connection of its own, also where HTTP/2 could share one.
CURLM* NewMulti()
{
    CURLM* multi = curl_multi_init();
    if (multi)
        curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
    return multi;
}

TransferFailure OutOfMemory()
{
    TransferFailure failure;
    failure.kind = TransferFailure::Kind::Download;
    failure.strDetail = "Out of memory";
    return failure;
}

}  // namespace

struct CPackageTransfers::Host {
    int nLimit = 1;         // connections it takes now: lowered when it refuses, raised after a calm
    int nCeiling = 1;       // what it takes at most: lowered when it refuses one while serving others
    int nActive = 0;        // transfers running on it now
    int nFailures = 0;      // attempts in a row that failed there
    bool bLagging = false;  // lacks files of this package: gets no more
    bool bSilent = false;   // sent nothing for kSilentHostUnits: gets no more
    bool bIgnoresRanges = false;
    double dRate = 0.0;      // bytes/s of its latest attempt that brought enough to tell
    double dLiveRate = 0.0;  // bytes/s of its fastest running transfer, once it can be told
    std::optional<Clock::time_point> silentSince;  // the first attempt since its last byte
    Clock::time_point lastByte;
    Clock::time_point lastRefusal;
    Clock::time_point probeAt;  // after a refusal while nothing ran there, the next request waits
};

struct CPackageTransfers::Slot {
    // Parked: the file's piece is whole and the side piece after it still arrives. Joined: a side
    // piece whose bytes the file took over.
    enum class State { Queued, Running, Waiting, Parked, Done, Joined };
    std::unique_ptr<CFileTransfer> transfer;
    State state = State::Queued;
    Slot* pOwner = nullptr;          // a side piece: the file's own slot
    std::vector<Slot*> sides;        // the file's side pieces, by offset
    std::size_t nIndex = 0;          // in the package's order
    std::size_t nHost = 0;           // of the running attempt
    std::size_t nPreferredHost = 0;  // where the next attempt goes when it may
    CHostRounds rounds;              // hosts asked in this round, rounds without progress
    std::vector<bool> missing;       // hosts that do not have the file
    std::vector<bool> altered;       // hosts whose copy failed the hash
    std::size_t nWholeCopies = 0;    // fetched again after a hash mismatch
    std::int64_t llRetryAfter = -1;
    std::int64_t llHighWater = -1;  // the farthest the piece got in this run
    std::size_t nWaitHost = 0;      // the host whose refusal the wait is for
    bool bWaitsForHost = false;     // the wait ends when that host serves again
    bool bMissingAsked = false;     // the description's host answered "not found" once
    bool bToldDone = false;         // Done, and told once its bytes were all committed
    Clock::time_point wakeAt;
    Clock::time_point startedAt;         // of the running attempt
    std::int64_t llReceivedAtStart = 0;  // its bytes then
    std::int64_t llReceivedSeen = 0;     // when the loop last looked
    Clock::time_point lastByteAt;        // the latest look that saw it grow
    double dRate = 0.0;                  // bytes/s of its latest attempt that brought enough to tell
    // Requests one after another without a break: one transfer for the connection count.
    bool bContinues = false;
    std::uint64_t nRunId = 0;
    std::optional<Clock::time_point> firstByteAt;
    bool bNoSplit = false;        // a file whose host refused a range: asked whole, not split
    bool bWholeFromOne = false;   // after a copy that failed its hash: every byte from one host
    std::vector<bool> copyHosts;  // hosts whose bytes the file's current copy holds
};

CPackageTransfers::CPackageTransfers(CStatusSurface& surface, int dirFd, std::size_t hostCount,
                                     const TransferLimits& limits, const RetryPolicy& retry,
                                     std::mt19937& random, CHttpSession& session)
    : m_surface(surface),
      m_nDirFd(dirFd),
      m_limits(limits),
      m_retry(retry),
      m_random(random),
      m_session(session)
{
    m_limits.nMaxConnectionsPerHost =
        std::clamp(m_limits.nMaxConnectionsPerHost, 1, TransferLimits::kMaxConnectionsLimit);
    for (std::size_t i = 0; i < std::max<std::size_t>(hostCount, 1); ++i)
        m_hosts.push_back(Host{});
    for (Host& host : m_hosts)
        host.nLimit = host.nCeiling = m_limits.nMaxConnectionsPerHost;
    m_multi = NewMulti();
}

CPackageTransfers::~CPackageTransfers()
{
    StopAll();
    if (m_multi)
        curl_multi_cleanup(Multi(m_multi));
}

void CPackageTransfers::MarkHostFailed(std::size_t host)
{
    if (host < m_hosts.size())
        m_hosts[host].nFailures = std::max(m_hosts[host].nFailures, 1);
}

int CPackageTransfers::HostLimit(const Host& host) const
{
    if (host.bLagging || host.bSilent)
        return 0;
    // A host that fails loses its share to the others; it keeps one to show it is back.
    return host.nFailures > 0 ? 1 : std::min(host.nLimit, m_limits.nMaxConnectionsPerHost);
}

int CPackageTransfers::Capacity() const
{
    int capacity = 0;
    for (const Host& host : m_hosts)
        capacity += HostLimit(host);
    return std::max(capacity, 1);
}

bool CPackageTransfers::IsUsable(const Slot& slot, std::size_t host) const
{
    return host < slot.transfer->File().urls.size() && !m_hosts[host].bLagging && !m_hosts[host].bSilent &&
           !slot.missing[host] && !(slot.pOwner && m_hosts[host].bIgnoresRanges);
}

// A host not asked in this round with a free connection: a working one first,
// then the least busy, then the file's own preference.
std::size_t CPackageTransfers::PickHost(const Slot& slot, Clock::time_point now) const
{
    std::size_t best = m_hosts.size();
    // A host whose copy failed the hash is asked again only when every other one's did too.
    bool avoidAltered = false;
    for (std::size_t h = 0; h < m_hosts.size(); ++h)
        avoidAltered = avoidAltered || (IsUsable(slot, h) && !slot.altered[h]);
    // A host much slower than the fastest one known gets a file only when the others are full.
    double fastest = 0.0;
    for (const Host& host : m_hosts)
        fastest = std::max({fastest, host.dRate, host.dLiveRate});
    auto rank = [&](std::size_t h) {
        const std::size_t distance = (h + m_hosts.size() - slot.nPreferredHost) % m_hosts.size();
        const double rate = std::max(m_hosts[h].dRate, m_hosts[h].dLiveRate);
        const bool muchSlower = rate > 0.0 && 2.0 * rate < fastest;
        return std::make_tuple(m_hosts[h].nFailures > 0, muchSlower, m_hosts[h].nActive, distance);
    };
    for (std::size_t h = 0; h < m_hosts.size(); ++h) {
        if (!IsUsable(slot, h) || slot.rounds.Tried(h) || m_hosts[h].nActive >= HostLimit(m_hosts[h]) ||
            now < m_hosts[h].probeAt || (avoidAltered && slot.altered[h]))
            continue;
        if (best == m_hosts.size() || rank(h) < rank(best))
            best = h;
    }
    return best;
}

TransferFailure CPackageTransfers::GiveUp(const Slot& slot, TransferFailure::Kind kind, std::string detail)
{
    const PackageFile& file = slot.transfer->File();
    TransferFailure failure;
    failure.kind = kind;
    failure.strFile = file.name;
    failure.strPath = file.path;
    failure.strDetail = std::move(detail);
    failure.nTextId = file.failureTextId;
    failure.llExpectedSize = slot.transfer->KnownSize();
    return failure;
}

TransferFailure CPackageTransfers::LocalFailure(const Slot& slot, TransferFailure::Kind otherwise)
{
    const CFileTransfer& transfer = *slot.transfer;
    const int error = transfer.SystemError();
    const TransferFailure::Kind kind = platform::IsNoRoom(error)           ? TransferFailure::Kind::DiskFull
                                       : platform::IsNotRegularFile(error) ? TransferFailure::Kind::NotAFile
                                                                           : otherwise;
    TransferFailure failure = GiveUp(slot, kind, transfer.ErrorText());
    if (kind == TransferFailure::Kind::NotAFile)
        failure.strPath = transfer.FailedPath();
    return failure;
}

TransferFailure CPackageTransfers::StartWhatFits(Clock::time_point now)
{
    for (const auto& owned : m_slots) {
        Slot& slot = *owned;
        if (m_nRunning >= Target())
            break;
        if (slot.state == Slot::State::Waiting && now >= slot.wakeAt)
            slot.state = Slot::State::Queued;
        if (slot.state != Slot::State::Queued)
            continue;
        const std::size_t host = PickHost(slot, now);
        if (host == m_hosts.size())
            continue;  // every host it may ask is busy
        if (slot.bWholeFromOne &&
            std::any_of(slot.copyHosts.begin(), slot.copyHosts.end(), [&](bool held) { return held; }) &&
            !slot.copyHosts[host]) {
            // Bytes of two hosts must not meet in a copy again: this host's starts from nothing.
            slot.transfer->DiscardLocal();
            slot.copyHosts.assign(m_hosts.size(), false);
            slot.llHighWater = -1;
        }
        slot.transfer->SetWindow(Window(slot));
        switch (slot.transfer->BeginAttempt(slot.transfer->File().urls[host], m_nBufferShare)) {
        case CFileTransfer::Begin::Complete:
            slot.nHost = host;
            if (TransferFailure failure = PieceDone(slot))
                return failure;
            continue;
        case CFileTransfer::Begin::Failed:
            return LocalFailure(slot, TransferFailure::Kind::Download);
        case CFileTransfer::Begin::Started:
            break;
        }
        CURL* handle = slot.transfer->Handle();
        curl_easy_setopt(handle, CURLOPT_PRIVATE, &slot);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_retry.stallTime.count()));
        curl_multi_add_handle(Multi(m_multi), handle);
        slot.state = Slot::State::Running;
        slot.startedAt = slot.lastByteAt = now;
        slot.llReceivedAtStart = slot.llReceivedSeen = slot.transfer->Received();
        if (!slot.bContinues) {
            slot.nRunId = ++m_nRunIds;
            slot.firstByteAt.reset();
        }
        slot.bContinues = false;
        if (slot.llHighWater < 0)
            slot.llHighWater = slot.transfer->Received();
        slot.nHost = host;
        Host& chosen = m_hosts[host];
        if (!chosen.silentSince)
            chosen.silentSince = now;
        ++chosen.nActive;
        ++m_nRunning;
        m_nMostRunning = std::max(m_nMostRunning, m_nRunning);
    }
    return {};
}

TransferFailure CPackageTransfers::AttemptFailed(Slot& slot, bool progress, Clock::time_point now)
{
    if (progress)
        slot.rounds.Progress();
    slot.nPreferredHost = (slot.nHost + 1) % m_hosts.size();
    switch (slot.rounds.Failed(
        slot.nHost, [&](std::size_t h) { return IsUsable(slot, h); }, m_retry.nMaxRetries)) {
    case CHostRounds::Next::OtherHost:
        slot.state = Slot::State::Queued;  // the round goes on at the next host, without a wait
        return {};
    case CHostRounds::Next::GiveUp:
        return GiveUp(slot, TransferFailure::Kind::Download, slot.transfer->ErrorText());
    case CHostRounds::Next::Wait:
        break;
    }
    slot.state = Slot::State::Waiting;
    slot.nWaitHost = slot.nHost;
    slot.bWaitsForHost = false;
    slot.wakeAt = now + m_retry.Delay(slot.rounds.Failures(), slot.llRetryAfter, m_random);
    return {};
}

TransferFailure CPackageTransfers::FileWhole(Slot& slot, bool served)
{
    if (slot.transfer->HashMatches()) {
        slot.state = Slot::State::Done;
        slot.transfer->ReleaseHandle();
        return ReportKept();
    }
    // Any host may serve any file: the signed hash decides. A copy that fails it is of no use; from
    // then on the file comes whole from one host at a time, so that a failed copy names its host,
    // and it is refused once a copy from every host has failed.
    const auto from = std::count(slot.copyHosts.begin(), slot.copyHosts.end(), true);
    if (served && from == 1)
        slot.altered[static_cast<std::size_t>(std::find(slot.copyHosts.begin(), slot.copyHosts.end(), true) -
                                              slot.copyHosts.begin())] = true;
    bool untried = false;
    for (std::size_t h = 0; h < slot.transfer->File().urls.size(); ++h)
        untried = untried || (!slot.altered[h] && !slot.missing[h] && !m_hosts[h].bLagging);
    // As many copies as hosts at least; a copy from several hosts names none, and the bound holds
    // whatever the hosts do.
    const std::size_t hosts = slot.transfer->File().urls.size();
    if ((!untried && slot.nWholeCopies >= hosts) || slot.nWholeCopies == 2 * hosts)
        return GiveUp(slot, TransferFailure::Kind::Rejected, {});
    ++slot.nWholeCopies;
    slot.bWholeFromOne = true;
    slot.transfer->DiscardLocal();
    slot.copyHosts.assign(m_hosts.size(), false);
    slot.llHighWater = -1;
    slot.state = Slot::State::Queued;
    slot.nPreferredHost = (slot.nHost + 1) % m_hosts.size();
    return {};
}

TransferFailure CPackageTransfers::PieceDone(Slot& slot)
{
    if (slot.pOwner) {
        slot.state = Slot::State::Done;
        slot.transfer->ReleaseHandle();
        return slot.pOwner->state == Slot::State::Parked ? Join(*slot.pOwner) : TransferFailure{};
    }
    if (slot.sides.empty())
        return FileWhole(slot, true);
    slot.state = Slot::State::Parked;
    return Join(slot);
}

TransferFailure CPackageTransfers::Join(Slot& file)
{
    bool joined = false;
    while (file.state == Slot::State::Parked && !file.sides.empty()) {
        Slot& side = *file.sides.front();
        if (side.state == Slot::State::Running || side.state == Slot::State::Waiting)
            return {};  // its bytes are still to come
        const bool whole = side.state == Slot::State::Done;
        for (std::size_t h = 0; h < side.copyHosts.size(); ++h)
            file.copyHosts[h] = file.copyHosts[h] || side.copyHosts[h];
        if (!file.transfer->Absorb(*side.transfer))
            return LocalFailure(file, TransferFailure::Kind::Download);
        side.state = Slot::State::Joined;
        file.sides.erase(file.sides.begin());
        joined = true;
        if (!whole)
            file.state = Slot::State::Queued;  // the file goes on from where that piece stopped
    }
    if (file.state == Slot::State::Parked)
        return FileWhole(file, !joined);
    return {};
}

void CPackageTransfers::Abandon(Slot& side)
{
    Slot& file = *side.pOwner;
    const auto at = std::find(file.sides.begin(), file.sides.end(), &side);
    Slot& before = at == file.sides.begin() ? file : **(at - 1);
    // The side file goes before the piece before it takes its range back: its room is given back
    // first, on the write thread the pieces of a file share.
    const std::int64_t end = side.transfer->End();
    side.transfer->DiscardSide();
    before.transfer->SetEnd(end);
    if (before.state == Slot::State::Parked || before.state == Slot::State::Done)
        before.state = Slot::State::Queued;
    side.state = Slot::State::Joined;
    file.sides.erase(at);
}

TransferFailure CPackageTransfers::HandleEnd(Slot& slot, int result, Clock::time_point now)
{
    Host& host = m_hosts[slot.nHost];
    const int openToHost = host.nActive;  // this one included
    --host.nActive;
    --m_nRunning;
    const AttemptEnd end = slot.transfer->EndAttempt(static_cast<CURLcode>(result));
    const CFileTransfer& transfer = *slot.transfer;
    const std::int64_t rest = transfer.End() >= 0 ? transfer.End() - transfer.Received() : -1;
    const std::int64_t beyond = transfer.Received() - slot.llHighWater;
    const bool progress = beyond >= kMeaningfulProgress || (beyond > 0 && rest == 0);
    slot.llHighWater = std::max(slot.llHighWater, transfer.Received());
    slot.llRetryAfter = transfer.RetryAfter();
    if (const auto ran = now - slot.startedAt; transfer.Added() >= kMeaningfulProgress / 4 && ran.count() > 0)
        host.dRate = slot.dRate =
            static_cast<double>(transfer.Added()) / std::chrono::duration<double>(ran).count();
    if (transfer.Added() > 0)
        slot.copyHosts[slot.nHost] = true;
    slot.state = Slot::State::Queued;
    // Bytes that came and went between two looks of the loop count as well.
    if (transfer.Added() > 0 || end == AttemptEnd::Complete || end == AttemptEnd::RangeDone ||
        end == AttemptEnd::SizeKnown)
        HeardFrom(slot.nHost, now);
    // A host that has sent nothing for long is left to the others; one that answers busy is not
    // silent: its Retry-After is honoured.
    if (host.silentSince && now - *host.silentSince >= kSilentHostUnits * m_retry.unit &&
        (end == AttemptEnd::Transient || end == AttemptEnd::Refused))
        host.bSilent = true;
    if (end == AttemptEnd::Busy)
        host.silentSince.reset();
    switch (end) {
    case AttemptEnd::Complete:
        return PieceDone(slot);
    case AttemptEnd::RangeDone:
        // The next request goes on at once, on the same connection as far as libcurl can.
        if (progress)
            slot.rounds.Progress();
        slot.bContinues = true;
        slot.nPreferredHost = slot.nHost;
        return {};
    case AttemptEnd::SizeKnown:
        slot.nPreferredHost = slot.nHost;
        return {};
    case AttemptEnd::Stopped:
        return GiveUp(slot, TransferFailure::Kind::Stopped, {});
    case AttemptEnd::CreateFailed:
        return LocalFailure(slot, TransferFailure::Kind::CreateFailed);
    case AttemptEnd::WriteFailed:
        return LocalFailure(slot, TransferFailure::Kind::Download);
    case AttemptEnd::Permanent:
        return GiveUp(slot, TransferFailure::Kind::Download, transfer.ErrorText());
    case AttemptEnd::NoRanges:
        host.bIgnoresRanges = true;
        Abandon(slot);
        return {};
    case AttemptEnd::Missing: {
        // The description's host lists the file: one more request a moment later tells a file
        // being replaced from one that is not there.
        if (slot.nHost == m_nDescriptionHost && !slot.bMissingAsked) {
            slot.bMissingAsked = true;
            slot.state = Slot::State::Waiting;
            slot.bWaitsForHost = false;
            slot.wakeAt = now + m_retry.unit;
            slot.nPreferredHost = slot.nHost;
            return {};
        }
        slot.missing[slot.nHost] = true;
        // A mirror that lacks a file the description names has not caught up yet.
        if (slot.nHost != m_nDescriptionHost)
            host.bLagging = true;
        for (std::size_t h = 0; h < m_hosts.size(); ++h)
            if (IsUsable(slot, h))
                return {};
        if (!slot.missing[m_nDescriptionHost % m_hosts.size()])
            return GiveUp(slot, TransferFailure::Kind::Download, transfer.ErrorText());
        // The box names the web address and the host's answer; the local path says nothing here.
        std::string answer = transfer.ErrorText();
        if (const std::string path = "\n " + transfer.File().path; answer.ends_with(path))
            answer.erase(answer.size() - path.size());
        if (const std::string any = std::string(curl_easy_strerror(CURLE_HTTP_RETURNED_ERROR)) + "\n";
            answer.starts_with(any))
            answer.erase(0, any.size());
        return GiveUp(slot, TransferFailure::Kind::Missing,
                      transfer.File().urls[m_nDescriptionHost % m_hosts.size()] + "\n" + answer);
    }
    case AttemptEnd::Restart:
        if (slot.pOwner) {
            // A host that cannot serve the side piece's range: the file goes on without splits.
            slot.pOwner->bNoSplit = true;
            Abandon(slot);
            return {};
        }
        if (!slot.rounds.CountRound(m_retry.nMaxRetries))
            return GiveUp(slot, TransferFailure::Kind::Download, transfer.ErrorText());
        // A host that refuses the range asked for gets the whole file asked of it, without a range.
        slot.bNoSplit = true;
        slot.nPreferredHost = slot.nHost;
        return {};
    case AttemptEnd::Busy:
    case AttemptEnd::Refused:
        if (progress)
            return AttemptFailed(slot, progress, now);
        ++m_nRefusals;
        host.lastRefusal = now;
        if (openToHost > 1) {
            // Refused while others ran there: a host that serves others takes one less from now on;
            // a host that serves nobody takes half until it has been calm a while. The file goes
            // back to the queue as it is.
            bool serving = false;
            for (const auto& other : m_slots)
                serving = serving || (other.get() != &slot && other->state == Slot::State::Running &&
                                      other->nHost == slot.nHost &&
                                      other->transfer->Received() > other->llReceivedAtStart);
            host.nLimit = std::max(1, serving ? openToHost - 1 : openToHost / 2);
            if (serving)
                host.nCeiling = host.nLimit;
            m_count.Refused();
            return {};
        }
        // Nothing else ran there: the next request to it waits a moment, so a passing refusal
        // costs little and a lasting one is not hammered.
        host.probeAt = now + m_retry.unit;
        host.nLimit = 1;
        ++host.nFailures;
        if (TransferFailure failure = AttemptFailed(slot, progress, now))
            return failure;
        slot.bWaitsForHost = slot.state == Slot::State::Waiting;
        return {};
    case AttemptEnd::Transient:
        if (!progress)
            ++host.nFailures;
        return AttemptFailed(slot, progress, now);
    }
    return {};
}

// Bytes from a host show it works: it regains its connections at once, files waiting on its
// answers go on, and a count it lowered after refusals comes back after a calm.
void CPackageTransfers::HeardFrom(std::size_t index, Clock::time_point now)
{
    Host& host = m_hosts[index];
    if (host.nFailures > 0) {
        host.nFailures = 0;
        host.probeAt = {};
        for (const auto& other : m_slots)
            if (other->state == Slot::State::Waiting && other->bWaitsForHost && other->nWaitHost == index)
                other->wakeAt = now;
    }
    host.silentSince.reset();
    host.lastByte = m_lastHeard = now;
}

void CPackageTransfers::WatchHosts(Clock::time_point now)
{
    for (const auto& owned : m_slots) {
        Slot& slot = *owned;
        if (slot.state != Slot::State::Running || slot.transfer->Received() == slot.llReceivedSeen)
            continue;
        slot.llReceivedSeen = slot.transfer->Received();
        slot.lastByteAt = now;
        if (!slot.firstByteAt)
            slot.firstByteAt = now;
        slot.copyHosts[slot.nHost] = true;
        HeardFrom(slot.nHost, now);
    }
    for (Host& host : m_hosts)
        host.dLiveRate = 0.0;
    for (const auto& owned : m_slots) {
        const Slot& slot = *owned;
        const auto running = now - slot.startedAt;
        if (slot.state == Slot::State::Running && running >= kRateKnownAfter)
            m_hosts[slot.nHost].dLiveRate =
                std::max(m_hosts[slot.nHost].dLiveRate,
                         static_cast<double>(slot.transfer->Received() - slot.llReceivedAtStart) /
                             std::chrono::duration<double>(running).count());
    }
    for (Host& host : m_hosts) {
        if (host.nLimit >= host.nCeiling || host.nFailures > 0 || host.lastByte <= host.lastRefusal ||
            now - host.lastRefusal < kCalmUnits * m_retry.unit)
            continue;
        host.nLimit = host.nCeiling;
        host.lastRefusal = now;
        m_count.Calm(now);  // the run probes upward again as at its start
    }
}

// A transfer that brings nothing while the run received from the others is stuck on its own
// connection or host: it ends as a failed attempt (keeping its bytes) and is asked again, at the
// next host of its round, without waiting for the stall time of a run where nothing moves.
TransferFailure CPackageTransfers::EndStalled(Clock::time_point now)
{
    for (const auto& owned : m_slots) {
        Slot& slot = *owned;
        if (slot.state != Slot::State::Running || slot.transfer->IsPaused() ||
            now - slot.lastByteAt < kStallNoticed || m_lastHeard - slot.lastByteAt < kStallNoticed / 2)
            continue;
        Requeue(slot);
        if (TransferFailure failure = AttemptFailed(slot, false, now))
            return failure;
    }
    return {};
}

void CPackageTransfers::Requeue(Slot& slot)
{
    curl_multi_remove_handle(Multi(m_multi), slot.transfer->Handle());
    --m_hosts[slot.nHost].nActive;
    --m_nRunning;
    slot.transfer->EndAttempt(CURLE_ABORTED_BY_CALLBACK);  // writes and commits what arrived
    slot.state = Slot::State::Queued;
}

void CPackageTransfers::StopAll()
{
    for (const auto& slot : m_slots)
        if (slot->state == Slot::State::Running)
            Requeue(*slot);
}

void CPackageTransfers::BeginRun(Clock::time_point now)
{
    m_count.Begin(Capacity(), now);
    m_start = m_lastSpeed = m_lastHeard = now;
    m_lastBar = m_start - kBarInterval;
    m_meter = CSpeedMeter();
    m_timeLeft = CTimeLeft();
    m_rate.reset();
    m_secondsLeft.reset();
}

TransferFailure CPackageTransfers::CloseConnections(CRunControl& control)
{
    StopAll();
    for (const auto& slot : m_slots)
        slot->transfer->ReleaseHandle();
    // The handles used the session's connections: with every handle gone they can all close.
    control.SetWaker({});
    m_disk.SetWaker({});
    m_disk.Drain();  // a pause keeps every byte committed, as a stop does
    curl_multi_cleanup(Multi(m_multi));
    m_session.CloseConnections();
    m_multi = NewMulti();
    if (!m_multi)
        return OutOfMemory();
    return {};
}

void CPackageTransfers::SetWakers(CRunControl* control)
{
    auto wake = [multi = m_multi] { curl_multi_wakeup(Multi(multi)); };
    if (control)
        control->SetWaker(wake);
    m_disk.SetWaker(wake);
}

TransferFailure CPackageTransfers::Recap(CRunControl& control, std::int64_t bytesPerSecond)
{
    // New connections: a socket's receive buffer was sized for the cap it was opened under.
    if (TransferFailure failure = CloseConnections(control))
        return failure;
    SetWakers(&control);
    m_limits.llMaxBytesPerSecond = bytesPerSecond;
    m_budget = CRateBudget(bytesPerSecond);
    BeginRun(Clock::now());
    return {};
}

TransferFailure CPackageTransfers::Pause(CRunControl& control)
{
    if (TransferFailure failure = CloseConnections(control))
        return failure;
    Report(Clock::now(), RunPhase::Paused);
    control.SetHeld(true);
    const RunState state = control.WaitWhilePaused();
    control.SetHeld(false);
    SetWakers(&control);
    if (state == RunState::Stopped) {
        TransferFailure stopped;
        stopped.kind = TransferFailure::Kind::Stopped;
        return stopped;
    }
    BeginRun(Clock::now());
    Report(Clock::now(), RunPhase::Running);
    return {};
}

// The count's rule decides; this end carries it out: transfers above it go back to the queue,
// the newest first, with every byte kept.
void CPackageTransfers::Scale(Clock::time_point now)
{
    CConnectionCount::Look look;
    look.nCapacity = Capacity();
    look.bMoreWork = HasMoreWork(now);
    look.llRunCap = m_limits.llMaxBytesPerSecond;
    for (const auto& slot : m_slots)
        if (slot->state == Slot::State::Running)
            look.running.push_back({slot->nRunId, slot->firstByteAt, slot->transfer->Received()});
    m_count.Update(now, look);
    while (m_nRunning > Target()) {
        Slot* newest = nullptr;
        for (const auto& slot : m_slots)
            if (slot->state == Slot::State::Running && (!newest || slot->startedAt > newest->startedAt))
                newest = slot.get();
        Requeue(*newest);
    }
}

bool CPackageTransfers::HasMoreWork(Clock::time_point now) const
{
    for (const auto& slot : m_slots)
        if (slot->state == Slot::State::Queued)
            return true;
    double rate = 0.0, seconds = 0.0;
    return !m_budget.IsCapped() && SplitCandidate(now, rate, seconds, true) != nullptr;
}

std::int64_t CPackageTransfers::Window(const Slot& slot) const
{
    if ((slot.pOwner ? *slot.pOwner : slot).bNoSplit)
        return 0;
    const auto wanted = static_cast<std::int64_t>(slot.dRate * kWindowSeconds);
    return std::clamp(wanted, kMinWindow, kMaxWindow) / kAlignment * kAlignment;
}

// A piece is split where it moves and brings enough: not one that stalls or has brought nothing yet
// (its split would stall as well), not one of a file that must come whole from one host, and only
// beyond what its running request brings.
CPackageTransfers::Slot* CPackageTransfers::SplitCandidate(Clock::time_point now, double& rate,
                                                           double& seconds, bool pieceLeft) const
{
    Slot* longest = nullptr;
    for (const auto& owned : m_slots) {
        Slot& slot = *owned;
        const Slot& file = slot.pOwner ? *slot.pOwner : slot;
        const auto running = now - slot.startedAt;
        if (slot.state != Slot::State::Running || slot.transfer->File().size < 0 ||
            running < kRateKnownAfter || slot.transfer->Received() == slot.llReceivedAtStart ||
            now - slot.lastByteAt >= kStalledAfter || file.bNoSplit || file.bWholeFromOne)
            continue;
        bool anyHost = false;
        for (std::size_t h = 0; h < m_hosts.size(); ++h)
            anyHost = anyHost || (IsUsable(slot, h) && !m_hosts[h].bIgnoresRanges);
        if (!anyHost || (pieceLeft && slot.transfer->End() - std::max(slot.transfer->Received(),
                                                                      slot.transfer->RequestEnd()) <
                                          2 * kMinSplitPiece))
            continue;
        const double pieceRate =
            std::max(static_cast<double>(slot.transfer->Received() - slot.llReceivedAtStart) /
                         std::chrono::duration<double>(running).count(),
                     1.0);
        const double left = static_cast<double>(slot.transfer->End() - slot.transfer->Received()) / pieceRate;
        if (left > seconds) {
            longest = &slot;
            seconds = left;
            rate = pieceRate;
        }
    }
    return longest;
}

// When connections are idle and no file waits for one, the running piece with the most time left
// gives up its end: each part's length follows the rates, so a piece on a slow host keeps only what
// it brings in the time the new one needs. A piece too short to split moves to a host that is
// much faster, where it goes on from what it has.
void CPackageTransfers::SplitTail(Clock::time_point now)
{
    if (m_budget.IsCapped() || m_nRunning >= Target())
        return;
    for (const auto& slot : m_slots)
        if (slot->state == Slot::State::Queued)
            return;  // a file is waiting for a host of its own
    double longestRate = 0.0, longestSeconds = 0.0;
    Slot* longest = SplitCandidate(now, longestRate, longestSeconds, true);
    if (!longest)
        longest = SplitCandidate(now, longestRate, longestSeconds, false);
    if (!longest)
        return;
    std::vector<double> hostRate(m_hosts.size());
    for (std::size_t h = 0; h < m_hosts.size(); ++h)
        hostRate[h] = std::max(m_hosts[h].dRate, m_hosts[h].dLiveRate);
    // The new piece goes to a host with a free connection; it is expected to go as fast as that
    // host went last.
    std::size_t best = m_hosts.size();
    for (std::size_t h = 0; h < m_hosts.size(); ++h) {
        const Host& host = m_hosts[h];
        if (!IsUsable(*longest, h) || host.bIgnoresRanges || host.nActive >= HostLimit(host) ||
            now < host.probeAt)
            continue;
        if (best == m_hosts.size() || hostRate[h] > hostRate[best])
            best = h;
    }
    if (best == m_hosts.size())
        return;
    const double expected = std::max({hostRate[best], longestRate, 1.0});
    CFileTransfer& transfer = *longest->transfer;
    const std::int64_t rest = transfer.End() - transfer.Received();
    const double share = longestRate / (longestRate + expected);
    const std::int64_t keep =
        std::max<std::int64_t>(static_cast<std::int64_t>(static_cast<double>(rest) * share), kAlignment);
    const std::int64_t wanted = (transfer.Received() + keep + kAlignment - 1) / kAlignment * kAlignment;
    // Never inside what the running request still brings: those bytes would come twice.
    const std::int64_t at = std::max(wanted, transfer.RequestEnd());
    if (transfer.End() - at < kMinSplitPiece) {
        // Moved when that saves at least the second a new request may cost.
        constexpr double kMuchFaster = 2.0;
        if (best != longest->nHost && expected >= kMuchFaster * longestRate &&
            longestSeconds - static_cast<double>(rest) / expected >= 1.0) {
            Requeue(*longest);
            longest->nPreferredHost = best;
            ++m_nSplits;
        }
        return;
    }
    Slot& file = longest->pOwner ? *longest->pOwner : *longest;
    auto side = std::make_unique<Slot>();
    side->transfer = std::make_unique<CFileTransfer>(transfer.File(), m_nDirFd, true, m_surface, &m_session,
                                                     m_disk, at, transfer.WriterLane());
    side->transfer->SetEnd(transfer.End());
    side->transfer->SetRateBudget(&m_budget);
    side->pOwner = &file;
    side->nIndex = file.nIndex;
    side->nPreferredHost = best;
    side->rounds = CHostRounds(m_hosts.size());
    side->missing = file.missing;
    side->copyHosts.assign(m_hosts.size(), false);
    side->altered = file.altered;
    side->dRate = expected;
    transfer.SetEnd(at);
    const auto after = std::find(file.sides.begin(), file.sides.end(), longest);
    file.sides.insert(after == file.sides.end() ? file.sides.begin() : after + 1, side.get());
    m_slots.push_back(std::move(side));
    ++m_nSplits;
}

// Side pieces a stopped run left: joined where the file has reached them, continued otherwise.
void CPackageTransfers::AdoptSidePieces(Slot& file, std::vector<std::int64_t> origins, bool resume)
{
    const PackageFile& info = file.transfer->File();
    std::sort(origins.begin(), origins.end());
    const std::int64_t local = platform::FileSizeAt(m_nDirFd, info.localName).value_or(0);
    std::int64_t covered = local;
    std::vector<std::int64_t> kept;
    for (const std::int64_t origin : origins) {
        const std::string name = SidePieceName(info.localName, origin);
        // Something other than a file at the name is no piece of ours: left as it is, and refused
        // with its name if the run has to write there.
        const bool isFile = platform::NotRegularFileAt(m_nDirFd, name) == 0;
        std::int64_t held = platform::FileSizeAt(m_nDirFd, name).value_or(0);
        const bool drop = !resume || info.size < 0 || origin >= info.size || origin + held <= covered ||
                          (!kept.empty() && origin < covered);
        // A side file holds no bytes of the file beyond its end: cut to that, or dropped.
        if (drop || (held > info.size - origin && !platform::CutFileAt(m_nDirFd, name, info.size - origin))) {
            if (isFile)
                platform::DeleteFileAt(m_nDirFd, name);
            continue;
        }
        held = std::min(held, info.size - origin);
        kept.push_back(origin);
        covered = origin + held;
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        auto side = std::make_unique<Slot>();
        side->transfer = std::make_unique<CFileTransfer>(info, m_nDirFd, true, m_surface, &m_session, m_disk,
                                                         kept[i], file.transfer->WriterLane());
        side->transfer->SetEnd(i + 1 < kept.size() ? kept[i + 1] : -1);
        side->transfer->SetRateBudget(&m_budget);
        side->pOwner = &file;
        side->nIndex = file.nIndex;
        side->nPreferredHost = file.nPreferredHost;
        side->rounds = CHostRounds(m_hosts.size());
        side->missing.assign(m_hosts.size(), false);
        side->copyHosts.assign(m_hosts.size(), false);
        side->altered.assign(m_hosts.size(), false);
        file.sides.push_back(side.get());
        m_slots.push_back(std::move(side));
    }
    if (!kept.empty())
        file.transfer->SetEnd(kept.front());
}

std::int64_t CPackageTransfers::TotalReceived() const
{
    std::int64_t total = 0;
    for (const auto& slot : m_slots) {
        if (slot->pOwner)
            total += slot->state == Slot::State::Joined ? 0 : slot->transfer->Held();
        else
            total += slot->state == Slot::State::Done
                         ? std::max(slot->transfer->KnownSize(), slot->transfer->Received())
                         : slot->transfer->Received();
    }
    return total;
}

std::int64_t CPackageTransfers::TotalSize() const
{
    std::int64_t total = 0;
    for (const auto& slot : m_slots)
        if (!slot->pOwner)
            total += std::max(slot->transfer->KnownSize(), slot->transfer->Received());
    return total;
}

std::int64_t CPackageTransfers::Arrived() const
{
    std::int64_t arrived = 0;
    for (const auto& slot : m_slots)
        arrived += slot->transfer->Arrived();
    return arrived;
}

TransferSnapshot CPackageTransfers::Snapshot(Clock::time_point now, RunPhase phase) const
{
    TransferSnapshot snapshot;
    snapshot.phase = phase;
    snapshot.llReceived = Arrived();
    snapshot.llBefore = m_llBaseBytes;
    snapshot.llHeld = TotalReceived();
    snapshot.llTotal = TotalSize();
    if (phase == RunPhase::Running) {
        snapshot.rate = m_rate;
        snapshot.secondsLeft = m_secondsLeft;
    }
    snapshot.bFiles = m_nPartCount >= 0;
    snapshot.nPartCount = std::max(m_nPartCount, 0);
    const Slot* first = nullptr;
    for (const auto& slot : m_slots) {
        if (slot->pOwner)
            continue;  // counted with its file
        if (slot->state == Slot::State::Done) {
            snapshot.nPartsDone += slot->nIndex > 0;
            continue;
        }
        first = first ? first : slot.get();
        bool inFlight = slot->state == Slot::State::Running || slot->state == Slot::State::Parked;
        for (const Slot* side : slot->sides)
            inFlight = inFlight || side->state == Slot::State::Running;
        snapshot.nInFlight += inFlight;
    }
    // The installer alone is named; the parts are counted, since several move at once.
    if (first && first->nIndex == 0 && snapshot.nInFlight <= 1)
        snapshot.strFileAlone = first->transfer->File().name;
    if (phase == RunPhase::Running && m_nRunning > 0 && now - m_lastHeard >= kQuietShown) {
        const Slot* oldest = nullptr;
        for (const auto& slot : m_slots)
            if (slot->state == Slot::State::Running && (!oldest || slot->startedAt < oldest->startedAt))
                oldest = slot.get();
        const std::string& url = oldest->transfer->File().urls[oldest->nHost];
        const std::size_t scheme = url.find("://");
        const std::size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        snapshot.strAwaitedHost = url.substr(0, path);
    }
    if (phase != RunPhase::Running || m_nRunning > 0)
        return snapshot;
    // Nothing moves: the file whose next round comes first says how long it waits.
    const Slot* next = nullptr;
    for (const auto& slot : m_slots)
        if (slot->state == Slot::State::Waiting && slot->rounds.Failures() > 0 &&
            (!next || slot->wakeAt < next->wakeAt))
            next = slot.get();
    if (next) {
        const auto left = std::max(next->wakeAt - now, Clock::duration::zero());
        const long long units = (std::chrono::duration_cast<std::chrono::milliseconds>(left) + m_retry.unit -
                                 std::chrono::milliseconds(1)) /
                                m_retry.unit;
        snapshot.wait = TransferSnapshot::Wait{std::max(units, 1LL), next->rounds.Failures(),
                                               m_retry.nMaxRetries, next->transfer->ErrorText()};
    }
    return snapshot;
}

void CPackageTransfers::Report(Clock::time_point now, std::optional<RunPhase> forced)
{
    // The rate and the time left are measured once a second from this run's own bytes.
    bool measured = false;
    // A request that ends and the next that starts leave a moment with fewer running: the second's
    // figure is the most that ran in it.
    m_nRunningInSecond = std::max(m_nRunningInSecond, m_nRunning);
    if (!forced && now - m_lastSpeed >= kSpeedInterval && m_nRunning > 0) {
        m_lastSpeed = now;
        measured = true;
        const int mostRunning = std::exchange(m_nRunningInSecond, m_nRunning);
        const double seconds = std::chrono::duration<double>(now - m_start).count();
        const std::int64_t arrived = Arrived();
        m_meter.Add(seconds, arrived);
        m_timeLeft.Sample(seconds, arrived, mostRunning);
        m_rate = m_meter.Rate();
        if (m_rate && *m_rate <= 0.0)
            m_rate.reset();
        // What is left of each piece, the running ones first: they go on while the others wait.
        std::vector<double> rests;
        for (const bool running : {true, false})
            for (const auto& slot : m_slots) {
                const bool left = slot->state != Slot::State::Done && slot->state != Slot::State::Joined;
                if (left && (slot->state == Slot::State::Running) == running && slot->transfer->End() >= 0)
                    rests.push_back(static_cast<double>(
                        std::max<std::int64_t>(slot->transfer->End() - slot->transfer->Received(), 0)));
            }
        if (m_rate)
            m_secondsLeft = m_timeLeft.Estimate(seconds, rests, Target(),
                                                static_cast<double>(m_limits.llMaxBytesPerSecond),
                                                static_cast<double>(kMinSplitPiece));
    }
    const TransferSnapshot snapshot = Snapshot(now, forced.value_or(RunPhase::Running));
    const TransferSnapshot& shown = m_lastShown;
    // The bytes are shown at most every kBarInterval; a file that starts or ends and a wait at once.
    const bool moved = snapshot.llHeld != shown.llHeld || snapshot.llTotal != shown.llTotal;
    const bool changed = snapshot.nPartsDone != shown.nPartsDone || snapshot.nInFlight != shown.nInFlight ||
                         snapshot.strFileAlone != shown.strFileAlone || snapshot.wait != shown.wait ||
                         snapshot.strAwaitedHost != shown.strAwaitedHost;
    if (!forced && !measured && !changed && !(moved && now - m_lastBar >= kBarInterval))
        return;
    m_lastBar = now;
    m_lastShown = snapshot;
    m_surface.ReportTransfers(snapshot);
}

TransferFailure CPackageTransfers::ReportKept()
{
    for (const auto& slot : m_slots) {
        if (slot->state != Slot::State::Done || slot->pOwner || slot->bToldDone)
            continue;
        if (slot->transfer->NoteWriteFailure())
            return LocalFailure(*slot, TransferFailure::Kind::Download);
        if (!slot->transfer->IsKept())
            continue;
        slot->bToldDone = true;
        if (m_fileDone)
            m_fileDone(slot->transfer->File());
    }
    return {};
}

// However the run ends, what it wrote is committed before it returns.
TransferFailure CPackageTransfers::Run(const std::vector<PackageFile>& files, bool resume)
{
    TransferFailure failure = RunLoop(files, resume);
    StopAll();
    for (const auto& slot : m_slots)
        slot->transfer->ReleaseHandle();
    m_disk.Drain();
    m_disk.SetWaker({});
    if (TransferFailure unkept = ReportKept(); !failure)
        failure = unkept;
    // Every transfer has ended: nothing is shown as moving any more.
    if (failure && !m_slots.empty())
        Report(Clock::now(),
               failure.kind == TransferFailure::Kind::Stopped ? RunPhase::Stopped : RunPhase::Failed);
    return failure;
}

TransferFailure CPackageTransfers::RunLoop(const std::vector<PackageFile>& files, bool resume)
{
    if (!m_multi)
        return OutOfMemory();
    m_slots.clear();
    std::map<std::string, std::vector<std::int64_t>> sidePieces = SidePiecesIn(m_nDirFd);
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto slot = std::make_unique<Slot>();
        slot->transfer =
            std::make_unique<CFileTransfer>(files[i], m_nDirFd, resume, m_surface, &m_session, m_disk);
        slot->transfer->SetRateBudget(&m_budget);
        slot->nIndex = i;
        slot->nPreferredHost = m_nDescriptionHost % m_hosts.size();
        slot->rounds = CHostRounds(m_hosts.size());
        slot->missing.assign(m_hosts.size(), false);
        slot->copyHosts.assign(m_hosts.size(), false);
        slot->altered.assign(m_hosts.size(), false);
        Slot& file = *slot;
        m_slots.push_back(std::move(slot));
        if (const auto found = sidePieces.find(files[i].localName); found != sidePieces.end())
            AdoptSidePieces(file, found->second, resume);
    }
    // The write memory of a run stays what one transfer had, whatever the number of connections.
    const int most = std::min(Capacity(), static_cast<int>(std::max<std::size_t>(files.size(), 1)));
    const std::size_t block = platform::CCommitFile::kBlockAlignment;
    m_nBufferShare =
        std::min(WRITE_BUFFER_SIZE / static_cast<std::size_t>(most), kMaxTransferBuffer) / block * block;
    // A pause, a stop or a new cap wakes the loop from its wait on the connections at once.
    CRunControl* control = m_surface.RunControl();
    if (control)
        m_limits.llMaxBytesPerSecond = control->RateLimit().value_or(m_limits.llMaxBytesPerSecond);
    m_budget = CRateBudget(m_limits.llMaxBytesPerSecond);
    m_llBaseBytes = TotalReceived();
    BeginRun(Clock::now());
    struct WakerGuard {
        CRunControl* control;
        ~WakerGuard()
        {
            if (control)
                control->SetWaker({});
        }
    } wakerGuard{control};
    // The disk writer wakes it too, when write memory is free again or a file's bytes are committed.
    SetWakers(control);

    for (;;) {
        Clock::time_point now = Clock::now();
        if (control && control->State() == RunState::Paused) {
            if (TransferFailure failure = Pause(*control))
                return failure;
            continue;
        }
        if (control &&
            control->RateLimit().value_or(m_limits.llMaxBytesPerSecond) != m_limits.llMaxBytesPerSecond) {
            if (TransferFailure failure = Recap(*control, *control->RateLimit()))
                return failure;
            continue;
        }
        if (m_surface.IsStopRequested()) {
            StopAll();
            TransferFailure stopped;
            stopped.kind = TransferFailure::Kind::Stopped;
            return stopped;
        }
        if (TransferFailure failure = StartWhatFits(now)) {
            StopAll();
            return failure;
        }
        const bool allDone = std::all_of(m_slots.begin(), m_slots.end(), [](const auto& slot) {
            return slot->state == Slot::State::Done || slot->state == Slot::State::Joined;
        });
        if (allDone) {
            Report(now, RunPhase::Running);
            return {};
        }
        int stillRunning = 0;
        curl_multi_perform(Multi(m_multi), &stillRunning);
        int queued = 0;
        bool ended = false;
        while (CURLMsg* message = curl_multi_info_read(Multi(m_multi), &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* handle = message->easy_handle;
            const CURLcode result = message->data.result;
            Slot* slot = nullptr;
            curl_easy_getinfo(handle, CURLINFO_PRIVATE, &slot);
            curl_multi_remove_handle(Multi(m_multi), handle);
            ended = true;
            if (TransferFailure failure = HandleEnd(*slot, static_cast<int>(result), Clock::now())) {
                StopAll();
                if (failure.kind != TransferFailure::Kind::Stopped && m_surface.IsStopRequested())
                    failure.kind = TransferFailure::Kind::Stopped;
                return failure;
            }
        }
        now = Clock::now();
        for (const auto& slot : m_slots)
            if (slot->state == Slot::State::Running)
                slot->transfer->WriteIfDue(now);
        // Paused transfers go on while the cap and the write memory allow, each in turn first, so
        // none starves.
        if (!m_slots.empty()) {
            m_nResumeFrom = (m_nResumeFrom + 1) % m_slots.size();
            for (std::size_t i = 0; i < m_slots.size(); ++i) {
                Slot& slot = *m_slots[(m_nResumeFrom + i) % m_slots.size()];
                if (slot.state == Slot::State::Running && slot.transfer->IsPaused() &&
                    slot.transfer->MayResume(now))
                    slot.transfer->Resume();
            }
        }
        if (TransferFailure failure = ReportKept())
            return failure;
        WatchHosts(now);
        if (TransferFailure failure = EndStalled(now)) {
            StopAll();
            return failure;
        }
        Report(now, std::nullopt);
        Scale(now);
        const int splits = m_nSplits;
        SplitTail(now);
        // A transfer that ended or a piece split off makes room for the next one at once.
        auto timeout = ended || splits != m_nSplits ? std::chrono::milliseconds(0) : kPollInterval;
        for (const auto& slot : m_slots)
            if (slot->state == Slot::State::Waiting)
                timeout =
                    std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(slot->wakeAt - now),
                               std::chrono::milliseconds(0), timeout);
        for (const Host& host : m_hosts)
            if (host.probeAt > now)
                timeout = std::min(timeout,
                                   std::chrono::duration_cast<std::chrono::milliseconds>(host.probeAt - now) +
                                       std::chrono::milliseconds(1));
        int ready = 0;
        curl_multi_poll(Multi(m_multi), nullptr, 0, static_cast<int>(timeout.count()), &ready);
    }
}
