#pragma once
// Whether a run goes on, waits or ends. The window (or the command line's signal watcher) sets it;
// the job and the transfer loop obey it. A change wakes the loop at once through its waker, so
// nothing polls a flag to notice it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

enum class RunState { Running, Paused, Stopped };

class CRunControl {
public:
    RunState State() const { return m_state.load(); }
    // Running -> Paused and back; a stop is final.
    void Pause();
    void Resume();
    void Stop();

    // The run's rate cap in bytes per second (0: none) from now on, the same cap as the command
    // line's; wakes the loop, which ends its transfers and starts them again under it. Until it is
    // set the run keeps the cap it was made with.
    void SetRateLimit(std::int64_t bytesPerSecond);
    std::optional<std::int64_t> RateLimit() const;

    // The loop's wake-up while it runs (an empty function when it ends); called on every change.
    void SetWaker(std::function<void()> waker);
    // Blocks while paused; returns the state that ended the wait.
    RunState WaitWhilePaused();
    // The loop has ended every transfer and closed its connections for the pause (or resumed).
    void SetHeld(bool held);
    // Waits until the loop holds, the run resumes or stops, or `timeout` passes; true when it holds.
    bool WaitUntilHeld(std::chrono::milliseconds timeout);

private:
    void Change(RunState from, RunState to);

    std::atomic<RunState> m_state{RunState::Running};
    std::atomic<std::int64_t> m_llRateLimit{-1};  // -1: not set here
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_waker;  // under m_mutex
    bool m_bHeld = false;           // under m_mutex
};
