#include <gtest/gtest.h>

#include <QFontMetrics>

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

TEST(DialogUnitsTest, BaseUnitsComeFromTheFontsLettersAndHeight)
{
    const QFont font = DialogUnits::DialogFont();
    EXPECT_EQ(font.pointSize(), 8);
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    const DialogUnits du = DialogUnits::FromFont(font);
    EXPECT_EQ(du.BaseX(), (letters + 26) / 52);
    EXPECT_EQ(du.BaseY(), metrics.height());
    EXPECT_GT(du.BaseX(), 0);
}

}  // namespace
