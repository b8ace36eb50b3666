#pragma once
// How long the rest of a run takes: what is left of each file, run as many at once as the run
// allows at the rate each connection has shown, with the tail split over idle connections the
// way the transfers split it. A package's last files would otherwise look as fast as its first.
#include <cstdint>
#include <optional>
#include <vector>

// Seconds for `rests` (bytes still to come of each piece, the running ones first) over at most
// `connections` at once, each at `perConnection` bytes/s and all together at most `cap` (0: none);
// a piece is split while a connection is idle and both halves keep `minSplitPiece`.
double SimulateRest(std::vector<double> rests, int connections, double perConnection, double cap,
                    double minSplitPiece);

class CTimeLeft {
public:
    // The run's bytes so far, `seconds` after its start, with `running` transfers.
    void Sample(double seconds, std::int64_t received, int running);
    // The seconds still needed, smoothed; nullopt until a few seconds of data are in.
    std::optional<std::int64_t> Estimate(double seconds, const std::vector<double>& rests, int connections,
                                         double cap, double minSplitPiece);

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
