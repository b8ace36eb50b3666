/*
 * Reads the request line and Range header out of an HTTP request head, and fits such a range to a
 * body size. ParseRequestHead keeps the Range value as plain text, so a malformed range does not
 * make the head invalid; FitRange judges it later. FitRange sets from and to only when it returns
 * Satisfiable.
 */
#include "RequestHead.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace {

std::string Trim(std::string_view text)
{
    // The cast matters because isspace is undefined for negative char values.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return std::string(text);
}

bool ParseNumber(std::string_view text, long long& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: from_chars reads 5 from "5x", but end then stops short and
    // the result is false. A number too large for long long fails through error.
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool ParseRequestHead(const std::string& head, RequestHead& request)
{
    std::istringstream lines(head);
    std::string line, version;
    if (!std::getline(lines, line))
        return false;
    std::istringstream requestLine(line);
    if (!(requestLine >> request.method >> request.target >> version))
        return false;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        // In a line without a colon this takes the whole line, which the npos check below then
        // rejects.
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (colon != std::string::npos && name == "range")
            request.range = Trim(std::string_view(line).substr(colon + 1));
    }
    return true;
}

RangeFit FitRange(std::string_view header, long long size, long long& from, long long& to)
{
    constexpr std::string_view prefix = "bytes=";
    if (!header.starts_with(prefix) || header.find(',') != std::string_view::npos)
        return RangeFit::Ignored;
    header.remove_prefix(prefix.size());
    const size_t dash = header.find('-');
    if (dash == std::string_view::npos)
        return RangeFit::Ignored;
    const std::string_view first = header.substr(0, dash), last = header.substr(dash + 1);
    long long a = 0, b = 0;
    // A suffix range counts from the end: "-10" of 100 bytes gives 90 to 99, and "-500" is held at
    // 0.
    if (first.empty()) {
        if (!ParseNumber(last, b))
            return RangeFit::Ignored;
        if (b == 0 || size == 0)
            return RangeFit::Unsatisfiable;
        from = std::max(0LL, size - b);
        to = size - 1;
        return RangeFit::Satisfiable;
    }
    // A reversed range such as "9-5" counts as malformed, not as unsatisfiable.
    if (!ParseNumber(first, a) || (!last.empty() && (!ParseNumber(last, b) || b < a)))
        return RangeFit::Ignored;
    // This also catches an empty body, so size - 1 below cannot be negative.
    if (a >= size)
        return RangeFit::Unsatisfiable;
    from = a;
    to = last.empty() ? size - 1 : std::min(b, size - 1);
    return RangeFit::Satisfiable;
}
