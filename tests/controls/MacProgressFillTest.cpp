/*
 * Checks how a range and a position turn into filled columns, and how the track and fill pictures
 * are laid out in the bar. The parameterised tests compare the reported position and width with
 * tables, then compare the painted pixels with the same numbers, so the arithmetic and the
 * painting cannot drift apart. The other tests change one thing on the prepared bar: the order of
 * calls, a picture's size or a picture that does not exist.
 */
#include "MacProgressFixture.h"

namespace {

struct FillCase {
    int pos;
    // The position after clamping to the range, which differs from pos in the cases 150 and -5.
    int expectedPos;
    int expectedColumns;
};

class MacProgressFillWidth : public MacProgressCtrlTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(MacProgressFillWidth, FillCoversTheTruncatedShareOfTheWidth)
{
    const FillCase c = GetParam();
    bar.SetPos(c.pos);
    EXPECT_EQ(bar.GetPos(), c.expectedPos);
    EXPECT_EQ(bar.FillWidth(), c.expectedColumns);
    const QImage image = GrabImage(bar);
    if (c.expectedColumns > 0) {
        // Looks at both sides of the edge first: the last filled column in the bottom row, then
        // the first track column in the top row. Cases with 0 or 545 columns have just one side.
        EXPECT_EQ(PixelAt(image, c.expectedColumns - 1, kBarHeight - 1), kFill);
    }
    if (c.expectedColumns < kBarWidth) {
        EXPECT_EQ(PixelAt(image, c.expectedColumns, 0), kTrack);
    }
    ExpectFill(image, c.expectedColumns);
}

INSTANTIATE_TEST_SUITE_P(Range0To100, MacProgressFillWidth,
                         ::testing::Values(FillCase{0, 0, 0}, FillCase{1, 1, 5}, FillCase{20, 20, 109},
                                           FillCase{37, 37, 201}, FillCase{50, 50, 272},
                                           FillCase{99, 99, 539}, FillCase{100, 100, 545},
                                           FillCase{150, 100, 545}, FillCase{-5, 0, 0}));

struct RangeCase {
    short lower;
    short upper;
    int pos;
    int expectedPos;
    int expectedColumns;
};

class MacProgressRange : public MacProgressCtrlTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(MacProgressRange, PositionIsClampedAndFillStaysInsideTheBar)
{
    const RangeCase c = GetParam();
    bar.SetRange(c.lower, c.upper);
    bar.SetPos(c.pos);
    // No bound in the table is 1, so a GetRange that left its arguments untouched would fail.
    int lower = 1;
    int upper = 1;
    bar.GetRange(lower, upper);
    EXPECT_EQ(lower, c.lower);
    EXPECT_EQ(upper, c.upper);
    EXPECT_EQ(bar.GetPos(), c.expectedPos);
    EXPECT_EQ(bar.FillWidth(), c.expectedColumns);
    ExpectFill(GrabImage(bar), c.expectedColumns);
}

// The reversed range measures from its lower argument: 25 is 75 of 100 steps away from 100, and
// 0.75 * 545 = 408.75 gives 408. The last case spans 65535 steps, more than a short can hold.
INSTANTIATE_TEST_SUITE_P(
    Ranges, MacProgressRange,
    ::testing::Values(RangeCase{5, 5, 9, 5, 0},       // empty range: no fill at all
                      RangeCase{-50, 50, 0, 0, 272},  // negative lower bound
                      RangeCase{10, 20, 15, 15, 272}, RangeCase{10, 20, 3, 10, 0},
                      RangeCase{100, 0, 25, 25, 408},  // reversed range fills from the other end
                      RangeCase{100, 0, 200, 100, 0}, RangeCase{0, 32767, 32766, 32766, 544},
                      RangeCase{-32768, 32767, 32767, 32767, 545}));

TEST_F(MacProgressCtrlTest, SetPosReturnsThePreviousClampedPosition)
{
    EXPECT_EQ(bar.SetPos(40), 0);
    EXPECT_EQ(bar.SetPos(250), 40);
    // The returned value is 100 and not 250, because the position was clamped when it was stored.
    EXPECT_EQ(bar.SetPos(7), 100);
    EXPECT_EQ(bar.GetPos(), 7);
}

TEST_F(MacProgressCtrlTest, NarrowerRangeClampsTheCurrentPosition)
{
    bar.SetPos(80);
    bar.SetRange(0, 50);
    EXPECT_EQ(bar.GetPos(), 50);
    ExpectFill(GrabImage(bar), kBarWidth);
}

TEST_F(MacProgressCtrlTest, FillPictureSmallerThanTheBarLeavesTheTrackBeyondIt)
{
    ASSERT_TRUE(bar.SetFillBitmap(pictures.Solid(QStringLiteral("small.png"), {300, 6}, QColor(kFill))));
    bar.SetPos(100);
    // The small picture is neither tiled nor stretched, even at the full position.
    ExpectFill(GrabImage(bar), 300, 6);
}

TEST_F(MacProgressCtrlTest, MissingFillPictureDrawsNoFill)
{
    EXPECT_FALSE(bar.SetFillBitmap(pictures.MissingPath()));
    bar.SetPos(100);
    // The fill picture loaded by the fixture must not survive the failed call.
    ExpectFill(GrabImage(bar), 0);
}

TEST_F(MacProgressCtrlTest, TrackPictureIsTiledFromTheTopLeftCorner)
{
    const QRgb mark = qRgb(200, 0, 200);
    ASSERT_TRUE(bar.SetTrackBitmap(
        pictures.Marked(QStringLiteral("tile.png"), {7, 4}, QColor(kTrack), QColor(mark))));
    const QImage image = GrabImage(bar);
    // 545 and 10 are not multiples of 7 and 4, so the last tiles are cut: marks stand in rows 0, 4
    // and 8, and the last marked column is 539.
    for (int y = 0; y < kBarHeight; ++y)
        for (int x = 0; x < kBarWidth; ++x)
            ASSERT_EQ(PixelAt(image, x, y), (x % 7 == 0 && y % 4 == 0) ? mark : kTrack) << x << "," << y;
}

TEST_F(MacProgressCtrlTest, MissingTrackPicturePaintsBlack)
{
    EXPECT_FALSE(bar.SetTrackBitmap(pictures.MissingPath()));
    bar.SetPos(50);
    const QImage image = GrabImage(bar);
    EXPECT_EQ(PixelAt(image, 271, 5), kFill);
    EXPECT_EQ(PixelAt(image, 272, 5), qRgb(0, 0, 0));
}

}  // namespace
