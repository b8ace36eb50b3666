#include "HostTable.h"

#include <algorithm>

CHostTable::CHostTable(std::size_t count, int maxPerHost)
    : m_nMaxPerHost(maxPerHost),
      m_hosts(std::max<std::size_t>(count, 1))
{
    for (HostRecord& host : m_hosts)
        host.nLimit = host.nCeiling = maxPerHost;
}

int CHostTable::Limit(std::size_t host) const
{
    const HostRecord& record = m_hosts[host];
    if (!Usable(host))
        return 0;
    return record.nFailures > 0 ? 1 : std::min(record.nLimit, m_nMaxPerHost);
}

bool CHostTable::HasRoom(std::size_t host, Clock::time_point now) const
{
    return m_hosts[host].nActive < Limit(host) && now >= m_hosts[host].probeAt;
}

int CHostTable::Capacity() const
{
    int capacity = 0;
    for (std::size_t h = 0; h < m_hosts.size(); ++h)
        capacity += Limit(h);
    return std::max(capacity, 1);
}

double CHostTable::Rate(std::size_t host) const
{
    return std::max(m_hosts[host].dRate, m_hosts[host].dLiveRate);
}

double CHostTable::Fastest() const
{
    double fastest = 0.0;
    for (std::size_t h = 0; h < m_hosts.size(); ++h)
        fastest = std::max(fastest, Rate(h));
    return fastest;
}

bool CHostTable::HeardFrom(std::size_t host, Clock::time_point now)
{
    HostRecord& record = m_hosts[host];
    const bool wasFailing = record.nFailures > 0;
    record.nFailures = 0;
    record.probeAt = {};
    record.silentSince.reset();
    record.lastByte = now;
    return wasFailing;
}

void CHostTable::RefusedWhileOpen(std::size_t host, Clock::time_point now, int open, bool serving)
{
    HostRecord& record = m_hosts[host];
    record.lastRefusal = now;
    record.nLimit = std::max(1, serving ? open - 1 : open / 2);
    if (serving)
        record.nCeiling = record.nLimit;
}

void CHostTable::RefusedAlone(std::size_t host, Clock::time_point now, std::chrono::milliseconds unit)
{
    HostRecord& record = m_hosts[host];
    record.lastRefusal = now;
    record.probeAt = now + unit;
    record.nLimit = 1;
    ++record.nFailures;
}

bool CHostTable::Calmed(Clock::time_point now, std::chrono::milliseconds calm)
{
    bool any = false;
    for (HostRecord& host : m_hosts) {
        if (host.nLimit >= host.nCeiling || host.nFailures > 0 || host.lastByte <= host.lastRefusal ||
            now - host.lastRefusal < calm)
            continue;
        // Doubled, not all at once: a host that still allows fewer refuses a few, not a queue's worth.
        host.nLimit = std::min(host.nCeiling, 2 * host.nLimit);
        host.lastRefusal = now;
        any = true;
    }
    return any;
}
