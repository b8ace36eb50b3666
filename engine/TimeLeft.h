#pragma once
// How long the rest of a run takes: what is left of each file, run as many at once as the run
// allows at the rate each connection has shown, with the tail split over idle connections the
// way the transfers split it. A package's last files would otherwise look as fast as its first.
#include <cstdint>
#include <optional>
#include <vector>

// What is left of one piece: its bytes still to come, and how many of them the request it runs
// brings (0 for one that waits): the tail is never split inside a running request.
struct RestPiece {
    double dRest = 0.0;
    double dInRequest = 0.0;
};

// How the run goes on: at most `nConnections` at once, each at `dPerConnection` bytes/s and all
// together at most `dCap` (0: none). A request asks for `dWindowSeconds` of its piece at that
// rate, half the rest at most, within the window bounds; without a cap, idle connections are
// shared out over the pieces that can give up their ends beyond their requests, each new piece
// at least `dMinSplitPiece`.
struct RestRun {
    int nConnections = 1;
    double dPerConnection = 0.0;
    double dCap = 0.0;
    double dMinSplitPiece = 0.0;
    double dMinWindow = 0.0;
    double dMaxWindow = 0.0;
    double dWindowSeconds = 1.0;
};

// Seconds for `pieces` (the running ones first) the way the transfers split the tail.
double SimulateRest(const std::vector<RestPiece>& pieces, const RestRun& run);

class CTimeLeft {
public:
    // The run's bytes so far, `seconds` after its start, with `running` transfers.
    void Sample(double seconds, std::int64_t received, int running);
    // The seconds still needed, smoothed; nullopt until a few seconds of data are in.
    // `run.dPerConnection` is measured here.
    std::optional<std::int64_t> Estimate(double seconds, const std::vector<RestPiece>& pieces, RestRun run);

    // The latest estimate counted down to `seconds` after the run's start: between two estimates
    // the figure goes down with the time, not in steps of a second's measurement.
    std::optional<std::int64_t> At(double seconds) const;

    static constexpr double kMinSeconds = 2.0;

private:
    double m_dLastSeconds = -1.0;
    std::int64_t m_llLastBytes = 0;
    double m_dFirstSeconds = -1.0;
    double m_dPerConnection = -1.0;  // bytes/s, smoothed
    double m_dTotalRate = 0.0;       // bytes/s of the latest sample
    double m_dEstimate = -1.0;       // seconds left at m_dEstimateAt
    double m_dEstimateAt = 0.0;
};
