#include <gtest/gtest.h>

#include "ProgressReport.h"
#include "RecordingSurface.h"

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
        {734003200, 367001600, 50, "350 / 700 MB"},
        {734003200, 0, 0, "0 / 700 MB"},
        {15000, 15000, 146, "0 / 0 MB"},                     // one whole unit: the bar clamps it
        {5000, 5000, 48, "0 / 0 MB"},                        // below one unit there is no division
        {1024000, 1024000, 100, "0 / 0 MB"},                 // from 100 units on, never above 100
        {5368709120.0, 4294967296.0, 80, "4096 / 5120 MB"},  // beyond 32 bits
    };
    for (const ProgressCase& c : cases) {
        const ProgressFigures figures = ComputeProgress(c.total, c.now);
        EXPECT_EQ(figures.nPosition, c.position) << c.total << " " << c.now;
        EXPECT_EQ(figures.caption, c.caption) << c.total << " " << c.now;
    }
}

TEST(ProgressReport, SpeedIsMegabytesPerSecondSinceTheLastUpdateAndNeverNegative)
{
    EXPECT_FLOAT_EQ(ComputeSpeed(2 * 1048576.0, 0, 2000), 1.0f);
    EXPECT_FLOAT_EQ(ComputeSpeed(11 * 1048576.0, 1048576, 1000), 10.0f);
    EXPECT_FLOAT_EQ(ComputeSpeed(100, 5000000, 1500), 0.0f);  // a new file below the old count
    EXPECT_EQ(FormatSpeedLine(11.25f), "Download Speed : 11.250 MB/sec");
    EXPECT_EQ(FormatSpeedLine(0.0f), "Download Speed : 0.000 MB/sec");
}

TEST(ProgressReport, NothingIsReportedWithoutATotalAndAStopEndsTheTransfer)
{
    RecordingSurface surface;
    EXPECT_TRUE(ReportProgress(surface, 0, 0));
    EXPECT_EQ(surface.m_nProgressCalls, 0);

    EXPECT_TRUE(ReportProgress(surface, 734003200, 367001600));
    EXPECT_EQ(surface.m_nProgressCalls, 1);
    EXPECT_EQ(surface.m_nLastPos, 50);
    EXPECT_EQ(surface.m_strLastCaption, "350 / 700 MB");

    surface.RequestStop();
    EXPECT_FALSE(ReportProgress(surface, 734003200, 734003200));
    EXPECT_FALSE(ReportProgress(surface, 0, 0));  // also before any length is known
    EXPECT_EQ(surface.m_nProgressCalls, 1);
}

}  // namespace
