/*
 * Extracts the signing time from a trusted comment by finding the field, isolating its value and
 * parsing that strictly.
 */
#include "SigningTime.h"

#include <charconv>

std::optional<std::int64_t> SigningTime(const std::string& trustedComment)
{
    static const std::string kField = "timestamp:";
    size_t at = trustedComment.find(kField);
    // Skips matches inside another word: "xtimestamp:5 timestamp:7" gives 7.
    while (at != std::string::npos && at > 0 && trustedComment[at - 1] != '\t' &&
           trustedComment[at - 1] != ' ')
        at = trustedComment.find(kField, at + 1);
    if (at == std::string::npos)
        return std::nullopt;

    const char* first = trustedComment.data() + at + kField.size();
    const char* end = trustedComment.data() + trustedComment.size();
    const char* last = first;
    while (last != end && *last != '\t' && *last != ' ')
        ++last;
    // from_chars alone would take a sign and stop at the first non-digit.
    if (first == last || *first < '0' || *first > '9')
        return std::nullopt;
    std::int64_t seconds = 0;
    const auto [stop, error] = std::from_chars(first, last, seconds);
    // "12a" stops before its end and a value beyond int64 sets the error; both give nullopt.
    if (error != std::errc() || stop != last)
        return std::nullopt;
    return seconds;
}
