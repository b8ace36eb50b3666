#pragma once
// The bytes a run may receive so far under its combined rate cap, shared by
// all its transfers. libcurl's own per-handle limit lets whatever already sits
// in the socket buffers through at once; this one pauses a transfer at the
// write callback instead, so the cap holds for any file size.
#include <chrono>
#include <cstddef>
#include <cstdint>

#include <curl/curl.h>

class CRateBudget {
public:
    using Clock = std::chrono::steady_clock;

    // bytesPerSecond 0: no cap.
    explicit CRateBudget(std::int64_t bytesPerSecond = 0);
    bool IsCapped() const { return m_llBytesPerSecond > 0; }
    // Counts `bytes` as received when the budget has room left; false: wait.
    bool Take(std::size_t bytes);
    // Adds what the time since the start allows; true when there is room.
    bool Refill(Clock::time_point now);
    // Holds one connection of a capped run to the cap where the socket is read: libcurl's own
    // limit, and a receive buffer small enough that the kernel does not take in seconds of data
    // ahead of the budget (the line would carry them all the same). Nothing when uncapped.
    void CapConnection(CURL* handle) const;

private:
    static int OnSocket(void* budget, curl_socket_t socket, curlsocktype purpose);

    std::int64_t m_llBytesPerSecond;
    Clock::time_point m_start;
    std::int64_t m_llAllowed = 0;
    std::int64_t m_llTaken = 0;
};
