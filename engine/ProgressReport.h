#pragma once
// Progress bar and speed line figures of a running transfer.
#include <cstdint>
#include <string>

class CStatusSurface;

struct ProgressFigures {
    int nPosition;        // percent of the bar's range 0..100 (small files can exceed 100)
    std::string caption;  // "<received> / <expected> MB"
};

// Figures for `now` of `total` bytes; total must not be 0.
ProgressFigures ComputeProgress(double total, double now);
// MB/s between two speed updates `elapsedMs` apart; never negative.
float ComputeSpeed(double now, std::int64_t lastBytes, std::uint32_t elapsedMs);
std::string FormatSpeedLine(float speed);

// Reports one progress call of a transfer to the surface. Returns false when
// the user asked to stop, so the transfer ends even while no data arrives.
bool ReportProgress(CStatusSurface& surface, double total, double now);

extern std::int64_t g_llLastSpeedBytes;
