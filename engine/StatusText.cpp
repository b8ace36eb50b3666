#include "StatusText.h"

namespace {
constexpr const char* kWaitPrefix = "waiting ";
}  // namespace

std::string FormatFileLine(int partsDone, int partCount, int downloading)
{
    std::string line =
        "File download : " + std::to_string(partsDone) + " of " + std::to_string(partCount) + " done";
    if (downloading > 0)
        line += ", " + std::to_string(downloading) + " downloading";
    return line;
}

std::string FormatWaitLine(long long seconds, int retry, int maxRetries, const std::string& reason)
{
    std::string line = kWaitPrefix + std::to_string(seconds) + " s before retry " + std::to_string(retry) +
                       " of " + std::to_string(maxRetries);
    const std::size_t first = reason.find_first_not_of(" \t\n");
    if (first == std::string::npos)
        return line;
    const std::size_t end = reason.find('\n', first);
    return line + ": " + reason.substr(first, end == std::string::npos ? end : end - first);
}

bool IsWaitLine(const std::string& line)
{
    return line.starts_with(kWaitPrefix);
}
