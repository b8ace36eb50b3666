#include "ProgressReport.h"

#include <cstdio>

#include "StatusSurface.h"
#include "TickCount.h"

std::int64_t g_llLastSpeedBytes = 0;

namespace {
constexpr double kMegabyte = 1048576.0;
constexpr double kPositionUnit = 10240.0;

std::uint32_t s_dwLastSpeedTick = 0;
bool s_bSpeedTickSet = false;
}  // namespace

ProgressFigures ComputeProgress(double total, double now)
{
    const auto totalMB = static_cast<std::int64_t>(total / kMegabyte);
    const auto units = static_cast<std::int64_t>(total * (1.0 / kPositionUnit));
    double position = now / kPositionUnit * 100.0;
    if (units != 0)
        position /= static_cast<double>(units);
    const auto nowMB = static_cast<std::int64_t>(now / kMegabyte);

    char caption[64];
    std::snprintf(caption, sizeof caption, "%lld / %lld MB", static_cast<long long>(nowMB),
                  static_cast<long long>(totalMB));
    return {static_cast<int>(position), caption};
}

float ComputeSpeed(double now, std::int64_t lastBytes, std::uint32_t elapsedMs)
{
    const double speed = ((now - static_cast<double>(lastBytes)) / kMegabyte) / (elapsedMs * 0.001);
    const auto rounded = static_cast<float>(speed);
    return rounded < 0.0f ? 0.0f : rounded;
}

std::string FormatSpeedLine(float speed)
{
    char line[64];
    std::snprintf(line, sizeof line, "Download Speed : %.3f MB/sec", static_cast<double>(speed));
    return line;
}

bool ReportProgress(CStatusSurface& surface, double total, double now)
{
    if (surface.IsStopRequested())
        return false;
    if (total == 0)
        return true;
    if (!s_bSpeedTickSet) {
        s_dwLastSpeedTick = platform::GetTickCount();
        s_bSpeedTickSet = true;
    }
    const ProgressFigures figures = ComputeProgress(total, now);
    surface.UpdateProgress(figures.nPosition, figures.caption);

    const std::uint32_t tick = platform::GetTickCount();
    const std::uint32_t elapsed = tick - s_dwLastSpeedTick;
    if (elapsed <= 1000)
        return true;
    surface.SetStatusLine(StatusLine::Speed, FormatSpeedLine(ComputeSpeed(now, g_llLastSpeedBytes, elapsed)));
    g_llLastSpeedBytes = static_cast<std::int64_t>(now);
    s_dwLastSpeedTick = tick;
    return true;
}
