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
// "Download Speed : 3.2 MiB/s", one decimal, in the user's language.
std::string FormatSpeedLine(float speed);
// " (limit 4 MiB/s)", for a run under a cap.
std::string FormatRateLimit(std::int64_t bytesPerSecond);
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
    // Bytes per second; nullopt until the first second of data is in.
    std::optional<double> Rate() const;

    static constexpr double kWindowSeconds = 10.0;
    // The speed line shows from the first second; the window smooths it from then on.
    static constexpr double kMinSeconds = 1.0;

private:
    std::deque<std::pair<double, std::int64_t>> m_samples;
};
