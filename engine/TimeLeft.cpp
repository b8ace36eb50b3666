#include "TimeLeft.h"

#include <algorithm>
#include <cmath>

namespace {
// Weight of the newest sample in the smoothed figures.
constexpr double kRateWeight = 0.3;
constexpr double kEstimateWeight = 0.3;
// Pieces the simulation may create and steps it may take, whatever the input.
constexpr int kMostSteps = 100000;
// Bytes below which a piece or a request counts as done.
constexpr double kDone = 1.0;

double Window(double rest, const RestRun& run)
{
    double window = std::max(std::min(run.dPerConnection * run.dWindowSeconds, rest / 2.0), run.dMinWindow);
    if (run.dMaxWindow > 0.0)
        window = std::min(window, run.dMaxWindow);
    return window > 0.0 ? std::min(window, rest) : rest;
}

// One look of the scheduler's tail split: the idle connections are shared out over the pieces that
// can give up two pieces of the least size beyond their requests (or else the longest one gives
// up what it can), each split several ways at once. Pieces split off in this look are not split
// again in it: their rates are not known yet.
void ShareOut(std::vector<RestPiece>& active, const RestRun& run)
{
    const std::size_t known = active.size();
    const auto connections = static_cast<std::size_t>(run.nConnections);
    while (known > 0 && active.size() < connections) {
        std::size_t longest = known;
        std::size_t longestOfAll = 0;
        int count = 0;
        for (std::size_t i = 0; i < known; ++i) {
            const RestPiece& piece = active[i];
            if (piece.dRest > active[longestOfAll].dRest)
                longestOfAll = i;
            if (piece.dRest - piece.dInRequest >= 2.0 * run.dMinSplitPiece) {
                ++count;
                if (longest == known || piece.dRest > active[longest].dRest)
                    longest = i;
            }
        }
        if (longest == known) {
            longest = longestOfAll;
            count = static_cast<int>(known);
        }
        RestPiece& piece = active[longest];
        const int idle = static_cast<int>(connections - active.size());
        int ways = std::max(1, (idle + count - 1) / count);
        double at = piece.dRest;
        for (; ways >= 1; --ways) {
            at = std::max(piece.dRest / (ways + 1), piece.dInRequest);
            if ((piece.dRest - at) / ways >= run.dMinSplitPiece)
                break;
        }
        if (ways == 0)
            return;
        const double each = (piece.dRest - at) / ways;
        piece.dRest = at;
        for (int i = 0; i < ways; ++i)
            active.push_back({each, Window(each, run)});
    }
}
}  // namespace

double SimulateRest(const std::vector<RestPiece>& pieces, const RestRun& run)
{
    if (run.dPerConnection <= 0.0 || run.nConnections < 1)
        return 0.0;
    const auto connections = static_cast<std::size_t>(run.nConnections);
    const auto rateOf = [&](std::size_t running) {
        return run.dCap > 0.0 ? std::min(run.dPerConnection, run.dCap / static_cast<double>(running))
                              : run.dPerConnection;
    };
    std::vector<RestPiece> active;
    std::size_t next = 0;
    double seconds = 0.0;
    for (int step = 0; step < kMostSteps; ++step) {
        std::erase_if(active, [](const RestPiece& piece) { return piece.dRest < kDone; });
        // A piece whose request ended asks for its next window at once.
        for (RestPiece& piece : active)
            if (piece.dInRequest < kDone)
                piece.dInRequest = Window(piece.dRest, run);
        while (active.size() < connections && next < pieces.size()) {
            RestPiece piece = pieces[next++];
            if (piece.dRest < kDone)
                continue;
            piece.dInRequest = piece.dInRequest >= kDone ? std::min(piece.dInRequest, piece.dRest)
                                                         : Window(piece.dRest, run);
            active.push_back(piece);
        }
        // The scheduler splits only when no piece waits, and never under the run's own cap.
        if (run.dCap <= 0.0 && next == pieces.size())
            ShareOut(active, run);
        if (active.empty())
            return seconds;
        const double shortest =
            std::min_element(active.begin(), active.end(), [](const RestPiece& a, const RestPiece& b) {
                return a.dInRequest < b.dInRequest;
            })->dInRequest;
        seconds += shortest / rateOf(active.size());
        for (RestPiece& piece : active) {
            piece.dRest -= shortest;
            piece.dInRequest -= shortest;
        }
    }
    // Out of steps: what is left goes at the most the run can take.
    double left = 0.0;
    for (const RestPiece& piece : active)
        left += piece.dRest;
    for (; next < pieces.size(); ++next)
        left += std::max(pieces[next].dRest, 0.0);
    return seconds + left / (rateOf(connections) * static_cast<double>(connections));
}

void CTimeLeft::Sample(double seconds, std::int64_t received, int running)
{
    // The first call only sets the baseline. An interval without transfers or without elapsed time
    // is not measured, yet the baseline below still moves past it.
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

std::optional<std::int64_t> CTimeLeft::Estimate(double seconds, const std::vector<RestPiece>& pieces,
                                                RestRun run)
{
    if (m_dPerConnection <= 0.0 || m_dFirstSeconds < 0.0 || seconds - m_dFirstSeconds < kMinSeconds)
        return std::nullopt;
    // At the run's own cap each connection's share says nothing of what it could take alone: fewer
    // connections share the same cap.
    constexpr double kAtTheCap = 0.9;
    const double cap = run.dCap;
    run.dPerConnection =
        cap > 0.0 && m_dTotalRate >= kAtTheCap * cap ? std::max(m_dPerConnection, cap) : m_dPerConnection;
    const double simulated = SimulateRest(pieces, run);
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
