#include <gtest/gtest.h>

#include <QFontMetrics>

#include <cstdlib>

#include "DialogUnits.h"

namespace {

struct MapCase {
    int baseX, baseY;
    int x, y, cx, cy;
    QRect expected;
};

TEST(DialogUnitsTest, MapsRectanglesWithRoundedBaseUnits)
{
    const MapCase cases[] = {
        // The OK button of the options dialog with the classic 6 x 13 base units.
        {6, 13, 105, 88, 50, 14, QRect(158, 143, 75, 23)},
        {6, 13, 0, 0, 213, 113, QRect(0, 0, 320, 184)},
        {7, 13, 8, 5, 33, 31, QRect(14, 8, 58, 50)},
        {7, 16, 1, 1, 2, 3, QRect(2, 2, 4, 6)},
        {8, 16, 0, 0, 0, 0, QRect(0, 0, 0, 0)},
    };
    for (const MapCase& c : cases) {
        const DialogUnits du(c.baseX, c.baseY);
        EXPECT_EQ(du.MapRect(c.x, c.y, c.cx, c.cy), c.expected)
            << "base " << c.baseX << "x" << c.baseY << " rect " << c.x << "," << c.y << " " << c.cx << "x"
            << c.cy;
    }
}

// What the layout tables count on: eight vertical units are one line of the font, four
// horizontal ones an average letter, and a larger font gives a larger dialog.
TEST(DialogUnitsTest, UnitsMeasureTheFontsLinesAndLetters)
{
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int previousX = 0, previousY = 0, smallestY = 0;
    for (const int points : {6, 8, 12, 20}) {
        SCOPED_TRACE(points);
        QFont font = DialogUnits::DialogFont();
        font.setPointSize(points);
        const QFontMetrics metrics(font);
        const DialogUnits du = DialogUnits::FromFont(font);
        EXPECT_EQ(du.ToPixelsY(8), metrics.height());
        // 52 letters in 4 x 52 units, give or take the rounding of the average to whole pixels.
        EXPECT_LE(std::abs(du.ToPixelsX(4 * 52) - metrics.horizontalAdvance(letters)), 26);
        EXPECT_GT(du.BaseX(), 0);
        EXPECT_GE(du.BaseX(), previousX);
        EXPECT_GE(du.BaseY(), previousY);
        if (smallestY == 0)
            smallestY = du.BaseY();
        previousX = du.BaseX();
        previousY = du.BaseY();
    }
    EXPECT_GT(previousY, smallestY);  // 20 pt against 6 pt: the sizes are really applied
}

TEST(DialogUnitsTest, DialogFontIsEightPointSans)
{
    const QFont font = DialogUnits::DialogFont();
    EXPECT_EQ(font.pointSize(), 8);
    EXPECT_EQ(font.styleHint(), QFont::SansSerif);
}

}  // namespace
