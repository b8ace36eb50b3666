/*
 * Computes the wait before a retry: the server's figure when it is not negative, without jitter,
 * otherwise a capped doubling shortened at random.
 */
#include "RetryPolicy.h"

#include <algorithm>

std::chrono::milliseconds RetryPolicy::Delay(int n, std::int64_t retryAfterSeconds,
                                             std::mt19937& random) const
{
    if (retryAfterSeconds >= 0)
        return unit * std::min<std::int64_t>(retryAfterSeconds, nMaxRetryAfterUnits);
    // n = 6 gives 1 << 5 = 32, cut to 30; the clamp keeps the shift valid for any n.
    const std::int64_t units =
        std::min<std::int64_t>(std::int64_t{1} << std::clamp(n - 1, 0, 30), nMaxDelayUnits);
    const double shorter = std::uniform_real_distribution<double>(0.0, dJitter)(random);
    return std::chrono::milliseconds(
        static_cast<std::int64_t>(static_cast<double>((unit * units).count()) * (1.0 - shorter)));
}
