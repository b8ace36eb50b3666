#include "PackageTransfers.h"

#include <algorithm>
#include <cstdio>

#include <curl/curl.h>

#include "FileSystem.h"
#include "StatusSurface.h"
#include "StatusText.h"

namespace {
// Connections a run starts with; more are added while they pay.
constexpr int kStartConnections = 4;
// Each connection of an addition pays when it raises the combined rate by at least this share.
constexpr double kGainPerConnection = 0.10;
// An attempt that added this much (or the rest of the file) restarts the retry count.
constexpr std::int64_t kMeaningfulProgress = 1024 * 1024;
constexpr auto kPollInterval = std::chrono::milliseconds(100);
constexpr auto kBarInterval = std::chrono::milliseconds(100);
constexpr auto kSpeedInterval = std::chrono::seconds(1);
// A count is measured once each of its transfers is receiving and a moment more has passed (a
// connection's first moments come as a burst of what the server sends before its cap takes hold),
// over a window long enough for a server that sends in chunks a few times a second.
constexpr auto kScaleSettle = std::chrono::milliseconds(200);
constexpr auto kScaleLongestWait = std::chrono::seconds(2);
constexpr auto kScaleWindow = std::chrono::milliseconds(400);

CURLM* Multi(void* multi)
{
    return static_cast<CURLM*>(multi);
}
}  // namespace

struct CPackageTransfers::Host {
    int nLimit;             // connections it takes, lowered when it refuses one
    int nActive = 0;        // transfers running on it now
    int nFailures = 0;      // attempts in a row that failed there
    bool bLagging = false;  // lacks files of this package: gets no more
};

struct CPackageTransfers::Slot {
    enum class State { Queued, Running, Waiting, Done };
    std::unique_ptr<CFileTransfer> transfer;
    State state = State::Queued;
    std::size_t nIndex = 0;          // in the package's order
    std::size_t nHost = 0;           // of the running attempt
    std::size_t nPreferredHost = 0;  // where the next attempt goes when it may
    std::vector<bool> tried;         // hosts asked in this round
    std::vector<bool> missing;       // hosts that do not have the file
    std::vector<bool> altered;       // hosts whose copy failed the hash
    int nFailures = 0;               // rounds in a row without meaningful progress
    std::size_t nWholeCopies = 0;    // fetched again after a hash mismatch
    std::int64_t llRetryAfter = -1;
    Clock::time_point wakeAt;
    Clock::time_point startedAt;          // of the running attempt
    std::int64_t llReceivedAtStart = 0;   // its bytes then
    std::int64_t llReceivedAtWindow = 0;  // when the rate's window began
};

CPackageTransfers::CPackageTransfers(CStatusSurface& surface, int dirFd, std::size_t hostCount,
                                     const TransferLimits& limits, const RetryPolicy& retry,
                                     std::mt19937& random, void* share)
    : m_surface(surface),
      m_nDirFd(dirFd),
      m_limits(limits),
      m_retry(retry),
      m_random(random),
      m_share(share)
{
    m_limits.nMaxConnectionsPerHost =
        std::clamp(m_limits.nMaxConnectionsPerHost, 1, TransferLimits::kMaxConnectionsLimit);
    for (std::size_t i = 0; i < std::max<std::size_t>(hostCount, 1); ++i)
        m_hosts.push_back(Host{m_limits.nMaxConnectionsPerHost});
    m_multi = curl_multi_init();
    // Each file over a connection of its own, also where HTTP/2 could share one.
    if (m_multi)
        curl_multi_setopt(Multi(m_multi), CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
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
    if (host.bLagging)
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
    return host < slot.transfer->File().urls.size() && !m_hosts[host].bLagging && !slot.missing[host];
}

// A host not asked in this round with a free connection: a working one first,
// then the least busy, then the file's own preference.
std::size_t CPackageTransfers::PickHost(const Slot& slot) const
{
    std::size_t best = m_hosts.size();
    // A host whose copy failed the hash is asked again only when every other one's did too.
    bool avoidAltered = false;
    for (std::size_t h = 0; h < m_hosts.size(); ++h)
        avoidAltered = avoidAltered || (IsUsable(slot, h) && !slot.altered[h]);
    auto rank = [&](std::size_t h) {
        const std::size_t distance = (h + m_hosts.size() - slot.nPreferredHost) % m_hosts.size();
        return std::make_tuple(m_hosts[h].nFailures > 0, m_hosts[h].nActive, distance);
    };
    for (std::size_t h = 0; h < m_hosts.size(); ++h) {
        if (!IsUsable(slot, h) || slot.tried[h] || m_hosts[h].nActive >= HostLimit(m_hosts[h]) ||
            (avoidAltered && slot.altered[h]))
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

TransferFailure CPackageTransfers::StartWhatFits(Clock::time_point now)
{
    for (const auto& owned : m_slots) {
        Slot& slot = *owned;
        if (m_nRunning >= std::min(m_nTarget, Capacity()))
            break;
        if (slot.state == Slot::State::Waiting && now >= slot.wakeAt)
            slot.state = Slot::State::Queued;
        if (slot.state != Slot::State::Queued)
            continue;
        const std::size_t host = PickHost(slot);
        if (host == m_hosts.size())
            continue;  // every host it may ask is busy
        switch (slot.transfer->BeginAttempt(slot.transfer->File().urls[host], m_nBufferShare)) {
        case CFileTransfer::Begin::Complete:
            slot.nHost = host;
            if (TransferFailure failure = FileWhole(slot, false))
                return failure;
            continue;
        case CFileTransfer::Begin::Failed:
            return GiveUp(slot, TransferFailure::Kind::Download, slot.transfer->ErrorText());
        case CFileTransfer::Begin::Started:
            break;
        }
        CURL* handle = slot.transfer->Handle();
        curl_easy_setopt(handle, CURLOPT_PRIVATE, &slot);
        curl_multi_add_handle(Multi(m_multi), handle);
        slot.state = Slot::State::Running;
        slot.startedAt = now;
        slot.llReceivedAtStart = slot.transfer->Received();
        slot.nHost = host;
        ++m_hosts[host].nActive;
        ++m_nRunning;
        m_nMostRunning = std::max(m_nMostRunning, m_nRunning);
    }
    return {};
}

TransferFailure CPackageTransfers::AttemptFailed(Slot& slot, bool progress, Clock::time_point now)
{
    if (progress) {
        slot.nFailures = 0;
        std::fill(slot.tried.begin(), slot.tried.end(), false);
    }
    slot.tried[slot.nHost] = true;
    slot.nPreferredHost = (slot.nHost + 1) % m_hosts.size();
    for (std::size_t h = 0; h < m_hosts.size(); ++h)
        if (IsUsable(slot, h) && !slot.tried[h]) {
            slot.state = Slot::State::Queued;  // the round goes on at the next host, without a wait
            return {};
        }
    // Every host was asked once: the round is over.
    std::fill(slot.tried.begin(), slot.tried.end(), false);
    if (++slot.nFailures > m_retry.nMaxRetries)
        return GiveUp(slot, TransferFailure::Kind::Download, slot.transfer->ErrorText());
    slot.state = Slot::State::Waiting;
    slot.wakeAt = now + m_retry.Delay(slot.nFailures, slot.llRetryAfter, m_random);
    m_llWaitShown = -1;
    return {};
}

TransferFailure CPackageTransfers::FileWhole(Slot& slot, bool served)
{
    if (slot.transfer->HashMatches()) {
        slot.state = Slot::State::Done;
        if (m_fileDone)
            m_fileDone(slot.transfer->File());
        return {};
    }
    // Any host may serve any file: the signed hash decides. A copy that
    // fails it is of no use, and the next host is asked for the whole file.
    if (slot.nWholeCopies == slot.transfer->File().urls.size())
        return GiveUp(slot, TransferFailure::Kind::Rejected, {});
    ++slot.nWholeCopies;
    if (served)
        slot.altered[slot.nHost] = true;
    slot.transfer->DiscardLocal();
    slot.state = Slot::State::Queued;
    slot.nPreferredHost = (slot.nHost + 1) % m_hosts.size();
    return {};
}

TransferFailure CPackageTransfers::HandleEnd(Slot& slot, int result, Clock::time_point now)
{
    Host& host = m_hosts[slot.nHost];
    const int openToHost = host.nActive;  // this one included
    --host.nActive;
    --m_nRunning;
    const AttemptEnd end = slot.transfer->EndAttempt(static_cast<CURLcode>(result));
    const CFileTransfer& transfer = *slot.transfer;
    const std::int64_t rest = transfer.KnownSize() >= 0 ? transfer.KnownSize() - transfer.Received() : -1;
    const bool progress = transfer.Added() >= kMeaningfulProgress || (transfer.Added() > 0 && rest == 0);
    slot.llRetryAfter = transfer.RetryAfter();
    slot.state = Slot::State::Queued;
    if (progress || end == AttemptEnd::Complete)
        host.nFailures = 0;
    switch (end) {
    case AttemptEnd::Complete:
        return FileWhole(slot, true);
    case AttemptEnd::SizeKnown:
        slot.nPreferredHost = slot.nHost;
        return {};
    case AttemptEnd::Stopped:
        return GiveUp(slot, TransferFailure::Kind::Stopped, {});
    case AttemptEnd::CreateFailed:
        return GiveUp(slot, TransferFailure::Kind::CreateFailed, transfer.ErrorText());
    case AttemptEnd::WriteFailed:
    case AttemptEnd::Permanent:
        return GiveUp(slot, TransferFailure::Kind::Download, transfer.ErrorText());
    case AttemptEnd::Missing: {
        slot.missing[slot.nHost] = true;
        // A mirror that lacks a file the description names has not caught up yet.
        if (slot.nHost != m_nDescriptionHost)
            host.bLagging = true;
        for (std::size_t h = 0; h < m_hosts.size(); ++h)
            if (IsUsable(slot, h))
                return {};
        return GiveUp(slot, TransferFailure::Kind::Download, transfer.ErrorText());
    }
    case AttemptEnd::Restart:
        if (++slot.nFailures > m_retry.nMaxRetries)
            return GiveUp(slot, TransferFailure::Kind::Download, transfer.ErrorText());
        slot.nPreferredHost = slot.nHost;
        return {};
    case AttemptEnd::Busy:
    case AttemptEnd::Refused:
        if (openToHost > 1 && !progress) {
            // The host takes fewer connections than it had: one less from now on,
            // and the file goes back to the queue as it is.
            host.nLimit = std::max(1, openToHost - 1);
            ++m_nRefusals;
            m_nTarget = std::min(m_nTarget, Capacity());
            m_bGrowing = false;
            m_nAdded = 0;
            return {};
        }
        ++host.nFailures;
        return AttemptFailed(slot, progress, now);
    case AttemptEnd::Transient:
        if (!progress)
            ++host.nFailures;
        return AttemptFailed(slot, progress, now);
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

// The combined rate of the running count, once it is steady; nullopt while it is being measured.
// A server may send in bursts a few times a second: the window lasts until each transfer has had
// at least one.
std::optional<double> CPackageTransfers::MeasureRate(Clock::time_point now)
{
    if (!m_bMeasuring) {
        bool receiving = true;
        for (const auto& slot : m_slots)
            if (slot->state == Slot::State::Running)
                receiving = receiving && slot->transfer->Received() > slot->llReceivedAtStart &&
                            now - slot->startedAt >= kScaleSettle;
        if (m_nRunning < std::min(m_nTarget, Capacity()) ||
            (!receiving && now - m_lastChange < kScaleLongestWait))
            return std::nullopt;
        m_bMeasuring = true;
        m_windowStart = now;
        m_nWindowCount = m_nRunning;
        m_llWindowBytes = TotalReceived();
        for (const auto& slot : m_slots)
            slot->llReceivedAtWindow = slot->transfer->Received();
        return std::nullopt;
    }
    bool everyOneReceived = true;
    for (const auto& slot : m_slots)
        if (slot->state == Slot::State::Running)
            everyOneReceived = everyOneReceived && slot->transfer->Received() > slot->llReceivedAtWindow;
    if (now - m_windowStart < kScaleWindow || (!everyOneReceived && now - m_windowStart < kScaleLongestWait))
        return std::nullopt;
    m_bMeasuring = false;
    if (m_nRunning != m_nWindowCount)
        return std::nullopt;  // a file ended and none was left to follow it: measured again
    const double seconds = std::chrono::duration<double>(now - m_windowStart).count();
    return static_cast<double>(TotalReceived() - m_llWindowBytes) / seconds;
}

// Like a sender probing its path: the count doubles while every connection of the latest
// addition raised the combined rate by a tenth, so a link capped per connection is full within a
// second or so. An addition that did not pay is taken back (its newest transfers go back to the
// queue with every byte kept), so a link that was full already is not crowded.
void CPackageTransfers::Scale(Clock::time_point now)
{
    if (!m_bGrowing)
        return;
    const std::optional<double> rate = MeasureRate(now);
    if (!rate)
        return;
    if (m_nAdded > 0) {
        const double gain = m_dRateBefore > 0 ? *rate / m_dRateBefore - 1.0 : 1.0;
        const int paid = std::clamp(static_cast<int>(gain / kGainPerConnection), 0, m_nAdded);
        if (paid < m_nAdded) {
            m_nTarget -= m_nAdded - paid;
            m_bGrowing = false;
            TakeBackNewest();
            return;
        }
    }
    // At the run's own cap more connections cannot bring more.
    constexpr double kNearTheCap = 0.9;
    if (m_budget.IsCapped() && *rate >= kNearTheCap * static_cast<double>(m_limits.llMaxBytesPerSecond)) {
        m_bGrowing = false;
        return;
    }
    bool waiting = false;
    for (const auto& slot : m_slots)
        waiting = waiting || slot->state == Slot::State::Queued;
    m_bGrowing = m_nTarget < Capacity();
    if (!waiting || !m_bGrowing) {
        m_nAdded = 0;
        return;
    }
    m_nAdded = std::min(m_nAdded > 0 ? 2 * m_nAdded : m_nTarget, Capacity() - m_nTarget);
    m_dRateBefore = *rate;
    m_nTarget += m_nAdded;
    m_lastChange = now;
}

void CPackageTransfers::TakeBackNewest()
{
    while (m_nRunning > m_nTarget) {
        Slot* newest = nullptr;
        for (const auto& slot : m_slots)
            if (slot->state == Slot::State::Running && (!newest || slot->startedAt > newest->startedAt))
                newest = slot.get();
        Requeue(*newest);
    }
}

std::int64_t CPackageTransfers::TotalReceived() const
{
    std::int64_t total = 0;
    for (const auto& slot : m_slots)
        total += slot->state == Slot::State::Done
                     ? std::max(slot->transfer->KnownSize(), slot->transfer->Received())
                     : slot->transfer->Received();
    return total;
}

std::int64_t CPackageTransfers::TotalSize() const
{
    std::int64_t total = 0;
    for (const auto& slot : m_slots)
        total += std::max(slot->transfer->KnownSize(), slot->transfer->Received());
    return total;
}

// "File download : 5 of 13 done, 4 downloading": the parts done and the files in flight.
std::string CPackageTransfers::FileLine() const
{
    const Slot* first = nullptr;
    int moving = 0, partsDone = 0;
    for (const auto& slot : m_slots) {
        if (slot->state == Slot::State::Done) {
            partsDone += slot->nIndex > 0;
            continue;
        }
        first = first ? first : slot.get();
        moving += slot->state == Slot::State::Running;
    }
    if (!first)
        return m_strFileLine;
    // The installer alone is named; the parts are counted, since several move at once.
    if (first->nIndex == 0 && moving <= 1)
        return "File download : " + first->transfer->File().name;
    return FormatFileLine(partsDone, m_nPartCount, moving);
}

void CPackageTransfers::Report(Clock::time_point now, bool force)
{
    const std::int64_t received = TotalReceived();
    const std::int64_t total = TotalSize();
    if (total > 0 && (force || (received != m_llLastBarBytes && now - m_lastBar >= kBarInterval))) {
        const ProgressFigures figures =
            ComputeProgress(static_cast<double>(total), static_cast<double>(received));
        m_surface.UpdateProgress(std::min(figures.nPosition, 100), figures.caption);
        m_llLastBarBytes = received;
        m_lastBar = now;
    }
    if (m_nPartCount >= 0) {
        const std::string line = FileLine();
        if (line != m_strFileLine) {
            m_strFileLine = line;
            m_surface.SetStatusLine(StatusLine::File, line);
        }
    }
    if (now - m_lastSpeed < kSpeedInterval || m_nRunning == 0)
        return;
    m_lastSpeed = now;
    m_meter.Add(std::chrono::duration<double>(now - m_start).count(), received - m_llBaseBytes);
    const std::optional<double> rate = m_meter.Rate();
    if (!rate || *rate <= 0.0)
        return;
    const auto speed = static_cast<float>(*rate / 1048576.0);
    const std::optional<std::int64_t> left = m_meter.SecondsLeft(total - received);
    m_surface.SetStatusLine(StatusLine::Speed, left ? FormatSpeedLine(speed, *left) : FormatSpeedLine(speed));
}

// While nothing moves and a file waits for its next round, the speed line says how long.
void CPackageTransfers::ShowWaiting(Clock::time_point now)
{
    const Slot* next = nullptr;
    for (const auto& slot : m_slots)
        if (slot->state == Slot::State::Waiting && (!next || slot->wakeAt < next->wakeAt))
            next = slot.get();
    if (!next)
        return;
    const auto left = std::max(next->wakeAt - now, Clock::duration::zero());
    const long long units = (std::chrono::duration_cast<std::chrono::milliseconds>(left) + m_retry.unit -
                             std::chrono::milliseconds(1)) /
                            m_retry.unit;
    if (units == m_llWaitShown || (units == 0 && m_llWaitShown >= 0))
        return;
    m_surface.SetStatusLine(StatusLine::Speed, FormatWaitLine(units, next->nFailures, m_retry.nMaxRetries,
                                                              next->transfer->ErrorText()));
    m_llWaitShown = units;
}

TransferFailure CPackageTransfers::Run(const std::vector<PackageFile>& files, bool resume)
{
    if (!m_multi) {
        TransferFailure failure;
        failure.kind = TransferFailure::Kind::Download;
        failure.strDetail = "Out of memory";
        return failure;
    }
    m_slots.clear();
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto slot = std::make_unique<Slot>();
        slot->transfer = std::make_unique<CFileTransfer>(files[i], m_nDirFd, resume, m_surface,
                                                         static_cast<CURLSH*>(m_share));
        slot->transfer->SetRateBudget(&m_budget);
        slot->nIndex = i;
        slot->nPreferredHost = m_nDescriptionHost % m_hosts.size();
        slot->tried.assign(m_hosts.size(), false);
        slot->missing.assign(m_hosts.size(), false);
        slot->altered.assign(m_hosts.size(), false);
        if (resume)
            m_llBaseBytes += platform::FileSizeAt(m_nDirFd, files[i].localName).value_or(0);
        m_slots.push_back(std::move(slot));
    }
    // The write memory of a run stays what one transfer had, whatever the number of connections.
    const int most = std::min(Capacity(), static_cast<int>(std::max<std::size_t>(files.size(), 1)));
    const std::size_t block = platform::CCommitFile::kBlockAlignment;
    m_nBufferShare =
        std::min(WRITE_BUFFER_SIZE / static_cast<std::size_t>(most), kMaxTransferBuffer) / block * block;
    m_nTarget = std::min(kStartConnections, Capacity());
    m_budget = CRateBudget(m_limits.llMaxBytesPerSecond);
    m_start = m_lastChange = m_lastSpeed = Clock::now();
    m_lastBar = m_start - kBarInterval;

    for (;;) {
        Clock::time_point now = Clock::now();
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
        const bool allDone = std::all_of(m_slots.begin(), m_slots.end(),
                                         [](const auto& slot) { return slot->state == Slot::State::Done; });
        if (allDone) {
            Report(now, true);
            return {};
        }
        int stillRunning = 0;
        curl_multi_perform(Multi(m_multi), &stillRunning);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(Multi(m_multi), &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* handle = message->easy_handle;
            const CURLcode result = message->data.result;
            Slot* slot = nullptr;
            curl_easy_getinfo(handle, CURLINFO_PRIVATE, &slot);
            curl_multi_remove_handle(Multi(m_multi), handle);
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
        // Paused transfers go on while the cap allows, each in turn first, so none starves.
        if (m_budget.IsCapped() && !m_slots.empty()) {
            m_nResumeFrom = (m_nResumeFrom + 1) % m_slots.size();
            for (std::size_t i = 0; i < m_slots.size(); ++i) {
                Slot& slot = *m_slots[(m_nResumeFrom + i) % m_slots.size()];
                if (slot.state == Slot::State::Running && slot.transfer->IsPaused() && m_budget.Refill(now))
                    slot.transfer->Resume();
            }
        }
        Report(now, false);
        Scale(now);
        if (m_nRunning == 0)
            ShowWaiting(now);
        auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kPollInterval);
        if (m_nRunning == 0)
            for (const auto& slot : m_slots)
                if (slot->state == Slot::State::Waiting)
                    timeout =
                        std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(slot->wakeAt - now),
                                   std::chrono::milliseconds(0), timeout);
        int ready = 0;
        curl_multi_poll(Multi(m_multi), nullptr, 0, static_cast<int>(timeout.count()), &ready);
    }
}
