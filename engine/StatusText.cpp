#include "StatusText.h"

#include <curl/curl.h>

namespace {
constexpr const char* kWaitPrefix = "waiting ";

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
        "File download : " + std::to_string(partsDone) + " of " + std::to_string(partCount) + " done";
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

bool IsWaitLine(const std::string& line)
{
    return line.starts_with(kWaitPrefix);
}
