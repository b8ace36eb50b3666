/*
 * Turns byte counts, rates and seconds into the bar position and the texts of a run, and measures
 * the receive rate over a sliding window. The formatting functions keep no state; all but the
 * caption take their templates from LoadResString, so each translated template must keep the
 * conversions its arguments need. The meter is fed running totals by Add, and Rate divides the
 * growth between its oldest and newest sample by the time between them.
 */
#include "ProgressReport.h"

#include <cstdio>

#include "StringTable.h"

namespace {
constexpr double kMegabyte = 1048576.0;
constexpr double kPositionUnit = 10240.0;
}  // namespace

ProgressFigures ComputeProgress(double total, double now)
{
    const auto totalMB = static_cast<std::int64_t>(total / kMegabyte);
    const auto units = static_cast<std::int64_t>(total * (1.0 / kPositionUnit));
    // The total is cut to whole units of 10240 bytes but the position is not, so 15360 of 15360
    // bytes gives 1.5 * 100 / 1 = 150. Below one unit nothing is divided.
    double position = now / kPositionUnit * 100.0;
    if (units != 0)
        position /= static_cast<double>(units);
    const auto nowMB = static_cast<std::int64_t>(now / kMegabyte);

    char caption[64];
    std::snprintf(caption, sizeof caption, "%lld / %lld MiB", static_cast<long long>(nowMB),
                  static_cast<long long>(totalMB));
    return {static_cast<int>(position), caption};
}

std::string FormatSpeedLine(float speed)
{
    char line[128];
    std::snprintf(line, sizeof line, LoadResString(IDS_ST_SPEED), static_cast<double>(speed));
    return line;
}

std::string FormatRateLimit(std::int64_t bytesPerSecond)
{
    // "4", "1.5": a limit is set in steps of a tenth, its figure needs no zeros.
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.1f", static_cast<double>(bytesPerSecond) / kMegabyte);
    std::string text = figure;
    if (text.ends_with(".0"))
        text.resize(text.size() - 2);
    char line[128];
    std::snprintf(line, sizeof line, LoadResString(IDS_ST_LIMIT), text.c_str());
    return line;
}

std::string FormatTimeLeft(std::int64_t secondsLeft)
{
    // A negative estimate shows as 0 seconds.
    const long long left = secondsLeft < 0 ? 0 : secondsLeft;
    char text[96];
    if (left >= 3600)
        std::snprintf(text, sizeof text, LoadResString(IDS_ST_LEFT_HOURS), left / 3600, left % 3600 / 60);
    else if (left >= 60)
        std::snprintf(text, sizeof text, LoadResString(IDS_ST_LEFT_MINUTES), left / 60, left % 60);
    else
        std::snprintf(text, sizeof text, LoadResString(IDS_ST_LEFT_SECONDS), left);
    return text;
}

std::string FormatSpeedLine(float speed, std::int64_t secondsLeft)
{
    return FormatSpeedLine(speed) + ", " + FormatTimeLeft(secondsLeft);
}

void CSpeedMeter::Add(double seconds, std::int64_t bytes)
{
    // With one sample a second, the one at 11 s drops the one at 0 s, since 11 - 1 reaches the
    // window. Two samples always stay, so a rate survives a long gap.
    m_samples.emplace_back(seconds, bytes);
    // Keep the newest sample at least the window's length back, and no older ones.
    while (m_samples.size() > 2 && seconds - m_samples[1].first >= kWindowSeconds)
        m_samples.pop_front();
}

std::optional<double> CSpeedMeter::Rate() const
{
    if (m_samples.size() < 2)
        return std::nullopt;
    const double span = m_samples.back().first - m_samples.front().first;
    // This also keeps a zero span out of the division.
    if (span < kMinSeconds)
        return std::nullopt;
    return static_cast<double>(m_samples.back().second - m_samples.front().second) / span;
}
