#include "TickCount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// The monotonic clock in milliseconds, cut to 32 bits the same way.
std::uint32_t SteadyMs()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// `b` is not before `a` on the wrapping 32-bit scale.
bool NotBefore(std::uint32_t a, std::uint32_t b)
{
    return static_cast<std::uint32_t>(b - a) < 0x80000000u;
}

TEST(TickCountTest, CountsMillisecondsOfTheMonotonicClock)
{
    const std::uint32_t before = SteadyMs();
    const std::uint32_t tick = platform::GetTickCount();
    const std::uint32_t after = SteadyMs();
    EXPECT_TRUE(NotBefore(before, tick)) << before << " " << tick;
    EXPECT_TRUE(NotBefore(tick, after)) << tick << " " << after;
}

TEST(TickCountTest, NeverGoesBackAndAdvancesWithTime)
{
    const std::uint32_t start = platform::GetTickCount();
    std::uint32_t last = start;
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::uint32_t now = platform::GetTickCount();
        ASSERT_TRUE(NotBefore(last, now)) << last << " " << now;
        last = now;
    }
    // Twenty sleeps of at least 1 ms each have passed.
    EXPECT_GE(static_cast<std::uint32_t>(last - start), 19u);
}

}  // namespace
