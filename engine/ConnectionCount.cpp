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
}

void CConnectionCount::Calm(Clock::time_point now)
{
    m_bGrowing = true;
    m_nAdded = 0;
    m_bMeasuring = false;
    m_lastChange = now;
    m_reprobeAt.reset();
}

// The combined rate of the running count once it is steady; nullopt while it is being measured.
std::optional<double> CConnectionCount::Measure(Clock::time_point now, const Look& look)
{
    const int running = static_cast<int>(look.running.size());
    if (!m_bMeasuring) {
        const bool settled =
            std::all_of(look.running.begin(), look.running.end(), [&](const Running& transfer) {
                return transfer.firstByteAt && now - *transfer.firstByteAt >= kSettle;
            });
        // A count that cannot be filled (no file or piece left for it) is measured as it runs.
        if ((running < Target(look.nCapacity) && look.bMoreWork) || running == 0 ||
            (!settled && now - m_lastChange < kLongestWait))
            return std::nullopt;
        m_bMeasuring = true;
        m_windowStart = now;
        m_llWindowBytes = look.llReceived;
        m_nWindowCount = running;
        m_atWindow.clear();
        for (const Running& transfer : look.running)
            m_atWindow[transfer.nId] = transfer.llPosition;
        return std::nullopt;
    }
    const bool everyOneReceived =
        std::all_of(look.running.begin(), look.running.end(), [&](const Running& transfer) {
            const auto at = m_atWindow.find(transfer.nId);
            return at != m_atWindow.end() && transfer.llPosition > at->second;
        });
    if (now - m_windowStart < kWindow || (!everyOneReceived && now - m_windowStart < kLongestWait))
        return std::nullopt;
    m_bMeasuring = false;
    if (running != m_nWindowCount)
        return std::nullopt;  // a transfer ended and none followed it: measured again
    const double seconds = std::chrono::duration<double>(now - m_windowStart).count();
    return static_cast<double>(look.llReceived - m_llWindowBytes) / seconds;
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
    const std::optional<double> rate = Measure(now, look);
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
    if (!look.bMoreWork)
        return;  // measured again while the run goes on
    m_nAdded = std::min((kGrowth - 1) * m_nTarget, capacity - m_nTarget);
    m_nBefore = static_cast<int>(look.running.size());
    m_dRateBefore = *rate;
    m_nTarget += m_nAdded;
    m_lastChange = now;
}
