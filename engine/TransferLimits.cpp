#include "TransferLimits.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

int TransferLimits::DefaultMaxConnections()
{
    return DEFAULT_MAX_CONNECTIONS;
}

std::optional<int> ParseConnectionCount(const std::string& text)
{
    int count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (count < 1 || count > TransferLimits::kMaxConnectionsLimit)
        return std::nullopt;
    return count;
}

std::optional<std::int64_t> ParseRate(const std::string& text)
{
    std::string rest = text;
    for (const char* suffix : {"/s", "B", "b"}) {
        const std::string s = suffix;
        if (rest.size() > s.size() && rest.ends_with(s))
            rest.erase(rest.size() - s.size());
    }
    double unit = 1.0;
    if (!rest.empty()) {
        switch (std::toupper(static_cast<unsigned char>(rest.back()))) {
        case 'K':
            unit = 1024.0;
            break;
        case 'M':
            unit = 1024.0 * 1024.0;
            break;
        case 'G':
            unit = 1024.0 * 1024.0 * 1024.0;
            break;
        default:
            break;
        }
        if (unit > 1.0)
            rest.pop_back();
    }
    if (rest.empty() || !std::isdigit(static_cast<unsigned char>(rest.front())))
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(rest.c_str(), &end);
    if (end != rest.c_str() + rest.size() || !std::isfinite(value))
        return std::nullopt;
    const double bytes = std::floor(value * unit);
    if (bytes < 1.0 || bytes > 1e15)
        return std::nullopt;
    return static_cast<std::int64_t>(bytes);
}

std::string TransferLimitsHelp()
{
    return "  --connections N    fetch at most N files at once from each host (1 to " +
           std::to_string(TransferLimits::kMaxConnectionsLimit) +
           "; 1: one\n"
           "                     after another; default " +
           std::to_string(TransferLimits::DefaultMaxConnections()) +
           ")\n"
           "  --limit-rate RATE  receive at most RATE bytes per second in all, such as 500K\n"
           "                     or 2M (K = 1024, M = 1024 * 1024); default no limit\n";
}
