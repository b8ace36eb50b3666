#pragma once
// One request's rounds over the package hosts, for the description and for every file alike:
// each host is asked once before any wait, a round without progress ends with a wait of the
// retry policy, and the request gives up once the policy's rounds are spent.
#include <algorithm>
#include <cstddef>
#include <vector>

class CHostRounds {
public:
    explicit CHostRounds(std::size_t hostCount = 0)
        : m_tried(hostCount, false)
    {}

    enum class Next {
        OtherHost,  // a host not asked in this round is left: ask it at once
        Wait,       // the round is over: wait the policy's delay for Failures(), then ask again
        GiveUp,     // the rounds are spent, or no host is left to ask
    };
    // The attempt on `host` brought no progress. `usable(h)`: host h may still be asked.
    template <class Usable>
    Next Failed(std::size_t host, Usable usable, int maxRetries)
    {
        m_tried[host] = true;
        bool anyUsable = false;
        for (std::size_t h = 0; h < m_tried.size(); ++h) {
            if (usable(h) && !m_tried[h])
                return Next::OtherHost;
            anyUsable = anyUsable || usable(h);
        }
        std::fill(m_tried.begin(), m_tried.end(), false);
        return ++m_nFailures > maxRetries || !anyUsable ? Next::GiveUp : Next::Wait;
    }
    // A round that must be counted whatever the hosts (a host's answer that cannot be continued).
    bool CountRound(int maxRetries) { return ++m_nFailures <= maxRetries; }
    // Progress: the count starts again and every host may be asked at once.
    void Progress()
    {
        m_nFailures = 0;
        std::fill(m_tried.begin(), m_tried.end(), false);
    }
    bool Tried(std::size_t host) const { return m_tried[host]; }
    int Failures() const { return m_nFailures; }

private:
    std::vector<bool> m_tried;
    int m_nFailures = 0;
};
