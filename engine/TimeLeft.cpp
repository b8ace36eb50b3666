#include "TimeLeft.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
// Weight of the newest sample in the smoothed figures.
constexpr double kRateWeight = 0.3;
constexpr double kEstimateWeight = 0.3;
// Pieces the simulation may create and steps it may take, whatever the input.
constexpr int kMostSteps = 100000;
}  // namespace

double SimulateRest(std::vector<double> rests, int connections, double perConnection, double cap,
                    double minSplitPiece)
{
    if (perConnection <= 0.0 || connections < 1)
        return 0.0;
    std::vector<double> active;
    std::size_t next = 0;
    double seconds = 0.0;
    for (int step = 0; step < kMostSteps; ++step) {
        std::erase_if(active, [](double rest) { return rest <= 0.0; });
        while (static_cast<int>(active.size()) < connections && next < rests.size())
            active.push_back(rests[next++]);
        while (static_cast<int>(active.size()) < connections && !active.empty()) {
            auto largest = std::max_element(active.begin(), active.end());
            if (*largest < 2.0 * minSplitPiece)
                break;
            *largest /= 2.0;
            active.push_back(*largest);
        }
        if (active.empty())
            break;
        double rate = perConnection;
        if (cap > 0.0)
            rate = std::min(rate, cap / static_cast<double>(active.size()));
        const double smallest = *std::min_element(active.begin(), active.end());
        seconds += smallest / rate;
        for (double& rest : active)
            rest -= smallest;
    }
    return seconds;
}

void CTimeLeft::Sample(double seconds, std::int64_t received, int running)
{
    if (m_dLastSeconds >= 0.0 && running > 0 && seconds > m_dLastSeconds) {
        const double rate = static_cast<double>(received - m_llLastBytes) / (seconds - m_dLastSeconds);
        m_dTotalRate = rate;
        const double perConnection = rate / running;
        m_dPerConnection = m_dPerConnection < 0.0
                               ? perConnection
                               : (1.0 - kRateWeight) * m_dPerConnection + kRateWeight * perConnection;
        if (m_dFirstSeconds < 0.0)
            m_dFirstSeconds = m_dLastSeconds;
    }
    m_dLastSeconds = seconds;
    m_llLastBytes = received;
}

std::optional<std::int64_t> CTimeLeft::Estimate(double seconds, const std::vector<double>& rests,
                                                int connections, double cap, double minSplitPiece)
{
    if (m_dPerConnection <= 0.0 || m_dFirstSeconds < 0.0 || seconds - m_dFirstSeconds < kMinSeconds)
        return std::nullopt;
    // At the run's own cap each connection's share says nothing of what it could take alone: fewer
    // connections share the same cap.
    constexpr double kAtTheCap = 0.9;
    const double perConnection =
        cap > 0.0 && m_dTotalRate >= kAtTheCap * cap ? std::max(m_dPerConnection, cap) : m_dPerConnection;
    const double simulated = SimulateRest(rests, connections, perConnection, cap, minSplitPiece);
    if (m_dEstimate < 0.0) {
        m_dEstimate = simulated;
    } else {
        const double carried = std::max(m_dEstimate - (seconds - m_dEstimateAt), 0.0);
        m_dEstimate = (1.0 - kEstimateWeight) * carried + kEstimateWeight * simulated;
    }
    m_dEstimateAt = seconds;
    return std::llround(m_dEstimate);
}

std::optional<std::int64_t> CTimeLeft::At(double seconds) const
{
    if (m_dEstimate < 0.0)
        return std::nullopt;
    return std::llround(std::max(m_dEstimate - std::max(seconds - m_dEstimateAt, 0.0), 0.0));
}
