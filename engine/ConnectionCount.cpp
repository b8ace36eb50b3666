#include "ConnectionCount.h"

#include <algorithm>
#include <cmath>

void CConnectionCount::Begin(int capacity, Clock::time_point now)
{
    m_nTarget = std::clamp(kStart, 1, std::max(capacity, 1));
    m_bGrowing = true;
    m_nAdded = 0;
    m_dRateBefore = -1.0;
    m_lastChange = now;
    m_reprobeAt.reset();
    m_reprobeAfter = kFirstReprobe;
    m_bMeasuring = false;
    m_pendingRate.reset();
}

int CConnectionCount::Target(int capacity) const
{
    return std::clamp(m_nTarget, 1, std::max(capacity, 1));
}

void CConnectionCount::Refused()
{
    m_bGrowing = false;
    m_nAdded = 0;
    m_bMeasuring = false;
    m_reprobeAt.reset();
    m_pendingRate.reset();
}

void CConnectionCount::Calm(Clock::time_point now)
{
    m_bGrowing = true;
    m_nAdded = 0;
    m_bMeasuring = false;
    m_lastChange = now;
    m_reprobeAt.reset();
}

bool CConnectionCount::Told(const Track& track, Clock::duration window)
{
    // Two arrivals of a sender that sends in bursts, or bytes over most of the window from one
    // that does not.
    return track.nArrivals >= 2 ||
           (track.firstChange && track.lastChange && *track.lastChange - *track.firstChange >= window / 2);
}

double CConnectionCount::RateOf(const Track& track, Clock::time_point now, Clock::time_point start)
{
    const auto seconds = [](Clock::duration span) { return std::chrono::duration<double>(span).count(); };
    if (track.nArrivals >= 2 && track.lastArrival > track.firstArrival)
        return static_cast<double>(track.llBeforeLast - track.llBeforeFirst) /
               seconds(track.lastArrival - track.firstArrival);
    return now > start ? static_cast<double>(track.llLast - track.llAtStart) / seconds(now - start) : 0.0;
}

// The combined rate of the running count once it is steady; nullopt while it is being measured.
std::optional<double> CConnectionCount::Measure(Clock::time_point now, const Look& look)
{
    const int running = static_cast<int>(look.running.size());
    // Only the rate a growth starts from: an addition is judged on the full window.
    const bool quick = m_nAdded == 0;
    if (!m_bMeasuring) {
        const auto settle = quick ? kQuickSettle : kSettle;
        const bool settled =
            std::all_of(look.running.begin(), look.running.end(), [&](const Running& transfer) {
                return transfer.firstByteAt && now - *transfer.firstByteAt >= settle;
            });
        // A count that cannot be filled (no file or piece left for it) is measured as it runs.
        if ((running < Target(look.nCapacity) && look.bMoreWork) || running == 0 ||
            (!settled && now - m_lastChange < kLongestWait))
            return std::nullopt;
        m_bMeasuring = true;
        m_windowStart = now;
        m_nWindowCount = running;
        m_tracks.clear();
        for (const Running& transfer : look.running) {
            Track& track = m_tracks[transfer.nId];
            track.llAtStart = track.llLast = transfer.llPosition;
        }
        return std::nullopt;
    }
    // A transfer between two requests of its piece is missing for a look or two: waited for.
    bool allThere = running == m_nWindowCount;
    for (const Running& transfer : look.running) {
        const auto found = m_tracks.find(transfer.nId);
        if (found == m_tracks.end()) {
            allThere = false;
            continue;
        }
        Track& track = found->second;
        if (transfer.llPosition == track.llLast)
            continue;
        if (!track.lastChange || now - *track.lastChange >= kBurstGap) {
            if (track.nArrivals++ == 0) {
                track.firstArrival = now;
                track.llBeforeFirst = track.llLast;
            }
            track.lastArrival = now;
            track.llBeforeLast = track.llLast;
        }
        if (!track.firstChange)
            track.firstChange = now;
        track.lastChange = now;
        track.llLast = transfer.llPosition;
    }
    const auto window = quick ? kQuickWindow : kWindow;
    const bool told = std::all_of(m_tracks.begin(), m_tracks.end(),
                                  [&](const auto& entry) { return Told(entry.second, window); });
    if (now - m_windowStart < kLongestWait && (now - m_windowStart < window || !told || !allThere))
        return std::nullopt;
    m_bMeasuring = false;
    if (!allThere)
        return std::nullopt;  // a transfer ended and another took its place: measured again
    double rate = 0.0;
    for (const auto& [id, track] : m_tracks)
        rate += RateOf(track, now, m_windowStart);
    return rate;
}

// Like a sender probing its path: the count grows fourfold while each transfer of the latest
// addition brought its share, so a link capped per connection is full within a second or two. An addition
// that did not pay is taken back (the caller ends the newest transfers above the target), so a
// link that was full already is not crowded; it is tried again later, since links change.
void CConnectionCount::Update(Clock::time_point now, const Look& look)
{
    const int capacity = std::max(look.nCapacity, 1);
    if (!m_bGrowing) {
        if (!m_reprobeAt || now < *m_reprobeAt || !look.bMoreWork || m_nTarget >= capacity)
            return;
        m_reprobeAt.reset();
        m_bGrowing = true;
        m_nAdded = 0;
        m_lastChange = now;
    }
    std::optional<double> rate = Measure(now, look);
    // A rate measured while no work was there for more transfers (a piece between two requests
    // cannot be split for a moment) still holds a moment later.
    if (!rate && m_pendingRate && now - m_pendingAt <= kQuickWindow && look.bMoreWork)
        rate = m_pendingRate;
    m_pendingRate.reset();
    if (!rate)
        return;
    if (m_nAdded > 0) {
        // Judged by the transfers that were added indeed: a package may not have work for all.
        const int added = std::max(m_nWindowCount - m_nBefore, 0);
        int paid = added;
        if (m_dRateBefore > 0.0 && m_nBefore > 0) {
            const double share = kShareThatPays * m_dRateBefore / m_nBefore;
            paid = std::clamp(static_cast<int>(std::floor((*rate - m_dRateBefore) / share + 1e-9)), 0, added);
        }
        if (paid < added) {
            m_nTarget = m_nBefore + paid;
            m_nAdded = 0;
            m_bGrowing = false;
            m_reprobeAt = now + m_reprobeAfter;
            m_reprobeAfter = std::min<Clock::duration>(2 * m_reprobeAfter, kLongestReprobe);
            return;
        }
        m_reprobeAfter = kFirstReprobe;
    }
    m_nAdded = 0;
    // At the run's own cap or the hosts' limit nothing more can pay until that changes.
    if ((look.llRunCap > 0 && *rate >= kNearTheCap * static_cast<double>(look.llRunCap)) ||
        m_nTarget >= capacity) {
        m_bGrowing = false;
        m_reprobeAt = now + m_reprobeAfter;
        return;
    }
    if (!look.bMoreWork) {
        m_pendingRate = rate;
        m_pendingAt = now;
        return;  // measured again while the run goes on
    }
    m_nAdded = std::min((kGrowth - 1) * m_nTarget, capacity - m_nTarget);
    m_nBefore = m_nWindowCount;
    m_dRateBefore = *rate;
    m_nTarget += m_nAdded;
    m_lastChange = now;
    m_bMeasuring = false;  // a window begun meanwhile measured the count before the growth
}
