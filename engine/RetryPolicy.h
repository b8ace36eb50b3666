#pragma once
// Which failures are worth another attempt, and how long to wait before it.
#include <chrono>
#include <cstdint>
#include <random>

struct RetryPolicy {
    int nMaxRetries = 6;                   // rounds over the hosts in a row without meaningful progress
    std::chrono::milliseconds unit{1000};  // one second; tests shorten it
    int nMaxDelayUnits = 30;
    int nMaxRetryAfterUnits = 120;
    double dJitter = 0.2;  // a wait is up to this share shorter
    // A transfer slower than 1 KiB/s for this long has stalled and ends as a failed attempt (the
    // run's rounds times this bound a host that never sends); tests shorten it.
    std::chrono::seconds stallTime{60};

    // The wait before retry `n` (1-based): 1, 2, 4, 8, 16, 30, 30 ... units, or
    // the server's Retry-After in seconds (capped) when it sent one (>= 0).
    std::chrono::milliseconds Delay(int n, std::int64_t retryAfterSeconds, std::mt19937& random) const;
};
