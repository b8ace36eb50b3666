#pragma once
// Bounded waits for Qt tests inside GoogleTest: they return whether the condition came true,
// for an ASSERT_TRUE or EXPECT_TRUE to judge (QTRY_* macros return silently instead).
#include <functional>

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

inline void PumpFor(int ms)
{
    PumpUntil([] { return false; }, ms);
}
