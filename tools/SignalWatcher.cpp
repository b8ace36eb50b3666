/*
 * Turns four process signals into calls on a run control. The constructor blocks them and starts a
 * thread that collects them with sigwait, so they are handled in ordinary code, not in a signal
 * handler. The destructor wakes that same thread to end it.
 */
#include "SignalWatcher.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

CSignalWatcher::CSignalWatcher(CRunControl& control, std::atomic<bool>& stopped,
                               std::function<void()> stopProcess)
    : m_control(control),
      m_stopped(stopped),
      m_stopProcess(stopProcess ? std::move(stopProcess) : [] { ::kill(::getpid(), SIGSTOP); })
{
    sigemptyset(&m_signals);
    for (const int signal : {SIGINT, SIGTERM, SIGTSTP, SIGCONT})
        sigaddset(&m_signals, signal);
    // A new thread inherits its creator's mask, so this has to come before m_thread starts.
    pthread_sigmask(SIG_BLOCK, &m_signals, nullptr);
    m_thread = std::thread([this] { Watch(); });
}

CSignalWatcher::~CSignalWatcher()
{
    // Set before the signal, which only wakes sigwait: the loop then sees the flag and leaves
    // without calling Resume.
    m_bDone = true;
    Send(SIGCONT);
    m_thread.join();
}

void CSignalWatcher::Send(int signal)
{
    pthread_kill(m_thread.native_handle(), signal);
}

bool CSignalWatcher::TakePending(int signal)
{
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    // A zero timeout makes sigtimedwait poll instead of wait.
    const timespec now{};
    return sigtimedwait(&one, nullptr, &now) == signal;
}

void CSignalWatcher::Watch()
{
    constexpr auto kLongestHold = std::chrono::seconds(2);
    for (int signal = 0; !m_bDone;) {
        if (sigwait(&m_signals, &signal) != 0 || m_bDone)
            continue;
        switch (signal) {
        case SIGTSTP:
            m_control.Pause();
            m_control.WaitUntilHeld(kLongestHold);
            if (TakePending(SIGCONT)) {
                m_control.Resume();  // resumed while the transfers ended: the last signal wins
                break;
            }
            m_stopProcess();
            break;
        case SIGCONT:
            m_control.Resume();
            break;
        default:
            m_stopped = true;
            m_control.Stop();
            break;
        }
    }
}
