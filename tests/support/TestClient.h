#pragma once

#include <curl/curl.h>
#include <string>
#include <utility>

// A libcurl GET the way the engine makes it, for checking the servers.
struct FetchOptions {
    std::string range;  // "FROM-TO" or "FROM-"; empty for the whole body
    bool head = false;
    bool failOnError = false;  // status >= 400 becomes CURLE_HTTP_RETURNED_ERROR
    long lowSpeedSeconds = 0;  // > 0: give up after this long below 1 byte/s
};

inline FetchOptions Ranged(std::string range)
{
    FetchOptions options;
    options.range = std::move(range);
    return options;
}

inline FetchOptions HeadOnly()
{
    FetchOptions options;
    options.head = true;
    return options;
}

inline FetchOptions FailingOnError()
{
    FetchOptions options;
    options.failOnError = true;
    return options;
}

inline FetchOptions LowSpeedTimeout(long seconds)
{
    FetchOptions options;
    options.lowSpeedSeconds = seconds;
    return options;
}

struct FetchResult {
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    std::string body;
};

FetchResult Fetch(const std::string& url, const FetchOptions& options = {});
