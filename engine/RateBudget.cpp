#include "RateBudget.h"

CRateBudget::CRateBudget(std::int64_t bytesPerSecond)
    : m_llBytesPerSecond(bytesPerSecond),
      m_start(Clock::now()),
      m_llAllowed(bytesPerSecond / 4)  // a quarter of a second's worth at once
{}

bool CRateBudget::Take(std::size_t bytes)
{
    if (!IsCapped())
        return true;
    if (m_llTaken >= m_llAllowed)
        return false;
    // One callback's worth may go beyond the budget; the next waits for it.
    m_llTaken += static_cast<std::int64_t>(bytes);
    return true;
}

bool CRateBudget::Refill(Clock::time_point now)
{
    if (!IsCapped())
        return true;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    m_llAllowed =
        m_llBytesPerSecond / 4 + static_cast<std::int64_t>(seconds * static_cast<double>(m_llBytesPerSecond));
    return m_llTaken < m_llAllowed;
}
