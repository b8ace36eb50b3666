#pragma once
// Progress bar and speed line figures of a run.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

struct ProgressFigures {
    int nPosition;        // percent of the bar's range 0..100 (small files can exceed 100)
    std::string caption;  // "<received> / <expected> MiB"
};

// Figures for `now` of `total` bytes; total must not be 0.
ProgressFigures ComputeProgress(double total, double now);
std::string FormatSpeedLine(float speed);
// "3 min 20 sec left".
std::string FormatTimeLeft(std::int64_t secondsLeft);
// The speed line with the time still needed, e.g. "..., 3 min 20 sec left".
std::string FormatSpeedLine(float speed, std::int64_t secondsLeft);

// The combined receive rate of a run over the last several seconds, so that
// it neither jumps nor drops to nothing between two files.
class CSpeedMeter {
public:
    // The run's bytes received so far, `seconds` after its start.
    void Add(double seconds, std::int64_t bytes);
    // Bytes per second; nullopt until a few seconds of data are in.
    std::optional<double> Rate() const;

    static constexpr double kWindowSeconds = 10.0;
    static constexpr double kMinSeconds = 3.0;

private:
    std::deque<std::pair<double, std::int64_t>> m_samples;
};
