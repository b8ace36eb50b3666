/*
 * Runs many libcurl transfers on one thread through a single multi handle. A tag stored in each
 * easy handle by Add comes back from Perform with the result, so callers match ends to requests
 * without comparing handles. Perform never blocks; the waiting is done in Poll, between calls to
 * it.
 */
#include "CurlLoop.h"

namespace {
// A multi handle that gives each file a connection of its own, also where HTTP/2 could share one.
CURLM* NewMulti()
{
    CURLM* multi = curl_multi_init();
    if (multi)
        curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
    return multi;
}
}  // namespace

CCurlLoop::CCurlLoop()
    : m_multi(NewMulti())
{}

CCurlLoop::~CCurlLoop()
{
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

void CCurlLoop::Add(CURL* handle, std::size_t tag)
{
    // Takes the handle's one private slot, so the caller cannot keep a pointer of its own there.
    curl_easy_setopt(handle, CURLOPT_PRIVATE, reinterpret_cast<void*>(tag));
    curl_multi_add_handle(m_multi, handle);
}

void CCurlLoop::Remove(CURL* handle)
{
    curl_multi_remove_handle(m_multi, handle);
}

std::vector<CCurlLoop::Ended> CCurlLoop::Perform()
{
    int stillRunning = 0;
    curl_multi_perform(m_multi, &stillRunning);
    std::vector<Ended> ended;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* handle = message->easy_handle;
        void* tag = nullptr;
        curl_easy_getinfo(handle, CURLINFO_PRIVATE, &tag);
        // The result is copied first: the message does not outlive the handle's removal.
        ended.push_back({reinterpret_cast<std::size_t>(tag), message->data.result});
        curl_multi_remove_handle(m_multi, handle);
    }
    return ended;
}

void CCurlLoop::Poll(std::chrono::milliseconds timeout)
{
    int ready = 0;
    // Sleeps the full timeout even with no transfers added; a wake-up sent just before the call
    // ends it at once.
    curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(timeout.count()), &ready);
}

std::function<void()> CCurlLoop::Waker() const
{
    // Holds the multi handle itself, not this object, so it does not follow Reset to the new
    // handle.
    return [multi = m_multi] { curl_multi_wakeup(multi); };
}

bool CCurlLoop::Reset()
{
    if (m_multi)
        curl_multi_cleanup(m_multi);
    m_multi = NewMulti();
    return m_multi != nullptr;
}
