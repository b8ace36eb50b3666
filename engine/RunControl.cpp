/*
 * Passes state changes from the controlling thread to the loop in two ways: the condition variable
 * wakes threads blocked in the wait methods, and the waker wakes the loop. Changes are made under
 * the mutex, so a waiter cannot miss one between its test and its sleep.
 */
#include "RunControl.h"

#include <algorithm>

void CRunControl::Pause()
{
    Change(RunState::Running, RunState::Paused);
}

void CRunControl::Resume()
{
    Change(RunState::Paused, RunState::Running);
}

void CRunControl::Stop()
{
    std::lock_guard lock(m_mutex);
    m_state = RunState::Stopped;
    m_changed.notify_all();
    // Runs with the mutex held, so the waker must not call back into a method that locks it.
    if (m_waker)
        m_waker();
}

void CRunControl::SetRateLimit(std::int64_t bytesPerSecond)
{
    std::lock_guard lock(m_mutex);
    // Negative input becomes 0 (no cap), because a negative value stands for "not set".
    m_llRateLimit = std::max<std::int64_t>(bytesPerSecond, 0);
    if (m_waker)
        m_waker();
}

std::optional<std::int64_t> CRunControl::RateLimit() const
{
    const std::int64_t limit = m_llRateLimit.load();
    if (limit < 0)
        return std::nullopt;
    return limit;
}

void CRunControl::Change(RunState from, RunState to)
{
    std::lock_guard lock(m_mutex);
    RunState expected = from;
    // Changes nothing unless the state is `from`, so Resume cannot revive a stopped run.
    if (!m_state.compare_exchange_strong(expected, to))
        return;
    m_changed.notify_all();
    if (m_waker)
        m_waker();
}

void CRunControl::SetWaker(std::function<void()> waker)
{
    std::lock_guard lock(m_mutex);
    m_waker = std::move(waker);
}

RunState CRunControl::WaitWhilePaused()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_state != RunState::Paused; });
    return m_state;
}

void CRunControl::SetHeld(bool held)
{
    std::lock_guard lock(m_mutex);
    m_bHeld = held;
    m_changed.notify_all();
}

bool CRunControl::WaitUntilHeld(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [this] { return m_bHeld || m_state != RunState::Paused; });
    return m_bHeld;
}
