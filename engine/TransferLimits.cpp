/*
 * Reads the connection count and the receive rate from text and supplies their help. Both parsers
 * must use up the whole text and return nullopt for anything malformed or out of range, so no
 * partly read value reaches the caller. The help takes its connection figures from the same
 * constants as the code.
 */
#include "TransferLimits.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

int TransferLimits::DefaultMaxConnections()
{
    return DEFAULT_MAX_CONNECTIONS;
}

std::optional<int> ParseConnectionCount(const std::string& text)
{
    int count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // "8x" stops before the end and is refused, as are an empty text and a number too large for
    // int; "-3" parses but fails the range check.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (count < 1 || count > TransferLimits::kMaxConnectionsLimit)
        return std::nullopt;
    return count;
}

std::optional<std::int64_t> ParseRate(const std::string& text)
{
    // Digits with an optional fraction, an optional K, M or G, then an optional "B" (never "b",
    // which reads as bits) and "/s". Nothing strtod would also take: no exponent, no hex.
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
            ++at;
        return at - start;
    };
    if (digits() == 0)
        return std::nullopt;
    // The comma steps past the point before digits are counted, so "1." is refused while "1.5"
    // goes on.
    if (at < text.size() && text[at] == '.' && (++at, digits() == 0))
        return std::nullopt;
    const std::size_t numberLength = at;
    double unit = 1.0;
    if (at < text.size()) {
        switch (text[at]) {
        case 'K':
        case 'k':
            unit = 1024.0;
            break;
        case 'M':
        case 'm':
            unit = 1024.0 * 1024.0;
            break;
        case 'G':
        case 'g':
            unit = 1024.0 * 1024.0 * 1024.0;
            break;
        default:
            break;
        }
        // Steps over the letter only if it set a unit; any other character stays for the suffix
        // check.
        at += unit > 1.0;
    }
    std::string_view rest(text);
    rest.remove_prefix(at);
    if (rest.starts_with("B"))
        rest.remove_prefix(1);
    if (rest != "" && rest != "/s")
        return std::nullopt;
    double value = 0;  // from_chars: the user's locale may write the fraction with a comma
    // A number out of range for double leaves the value at 0, which the lower bound refuses.
    std::from_chars(text.data(), text.data() + numberLength, value);
    // "1.5K" gives 1536, while "0.5" rounds down to 0 and is refused. The upper bound keeps the
    // cast within 64 bits.
    const double bytes = std::floor(value * unit);
    if (!std::isfinite(bytes) || bytes < 1.0 || bytes > 1e15)
        return std::nullopt;
    return static_cast<std::int64_t>(bytes);
}

std::string TransferLimitsHelp()
{
    return "  --connections N    at most N transfers at once from each host (1 to " +
           std::to_string(TransferLimits::kMaxConnectionsLimit) +
           "; 1: one\n"
           "                     after another; default " +
           std::to_string(TransferLimits::DefaultMaxConnections()) +
           ")\n"
           "  --limit-rate RATE  receive at most RATE bytes per second in all, such as 500K\n"
           "                     or 2M (K = 1024, M = 1024 * 1024); default no limit\n";
}
