#include "TickCount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t WholeMs(Clock::duration d)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

// `b` is not before `a` on the wrapping 32-bit scale.
bool NotBefore(std::uint32_t a, std::uint32_t b)
{
    return static_cast<std::uint32_t>(b - a) < 0x80000000u;
}

// Between two readings the count grows by the milliseconds that passed: at least the time
// measured inside the two readings, at most the time measured around them (each bound widened
// by the millisecond a reading may sit on either side of a tick).
TEST(TickCountTest, AdvancesByTheMillisecondsThatPass)
{
    for (const int waitMs : {0, 3, 40}) {
        SCOPED_TRACE(waitMs);
        const Clock::time_point outerStart = Clock::now();
        const std::uint32_t first = platform::GetTickCount();
        const Clock::time_point innerStart = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        const Clock::time_point innerEnd = Clock::now();
        const std::uint32_t second = platform::GetTickCount();
        const Clock::time_point outerEnd = Clock::now();

        ASSERT_TRUE(NotBefore(first, second)) << first << " " << second;
        const std::int64_t counted = static_cast<std::uint32_t>(second - first);
        EXPECT_GE(counted, WholeMs(innerEnd - innerStart) - 1);
        EXPECT_LE(counted, WholeMs(outerEnd - outerStart) + 1);
    }
}

// Read across more than a whole second, so that every carry from milliseconds into seconds of
// the clock underneath is crossed at least once.
TEST(TickCountTest, NeverGoesBackAcrossASecond)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(1100);
    std::uint32_t last = platform::GetTickCount();
    for (int i = 0; i < 20000 && Clock::now() < end; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        const std::uint32_t now = platform::GetTickCount();
        ASSERT_TRUE(NotBefore(last, now)) << last << " " << now;
        last = now;
    }
}

}  // namespace
