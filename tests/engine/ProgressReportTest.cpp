#include <gtest/gtest.h>

#include "ProgressReport.h"
#include "TimeLeft.h"

namespace {

struct ProgressCase {
    double total;
    double now;
    int position;
    const char* caption;
};

TEST(ProgressReport, PositionAndCaptionFollowTheReceivedBytes)
{
    const ProgressCase cases[] = {
        {734003200, 367001600, 50, "350 / 700 MiB"},
        {734003200, 0, 0, "0 / 700 MiB"},
        {15000, 15000, 146, "0 / 0 MiB"},                     // one whole unit: the bar clamps it
        {5000, 5000, 48, "0 / 0 MiB"},                        // below one unit there is no division
        {1024000, 1024000, 100, "0 / 0 MiB"},                 // from 100 units on, never above 100
        {5368709120.0, 4294967296.0, 80, "4096 / 5120 MiB"},  // beyond 32 bits
    };
    for (const ProgressCase& c : cases) {
        const ProgressFigures figures = ComputeProgress(c.total, c.now);
        EXPECT_EQ(figures.nPosition, c.position) << c.total << " " << c.now;
        EXPECT_EQ(figures.caption, c.caption) << c.total << " " << c.now;
    }
}

// One decimal, in the user's language (the English texts here; StatusTextTest reads the Korean).
TEST(ProgressReport, TheSpeedLineShowsMebibytesPerSecondAndTheTimeLeft)
{
    EXPECT_EQ(FormatSpeedLine(11.3f), "Download Speed : 11.3 MiB/s");
    EXPECT_EQ(FormatSpeedLine(0.0f), "Download Speed : 0.0 MiB/s");
    EXPECT_EQ(FormatSpeedLine(12.345f, 200), "Download Speed : 12.3 MiB/s, 3 min 20 sec left");
    EXPECT_EQ(FormatSpeedLine(1.0f, 59), "Download Speed : 1.0 MiB/s, 59 sec left");
    EXPECT_EQ(FormatSpeedLine(0.5f, 7500), "Download Speed : 0.5 MiB/s, 2 h 5 min left");
    EXPECT_EQ(FormatSpeedLine(2.0f, -3), "Download Speed : 2.0 MiB/s, 0 sec left");
    EXPECT_EQ(FormatRateLimit(4194304), " (limit 4 MiB/s)");
    EXPECT_EQ(FormatRateLimit(1572864), " (limit 1.5 MiB/s)");
}

// The speed line comes from the first second of a run on.
TEST(SpeedMeter, NoRateBeforeTheFirstSecondThenASmoothedOne)
{
    constexpr std::int64_t kMiB = 1048576;
    CSpeedMeter meter;
    meter.Add(0, 0);
    meter.Add(0.5, 2 * kMiB);
    EXPECT_FALSE(meter.Rate());
    meter.Add(1, 4 * kMiB);
    ASSERT_TRUE(meter.Rate());
    EXPECT_DOUBLE_EQ(*meter.Rate(), 4.0 * kMiB);

    // One slow second in a steady stream moves the figure by a little, not to nothing.
    for (int second = 2; second <= 12; ++second)
        meter.Add(second, 4 * kMiB * second);
    meter.Add(13, 4 * kMiB * 12);
    ASSERT_TRUE(meter.Rate());
    EXPECT_GT(*meter.Rate(), 3.5 * kMiB);
    EXPECT_LT(*meter.Rate(), 4.0 * kMiB);
}

// Four connections without a cap, with the scheduler's least split and request sizes.
RestRun FourConnections()
{
    RestRun run;
    run.nConnections = 4;
    run.dMinSplitPiece = run.dMinWindow = 4.0 * 1048576;
    run.dMaxWindow = 64.0 * 1048576;
    return run;
}

}  // namespace

TEST(TimeLeft, TheRestIsSimulatedWithTheTailSplitOverIdleConnections)
{
    constexpr double kMiB = 1048576.0;
    struct Case {
        const char* name;
        std::vector<RestPiece> pieces;
        int connections;
        double perConnection;
        double cap;
        double seconds;
    };
    const std::vector<RestPiece> thirteen(13, {16 * kMiB, 0});
    const std::vector<RestPiece> fourInRequest(4, {24 * kMiB, 24 * kMiB});
    const Case cases[] = {
        // Eight at once, then the last five split over the idle connections: the link stays full
        // but for the last pieces, which are too small to split again (16 + 8 + 4 s).
        {"13 parts over 8 connections", thirteen, 8, kMiB, 0, 28.0},
        {"one at a time", {{4 * kMiB, 0}, {4 * kMiB, 0}}, 1, kMiB, 0, 8.0},
        // Each connection could take more, but the run's cap shares 2 MiB/s among them.
        {"a cap over all", thirteen, 8, kMiB, 2 * kMiB, 13 * 16.0 / 2},
        // Pieces too small to split run on as they are.
        {"a small tail", {{3 * kMiB, 0}}, 8, kMiB, 0, 3.0},
        {"nothing left", {}, 8, kMiB, 0, 0.0},
        // Requests that bring every byte left: nothing of them is split off, whatever is idle.
        {"running requests to the end", fourInRequest, 32, kMiB, 0, 24.0},
        // Beyond its request a piece gives up its end to both idle connections at once: three
        // pieces of 5 MiB, not halves of 7.5 MiB that are too short to split again.
        {"split several ways at once", {{15 * kMiB, 3 * kMiB}}, 3, kMiB, 0, 5.0},
        // Its request keeps its 8 MiB; only the 4 MiB beyond go, to one of the three idle.
        {"split no deeper than the request", {{12 * kMiB, 8 * kMiB}}, 4, kMiB, 0, 8.0},
        // Under the run's own cap nothing is split, even where the cap is not reached.
        {"no split under a cap", {{16 * kMiB, 4 * kMiB}}, 4, kMiB, 8 * kMiB, 16.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestRun run;
        run.nConnections = c.connections;
        run.dPerConnection = c.perConnection;
        run.dCap = c.cap;
        run.dMinSplitPiece = 4 * kMiB;
        run.dMinWindow = 4 * kMiB;
        run.dMaxWindow = 64 * kMiB;
        const double seconds = SimulateRest(c.pieces, run);
        EXPECT_NEAR(seconds, c.seconds, c.seconds * 0.05 + 0.01);
    }
}

TEST(TimeLeft, NoFigureBeforeTwoSecondsThenOneThatCountsDown)
{
    constexpr std::int64_t kMiB = 1048576;
    CTimeLeft left;
    const std::vector<RestPiece> rests(4, {8.0 * kMiB, 0});
    left.Sample(0, 0, 4);
    left.Sample(1, 4 * kMiB, 4);
    EXPECT_FALSE(left.Estimate(1, rests, FourConnections()));
    left.Sample(2, 8 * kMiB, 4);
    left.Sample(3, 12 * kMiB, 4);
    const std::optional<std::int64_t> first = left.Estimate(3, rests, FourConnections());
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 8);  // 32 MiB over four connections of 1 MiB/s
    // The same rest a second later, as when a file stalls for a moment: the figure moves by little.
    left.Sample(4, 12 * kMiB, 4);
    const std::optional<std::int64_t> next = left.Estimate(4, rests, FourConnections());
    ASSERT_TRUE(next);
    EXPECT_GE(*next, 7);
    EXPECT_LE(*next, 10);
}

TEST(TimeLeft, BetweenTwoEstimatesTheFigureCountsDownWithTheTime)
{
    constexpr std::int64_t kMiB = 1048576;
    CTimeLeft left;
    EXPECT_FALSE(left.At(0));
    const std::vector<RestPiece> rests(4, {8.0 * kMiB, 0});
    for (int second = 0; second <= 3; ++second)
        left.Sample(second, second * 4 * kMiB, 4);
    ASSERT_EQ(left.Estimate(3, rests, FourConnections()), 8);
    const struct {
        double dSeconds;
        std::int64_t llShown;
    } cases[] = {{2.5, 8}, {3.0, 8}, {3.4, 8}, {3.6, 7}, {5.0, 6}, {10.9, 0}, {20.0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(left.At(c.dSeconds), c.llShown) << c.dSeconds << " s";
}
