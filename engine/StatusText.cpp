#include "StatusText.h"

#include <algorithm>
#include <string_view>

#include <curl/curl.h>

namespace {
constexpr const char* kWaitPrefix = "waiting ";
constexpr std::string_view kFileLabel = "File download : ";
constexpr double kMebibyte = 1048576.0;

// The first line of `text` from `from` on with something on it, without its indent.
std::string FirstLine(const std::string& text, std::size_t from)
{
    const std::size_t first = text.find_first_not_of(" \t\n", std::min(from, text.size()));
    if (first == std::string::npos)
        return "";
    const std::size_t end = text.find('\n', first);
    return text.substr(first, end == std::string::npos ? end : end - first);
}

}  // namespace

std::string FormatFileLine(int partsDone, int partCount, int downloading)
{
    std::string line =
        std::string(kFileLabel) + std::to_string(partsDone) + " of " + std::to_string(partCount) + " done";
    if (downloading > 0)
        line += ", " + std::to_string(downloading) + " downloading";
    return line;
}

std::string FormatWaitLine(long long seconds, int retry, int maxRetries, const std::string& reason)
{
    std::string line = kWaitPrefix + std::to_string(seconds) + " s before retry " + std::to_string(retry) +
                       " of " + std::to_string(maxRetries);
    std::string shown = FirstLine(reason, 0);
    // libcurl's text for any refused status says nothing of which; the line below it names it.
    if (shown == curl_easy_strerror(CURLE_HTTP_RETURNED_ERROR)) {
        const std::string detail = FirstLine(reason, reason.find('\n'));
        shown = detail.empty() ? shown : detail;
    }
    return shown.empty() ? line : line + ": " + shown;
}

std::string FilesPart(const TransferSnapshot& snapshot)
{
    if (!snapshot.strFileAlone.empty())
        return snapshot.strFileAlone;
    return FormatFileLine(snapshot.nPartsDone, snapshot.nPartCount,
                          snapshot.phase == RunPhase::Running ? snapshot.nInFlight : 0)
        .substr(kFileLabel.size());
}

SnapshotTexts WindowTexts(const TransferSnapshot& snapshot, RunPhase before)
{
    SnapshotTexts texts;
    if (snapshot.llTotal > 0) {
        texts.bar =
            ComputeProgress(static_cast<double>(snapshot.llTotal), static_cast<double>(snapshot.llHeld));
        texts.bar->nPosition = std::min(texts.bar->nPosition, 100);
    }
    if (snapshot.bFiles)
        texts.fileLine = std::string(kFileLabel) + FilesPart(snapshot);
    switch (snapshot.phase) {
    case RunPhase::Paused:
        texts.speedLine = texts.bar ? "Paused : " + texts.bar->caption : "Paused";
        break;
    case RunPhase::Running:
        if (snapshot.wait)
            texts.speedLine = FormatWaitLine(snapshot.wait->llSeconds, snapshot.wait->nRetry,
                                             snapshot.wait->nMaxRetries, snapshot.wait->strReason);
        else if (snapshot.rate)
            texts.speedLine =
                snapshot.secondsLeft
                    ? FormatSpeedLine(static_cast<float>(*snapshot.rate / kMebibyte), *snapshot.secondsLeft)
                    : FormatSpeedLine(static_cast<float>(*snapshot.rate / kMebibyte));
        else if (before == RunPhase::Paused)
            texts.speedLine = "Download resumed";
        break;
    case RunPhase::Stopped:
    case RunPhase::Failed:
        break;  // the job says how the run ended
    }
    return texts;
}

bool IsWaitLine(const std::string& line)
{
    return line.starts_with(kWaitPrefix);
}
