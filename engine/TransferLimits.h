#pragma once
// How much of the line a run may take: files in flight per host, and the combined receive rate.
// The build sets the default maximum; the command line may change both for one run.
#include <cstdint>
#include <optional>
#include <string>

struct TransferLimits {
    // At most this many files at once per host; 1 fetches one file after another.
    int nMaxConnectionsPerHost = DefaultMaxConnections();
    // Bytes per second over all transfers together; 0: no cap.
    std::int64_t llMaxBytesPerSecond = 0;

    static int DefaultMaxConnections();
    static constexpr int kMaxConnectionsLimit = 32;
};

// The help lines of --connections and --limit-rate, for every program that takes them.
std::string TransferLimitsHelp();

// "N" with 1 <= N <= kMaxConnectionsLimit.
std::optional<int> ParseConnectionCount(const std::string& text);
// A rate such as "500K", "2M", "1.5M" or "123456" (bytes per second; K = 1024, M = 1024^2,
// G = 1024^3, then "B" and "/s" allowed); nullopt for anything else ("10Mb", "1e3", "0x10") or 0.
std::optional<std::int64_t> ParseRate(const std::string& text);
