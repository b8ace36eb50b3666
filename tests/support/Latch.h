#pragma once
// A one-way gate between threads: closed until Open(), then open for good. Tests wait on it for
// the event itself instead of polling a flag with sleeps.
#include <chrono>
#include <condition_variable>
#include <mutex>

class CLatch {
public:
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bOpen = true;
        }
        m_opened.notify_all();
    }

    // Waits until the latch is open, at most `bound`; returns whether it is.
    bool WaitFor(std::chrono::milliseconds bound)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_opened.wait_for(lock, bound, [this] { return m_bOpen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_bOpen = false;
};
