#pragma once
// What the run knows of each package host, and the one rule of whether a host may be asked and
// how many transfers it takes. Decided from the events and the times passed in; no clock here.
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

struct HostRecord {
    using Clock = std::chrono::steady_clock;
    int nLimit = 1;         // connections it takes now: lowered when it refuses, raised after a calm
    int nCeiling = 1;       // what it takes at most: lowered when it refuses one while serving others
    int nActive = 0;        // transfers running on it now
    int nFailures = 0;      // attempts in a row that failed there
    bool bLagging = false;  // lacks files of this package: gets no more
    bool bSilent = false;   // sent nothing for long: gets no more
    bool bIgnoresRanges = false;
    double dRate = 0.0;      // bytes/s of its latest attempt that brought enough to tell
    double dLiveRate = 0.0;  // bytes/s of its fastest running transfer, once it can be told
    std::optional<Clock::time_point> silentSince;  // the first attempt since its last byte
    Clock::time_point lastByte;
    Clock::time_point lastRefusal;
    Clock::time_point probeAt;  // after a refusal while nothing ran there, the next request waits
};

class CHostTable {
public:
    using Clock = HostRecord::Clock;

    CHostTable(std::size_t count, int maxPerHost);

    std::size_t Count() const { return m_hosts.size(); }
    HostRecord& operator[](std::size_t host) { return m_hosts[host]; }
    const HostRecord& operator[](std::size_t host) const { return m_hosts[host]; }

    // The host may be asked at all in this run.
    bool Usable(std::size_t host) const { return !m_hosts[host].bLagging && !m_hosts[host].bSilent; }
    // The transfers it takes at once now: none when it may not be asked; one while it fails, to
    // show it is back.
    int Limit(std::size_t host) const;
    // A new transfer may start there now.
    bool HasRoom(std::size_t host, Clock::time_point now) const;
    // What all hosts take together (at least one).
    int Capacity() const;
    // Its latest rate, of a finished or a running attempt.
    double Rate(std::size_t host) const;
    double Fastest() const;

    // Bytes from the host: it works. True when it had failed until now.
    bool HeardFrom(std::size_t host, Clock::time_point now);
    // A host that refused while others ran there: one that serves others takes one less from now
    // on; one that serves nobody takes half until it has been calm a while.
    void RefusedWhileOpen(std::size_t host, Clock::time_point now, int open, bool serving);
    // A host that refused while nothing else ran there: the next request waits `unit`.
    void RefusedAlone(std::size_t host, Clock::time_point now, std::chrono::milliseconds unit);
    // Hosts that served for `calm` since their last refusal take twice as many again, up to what they
    // took at most; true when any did.
    bool Calmed(Clock::time_point now, std::chrono::milliseconds calm);

private:
    int m_nMaxPerHost;
    std::vector<HostRecord> m_hosts;
};
