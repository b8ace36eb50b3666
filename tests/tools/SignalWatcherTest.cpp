// fetch-package's signal thread: what each signal does to the run, and that the last one wins.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "Latch.h"
#include "SignalWatcher.h"

namespace {

using namespace std::chrono_literals;

// The watcher blocks its signals in the thread that makes it; the test's thread gets its mask back.
class SignalWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pthread_sigmask(SIG_BLOCK, nullptr, &m_mask);
        m_control.SetWaker([this] {
            switch (m_control.State()) {
            case RunState::Paused:
                m_paused.Open();
                break;
            case RunState::Running:
                m_resumed.Open();
                break;
            case RunState::Stopped:
                m_ended.Open();
                break;
            }
        });
    }
    void TearDown() override
    {
        m_control.SetWaker({});
        pthread_sigmask(SIG_SETMASK, &m_mask, nullptr);
    }
    // A watcher whose stop of the process is counted instead.
    std::unique_ptr<CSignalWatcher> Watcher()
    {
        return std::make_unique<CSignalWatcher>(m_control, m_stopped, [this] {
            ++m_nProcessStops;
            m_processStopped.Open();
        });
    }

    sigset_t m_mask;
    CRunControl m_control;
    std::atomic<bool> m_stopped{false};
    std::atomic<int> m_nProcessStops{0};
    CLatch m_paused, m_resumed, m_ended, m_processStopped;
};

TEST_F(SignalWatcherTest, AResumeWhileThePauseWaitsForTheTransfersKeepsTheProcessGoing)
{
    const std::unique_ptr<CSignalWatcher> watcher = Watcher();
    watcher->Send(SIGTSTP);
    ASSERT_TRUE(m_paused.WaitFor(10s));
    // The transfers have not ended yet: the resume waits beside the pause.
    watcher->Send(SIGCONT);
    m_control.SetHeld(true);
    ASSERT_TRUE(m_resumed.WaitFor(10s));
    EXPECT_EQ(m_nProcessStops.load(), 0);
    EXPECT_EQ(m_control.State(), RunState::Running);
    EXPECT_FALSE(m_stopped.load());
}

TEST_F(SignalWatcherTest, APauseStopsTheProcessOnceTheTransfersHoldAndAResumeGoesOn)
{
    const std::unique_ptr<CSignalWatcher> watcher = Watcher();
    watcher->Send(SIGTSTP);
    ASSERT_TRUE(m_paused.WaitFor(10s));
    m_control.SetHeld(true);
    ASSERT_TRUE(m_processStopped.WaitFor(10s));
    EXPECT_EQ(m_control.State(), RunState::Paused);
    watcher->Send(SIGCONT);
    ASSERT_TRUE(m_resumed.WaitFor(10s));
    EXPECT_EQ(m_nProcessStops.load(), 1);
}

TEST_F(SignalWatcherTest, InterruptAndTerminateStopTheRun)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        CRunControl control;
        CLatch ended;
        control.SetWaker([&] {
            if (control.State() == RunState::Stopped)
                ended.Open();
        });
        std::atomic<bool> stopped{false};
        {
            CSignalWatcher watcher(control, stopped, [] {});
            watcher.Send(signal);
            ASSERT_TRUE(ended.WaitFor(10s));
        }
        control.SetWaker({});
        EXPECT_TRUE(stopped.load());
    }
}

}  // namespace
