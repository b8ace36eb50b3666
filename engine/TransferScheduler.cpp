#include "TransferScheduler.h"

#include <algorithm>
#include <tuple>

// What the scheduler keeps of a piece beside its range in the map.
struct CTransferScheduler::Slot {
    bool bWaiting = false;           // missing, and asked again at wakeAt
    std::size_t nHost = 0;           // of the running attempt
    std::size_t nPreferredHost = 0;  // where the next attempt goes when it may
    CHostRounds rounds;              // hosts asked in this round, rounds without progress
    std::vector<bool> missing;       // hosts that do not have the file
    std::vector<bool> altered;       // hosts whose copy failed the hash
    std::vector<bool> copyHosts;     // hosts whose bytes the file's current copy holds
    std::size_t nWholeCopies = 0;    // fetched again after a hash mismatch
    std::int64_t llRetryAfter = -1;
    std::int64_t llHighWater = -1;  // the farthest the piece got in this run
    std::int64_t llRequestEnd = -1;
    std::int64_t llArrived = 0;
    std::size_t nWaitHost = 0;   // the host whose refusal the wait is for
    bool bWaitsForHost = false;  // the wait ends when that host serves again
    bool bMissingAsked = false;  // the description's host answered "not found" once
    bool bPaused = false;        // held back by the cap or the write memory
    Clock::time_point wakeAt;
    Clock::time_point startedAt;         // of the running attempt
    std::int64_t llReceivedAtStart = 0;  // its position then
    Clock::time_point lastByteAt;        // the latest look that saw it grow
    double dRate = 0.0;                  // bytes/s of its latest attempt that brought enough to tell
    bool bContinues = false;  // requests one after another without a break: one transfer for the count
    std::uint64_t nRunId = 0;
    std::optional<Clock::time_point> firstByteAt;
    bool bNoSplit = false;       // a file whose host refused a range: asked whole, not split
    bool bWholeFromOne = false;  // after a copy that failed its hash: every byte from one host
    std::string strError;        // what its last request ended with
};

CTransferScheduler::CTransferScheduler(const SchedulerSettings& settings, CTransferActions& actions,
                                       std::mt19937& random)
    : m_settings(settings),
      m_actions(actions),
      m_random(random),
      m_hosts(settings.nHostCount, settings.nMaxConnectionsPerHost)
{
    m_settings.nHostCount = m_hosts.Count();
}

CTransferScheduler::~CTransferScheduler() = default;

PieceId CTransferScheduler::AddFile(const PackageFile& file, std::int64_t position, std::int64_t knownSize)
{
    m_files.push_back(file);
    const PieceId id = m_map.AddFile(knownSize, position);
    Slot slot;
    slot.nPreferredHost = m_settings.nDescriptionHost % m_hosts.Count();
    slot.rounds = CHostRounds(m_hosts.Count());
    slot.missing.assign(m_hosts.Count(), false);
    slot.altered.assign(m_hosts.Count(), false);
    slot.copyHosts.assign(m_hosts.Count(), false);
    m_slots.push_back(std::move(slot));
    return id;
}

PieceId CTransferScheduler::AddSide(PieceId file, std::int64_t origin, std::int64_t held)
{
    const PieceId id = m_map.AddSide(file, origin, held);
    Slot slot = m_slots[file];
    slot.copyHosts.assign(m_hosts.Count(), false);
    m_slots.push_back(std::move(slot));
    return id;
}

void CTransferScheduler::MarkHostFailed(std::size_t host)
{
    if (host < m_hosts.Count())
        m_hosts[host].nFailures = std::max(m_hosts[host].nFailures, 1);
}

bool CTransferScheduler::IsUsable(PieceId piece, std::size_t host) const
{
    return host < File(piece).urls.size() && m_hosts.Usable(host) && !m_slots[piece].missing[host] &&
           !(m_map[piece].IsSide() && m_hosts[host].bIgnoresRanges);
}

// A host not asked in this round with a free connection: a working one first, then a fast one,
// then the least busy, then the piece's own preference.
std::size_t CTransferScheduler::PickHost(PieceId piece, Clock::time_point now) const
{
    const Slot& slot = m_slots[piece];
    const std::size_t count = m_hosts.Count();
    // A host whose copy failed the hash is asked again only when every other one's did too.
    bool avoidAltered = false;
    for (std::size_t h = 0; h < count; ++h)
        avoidAltered = avoidAltered || (IsUsable(piece, h) && !slot.altered[h]);
    // A host much slower than the fastest one known gets a file only when the others are full.
    const double fastest = m_hosts.Fastest();
    auto rank = [&](std::size_t h) {
        const std::size_t distance = (h + count - slot.nPreferredHost) % count;
        const double rate = m_hosts.Rate(h);
        const bool muchSlower = rate > 0.0 && 2.0 * rate < fastest;
        return std::make_tuple(m_hosts[h].nFailures > 0, muchSlower, m_hosts[h].nActive, distance);
    };
    std::size_t best = count;
    for (std::size_t h = 0; h < count; ++h) {
        if (!IsUsable(piece, h) || slot.rounds.Tried(h) || !m_hosts.HasRoom(h, now) ||
            (avoidAltered && slot.altered[h]))
            continue;
        if (best == count || rank(h) < rank(best))
            best = h;
    }
    return best;
}

PieceFailure CTransferScheduler::Fail(PieceId piece, TransferFailure::Kind kind,
                                      PieceFailure::Cause cause) const
{
    return {piece, kind, cause, m_settings.nDescriptionHost % m_hosts.Count()};
}

bool CTransferScheduler::AllDone() const
{
    for (PieceId id = 0; id < m_map.Size(); ++id)
        if (m_map[id].state != State::Done && m_map[id].state != State::Joined)
            return false;
    return true;
}

void CTransferScheduler::BeginRun(Clock::time_point now)
{
    if (m_llBaseBytes < 0)
        m_llBaseBytes = m_map.Held();
    m_count.Begin(m_hosts.Capacity(), now);
    m_start = m_lastSpeed = m_lastHeard = now;
    m_lastBar = m_start - kBarInterval;
    m_meter = CSpeedMeter();
    m_timeLeft = CTimeLeft();
    m_rate.reset();
    m_secondsLeft.reset();
}

PieceFailure CTransferScheduler::StartWhatFits(Clock::time_point now)
{
    for (PieceId id = 0; id < m_map.Size() && m_nRunning < Target(); ++id) {
        Slot& slot = m_slots[id];
        if (slot.bWaiting && now >= slot.wakeAt)
            slot.bWaiting = false;
        if (m_map[id].state != State::Missing || slot.bWaiting)
            continue;
        if (PieceFailure failure = Start(id, now))
            return failure;
    }
    return {};
}

PieceFailure CTransferScheduler::Start(PieceId id, Clock::time_point now)
{
    const std::size_t host = PickHost(id, now);
    if (host == m_hosts.Count())
        return {};  // every host it may ask is busy
    Slot& slot = m_slots[id];
    if (slot.bWholeFromOne &&
        std::find(slot.copyHosts.begin(), slot.copyHosts.end(), true) != slot.copyHosts.end() &&
        !slot.copyHosts[host]) {
        // Bytes of two hosts must not meet in a copy again: this host's starts from nothing.
        m_actions.Discard(id);
        m_map.Discard(id);
        slot.copyHosts.assign(m_hosts.Count(), false);
        slot.llHighWater = -1;
    }
    const CTransferActions::Started started = m_actions.Start(id, host, Window(id));
    m_map.SetPosition(id, started.standing.llPosition);
    slot.llArrived = started.standing.llArrived;
    if (started.standing.llKnownSize >= 0)
        m_map.SetFileSize(id, started.standing.llKnownSize);
    slot.nHost = host;
    switch (started.begin) {
    case CTransferActions::Begin::Complete:
        return PieceDone(id);
    case CTransferActions::Begin::Failed:
        return Fail(id, TransferFailure::Kind::Download, PieceFailure::Cause::Local);
    case CTransferActions::Begin::Started:
        break;
    }
    m_map.SetState(id, State::Claimed);
    slot.llRequestEnd = started.llRequestEnd;
    slot.startedAt = slot.lastByteAt = now;
    slot.llReceivedAtStart = m_map[id].llPosition;
    slot.bPaused = false;
    if (!slot.bContinues) {
        slot.nRunId = ++m_nRunIds;
        slot.firstByteAt.reset();
    }
    slot.bContinues = false;
    if (slot.llHighWater < 0)
        slot.llHighWater = m_map[id].llPosition;
    HostRecord& chosen = m_hosts[host];
    if (!chosen.silentSince)
        chosen.silentSince = now;
    ++chosen.nActive;
    ++m_nRunning;
    return {};
}

void CTransferScheduler::Progress(PieceId id, const CTransferActions::Standing& standing, bool paused,
                                  Clock::time_point now)
{
    Slot& slot = m_slots[id];
    slot.llArrived = standing.llArrived;
    slot.bPaused = paused;
    if (standing.llPosition == m_map[id].llPosition)
        return;
    m_map.SetPosition(id, standing.llPosition);
    slot.lastByteAt = now;
    if (!slot.firstByteAt)
        slot.firstByteAt = now;
    slot.copyHosts[slot.nHost] = true;
    HeardFrom(slot.nHost, now);
}

PieceFailure CTransferScheduler::AttemptFailed(PieceId id, bool progress, Clock::time_point now)
{
    Slot& slot = m_slots[id];
    if (progress)
        slot.rounds.Progress();
    slot.nPreferredHost = (slot.nHost + 1) % m_hosts.Count();
    switch (slot.rounds.Failed(
        slot.nHost, [&](std::size_t h) { return IsUsable(id, h); }, m_settings.retry.nMaxRetries)) {
    case CHostRounds::Next::OtherHost:
        return {};  // the round goes on at the next host, without a wait
    case CHostRounds::Next::GiveUp:
        return Fail(id, TransferFailure::Kind::Download, PieceFailure::Cause::Answer);
    case CHostRounds::Next::Wait:
        break;
    }
    slot.bWaiting = true;
    slot.nWaitHost = slot.nHost;
    slot.bWaitsForHost = false;
    slot.wakeAt = now + m_settings.retry.Delay(slot.rounds.Failures(), slot.llRetryAfter, m_random);
    return {};
}

PieceFailure CTransferScheduler::FileWhole(PieceId id, bool served)
{
    Slot& slot = m_slots[id];
    if (m_actions.HashMatches(id)) {
        m_map.SetState(id, State::Done);
        m_actions.Release(id);
        return {};
    }
    // Any host may serve any file: the signed hash decides. A copy that fails it is of no use; from
    // then on the file comes whole from one host at a time, so that a failed copy names its host,
    // and it is refused once a copy from every host has failed.
    m_map.SetState(id, State::Missing);
    const auto from = std::count(slot.copyHosts.begin(), slot.copyHosts.end(), true);
    if (served && from == 1)
        slot.altered[static_cast<std::size_t>(std::find(slot.copyHosts.begin(), slot.copyHosts.end(), true) -
                                              slot.copyHosts.begin())] = true;
    const std::size_t hosts = File(id).urls.size();
    bool untried = false;
    for (std::size_t h = 0; h < hosts; ++h)
        untried = untried || (!slot.altered[h] && !slot.missing[h] && !m_hosts[h].bLagging);
    // As many copies as hosts at least; a copy from several hosts names none, and the bound holds
    // whatever the hosts do.
    if ((!untried && slot.nWholeCopies >= hosts) || slot.nWholeCopies == 2 * hosts)
        return Fail(id, TransferFailure::Kind::Rejected, PieceFailure::Cause::None);
    ++slot.nWholeCopies;
    slot.bWholeFromOne = true;
    m_actions.Discard(id);
    m_map.Discard(id);
    slot.copyHosts.assign(m_hosts.Count(), false);
    slot.llHighWater = -1;
    slot.nPreferredHost = (slot.nHost + 1) % m_hosts.Count();
    return {};
}

PieceFailure CTransferScheduler::PieceDone(PieceId id)
{
    if (m_map[id].IsSide()) {
        m_map.SetState(id, State::Done);
        m_actions.Release(id);
        const PieceId file = m_map.FileOf(id);
        return m_map[file].state == State::Parked ? Join(file) : PieceFailure{};
    }
    if (m_map.Sides(id).empty())
        return FileWhole(id, true);
    m_map.SetState(id, State::Parked);
    return Join(id);
}

PieceFailure CTransferScheduler::Join(PieceId file)
{
    bool joined = false;
    while (m_map[file].state == State::Parked && !m_map.Sides(file).empty()) {
        const PieceId side = m_map.Sides(file).front();
        const State state = m_map[side].state;
        if (state == State::Claimed || (state == State::Missing && m_slots[side].bWaiting))
            return {};  // its bytes are still to come
        for (std::size_t h = 0; h < m_hosts.Count(); ++h)
            m_slots[file].copyHosts[h] = m_slots[file].copyHosts[h] || m_slots[side].copyHosts[h];
        if (!m_actions.Join(file, side))
            return Fail(file, TransferFailure::Kind::Download, PieceFailure::Cause::Local);
        joined = true;
        if (!m_map.Join(file))
            m_map.SetState(file, State::Missing);  // the file goes on from where that piece stopped
    }
    if (m_map[file].state == State::Parked)
        return FileWhole(file, !joined);
    return {};
}

void CTransferScheduler::GiveBack(PieceId side)
{
    // The side file goes before the piece before it takes its range back: its room is given back
    // first.
    const std::int64_t end = m_map[side].llEnd;
    const PieceId before = m_map.GiveBack(side);
    m_actions.GiveBack(side, before, end);
    if (m_map[before].state == State::Parked || m_map[before].state == State::Done)
        m_map.SetState(before, State::Missing);
}

PieceFailure CTransferScheduler::Ended(PieceId id, const RequestEnded& ended, Clock::time_point now)
{
    Slot& slot = m_slots[id];
    HostRecord& host = m_hosts[slot.nHost];
    const int openToHost = host.nActive;  // this one included
    --host.nActive;
    --m_nRunning;
    m_map.SetPosition(id, ended.standing.llPosition);
    slot.llArrived = ended.standing.llArrived;
    if (ended.standing.llKnownSize >= 0)
        m_map.SetFileSize(id, ended.standing.llKnownSize);
    slot.strError = ended.strError;
    const std::int64_t position = m_map[id].llPosition;
    const std::int64_t rest = m_map.Left(id);
    const std::int64_t beyond = position - slot.llHighWater;
    const bool progress = beyond >= kMeaningfulProgress || (beyond > 0 && rest == 0);
    slot.llHighWater = std::max(slot.llHighWater, position);
    slot.llRetryAfter = ended.llRetryAfter;
    if (const auto ran = now - slot.startedAt; ended.llAdded >= kMeaningfulProgress / 4 && ran.count() > 0) {
        const double seconds = std::chrono::duration<double>(ran).count();
        host.dRate = static_cast<double>(ended.llAdded) / seconds;
        // A request over within half a second may show a server's opening burst (a second's worth
        // at once) more than its rate: the piece's next window is at most twice this one. A window
        // too long keeps its piece from being split at the tail while it runs.
        slot.dRate = static_cast<double>(ended.llAdded) / std::max(seconds, kWindowSeconds / 2);
    }
    if (ended.llAdded > 0)
        slot.copyHosts[slot.nHost] = true;
    m_map.SetState(id, State::Missing);
    const AttemptEnd end = ended.end;
    // Bytes that came and went between two looks of the loop count as well.
    if (ended.llAdded > 0 || end == AttemptEnd::Complete || end == AttemptEnd::RangeDone ||
        end == AttemptEnd::SizeKnown)
        HeardFrom(slot.nHost, now);
    // A host that has sent nothing for long is left to the others; one that answers busy is not
    // silent: its Retry-After is honoured.
    if (host.silentSince && now - *host.silentSince >= kSilentHostUnits * m_settings.retry.unit &&
        (end == AttemptEnd::Transient || end == AttemptEnd::Refused))
        host.bSilent = true;
    if (end == AttemptEnd::Busy)
        host.silentSince.reset();
    switch (end) {
    case AttemptEnd::Complete:
        return PieceDone(id);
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
        return Fail(id, TransferFailure::Kind::Stopped, PieceFailure::Cause::None);
    case AttemptEnd::CreateFailed:
        return Fail(id, TransferFailure::Kind::CreateFailed, PieceFailure::Cause::Local);
    case AttemptEnd::WriteFailed:
        return Fail(id, TransferFailure::Kind::Download, PieceFailure::Cause::Local);
    case AttemptEnd::Permanent:
        return Fail(id, TransferFailure::Kind::Download, PieceFailure::Cause::Answer);
    case AttemptEnd::NoRanges:
        host.bIgnoresRanges = true;
        GiveBack(id);
        return {};
    case AttemptEnd::Missing:
        return MissingAt(id, now);
    case AttemptEnd::Restart:
        if (m_map[id].IsSide()) {
            // A host that cannot serve the side piece's range: the file goes on without splits.
            m_slots[m_map.FileOf(id)].bNoSplit = true;
            GiveBack(id);
            return {};
        }
        if (!slot.rounds.CountRound(m_settings.retry.nMaxRetries))
            return Fail(id, TransferFailure::Kind::Download, PieceFailure::Cause::Answer);
        // A host that refuses the range asked for gets the whole file asked of it, without a range.
        slot.bNoSplit = true;
        slot.nPreferredHost = slot.nHost;
        return {};
    case AttemptEnd::Busy:
    case AttemptEnd::Refused:
        return Refused(id, openToHost, progress, now);
    case AttemptEnd::Transient:
        if (!progress)
            ++host.nFailures;
        return AttemptFailed(id, progress, now);
    }
    return {};
}

PieceFailure CTransferScheduler::Refused(PieceId id, int openToHost, bool progress, Clock::time_point now)
{
    Slot& slot = m_slots[id];
    if (progress)
        return AttemptFailed(id, progress, now);
    ++m_nRefusals;
    if (openToHost > 1) {
        // Refused while others ran there; the file goes back to the queue as it is.
        bool serving = false;
        for (PieceId other = 0; other < m_map.Size(); ++other)
            serving = serving || (other != id && m_map[other].state == State::Claimed &&
                                  m_slots[other].nHost == slot.nHost &&
                                  m_map[other].llPosition > m_slots[other].llReceivedAtStart);
        m_hosts.RefusedWhileOpen(slot.nHost, now, openToHost, serving);
        m_count.Refused();
        return {};
    }
    // Nothing else ran there: the next request to it waits a moment, so a passing refusal costs
    // little and a lasting one is not hammered.
    m_hosts.RefusedAlone(slot.nHost, now, m_settings.retry.unit);
    if (PieceFailure failure = AttemptFailed(id, progress, now))
        return failure;
    slot.bWaitsForHost = slot.bWaiting;
    return {};
}

PieceFailure CTransferScheduler::MissingAt(PieceId id, Clock::time_point now)
{
    Slot& slot = m_slots[id];
    const std::size_t descriptionHost = m_settings.nDescriptionHost % m_hosts.Count();
    // The description's host lists the file: one more request a moment later tells a file being
    // replaced from one that is not there.
    if (slot.nHost == descriptionHost && !slot.bMissingAsked) {
        slot.bMissingAsked = true;
        slot.bWaiting = true;
        slot.bWaitsForHost = false;
        slot.wakeAt = now + m_settings.retry.unit;
        slot.nPreferredHost = slot.nHost;
        return {};
    }
    slot.missing[slot.nHost] = true;
    // A mirror that lacks a file the description names has not caught up yet.
    if (slot.nHost != descriptionHost)
        m_hosts[slot.nHost].bLagging = true;
    for (std::size_t h = 0; h < m_hosts.Count(); ++h)
        if (IsUsable(id, h))
            return {};
    if (!slot.missing[descriptionHost])
        return Fail(id, TransferFailure::Kind::Download, PieceFailure::Cause::Answer);
    return Fail(id, TransferFailure::Kind::Missing, PieceFailure::Cause::Missing);
}

// Bytes from a host show it works: it regains its connections at once, files waiting on its
// answers go on.
void CTransferScheduler::HeardFrom(std::size_t host, Clock::time_point now)
{
    if (m_hosts.HeardFrom(host, now))
        for (Slot& slot : m_slots)
            if (slot.bWaiting && slot.bWaitsForHost && slot.nWaitHost == host)
                slot.wakeAt = now;
    m_lastHeard = now;
}

void CTransferScheduler::WatchHosts(Clock::time_point now)
{
    for (std::size_t h = 0; h < m_hosts.Count(); ++h)
        m_hosts[h].dLiveRate = 0.0;
    for (PieceId id = 0; id < m_map.Size(); ++id) {
        Slot& slot = m_slots[id];
        if (m_map[id].state != State::Claimed)
            continue;
        const auto running = now - slot.startedAt;
        if (running >= kRateKnownAfter)
            m_hosts[slot.nHost].dLiveRate =
                std::max(m_hosts[slot.nHost].dLiveRate,
                         static_cast<double>(m_map[id].llPosition - slot.llReceivedAtStart) /
                             std::chrono::duration<double>(running).count());
    }
    if (m_hosts.Calmed(now, kCalmUnits * m_settings.retry.unit))
        m_count.Calm(now);  // the run probes upward again as at its start
}

// A transfer that brings nothing while the run received from the others is stuck on its own
// connection or host: it ends as a failed attempt (keeping its bytes) and is asked again, at the
// next host of its round, without waiting for the stall time of a run where nothing moves.
PieceFailure CTransferScheduler::EndStalled(Clock::time_point now)
{
    for (PieceId id = 0; id < m_map.Size(); ++id) {
        const Slot& slot = m_slots[id];
        if (m_map[id].state != State::Claimed || slot.bPaused || now - slot.lastByteAt < kStallNoticed ||
            m_lastHeard - slot.lastByteAt < kStallNoticed / 2)
            continue;
        Requeue(id);
        if (PieceFailure failure = AttemptFailed(id, false, now))
            return failure;
    }
    return {};
}

void CTransferScheduler::Requeue(PieceId id)
{
    const CTransferActions::Standing standing = m_actions.End(id);
    m_map.SetPosition(id, standing.llPosition);
    m_slots[id].llArrived = standing.llArrived;
    --m_hosts[m_slots[id].nHost].nActive;
    --m_nRunning;
    m_map.SetState(id, State::Missing);
}

void CTransferScheduler::EndAll()
{
    for (PieceId id = 0; id < m_map.Size(); ++id)
        if (m_map[id].state == State::Claimed)
            Requeue(id);
}

PieceFailure CTransferScheduler::Tick(Clock::time_point now)
{
    WatchHosts(now);
    if (PieceFailure failure = EndStalled(now))
        return failure;
    Measure(now);
    Scale(now);
    const int splits = m_nSplits;
    SplitTail(now);
    m_bSplitInPass = splits != m_nSplits;
    return {};
}

// The count's rule decides; here it is carried out: transfers above it go back to the queue, the
// newest first, with every byte kept.
void CTransferScheduler::Scale(Clock::time_point now)
{
    CConnectionCount::Look look;
    look.nCapacity = m_hosts.Capacity();
    look.bMoreWork = HasMoreWork(now);
    look.llRunCap = m_settings.llMaxBytesPerSecond;
    for (PieceId id = 0; id < m_map.Size(); ++id)
        if (m_map[id].state == State::Claimed)
            look.running.push_back({m_slots[id].nRunId, m_slots[id].firstByteAt, m_map[id].llPosition});
    m_count.Update(now, look);
    while (m_nRunning > Target()) {
        std::optional<PieceId> newest;
        for (PieceId id = 0; id < m_map.Size(); ++id)
            if (m_map[id].state == State::Claimed &&
                (!newest || m_slots[id].startedAt > m_slots[*newest].startedAt))
                newest = id;
        Requeue(*newest);
    }
}

bool CTransferScheduler::HasMoreWork(Clock::time_point now) const
{
    for (PieceId id = 0; id < m_map.Size(); ++id)
        if (m_map[id].state == State::Missing && !m_slots[id].bWaiting)
            return true;
    return m_settings.llMaxBytesPerSecond <= 0 && SplitCandidate(now, true).has_value();
}

std::int64_t CTransferScheduler::Window(PieceId id) const
{
    if (m_slots[m_map.FileOf(id)].bNoSplit)
        return 0;
    // Half the rest at most, so that the other half can still go to a free connection at the tail.
    const std::int64_t left = m_map.Left(id);
    auto wanted = static_cast<std::int64_t>(m_slots[id].dRate * kWindowSeconds);
    if (left > 0)
        wanted = std::min(wanted, left / 2);
    return std::clamp(wanted, kMinWindow, kMaxWindow) / kAlignment * kAlignment;
}

// A piece is split where it moves and brings enough: not one that stalls or has brought nothing yet
// (its split would stall as well), not one of a file that must come whole from one host, and only
// beyond what its running request brings. `pieceLeft`: only one that can give up a piece of the
// least size and keep one.
std::optional<CTransferScheduler::Candidate> CTransferScheduler::SplitCandidate(Clock::time_point now,
                                                                                bool pieceLeft) const
{
    std::optional<Candidate> longest;
    for (PieceId id = 0; id < m_map.Size(); ++id) {
        const Slot& slot = m_slots[id];
        const Slot& file = m_slots[m_map.FileOf(id)];
        const auto running = now - slot.startedAt;
        const std::int64_t position = m_map[id].llPosition;
        if (m_map[id].state != State::Claimed || File(id).size < 0 || running < kRateKnownAfter ||
            position == slot.llReceivedAtStart || now - slot.lastByteAt >= kStalledAfter || file.bNoSplit ||
            file.bWholeFromOne)
            continue;
        bool anyHost = false;
        for (std::size_t h = 0; h < m_hosts.Count(); ++h)
            anyHost = anyHost || (IsUsable(id, h) && !m_hosts[h].bIgnoresRanges);
        const std::int64_t requestEnd = slot.llRequestEnd >= 0 ? slot.llRequestEnd : m_map.End(id);
        if (!anyHost || (pieceLeft && m_map.End(id) - std::max(position, requestEnd) < 2 * kMinSplitPiece))
            continue;
        const double rate = std::max(static_cast<double>(position - slot.llReceivedAtStart) /
                                         std::chrono::duration<double>(running).count(),
                                     1.0);
        const double seconds = static_cast<double>(m_map.Left(id)) / rate;
        if (!longest || seconds > longest->dSeconds)
            longest = Candidate{id, rate, seconds, longest ? longest->nCount : 0};
        ++longest->nCount;
    }
    return longest;
}

// When connections are idle and no file waits for one, the running piece with the most time left
// gives up its end: each part's length follows the rates, so a piece on a slow host keeps only what
// it brings in the time the new one needs. A piece too short to split moves to a host that is
// much faster, where it goes on from what it has.
void CTransferScheduler::SplitTail(Clock::time_point now)
{
    if (m_settings.llMaxBytesPerSecond > 0 || m_nRunning >= Target())
        return;
    for (PieceId id = 0; id < m_map.Size(); ++id)
        if (m_map[id].state == State::Missing && !m_slots[id].bWaiting)
            return;  // a file is waiting for a host of its own
    std::optional<Candidate> longest = SplitCandidate(now, true);
    if (!longest)
        longest = SplitCandidate(now, false);
    if (!longest)
        return;
    const PieceId piece = longest->piece;
    // The new piece goes to the fastest host with a free connection; it is expected to go as fast
    // as that host went last.
    std::size_t best = m_hosts.Count();
    for (std::size_t h = 0; h < m_hosts.Count(); ++h) {
        if (!IsUsable(piece, h) || m_hosts[h].bIgnoresRanges || !m_hosts.HasRoom(h, now))
            continue;
        if (best == m_hosts.Count() || m_hosts.Rate(h) > m_hosts.Rate(best))
            best = h;
    }
    if (best == m_hosts.Count())
        return;
    const double expected = std::max({m_hosts.Rate(best), longest->dRate, 1.0});
    const std::int64_t position = m_map[piece].llPosition;
    const std::int64_t end = m_map.End(piece);
    const std::int64_t rest = m_map.Left(piece);
    // Never inside what the running request still brings: those bytes would come twice.
    const std::int64_t requestEnd = m_slots[piece].llRequestEnd >= 0 ? m_slots[piece].llRequestEnd : end;
    // The idle connections are shared out over the pieces that can give up their ends, each giving
    // up its share at once, so that a count that grew is filled in one look; every new piece is
    // at least kMinSplitPiece.
    const int idle = Target() - m_nRunning;
    int ways = std::max(1, (idle + longest->nCount - 1) / std::max(longest->nCount, 1));
    std::int64_t at = end;
    for (; ways >= 1; --ways) {
        const double share = longest->dRate / (longest->dRate + ways * expected);
        const auto keep =
            std::max<std::int64_t>(static_cast<std::int64_t>(static_cast<double>(rest) * share), kAlignment);
        at = std::max((position + keep + kAlignment - 1) / kAlignment * kAlignment, requestEnd);
        if ((end - at) / ways >= kMinSplitPiece)
            break;
    }
    if (ways == 0) {
        // Moved when that saves at least the second a new request may cost.
        constexpr double kMuchFaster = 2.0;
        if (best != m_slots[piece].nHost && expected >= kMuchFaster * longest->dRate &&
            longest->dSeconds - static_cast<double>(rest) / expected >= 1.0) {
            Requeue(piece);
            m_slots[piece].nPreferredHost = best;
            ++m_nSplits;
        }
        return;
    }
    const PieceId file = m_map.FileOf(piece);
    const std::int64_t each = (end - at) / ways / kAlignment * kAlignment;
    PieceId from = piece;
    for (int i = 0; i < ways; ++i, at += each) {
        const PieceId side = m_map.Split(from, at);
        Slot slot;
        slot.nPreferredHost = best;
        slot.rounds = CHostRounds(m_hosts.Count());
        slot.missing = m_slots[file].missing;
        slot.altered = m_slots[file].altered;
        slot.copyHosts.assign(m_hosts.Count(), false);
        // Its windows start at the rate its piece showed over its run: a host's rate may come from
        // one short request, a burst.
        slot.dRate = longest->dRate;
        m_slots.push_back(std::move(slot));
        m_actions.Split(from, side, at);
        from = side;
        ++m_nSplits;
    }
}

std::chrono::milliseconds CTransferScheduler::WakeAfter(Clock::time_point now, bool ended) const
{
    using std::chrono::milliseconds;
    // A transfer that ended or a piece split off makes room for the next one at once.
    milliseconds timeout = ended || m_bSplitInPass ? milliseconds(0) : kPollInterval;
    for (PieceId id = 0; id < m_map.Size(); ++id)
        if (m_slots[id].bWaiting)
            timeout = std::clamp(std::chrono::duration_cast<milliseconds>(m_slots[id].wakeAt - now),
                                 milliseconds(0), timeout);
    for (std::size_t h = 0; h < m_hosts.Count(); ++h)
        if (m_hosts[h].probeAt > now)
            timeout = std::min(timeout, std::chrono::duration_cast<milliseconds>(m_hosts[h].probeAt - now) +
                                            milliseconds(1));
    return timeout;
}

std::int64_t CTransferScheduler::Arrived() const
{
    std::int64_t arrived = 0;
    for (const Slot& slot : m_slots)
        arrived += slot.llArrived;
    return arrived;
}

// The rate and the time left are measured once a second from this run's own bytes.
void CTransferScheduler::Measure(Clock::time_point now)
{
    // A request that ends and the next that starts leave a moment with fewer running: the second's
    // figure is the most that ran in it.
    m_nRunningInSecond = std::max(m_nRunningInSecond, m_nRunning);
    if (now - m_lastSpeed < kSpeedInterval || m_nRunning == 0)
        return;
    m_lastSpeed = now;
    m_bMeasured = true;
    const int mostRunning = std::exchange(m_nRunningInSecond, m_nRunning);
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const std::int64_t arrived = Arrived();
    m_meter.Add(seconds, arrived);
    m_timeLeft.Sample(seconds, arrived, mostRunning);
    m_rate = m_meter.Rate();
    if (m_rate && *m_rate <= 0.0)
        m_rate.reset();
    // What is left of each piece, the running ones first: they go on while the others wait. The
    // bytes a running request still brings are not split off.
    std::vector<RestPiece> rests;
    for (const bool running : {true, false})
        for (PieceId id = 0; id < m_map.Size(); ++id) {
            const State state = m_map[id].state;
            if (state == State::Done || state == State::Joined || (state == State::Claimed) != running ||
                m_map.End(id) < 0)
                continue;
            const std::int64_t left = std::max<std::int64_t>(m_map.Left(id), 0);
            const std::int64_t requestEnd =
                m_slots[id].llRequestEnd >= 0 ? m_slots[id].llRequestEnd : m_map.End(id);
            const std::int64_t inRequest =
                running ? std::clamp(requestEnd - m_map[id].llPosition, std::int64_t{0}, left) : 0;
            rests.push_back({static_cast<double>(left), static_cast<double>(inRequest)});
        }
    RestRun run;
    run.nConnections = Target();
    run.dCap = static_cast<double>(m_settings.llMaxBytesPerSecond);
    run.dMinSplitPiece = static_cast<double>(kMinSplitPiece);
    run.dMinWindow = static_cast<double>(kMinWindow);
    run.dMaxWindow = static_cast<double>(kMaxWindow);
    run.dWindowSeconds = kWindowSeconds;
    if (m_rate)
        m_secondsLeft = m_timeLeft.Estimate(seconds, rests, run);
}

TransferSnapshot CTransferScheduler::Snapshot(Clock::time_point now, RunPhase phase) const
{
    TransferSnapshot snapshot;
    snapshot.phase = phase;
    snapshot.llReceived = Arrived();
    snapshot.llBefore = std::max<std::int64_t>(m_llBaseBytes, 0);
    snapshot.llHeld = m_map.Held();
    snapshot.llTotal = m_map.Total();
    if (phase == RunPhase::Running) {
        snapshot.rate = m_rate;
        if (m_secondsLeft)
            snapshot.secondsLeft = m_timeLeft.At(std::chrono::duration<double>(now - m_start).count());
    }
    snapshot.bFiles = m_settings.nPartCount >= 0;
    snapshot.nPartCount = std::max(m_settings.nPartCount, 0);
    std::optional<PieceId> first;
    for (PieceId id = 0; id < m_map.Size(); ++id) {
        if (m_map[id].IsSide())
            continue;  // counted with its file
        if (m_map[id].state == State::Done) {
            snapshot.nPartsDone += m_map[id].nFile > 0;
            continue;
        }
        first = first ? first : id;
        bool inFlight = m_map[id].state == State::Claimed || m_map[id].state == State::Parked;
        for (const PieceId side : m_map.Sides(id))
            inFlight = inFlight || m_map[side].state == State::Claimed;
        snapshot.nInFlight += inFlight;
    }
    // The installer alone is named; the parts are counted, since several move at once.
    if (first && m_map[*first].nFile == 0 && snapshot.nInFlight <= 1)
        snapshot.strFileAlone = File(*first).name;
    if (phase == RunPhase::Running && m_nRunning > 0 && now - m_lastHeard >= kQuietShown) {
        std::optional<PieceId> oldest;
        for (PieceId id = 0; id < m_map.Size(); ++id)
            if (m_map[id].state == State::Claimed &&
                (!oldest || m_slots[id].startedAt < m_slots[*oldest].startedAt))
                oldest = id;
        const std::string& url = File(*oldest).urls[m_slots[*oldest].nHost];
        const std::size_t scheme = url.find("://");
        const std::size_t path = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        snapshot.strAwaitedHost = url.substr(0, path);
    }
    if (phase != RunPhase::Running || m_nRunning > 0)
        return snapshot;
    // Nothing moves: the file whose next round comes first says how long it waits.
    std::optional<PieceId> next;
    for (PieceId id = 0; id < m_map.Size(); ++id)
        if (m_slots[id].bWaiting && m_slots[id].rounds.Failures() > 0 &&
            (!next || m_slots[id].wakeAt < m_slots[*next].wakeAt))
            next = id;
    if (next) {
        const Slot& slot = m_slots[*next];
        const auto unit = m_settings.retry.unit;
        const auto left = std::max(slot.wakeAt - now, Clock::duration::zero());
        const long long units = (std::chrono::duration_cast<std::chrono::milliseconds>(left) + unit -
                                 std::chrono::milliseconds(1)) /
                                unit;
        snapshot.wait = TransferSnapshot::Wait{std::max(units, 1LL), slot.rounds.Failures(),
                                               m_settings.retry.nMaxRetries, slot.strError};
    }
    return snapshot;
}

std::optional<TransferSnapshot> CTransferScheduler::Report(Clock::time_point now,
                                                           std::optional<RunPhase> forced)
{
    const bool measured = std::exchange(m_bMeasured, false);
    const TransferSnapshot snapshot = Snapshot(now, forced.value_or(RunPhase::Running));
    const TransferSnapshot& shown = m_lastShown;
    // The bytes are shown at most every kBarInterval; a file that starts or ends and a wait at once.
    const bool moved = snapshot.llHeld != shown.llHeld || snapshot.llTotal != shown.llTotal;
    const bool changed = snapshot.nPartsDone != shown.nPartsDone || snapshot.nInFlight != shown.nInFlight ||
                         snapshot.strFileAlone != shown.strFileAlone || snapshot.wait != shown.wait ||
                         snapshot.strAwaitedHost != shown.strAwaitedHost;
    if (!forced && !measured && !changed && !(moved && now - m_lastBar >= kBarInterval))
        return std::nullopt;
    m_lastBar = now;
    m_lastShown = snapshot;
    return snapshot;
}
