#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ConnectionCount.h"

namespace {

using Clock = CConnectionCount::Clock;
using std::chrono::milliseconds;
constexpr double kMebibyte = 1024.0 * 1024.0;
constexpr auto kTick = milliseconds(50);

// A link as the transfers see it: each connection gets at most its cap, all together at most the
// shared cap; a new connection's first tick may bring a burst (a capped server's first second). A
// server that paces each connection may send what it owes only every few ticks, to all
// connections at the same moments (as one that counts whole seconds does).
struct Link {
    double dPerConnection = 0.0;  // MiB/s; 0: none
    double dShared = 0.0;         // MiB/s; 0: none
    double dBurstSeconds = 0.0;   // of the per-connection cap, at a connection's first tick
    int nPaceTicks = 1;           // the bytes owed arrive every this many ticks, and at the first
};

struct Sim {
    CConnectionCount count;
    Clock::time_point now{};
    std::uint64_t nNextId = 1;
    std::vector<CConnectionCount::Running> running;
    std::map<std::uint64_t, double> owed;  // bytes each connection is owed, not yet sent
    int nTicks = 0;
    int nMost = 0;
    std::vector<int> targets;  // at each tick

    // Runs `ticks` looks of a loop that keeps the target running while there is work.
    void Run(const Link& link, int capacity, int ticks, std::int64_t runCap = 0, bool moreWork = true)
    {
        for (int i = 0; i < ticks; ++i) {
            CConnectionCount::Look look;
            look.nCapacity = capacity;
            look.bMoreWork = moreWork;
            look.llRunCap = runCap;
            look.running = running;
            count.Update(now, look);
            const auto target = static_cast<std::size_t>(count.Target(capacity));
            while (running.size() > target)
                running.pop_back();  // the newest
            while (running.size() < target && moreWork)
                running.push_back({nNextId++, std::nullopt, 0});
            nMost = std::max(nMost, static_cast<int>(running.size()));
            targets.push_back(static_cast<int>(target));
            Advance(link, runCap);
        }
    }

    void Advance(const Link& link, std::int64_t runCap)
    {
        const double seconds = std::chrono::duration<double>(kTick).count();
        double each = link.dPerConnection > 0.0 ? link.dPerConnection : 1e6;
        if (link.dShared > 0.0 && !running.empty())
            each = std::min(each, link.dShared / static_cast<double>(running.size()));
        if (runCap > 0 && !running.empty())
            each =
                std::min(each, static_cast<double>(runCap) / kMebibyte / static_cast<double>(running.size()));
        now += kTick;
        const bool paced = ++nTicks % std::max(link.nPaceTicks, 1) == 0;
        for (CConnectionCount::Running& transfer : running) {
            double& bytes = owed[transfer.nId];
            bytes += each * seconds * kMebibyte;
            if (!transfer.firstByteAt) {
                transfer.firstByteAt = now;
                bytes += link.dBurstSeconds * link.dPerConnection * kMebibyte;
            } else if (!paced) {
                continue;
            }
            transfer.llPosition += static_cast<std::int64_t>(bytes);
            bytes = 0.0;
        }
    }
};

}  // namespace

TEST(ConnectionCountTest, TheCountGrowsAsFarAsEachAdditionPays)
{
    struct Case {
        std::string name;
        Link link;
        int nCapacity;
        std::int64_t llRunCap;
        int nFirst;      // the target of the first look
        int nReached;    // the target after 5 s
        int nReachedAt;  // the first tick (of 50 ms) with it
        int nLast;       // the target at the end of 20 s
        int nMost;
    };
    const std::vector<Case> cases = {
        {"capped per connection, room for 32", {6, 0, 0}, 32, 0, 8, 32, 11, 32, 32},
        {"capped per connection, a burst first", {6, 0, 1}, 32, 0, 8, 32, 11, 32, 32},
        {"capped per connection, sent four times a second", {8, 0, 0, 5}, 32, 0, 8, 32, 15, 32, 32},
        {"capped per connection, sent once a second", {1, 0, 1, 20}, 32, 0, 8, 32, 40, 32, 32},
        {"capped per connection, hosts allow 16", {8, 0, 0}, 16, 0, 8, 16, 11, 16, 16},
        {"a shared cap that 8 fill", {6, 48, 0}, 32, 0, 8, 8, 0, 8, 32},
        {"a shared cap that 8 fill, sent once a second", {6, 48, 0, 20}, 32, 0, 8, 8, 0, 8, 32},
        {"a shared cap that 16 fill (18 paid)", {4, 64, 0}, 32, 0, 8, 18, 32, 18, 32},
        {"no cap at all", {0, 100, 0}, 32, 0, 8, 8, 0, 8, 32},
        {"the run's own cap", {6, 0, 0}, 32, 40 * 1024 * 1024, 8, 8, 0, 8, 8},
        {"hosts allow 4", {6, 0, 0}, 4, 0, 4, 4, 0, 4, 4},
        {"one at a time", {6, 0, 0}, 1, 0, 1, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim sim;
        sim.count.Begin(c.nCapacity, sim.now);
        sim.Run(c.link, c.nCapacity, 400, c.llRunCap);
        ASSERT_EQ(sim.targets.size(), 400u);
        EXPECT_EQ(sim.targets.front(), c.nFirst);
        EXPECT_EQ(sim.targets[100], c.nReached);
        EXPECT_EQ(std::find(sim.targets.begin(), sim.targets.end(), c.nReached) - sim.targets.begin(),
                  c.nReachedAt);
        EXPECT_EQ(sim.targets.back(), c.nLast);
        EXPECT_EQ(sim.nMost, c.nMost);
    }
}

TEST(ConnectionCountTest, ACountTakenBackIsTriedAgainLaterEachTimeLessOften)
{
    Sim sim;
    sim.count.Begin(32, sim.now);
    sim.Run({6, 48, 0}, 32, 1200);  // 60 s
    std::vector<int> rises;         // ticks where the target went above 8
    for (std::size_t i = 1; i < sim.targets.size(); ++i) {
        if (sim.targets[i] > 8 && sim.targets[i - 1] == 8)
            rises.push_back(static_cast<int>(i));
    }
    ASSERT_EQ(rises.size(), 3u);
    EXPECT_EQ(rises[0], 11);
    EXPECT_EQ(rises[1] - rises[0], 226);
    EXPECT_EQ(rises[2] - rises[1], 426);
    EXPECT_EQ(sim.targets.back(), 8);
}

TEST(ConnectionCountTest, ARefusalStopsTheGrowthUntilACalm)
{
    Sim sim;
    sim.count.Begin(32, sim.now);
    sim.count.Refused();
    sim.Run({6, 0, 0}, 32, 200);
    EXPECT_EQ(sim.targets.back(), 8);
    sim.count.Calm(sim.now);
    sim.Run({6, 0, 0}, 32, 200);
    EXPECT_EQ(sim.targets.back(), 32);
}

TEST(ConnectionCountTest, AnAdditionLargerThanTheWorkLeftIsJudgedByWhatRan)
{
    // 20 files on a link that 8 fill: 12 more run after the first measurement, none pays.
    Sim sim;
    sim.count.Begin(32, sim.now);
    int files = 20;
    for (int i = 0; i < 200; ++i) {
        CConnectionCount::Look look;
        look.nCapacity = 32;
        look.bMoreWork = static_cast<int>(sim.running.size()) < files;
        look.running = sim.running;
        sim.count.Update(sim.now, look);
        const auto target = static_cast<std::size_t>(sim.count.Target(32));
        while (sim.running.size() > target) {
            sim.running.pop_back();  // taken back: back in the queue
        }
        while (sim.running.size() < target && static_cast<int>(sim.running.size()) < files)
            sim.running.push_back({sim.nNextId++, std::nullopt, 0});
        sim.nMost = std::max(sim.nMost, static_cast<int>(sim.running.size()));
        sim.targets.push_back(static_cast<int>(target));
        sim.Advance({6, 48, 0}, 0);
    }
    EXPECT_EQ(sim.nMost, 20);
    EXPECT_EQ(sim.targets.back(), 8);
}

TEST(ConnectionCountTest, WithoutMoreWorkTheCountStaysAndGrowsWhenWorkComes)
{
    Sim sim;
    sim.count.Begin(32, sim.now);
    sim.Run({6, 0, 0}, 32, 200, 0, true);
    sim.running.resize(3);  // the last files: nothing more to split
    sim.targets.clear();
    sim.Run({6, 0, 0}, 32, 100, 0, false);
    EXPECT_EQ(sim.running.size(), 3u);
    EXPECT_EQ(sim.targets.back(), 32);  // what paid stays allowed for the pieces to come
}
