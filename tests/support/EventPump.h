#pragma once
// Bounded waits for Qt tests inside GoogleTest: they return whether the condition came true,
// for an ASSERT_TRUE or EXPECT_TRUE to judge (QTRY_* macros return silently instead).
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>

// Processes events until `done` holds, at most `ms` milliseconds; returns `done()`.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// Runs every event posted so far, then those they post in turn, `rounds` links deep: each round
// ends when a marker posted behind the queue's events comes up (posted events run in order).
// For checks that nothing more follows an event, without waiting a fixed time.
inline bool PumpPosted(int rounds = 4)
{
    for (int i = 0; i < rounds; ++i) {
        const auto reached = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
        if (!PumpUntil([&] { return *reached; }))
            return false;
    }
    return true;
}
