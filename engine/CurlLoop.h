#pragma once
// The one place that drives libcurl's multi interface for the package's transfers: requests are
// added and removed here, their ends gathered, and the loop sleeps here until a connection has
// news, the next wake-up is due, or Wake() is called from any thread.
#include <chrono>
#include <functional>
#include <vector>

#include <curl/curl.h>

class CCurlLoop {
public:
    CCurlLoop();
    ~CCurlLoop();
    CCurlLoop(const CCurlLoop&) = delete;
    CCurlLoop& operator=(const CCurlLoop&) = delete;

    // False when libcurl had no memory for the multi handle.
    bool IsReady() const { return m_multi != nullptr; }
    // `tag` comes back with the request's end.
    void Add(CURL* handle, std::size_t tag);
    void Remove(CURL* handle);

    struct Ended {
        std::size_t nTag = 0;
        CURLcode result = CURLE_OK;
    };
    // Moves every request on and returns those that ended (already removed).
    std::vector<Ended> Perform();
    // Sleeps until a connection has news, `timeout` passes or Wake() is called.
    void Poll(std::chrono::milliseconds timeout);
    // A function that wakes the current Poll from any thread; it stays valid until Reset().
    std::function<void()> Waker() const;
    // Every connection of the multi handle closes (no request may be added); a new handle follows.
    bool Reset();

private:
    CURLM* m_multi = nullptr;
};
