#pragma once
// Which failures are worth another attempt, and how long to wait before it.
#include <chrono>
#include <cstdint>
#include <random>

#include <curl/curl.h>

// A failure that may pass by itself (a dropped or refused connection, a stall,
// a busy server) is tried again; any other ends the file at once.
bool IsTransientFailure(CURLcode result, long httpStatus);

struct RetryPolicy {
    int nMaxRetries = 6;                   // in a row, while the file does not grow
    std::chrono::milliseconds unit{1000};  // one second; tests shorten it
    int nMaxDelayUnits = 30;
    int nMaxRetryAfterUnits = 120;
    double dJitter = 0.2;  // a wait is up to this share shorter

    // The wait before retry `n` (1-based): 1, 2, 4, 8, 16, 30, 30 ... units, or
    // the server's Retry-After in seconds (capped) when it sent one (>= 0).
    std::chrono::milliseconds Delay(int n, std::int64_t retryAfterSeconds, std::mt19937& random) const;
};
