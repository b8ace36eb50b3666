/*
 * Merges reports into one pending set under a mutex and hands the whole set over at once. A setter
 * that returns true obliges its caller to post a call to Take; until that runs, later values
 * simply join the set.
 */
#include "StatusUpdateQueue.h"

bool CStatusUpdateQueue::SetLine(StatusLine line, const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.lines[static_cast<int>(line)] = text;
    return MarkPosted();
}

bool CStatusUpdateQueue::SetProgress(int nPos, const std::string& caption)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.progress = Progress{nPos, caption};
    return MarkPosted();
}

bool CStatusUpdateQueue::SetNetworkTexts(const std::optional<std::string>& fromNetwork,
                                         const std::optional<std::string>& sentToNetwork)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (fromNetwork)
        m_pending.fromNetwork = fromNetwork;
    if (sentToNetwork)
        m_pending.sentToNetwork = sentToNetwork;
    return MarkPosted();
}

CStatusUpdateQueue::Updates CStatusUpdateQueue::Take()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Updates taken = std::move(m_pending);
    // A moved-from optional still counts as filled, so without this reset old entries would be
    // delivered again.
    m_pending = Updates{};
    m_bDeliveryPosted = false;
    return taken;
}

bool CStatusUpdateQueue::MarkPosted()
{
    if (m_bDeliveryPosted)
        return false;
    m_bDeliveryPosted = true;
    return true;
}
