#pragma once
// The signals that stop, pause and resume fetch-package go to one thread of their own, which acts
// on the run control: SIGINT and SIGTERM stop; SIGTSTP (Ctrl-Z) pauses, waits until the transfers
// have ended and their connections closed, and then stops the process as a terminal expects;
// SIGCONT (fg, bg, kill -CONT) resumes. A SIGCONT that comes while the pause waits for the
// transfers is the last word: the process goes on instead of stopping. Blocked before any other
// thread starts, so only this one receives them.
#include <atomic>
#include <functional>
#include <signal.h>
#include <thread>

#include "RunControl.h"

class CSignalWatcher {
public:
    // `stopped` is set by a stop signal; `stopProcess` stops the process (SIGSTOP to itself).
    CSignalWatcher(CRunControl& control, std::atomic<bool>& stopped, std::function<void()> stopProcess = {});
    ~CSignalWatcher();
    CSignalWatcher(const CSignalWatcher&) = delete;
    CSignalWatcher& operator=(const CSignalWatcher&) = delete;

    // Sends `signal` to the watching thread alone (for tests: the process is not involved).
    void Send(int signal);

private:
    void Watch();
    // Takes `signal` when it is pending, without waiting.
    bool TakePending(int signal);

    CRunControl& m_control;
    std::atomic<bool>& m_stopped;
    std::function<void()> m_stopProcess;
    sigset_t m_signals;
    std::atomic<bool> m_bDone{false};
    std::thread m_thread;
};
